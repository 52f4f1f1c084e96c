// The edit control's and the message box's way to the display's clipboard.
#include "controls/control_common.h"
#include "core/display_access.h"

namespace winsys::controls {

void SetClipboard(const std::u16string& text) {
  core::CurrentDisplay().SetClipboardText(text);
}

std::u16string GetClipboard() {
  return core::CurrentDisplay().ClipboardText();
}

}  // namespace winsys::controls
