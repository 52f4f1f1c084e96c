// Input: the input method and its contexts (which come and go with its server), keys with the
// text they commit, and the pointer.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>

#include "display/display.h"
#include "display/x11/x11_connection.h"

namespace winsys::x11 {

// One input context per top-level window, while the input method's server is there.
class InputMethod {
 public:
  explicit InputMethod(Connection& x) : x_(x) {}
  ~InputMethod();
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // Opens the input method, or waits for its server to come up; once, later calls do nothing.
  // Opening a local method parses the locale's Compose table (many milliseconds), so the display
  // calls this when it is about to sleep after its first frame rather than at start-up. Keys
  // that come before have no context and are looked up plainly: none is lost.
  void Open();
  // A new top level takes text from the input method; a destroyed one gives its context back.
  // Making a context costs a dozen round trips to the server, so a window attached once the
  // method is open gets its context when it first takes the focus, which comes before any key
  // it is sent: a message box maps without waiting for it.
  void Attach(Window window);
  void Detach(Window window);
  // The window's context; null without an input method or before the window's first focus.
  XIC ContextFor(Window window) const;
  void SetFocus(Window window, bool focused);
  // Where the window's caret is (client coordinates): the composition is shown over it, where
  // the input method draws it there. Kept for contexts made later.
  void SetSpot(Window window, const Rect& caret);
  // The style the contexts use: preedit over the spot where the method offers it.
  XIMStyle style() const { return style_; }

 private:
  static void Gone(XIM, XPointer self, XPointer);
  static void Appeared(::Display*, XPointer self, XPointer);
  bool OpenMethod();
  void CreateContext(Window window);
  void OnGone();
  void OnAppeared();
  void WaitForServer();
  // Tells the context where the spot is, if its style follows a spot.
  void ApplySpot(XIC context, const XPoint& spot) const;

  Connection& x_;
  XIM xim_ = nullptr;
  XIMStyle style_ = 0;
  // The font set an input method draws a composition over the spot with; null until needed.
  XFontSet font_set_ = nullptr;
  std::map<Window, XPoint> spots_;  // the latest spot of each window that told one
  std::map<Window, XIC> contexts_;  // every attached window; null while there is none yet
  Window focused_ = 0;
  bool opened_ = false;
};

uint32_t ModifiersOf(unsigned int state);
// Auto-repeat without the fake releases between repeated presses.
void MakeAutoRepeatDetectable(::Display* dpy);

class Keyboard {
 public:
  // Reports a key press or release as a virtual key, and a press's printable text.
  void OnKey(XKeyEvent& key, XIC context, SurfaceId surface, DisplayEvents* sink);

 private:
  std::bitset<256> down_;  // by keycode: a press of a key already down is a repeat
};

// The core's mouse button for an X button; none for the wheel and extra buttons.
std::optional<display::MouseButton> MouseButtonOf(unsigned int button);

// Focus changes that move the keyboard focus between windows (not grabs, not the pointer's).
bool IsFocusMove(const XFocusChangeEvent& focus);

}  // namespace winsys::x11
