#include "display/x11/x11_clipboard.h"

#include <X11/Xatom.h>

#include <climits>
#include <cstdio>

#include "utf.h"

namespace winsys::x11 {

void Clipboard::SetText(const std::u16string& text) {
  text_utf8_ = utf::Utf16ToUtf8(text);
  XSetSelectionOwner(x_.dpy(), x_.atom(kClipboard), x_.leader(), x_.ServerTime());
  owned_ = XGetSelectionOwner(x_.dpy(), x_.atom(kClipboard)) == x_.leader();
  if (!owned_) {
    std::fprintf(stderr, "%s: could not take the clipboard; the copied text is not available\n",
                 ProgramName().c_str());
  }
}

std::u16string Clipboard::Text() {
  Window owner = XGetSelectionOwner(x_.dpy(), x_.atom(kClipboard));
  if (owner == None) return {};
  if (owner == x_.leader() && owned_) return utf::Utf8ToUtf16(text_utf8_);
  Time time = x_.ServerTime();
  for (Atom target : {x_.atom(kUtf8String), static_cast<Atom>(XA_STRING)}) {
    XEvent answer;
    if (!RequestConversion(target, time, &answer)) {
      std::fprintf(stderr, "%s: the clipboard's owner did not answer within a second\n",
                   ProgramName().c_str());
      return {};
    }
    if (answer.xselection.property == None) continue;  // that target is refused; try the next
    Atom type = None;
    std::string bytes = TakeConvertedBytes(&type);
    if (type == x_.atom(kIncr)) {
      std::fprintf(stderr, "%s: the clipboard's text is too large to paste\n",
                   ProgramName().c_str());
      return {};
    }
    if (type == XA_STRING) {
      std::u16string latin1;
      for (unsigned char c : bytes) latin1.push_back(c);
      return latin1;
    }
    return utf::Utf8ToUtf16(bytes);
  }
  return {};
}

bool Clipboard::RequestConversion(Atom target, Time time, XEvent* answer) {
  Window leader = x_.leader();
  XDeleteProperty(x_.dpy(), leader, x_.atom(kSelectionProperty));
  XConvertSelection(x_.dpy(), x_.atom(kClipboard), target, x_.atom(kSelectionProperty), leader,
                    time);
  XFlush(x_.dpy());
  return x_.WaitForEvent(
      [leader](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == leader;
      },
      kSelectionWaitMs, answer);
}

std::string Clipboard::TakeConvertedBytes(Atom* type) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  if (XGetWindowProperty(x_.dpy(), x_.leader(), x_.atom(kSelectionProperty), 0, LONG_MAX / 4, True,
                         AnyPropertyType, type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return bytes;
}

void Clipboard::OnRequest(const XSelectionRequestEvent& request) {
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
  if (request.selection == x_.atom(kClipboard) && owned_ &&
      Convert(request.requestor, property, request.target)) {
    reply.xselection.property = property;
  }
  XSendEvent(x_.dpy(), request.requestor, False, NoEventMask, &reply);
  XSync(x_.dpy(), False);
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
  if (target == x_.atom(kUtf8String) || target == x_.atom(kText)) {
    XChangeProperty(dpy, requestor, property, x_.atom(kUtf8String), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_utf8_.data()),
                    static_cast<int>(text_utf8_.size()));
    return true;
  }
  if (target == XA_STRING) {
    std::string latin1;
    for (char16_t c : utf::Utf8ToUtf16(text_utf8_)) {
      latin1.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    XChangeProperty(dpy, requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()),
                    static_cast<int>(latin1.size()));
    return true;
  }
  return false;
}

void Clipboard::OnClear(const XSelectionClearEvent& clear) {
  if (clear.selection == x_.atom(kClipboard)) owned_ = false;
}

}  // namespace winsys::x11
