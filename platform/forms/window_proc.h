// The one window procedure of all the library's windows, and the windows it serves.
//
// Each of our windows belongs to a MessageTarget (a windowed control, or the application). The
// procedure finds the target of a window and hands it the message, inside a try block: an
// exception thrown while a message is handled goes to the application's default handling and
// never travels through the window system's frames.
#pragma once

#include <string>

#include "winapi.h"

namespace forms::detail {

class MessageTarget {
 public:
  // The window was created for this target (called before CreateWindowExW returns, with the
  // first message the window receives) or is gone (after WM_NCDESTROY).
  virtual void AttachHandle(HWND hwnd) = 0;
  virtual void DetachHandle() = 0;
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;

 protected:
  ~MessageTarget() = default;
};

// A window class of ours. With a `system_base` (such as L"BUTTON") it is a superclass of that
// system class: its windows behave as the system's and reach us first.
struct WindowClass {
  std::u16string name;
  const char16_t* system_base = nullptr;
  UINT style = 0;
  LPCWSTR cursor = IDC_ARROW;
};

// Registers the class on first use. Throws EOSError if the system refuses.
void EnsureClass(const WindowClass& window_class);

// CreateWindowExW for `target`; throws EOSError "Error creating window: ..." on failure.
HWND CreateTargetWindow(MessageTarget* target, const WindowClass& window_class, DWORD ex_style,
                        const std::u16string& caption, DWORD style, int x, int y, int width,
                        int height, HWND parent);

// The target of one of our windows, or nullptr.
MessageTarget* FindTarget(HWND hwnd);
// Forgets the window's target: later messages get the class's default handling only. Used when
// the target is being destroyed and must not be called any more.
void ReleaseTarget(HWND hwnd);

// The system class's procedure behind one of our superclasses; nullptr for our own classes.
WNDPROC ClassBaseProc(const std::u16string& class_name);

// The default handling of the window's class: the system class's procedure for superclasses,
// DefWindowProcW otherwise.
LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace forms::detail
