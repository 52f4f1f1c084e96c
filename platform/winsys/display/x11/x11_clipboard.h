// The clipboard (the CLIPBOARD selection): owned by the hidden leader window while text we
// copied is on it; text copied elsewhere is converted from its owner on request.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "display/x11/x11_connection.h"

namespace winsys::x11 {

class Clipboard {
 public:
  explicit Clipboard(Connection& x) : x_(x) {}

  void SetText(const std::u16string& text);
  std::u16string Text();

  // Another client asks for our text, or took the clipboard over.
  void OnRequest(const XSelectionRequestEvent& request);
  void OnClear(const XSelectionClearEvent& clear);

 private:
  // Asks the owner for the text as `target`; false when it did not answer in time.
  bool RequestConversion(Atom target, Time time, XEvent* answer);
  // The converted text the owner left on the leader; `type` is its property type.
  std::string TakeConvertedBytes(Atom* type);
  // Puts our text as `target` on the requestor's `property`; false for targets we lack.
  bool Convert(Window requestor, Atom property, Atom target);

  Connection& x_;
  std::string text_utf8_;
  bool owned_ = false;
};

}  // namespace winsys::x11
