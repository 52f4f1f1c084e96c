/*
 * Copy hands the selected text to the services; Cut and Paste change the edit through
 * ReplaceSelection, which saves undo and notifies the parent.
 */
#include "controls/edit_clipboard.h"

#include <utility>

namespace winsys::controls::edit {

void OfferSelection(HWND hwnd, const Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd)) return;
  services::SetPrimarySelectionText(e.Selected());
}

void Copy(HWND hwnd, const Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd)) return;
  services::SetClipboardText(e.Selected());
}

void Cut(HWND hwnd, Edit& e) {
  if (!e.HasSelection() || IsPassword(hwnd) || StyleHas(hwnd, ES_READONLY)) return;
  // Must come first: ReplaceSelection collapses the selection.
  Copy(hwnd, e);
  ReplaceSelection(hwnd, e, u"", true);
}

void Paste(HWND hwnd, Edit& e, std::optional<std::u16string> (*source)(size_t)) {
  // The selection makes room: with limit 10, 8 units and 3 selected, kept is 5, room 5, and 6 are
  // requested.
  const size_t kept = e.text.size() - (e.SelEnd() - e.SelStart());
  const size_t room = kept < e.limit ? e.limit - kept : 0;
  std::optional<std::u16string> text = source(room + 1);
  if (!text) return;
  // Clipboard text is NUL-terminated on the real platform: whatever follows a NUL is not text.
  if (size_t nul = text->find(u'\0'); nul != std::u16string::npos) text->resize(nul);
  // A read-only edit beeps here and keeps its text.
  ReplaceSelection(hwnd, e, std::move(*text), true);
}

}  // namespace winsys::controls::edit
