#include "display/x11/x11_clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "utf.h"

namespace winsys::x11 {
namespace {

// A requestor that takes no piece of an incremental transfer for this long has given up.
constexpr auto kStalledTransfer = std::chrono::seconds(5);

std::u16string Latin1ToUtf16(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) text.push_back(c);
  return text;
}

// Bytes of `encoding` enough for `max_length` UTF-16 units: a unit takes at most three bytes of
// UTF-8 (a pair of units four), one of Latin-1.
size_t MaxBytes(size_t max_length, bool utf8) {
  if (!utf8) return max_length;
  return max_length > SIZE_MAX / 4 ? SIZE_MAX : 3 * max_length + 3;
}

}  // namespace

void Clipboard::SetText(const std::u16string& text) {
  text_utf8_ = utf::Utf16ToUtf8(text);
  XSetSelectionOwner(x_.dpy(), selection(), x_.leader(), x_.ServerTime());
  owned_ = XGetSelectionOwner(x_.dpy(), selection()) == x_.leader();
  if (!owned_) {
    std::fprintf(stderr, "%s: could not take %s; the text is not offered\n", ProgramName().c_str(),
                 what_);
  }
}

std::optional<std::u16string> Clipboard::Text(size_t max_length) {
  Window owner = XGetSelectionOwner(x_.dpy(), selection());
  if (owner == None) return std::nullopt;
  if (owner == x_.leader() && owned_) return utf::Utf8ToUtf16(text_utf8_).substr(0, max_length);
  Time time = x_.ServerTime();
  for (Atom target : {x_.atom(kUtf8String), static_cast<Atom>(XA_STRING)}) {
    XEvent answer;
    if (!RequestConversion(target, time, &answer)) {
      std::fprintf(stderr, "%s: the owner of %s did not answer within a second\n",
                   ProgramName().c_str(), what_);
      return std::nullopt;
    }
    if (answer.xselection.property == None) continue;  // that target is refused; try the next
    const size_t max_bytes = MaxBytes(max_length, target != XA_STRING);
    Property got = TakeProperty(max_bytes);
    if (got.type == x_.atom(kIncr)) {
      if (!ReceiveIncrementally(max_bytes, &got.bytes)) {
        std::fprintf(stderr, "%s: the owner of %s stopped sending its text\n",
                     ProgramName().c_str(), what_);
        return std::nullopt;
      }
      got.type = target;
    }
    // An answer of another type than asked for is as good as a refusal.
    if (got.type != target) continue;
    std::u16string text =
        target == XA_STRING ? Latin1ToUtf16(got.bytes) : utf::Utf8ToUtf16(got.bytes);
    if (text.size() > max_length) text.resize(max_length);
    return text;
  }
  return std::nullopt;
}

bool Clipboard::RequestConversion(Atom target, Time time, XEvent* answer) {
  Window leader = x_.leader();
  XDeleteProperty(x_.dpy(), leader, x_.atom(kSelectionProperty));
  XConvertSelection(x_.dpy(), selection(), target, x_.atom(kSelectionProperty), leader, time);
  XFlush(x_.dpy());
  return x_.WaitForEvent(
      [leader](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == leader;
      },
      kSelectionWaitMs, answer);
}

Clipboard::Property Clipboard::TakeProperty(size_t max_bytes) {
  Property got;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const long length = static_cast<long>(std::min<size_t>(max_bytes / 4 + 1, LONG_MAX / 4));
  if (XGetWindowProperty(x_.dpy(), x_.leader(), x_.atom(kSelectionProperty), 0, length, False,
                         AnyPropertyType, &got.type, &format, &count, &after, &data) != Success) {
    return got;
  }
  got.exists = got.type != None;
  got.length = count * static_cast<unsigned long>(format / 8) + after;
  if (data) {
    if (got.type == x_.atom(kIncr) && format == 32 && count > 0) {
      got.incr_size = reinterpret_cast<const long*>(data)[0];
    } else if (format == 8) {
      got.bytes.assign(reinterpret_cast<const char*>(data), std::min<size_t>(count, max_bytes));
    }
    XFree(data);
  }
  // Deleting it asks an incremental owner for the next piece.
  if (got.exists) XDeleteProperty(x_.dpy(), x_.leader(), x_.atom(kSelectionProperty));
  XFlush(x_.dpy());
  return got;
}

bool Clipboard::ReceiveIncrementally(size_t max_bytes, std::string* bytes) {
  bytes->clear();
  const Window leader = x_.leader();
  const Atom property = x_.atom(kSelectionProperty);
  while (true) {
    XEvent event;
    if (!x_.WaitForEvent(
            [leader, property](const XEvent& e) {
              return e.type == PropertyNotify && e.xproperty.window == leader &&
                     e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            },
            kSelectionWaitMs, &event)) {
      return false;
    }
    // Beyond what the caller wants, pieces are still taken, so that the owner finishes.
    Property piece = TakeProperty(max_bytes - std::min(max_bytes, bytes->size()));
    if (!piece.exists) continue;         // the notice of a piece taken already
    if (piece.length == 0) return true;  // the empty end marker
    bytes->append(piece.bytes);
  }
}

void Clipboard::OnRequest(const XSelectionRequestEvent& request) {
  ForgetStalled();
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  // Obsolete requestors leave the property None and mean the target's name.
  Atom property = request.property != None ? request.property : request.target;
  ErrorTrap trap(x_);  // the requestor may be gone already
  if (request.selection == selection() && owned_ &&
      Convert(request.requestor, property, request.target)) {
    reply.xselection.property = property;
  }
  XSendEvent(x_.dpy(), request.requestor, False, NoEventMask, &reply);
  XSync(x_.dpy(), False);
}

size_t Clipboard::MaxPieceBytes() const {
  // Not the extended size even where the server takes big requests: a piece of a few hundred
  // kilobytes keeps neither the server nor the requestor holding one of many megabytes.
  constexpr size_t kChangePropertyHeader = 24;
  return static_cast<size_t>(XMaxRequestSize(x_.dpy())) * 4 - kChangePropertyHeader;
}

bool Clipboard::Convert(Window requestor, Atom property, Atom target) {
  ::Display* dpy = x_.dpy();
  if (target == x_.atom(kTargets)) {
    long targets[] = {static_cast<long>(x_.atom(kTargets)), static_cast<long>(x_.atom(kUtf8String)),
                      static_cast<long>(x_.atom(kText)), static_cast<long>(XA_STRING)};
    XChangeProperty(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(targets), 4);
    return true;
  }
  Outgoing transfer{requestor, property, None, {}, 0, false, std::chrono::steady_clock::now()};
  if (target == x_.atom(kUtf8String) || target == x_.atom(kText)) {
    transfer.type = x_.atom(kUtf8String);
    transfer.data = text_utf8_;
  } else if (target == XA_STRING) {
    transfer.type = XA_STRING;
    for (char16_t c : utf::Utf8ToUtf16(text_utf8_)) {
      transfer.data.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
  } else {
    return false;
  }
  if (transfer.data.size() <= MaxPieceBytes()) {
    XChangeProperty(dpy, requestor, property, transfer.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data()),
                    static_cast<int>(transfer.data.size()));
    return true;
  }
  // Too large for one request: announce the size, then send a piece each time the requestor
  // deletes the property. Its property changes must reach us before the announcement does.
  XSelectInput(dpy, requestor, PropertyChangeMask);
  long size = static_cast<long>(transfer.data.size());
  XChangeProperty(dpy, requestor, property, x_.atom(kIncr), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&size), 1);
  std::erase_if(outgoing_, [&](const Outgoing& o) {
    return o.requestor == requestor && o.property == property;
  });
  outgoing_.push_back(std::move(transfer));
  return true;
}

bool Clipboard::OnProperty(const XPropertyEvent& event) {
  if (event.state != PropertyDelete) {
    return std::any_of(outgoing_.begin(), outgoing_.end(),
                       [&](const Outgoing& o) { return o.requestor == event.window; });
  }
  auto transfer = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& o) {
    return o.requestor == event.window && o.property == event.atom;
  });
  if (transfer == outgoing_.end()) {
    return std::any_of(outgoing_.begin(), outgoing_.end(),
                       [&](const Outgoing& o) { return o.requestor == event.window; });
  }
  ErrorTrap trap(x_);  // the requestor may be gone
  if (transfer->finished) {
    // The requestor took the last piece: the empty end marker closes the transfer.
    XChangeProperty(x_.dpy(), transfer->requestor, transfer->property, transfer->type, 8,
                    PropModeReplace, nullptr, 0);
    Forget(transfer);
  } else {
    SendNextPiece(*transfer);
  }
  XSync(x_.dpy(), False);
  ForgetStalled();
  return true;
}

void Clipboard::SendNextPiece(Outgoing& transfer) {
  const size_t n = std::min(MaxPieceBytes(), transfer.data.size() - transfer.sent);
  XChangeProperty(x_.dpy(), transfer.requestor, transfer.property, transfer.type, 8,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.sent),
                  static_cast<int>(n));
  transfer.sent += n;
  transfer.finished = transfer.sent == transfer.data.size();
  transfer.last_progress = std::chrono::steady_clock::now();
}

void Clipboard::Forget(std::vector<Outgoing>::iterator transfer) {
  const Window requestor = transfer->requestor;
  outgoing_.erase(transfer);
  const bool more = std::any_of(outgoing_.begin(), outgoing_.end(),
                                [&](const Outgoing& o) { return o.requestor == requestor; });
  if (!more) {
    ErrorTrap trap(x_);
    XSelectInput(x_.dpy(), requestor, NoEventMask);
  }
}

void Clipboard::ForgetStalled() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = outgoing_.begin(); it != outgoing_.end();) {
    if (now - it->last_progress > kStalledTransfer) {
      Forget(it);
      it = outgoing_.begin();
    } else {
      ++it;
    }
  }
}

void Clipboard::OnClear(const XSelectionClearEvent& clear) {
  if (clear.selection == selection()) owned_ = false;
}

}  // namespace winsys::x11
