// Registers BUTTON, EDIT, STATIC and the message box's window class.
#include "controls/system_classes.h"

#include "controls/control_common.h"

namespace winsys::controls {
namespace {

void Register(const char16_t* name, WNDPROC proc, UINT style, LPCWSTR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;  // global as the system's own classes, without the flag
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.hbrBackground = nullptr;  // each paints its own background
  wc.lpszClassName = AsWide(name);
  RegisterClassExW(&wc);
}

}  // namespace

void RegisterSystemClasses() {
  Register(u"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, IDC_ARROW);
  Register(u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
  Register(u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
  Register(kMessageBoxClass, MessageBoxProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW);
}

}  // namespace winsys::controls
