// The services the controls use beyond the seam (winsys/services.h), over the core's state.
#include "services.h"

#include "core/window.h"

namespace winsys::services {

void SetClipboardText(const std::u16string& text) {
  core::St().display->SetClipboardText(text);
}

std::optional<std::u16string> ClipboardText(size_t max_length) {
  return core::St().display->ClipboardText(max_length);
}

void SetPrimarySelectionText(const std::u16string& text) {
  core::St().display->SetPrimarySelectionText(text);
}

std::optional<std::u16string> PrimarySelectionText(size_t max_length) {
  return core::St().display->PrimarySelectionText(max_length);
}

void SetCaretRect(HWND hwnd, const RECT& caret) {
  core::Window* w = core::Find(hwnd);
  if (!w) return;
  core::Window* top = core::Root(w);
  if (!top || !top->surface) return;
  // The display knows only top levels: the caret goes there in the top level's client terms.
  POINT o = core::ClientOriginInRoot(w);
  display::Rect r{caret.left + o.x, caret.top + o.y, caret.right + o.x, caret.bottom + o.y};
  if (caret.right <= caret.left || caret.bottom <= caret.top) r = display::Rect{};
  core::St().display->SetCaretRect(top->surface, r);
}

bool LastInputWasKeyboard() {
  return core::St().last_input_keyboard;
}

}  // namespace winsys::services
