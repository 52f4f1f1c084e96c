// The headless desktop: an in-memory screen that stacks and composites every shown surface in a
// frame of our own, takes injected input and keeps the clipboard.
#include "display/headless/headless_display.h"

#include <errno.h>  // program_invocation_short_name
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "display/fd_watches.h"
#include "display/frame.h"
#include "look/look.h"

namespace winsys::headless {
namespace {

using display::Frame;
using display::FramePart;
using display::ShowState;
using display::SurfaceId;

void SetColor(cairo_t* cr, look::Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// The right and bottom edges are outside: a rectangle {0, 0, 10, 10} holds (9, 9) but not (10,
// 10), so two rectangles that touch share no point.
bool Inside(const display::Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// What the desktop keeps of one surface. `store` is a counted cairo reference that the struct does
// not drop by itself: Present(), DestroySurface() and the destructor of Desktop do, so any other
// way of erasing or copying a Surface has to look after the count.
struct Surface {
  display::FrameStyle style;
  display::Rect client;
  display::Rect restored;  // the client before our maximise box maximised it
  ShowState state = ShowState::kHidden;
  SurfaceId owner = 0;
  std::u16string title;
  display::Image icon;
  display::Rect caret;
  cairo_surface_t* store = nullptr;
  bool Shown() const { return state != ShowState::kHidden && state != ShowState::kMinimized; }
};

// Injected input becomes closures in `pending_`, which Pump(), Wait() or DeliverQueued() run
// against `sink_`. No lock guards these members, so calls belong on the thread that pumps; Wake()
// touches just the eventfd.
class Desktop final : public HeadlessDisplay {
 public:
  Desktop() {
    // Non-blocking, because Wait() empties the counter by reading until a read fails; a blocking
    // descriptor would hang there.
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      std::fprintf(stderr, "%s: cannot create the headless desktop's wake-up: %s\n",
                   program_invocation_short_name, std::strerror(errno));
      std::exit(1);
    }
    if (const char* size = std::getenv("WINSYS_SCREEN")) {
      int w = 0, h = 0;
      // Both numbers must be positive. Otherwise the default of `screen_` stays, and since it
      // starts at the origin its right and bottom are the size the message prints.
      if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        screen_ = display::Rect{0, 0, w, h};
      } else {
        std::fprintf(stderr, "%s: WINSYS_SCREEN=%s is not WIDTHxHEIGHT; using %dx%d\n",
                     program_invocation_short_name, size, screen_.right, screen_.bottom);
      }
    }
    // A dense screen to look at without one: WINSYS_SCREEN stays in logical pixels.
    if (const char* scale = std::getenv("WINSYS_SCALE"); scale && *scale) {
      int s = 0;
      char extra = 0;
      // `extra` catches what follows the number: "2" converts one item and is accepted, while "2x"
      // and "1.5" convert two and are refused.
      if (std::sscanf(scale, "%d%c", &s, &extra) == 1 && s >= 1 && s <= kMaxScale) {
        scale_ = s;
      } else {
        std::fprintf(stderr, "%s: WINSYS_SCALE=%s is not a whole number from 1 to %d; using 1\n",
                     program_invocation_short_name, scale, kMaxScale);
      }
    }
  }
  ~Desktop() override {
    for (auto& [id, s] : surfaces_) {
      if (s.store) cairo_surface_destroy(s.store);
    }
    close(wake_fd_);
  }

  // ---- display::Display
  void SetEventSink(display::DisplayEvents* sink) override { sink_ = sink; }
  int DeviceScale() const override { return scale_; }
  display::Rect PrimaryScreen() const override { return screen_; }
  display::Rect WorkArea() const override { return screen_; }

  display::FrameExtents Extents(const display::FrameStyle& style) const override {
    return Frame::ExtentsOf(style);
  }

  SurfaceId CreateSurface(const display::FrameStyle& style, const display::Rect& client,
                          SurfaceId owner) override {
    // Ids count up from 1, which leaves 0 to mean no surface in `owner`, `active_` and the hit
    // tests.
    SurfaceId id = next_id_++;
    Surface& s = surfaces_[id];
    s.style = style;
    s.client = client;
    s.restored = client;
    s.owner = owner;
    // A new surface is stacked on top at once, although it stays hidden until SetShowState().
    stack_.insert(stack_.begin(), id);
    return id;
  }
  // The id must leave `stack_` together with `surfaces_`, because Stacking(), Compose() and
  // TopAt() look stacked ids up with at(), which throws on a missing one. `frame_press_` may keep
  // the id: PressButton() looks it up again on release and then finds nothing.
  void DestroySurface(SurfaceId id) override {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    if (it->second.store) cairo_surface_destroy(it->second.store);
    surfaces_.erase(it);
    std::erase(stack_, id);
    // What it owned belongs to nobody now, as in the window system.
    for (auto& [other, s] : surfaces_) {
      if (s.owner == id) s.owner = 0;
    }
    if (active_ == id) active_ = 0;
    if (pressed_surface_ == id) pressed_surface_ = 0;
    if (hovered_ == id) hovered_ = 0;
  }
  void SetTitle(SurfaceId id, const std::u16string& title) override {
    if (Surface* s = Get(id)) s->title = title;
  }
  void SetIcon(SurfaceId id, const display::Image& icon) override {
    if (Surface* s = Get(id)) s->icon = icon;
  }
  void SetFrameStyle(SurfaceId id, const display::FrameStyle& style) override {
    if (Surface* s = Get(id)) s->style = style;
  }
  void SetGeometry(SurfaceId id, const display::Rect& client) override {
    if (Surface* s = Get(id)) s->client = client;
  }
  // Hiding gives up the activation but keeps the place in the stack; minimising keeps both.
  // `activate` does not make an inactive surface active, which takes a call to Activate().
  void SetShowState(SurfaceId id, ShowState state, bool activate) override {
    Surface* s = Get(id);
    if (!s) return;
    s->state = state;
    if (state == ShowState::kHidden) {
      if (active_ == id) active_ = 0;
    } else if (activate && active_ == id) {
      // Shown or restored with the activation it already has: it comes to the front.
      RaiseUnlessAtTop(id);
    }
  }
  void Activate(SurfaceId id) override {
    if (!Get(id)) return;
    active_ = id;
    RaiseUnlessAtTop(id);
  }
  void Present(SurfaceId id, cairo_surface_t* store, const display::Rect&) override {
    Surface* s = Get(id);
    // The pixels are shared, not copied, so what is later drawn into the same store appears in the
    // next Compose() and there is nothing to do here. The changed rectangle is not needed either,
    // as Compose() redraws everything.
    if (!s || s->store == store) return;
    if (s->store) cairo_surface_destroy(s->store);
    s->store = cairo_surface_reference(store);
  }
  bool DeliversKeyText() const override { return delivers_key_text_; }
  void SetClipboardText(const std::u16string& text) override { clipboard_ = text; }
  std::optional<std::u16string> ClipboardText(size_t max_length) override {
    // No value means nothing was set or it was emptied, which differs from a copied empty string.
    // The limit counts UTF-16 units, and a shorter text comes back whole.
    if (!clipboard_) return std::nullopt;
    return clipboard_->substr(0, max_length);
  }
  void SetPrimarySelectionText(const std::u16string& text) override { primary_ = text; }
  std::optional<std::u16string> PrimarySelectionText(size_t max_length) override {
    if (!primary_) return std::nullopt;
    return primary_->substr(0, max_length);
  }
  void SetCaretRect(SurfaceId id, const display::Rect& caret) override {
    if (Surface* s = Get(id)) s->caret = caret;
  }

  bool Pump() override {
    if (lost_) return false;
    DeliverQueued();
    return true;
  }
  bool Wait(int timeout_ms) override {
    if (lost_) return false;
    // Queued events come first, then a single idle step, and only then sleep. Running one step per
    // call lets the caller's loop handle what that step caused before the next one runs. Neither
    // of these branches polls, so watched descriptors wait for a later call.
    if (!pending_.empty()) {
      DeliverQueued();
      return true;
    }
    if (!steps_.empty()) {
      // The step leaves the queue before it runs, since it may add steps or enter a nested loop
      // that comes back to Wait(), which would otherwise run the same step again.
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
      DeliverQueued();
      return true;
    }
    // The wake-up descriptor has to stay first: Dispatch() below is given the entries from index 1
    // on.
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}};
    watches_.Append(fds);
    int r = poll(fds.data(), fds.size(), timeout_ms);
    // An interrupting signal counts as a wake-up with nothing ready; any other poll failure is
    // reported as a lost display.
    if (r < 0 && errno != EINTR) return false;
    uint64_t count;
    // Reading an eventfd returns its count and resets it, so many Wake() calls are cleared by one
    // read and the next read fails and ends the loop.
    while (read(wake_fd_, &count, sizeof count) > 0) {
    }
    if (r > 0) watches_.Dispatch(fds.data() + 1, fds.data() + fds.size());
    DeliverQueued();
    return true;
  }
  bool WatchFd(int fd, short events, display::FdReady ready) override {
    watches_.Set(fd, events, std::move(ready));
    return true;
  }
  void UnwatchFd(int fd) override { watches_.Remove(fd); }
  void Wake() override {
    uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof one);
    (void)n;  // a full counter already wakes the waiter
  }

  // ---- HeadlessDisplay
  void MovePointer(int x, int y) override {
    pointer_x_ = x;
    pointer_y_ = y;
    // A press in a client area captures the pointer: until the release, moves go to that surface
    // even outside it. Otherwise the target is 0 over a frame or the bare desktop, so moving from
    // a client area to its own caption queues a leave for the surface and then a move for 0.
    SurfaceId target = pressed_surface_ ? pressed_surface_ : ClientAt(x, y);
    // As a screen does: the surface the pointer was over hears that it went.
    if (hovered_ && hovered_ != target) {
      SurfaceId left = hovered_;
      Queue([=](display::DisplayEvents* e) { e->OnPointerLeave(left); });
    }
    hovered_ = target;
    Queue([=](display::DisplayEvents* e) { e->OnPointerMove(target, x, y, 0); });
  }

  // A press in a client area goes to the sink, and so does its release, wherever the pointer is by
  // then. A press on a frame is the desktop's own: it is remembered in `frame_press_` and
  // `frame_part_`, and a box acts only when the left button is released over the part that was
  // pressed.
  void PressButton(display::MouseButton button, bool down) override {
    int x = pointer_x_, y = pointer_y_;
    if (down) {
      SurfaceId id = TopAt(x, y);
      if (!id) return;
      Surface* s = Get(id);
      if (Inside(s->client, x, y)) {
        pressed_surface_ = id;
        Queue([=](display::DisplayEvents* e) { e->OnPointerButton(id, button, true, x, y, 0); });
        return;
      }
      frame_press_ = id;
      frame_part_ = FrameOf(*s).PartAt(x, y);
      // A press on the frame activates, as a window manager does, before the core hears of it.
      Queue([=, this](display::DisplayEvents* e) {
        // Looked up on delivery, not at the press, so that a modal surface shown by an earlier
        // event in the queue counts. OnFocus() still names the surface that was pressed, even if
        // its modal one is activated instead.
        SurfaceId modal = BlockingModal(id);
        Activate(modal ? modal : id);
        e->OnFocus(id, true);
      });
      return;
    }
    if (pressed_surface_) {
      SurfaceId id = pressed_surface_;
      pressed_surface_ = 0;
      Queue([=](display::DisplayEvents* e) { e->OnPointerButton(id, button, false, x, y, 0); });
      return;
    }
    SurfaceId id = frame_press_;
    frame_press_ = 0;
    // With no frame press to finish the id is 0, and Get() finds no surface for it, just as for
    // one destroyed since the press.
    Surface* s = Get(id);
    if (!s || button != display::MouseButton::kLeft || FrameOf(*s).PartAt(x, y) != frame_part_)
      return;
    switch (frame_part_) {
      case FramePart::kClose:
        Queue([=](display::DisplayEvents* e) { e->OnCloseRequest(id); });
        break;
      case FramePart::kMinimize: {
        // Copied now, because `s` points into `surfaces_` and the surface may be gone when the
        // event is delivered.
        display::Rect client = s->client;
        Queue([=, this](display::DisplayEvents* e) {
          Configure(id, client, ShowState::kMinimized);
          e->OnConfigure(id, client, ShowState::kMinimized);
        });
        break;
      }
      case FramePart::kMaximize: {
        // The box toggles. The client area is saved in `restored` on the way up, and the next
        // click brings it back.
        bool maximized = s->state == ShowState::kMaximized;
        display::Rect client = maximized ? s->restored : MaximizedClient(*s);
        if (!maximized) s->restored = s->client;
        auto state = maximized ? ShowState::kNormal : ShowState::kMaximized;
        Queue([=, this](display::DisplayEvents* e) {
          Configure(id, client, state);
          e->OnConfigure(id, client, state);
        });
        break;
      }
      default:
        break;
    }
  }

  void SendKey(SurfaceId target, uint32_t virtual_key, bool down, uint32_t modifiers) override {
    Queue(
        [=](display::DisplayEvents* e) { e->OnKey(target, virtual_key, down, false, modifiers); });
  }
  void SendText(SurfaceId target, const std::u16string& text) override {
    Queue([=](display::DisplayEvents* e) { e->OnText(target, text); });
  }
  void RequestClose(SurfaceId id) override {
    // A disabled close box asks nothing, as a window manager greys it.
    const Surface* s = Get(id);
    if (!s || !s->style.close_enabled) return;
    Queue([=](display::DisplayEvents* e) { e->OnCloseRequest(id); });
  }
  // Unlike the minimise and maximise boxes, whose change waits for delivery, the new client area
  // applies at once and only the report is queued. The show state is kept, and a hidden or
  // minimised surface is not moved.
  void DragFrame(SurfaceId id, const display::Rect& client) override {
    Surface* s = Get(id);
    if (!s || !s->Shown()) return;
    ShowState state = s->state;
    Configure(id, client, state);
    Queue([=](display::DisplayEvents* e) { e->OnConfigure(id, client, state); });
  }
  void DeliverQueued() override {
    // Without a sink the events stay queued for a later call.
    if (!sink_) return;
    std::deque<std::function<void(display::DisplayEvents*)>> now;
    // The batch is moved out first, since handlers may queue more, and adding to a deque while
    // iterating over it invalidates the iterators.
    now.swap(pending_);
    for (auto& e : now) e(sink_);
  }
  bool HasQueued() const override { return !pending_.empty(); }

  void WhenIdle(std::function<void()> step) override {
    steps_.push_back(std::move(step));
    // Ends a sleep already under way, so that the next Wait() finds the step.
    Wake();
  }
  size_t PendingIdleSteps() const override { return steps_.size(); }

  // Hidden and minimised surfaces are listed too; `state` tells them apart.
  std::vector<ShownSurface> Stacking() const override {
    std::vector<ShownSurface> out;
    for (SurfaceId id : stack_) {
      const Surface& s = surfaces_.at(id);
      ShownSurface t;
      t.id = id;
      t.title = s.title;
      t.client = s.client;
      t.frame = FrameOf(s).Outer();
      t.state = s.state;
      t.style = s.style;
      t.owner = s.owner;
      t.active = id == active_;
      t.has_icon = !s.icon.pixels.empty();
      t.caret = s.caret;
      out.push_back(t);
    }
    return out;
  }

  cairo_surface_t* Compose() const override {
    // The image is in device pixels: a 1280x1024 screen at scale 2 gives 2560x2048.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen_.Width() * scale_,
                                                      screen_.Height() * scale_);
    // The frames are drawn in logical pixels as the stores are; both come out at device size.
    cairo_surface_set_device_scale(out, scale_, scale_);
    cairo_t* cr = cairo_create(out);
    SetColor(cr, look::kDesktop);
    cairo_paint(cr);
    // Painted from the bottom of the stack up, so that higher surfaces cover lower ones.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      const Surface& s = surfaces_.at(*it);
      if (s.Shown()) DrawSurface(cr, s, *it == active_);
    }
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
  }

  void SetDeliversKeyText(bool delivers) override { delivers_key_text_ = delivers; }
  void EmptyClipboard() override { clipboard_.reset(); }
  void ClearPrimarySelection() override { primary_.reset(); }
  void LoseDisplay() override {
    // A Wait() asleep now is woken and still returns true; the call after it reports the loss.
    lost_ = true;
    Wake();
  }

 private:
  // As a window manager does, the desktop applies its own changes before reporting them.
  void Configure(SurfaceId id, const display::Rect& client, ShowState state) {
    // Looked up afresh, since this also runs from queued events and the surface may have been
    // destroyed in between.
    if (Surface* s = Get(id)) {
      s->client = client;
      s->state = state;
    }
  }

  // The pointer stays good while other surfaces come and go, as map nodes do not move, but not
  // past the surface's own DestroySurface().
  Surface* Get(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
  }
  SurfaceId OwnerOf(SurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? 0 : it->second.owner;
  }

  // Built anew for each use, so it cannot lag behind a changed style or client area.
  static Frame FrameOf(const Surface& s) { return Frame(s.style, s.client); }

  // The frame, not the client area, fills the screen: on 1280x1024, with extents of 4 at the sides
  // and bottom and 24 at the top, the client becomes {4, 24, 1276, 1020}.
  display::Rect MaximizedClient(const Surface& s) const {
    display::FrameExtents e = Extents(s.style);
    return display::Rect{screen_.left + e.left, screen_.top + e.top, screen_.right - e.right,
                         screen_.bottom - e.bottom};
  }

  // Stacking as a window manager keeps it: a raised surface takes the surfaces it owns along,
  // above it, in their order. One that only they cover is not moved.
  bool AtTop(SurfaceId id) const {
    // Walks down from the top, passing over surfaces whose chain of owners leads to `id`. The
    // first unrelated surface met before `id` means it is covered by something else.
    for (SurfaceId t : stack_) {
      if (t == id) return true;
      bool owned = false;
      for (SurfaceId o = OwnerOf(t); o && !owned; o = OwnerOf(o)) owned = o == id;
      if (!owned) return false;
    }
    return true;
  }
  void RaiseWithOwned(SurfaceId id) {
    // The id must exist, as callers have checked with Get(); an unknown one would be added to the
    // stack here.
    std::erase(stack_, id);
    stack_.insert(stack_.begin(), id);
    std::vector<SurfaceId> owned;
    for (SurfaceId t : stack_) {
      if (OwnerOf(t) == id) owned.push_back(t);
    }
    // Collected first, because each raise reorders `stack_`, and raised in reverse, because the
    // last one raised ends on top. With other, first, second, main from the top down, raising main
    // gives main, other, first, second; raising second and then first gives first, second, main,
    // other.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) RaiseWithOwned(*it);
  }
  void RaiseUnlessAtTop(SurfaceId id) {
    if (!AtTop(id)) RaiseWithOwned(id);
  }
  // The shown modal surface that keeps `id` from being activated (the deepest of a chain), or 0.
  SurfaceId BlockingModal(SurfaceId id) const {
    for (SurfaceId t : stack_) {
      const Surface& s = surfaces_.at(t);
      // A minimised modal surface still blocks, as only kHidden is left out. If a main window owns
      // a modal dialog that owns a modal message box, the recursion returns the message box.
      if (s.owner == id && s.style.modal && s.state != ShowState::kHidden) {
        SurfaceId deeper = BlockingModal(t);
        return deeper ? deeper : t;
      }
    }
    return 0;
  }

  // The topmost shown surface whose frame contains the point.
  SurfaceId TopAt(int x, int y) const {
    for (SurfaceId id : stack_) {
      const Surface& s = surfaces_.at(id);
      if (s.Shown() && Inside(FrameOf(s).Outer(), x, y)) return id;
    }
    return 0;
  }
  SurfaceId ClientAt(int x, int y) const {
    SurfaceId id = TopAt(x, y);
    // Only the topmost surface at the point is asked: where its frame lies there, the answer is 0
    // even if another client area is underneath.
    return id && Inside(surfaces_.at(id).client, x, y) ? id : 0;
  }

  void Queue(std::function<void(display::DisplayEvents*)> event) {
    pending_.push_back(std::move(event));
    Wake();
  }

  void DrawSurface(cairo_t* cr, const Surface& s, bool active) const {
    FrameOf(s).Paint(cr, s.title, s.icon, active);
    if (s.store) {
      cairo_save(cr);
      // The clip keeps a store larger than the client area off the frame, and the restore lifts it
      // before the next surface is drawn.
      cairo_rectangle(cr, s.client.left, s.client.top, s.client.Width(), s.client.Height());
      cairo_clip(cr);
      cairo_set_source_surface(cr, s.store, s.client.left, s.client.top);
      cairo_paint(cr);
      cairo_restore(cr);
    } else {
      // Nothing has been presented yet, so a plain fill stands in for the content.
      SetColor(cr, look::kFrameEmptyClient);
      cairo_rectangle(cr, s.client.left, s.client.top, s.client.Width(), s.client.Height());
      cairo_fill(cr);
    }
  }

  static constexpr int kMaxScale = 8;

  display::DisplayEvents* sink_ = nullptr;
  display::Rect screen_{0, 0, 1280, 1024};
  int scale_ = 1;
  std::map<SurfaceId, Surface> surfaces_;
  // Holds the same ids as `surfaces_`, each once, shown or not.
  std::vector<SurfaceId> stack_;  // topmost first
  SurfaceId active_ = 0;
  SurfaceId next_id_ = 1;
  std::deque<std::function<void(display::DisplayEvents*)>> pending_;
  std::deque<std::function<void()>> steps_;
  std::optional<std::u16string> clipboard_;  // nothing: empty, as no one has copied yet
  std::optional<std::u16string> primary_;    // nothing: no one has selected text yet
  int wake_fd_ = -1;
  display::FdWatches watches_;
  bool delivers_key_text_ = false;
  bool lost_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  // Set from a press in a client area until the release; while set, it receives the pointer moves.
  SurfaceId pressed_surface_ = 0;
  SurfaceId hovered_ = 0;  // the surface under the pointer, told when it leaves
  SurfaceId frame_press_ = 0;
  // Has a meaning only while `frame_press_` is not 0.
  FramePart frame_part_ = FramePart::kNone;
};

}  // namespace

std::unique_ptr<display::Display> CreateHeadlessDisplay() {
  return std::make_unique<Desktop>();
}

}  // namespace winsys::headless
