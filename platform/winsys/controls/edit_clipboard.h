// The edit's clipboard commands and the desktop's primary selection. A password is never copied
// nor offered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "controls/edit_model.h"
#include "services.h"
#include "winapi.h"

namespace winsys::controls::edit {

// What the user selects is offered as the primary selection, as the desktop's other programs
// do. The offer stands after the selection goes, until another program selects something.
void OfferSelection(HWND hwnd, const Edit& e);

void Copy(HWND hwnd, const Edit& e);
void Cut(HWND hwnd, Edit& e);
// A source that gives no text changes nothing; one that holds an empty text replaces the
// selection with it, as pasting an empty CF_UNICODETEXT does. Only what fits the limit is read,
// and one unit more, so that a longer text still reports EN_MAXTEXT.
void Paste(HWND hwnd, Edit& e,
           std::optional<std::u16string> (*source)(size_t) = services::ClipboardText);

}  // namespace winsys::controls::edit
