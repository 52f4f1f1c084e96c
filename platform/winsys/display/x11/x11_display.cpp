// Real windows on an X server: the Display interface over its pieces (connection, window
// manager, top-level windows, input, clipboard), the sleeping loop, and the event dispatch
// that hands each event to the piece it concerns.
#include "display/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/fd_watches.h"
#include "display/x11/x11_clipboard.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_input.h"
#include "display/x11/x11_scale.h"
#include "display/x11/x11_window.h"
#include "display/x11/x11_window_manager.h"

namespace winsys::x11 {
namespace {

// What the desktop's X resources (RESOURCE_MANAGER, as xrdb and settings daemons set it) say
// about text, where fontconfig's own settings would say it: Xft.antialias, Xft.hinting,
// Xft.hintstyle and Xft.rgba. What is missing or unreadable is left to the drawing layer.
display::FontRenderingHints ReadFontHints(::Display* dpy) {
  display::FontRenderingHints hints;
  const char* resources = XResourceManagerString(dpy);
  if (!resources) return hints;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return hints;
  auto value = [db](const char* name, const char* cls) -> std::optional<std::string> {
    char* type = nullptr;
    XrmValue v{};
    if (!XrmGetResource(db, name, cls, &type, &v) || !v.addr) return std::nullopt;
    std::string text(v.addr, v.size && v.addr[v.size - 1] == '\0' ? v.size - 1 : v.size);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  auto boolean = [&](const char* name, const char* cls) -> std::optional<bool> {
    std::optional<std::string> v = value(name, cls);
    if (!v) return std::nullopt;
    if (*v == "1" || *v == "true" || *v == "yes" || *v == "on") return true;
    if (*v == "0" || *v == "false" || *v == "no" || *v == "off") return false;
    return std::nullopt;
  };
  using HintStyle = display::FontRenderingHints::HintStyle;
  using Subpixel = display::FontRenderingHints::Subpixel;
  hints.antialias = boolean("Xft.antialias", "Xft.Antialias");
  hints.hinting = boolean("Xft.hinting", "Xft.Hinting");
  if (std::optional<std::string> v = value("Xft.hintstyle", "Xft.Hintstyle")) {
    static const std::map<std::string, HintStyle> kStyles = {{"hintnone", HintStyle::kNone},
                                                             {"hintslight", HintStyle::kSlight},
                                                             {"hintmedium", HintStyle::kMedium},
                                                             {"hintfull", HintStyle::kFull}};
    if (auto it = kStyles.find(*v); it != kStyles.end()) hints.hint_style = it->second;
  }
  if (std::optional<std::string> v = value("Xft.rgba", "Xft.Rgba")) {
    static const std::map<std::string, Subpixel> kOrders = {{"none", Subpixel::kNone},
                                                            {"rgb", Subpixel::kRgb},
                                                            {"bgr", Subpixel::kBgr},
                                                            {"vrgb", Subpixel::kVrgb},
                                                            {"vbgr", Subpixel::kVbgr}};
    if (auto it = kOrders.find(*v); it != kOrders.end()) hints.subpixel = it->second;
  }
  XrmDestroyDatabase(db);
  return hints;
}

class X11Display final : public display::Display {
 public:
  X11Display() = default;
  ~X11Display() override;

  bool Open(std::string* error);

  void SetEventSink(DisplayEvents* sink) override { sink_ = sink; }
  int DeviceScale() const override { return x_.scale(); }
  // The manager's and the server's device pixels, as the logical ones the core speaks.
  Rect PrimaryScreen() const override { return x_.InsideLogical(wm_.PrimaryScreen()); }
  Rect WorkArea() const override { return x_.InsideLogical(wm_.WorkArea()); }
  FrameExtents Extents(const FrameStyle& style) const override;
  SurfaceId CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) override;
  void DestroySurface(SurfaceId surface) override;
  void SetTitle(SurfaceId surface, const std::u16string& title) override;
  void SetIcon(SurfaceId surface, const display::Image& icon) override;
  void SetFrameStyle(SurfaceId surface, const FrameStyle& style) override;
  void SetGeometry(SurfaceId surface, const Rect& client) override;
  void SetShowState(SurfaceId surface, ShowState state, bool activate) override;
  void Activate(SurfaceId surface) override;
  void Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) override;
  bool DeliversKeyText() const override { return true; }
  display::FontRenderingHints FontHints() const override { return font_hints_; }
  void SetCaretRect(SurfaceId surface, const Rect& caret) override;
  void SetClipboardText(const std::u16string& text) override;
  std::optional<std::u16string> ClipboardText(size_t max_length) override;
  void SetPrimarySelectionText(const std::u16string& text) override;
  std::optional<std::u16string> PrimarySelectionText(size_t max_length) override;
  bool Pump() override;
  void ShowDrawn() override;
  bool Wait(int timeout_ms) override;
  void Wake() override;
  bool WatchFd(int fd, short events, display::FdReady ready) override {
    watches_.Set(fd, events, std::move(ready));
    return true;
  }
  void UnwatchFd(int fd) override { watches_.Remove(fd); }
  std::string AccessibilityBusAddress() override;

 private:
  // The top level of `id`, or null.
  TopLevel* Find(SurfaceId id);
  // The same, but null once the connection is lost: for calls that would talk to the server.
  // A surface whose X window still exists on a server still there.
  TopLevel* Live(SurfaceId id) {
    TopLevel* s = x_.lost() ? nullptr : Find(id);
    return s && !s->destroyed_by_others() ? s : nullptr;
  }
  TopLevel* FindByWindow(Window window);
  Window FocusedWindow();

  void Dispatch(XEvent& event);
  // The selection an event is about (a request for one we never own is refused by the clipboard).
  Clipboard& SelectionFor(Atom selection) {
    return selection == primary_.selection() ? primary_ : clipboard_;
  }
  // Reports what the surfaces noted of exposures and configures.
  void FlushPending();
  // Events about the display as a whole rather than one of our windows; true when handled.
  bool DispatchDisplayWide(XEvent& event);
  void OnProperty(TopLevel& s, const XPropertyEvent& property);
  void OnClientMessage(TopLevel& s, const XClientMessageEvent& message);
  void NoteUserTime(TopLevel& s, Time time);
  void OnButton(TopLevel& s, const XButtonEvent& button);
  void OnMotion(TopLevel& s, int x_root, int y_root, unsigned int state);
  void OnLeave(TopLevel& s, const XCrossingEvent& crossing);
  void OnKey(TopLevel& s, XKeyEvent& key);
  void OnFocusChange(TopLevel& s, const XFocusChangeEvent& focus);

  // Declared first: every other piece uses it until its own end.
  Connection x_;
  WindowManager wm_{x_};
  InputMethod input_method_{x_};
  Keyboard keyboard_;
  Clipboard clipboard_{x_, kClipboard, "the clipboard"};
  Clipboard primary_{x_, kPrimary, "the primary selection"};
  int wake_fd_ = -1;
  display::FdWatches watches_;
  DisplayEvents* sink_ = nullptr;
  std::map<SurfaceId, TopLevel> surfaces_;
  std::unordered_map<Window, SurfaceId> by_window_;
  SurfaceId next_id_ = 1;
  SurfaceId focused_ = 0;
  bool pending_ = false;    // a surface noted an exposure or a configure
  bool presented_ = false;  // a first frame went out: what start-up put off may follow
  bool titles_prepared_ = false;
  // The latest press's time, for the window it came to, until the loop next goes idle: a request
  // written at each press would go to the server ahead of what the press leads to (a box's map).
  SurfaceId user_time_surface_ = 0;
  Time user_time_ = CurrentTime;
  display::FontRenderingHints font_hints_;
};

X11Display::~X11Display() {
  for (auto& [id, s] : surfaces_) {
    if (x_.lost()) {
      s.FreeAfterLoss();
    } else {
      if (!s.destroyed_by_others()) input_method_.Detach(s.window());
      s.Destroy();
    }
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool X11Display::Open(std::string* error) {
  if (!x_.Open(error)) return false;
  x_.SetScale(DetectScale(x_));
  wm_.Open();
  MakeAutoRepeatDetectable(x_.dpy());
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    *error = std::string("cannot create the wake-up descriptor: ") + std::strerror(errno);
    return false;
  }
  font_hints_ = ReadFontHints(x_.dpy());
  return true;
}

FrameExtents X11Display::Extents(const FrameStyle& style) const {
  // A frame part of a logical pixel thick still takes that pixel.
  FrameExtents e = wm_.Extents(style);
  auto up = [this](int device) { return -x_.ToLogical(-device); };
  return FrameExtents{up(e.left), up(e.top), up(e.right), up(e.bottom)};
}

TopLevel* X11Display::Find(SurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

TopLevel* X11Display::FindByWindow(Window window) {
  auto it = by_window_.find(window);
  return it == by_window_.end() ? nullptr : Find(it->second);
}

Window X11Display::FocusedWindow() {
  TopLevel* focused = Find(focused_);
  return focused ? focused->window() : 0;
}

SurfaceId X11Display::CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) {
  if (x_.lost()) return 0;
  TopLevel* owner_surface = Find(owner);
  SurfaceId id = next_id_++;
  TopLevel& s =
      surfaces_
          .try_emplace(id, x_, wm_, id, style, client, owner_surface ? owner_surface->window() : 0)
          .first->second;
  input_method_.Attach(s.window());
  by_window_[s.window()] = id;
  return id;
}

void X11Display::DestroySurface(SurfaceId surface) {
  TopLevel* s = Find(surface);
  if (!s) return;
  if (focused_ == surface) focused_ = 0;
  if (!s->destroyed_by_others()) input_method_.Detach(s->window());
  s->Destroy();
  by_window_.erase(s->window());
  surfaces_.erase(surface);
}

void X11Display::SetTitle(SurfaceId surface, const std::u16string& title) {
  if (TopLevel* s = Live(surface)) s->SetTitle(title);
}

void X11Display::SetIcon(SurfaceId surface, const display::Image& icon) {
  if (TopLevel* s = Live(surface)) s->SetIcon(icon);
}

void X11Display::SetFrameStyle(SurfaceId surface, const FrameStyle& style) {
  if (TopLevel* s = Live(surface)) s->SetStyle(style);
}

void X11Display::SetGeometry(SurfaceId surface, const Rect& client) {
  if (TopLevel* s = Live(surface)) s->SetGeometry(client);
}

void X11Display::SetShowState(SurfaceId surface, ShowState state, bool activate) {
  TopLevel* s = Live(surface);
  if (!s) return;
  if (state == ShowState::kHidden) {
    s->Hide();
  } else if (!s->mapped()) {
    s->Map(state, activate, sink_);
  } else {
    s->ChangeState(state, sink_);
    if (activate) s->Activate(FocusedWindow());
    XFlush(x_.dpy());
  }
}

void X11Display::Activate(SurfaceId surface) {
  if (TopLevel* s = Live(surface)) s->Activate(FocusedWindow());
}

void X11Display::Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) {
  TopLevel* s = Live(surface);
  if (s && store) {
    s->Present(store, damage);
    presented_ = true;
  }
}

void X11Display::SetClipboardText(const std::u16string& text) {
  if (!x_.lost()) clipboard_.SetText(text);
}

std::optional<std::u16string> X11Display::ClipboardText(size_t max_length) {
  if (x_.lost()) return std::nullopt;
  return clipboard_.Text(max_length);
}

void X11Display::SetCaretRect(SurfaceId surface, const Rect& caret) {
  if (TopLevel* s = Live(surface)) {
    input_method_.SetSpot(s->window(), caret);
    XFlush(x_.dpy());
  }
}

void X11Display::SetPrimarySelectionText(const std::u16string& text) {
  if (!x_.lost()) primary_.SetText(text);
}

std::optional<std::u16string> X11Display::PrimarySelectionText(size_t max_length) {
  if (x_.lost()) return std::nullopt;
  return primary_.Text(max_length);
}

void X11Display::Dispatch(XEvent& event) {
  if (DispatchDisplayWide(event)) return;
  TopLevel* s = FindByWindow(event.xany.window);
  if (!s) return;
  switch (event.type) {
    case Expose:
      s->NoteExpose(event.xexpose);
      pending_ = true;
      break;
    case ConfigureNotify:
      s->NoteConfigure(event.xconfigure);
      pending_ = true;
      break;
    case MapNotify:
      s->OnMapped();
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == s->window() && !s->destroyed_by_others()) {
        // Another client destroyed the window under us. The program hears a close, whatever
        // its close box says: the window is gone either way, and a modal loop left waiting on
        // it would wait for ever.
        s->MarkDestroyedByOthers();
        input_method_.Detach(s->window());
        if (focused_ == s->id()) focused_ = 0;
        if (sink_) sink_->OnCloseRequest(s->id());
      }
      break;
    case PropertyNotify:
      OnProperty(*s, event.xproperty);
      break;
    case ClientMessage:
      OnClientMessage(*s, event.xclient);
      break;
    case ButtonPress:
    case ButtonRelease:
      OnButton(*s, event.xbutton);
      break;
    case MotionNotify:
      OnMotion(*s, event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state);
      break;
    case EnterNotify:
      OnMotion(*s, event.xcrossing.x_root, event.xcrossing.y_root, event.xcrossing.state);
      break;
    case LeaveNotify:
      OnLeave(*s, event.xcrossing);
      break;
    case KeyPress:
    case KeyRelease:
      OnKey(*s, event.xkey);
      break;
    case FocusIn:
    case FocusOut:
      OnFocusChange(*s, event.xfocus);
      break;
    default:
      break;
  }
}

bool X11Display::DispatchDisplayWide(XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      SelectionFor(event.xselectionrequest.selection).OnRequest(event.xselectionrequest);
      return true;
    case SelectionClear:
      SelectionFor(event.xselectionclear.selection).OnClear(event.xselectionclear);
      return true;
    case PropertyNotify:
      // A requestor taking our text in pieces; anything else is the window manager's or a window's.
      return clipboard_.OnProperty(event.xproperty) || primary_.OnProperty(event.xproperty) ||
             wm_.OnEvent(event);
    case MappingNotify:
      // Typing tools rebind spare keycodes on the fly; lookups must see the new symbols.
      XRefreshKeyboardMapping(&event.xmapping);
      return true;
    default:
      return wm_.OnEvent(event);
  }
}

void X11Display::OnProperty(TopLevel& s, const XPropertyEvent& property) {
  if (property.atom == x_.atom(kWmState) || property.atom == x_.atom(kNetWmState)) {
    s.OnShowStateChanged(sink_);
  } else if (property.atom == x_.atom(kNetFrameExtents)) {
    s.OnFrameExtentsChanged();
  }
}

void X11Display::OnClientMessage(TopLevel& s, const XClientMessageEvent& message) {
  if (message.message_type != x_.atom(kWmProtocols) || message.format != 32) return;
  Atom protocol = static_cast<Atom>(message.data.l[0]);
  if (message.data.l[1]) x_.NoteTime(static_cast<Time>(message.data.l[1]));
  if (protocol == x_.atom(kWmDeleteWindow)) {
    // A manager that offers closing all the same is not heard while the close box is disabled.
    if (sink_ && s.style().close_enabled) sink_->OnCloseRequest(s.id());
  } else if (protocol == x_.atom(kNetWmPing)) {
    wm_.AnswerPing(message);
  } else if (protocol == x_.atom(kNetWmSyncRequest)) {
    s.OnSyncRequest(message);
  }
}

void X11Display::NoteUserTime(TopLevel& s, Time time) {
  if (user_time_surface_ && user_time_surface_ != s.id()) {
    // Another window's press is still unwritten: it goes first, so each keeps its own.
    if (TopLevel* earlier = Live(user_time_surface_))
      wm_.NoteUserTime(earlier->window(), user_time_);
  }
  user_time_surface_ = s.id();
  user_time_ = time;
}

void X11Display::OnButton(TopLevel& s, const XButtonEvent& button) {
  x_.NoteTime(button.time);
  if (button.type == ButtonPress) NoteUserTime(s, button.time);
  auto which = MouseButtonOf(button.button);
  if (!which || !sink_) return;
  sink_->OnPointerButton(s.id(), *which, button.type == ButtonPress, x_.ToLogical(button.x_root),
                         x_.ToLogical(button.y_root), ModifiersOf(button.state));
}

void X11Display::OnMotion(TopLevel& s, int x_root, int y_root, unsigned int state) {
  if (sink_) {
    sink_->OnPointerMove(s.id(), x_.ToLogical(x_root), x_.ToLogical(y_root), ModifiersOf(state));
  }
}

void X11Display::OnLeave(TopLevel& s, const XCrossingEvent& crossing) {
  if (crossing.mode == NotifyNormal && sink_) sink_->OnPointerLeave(s.id());
}

void X11Display::OnKey(TopLevel& s, XKeyEvent& key) {
  x_.NoteTime(key.time);
  if (key.type == KeyPress) NoteUserTime(s, key.time);
  keyboard_.OnKey(key, input_method_.ContextFor(s.window()), s.id(), sink_);
}

void X11Display::OnFocusChange(TopLevel& s, const XFocusChangeEvent& focus) {
  if (!IsFocusMove(focus)) return;
  bool in = focus.type == FocusIn;
  input_method_.SetFocus(s.window(), in);
  if (in == (focused_ == s.id())) return;  // no news
  focused_ = in ? s.id() : 0;
  if (sink_) sink_->OnFocus(s.id(), in);
}

// Which events may overtake a configure noted before them: the rest must see the geometry that
// was current when they happened (the pointer is hit-tested against it; state changes and
// focus are told after the moves before them). Keys and exposures do not depend on it.
bool MayOvertakeConfigure(int type) {
  return type == Expose || type == ConfigureNotify || type == KeyPress || type == KeyRelease;
}

void X11Display::FlushPending() {
  if (!pending_) return;
  pending_ = false;
  std::vector<SurfaceId> ids;
  for (auto& [id, s] : surfaces_) {
    if (s.HasPending()) ids.push_back(id);
  }
  // The core may destroy surfaces while it hears of one: each is looked up again.
  for (SurfaceId id : ids) {
    if (TopLevel* s = Live(id)) s->FlushPending(sink_);
  }
}

void X11Display::ShowDrawn() {
  if (x_.lost()) return;
  for (auto& [id, s] : surfaces_) s.ShowFirstFrame();
  if (user_time_surface_) {
    if (TopLevel* s = Live(user_time_surface_)) wm_.NoteUserTime(s->window(), user_time_);
    user_time_surface_ = 0;
  }
  XFlush(x_.dpy());
}

bool X11Display::Pump() {
  if (x_.lost()) return false;
  if (x_.Broken()) {
    x_.MarkLost();
    return false;
  }
  // In bounded batches: a flood of input must not keep the core from its queue (the core calls
  // again while anything is left). Exposures and configures are only noted, so a storm of them
  // costs one report per batch; they count against a larger bound of their own.
  int delivered = 0;
  for (int seen = 0; !x_.lost() && delivered < 256 && seen < 16384 && XPending(x_.dpy()); ++seen) {
    XEvent event;
    XNextEvent(x_.dpy(), &event);
    if (XFilterEvent(&event, None)) continue;
    if (!MayOvertakeConfigure(event.type)) FlushPending();
    if (x_.lost()) break;
    Dispatch(event);
    if (event.type != Expose && event.type != ConfigureNotify) ++delivered;
  }
  if (!x_.lost()) FlushPending();
  return !x_.lost();
}

bool X11Display::Wait(int timeout_ms) {
  if (x_.lost()) return false;
  if (XPending(x_.dpy())) return Pump();
  ShowDrawn();
  if (presented_) {
    // The first sleep after the first frame: the window is up, and the input method's start
    // costs nobody a wait. Opening may read events (a server's replies come with them).
    input_method_.Open();
    if (!titles_prepared_) {
      titles_prepared_ = true;
      wm_.PrepareTitles();
    }
    if (XPending(x_.dpy())) return Pump();
  }
  if (x_.lost()) return false;
  std::vector<pollfd> fds = {{ConnectionNumber(x_.dpy()), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  watches_.Append(fds);
  int n;
  do {
    n = poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    while (read(wake_fd_, &count, sizeof(count)) > 0) {
    }
  }
  if (n > 0) watches_.Dispatch(fds.data() + 2, fds.data() + fds.size());
  return Pump();
}

std::string X11Display::AccessibilityBusAddress() {
  if (x_.lost()) return {};
  Atom property = XInternAtom(x_.dpy(), "AT_SPI_BUS", True);
  if (property == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string address;
  if (XGetWindowProperty(x_.dpy(), DefaultRootWindow(x_.dpy()), property, 0, 4096, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    address.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return address;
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
