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

bool LastInputWasKeyboard() {
  return core::St().last_input_keyboard;
}

}  // namespace winsys::services
