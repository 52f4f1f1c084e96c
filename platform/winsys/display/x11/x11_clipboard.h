// A text selection: CLIPBOARD (cut, copy, paste) or PRIMARY (what the user selected last, pasted
// with the middle button). Owned by the hidden leader window while text of ours is on it; text
// of another owner is converted from it on request. Texts larger than one request go both ways
// in pieces, as the ICCCM's INCR transfers.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "display/x11/x11_connection.h"

namespace winsys::x11 {

class Clipboard {
 public:
  // `what` names the selection in diagnostics ("the clipboard").
  Clipboard(Connection& x, AtomIndex selection, const char* what)
      : x_(x), selection_(selection), what_(what) {}

  Atom selection() const { return x_.atom(selection_); }
  // Takes the selection (again: someone may have taken it since) with the user's latest time.
  void SetText(const std::u16string& text);
  // At most `max_length` UTF-16 units of the clipboard's text; nothing when there is no owner,
  // the owner offers no text we read, or it stops answering.
  std::optional<std::u16string> Text(size_t max_length);

  // Another client asks for our text, or took the selection over.
  void OnRequest(const XSelectionRequestEvent& request);
  void OnClear(const XSelectionClearEvent& clear);
  // A requestor took a piece of an incremental transfer. False if the event is not ours.
  bool OnProperty(const XPropertyEvent& property);

 private:
  // What was read from the owner's answer.
  struct Property {
    bool exists = false;
    Atom type = None;
    size_t length = 0;   // its size in bytes, all of it
    std::string bytes;   // format 8 only, as much as was asked for
    long incr_size = 0;  // the announced size of an INCR transfer
  };
  // One of our texts going out in pieces to a requestor.
  struct Outgoing {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::string data;
    size_t sent = 0;
    bool finished = false;  // the last piece is out; the empty end marker follows
    std::chrono::steady_clock::time_point last_progress;
  };

  // Asks the owner for the text as `target`; false when it did not answer in time.
  bool RequestConversion(Atom target, Time time, XEvent* answer);
  // Takes the property the owner left on the leader (deleting it); keeps at most `max_bytes`.
  Property TakeProperty(size_t max_bytes);
  // The rest of an INCR transfer, piece by piece; false if the owner stopped sending.
  bool ReceiveIncrementally(size_t max_bytes, std::string* bytes);
  // Puts our text as `target` on the requestor's `property`; false for targets we lack.
  bool Convert(Window requestor, Atom property, Atom target);
  // What one property may carry: the core protocol's request size less the request's header.
  size_t MaxPieceBytes() const;
  void SendNextPiece(Outgoing& transfer);
  void Forget(std::vector<Outgoing>::iterator transfer);
  void ForgetStalled();

  Connection& x_;
  const AtomIndex selection_;
  const char* const what_;
  std::string text_utf8_;
  bool owned_ = false;
  std::vector<Outgoing> outgoing_;
};

}  // namespace winsys::x11
