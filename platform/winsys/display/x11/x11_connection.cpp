/*
 * Owns the process's Xlib connection and supplies the shared services built on it: locale choice,
 * atoms, pixel scaling, property access, timed event waits and error handling. Xlib's handlers
 * reach the connection through g_connection, so Open sets that pointer before installing them.
 * Protocol errors are matched by serial number against the ranges that ErrorTrap objects register,
 * and only unmatched ones are printed. A dead socket, found by a handler or by WaitForEvent, sets
 * lost_, after which callers must stay away from Xlib.
 */
#include "display/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace winsys::x11 {
namespace {

// Order must match AtomIndex: XInternAtoms fills atoms_ position by position, and atom() reads it
// by enum value.
constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "WM_CLIENT_LEADER",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_USER_TIME",
    "_NET_WM_SYNC_REQUEST",
    "_NET_WM_SYNC_REQUEST_COUNTER",
    "_NET_STARTUP_ID",
    "_NET_STARTUP_INFO_BEGIN",
    "_NET_STARTUP_INFO",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_HIDDEN",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_NET_ACTIVE_WINDOW",
    "_MOTIF_WM_HINTS",
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "CLIPBOARD",
    "PRIMARY",
    "TARGETS",
    "TEXT",
    "INCR",
    "WINSYS_SELECTION",
    "WINSYS_TIMESTAMP",
};

Connection* g_connection = nullptr;  // Xlib's error handlers are process-wide

// Xlib ignores the return value. A handler must not send requests, and OnProtocolError makes only
// local text lookups.
int HandleXError(::Display*, XErrorEvent* error) {
  if (g_connection) g_connection->OnProtocolError(*error);
  return 0;
}

int HandleIoError(::Display*) {
  if (g_connection) g_connection->MarkLost();
  return 0;
}

void HandleIoErrorExit(::Display*, void*) {
  // Returning instead of exiting leaves the connection marked dead; Pump and Wait report it.
  if (g_connection) g_connection->MarkLost();
}

std::string ExecutableName() {
  char path[4096];
  // readlink adds no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return program_invocation_short_name;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Input methods work in the process's character locale; a plain C locale cannot carry the
// committed text, so take its UTF-8 sibling.
void ChooseLocale() {
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // The UTF-8 attempt may have failed or Xlib may not know the locale; plain C is the last resort.
  if (!XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
  // Must follow the locale choice, as Xlib applies modifiers to the current locale.
  XSetLocaleModifiers("");
}

}  // namespace

const std::string& ProgramName() {
  static const std::string name = ExecutableName();
  return name;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Disjoint inputs give an empty rectangle, not a negative one: spans 0..10 and 20..30 first
  // yield 20..10, then 20..20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

Rect Connection::ToDevice(const Rect& r) const {
  return Rect{r.left * scale_, r.top * scale_, r.right * scale_, r.bottom * scale_};
}

// C++ division truncates toward zero, so negatives are rounded by hand: at scale 2, device 3 gives
// 1 and device -3 gives -2, where plain division would give -1.
int Connection::ToLogical(int device) const {
  return device >= 0 ? device / scale_ : -((-device + scale_ - 1) / scale_);
}

Rect Connection::CoveringLogical(const Rect& r) const {
  return Rect{ToLogical(r.left), ToLogical(r.top), -ToLogical(-r.right), -ToLogical(-r.bottom)};
}

// The roundings are swapped here: at scale 2, a device span 1..5 becomes 1..2.
Rect Connection::InsideLogical(const Rect& r) const {
  return Rect{-ToLogical(-r.left), -ToLogical(-r.top), ToLogical(r.right), ToLogical(r.bottom)};
}

Connection::~Connection() {
  if (!lost_ && dpy_) {
    if (leader_) XDestroyWindow(dpy_, leader_);
    // Closing syncs again in cairo's close hook, without discarding: an event read there (a
    // window manager rewriting the root's properties as our windows go) stays queued and is
    // never freed. So nothing may arrive any more: stop the root's notifications, and drop
    // what came before.
    XSelectInput(dpy_, root_, NoEventMask);
    XSync(dpy_, True);
    XCloseDisplay(dpy_);
  } else if (dpy_) {
    // Frees Xlib's side of a dead connection; its I/O error goes to our handlers again, which
    // only mark the loss.
    XCloseDisplay(dpy_);
  }
  // Cleared only after closing, because errors raised during the close still go through this
  // pointer.
  if (g_connection == this) g_connection = nullptr;
}

bool Connection::Open(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  ChooseLocale();
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) {
    *error = std::string("no X server answers at DISPLAY=\"") + (name ? name : "") +
             "\" (is it running, and may this user connect to it?)";
    return false;
  }
  g_connection = this;
  XSetErrorHandler(HandleXError);
  XSetIOErrorHandler(HandleIoError);
  // Without this handler Xlib ends the process once the I/O error handler returns.
  XSetIOErrorExitHandler(dpy_, HandleIoErrorExit, nullptr);

  screen_number_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_number_);
  visual_ = DefaultVisual(dpy_, screen_number_);
  depth_ = DefaultDepth(dpy_, screen_number_);
  // False creates atoms the server lacks, so none comes back as None merely for being new.
  // Interning them together avoids a round trip for each.
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames.data()), kAtomCount, False, atoms_.data());

  XSetWindowAttributes attrs{};
  // ServerTime depends on this mask: it waits for a PropertyNotify on the leader.
  attrs.event_mask = PropertyChangeMask;
  attrs.override_redirect = True;
  // An InputOnly window must have zero border width and depth.
  leader_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &attrs);
  return true;
}

void Connection::OnProtocolError(const XErrorEvent& error) {
  for (const auto& [first, last] : ignored_) {
    if (error.serial >= first && error.serial <= last) return;
  }
  // A request code already in the set has been printed, so a repeated failure stays quiet.
  if (!reported_requests_.insert(error.request_code).second) return;
  char text[256] = "";
  XGetErrorText(dpy_, error.error_code, text, sizeof(text));
  char number[16];
  std::snprintf(number, sizeof(number), "%d", error.request_code);
  char request[128] = "";
  // The number is both the lookup key and the default, so a request without a known name is shown
  // by its number.
  XGetErrorDatabaseText(dpy_, "XRequest", number, number, request, sizeof(request));
  std::fprintf(stderr, "%s: X error %s in request %s (code %d.%d, resource 0x%lx); going on\n",
               ProgramName().c_str(), text, request, error.request_code, error.minor_code,
               error.resourceid);
}

// Tests the socket without consuming anything. It only reports; setting lost_ is up to the caller.
bool Connection::Broken() const {
  pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
  if (poll(&fd, 1, 0) < 0) return false;
  if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  if (fd.revents & POLLIN) {
    char byte;
    // Peeking leaves the byte for Xlib. Zero bytes on a readable socket means end of file.
    ssize_t n = recv(fd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
  }
  return false;
}

bool Connection::WaitForEvent(const std::function<bool(const XEvent&)>& match, int timeout_ms,
                              XEvent* out) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Xlib takes a plain function pointer, so the lambda captures nothing and receives `match`
  // through the argument.
  auto predicate = [](::Display*, XEvent* event, XPointer arg) -> Bool {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*event);
  };
  while (!lost_) {
    // Takes only the matching event out of the queue. When none matches, it has also flushed the
    // output buffer, so the request being waited on is sent before the poll below.
    if (XCheckIfEvent(
            dpy_, out, predicate,
            reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match)))) {
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // Checked after the queue scan, so even a zero timeout looks once at what has arrived.
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    // The result is not needed: after a timeout or a signal, the loop scans again and measures the
    // time left.
    poll(&fd, 1, static_cast<int>(left));
    if (Broken()) {
      lost_ = true;
      return false;
    }
  }
  return false;
}

// Returns an empty vector when the property is absent, has another type or format, or the window
// is gone. The caller must name the exact type.
std::vector<long> Connection::GetCardinals(Window window, Atom property, Atom type) const {
  std::vector<long> values;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(*this);
  if (XGetWindowProperty(dpy_, window, property, 0, 1 << 20, False, type, &actual_type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 32 && actual_type == type) {
      // Xlib hands over format 32 data as an array of long, even where long has 64 bits.
      const long* longs = reinterpret_cast<const long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

// Sets no trap of its own: a caller whose window may vanish needs an ErrorTrap around the call.
void Connection::SetCardinals(Window window, Atom property, Atom type,
                              const std::vector<long>& values) const {
  XChangeProperty(dpy_, window, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

void Connection::SendToRoot(XEvent& message) const {
  // These masks address the root's substructure listeners, among them the window manager, which
  // holds the redirect.
  XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
}

Time Connection::ServerTime() {
  // CurrentTime means no time is known yet. If the wait below fails, it is also what the caller
  // gets.
  if (latest_time_ != CurrentTime) return latest_time_;
  // A zero-length append produces a PropertyNotify that carries the server's time.
  XChangeProperty(dpy_, leader_, atom(kTimestampProperty), XA_INTEGER, 8, PropModeAppend, nullptr,
                  0);
  XEvent event;
  Window leader = leader_;
  Atom property = atom(kTimestampProperty);
  if (WaitForEvent(
          [leader, property](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == leader &&
                   e.xproperty.atom == property;
          },
          kSelectionWaitMs, &event)) {
    latest_time_ = event.xproperty.time;
  }
  return latest_time_;
}

ErrorTrap::ErrorTrap(const Connection& connection) : connection_(connection) {
  unsigned long done = LastKnownRequestProcessed(connection.dpy_);
  // Drops ranges whose last request the server has already passed. Live traps end at ~0ul and are
  // kept, so their iterators stay valid.
  connection.ignored_.remove_if([done](const auto& r) { return r.second < done; });
  range_ =
      connection.ignored_.insert(connection.ignored_.end(), {NextRequest(connection.dpy_), ~0ul});
}

ErrorTrap::~ErrorTrap() {
  // Closes the range without a sync; it stays listed for errors that arrive later. Starting at
  // serial 120, three requests leave 120..122, and none leaves 120..119, which matches nothing.
  range_->second = NextRequest(connection_.dpy_) - 1;
}

}  // namespace winsys::x11
