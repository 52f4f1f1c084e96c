#include "display/x11/x11_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/sync.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "utf.h"

namespace winsys::x11 {
namespace {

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

// Style bits that change the frame a window manager draws; frame extents are cached by them.
uint32_t FrameKey(const FrameStyle& style) {
  return (style.caption ? 1u : 0u) | (style.border ? 2u : 0u) | (style.sizeable ? 4u : 0u) |
         (style.close_box ? 8u : 0u) | (style.minimize_box ? 16u : 0u) |
         (style.maximize_box ? 32u : 0u) | (style.dialog ? 64u : 0u);
}

std::vector<long> MotifHints(const FrameStyle& style) {
  long functions = kMwmFuncMove;
  long decorations = 0;
  if (style.sizeable) functions |= kMwmFuncResize;
  if (style.minimize_box) functions |= kMwmFuncMinimize;
  if (style.maximize_box) functions |= kMwmFuncMaximize;
  // A disabled close box leaves the manager nothing to close with: it greys or hides its own.
  if (style.close_box && style.close_enabled) functions |= kMwmFuncClose;
  if (style.border) decorations |= kMwmDecorBorder;
  if (style.border && style.sizeable) decorations |= kMwmDecorResizeH;
  if (style.caption) decorations |= kMwmDecorTitle;
  if (style.caption && style.close_box) decorations |= kMwmDecorMenu;
  if (style.caption && style.minimize_box) decorations |= kMwmDecorMinimize;
  if (style.caption && style.maximize_box) decorations |= kMwmDecorMaximize;
  return {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0, 0};
}

void SetSizeHints(::Display* dpy, Window window, const FrameStyle& style, const Rect& client,
                  bool set_position) {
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
  XSetWMNormalHints(dpy, window, size);
  XFree(size);
}

void SetWmHints(::Display* dpy, Window window, Window group, int initial_state) {
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint | WindowGroupHint;
  hints->input = True;
  hints->initial_state = initial_state;
  hints->window_group = group;
  XSetWMHints(dpy, window, hints);
  XFree(hints);
}

void SetClientMachine(::Display* dpy, Window window) {
  char host[256] = "";
  if (gethostname(host, sizeof(host) - 1) != 0) return;
  char* list[] = {host};
  XTextProperty text{};
  if (XStringListToTextProperty(list, 1, &text)) {
    XSetWMClientMachine(dpy, window, &text);
    XFree(text.value);
  }
}

// The icon at `size` x `size`, filtered as cairo does for a good scale either way.
display::Image ScaledIcon(const display::Image& icon, int size) {
  display::Image out;
  out.width = out.height = size;
  out.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  cairo_surface_t* from = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(icon.pixels.data())),
      CAIRO_FORMAT_ARGB32, icon.width, icon.height, icon.width * 4);
  cairo_surface_t* to =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.pixels.data()),
                                          CAIRO_FORMAT_ARGB32, size, size, size * 4);
  cairo_t* cr = cairo_create(to);
  cairo_scale(cr, static_cast<double>(size) / icon.width, static_cast<double>(size) / icon.height);
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(to);
  cairo_surface_destroy(to);
  cairo_surface_destroy(from);
  return out;
}

// _NET_WM_ICON wants straight (not premultiplied) ARGB, one pixel per long; appended to `data`.
void AppendUnpremultiplied(const display::Image& icon, std::vector<long>& data) {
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
}

// The sizes panels, task switchers and title bars ask for, besides whatever the icon has.
constexpr int kIconSizes[] = {16, 32, 48};

// Startup-notification values are quoted when they hold a space, a quote or a backslash.
std::string StartupValue(const std::string& value) {
  if (value.find_first_of(" \"\\") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// The launcher's time, from an id of the usual form "..._TIME<server time>"; CurrentTime if none.
Time StartupTime(const std::string& id) {
  size_t at = id.rfind("_TIME");
  if (at == std::string::npos) return CurrentTime;
  const char* digits = id.c_str() + at + 5;
  char* end = nullptr;
  unsigned long long time = std::strtoull(digits, &end, 10);
  if (end == digits || time == 0 || time > 0xFFFFFFFFull) return CurrentTime;
  return static_cast<Time>(time);
}

// The desktop area an output shows; none when it shows nothing.
std::optional<Rect> OutputArea(::Display* dpy, XRRScreenResources* resources, RROutput output) {
  XRROutputInfo* info = XRRGetOutputInfo(dpy, resources, output);
  if (!info) return std::nullopt;
  std::optional<Rect> area;
  if (info->crtc) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, info->crtc);
    if (crtc && crtc->width > 0 && crtc->height > 0) {
      area = Rect{crtc->x, crtc->y, crtc->x + static_cast<int>(crtc->width),
                  crtc->y + static_cast<int>(crtc->height)};
    }
    if (crtc) XRRFreeCrtcInfo(crtc);
  }
  XRRFreeOutputInfo(info);
  return area;
}

XEvent ClientMessageTo(Window window, Atom type) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = type;
  message.xclient.format = 32;
  return message;
}

}  // namespace

void WindowManager::Open() {
  ::Display* dpy = x_.dpy();
  XSelectInput(dpy, x_.root(), PropertyChangeMask);
  int event_base = 0, error_base = 0;
  has_xrandr_ = XRRQueryExtension(dpy, &event_base, &error_base);
  if (has_xrandr_) {
    xrandr_event_base_ = event_base;
    XRRSelectInput(dpy, x_.root(),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  int sync_event = 0, sync_error = 0, sync_major = 0, sync_minor = 0;
  has_sync_ = XSyncQueryExtension(dpy, &sync_event, &sync_error) &&
              XSyncInitialize(dpy, &sync_major, &sync_minor);
  SetClassHint(x_.leader());
  x_.SetCardinals(x_.leader(), x_.atom(kWmClientLeader), XA_WINDOW,
                  {static_cast<long>(x_.leader())});
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id) {
    startup_id_ = id;
    // The user's action that launched us: activation and selections may use its time.
    if (Time time = StartupTime(startup_id_); time != CurrentTime) x_.NoteTime(time);
    XChangeProperty(dpy, x_.leader(), x_.atom(kNetStartupId), x_.atom(kUtf8String), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(startup_id_.data()),
                    static_cast<int>(startup_id_.size()));
  }
  unsetenv("DESKTOP_STARTUP_ID");
  AskFirstFrameExtents();
}

void WindowManager::SendStartupMessage(const std::string& message) const {
  std::string bytes = message;
  bytes.push_back('\0');  // the end of the message, in whichever piece it falls
  XEvent piece{};
  piece.xclient.type = ClientMessage;
  piece.xclient.window = x_.leader();
  piece.xclient.format = 8;
  for (size_t at = 0; at < bytes.size(); at += 20) {
    piece.xclient.message_type = x_.atom(at == 0 ? kNetStartupInfoBegin : kNetStartupInfo);
    std::memset(piece.xclient.data.b, 0, 20);
    std::memcpy(piece.xclient.data.b, bytes.data() + at, std::min<size_t>(20, bytes.size() - at));
    XSendEvent(x_.dpy(), x_.root(), False, PropertyChangeMask, &piece);
  }
  XFlush(x_.dpy());
}

void WindowManager::OnMapped() const {
  if (startup_id_.empty()) return;
  SendStartupMessage("remove: ID=" + StartupValue(startup_id_));
  startup_id_.clear();
}

void WindowManager::NoteUserTime(Window window, Time time) const {
  x_.SetCardinals(window, x_.atom(kNetWmUserTime), XA_CARDINAL, {static_cast<long>(time)});
}

void WindowManager::SetClassHint(Window window) const {
  std::string program = ProgramName();
  std::string res_class = program;
  if (!res_class.empty()) res_class[0] = static_cast<char>(std::toupper(res_class[0]));
  XClassHint class_hint{};
  class_hint.res_name = program.data();
  class_hint.res_class = res_class.data();
  XSetClassHint(x_.dpy(), window, &class_hint);
}

bool WindowManager::Running() const {
  if (wm_known_) return wm_check_ != 0;
  // The check window names itself in the same property, which tells a live manager from a
  // stale property left by one that died.
  wm_known_ = true;
  wm_check_ = 0;
  wm_supported_.clear();
  extents_cache_.clear();
  DropProbes();  // asked of a manager that is gone
  auto check = x_.GetCardinals(x_.root(), x_.atom(kNetSupportingWmCheck), XA_WINDOW);
  if (check.size() != 1) return false;
  Window candidate = static_cast<Window>(check[0]);
  {
    // Told when it goes away, so that a manager's end is noticed without asking each time.
    ErrorTrap trap(x_);
    XSelectInput(x_.dpy(), candidate, StructureNotifyMask);
  }
  auto self = x_.GetCardinals(candidate, x_.atom(kNetSupportingWmCheck), XA_WINDOW);
  if (self.size() != 1 || self[0] != check[0]) return false;
  wm_check_ = candidate;
  wm_supported_ = x_.GetCardinals(x_.root(), x_.atom(kNetSupported), XA_ATOM);
  return true;
}

bool WindowManager::Supports(Atom hint) const {
  if (!Running()) return false;
  return std::find(wm_supported_.begin(), wm_supported_.end(), static_cast<long>(hint)) !=
         wm_supported_.end();
}

Rect WindowManager::PrimaryScreen() const {
  if (!screen_known_ || x_.lost()) {
    screen_ = ReadPrimaryScreen();
    screen_known_ = !x_.lost();
  }
  return screen_;
}

Rect WindowManager::ReadPrimaryScreen() const {
  ::Display* dpy = x_.dpy();
  Rect root{0, 0, DisplayWidth(dpy, x_.screen_number()), DisplayHeight(dpy, x_.screen_number())};
  if (x_.lost() || !has_xrandr_) return root;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, x_.root());
  if (!resources) return root;
  RROutput primary = XRRGetOutputPrimary(dpy, x_.root());
  std::optional<Rect> found;
  // The primary output if one is set, else the first output that shows anything.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (int i = 0; i < resources->noutput && !found; ++i) {
      RROutput output = resources->outputs[i];
      if (pass == 0 && output != primary) continue;
      found = OutputArea(dpy, resources, output);
    }
  }
  XRRFreeScreenResources(resources);
  return found.value_or(root);
}

Rect WindowManager::WorkArea() const {
  if (!work_known_ || x_.lost()) {
    work_ = ReadWorkArea();
    work_known_ = !x_.lost();
  }
  return work_;
}

Rect WindowManager::ReadWorkArea() const {
  Rect screen = PrimaryScreen();
  if (x_.lost()) return screen;
  auto area = x_.GetCardinals(x_.root(), x_.atom(kNetWorkarea), XA_CARDINAL);
  if (area.size() < 4) return screen;
  auto desktop = x_.GetCardinals(x_.root(), x_.atom(kNetCurrentDesktop), XA_CARDINAL);
  size_t index = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]);
  if ((index + 1) * 4 > area.size()) index = 0;
  const long* a = &area[index * 4];
  Rect work{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[0] + a[2]),
            static_cast<int>(a[1] + a[3])};
  Rect clipped = Intersect(work, screen);
  return clipped.Width() > 0 && clipped.Height() > 0 ? clipped : screen;
}

FrameExtents WindowManager::ReadFrameExtents(Window window) const {
  auto v = x_.GetCardinals(window, x_.atom(kNetFrameExtents), XA_CARDINAL);
  if (v.size() != 4) return {};
  return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3])};
}

FrameExtents WindowManager::Extents(const FrameStyle& style) const {
  if (x_.lost() || !Running()) return {};
  uint32_t key = FrameKey(style);
  if (auto it = extents_cache_.find(key); it != extents_cache_.end()) return it->second;
  if (!Supports(x_.atom(kNetRequestFrameExtents))) return {};
  // A failed answer is kept too (the shown windows' own extents replace it), so that a silent
  // manager costs the wait once, not on every question about a frame.
  FrameExtents extents = ProbeFrameExtents(style);
  extents_cache_[key] = extents;
  return extents;
}

void WindowManager::AskFirstFrameExtents() const {
  if (x_.lost() || !Running() || !Supports(x_.atom(kNetRequestFrameExtents))) return;
  // The frames a program shows first: a captioned popup with a close box, a window with a
  // sizing border (with and without the minimise and maximise boxes), a dialog box. Asked as the
  // display opens, they are answered while the program builds its windows instead of each
  // waiting at its creation.
  FrameStyle popup;
  FrameStyle sizeable;
  sizeable.sizeable = true;
  FrameStyle main_window = sizeable;
  main_window.minimize_box = main_window.maximize_box = true;
  FrameStyle dialog;
  dialog.dialog = true;
  for (const FrameStyle& style : {popup, sizeable, main_window, dialog}) {
    uint32_t key = FrameKey(style);
    if (extents_cache_.count(key) || probes_.count(key)) continue;
    probes_[key] = NewProbe(style);
  }
  XFlush(x_.dpy());
}

Window WindowManager::NewProbe(const FrameStyle& style) const {
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  Window probe = XCreateWindow(x_.dpy(), x_.root(), 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask, &attrs);
  ApplyStyleHints(probe, style, Rect{0, 0, 100, 100}, false);
  XEvent request = ClientMessageTo(probe, x_.atom(kNetRequestFrameExtents));
  x_.SendToRoot(request);
  return probe;
}

void WindowManager::DropProbes() const {
  for (const auto& [key, probe] : probes_) XDestroyWindow(x_.dpy(), probe);
  probes_.clear();
}

// Asks about a window of this style that is never shown, or takes the answer to a question
// asked earlier.
FrameExtents WindowManager::ProbeFrameExtents(const FrameStyle& style) const {
  ::Display* dpy = x_.dpy();
  Window probe = 0;
  bool asked_earlier = false;
  if (auto it = probes_.find(FrameKey(style)); it != probes_.end()) {
    probe = it->second;
    asked_earlier = true;
    probes_.erase(it);
  } else {
    probe = NewProbe(style);
  }
  XEvent request = ClientMessageTo(probe, x_.atom(kNetRequestFrameExtents));
  XEvent answer;
  Atom frame_extents = x_.atom(kNetFrameExtents);
  // An answer to an earlier question is on the probe already (its notification may have gone
  // through the event loop meanwhile).
  bool got = asked_earlier && x_.GetCardinals(probe, frame_extents, XA_CARDINAL).size() == 4;
  // Asked again every little while: a manager still starting up drops requests.
  for (int waited = 0; !got && !x_.lost() && waited < kFrameExtentsWaitMs; waited += 100) {
    if (waited > 0) x_.SendToRoot(request);
    XFlush(dpy);
    got = x_.WaitForEvent(
        [probe, frame_extents](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == probe &&
                 e.xproperty.atom == frame_extents;
        },
        100, &answer);
  }
  FrameExtents extents = got ? ReadFrameExtents(probe) : FrameExtents{};
  XDestroyWindow(dpy, probe);
  if (!got && !x_.lost() && !warned_extents_) {
    warned_extents_ = true;
    std::fprintf(stderr,
                 "%s: the window manager did not tell the size of its frames; windows may be "
                 "placed off by their frame until they are shown\n",
                 ProgramName().c_str());
  }
  return extents;
}

void WindowManager::NoteFrameExtents(Window window, const FrameStyle& style, bool normal) const {
  // Only a normal window's frame stands for its style: managers trim maximised ones.
  FrameExtents extents = ReadFrameExtents(window);
  if (normal && (extents.left || extents.top || extents.right || extents.bottom)) {
    extents_cache_[FrameKey(style)] = extents;
  }
}

void WindowManager::Introduce(Window window) const {
  SetClassHint(window);
  SetClientMachine(x_.dpy(), window);
  x_.SetCardinals(window, x_.atom(kNetWmPid), XA_CARDINAL, {static_cast<long>(getpid())});
  x_.SetCardinals(window, x_.atom(kWmClientLeader), XA_WINDOW, {static_cast<long>(x_.leader())});
  Atom protocols[] = {x_.atom(kWmDeleteWindow), x_.atom(kNetWmPing), x_.atom(kNetWmSyncRequest)};
  XSetWMProtocols(x_.dpy(), window, protocols, has_sync_ ? 3 : 2);
  SetWmHints(x_.dpy(), window, x_.leader(), NormalState);
}

void WindowManager::SetOwner(Window window, Window owner, const FrameStyle& style) const {
  if (owner) {
    XSetTransientForHint(x_.dpy(), window, owner);
  } else if (style.dialog) {
    XSetTransientForHint(x_.dpy(), window, x_.leader());
  }
}

void WindowManager::ApplyStyleHints(Window window, const FrameStyle& style, const Rect& client,
                                    bool set_position) const {
  x_.SetCardinals(window, x_.atom(kMotifWmHints), x_.atom(kMotifWmHints), MotifHints(style));
  SetSizeHints(x_.dpy(), window, style, client, set_position);
  Atom type = style.dialog ? x_.atom(kNetWmWindowTypeDialog) : x_.atom(kNetWmWindowTypeNormal);
  x_.SetCardinals(window, x_.atom(kNetWmWindowType), XA_ATOM, {static_cast<long>(type)});
}

void WindowManager::SetStateHints(Window window, const FrameStyle& style, bool maximized) const {
  std::vector<long> states;
  if (style.modal) states.push_back(static_cast<long>(x_.atom(kNetWmStateModal)));
  if (style.dialog || !style.taskbar) {
    states.push_back(static_cast<long>(x_.atom(kNetWmStateSkipTaskbar)));
  }
  if (maximized) {
    states.push_back(static_cast<long>(x_.atom(kNetWmStateMaximizedVert)));
    states.push_back(static_cast<long>(x_.atom(kNetWmStateMaximizedHorz)));
  }
  x_.SetCardinals(window, x_.atom(kNetWmState), XA_ATOM, states);
}

void WindowManager::SetFirstShowHints(Window window, bool iconic, bool activate) const {
  SetWmHints(x_.dpy(), window, x_.leader(), iconic ? IconicState : NormalState);
  if (!startup_id_.empty() && !startup_id_set_) {
    // The launch's window is the first one shown (hidden ones may come before it).
    startup_id_set_ = true;
    XChangeProperty(x_.dpy(), window, x_.atom(kNetStartupId), x_.atom(kUtf8String), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(startup_id_.data()),
                    static_cast<int>(startup_id_.size()));
  }
  if (activate && x_.latest_time() != CurrentTime) {
    // The user's latest action caused the showing: the manager weighs it against the focused
    // window's, and lets the new one have the focus.
    x_.SetCardinals(window, x_.atom(kNetWmUserTime), XA_CARDINAL,
                    {static_cast<long>(x_.latest_time())});
  } else if (activate) {
    XDeleteProperty(x_.dpy(), window, x_.atom(kNetWmUserTime));
  } else {
    // A user time of 0 asks the manager not to give the new window the focus.
    x_.SetCardinals(window, x_.atom(kNetWmUserTime), XA_CARDINAL, {0});
  }
}

void WindowManager::SetTitle(Window window, const std::u16string& title) const {
  ::Display* dpy = x_.dpy();
  std::string utf8 = utf::Utf16ToUtf8(title);
  for (AtomIndex name : {kNetWmName, kNetWmIconName}) {
    XChangeProperty(dpy, window, x_.atom(name), x_.atom(kUtf8String), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  }
  // The legacy properties, in the ICCCM's encodings (STRING or COMPOUND_TEXT) for old managers.
  auto known = std::find_if(legacy_titles_.begin(), legacy_titles_.end(),
                            [&](const LegacyTitle& t) { return t.utf8 == utf8; });
  if (known == legacy_titles_.end()) {
    char* list[] = {utf8.data()};
    XTextProperty text{};
    if (Xutf8TextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &text) < Success) return;
    constexpr size_t kKeptTitles = 4;
    if (legacy_titles_.size() == kKeptTitles) legacy_titles_.pop_back();
    legacy_titles_.insert(legacy_titles_.begin(),
                          LegacyTitle{utf8, text.encoding,
                                      std::string(reinterpret_cast<char*>(text.value),
                                                  static_cast<size_t>(text.nitems))});
    XFree(text.value);
    known = legacy_titles_.begin();
  }
  XTextProperty text{};
  text.value = reinterpret_cast<unsigned char*>(known->bytes.data());
  text.encoding = known->encoding;
  text.format = 8;
  text.nitems = known->bytes.size();
  XSetWMName(dpy, window, &text);
  XSetWMIconName(dpy, window, &text);
}

void WindowManager::PrepareTitles() const {
  // The first title outside Latin-1 loads the locale's converters to the ICCCM's encodings;
  // a sample converted in idle time spares that to the first such window (a message box).
  char sample[] = "\xe6\x97\xa5\xe6\x9c\xac";  // two Japanese characters, in UTF-8
  char* list[] = {sample};
  XTextProperty text{};
  if (Xutf8TextListToTextProperty(x_.dpy(), list, 1, XStdICCTextStyle, &text) >= Success) {
    XFree(text.value);
  }
}

void WindowManager::SetIcon(Window window, const display::Image& icon) const {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() < static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height)) {
    XDeleteProperty(x_.dpy(), window, x_.atom(kNetWmIcon));  // no icon: the manager's default
    return;
  }
  // The icon as it is first, then the usual sizes it lacks, scaled from it.
  std::vector<long> data;
  AppendUnpremultiplied(icon, data);
  for (int size : kIconSizes) {
    if (icon.width != size || icon.height != size) {
      AppendUnpremultiplied(ScaledIcon(icon, size), data);
    }
  }
  x_.SetCardinals(window, x_.atom(kNetWmIcon), XA_CARDINAL, data);
}

void WindowManager::RequestMaximized(Window window, bool maximized) const {
  XEvent message = ClientMessageTo(window, x_.atom(kNetWmState));
  message.xclient.data.l[0] = maximized ? kNetWmStateAdd : kNetWmStateRemove;
  message.xclient.data.l[1] = static_cast<long>(x_.atom(kNetWmStateMaximizedVert));
  message.xclient.data.l[2] = static_cast<long>(x_.atom(kNetWmStateMaximizedHorz));
  message.xclient.data.l[3] = 1;  // a normal application
  x_.SendToRoot(message);
}

void WindowManager::RequestActivation(Window window, Window focused) const {
  XEvent message = ClientMessageTo(window, x_.atom(kNetActiveWindow));
  message.xclient.data.l[0] = 1;  // a normal application
  message.xclient.data.l[1] = static_cast<long>(x_.latest_time());
  message.xclient.data.l[2] = static_cast<long>(focused);
  x_.SendToRoot(message);
}

void WindowManager::AnswerPing(const XClientMessageEvent& ping) const {
  XEvent reply{};
  reply.xclient = ping;
  reply.xclient.window = x_.root();
  x_.SendToRoot(reply);
  XFlush(x_.dpy());
}

ManagedState WindowManager::ReadShowState(Window window) const {
  auto wm_state = x_.GetCardinals(window, x_.atom(kWmState), x_.atom(kWmState));
  auto net_state = x_.GetCardinals(window, x_.atom(kNetWmState), XA_ATOM);
  auto has = [this, &net_state](AtomIndex a) {
    return std::find(net_state.begin(), net_state.end(), static_cast<long>(x_.atom(a))) !=
           net_state.end();
  };
  ManagedState result;
  result.managed = !wm_state.empty();
  if ((!wm_state.empty() && wm_state[0] == IconicState) || has(kNetWmStateHidden)) {
    result.state = ShowState::kMinimized;
  } else if (has(kNetWmStateMaximizedVert) && has(kNetWmStateMaximizedHorz)) {
    result.state = ShowState::kMaximized;
  }
  return result;
}

bool WindowManager::OnEvent(XEvent& event) {
  if (event.type == PropertyNotify && event.xproperty.window == x_.root()) {
    Atom changed = event.xproperty.atom;
    if (changed == x_.atom(kNetSupportingWmCheck) || changed == x_.atom(kNetSupported)) {
      wm_known_ = false;
    }
    if (changed == x_.atom(kNetWorkarea) || changed == x_.atom(kNetCurrentDesktop)) {
      work_known_ = false;
    }
    return true;
  }
  if (has_xrandr_ && (event.type == xrandr_event_base_ + RRScreenChangeNotify ||
                      event.type == xrandr_event_base_ + RRNotify)) {
    XRRUpdateConfiguration(&event);
    screen_known_ = work_known_ = false;
    return true;
  }
  if (wm_check_ && event.type == DestroyNotify && event.xdestroywindow.window == wm_check_) {
    wm_known_ = false;
    wm_check_ = 0;
    return true;
  }
  return false;
}

}  // namespace winsys::x11
