// Real windows on an X server: one X window per top level, each backed by a server-side pixmap
// that holds what the core last presented, so exposures are repaired without asking the core.
#include "display/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <cairo-xlib.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <unordered_map>

#include "display/x11/x11_keys.h"
#include "utf.h"

namespace winsys::x11 {
namespace {

using display::DisplayEvents;
using display::FrameExtents;
using display::FrameStyle;
using display::Rect;
using display::ShowState;
using display::SurfaceId;

// Motif window-manager hints, the de-facto way to ask for frame functions and decorations.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncResize = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncMinimize = 1L << 3;
constexpr long kMwmFuncMaximize = 1L << 4;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorResizeH = 1L << 2;
constexpr long kMwmDecorTitle = 1L << 3;
constexpr long kMwmDecorMenu = 1L << 4;
constexpr long kMwmDecorMinimize = 1L << 5;
constexpr long kMwmDecorMaximize = 1L << 6;

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;

constexpr long kSurfaceEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                                ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                                PropertyChangeMask;

// How long to wait for a window manager's or a selection owner's answer.
constexpr int kFrameExtentsWaitMs = 500;
constexpr int kSelectionWaitMs = 1000;

enum AtomIndex {
  kWmProtocols,
  kWmDeleteWindow,
  kWmState,
  kWmChangeState,
  kWmClientLeader,
  kNetWmPing,
  kNetWmName,
  kNetWmIconName,
  kNetWmIcon,
  kNetWmPid,
  kNetWmUserTime,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDialog,
  kNetWmState,
  kNetWmStateModal,
  kNetWmStateSkipTaskbar,
  kNetWmStateMaximizedVert,
  kNetWmStateMaximizedHorz,
  kNetWmStateHidden,
  kNetFrameExtents,
  kNetRequestFrameExtents,
  kNetSupported,
  kNetSupportingWmCheck,
  kNetWorkarea,
  kNetCurrentDesktop,
  kNetActiveWindow,
  kMotifWmHints,
  kUtf8String,
  kClipboard,
  kTargets,
  kText,
  kIncr,
  kSelectionProperty,
  kTimestampProperty,
  kAtomCount
};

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
    "CLIPBOARD",
    "TARGETS",
    "TEXT",
    "INCR",
    "WINSYS_SELECTION",
    "WINSYS_TIMESTAMP",
};

std::string ExecutableName() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return "enumcheck";
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string ProgramName() {
  static const std::string name = ExecutableName();
  return name;
}

// Style bits that change the frame a window manager draws; frame extents are cached by them.
uint32_t FrameKey(const FrameStyle& style) {
  return (style.caption ? 1u : 0u) | (style.border ? 2u : 0u) | (style.sizeable ? 4u : 0u) |
         (style.close_box ? 8u : 0u) | (style.minimize_box ? 16u : 0u) |
         (style.maximize_box ? 32u : 0u) | (style.dialog ? 64u : 0u);
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

class X11Display;
X11Display* g_display = nullptr;  // Xlib's error handlers are process-wide

// Ignores the protocol errors of the requests made while it lives (by their serial numbers, as
// errors of earlier requests may arrive meanwhile), for requests on windows that may vanish.
class ErrorTrap {
 public:
  explicit ErrorTrap(const X11Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  const X11Display* display_;
  std::list<std::pair<unsigned long, unsigned long>>::iterator range_;
};

struct Surface {
  SurfaceId id = 0;
  Window window = 0;
  FrameStyle style;
  SurfaceId owner = 0;
  Rect client;   // desktop coordinates, as last known
  Rect restore;  // the normal placement, for maximising without a window manager
  ShowState state = ShowState::kHidden;
  bool mapped = false;        // we asked for it to be shown
  bool focus_on_map = false;  // no window manager: take the focus ourselves once mapped
  XIC xic = nullptr;
  Pixmap pixmap = 0;  // what the core presented last
  int pixmap_width = 0, pixmap_height = 0;
  cairo_surface_t* pixmap_surface = nullptr;
  GC gc = nullptr;
};

class X11Display final : public display::Display {
 public:
  X11Display() = default;
  ~X11Display() override;

  bool Open(std::string* error);

  void SetEventSink(DisplayEvents* sink) override { sink_ = sink; }
  Rect PrimaryScreen() const override;
  Rect WorkArea() const override;
  FrameExtents Extents(const FrameStyle& style) const override;
  SurfaceId CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) override;
  void DestroySurface(SurfaceId surface) override;
  void SetTitle(SurfaceId surface, const std::u16string& title) override;
  void SetIcon(SurfaceId surface, const display::Image& icon) override;
  void SetGeometry(SurfaceId surface, const Rect& client) override;
  void SetShowState(SurfaceId surface, ShowState state, bool activate) override;
  void Activate(SurfaceId surface) override;
  void Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) override;
  bool DeliversKeyText() const override { return true; }
  void SetClipboardText(const std::u16string& text) override;
  std::u16string ClipboardText() override;
  bool Pump() override;
  bool Wait(int timeout_ms) override;
  void Wake() override;

  // Error handling entry points (Xlib calls them through plain functions).
  void OnProtocolError(const XErrorEvent& error);
  void OnConnectionLost() { lost_ = true; }
  // The input method's server went away, or (back) up.
  void OnInputMethodGone();
  void OnInputMethodAppeared();

 private:
  friend class ErrorTrap;

  Atom atom(AtomIndex index) const { return atoms_[index]; }
  bool OpenInputMethod();
  void CreateInputContext(Surface& s);
  Surface* Find(SurfaceId id);
  Surface* FindByWindow(Window window);

  // The connection is gone when the socket reports a hang-up or end of file.
  bool ConnectionBroken() const;
  // Waits for an event matching `match` (left in order for everything else), up to `timeout_ms`.
  bool WaitForEvent(const std::function<bool(const XEvent&)>& match, int timeout_ms,
                    XEvent* out) const;

  bool WindowManagerRunning() const;
  Rect ReadPrimaryScreen() const;
  Rect ReadWorkArea() const;
  bool WmSupports(Atom hint) const;
  std::vector<long> GetCardinals(Window window, Atom property, Atom type) const;
  void SetCardinals(Window window, Atom property, Atom type, const std::vector<long>& values);
  void ApplyStyleHints(Window window, const FrameStyle& style, const Rect& client,
                       bool set_position);
  void SetNetWmState(Surface& s, bool maximized);
  void SendNetWmState(Surface& s, long action, Atom first, Atom second);
  FrameExtents ReadFrameExtents(Window window) const;
  Time ServerTime();
  void ReadShowState(Surface& s);
  void ReportConfigure(Surface& s, const Rect& client, ShowState state);

  void Dispatch(XEvent& event);
  void OnKeyEvent(Surface& s, XKeyEvent& key, bool down);
  void OnExposeEvent(Surface& s, const XExposeEvent& expose);
  void OnConfigureEvent(Surface& s, const XConfigureEvent& configure);
  void OnSelectionRequest(const XSelectionRequestEvent& request);
  void OnClientMessage(Surface& s, const XClientMessageEvent& message);
  void ReleasePixmap(Surface& s);

  ::Display* dpy_ = nullptr;
  int screen_number_ = 0;
  Window root_ = 0;
  Window leader_ = 0;  // hidden: group leader, selection owner, timestamp source
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int wake_fd_ = -1;
  mutable bool lost_ = false;
  // Serial ranges whose errors are expected; open-ended while their trap lives.
  mutable std::list<std::pair<unsigned long, unsigned long>> ignored_;
  bool has_xrandr_ = false;
  XIM xim_ = nullptr;
  std::array<Atom, kAtomCount> atoms_{};
  std::set<int> reported_requests_;
  DisplayEvents* sink_ = nullptr;
  std::map<SurfaceId, Surface> surfaces_;
  std::unordered_map<Window, SurfaceId> by_window_;
  SurfaceId next_id_ = 1;
  SurfaceId focused_ = 0;
  Time last_time_ = CurrentTime;
  std::bitset<256> keys_down_;
  std::string clipboard_utf8_;
  bool owns_clipboard_ = false;
  mutable std::map<uint32_t, FrameExtents> extents_cache_;
  // What we know of the window manager; forgotten when its check window or the root's
  // properties about it change.
  // The screen's layout, read again when RandR or the manager says it changed.
  int xrandr_event_base_ = 0;
  mutable bool screen_known_ = false, work_known_ = false;
  mutable Rect screen_, work_;
  mutable bool warned_extents_ = false;
  mutable bool wm_known_ = false;
  mutable Window wm_check_ = 0;
  mutable std::vector<long> wm_supported_;
};

ErrorTrap::ErrorTrap(const X11Display* display) : display_(display) {
  unsigned long done = LastKnownRequestProcessed(display->dpy_);
  display->ignored_.remove_if([done](const auto& r) { return r.second < done; });
  range_ = display->ignored_.insert(display->ignored_.end(), {NextRequest(display->dpy_), ~0ul});
}

ErrorTrap::~ErrorTrap() {
  range_->second = NextRequest(display_->dpy_) - 1;
}

int HandleXError(::Display*, XErrorEvent* error) {
  if (g_display) g_display->OnProtocolError(*error);
  return 0;
}

int HandleIoError(::Display*) {
  if (g_display) g_display->OnConnectionLost();
  return 0;
}

void HandleIoErrorExit(::Display*, void*) {
  // Returning instead of exiting leaves the connection marked dead; Pump and Wait report it.
  if (g_display) g_display->OnConnectionLost();
}

void InputMethodGone(XIM, XPointer display, XPointer) {
  reinterpret_cast<X11Display*>(display)->OnInputMethodGone();
}

void InputMethodAppeared(::Display*, XPointer display, XPointer) {
  reinterpret_cast<X11Display*>(display)->OnInputMethodAppeared();
}

X11Display::~X11Display() {
  if (!lost_ && dpy_) {
    for (auto& [id, s] : surfaces_) {
      ReleasePixmap(s);
      if (s.xic) XDestroyIC(s.xic);
      if (s.gc) XFreeGC(dpy_, s.gc);
      XDestroyWindow(dpy_, s.window);
    }
    if (xim_) XCloseIM(xim_);
    if (leader_) XDestroyWindow(dpy_, leader_);
    XCloseDisplay(dpy_);
  } else {
    for (auto& [id, s] : surfaces_) {
      if (s.pixmap_surface) cairo_surface_destroy(s.pixmap_surface);
      if (s.gc && dpy_) XFreeGC(dpy_, s.gc);
    }
    // Frees Xlib's side of a dead connection; its I/O error goes to our handlers again, which
    // only mark the loss.
    if (dpy_) XCloseDisplay(dpy_);
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  if (g_display == this) g_display = nullptr;
}

bool X11Display::Open(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  // Input methods work in the process's character locale; a plain C locale cannot carry
  // the committed text, so take its UTF-8 sibling.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  if (!XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
  XSetLocaleModifiers("");

  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) {
    *error = std::string("no X server answers at DISPLAY=\"") + (name ? name : "") +
             "\" (is it running, and may this user connect to it?)";
    return false;
  }
  g_display = this;
  XSetErrorHandler(HandleXError);
  XSetIOErrorHandler(HandleIoError);
  XSetIOErrorExitHandler(dpy_, HandleIoErrorExit, nullptr);

  screen_number_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_number_);
  visual_ = DefaultVisual(dpy_, screen_number_);
  depth_ = DefaultDepth(dpy_, screen_number_);
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames.data()), kAtomCount, False, atoms_.data());

  XSelectInput(dpy_, root_, PropertyChangeMask);
  int event_base = 0, error_base = 0;
  has_xrandr_ = XRRQueryExtension(dpy_, &event_base, &error_base);
  if (has_xrandr_) {
    xrandr_event_base_ = event_base;
    XRRSelectInput(dpy_, root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy_, True, &detectable);

  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    *error = std::string("cannot create the wake-up descriptor: ") + std::strerror(errno);
    return false;
  }

  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  attrs.override_redirect = True;
  leader_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &attrs);
  std::string program = ProgramName();
  XClassHint class_hint{};
  std::string res_class = program;
  if (!res_class.empty()) res_class[0] = static_cast<char>(std::toupper(res_class[0]));
  class_hint.res_name = program.data();
  class_hint.res_class = res_class.data();
  XSetClassHint(dpy_, leader_, &class_hint);
  SetCardinals(leader_, atom(kWmClientLeader), XA_WINDOW, {static_cast<long>(leader_)});

  if (!OpenInputMethod()) {
    // The input method's server may come up later (or this process started first).
    XRegisterIMInstantiateCallback(dpy_, nullptr, nullptr, nullptr, InputMethodAppeared,
                                   reinterpret_cast<XPointer>(this));
  }
  return true;
}

bool X11Display::OpenInputMethod() {
  xim_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  if (!xim_) return false;
  XIMStyles* styles = nullptr;
  bool usable = false;
  if (!XGetIMValues(xim_, XNQueryInputStyle, &styles, nullptr) && styles) {
    for (int i = 0; i < styles->count_styles; ++i) {
      if (styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing)) usable = true;
    }
    XFree(styles);
  }
  if (!usable) {
    XCloseIM(xim_);
    xim_ = nullptr;
    return false;
  }
  XIMCallback destroyed{reinterpret_cast<XPointer>(this), InputMethodGone};
  XSetIMValues(xim_, XNDestroyCallback, &destroyed, nullptr);
  return true;
}

void X11Display::CreateInputContext(Surface& s) {
  if (!xim_) return;
  s.xic = XCreateIC(xim_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                    s.window, XNFocusWindow, s.window, nullptr);
  if (!s.xic) return;
  long filter = 0;
  XGetICValues(s.xic, XNFilterEvents, &filter, nullptr);
  XSelectInput(dpy_, s.window, kSurfaceEvents | filter);
  if (focused_ == s.id) XSetICFocus(s.xic);
}

void X11Display::OnInputMethodGone() {
  // Its contexts went with it; keys fall back to plain lookups until it is back.
  xim_ = nullptr;
  for (auto& [id, s] : surfaces_) s.xic = nullptr;
  XRegisterIMInstantiateCallback(dpy_, nullptr, nullptr, nullptr, InputMethodAppeared,
                                 reinterpret_cast<XPointer>(this));
}

void X11Display::OnInputMethodAppeared() {
  if (xim_ || !OpenInputMethod()) return;
  XUnregisterIMInstantiateCallback(dpy_, nullptr, nullptr, nullptr, InputMethodAppeared,
                                   reinterpret_cast<XPointer>(this));
  for (auto& [id, s] : surfaces_) CreateInputContext(s);
}

void X11Display::OnProtocolError(const XErrorEvent& error) {
  for (const auto& [first, last] : ignored_) {
    if (error.serial >= first && error.serial <= last) return;
  }
  if (!reported_requests_.insert(error.request_code).second) return;
  char text[256] = "";
  XGetErrorText(dpy_, error.error_code, text, sizeof(text));
  char number[16];
  std::snprintf(number, sizeof(number), "%d", error.request_code);
  char request[128] = "";
  XGetErrorDatabaseText(dpy_, "XRequest", number, number, request, sizeof(request));
  std::fprintf(stderr, "%s: X error %s in request %s (code %d.%d, resource 0x%lx); going on\n",
               ProgramName().c_str(), text, request, error.request_code, error.minor_code,
               error.resourceid);
}

Surface* X11Display::Find(SurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

Surface* X11Display::FindByWindow(Window window) {
  auto it = by_window_.find(window);
  return it == by_window_.end() ? nullptr : Find(it->second);
}

bool X11Display::ConnectionBroken() const {
  pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
  if (poll(&fd, 1, 0) < 0) return false;
  if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  if (fd.revents & POLLIN) {
    char byte;
    ssize_t n = recv(fd.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
  }
  return false;
}

bool X11Display::WaitForEvent(const std::function<bool(const XEvent&)>& match, int timeout_ms,
                              XEvent* out) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto predicate = [](::Display*, XEvent* event, XPointer arg) -> Bool {
    return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*event);
  };
  while (!lost_) {
    if (XCheckIfEvent(
            dpy_, out, predicate,
            reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match)))) {
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
    if (ConnectionBroken()) {
      lost_ = true;
      return false;
    }
  }
  return false;
}

std::vector<long> X11Display::GetCardinals(Window window, Atom property, Atom type) const {
  std::vector<long> values;
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(this);
  if (XGetWindowProperty(dpy_, window, property, 0, 1 << 20, False, type, &actual_type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 32 && actual_type == type) {
      const long* longs = reinterpret_cast<const long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

void X11Display::SetCardinals(Window window, Atom property, Atom type,
                              const std::vector<long>& values) {
  XChangeProperty(dpy_, window, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

bool X11Display::WindowManagerRunning() const {
  if (wm_known_) return wm_check_ != 0;
  // The check window names itself in the same property, which tells a live manager from a
  // stale property left by one that died.
  wm_known_ = true;
  wm_check_ = 0;
  wm_supported_.clear();
  extents_cache_.clear();
  auto check = GetCardinals(root_, atom(kNetSupportingWmCheck), XA_WINDOW);
  if (check.size() != 1) return false;
  Window candidate = static_cast<Window>(check[0]);
  {
    // Told when it goes away, so that a manager's end is noticed without asking each time.
    ErrorTrap trap(this);
    XSelectInput(dpy_, candidate, StructureNotifyMask);
  }
  auto self = GetCardinals(candidate, atom(kNetSupportingWmCheck), XA_WINDOW);
  if (self.size() != 1 || self[0] != check[0]) return false;
  wm_check_ = candidate;
  wm_supported_ = GetCardinals(root_, atom(kNetSupported), XA_ATOM);
  return true;
}

bool X11Display::WmSupports(Atom hint) const {
  if (!WindowManagerRunning()) return false;
  return std::find(wm_supported_.begin(), wm_supported_.end(), static_cast<long>(hint)) !=
         wm_supported_.end();
}

Rect X11Display::PrimaryScreen() const {
  if (!screen_known_ || lost_) {
    screen_ = ReadPrimaryScreen();
    screen_known_ = !lost_;
  }
  return screen_;
}

Rect X11Display::ReadPrimaryScreen() const {
  Rect root{0, 0, DisplayWidth(dpy_, screen_number_), DisplayHeight(dpy_, screen_number_)};
  if (lost_ || !has_xrandr_) return root;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy_, root_);
  if (!resources) return root;
  RROutput primary = XRRGetOutputPrimary(dpy_, root_);
  Rect found = root;
  bool have = false;
  // The primary output if one is set, else the first output that shows anything.
  for (int pass = 0; pass < 2 && !have; ++pass) {
    for (int i = 0; i < resources->noutput && !have; ++i) {
      RROutput output = resources->outputs[i];
      if (pass == 0 && output != primary) continue;
      XRROutputInfo* info = XRRGetOutputInfo(dpy_, resources, output);
      if (!info) continue;
      if (info->crtc) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, resources, info->crtc);
        if (crtc && crtc->width > 0 && crtc->height > 0) {
          found = Rect{crtc->x, crtc->y, crtc->x + static_cast<int>(crtc->width),
                       crtc->y + static_cast<int>(crtc->height)};
          have = true;
        }
        if (crtc) XRRFreeCrtcInfo(crtc);
      }
      XRRFreeOutputInfo(info);
    }
  }
  XRRFreeScreenResources(resources);
  return found;
}

Rect X11Display::WorkArea() const {
  if (!work_known_ || lost_) {
    work_ = ReadWorkArea();
    work_known_ = !lost_;
  }
  return work_;
}

Rect X11Display::ReadWorkArea() const {
  Rect screen = PrimaryScreen();
  if (lost_) return screen;
  auto area = GetCardinals(root_, atom(kNetWorkarea), XA_CARDINAL);
  if (area.size() < 4) return screen;
  auto desktop = GetCardinals(root_, atom(kNetCurrentDesktop), XA_CARDINAL);
  size_t index = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]);
  if ((index + 1) * 4 > area.size()) index = 0;
  const long* a = &area[index * 4];
  Rect work{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[0] + a[2]),
            static_cast<int>(a[1] + a[3])};
  Rect clipped = Intersect(work, screen);
  return clipped.Width() > 0 && clipped.Height() > 0 ? clipped : screen;
}

FrameExtents X11Display::ReadFrameExtents(Window window) const {
  auto v = GetCardinals(window, atom(kNetFrameExtents), XA_CARDINAL);
  if (v.size() != 4) return {};
  return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3])};
}

FrameExtents X11Display::Extents(const FrameStyle& style) const {
  if (lost_ || !WindowManagerRunning()) return {};
  uint32_t key = FrameKey(style);
  if (auto it = extents_cache_.find(key); it != extents_cache_.end()) return it->second;
  if (!WmSupports(atom(kNetRequestFrameExtents))) return {};

  // Ask about a window of this style that is never shown.
  auto* self = const_cast<X11Display*>(this);
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  Window probe = XCreateWindow(dpy_, root_, 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask, &attrs);
  self->ApplyStyleHints(probe, style, Rect{0, 0, 100, 100}, false);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = atom(kNetRequestFrameExtents);
  request.xclient.format = 32;
  XEvent answer;
  Atom frame_extents = atom(kNetFrameExtents);
  bool got = false;
  // Asked again every little while: a manager still starting up drops requests.
  for (int waited = 0; !got && !lost_ && waited < kFrameExtentsWaitMs; waited += 100) {
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    XFlush(dpy_);
    got = WaitForEvent(
        [probe, frame_extents](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == probe &&
                 e.xproperty.atom == frame_extents;
        },
        100, &answer);
  }
  FrameExtents extents = got ? ReadFrameExtents(probe) : FrameExtents{};
  XDestroyWindow(dpy_, probe);
  if (!got && !lost_ && !warned_extents_) {
    warned_extents_ = true;
    std::fprintf(stderr,
                 "%s: the window manager did not tell the size of its frames; windows may be "
                 "placed off by their frame until they are shown\n",
                 ProgramName().c_str());
  }
  // A failed answer is kept too (the shown windows' own extents replace it), so that a silent
  // manager costs the wait once, not on every question about a frame.
  extents_cache_[key] = extents;
  return extents;
}

void X11Display::ApplyStyleHints(Window window, const FrameStyle& style, const Rect& client,
                                 bool set_position) {
  long functions = kMwmFuncMove;
  long decorations = 0;
  if (style.sizeable) functions |= kMwmFuncResize;
  if (style.minimize_box) functions |= kMwmFuncMinimize;
  if (style.maximize_box) functions |= kMwmFuncMaximize;
  if (style.close_box) functions |= kMwmFuncClose;
  if (style.border) decorations |= kMwmDecorBorder;
  if (style.border && style.sizeable) decorations |= kMwmDecorResizeH;
  if (style.caption) decorations |= kMwmDecorTitle;
  if (style.caption && style.close_box) decorations |= kMwmDecorMenu;
  if (style.caption && style.minimize_box) decorations |= kMwmDecorMinimize;
  if (style.caption && style.maximize_box) decorations |= kMwmDecorMaximize;
  SetCardinals(window, atom(kMotifWmHints), atom(kMotifWmHints),
               {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0, 0});

  XSizeHints* size = XAllocSizeHints();
  size->flags = PWinGravity;
  // Static gravity: positions we ask for are those of the client area, frame or not.
  size->win_gravity = StaticGravity;
  if (set_position) {
    size->flags |= USPosition | PPosition | USSize | PSize;
    size->x = client.left;
    size->y = client.top;
    size->width = client.Width();
    size->height = client.Height();
  }
  if (!style.sizeable) {
    size->flags |= PMinSize | PMaxSize;
    size->min_width = size->max_width = std::max(1, client.Width());
    size->min_height = size->max_height = std::max(1, client.Height());
  }
  XSetWMNormalHints(dpy_, window, size);
  XFree(size);

  SetCardinals(window, atom(kNetWmWindowType), XA_ATOM,
               {static_cast<long>(style.dialog ? atom(kNetWmWindowTypeDialog)
                                               : atom(kNetWmWindowTypeNormal))});
}

void X11Display::SetNetWmState(Surface& s, bool maximized) {
  std::vector<long> states;
  if (s.style.modal) states.push_back(static_cast<long>(atom(kNetWmStateModal)));
  if (s.style.dialog || !s.style.taskbar) {
    states.push_back(static_cast<long>(atom(kNetWmStateSkipTaskbar)));
  }
  if (maximized) {
    states.push_back(static_cast<long>(atom(kNetWmStateMaximizedVert)));
    states.push_back(static_cast<long>(atom(kNetWmStateMaximizedHorz)));
  }
  SetCardinals(s.window, atom(kNetWmState), XA_ATOM, states);
}

void X11Display::SendNetWmState(Surface& s, long action, Atom first, Atom second) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = s.window;
  message.xclient.message_type = atom(kNetWmState);
  message.xclient.format = 32;
  message.xclient.data.l[0] = action;
  message.xclient.data.l[1] = static_cast<long>(first);
  message.xclient.data.l[2] = static_cast<long>(second);
  message.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
}

SurfaceId X11Display::CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) {
  if (lost_) return 0;
  Surface s;
  s.id = next_id_++;
  s.style = style;
  s.owner = owner;
  s.client = client;
  s.restore = client;

  XSetWindowAttributes attrs{};
  // No background and north-west bit gravity: the server never clears what we drew, so
  // nothing flickers between an exposure and our copy from the pixmap.
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.win_gravity = NorthWestGravity;
  attrs.event_mask = kSurfaceEvents;
  s.window = XCreateWindow(
      dpy_, root_, client.left, client.top, static_cast<unsigned>(std::max(1, client.Width())),
      static_cast<unsigned>(std::max(1, client.Height())), 0, depth_, InputOutput, visual_,
      CWBackPixmap | CWBitGravity | CWWinGravity | CWEventMask, &attrs);

  std::string program = ProgramName();
  std::string res_class = program;
  if (!res_class.empty()) res_class[0] = static_cast<char>(std::toupper(res_class[0]));
  XClassHint class_hint{};
  class_hint.res_name = program.data();
  class_hint.res_class = res_class.data();
  XSetClassHint(dpy_, s.window, &class_hint);

  char host[256] = "";
  if (gethostname(host, sizeof(host) - 1) == 0) {
    char* list[] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(dpy_, s.window, &text);
      XFree(text.value);
    }
  }
  SetCardinals(s.window, atom(kNetWmPid), XA_CARDINAL, {static_cast<long>(getpid())});
  SetCardinals(s.window, atom(kWmClientLeader), XA_WINDOW, {static_cast<long>(leader_)});
  Atom protocols[] = {atom(kWmDeleteWindow), atom(kNetWmPing)};
  XSetWMProtocols(dpy_, s.window, protocols, 2);

  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint | WindowGroupHint;
  hints->input = True;
  hints->initial_state = NormalState;
  hints->window_group = leader_;
  XSetWMHints(dpy_, s.window, hints);
  XFree(hints);

  ApplyStyleHints(s.window, style, client, true);
  if (Surface* owner_surface = Find(owner)) {
    XSetTransientForHint(dpy_, s.window, owner_surface->window);
  } else if (style.dialog) {
    XSetTransientForHint(dpy_, s.window, leader_);
  }
  SetNetWmState(s, false);

  CreateInputContext(s);
  s.gc = XCreateGC(dpy_, s.window, 0, nullptr);
  XSetGraphicsExposures(dpy_, s.gc, False);

  by_window_[s.window] = s.id;
  SurfaceId id = s.id;
  surfaces_.emplace(id, std::move(s));
  return id;
}

void X11Display::ReleasePixmap(Surface& s) {
  if (s.pixmap_surface) cairo_surface_destroy(s.pixmap_surface);
  s.pixmap_surface = nullptr;
  if (!lost_ && s.pixmap) XFreePixmap(dpy_, s.pixmap);
  s.pixmap = 0;
  s.pixmap_width = s.pixmap_height = 0;
}

void X11Display::DestroySurface(SurfaceId surface) {
  Surface* s = Find(surface);
  if (!s) return;
  if (focused_ == surface) focused_ = 0;
  ReleasePixmap(*s);
  if (!lost_) {
    if (s->xic) XDestroyIC(s->xic);
    if (s->gc) XFreeGC(dpy_, s->gc);
    XDestroyWindow(dpy_, s->window);
    XFlush(dpy_);
  }
  by_window_.erase(s->window);
  surfaces_.erase(surface);
}

void X11Display::SetTitle(SurfaceId surface, const std::u16string& title) {
  Surface* s = Find(surface);
  if (!s || lost_) return;
  std::string utf8 = utf::Utf16ToUtf8(title);
  for (AtomIndex name : {kNetWmName, kNetWmIconName}) {
    XChangeProperty(dpy_, s->window, atom(name), atom(kUtf8String), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  }
  // The legacy properties, in the ICCCM's encodings (STRING or COMPOUND_TEXT) for old managers.
  char* list[] = {utf8.data()};
  XTextProperty text{};
  if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
    XSetWMName(dpy_, s->window, &text);
    XSetWMIconName(dpy_, s->window, &text);
    XFree(text.value);
  }
  XFlush(dpy_);
}

void X11Display::SetIcon(SurfaceId surface, const display::Image& icon) {
  Surface* s = Find(surface);
  if (!s || lost_) return;
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() < static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height)) {
    XDeleteProperty(dpy_, s->window, atom(kNetWmIcon));  // no icon: the manager's default
    XFlush(dpy_);
    return;
  }
  std::vector<long> data;
  data.reserve(icon.pixels.size() + 2);
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (uint32_t p : icon.pixels) {
    uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 0 && a != 255) {
      r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    data.push_back(static_cast<long>((a << 24) | (r << 16) | (g << 8) | b));
  }
  SetCardinals(s->window, atom(kNetWmIcon), XA_CARDINAL, data);
  XFlush(dpy_);
}

void X11Display::SetGeometry(SurfaceId surface, const Rect& client) {
  Surface* s = Find(surface);
  if (!s || lost_) return;
  if (!s->style.sizeable) ApplyStyleHints(s->window, s->style, client, true);
  if (s->state == ShowState::kNormal || s->state == ShowState::kHidden) s->restore = client;
  XMoveResizeWindow(dpy_, s->window, client.left, client.top,
                    static_cast<unsigned>(std::max(1, client.Width())),
                    static_cast<unsigned>(std::max(1, client.Height())));
  s->client = client;
  XFlush(dpy_);
}

Time X11Display::ServerTime() {
  if (last_time_ != CurrentTime) return last_time_;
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
    last_time_ = event.xproperty.time;
  }
  return last_time_;
}

void X11Display::ReportConfigure(Surface& s, const Rect& client, ShowState state) {
  if (SameRect(s.client, client) && s.state == state) return;
  s.client = client;
  s.state = state;
  if (sink_) sink_->OnConfigure(s.id, client, state);
}

void X11Display::SetShowState(SurfaceId surface, ShowState state, bool activate) {
  Surface* s = Find(surface);
  if (!s || lost_) return;
  bool wm = WindowManagerRunning();
  if (state == ShowState::kHidden) {
    if (s->mapped) XWithdrawWindow(dpy_, s->window, screen_number_);
    s->mapped = false;
    s->state = ShowState::kHidden;
    XFlush(dpy_);
    return;
  }
  if (!s->mapped) {
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint | WindowGroupHint;
    hints->input = True;
    hints->initial_state = state == ShowState::kMinimized ? IconicState : NormalState;
    hints->window_group = leader_;
    XSetWMHints(dpy_, s->window, hints);
    XFree(hints);
    if (activate) {
      XDeleteProperty(dpy_, s->window, atom(kNetWmUserTime));
    } else {
      // A user time of 0 asks the manager not to give the new window the focus.
      SetCardinals(s->window, atom(kNetWmUserTime), XA_CARDINAL, {0});
    }
    SetNetWmState(*s, state == ShowState::kMaximized);
    ApplyStyleHints(s->window, s->style, s->client, true);
    if (wm) (void)Extents(s->style);  // lets the manager's answer arrive before the first map
    if (!wm && state == ShowState::kMinimized) {
      // Nobody to keep an icon: an iconic window without a manager is simply not shown.
      s->state = ShowState::kMinimized;
      XFlush(dpy_);
      return;
    }
    if (!wm && state == ShowState::kMaximized) {
      s->restore = s->client;
      Rect work = WorkArea();
      XMoveResizeWindow(dpy_, s->window, work.left, work.top, static_cast<unsigned>(work.Width()),
                        static_cast<unsigned>(work.Height()));
      ReportConfigure(*s, work, ShowState::kMaximized);
    }
    s->mapped = true;
    s->focus_on_map = !wm && activate;
    if (activate) {
      XMapRaised(dpy_, s->window);
    } else {
      XMapWindow(dpy_, s->window);
    }
    if (wm)
      s->state = state;
    else if (state != ShowState::kMaximized)
      s->state = ShowState::kNormal;
    XFlush(dpy_);
    return;
  }

  // Already shown: change its state.
  if (state == ShowState::kMinimized) {
    if (wm) {
      XIconifyWindow(dpy_, s->window, screen_number_);
    } else {
      XUnmapWindow(dpy_, s->window);
      s->mapped = false;
      ReportConfigure(*s, s->client, ShowState::kMinimized);
    }
  } else if (state == ShowState::kMaximized) {
    if (wm) {
      if (s->state == ShowState::kMinimized) XMapRaised(dpy_, s->window);
      SendNetWmState(*s, kNetWmStateAdd, atom(kNetWmStateMaximizedVert),
                     atom(kNetWmStateMaximizedHorz));
    } else if (s->state != ShowState::kMaximized) {
      s->restore = s->client;
      Rect work = WorkArea();
      XMoveResizeWindow(dpy_, s->window, work.left, work.top, static_cast<unsigned>(work.Width()),
                        static_cast<unsigned>(work.Height()));
      ReportConfigure(*s, work, ShowState::kMaximized);
    }
  } else {  // kNormal
    if (wm) {
      if (s->state == ShowState::kMinimized) XMapRaised(dpy_, s->window);
      if (s->state == ShowState::kMaximized) {
        SendNetWmState(*s, kNetWmStateRemove, atom(kNetWmStateMaximizedVert),
                       atom(kNetWmStateMaximizedHorz));
      }
    } else if (s->state == ShowState::kMaximized) {
      Rect r = s->restore;
      XMoveResizeWindow(dpy_, s->window, r.left, r.top, static_cast<unsigned>(r.Width()),
                        static_cast<unsigned>(r.Height()));
      ReportConfigure(*s, r, ShowState::kNormal);
    }
  }
  if (activate) Activate(surface);
  XFlush(dpy_);
}

void X11Display::Activate(SurfaceId surface) {
  Surface* s = Find(surface);
  if (!s || lost_ || !s->mapped) return;
  if (WindowManagerRunning()) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = s->window;
    message.xclient.message_type = atom(kNetActiveWindow);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // a normal application
    message.xclient.data.l[1] = static_cast<long>(last_time_);
    Surface* current = Find(focused_);
    message.xclient.data.l[2] = current ? static_cast<long>(current->window) : 0;
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
  } else {
    XRaiseWindow(dpy_, s->window);
    ErrorTrap trap(this);  // fails harmlessly while the window is still unviewable
    XSetInputFocus(dpy_, s->window, RevertToParent, CurrentTime);
    XSync(dpy_, False);
  }
  XFlush(dpy_);
}

void X11Display::Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) {
  Surface* s = Find(surface);
  if (!s || lost_ || !store) return;
  int width = cairo_image_surface_get_width(store);
  int height = cairo_image_surface_get_height(store);
  if (width <= 0 || height <= 0) return;
  Rect area = Intersect(damage, Rect{0, 0, width, height});
  if (s->pixmap_width != width || s->pixmap_height != height) {
    ReleasePixmap(*s);
    s->pixmap = XCreatePixmap(dpy_, s->window, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), static_cast<unsigned>(depth_));
    s->pixmap_surface = cairo_xlib_surface_create(dpy_, s->pixmap, visual_, width, height);
    s->pixmap_width = width;
    s->pixmap_height = height;
    area = Rect{0, 0, width, height};  // a new pixmap holds nothing yet
  }
  if (area.Width() <= 0 || area.Height() <= 0) return;
  cairo_surface_flush(store);
  cairo_t* cr = cairo_create(s->pixmap_surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, store, 0, 0);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s->pixmap_surface);
  XCopyArea(dpy_, s->pixmap, s->window, s->gc, area.left, area.top,
            static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), area.left,
            area.top);
  XFlush(dpy_);
}

void X11Display::SetClipboardText(const std::u16string& text) {
  if (lost_) return;
  clipboard_utf8_ = utf::Utf16ToUtf8(text);
  XSetSelectionOwner(dpy_, atom(kClipboard), leader_, ServerTime());
  owns_clipboard_ = XGetSelectionOwner(dpy_, atom(kClipboard)) == leader_;
  if (!owns_clipboard_) {
    std::fprintf(stderr, "%s: could not take the clipboard; the copied text is not available\n",
                 ProgramName().c_str());
  }
}

std::u16string X11Display::ClipboardText() {
  if (lost_) return {};
  Window owner = XGetSelectionOwner(dpy_, atom(kClipboard));
  if (owner == None) return {};
  if (owner == leader_ && owns_clipboard_) return utf::Utf8ToUtf16(clipboard_utf8_);
  Time time = ServerTime();
  for (Atom target : {atom(kUtf8String), static_cast<Atom>(XA_STRING)}) {
    XDeleteProperty(dpy_, leader_, atom(kSelectionProperty));
    XConvertSelection(dpy_, atom(kClipboard), target, atom(kSelectionProperty), leader_, time);
    XFlush(dpy_);
    XEvent event;
    Window leader = leader_;
    if (!WaitForEvent(
            [leader](const XEvent& e) {
              return e.type == SelectionNotify && e.xselection.requestor == leader;
            },
            kSelectionWaitMs, &event)) {
      std::fprintf(stderr, "%s: the clipboard's owner did not answer within a second\n",
                   ProgramName().c_str());
      return {};
    }
    if (event.xselection.property == None) continue;  // that target is refused; try the next
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(dpy_, leader_, atom(kSelectionProperty), 0, LONG_MAX / 4, True,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    if (type == atom(kIncr)) {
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

void X11Display::OnSelectionRequest(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // Obsolete requestors leave the property None and mean the target's name.
  Atom property = request.property != None ? request.property : request.target;
  reply.xselection.property = None;
  if (request.selection == atom(kClipboard) && owns_clipboard_) {
    ErrorTrap trap(this);  // the requestor may be gone already
    if (request.target == atom(kTargets)) {
      long targets[] = {static_cast<long>(atom(kTargets)), static_cast<long>(atom(kUtf8String)),
                        static_cast<long>(atom(kText)), static_cast<long>(XA_STRING)};
      XChangeProperty(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), 4);
      reply.xselection.property = property;
    } else if (request.target == atom(kUtf8String) || request.target == atom(kText)) {
      XChangeProperty(dpy_, request.requestor, property, atom(kUtf8String), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(clipboard_utf8_.data()),
                      static_cast<int>(clipboard_utf8_.size()));
      reply.xselection.property = property;
    } else if (request.target == XA_STRING) {
      std::string latin1;
      for (char16_t c : utf::Utf8ToUtf16(clipboard_utf8_)) {
        latin1.push_back(c < 0x100 ? static_cast<char>(c) : '?');
      }
      XChangeProperty(dpy_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1.data()),
                      static_cast<int>(latin1.size()));
      reply.xselection.property = property;
    }
    XSendEvent(dpy_, request.requestor, False, NoEventMask, &reply);
    XSync(dpy_, False);
    return;
  }
  ErrorTrap trap(this);
  XSendEvent(dpy_, request.requestor, False, NoEventMask, &reply);
  XSync(dpy_, False);
}

void X11Display::ReadShowState(Surface& s) {
  if (!s.mapped) return;
  ShowState state = ShowState::kNormal;
  auto wm_state = GetCardinals(s.window, atom(kWmState), atom(kWmState));
  auto net_state = GetCardinals(s.window, atom(kNetWmState), XA_ATOM);
  auto has = [&net_state](Atom a) {
    return std::find(net_state.begin(), net_state.end(), static_cast<long>(a)) != net_state.end();
  };
  if ((!wm_state.empty() && wm_state[0] == IconicState) || has(atom(kNetWmStateHidden))) {
    state = ShowState::kMinimized;
  } else if (has(atom(kNetWmStateMaximizedVert)) && has(atom(kNetWmStateMaximizedHorz))) {
    state = ShowState::kMaximized;
  } else if (wm_state.empty() && s.state != ShowState::kNormal) {
    return;  // the manager has not taken the window in yet: keep what we asked for
  }
  ReportConfigure(s, s.client, state);
}

void X11Display::OnConfigureEvent(Surface& s, const XConfigureEvent& configure) {
  int x = configure.x, y = configure.y;
  if (!configure.send_event) {
    // A real event is relative to the parent, which is a frame under a reparenting manager.
    Window child;
    ErrorTrap trap(this);
    if (!XTranslateCoordinates(dpy_, s.window, root_, 0, 0, &x, &y, &child)) return;
  }
  Rect client{x, y, x + configure.width, y + configure.height};
  if (s.state == ShowState::kNormal) s.restore = client;
  ReportConfigure(s, client, s.state);
}

void X11Display::OnExposeEvent(Surface& s, const XExposeEvent& expose) {
  Rect area{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height};
  Rect stored = Intersect(area, Rect{0, 0, s.pixmap_width, s.pixmap_height});
  if (s.pixmap && stored.Width() > 0 && stored.Height() > 0) {
    XCopyArea(dpy_, s.pixmap, s.window, s.gc, stored.left, stored.top,
              static_cast<unsigned>(stored.Width()), static_cast<unsigned>(stored.Height()),
              stored.left, stored.top);
  }
  // Whatever the pixmap does not cover (nothing presented yet, or the window grew) the core
  // has to paint.
  if (!sink_) return;
  if (!s.pixmap || stored.Width() <= 0 || stored.Height() <= 0) {
    sink_->OnExpose(s.id, area);
    return;
  }
  if (area.right > stored.right) {
    sink_->OnExpose(s.id, Rect{stored.right, area.top, area.right, area.bottom});
  }
  if (area.bottom > stored.bottom) {
    sink_->OnExpose(
        s.id, Rect{area.left, stored.bottom, std::min(area.right, stored.right), area.bottom});
  }
}

void X11Display::OnClientMessage(Surface& s, const XClientMessageEvent& message) {
  if (message.message_type != atom(kWmProtocols) || message.format != 32) return;
  Atom protocol = static_cast<Atom>(message.data.l[0]);
  if (message.data.l[1]) last_time_ = static_cast<Time>(message.data.l[1]);
  if (protocol == atom(kWmDeleteWindow)) {
    if (sink_) sink_->OnCloseRequest(s.id);
  } else if (protocol == atom(kNetWmPing)) {
    XEvent reply{};
    reply.xclient = message;
    reply.xclient.window = root_;
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    XFlush(dpy_);
  }
}

uint32_t ModifiersOf(unsigned int state) {
  uint32_t m = 0;
  if (state & ShiftMask) m |= display::kShift;
  if (state & ControlMask) m |= display::kControl;
  if (state & Mod1Mask) m |= display::kAlt;
  return m;
}

// The key's identity comes from its unshifted symbol, as a virtual key names a physical key;
// only the keypad's digits depend on Num Lock, as they do on Windows.
uint32_t VirtualKeyOf(XKeyEvent& key) {
  KeySym base = XLookupKeysym(&key, 0);
  KeySym shifted = NoSymbol;
  char unused[8];
  XLookupString(&key, unused, sizeof(unused), &shifted, nullptr);
  if ((shifted >= XK_KP_0 && shifted <= XK_KP_9) || shifted == XK_KP_Decimal) {
    return KeysymToVirtualKey(shifted);
  }
  if (uint32_t vk = KeysymToVirtualKey(base)) return vk;
  return KeysymToVirtualKey(shifted);
}

void X11Display::OnKeyEvent(Surface& s, XKeyEvent& key, bool down) {
  last_time_ = key.time;
  unsigned keycode = key.keycode & 0xFF;
  uint32_t vk = VirtualKeyOf(key);
  if (!down) {
    keys_down_.reset(keycode);
    if (vk && sink_) sink_->OnKey(s.id, vk, false, false, ModifiersOf(key.state));
    return;
  }
  bool repeat = keys_down_.test(keycode);
  keys_down_.set(keycode);

  std::string bytes(64, '\0');
  KeySym keysym = NoSymbol;
  std::u16string text;
  if (s.xic) {
    Status status = 0;
    int n = Xutf8LookupString(s.xic, &key, bytes.data(), static_cast<int>(bytes.size()), &keysym,
                              &status);
    if (status == XBufferOverflow) {
      bytes.resize(static_cast<size_t>(n) + 1);
      n = Xutf8LookupString(s.xic, &key, bytes.data(), static_cast<int>(bytes.size()), &keysym,
                            &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) {
      text = utf::Utf8ToUtf16(bytes.substr(0, static_cast<size_t>(n)));
    }
  } else {
    // The keysym names the character where it can; the bytes are in the locale's encoding.
    int n = XLookupString(&key, bytes.data(), static_cast<int>(bytes.size()), &keysym, nullptr);
    if (char32_t c = KeysymToCodePoint(keysym)) {
      text = CodePointToUtf16(c);
    } else if (n > 0 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
      text = utf::Utf8ToUtf16(bytes.substr(0, static_cast<size_t>(n)));
    } else {
      for (int i = 0; i < n; ++i) {
        text.push_back(static_cast<unsigned char>(bytes[static_cast<size_t>(i)]));
      }
    }
  }
  if (text.empty()) {
    // A keycode bound to a lone character (as input tools do) may come without text.
    if (char32_t c = KeysymToCodePoint(keysym)) text = CodePointToUtf16(c);
  }

  uint32_t modifiers = ModifiersOf(key.state);
  if (vk && sink_) sink_->OnKey(s.id, vk, true, repeat, modifiers);
  // With Ctrl or Alt held the key is a command, and its text is the core's business.
  if ((modifiers & (display::kControl | display::kAlt)) == 0) {
    text = PrintableOnly(text);
    if (!text.empty() && sink_) sink_->OnText(s.id, text);
  }
}

void X11Display::Dispatch(XEvent& event) {
  if (event.type == SelectionRequest) {
    OnSelectionRequest(event.xselectionrequest);
    return;
  }
  if (event.type == SelectionClear) {
    if (event.xselectionclear.selection == atom(kClipboard)) owns_clipboard_ = false;
    return;
  }
  if (event.xany.window == root_ && event.type == PropertyNotify) {
    Atom changed = event.xproperty.atom;
    if (changed == atom(kNetSupportingWmCheck) || changed == atom(kNetSupported)) {
      wm_known_ = false;
    }
    if (changed == atom(kNetWorkarea) || changed == atom(kNetCurrentDesktop)) work_known_ = false;
    return;
  }
  if (has_xrandr_ && (event.type == xrandr_event_base_ + RRScreenChangeNotify ||
                      event.type == xrandr_event_base_ + RRNotify)) {
    XRRUpdateConfiguration(&event);
    screen_known_ = work_known_ = false;
    return;
  }
  if (wm_check_ && event.type == DestroyNotify && event.xdestroywindow.window == wm_check_) {
    wm_known_ = false;
    wm_check_ = 0;
    return;
  }
  if (event.type == MappingNotify) {
    // Typing tools rebind spare keycodes on the fly; lookups must see the new symbols.
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  Surface* s = FindByWindow(event.xany.window);
  if (!s) return;
  switch (event.type) {
    case Expose:
      OnExposeEvent(*s, event.xexpose);
      break;
    case ConfigureNotify:
      OnConfigureEvent(*s, event.xconfigure);
      break;
    case MapNotify:
      if (s->focus_on_map) {
        s->focus_on_map = false;
        ErrorTrap trap(this);
        XSetInputFocus(dpy_, s->window, RevertToParent, CurrentTime);
      }
      break;
    case PropertyNotify:
      if (event.xproperty.atom == atom(kWmState) || event.xproperty.atom == atom(kNetWmState)) {
        ReadShowState(*s);
      } else if (event.xproperty.atom == atom(kNetFrameExtents)) {
        // Only a normal window's frame stands for its style: managers trim maximised ones.
        FrameExtents extents = ReadFrameExtents(s->window);
        if (s->state == ShowState::kNormal &&
            (extents.left || extents.top || extents.right || extents.bottom)) {
          extents_cache_[FrameKey(s->style)] = extents;
        }
      }
      break;
    case ClientMessage:
      OnClientMessage(*s, event.xclient);
      break;
    case ButtonPress:
    case ButtonRelease: {
      last_time_ = event.xbutton.time;
      display::MouseButton button;
      switch (event.xbutton.button) {
        case Button1:
          button = display::MouseButton::kLeft;
          break;
        case Button2:
          button = display::MouseButton::kMiddle;
          break;
        case Button3:
          button = display::MouseButton::kRight;
          break;
        default:
          return;  // the wheel and extra buttons: nothing in the core takes them
      }
      if (sink_) {
        sink_->OnPointerButton(s->id, button, event.type == ButtonPress, event.xbutton.x_root,
                               event.xbutton.y_root, ModifiersOf(event.xbutton.state));
      }
      break;
    }
    case MotionNotify:
      if (sink_) {
        sink_->OnPointerMove(s->id, event.xmotion.x_root, event.xmotion.y_root,
                             ModifiersOf(event.xmotion.state));
      }
      break;
    case EnterNotify:
      if (sink_) {
        sink_->OnPointerMove(s->id, event.xcrossing.x_root, event.xcrossing.y_root,
                             ModifiersOf(event.xcrossing.state));
      }
      break;
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal && sink_) sink_->OnPointerLeave(s->id);
      break;
    case KeyPress:
    case KeyRelease:
      OnKeyEvent(*s, event.xkey, event.type == KeyPress);
      break;
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& focus = event.xfocus;
      if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) break;
      if (focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
          focus.detail == NotifyDetailNone) {
        break;
      }
      bool in = event.type == FocusIn;
      if (s->xic) {
        if (in)
          XSetICFocus(s->xic);
        else
          XUnsetICFocus(s->xic);
      }
      if (in && focused_ == s->id) break;
      if (!in && focused_ != s->id) break;
      focused_ = in ? s->id : 0;
      if (sink_) sink_->OnFocus(s->id, in);
      break;
    }
    default:
      break;
  }
}

bool X11Display::Pump() {
  if (lost_) return false;
  if (ConnectionBroken()) {
    lost_ = true;
    return false;
  }
  // In bounded batches: a flood of motion must not keep the core from its queue (the core
  // calls again while anything is left).
  for (int budget = 256; !lost_ && budget > 0 && XPending(dpy_); --budget) {
    XEvent event;
    XNextEvent(dpy_, &event);
    if (XFilterEvent(&event, None)) continue;
    Dispatch(event);
  }
  return !lost_;
}

bool X11Display::Wait(int timeout_ms) {
  if (lost_) return false;
  if (XPending(dpy_)) return Pump();
  if (lost_) return false;
  pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  int n;
  do {
    n = poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    while (read(wake_fd_, &count, sizeof(count)) > 0) {
    }
  }
  return Pump();
}

void X11Display::Wake() {
  uint64_t one = 1;
  // Only fails when the counter would overflow, and then a wake-up is pending anyway.
  (void)!write(wake_fd_, &one, sizeof(one));
}

}  // namespace

std::unique_ptr<display::Display> CreateX11Display(std::string* error) {
  auto display = std::make_unique<X11Display>();
  std::string why;
  if (!display->Open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return display;
}

}  // namespace winsys::x11
