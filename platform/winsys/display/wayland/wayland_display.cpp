// Real windows on a Wayland compositor: the Display interface over the pieces (top levels,
// clipboard), the globals we bind, the seat's pointer and keyboard, and the sleeping loop.
#include "display/wayland/wayland_display.h"

#include <errno.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "display/fd_watches.h"
#include "display/frame.h"
#include "display/wayland/wayland_clipboard.h"
#include "display/wayland/wayland_connection.h"
#include "display/wayland/wayland_keys.h"
#include "display/wayland/wayland_primary_selection.h"
#include "display/wayland/wayland_window.h"
#include "utf.h"

namespace winsys::wayland {
namespace {

using display::FramePart;
using display::MouseButton;

struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;
  int width = 0, height = 0;  // the current mode, in device pixels
  int scale = 1;
};

class WaylandDisplay final : public display::Display {
 public:
  WaylandDisplay() = default;
  ~WaylandDisplay() override;

  bool Open(std::string* error);

  void SetEventSink(DisplayEvents* sink) override { sink_ = sink; }
  Rect PrimaryScreen() const override;
  Rect WorkArea() const override { return PrimaryScreen(); }
  FrameExtents Extents(const FrameStyle& style) const override;
  SurfaceId CreateSurface(const FrameStyle& style, const Rect& client, SurfaceId owner) override;
  void DestroySurface(SurfaceId surface) override;
  void SetTitle(SurfaceId surface, const std::u16string& title) override;
  void SetIcon(SurfaceId surface, const display::Image& icon) override;
  void SetFrameStyle(SurfaceId surface, const FrameStyle& style) override;
  void SetGeometry(SurfaceId surface, const Rect& client) override;
  void SetShowState(SurfaceId surface, ShowState state, bool activate) override;
  // Wayland lets no client take the focus on its own; the compositor gives it.
  void Activate(SurfaceId) override {}
  void Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) override;
  int DeviceScale() const override { return c_.scale; }
  bool DeliversKeyText() const override { return true; }
  void SetCaretRect(SurfaceId surface, const Rect& caret) override;
  void SetClipboardText(const std::u16string& text) override;
  std::optional<std::u16string> ClipboardText(size_t max_length) override;
  void SetPrimarySelectionText(const std::u16string& text) override;
  std::optional<std::u16string> PrimarySelectionText(size_t max_length) override;
  bool Pump() override { return Cycle(0); }
  bool Wait(int timeout_ms) override { return Cycle(timeout_ms); }
  void Wake() override;
  bool WatchFd(int fd, short events, display::FdReady ready) override {
    watches_.Set(fd, events, std::move(ready));
    return true;
  }
  void UnwatchFd(int fd) override { watches_.Remove(fd); }

 private:
  TopLevel* Find(SurfaceId id);
  TopLevel* Live(SurfaceId id) { return lost_ ? nullptr : Find(id); }
  TopLevel* Of(wl_surface* surface);
  // Reads and dispatches what the compositor sent, waiting up to `timeout_ms` when nothing is
  // queued; false once the connection is gone.
  bool Cycle(int timeout_ms);
  bool Lose();
  void UpdateScale();
  uint32_t Modifiers() const;
  void Key(uint32_t keycode, bool down, bool repeat);
  void StopRepeat();
  void OnRepeatTimer();
  void SetCursor(uint32_t serial);
  // Tells the input method where the caret of the surface it types into is (no commit).
  void SendCursorRectangle();
  void ShowPreedit();

  static void OnGlobal(void* self, wl_registry*, uint32_t name, const char* iface, uint32_t ver);
  static void OnGlobalRemove(void* self, wl_registry*, uint32_t name);
  static void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
  static void OnSeatCapabilities(void* self, wl_seat* seat, uint32_t caps);
  static void OnSeatName(void*, wl_seat*, const char*) {}
  static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                               const char*, const char*, int32_t) {}
  static void OnOutputMode(void* self, wl_output* o, uint32_t flags, int32_t w, int32_t h, int32_t);
  static void OnOutputDone(void* self, wl_output*);
  static void OnOutputScale(void* self, wl_output* o, int32_t scale);
  static void OnPointerEnter(void* self, wl_pointer*, uint32_t serial, wl_surface* s, wl_fixed_t x,
                             wl_fixed_t y);
  static void OnPointerLeave(void* self, wl_pointer*, uint32_t serial, wl_surface* s);
  static void OnPointerMotion(void* self, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y);
  static void OnPointerButton(void* self, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                              uint32_t state);
  static void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void OnPointerFrame(void*, wl_pointer*) {}
  static void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
  static void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void OnKeymap(void* self, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
  static void OnKeyboardEnter(void* self, wl_keyboard*, uint32_t serial, wl_surface* s, wl_array*);
  static void OnKeyboardLeave(void* self, wl_keyboard*, uint32_t serial, wl_surface* s);
  static void OnKeyboardKey(void* self, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key,
                            uint32_t state);
  static void OnModifiers(void* self, wl_keyboard*, uint32_t serial, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group);
  static void OnRepeatInfo(void* self, wl_keyboard*, int32_t rate, int32_t delay);
  static void OnTextInputEnter(void* self, zwp_text_input_v3* input, wl_surface* surface);
  static void OnTextInputLeave(void* self, zwp_text_input_v3* input, wl_surface*);
  static void OnPreedit(void* self, zwp_text_input_v3*, const char* text, int32_t, int32_t);
  static void OnCommitString(void* self, zwp_text_input_v3*, const char* text);
  static void OnDeleteSurroundingText(void*, zwp_text_input_v3*, uint32_t, uint32_t) {}
  static void OnTextInputDone(void* self, zwp_text_input_v3*, uint32_t serial);

  // Declared first: the pieces below use it until their own end.
  Connection c_;
  Clipboard clipboard_{c_};
  PrimarySelection primary_{c_};
  std::vector<Output> outputs_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_cursor_theme* cursor_theme_ = nullptr;
  wl_surface* cursor_surface_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* xkb_state_ = nullptr;
  int wake_fd_ = -1;
  int repeat_fd_ = -1;
  display::FdWatches watches_;
  int repeat_rate_ = 25, repeat_delay_ = 600;  // until the compositor says
  uint32_t repeat_key_ = 0;                    // the xkb keycode repeating, 0 for none
  DisplayEvents* sink_ = nullptr;
  std::map<SurfaceId, std::unique_ptr<TopLevel>> surfaces_;
  SurfaceId next_id_ = 1;
  SurfaceId pointer_in_ = 0;              // the top level under the pointer
  SurfaceId keyboard_in_ = 0;             // the top level with the keyboard focus
  double pointer_x_ = 0, pointer_y_ = 0;  // surface coordinates
  FramePart pressed_part_ = FramePart::kNone;
  zwp_text_input_v3* text_input_ = nullptr;
  SurfaceId text_input_in_ = 0;  // the top level the input method types into
  std::string committed_text_;   // by the input method, until its done
  std::string pending_preedit_;  // the same for the composition
  std::string preedit_;          // the composition shown
  SurfaceId caret_surface_ = 0;  // the focused edit box's caret, as the core tells
  Rect caret_;                   // in that surface's client coordinates
  bool lost_ = false;
};

WaylandDisplay::~WaylandDisplay() {
  surfaces_.clear();
  clipboard_.Close();
  primary_.Close();
  // What needs no word to the compositor, which forgets it with the connection: only our side
  // of it is freed.
  auto forget = [](auto* proxy) {
    if (proxy) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
  };
  if (!lost_ && c_.display) {
    if (cursor_surface_) wl_surface_destroy(cursor_surface_);
    if (cursor_theme_) wl_cursor_theme_destroy(cursor_theme_);
    if (text_input_) zwp_text_input_v3_destroy(text_input_);
    if (pointer_) wl_pointer_release(pointer_);
    if (keyboard_) wl_keyboard_release(keyboard_);
    wl_display_flush(c_.display);
  } else {
    forget(cursor_surface_);
    forget(text_input_);
    forget(pointer_);
    forget(keyboard_);
  }
  for (Output& o : outputs_) forget(o.output);
  forget(c_.primary_selections);
  forget(c_.data_devices);
  forget(c_.text_inputs);
  forget(c_.decorations);
  forget(c_.seat);
  forget(c_.wm_base);
  forget(c_.shm);
  forget(c_.compositor);
  forget(c_.registry);
  if (xkb_state_) xkb_state_unref(xkb_state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
  if (c_.display) wl_display_disconnect(c_.display);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (repeat_fd_ >= 0) close(repeat_fd_);
}

bool WaylandDisplay::Open(std::string* error) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // libwayland would print a line of its own about it; ours is the only one.
  if ((!name || name[0] != '/') && (!runtime || !*runtime)) {
    *error = std::string("cannot connect to the Wayland compositor \"") + (name ? name : "") +
             "\": XDG_RUNTIME_DIR is not set";
    return false;
  }
  c_.display = wl_display_connect(nullptr);
  if (!c_.display) {
    *error = std::string("cannot connect to the Wayland compositor \"") + (name ? name : "") +
             "\": " + std::strerror(errno);
    return false;
  }
  // Our own frame instead of the compositor's, for those who prefer it.
  const char* frame = std::getenv("WINSYS_WAYLAND_FRAME");
  c_.own_frame = frame && std::strcmp(frame, "own") == 0;
  static const wl_registry_listener registry_listener = {OnGlobal, OnGlobalRemove};
  c_.registry = wl_display_get_registry(c_.display);
  wl_registry_add_listener(c_.registry, &registry_listener, this);
  // The globals, then what they tell of themselves (the seat's devices, the outputs' modes).
  if (wl_display_roundtrip(c_.display) < 0 || wl_display_roundtrip(c_.display) < 0) {
    *error = std::string("the compositor broke the connection: ") + std::strerror(errno);
    return false;
  }
  if (!c_.compositor || !c_.shm || !c_.wm_base) {
    *error = "the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base";
    return false;
  }
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  repeat_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (wake_fd_ < 0 || repeat_fd_ < 0 || !xkb_) {
    *error = std::string("cannot create the loop's descriptors: ") + std::strerror(errno);
    return false;
  }
  cursor_theme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), 24, c_.shm);
  if (cursor_theme_) cursor_surface_ = wl_compositor_create_surface(c_.compositor);
  clipboard_.Open();
  primary_.Open();
  if (c_.text_inputs && c_.seat) {
    static const zwp_text_input_v3_listener listener = {
        OnTextInputEnter, OnTextInputLeave,        OnPreedit,
        OnCommitString,   OnDeleteSurroundingText, OnTextInputDone,
    };
    text_input_ = zwp_text_input_manager_v3_get_text_input(c_.text_inputs, c_.seat);
    zwp_text_input_v3_add_listener(text_input_, &listener, this);
  }
  return true;
}

// The input method: enabled while one of our surfaces has the keyboard, its committed text
// delivered as the keys' would be, its composition shown at the caret by us.

void WaylandDisplay::OnTextInputEnter(void* self, zwp_text_input_v3* input, wl_surface* surface) {
  auto* me = static_cast<WaylandDisplay*>(self);
  TopLevel* s = me->Of(surface);
  me->text_input_in_ = s ? s->id() : 0;
  zwp_text_input_v3_enable(input);
  zwp_text_input_v3_set_content_type(input, ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE,
                                     ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL);
  // Enabling forgets what was said before: the caret goes with it.
  me->SendCursorRectangle();
  zwp_text_input_v3_commit(input);
}

void WaylandDisplay::OnTextInputLeave(void* self, zwp_text_input_v3* input, wl_surface*) {
  auto* me = static_cast<WaylandDisplay*>(self);
  if (TopLevel* s = me->Find(me->text_input_in_)) s->SetPreedit({}, {});
  me->text_input_in_ = 0;
  zwp_text_input_v3_disable(input);
  zwp_text_input_v3_commit(input);
  me->committed_text_.clear();
  me->pending_preedit_.clear();
  me->preedit_.clear();
}

void WaylandDisplay::OnPreedit(void* self, zwp_text_input_v3*, const char* text, int32_t, int32_t) {
  static_cast<WaylandDisplay*>(self)->pending_preedit_ = text ? text : "";
}

void WaylandDisplay::OnCommitString(void* self, zwp_text_input_v3*, const char* text) {
  static_cast<WaylandDisplay*>(self)->committed_text_ = text ? text : "";
}

void WaylandDisplay::OnTextInputDone(void* self, zwp_text_input_v3*, uint32_t) {
  auto* me = static_cast<WaylandDisplay*>(self);
  std::string text;
  text.swap(me->committed_text_);
  // What the method does not say again at a done is gone: the composition ends with a commit.
  me->preedit_.swap(me->pending_preedit_);
  me->pending_preedit_.clear();
  me->ShowPreedit();
  // The text input has its own focus: a seat may have an input method before any keyboard.
  if (text.empty() || !me->text_input_in_ || !me->sink_) return;
  std::u16string printable = PrintableOnly(utf::Utf8ToUtf16(text));
  if (!printable.empty()) me->sink_->OnText(me->text_input_in_, printable);
}

void WaylandDisplay::SetCaretRect(SurfaceId surface, const Rect& caret) {
  // A caret that goes away (a focus moving on) leaves the composition where it was.
  if (lost_ || caret.Width() <= 0 || caret.Height() <= 0) return;
  if (surface == caret_surface_ && caret.left == caret_.left && caret.top == caret_.top &&
      caret.right == caret_.right && caret.bottom == caret_.bottom) {
    return;
  }
  caret_surface_ = surface;
  caret_ = caret;
  if (text_input_ && text_input_in_ == surface) {
    SendCursorRectangle();
    zwp_text_input_v3_commit(text_input_);
  }
  ShowPreedit();
}

void WaylandDisplay::SendCursorRectangle() {
  TopLevel* s = Find(text_input_in_);
  if (!text_input_ || !s || caret_surface_ != text_input_in_) return;
  // Surface coordinates are logical ones, and the surface begins with our frame if we draw one.
  zwp_text_input_v3_set_cursor_rectangle(text_input_, caret_.left + s->ClientLeft(),
                                         caret_.top + s->ClientTop(), caret_.Width(),
                                         caret_.Height());
}

void WaylandDisplay::ShowPreedit() {
  TopLevel* s = Find(text_input_in_);
  if (!s) return;
  // Before the core has told of a caret, the composition starts at the client area's corner.
  Rect at = caret_surface_ == text_input_in_ ? caret_ : Rect{0, 0, 1, 16};
  s->SetPreedit(preedit_, at);
}

void WaylandDisplay::OnGlobal(void* self, wl_registry* registry, uint32_t name, const char* iface,
                              uint32_t version) {
  auto* me = static_cast<WaylandDisplay*>(self);
  Connection& c = me->c_;
  auto bind = [&](const wl_interface* interface, uint32_t want) {
    return wl_registry_bind(registry, name, interface, std::min(version, want));
  };
  if (std::strcmp(iface, wl_compositor_interface.name) == 0 && version >= 4) {
    c.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(iface, wl_shm_interface.name) == 0) {
    c.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(iface, xdg_wm_base_interface.name) == 0) {
    static const xdg_wm_base_listener listener = {OnPing};
    c.wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(c.wm_base, &listener, me);
  } else if (std::strcmp(iface, zxdg_decoration_manager_v1_interface.name) == 0 && !c.own_frame) {
    // Asked for our own frame, we do not negotiate: some compositors insist on theirs.
    c.decorations =
        static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (std::strcmp(iface, zwp_text_input_manager_v3_interface.name) == 0) {
    c.text_inputs =
        static_cast<zwp_text_input_manager_v3*>(bind(&zwp_text_input_manager_v3_interface, 1));
  } else if (std::strcmp(iface, wl_data_device_manager_interface.name) == 0) {
    c.data_devices =
        static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
  } else if (std::strcmp(iface, zwp_primary_selection_device_manager_v1_interface.name) == 0) {
    c.primary_selections = static_cast<zwp_primary_selection_device_manager_v1*>(
        bind(&zwp_primary_selection_device_manager_v1_interface, 1));
  } else if (std::strcmp(iface, wl_seat_interface.name) == 0 && !c.seat && version >= 5) {
    static const wl_seat_listener listener = {OnSeatCapabilities, OnSeatName};
    c.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(c.seat, &listener, me);
  } else if (std::strcmp(iface, wl_output_interface.name) == 0 && version >= 2) {
    static const wl_output_listener listener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                                OnOutputScale};
    Output o;
    o.name = name;
    o.output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(o.output, &listener, me);
    me->outputs_.push_back(o);
  }
}

void WaylandDisplay::OnGlobalRemove(void* self, wl_registry*, uint32_t name) {
  auto* me = static_cast<WaylandDisplay*>(self);
  auto& outputs = me->outputs_;
  for (auto it = outputs.begin(); it != outputs.end(); ++it) {
    if (it->name == name) {
      // Bound at version 2, which has no release request (it came with version 3): the proxy
      // is only forgotten on our side.
      wl_output_destroy(it->output);
      outputs.erase(it);
      me->UpdateScale();
      return;
    }
  }
}

void WaylandDisplay::OnOutputMode(void* self, wl_output* o, uint32_t flags, int32_t w, int32_t h,
                                  int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  for (Output& out : static_cast<WaylandDisplay*>(self)->outputs_) {
    if (out.output == o) {
      out.width = w;
      out.height = h;
    }
  }
}

void WaylandDisplay::OnOutputScale(void* self, wl_output* o, int32_t scale) {
  for (Output& out : static_cast<WaylandDisplay*>(self)->outputs_) {
    if (out.output == o) out.scale = std::max(1, scale);
  }
}

void WaylandDisplay::OnOutputDone(void* self, wl_output*) {
  static_cast<WaylandDisplay*>(self)->UpdateScale();
}

void WaylandDisplay::UpdateScale() {
  int scale = 1;
  for (const Output& o : outputs_) scale = std::max(scale, o.scale);
  if (scale == c_.scale) return;
  c_.scale = scale;
  for (auto& [id, s] : surfaces_) s->Rescale(sink_);
}

Rect WaylandDisplay::PrimaryScreen() const {
  // Wayland places windows itself and tells no client where the outputs lie: the first one,
  // in logical pixels, is the desktop the core centres its windows on.
  for (const Output& o : outputs_) {
    if (o.width > 0 && o.height > 0) return {0, 0, o.width / o.scale, o.height / o.scale};
  }
  return {0, 0, 1024, 768};
}

FrameExtents WaylandDisplay::Extents(const FrameStyle& style) const {
  // The compositor's own decorations lie outside the window, and it says nothing of their size.
  if (!c_.own_frame && c_.decorations && style.caption) return {};
  return display::Frame::ExtentsOf(style);
}

TopLevel* WaylandDisplay::Find(SurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second.get();
}

TopLevel* WaylandDisplay::Of(wl_surface* surface) {
  if (!surface) return nullptr;
  for (auto& [id, s] : surfaces_) {
    if (s->surface() == surface) return s.get();
  }
  return nullptr;
}

SurfaceId WaylandDisplay::CreateSurface(const FrameStyle& style, const Rect& client,
                                        SurfaceId owner) {
  if (lost_) return 0;
  SurfaceId id = next_id_++;
  auto s = std::make_unique<TopLevel>(c_, id, style, client, Find(owner));
  s->sink = sink_;
  surfaces_[id] = std::move(s);
  return id;
}

void WaylandDisplay::DestroySurface(SurfaceId surface) {
  if (pointer_in_ == surface) pointer_in_ = 0;
  if (text_input_in_ == surface) text_input_in_ = 0;
  if (caret_surface_ == surface) caret_surface_ = 0;
  if (keyboard_in_ == surface) {
    keyboard_in_ = 0;
    StopRepeat();
  }
  surfaces_.erase(surface);
}

void WaylandDisplay::SetTitle(SurfaceId surface, const std::u16string& title) {
  if (TopLevel* s = Live(surface)) s->SetTitle(title);
}

void WaylandDisplay::SetIcon(SurfaceId surface, const display::Image& icon) {
  if (TopLevel* s = Live(surface)) s->SetIcon(icon);
}

void WaylandDisplay::SetFrameStyle(SurfaceId surface, const FrameStyle& style) {
  if (TopLevel* s = Live(surface)) s->SetStyle(style);
}

void WaylandDisplay::SetGeometry(SurfaceId surface, const Rect& client) {
  if (TopLevel* s = Live(surface)) s->SetGeometry(client);
}

void WaylandDisplay::SetShowState(SurfaceId surface, ShowState state, bool) {
  TopLevel* s = Live(surface);
  if (!s) return;
  s->sink = sink_;
  if (state == ShowState::kHidden) {
    if (pointer_in_ == surface) pointer_in_ = 0;
    if (keyboard_in_ == surface) {
      keyboard_in_ = 0;
      StopRepeat();
    }
  }
  s->SetShowState(state, sink_);
}

void WaylandDisplay::Present(SurfaceId surface, cairo_surface_t* store, const Rect& damage) {
  TopLevel* s = Live(surface);
  if (s && store) s->Present(store, damage);
}

void WaylandDisplay::SetClipboardText(const std::u16string& text) {
  if (!lost_) clipboard_.SetText(text);
}

std::optional<std::u16string> WaylandDisplay::ClipboardText(size_t max_length) {
  if (lost_) return std::nullopt;
  return clipboard_.Text(max_length);
}

void WaylandDisplay::SetPrimarySelectionText(const std::u16string& text) {
  if (!lost_) primary_.SetText(text);
}

std::optional<std::u16string> WaylandDisplay::PrimarySelectionText(size_t max_length) {
  if (lost_) return std::nullopt;
  return primary_.Text(max_length);
}

// The seat.

void WaylandDisplay::OnSeatCapabilities(void* self, wl_seat* seat, uint32_t caps) {
  auto* me = static_cast<WaylandDisplay*>(self);
  static const wl_pointer_listener pointer_listener = {
      OnPointerEnter, OnPointerLeave,      OnPointerMotion,   OnPointerButton,       OnPointerAxis,
      OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop, OnPointerAxisDiscrete,
  };
  static const wl_keyboard_listener keyboard_listener = {
      OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKeyboardKey, OnModifiers, OnRepeatInfo,
  };
  bool has_pointer = caps & WL_SEAT_CAPABILITY_POINTER;
  bool has_keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has_pointer && !me->pointer_) {
    me->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(me->pointer_, &pointer_listener, me);
  } else if (!has_pointer && me->pointer_) {
    wl_pointer_release(me->pointer_);
    me->pointer_ = nullptr;
    me->pointer_in_ = 0;
  }
  if (has_keyboard && !me->keyboard_) {
    me->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(me->keyboard_, &keyboard_listener, me);
  } else if (!has_keyboard && me->keyboard_) {
    wl_keyboard_release(me->keyboard_);
    me->keyboard_ = nullptr;
    me->StopRepeat();
  }
}

void WaylandDisplay::SetCursor(uint32_t serial) {
  if (!cursor_theme_ || !pointer_) return;
  wl_cursor* cursor = wl_cursor_theme_get_cursor(cursor_theme_, "left_ptr");
  if (!cursor) cursor = wl_cursor_theme_get_cursor(cursor_theme_, "default");
  if (!cursor || cursor->image_count == 0) return;
  wl_cursor_image* image = cursor->images[0];
  wl_surface_attach(cursor_surface_, wl_cursor_image_get_buffer(image), 0, 0);
  wl_surface_damage_buffer(cursor_surface_, 0, 0, static_cast<int32_t>(image->width),
                           static_cast<int32_t>(image->height));
  wl_surface_commit(cursor_surface_);
  wl_pointer_set_cursor(pointer_, serial, cursor_surface_, static_cast<int32_t>(image->hotspot_x),
                        static_cast<int32_t>(image->hotspot_y));
}

void WaylandDisplay::OnPointerEnter(void* self, wl_pointer* pointer, uint32_t serial,
                                    wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->c_.serial = serial;
  me->SetCursor(serial);
  TopLevel* s = me->Of(surface);
  me->pointer_in_ = s ? s->id() : 0;
  OnPointerMotion(self, pointer, 0, x, y);
}

void WaylandDisplay::OnPointerLeave(void* self, wl_pointer*, uint32_t, wl_surface*) {
  auto* me = static_cast<WaylandDisplay*>(self);
  SurfaceId was = me->pointer_in_;
  me->pointer_in_ = 0;
  me->pressed_part_ = FramePart::kNone;
  if (was && me->sink_) me->sink_->OnPointerLeave(was);
}

void WaylandDisplay::OnPointerMotion(void* self, wl_pointer*, uint32_t, wl_fixed_t x,
                                     wl_fixed_t y) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->pointer_x_ = wl_fixed_to_double(x);
  me->pointer_y_ = wl_fixed_to_double(y);
  TopLevel* s = me->Find(me->pointer_in_);
  if (!s || !me->sink_) return;
  // Our frame is the window manager's part: the core hears nothing of the pointer over it.
  if (s->FramePartAt(me->pointer_x_, me->pointer_y_) != FramePart::kNone) return;
  int dx, dy;
  s->ToDesktop(me->pointer_x_, me->pointer_y_, &dx, &dy);
  me->sink_->OnPointerMove(s->id(), dx, dy, me->Modifiers());
}

void WaylandDisplay::OnPointerButton(void* self, wl_pointer*, uint32_t serial, uint32_t,
                                     uint32_t button, uint32_t state) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->c_.serial = serial;
  TopLevel* s = me->Find(me->pointer_in_);
  if (!s) return;
  bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
  FramePart part = s->FramePartAt(me->pointer_x_, me->pointer_y_);
  if (part != FramePart::kNone || me->pressed_part_ != FramePart::kNone) {
    if (button != BTN_LEFT) return;
    if (down) {
      me->pressed_part_ = part;
      if (part == FramePart::kCaption) s->BeginMove();
      if (part == FramePart::kBorder) s->BeginResize(me->pointer_x_, me->pointer_y_);
      return;
    }
    // A box acts when released over the box it was pressed on, as a button does.
    FramePart pressed = me->pressed_part_;
    me->pressed_part_ = FramePart::kNone;
    if (pressed != part) return;
    if (part == FramePart::kClose && s->style().close_enabled && me->sink_) {
      me->sink_->OnCloseRequest(s->id());
    } else if (part == FramePart::kMaximize) {
      s->ToggleMaximized();
    } else if (part == FramePart::kMinimize) {
      s->Minimize(me->sink_);
    }
    return;
  }
  MouseButton which;
  switch (button) {
    case BTN_LEFT:
      which = MouseButton::kLeft;
      break;
    case BTN_RIGHT:
      which = MouseButton::kRight;
      break;
    case BTN_MIDDLE:
      which = MouseButton::kMiddle;
      break;
    default:
      return;  // extra buttons: nothing in the core takes them
  }
  int dx, dy;
  s->ToDesktop(me->pointer_x_, me->pointer_y_, &dx, &dy);
  if (me->sink_) me->sink_->OnPointerButton(s->id(), which, down, dx, dy, me->Modifiers());
}

void WaylandDisplay::OnKeymap(void* self, wl_keyboard*, uint32_t format, int32_t fd,
                              uint32_t size) {
  auto* me = static_cast<WaylandDisplay*>(self);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(me->xkb_, static_cast<const char*>(text),
                                 XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (!keymap) return;
  // Typing tools send a keymap of their own for each batch of characters; the keys pressed
  // from here on are looked up in it.
  me->StopRepeat();
  if (me->xkb_state_) xkb_state_unref(me->xkb_state_);
  if (me->keymap_) xkb_keymap_unref(me->keymap_);
  me->keymap_ = keymap;
  me->xkb_state_ = xkb_state_new(keymap);
}

void WaylandDisplay::OnKeyboardEnter(void* self, wl_keyboard*, uint32_t serial, wl_surface* surface,
                                     wl_array*) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->c_.serial = serial;
  // Keys go where the keyboard is; the window's activation is the compositor's configure's
  // business (a keyboard may come and go, as typing tools' do, while the window stays active).
  TopLevel* s = me->Of(surface);
  me->keyboard_in_ = s ? s->id() : 0;
}

void WaylandDisplay::OnKeyboardLeave(void* self, wl_keyboard*, uint32_t, wl_surface* surface) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->StopRepeat();
  TopLevel* s = me->Of(surface);
  if (!s || s->id() == me->keyboard_in_) me->keyboard_in_ = 0;
}

void WaylandDisplay::OnKeyboardKey(void* self, wl_keyboard*, uint32_t serial, uint32_t,
                                   uint32_t key, uint32_t state) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->c_.serial = serial;
  // xkb numbers keys as X does: the kernel's code plus 8.
  me->Key(key + 8, state == WL_KEYBOARD_KEY_STATE_PRESSED, false);
}

void WaylandDisplay::OnModifiers(void* self, wl_keyboard*, uint32_t, uint32_t depressed,
                                 uint32_t latched, uint32_t locked, uint32_t group) {
  auto* me = static_cast<WaylandDisplay*>(self);
  if (me->xkb_state_)
    xkb_state_update_mask(me->xkb_state_, depressed, latched, locked, 0, 0, group);
}

void WaylandDisplay::OnRepeatInfo(void* self, wl_keyboard*, int32_t rate, int32_t delay) {
  auto* me = static_cast<WaylandDisplay*>(self);
  me->repeat_rate_ = rate;
  me->repeat_delay_ = delay;
}

uint32_t WaylandDisplay::Modifiers() const {
  if (!xkb_state_) return 0;
  uint32_t m = 0;
  auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(xkb_state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  if (active(XKB_MOD_NAME_SHIFT)) m |= display::kShift;
  if (active(XKB_MOD_NAME_CTRL)) m |= display::kControl;
  if (active(XKB_MOD_NAME_ALT)) m |= display::kAlt;
  return m;
}

void WaylandDisplay::Key(uint32_t keycode, bool down, bool repeat) {
  if (!xkb_state_ || !keyboard_in_) return;
  SurfaceId surface = keyboard_in_;
  // The key's identity comes from its unshifted symbol, as a virtual key names a physical key;
  // only the keypad's digits depend on Num Lock, as they do on Windows.
  xkb_keysym_t shifted = xkb_state_key_get_one_sym(xkb_state_, keycode);
  const xkb_keysym_t* base = nullptr;
  xkb_layout_index_t layout = xkb_state_key_get_layout(xkb_state_, keycode);
  int n = xkb_keymap_key_get_syms_by_level(keymap_, keycode,
                                           layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &base);
  uint32_t vk = 0;
  if ((shifted >= XKB_KEY_KP_0 && shifted <= XKB_KEY_KP_9) || shifted == XKB_KEY_KP_Decimal) {
    vk = KeysymToVirtualKey(shifted);
  } else {
    vk = n > 0 ? KeysymToVirtualKey(base[0]) : 0;
    if (!vk) vk = KeysymToVirtualKey(shifted);
  }
  uint32_t modifiers = Modifiers();
  if (!down) {
    if (keycode == repeat_key_) StopRepeat();
    if (vk && sink_) sink_->OnKey(surface, vk, false, false, modifiers);
    return;
  }
  if (!repeat) {
    StopRepeat();
    if (repeat_rate_ > 0 && xkb_keymap_key_repeats(keymap_, keycode)) {
      repeat_key_ = keycode;
      itimerspec t{};
      long interval_ns = 1000000000L / repeat_rate_;
      t.it_interval.tv_sec = interval_ns / 1000000000L;
      t.it_interval.tv_nsec = interval_ns % 1000000000L;
      t.it_value.tv_sec = repeat_delay_ / 1000;
      t.it_value.tv_nsec = (repeat_delay_ % 1000) * 1000000L;
      if (t.it_value.tv_sec == 0 && t.it_value.tv_nsec == 0) t.it_value.tv_nsec = 1;
      timerfd_settime(repeat_fd_, 0, &t, nullptr);
    }
  }
  char utf8[64];
  int len = xkb_state_key_get_utf8(xkb_state_, keycode, utf8, sizeof(utf8));
  std::u16string text =
      len > 0 ? utf::Utf8ToUtf16(std::string_view(utf8, static_cast<size_t>(len))) : u"";
  if (vk && sink_) sink_->OnKey(surface, vk, true, repeat, modifiers);
  // With Ctrl or Alt held the key is a command, and its text is the core's business.
  if ((modifiers & (display::kControl | display::kAlt)) == 0) {
    text = PrintableOnly(text);
    if (!text.empty() && sink_) sink_->OnText(surface, text);
  }
}

void WaylandDisplay::StopRepeat() {
  if (!repeat_key_) return;
  repeat_key_ = 0;
  itimerspec off{};
  timerfd_settime(repeat_fd_, 0, &off, nullptr);
}

void WaylandDisplay::OnRepeatTimer() {
  uint64_t expirations = 0;
  if (read(repeat_fd_, &expirations, sizeof(expirations)) != sizeof(expirations)) return;
  // A late wake-up delivers what it missed, though never a flood.
  expirations = std::min<uint64_t>(expirations, 8);
  for (uint64_t i = 0; i < expirations && repeat_key_; ++i) Key(repeat_key_, true, true);
}

// The loop.

bool WaylandDisplay::Lose() {
  lost_ = true;
  StopRepeat();
  return false;
}

bool WaylandDisplay::Cycle(int timeout_ms) {
  if (lost_) return false;
  wl_display* d = c_.display;
  // What is queued already is delivered without waiting.
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) return Lose();
    timeout_ms = 0;
  }
  // Our requests go out before we sleep; a full socket is waited on as well.
  short out = 0;
  if (wl_display_flush(d) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(d);
      return Lose();
    }
    out = POLLOUT;
  }
  std::vector<pollfd> fds = {{wl_display_get_fd(d), static_cast<short>(POLLIN | out), 0},
                             {wake_fd_, POLLIN, 0},
                             {repeat_fd_, POLLIN, 0}};
  constexpr size_t kOwnFds = 3;
  watches_.Append(fds);
  int n;
  do {
    n = poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (wl_display_read_events(d) < 0) return Lose();
  } else {
    wl_display_cancel_read(d);
  }
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    while (read(wake_fd_, &count, sizeof(count)) > 0) {
    }
  }
  if (wl_display_dispatch_pending(d) < 0) return Lose();
  if (fds[2].revents & POLLIN) OnRepeatTimer();
  // After our own events: the read is over, so a callback may talk to the compositor.
  if (n > 0) watches_.Dispatch(fds.data() + kOwnFds, fds.data() + fds.size());
  if (wl_display_get_error(d) != 0) return Lose();
  if (wl_display_flush(d) < 0 && errno != EAGAIN) return Lose();
  return true;
}

void WaylandDisplay::Wake() {
  uint64_t one = 1;
  // Only fails when the counter would overflow, and then a wake-up is pending anyway.
  (void)!write(wake_fd_, &one, sizeof(one));
}

}  // namespace

std::unique_ptr<display::Display> CreateWaylandDisplay(std::string* error) {
  auto display = std::make_unique<WaylandDisplay>();
  std::string why;
  if (!display->Open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return display;
}

}  // namespace winsys::wayland
