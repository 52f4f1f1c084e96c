// How the edit is drawn: its themed client edge, its ground in the parent's colours, the text,
// the selection and the caret.
#pragma once

#include "controls/edit_model.h"
#include "winapi.h"

namespace winsys::controls::edit {

void Paint(HWND hwnd, Edit& e);
// The client edge, in the space the window system keeps for it around the client area; false
// when the window system draws it (or there is none).
bool PaintClientEdge(HWND hwnd, const Edit& e);
// The border follows the focus, the pointer and the enabled state.
void RedrawFrame(HWND hwnd, const Edit& e);
// The input method shows its composition over the caret; it hears of each move once.
void TellCaret(HWND hwnd, Edit& e, const RECT& caret);

}  // namespace winsys::controls::edit
