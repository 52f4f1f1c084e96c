// What the window system offers the standard controls beyond the seam.
//
// On the real platform the system controls are ordinary window classes: they reach the clipboard
// and the input state through the same API as everybody. Our seam does not carry those calls (the
// program above does not use them), so the few the controls need are declared here, outside the
// core's internals, and the core implements them. The controls include this, never core/*.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "winapi.h"

namespace winsys::services {

// The clipboard's text, as the display keeps it: at most `max_length` UTF-16 units, or nothing
// when no text could be read (the clipboard is empty, or its owner offers no text).
void SetClipboardText(const std::u16string& text);
std::optional<std::u16string> ClipboardText(size_t max_length);

// The primary selection: a control offers the text the user just selected, and pastes what the
// user selected last (in any program) on a middle click. Read as the clipboard is.
void SetPrimarySelectionText(const std::u16string& text);
std::optional<std::u16string> PrimarySelectionText(size_t max_length);

// The caret of `hwnd` (client coordinates) moved, or went (an empty rectangle): an input method
// shows its composition there while `hwnd` has the focus.
void SetCaretRect(HWND hwnd, const RECT& caret);

// True if the user's latest key or button press came from the keyboard. A new dialog shows its
// keyboard cues (focus rectangle, mnemonic underlines) from the start when it did.
bool LastInputWasKeyboard();

}  // namespace winsys::services
