// The window system's internal state: the window tree, classes, the queue and the input state.
// Only the core's own sources include this; other rooms see the Windows API and the small
// headers beside this one (display_access.h, resource_table.h, testing.h); the controls see
// winsys/services.h, which the core implements.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/display.h"
#include "winapi.h"

namespace winsys::core {

struct WindowClass {
  std::u16string name;
  std::u16string menu_name;
  ATOM atom = 0;
  WNDCLASSEXW wc{};
  bool system = false;  // registered at start-up; survives testing::Reset
  int windows = 0;      // live windows of this class
};

// A window menu (system menu): the WM_SYSCOMMAND commands it offers, each enabled or not.
struct MenuItem {
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED, MF_DISABLED
};
struct Menu {
  HMENU handle = nullptr;
  std::vector<MenuItem> items;
};

struct Window;

// A window's children in z-order, topmost first, linked through the children themselves so that
// linking, unlinking and stepping to a neighbour cost the same however many siblings there are.
// Each child carries an order key (`z`, smaller is higher) so that two siblings compare in O(1).
class ChildList {
 public:
  class iterator {
   public:
    explicit iterator(Window* w = nullptr) : w_(w) {}
    Window* operator*() const { return w_; }
    iterator& operator++();
    bool operator==(const iterator& o) const { return w_ == o.w_; }
    bool operator!=(const iterator& o) const { return w_ != o.w_; }

   private:
    Window* w_;
  };
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(); }
  bool empty() const { return first_ == nullptr; }
  size_t size() const { return count_; }
  Window* front() const { return first_; }
  Window* back() const { return last_; }

  void PushFront(Window* w);
  void PushBack(Window* w);
  void InsertAfter(Window* after, Window* w);  // `after` is in this list
  void Remove(Window* w);                      // w is in this list

 private:
  void Renumber();

  Window* first_ = nullptr;
  Window* last_ = nullptr;
  size_t count_ = 0;
};

// Orders a window's children by z-order, topmost first.
struct HigherFirst {
  bool operator()(const Window* a, const Window* b) const;
};

// Where a window's children lie, by cells of its client area, so that the siblings over a
// rectangle are found without walking them all. Only a parent with many children keeps one.
class ChildGrid {
 public:
  void Add(Window* c);
  void Remove(Window* c);
  // Calls f(child) once for each child whose window rectangle may meet `r` (parent client
  // coordinates); f sees each at most once per call.
  template <typename F>
  void ForEachNear(const RECT& r, F&& f) const;

  static constexpr int kCell = 64;
  static constexpr long kMaxCells = 64;  // a child over more cells is kept apart, always seen

 private:
  static uint64_t Key(long cx, long cy);
  static void CellSpan(const RECT& r, long* x0, long* y0, long* x1, long* y1);

  std::unordered_map<uint64_t, std::vector<Window*>> cells_;
  std::vector<Window*> large_;
};

// A window's children that have, or hold below them, a non-empty update region, in z-order.
// Most windows never have one (they have no children), so the set is made when first needed.
class PaintSet {
 public:
  using Set = std::set<Window*, HigherFirst>;
  void insert(Window* w) {
    if (!set_) set_ = std::make_unique<Set>();
    set_->insert(w);
  }
  void erase(Window* w) {
    if (set_) set_->erase(w);
  }
  bool empty() const { return !set_ || set_->empty(); }
  Set::const_iterator begin() const { return set_ ? set_->begin() : None().begin(); }
  Set::const_iterator end() const { return set_ ? set_->end() : None().end(); }

 private:
  static const Set& None() {
    static const Set none;
    return none;
  }
  std::unique_ptr<Set> set_;
};

// The record is laid out by use, a cache line (64 bytes) at a time, so that going over many
// windows touches few lines of each. Destruction goes over a tree twice (WM_DESTROY down it, then
// WM_NCDESTROY back up, as documented), and a large tree does not stay in the cache between the
// two: the first line holds all that sending a message and the first pass read (the handle, the
// procedure, the flags, the sibling links and the children); the second what the second pass
// frees besides, with the parent and the styles (which painting reads with the update region);
// the third the text, the extra bytes and the order key. The geometry and the rest come after.
// Records are 64-byte aligned in a RecordPool, five lines each.
struct alignas(64) Window {
  HWND hwnd = nullptr;
  WNDPROC proc = nullptr;
  Window* above = nullptr;  // the sibling above (null for the topmost)
  Window* below = nullptr;  // the sibling below (null for the bottom one)
  ChildList children;
  display::SurfaceId surface = 0;  // top levels: the display's surface
  bool alive : 1 = true;
  bool destroying : 1 = false;
  // Whether this window is in its parent's paint set (paint_kids).
  bool paint_marked : 1 = false;
  bool in_grid : 1 = false;  // this window is in its parent's grid, if the parent keeps one
  uint8_t pool_index = 0;    // where the record lies in its RecordPool
  uint16_t pool_slab = 0;

  Window* parent = nullptr;  // the desktop (or the message root) for top levels
  WindowClass* cls = nullptr;
  // Painting: the invalid part of the client area, in client coordinates.
  cairo_region_t* update = nullptr;
  // Top levels: our backing store of the client area.
  cairo_surface_t* store = nullptr;
  HMENU system_menu = nullptr;  // its own copy of the window menu, made on demand
  // Where the children lie, once there are many of them (null until then).
  std::unique_ptr<ChildGrid> grid;
  // WM_PAINT's search follows these alone.
  PaintSet paint_kids;
  DWORD style = 0;
  DWORD ex_style = 0;

  std::u16string text;
  std::unique_ptr<uint8_t[]> extra;  // the class's cbWndExtra bytes, `extra_size` of them
  int64_t z = 0;  // order key among the siblings, smaller is higher
  Window* owner = nullptr;    // top levels only
  mutable uint32_t seen = 0;  // ChildGrid::ForEachNear's visit mark
  uint32_t extra_size = 0;

  RECT rect{};       // window rectangle in the parent's client coordinates (screen for top levels)
  RECT insets{};     // non-client thickness on each side
  RECT grid_rect{};  // the rectangle it was filed under in its parent's grid
  RECT normal_rect{};  // where a restored top level goes back to
  display::Rect told_client{};
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;  // child id (the hMenu argument)
  LONG_PTR user_data = 0;
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
  display::ShowState told_state = display::ShowState::kHidden;
  bool erase_pending : 1 = false;
  bool ncpaint_pending : 1 = false;
  bool size_sent : 1 = false;  // WM_SIZE/WM_MOVE delivered at least once
  bool minimized : 1 = false;
  bool maximized : 1 = false;
  // Set while ShowWindow runs, so that the display hears the outcome once, with the activation.
  bool defer_sync : 1 = false;
};

// Window records, made in slabs and handed out lowest address first, so that windows made one
// after another lie side by side and a pass over many of them reads memory in order. Which
// records are taken is kept in a word per slab, apart from the records: freeing one writes
// nothing into it, and no allocator's header lies between two of them. Slabs grow from 8 records
// to 64, so that a program with a few windows keeps one small slab; an empty slab's memory goes
// back, but for the last one.
class RecordPool {
 public:
  RecordPool() = default;
  ~RecordPool();  // destroys the records still taken
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  Window* New();
  void Delete(Window* w);  // w came from New

 private:
  struct Slab {
    Window* records = nullptr;  // storage for `capacity` records, null while the slab is empty
    uint64_t used = 0;          // bit i: records[i] is taken
    uint32_t capacity = 0;
  };
  std::vector<Slab> slabs_;
  size_t first_open_ = 0;  // no slab before this one has a free record
};

inline ChildList::iterator& ChildList::iterator::operator++() {
  w_ = w_->below;
  return *this;
}

inline bool HigherFirst::operator()(const Window* a, const Window* b) const {
  return a->z < b->z;
}

// A fresh mark for one walk of ChildGrid::ForEachNear.
uint32_t NextVisitMark();

template <typename F>
void ChildGrid::ForEachNear(const RECT& r, F&& f) const {
  const uint32_t mark = NextVisitMark();
  auto visit = [&](Window* c) {
    if (c->seen == mark) return;
    c->seen = mark;
    f(c);
  };
  for (Window* c : large_) visit(c);
  long x0, y0, x1, y1;
  CellSpan(r, &x0, &y0, &x1, &y1);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<long>(cells_.size())) {
    // A rectangle over more cells than are filled: the filled ones are fewer to look at.
    for (const auto& [key, list] : cells_) {
      long cx = static_cast<int32_t>(key >> 32), cy = static_cast<int32_t>(key & 0xFFFFFFFFu);
      if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
      for (Window* c : list) visit(c);
    }
    return;
  }
  for (long cy = y0; cy <= y1; ++cy) {
    for (long cx = x0; cx <= x1; ++cx) {
      auto it = cells_.find(Key(cx, cy));
      if (it == cells_.end()) continue;
      for (Window* c : it->second) visit(c);
    }
  }
}

// Windows by handle, in a flat table indexed by the handle's low bits, so that a look-up is one
// load and one comparison. Handles count up, so live windows' numbers differ in their low bits
// unless the count went once round the table past a window still alive; the allocator skips such
// a number (`SlotTaken`). Only a number chosen by the test hook can meet a taken slot: it waits in
// a small map beside the table. The table doubles before it is half full.
//
// Each entry also holds the window's links as handles (the sibling below, the topmost child),
// copied from the window by the tree's link helpers: a walk of the tree reads these small entries,
// which lie side by side in creation order, instead of following pointers to a record per window.
class HandleTable {
 public:
  struct Entry {
    Window* window = nullptr;
    uint32_t handle = 0;
    uint32_t below = 0;        // the sibling below, 0 for none
    uint32_t first_child = 0;  // the topmost child, 0 for none
  };

  HandleTable();
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  Window* Find(uint32_t handle) const {
    const Entry* e = EntryOf(handle);
    return e ? e->window : nullptr;
  }
  const Entry* EntryOf(uint32_t handle) const {
    const Entry& e = slots_[handle & mask_];
    if (e.window && e.handle == handle) return &e;
    return spilled_.empty() ? nullptr : FindSpilled(handle);
  }
  // w is in the table.
  void SetLinks(const Window* w);
  bool SlotTaken(uint32_t handle) const { return slots_[handle & mask_].window != nullptr; }
  void Insert(uint32_t handle, Window* w);  // handle is not in the table
  void Erase(uint32_t handle);              // handle is in the table
  size_t size() const { return count_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i <= mask_; ++i) {
      if (slots_[i].window) f(slots_[i].window);
    }
    for (const auto& [handle, e] : spilled_) f(e.window);
  }

 private:
  Entry* FindSpilled(uint32_t handle) const;
  void Grow();

  Entry* slots_ = nullptr;  // zeroed memory: pages never reached stay untouched
  size_t mask_ = 0;
  size_t count_ = 0;
  mutable std::unordered_map<uint32_t, Entry> spilled_;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due_ms = 0;
};

// Raw input as the display reported it, and the display's configures in their place among it
// (so that the pointer is hit-tested against the geometry it saw).
struct InputEvent {
  enum class Kind { kMove, kButton, kLeave, kKey, kText, kConfigure } kind = Kind::kMove;
  display::SurfaceId surface = 0;
  int x = 0, y = 0;
  display::MouseButton button = display::MouseButton::kLeft;
  bool down = false;
  bool repeat = false;
  uint32_t vk = 0;
  uint32_t modifiers = 0;
  char16_t unit = 0;
  DWORD time = 0;
  // kConfigure: what the display reports.
  display::Rect client{};
  display::ShowState state = display::ShowState::kNormal;
};

// The configures of one surface waiting in the raw queue, and what the core had told the display
// when the first of them came (a later request of the core's own makes them stale).
struct QueuedConfigures {
  int count = 0;
  display::Rect told_client{};
  display::ShowState told_state = display::ShowState::kHidden;
};

struct State {
  std::unique_ptr<display::Display> display;
  std::unique_ptr<display::DisplayEvents> sink;

  std::vector<std::unique_ptr<WindowClass>> classes;
  ATOM next_atom = 0xC000;

  // Every window's record, live or waiting in the graveyard; it outlives the table below.
  RecordPool records;
  // Live windows, until they move to the graveyard. Changed under `lock`, since PostMessageW
  // checks handles from any thread; the window system's own thread reads freely.
  HandleTable windows;
  std::vector<Window*> graveyard;  // freed once no window procedure runs

  uint64_t destructions = 0;                       // windows freed so far
  Window* desktop = nullptr;
  Window* message_root = nullptr;
  int call_depth = 0;
  // A frame went to the display; then what start-up put off runs before the first sleep.
  bool presented = false;
  bool after_first_frame_done = false;

  Window* focus = nullptr;
  Window* active = nullptr;
  Window* capture = nullptr;
  Window* mouse_tracked = nullptr;  // TrackMouseEvent(TME_LEAVE): told when the pointer leaves

  // Posted messages and input. The lock guards what other threads touch: the posted queue, the
  // quit flag and the handle table that PostMessageW checks.
  std::mutex lock;
  uint32_t next_handle = 0x00010020;
  bool next_handle_chosen = false;  // the test hook chose next_handle
  std::deque<MSG> posted;
  bool quit_pending = false;
  int quit_code = 0;

  std::deque<InputEvent> raw_input;
  std::unordered_map<display::SurfaceId, QueuedConfigures> queued_configures;
  std::deque<MSG> ready_input;

  // Window menus by handle; their numbers are their own, apart from the windows'.
  std::unordered_map<uint32_t, std::unique_ptr<Menu>> menus;
  uint32_t next_menu = 0x00010010;

  std::vector<Timer> timers;
  UINT_PTR next_timer_id = 1;

  DWORD message_time = 0;
  POINT cursor{};
  BYTE key_state[256]{};             // bit 0x80 down, bit 0x01 toggled
  bool last_input_keyboard = false;  // the latest key or button press was a key

  // Double-click tracking.
  HWND last_click_hwnd = nullptr;
  UINT last_click_message = 0;
  DWORD last_click_time = 0;
  POINT last_click_pt{};
  bool last_was_double = false;

  // Creation hooks for tests.
  int fail_creations = 0;
  DWORD fail_error = 0;
  long creation_calls = 0;
  long fail_creation_call = 0;  // the call (by creation_calls) that fails, 0 for none

  // The starter's show state (SW_SHOW_STATE), read once.
  bool startup_read = false;
  bool startup_has = false;
  WORD startup_show = 0;
  bool startup_used = false;

  // Display calls are suppressed while we apply what the display itself reported.
  bool from_display = false;
};

// The state once the window system has started, else null.
extern State* g_state;
// Starts the window system and returns its state.
State& StartUp();
// The state, starting the window system on first use. Nearly every call of the API asks for it.
inline State& St() {
  return g_state ? *g_state : StartUp();
}
// The state if the window system has started, else null (for functions that need no start).
inline State* StIfStarted() {
  return g_state;
}

// Looks a handle up; on failure sets ERROR_INVALID_WINDOW_HANDLE and returns null.
Window* Lookup(HWND hwnd);
// Same, without touching the last error.
Window* Find(HWND hwnd);
// Lookup for a call that moves, shows or destroys the window: the desktop and the message-only
// root are not the caller's to change, and refuse with ERROR_ACCESS_DENIED.
Window* LookupChangeable(HWND hwnd);

LRESULT Send(Window* w, UINT msg, WPARAM wparam, LPARAM lparam);

// The tree's links. A window enters its parent's list at the top, at the bottom or below a
// sibling, and leaves it, through these alone: they keep the grid and the paint sets in step.
void LinkTop(Window* parent, Window* w);
void LinkBottom(Window* parent, Window* w);
void LinkBelow(Window* sibling, Window* w);
void Unlink(Window* w);
// The window's rectangle changed: it is filed again in its parent's grid.
void Refile(Window* w);
// A parent whose children all go next drops its grid at once rather than have each child taken
// out of it; linking a child files them again if there are still many.
void DropGrid(Window* parent);
// The window's update region changed: its place in the paint sets is brought up to date.
void RefreshPaintMark(Window* w);
// Calls f(child) for each child of `parent` whose window rectangle may meet `r` (parent client
// coordinates), each once; all of them when the parent keeps no grid.
template <typename F>
void ForEachChildNear(const Window* parent, const RECT& r, F&& f) {
  if (parent->grid) {
    parent->grid->ForEachNear(r, f);
  } else {
    for (Window* c : parent->children) f(c);
  }
}

bool IsTopLevel(const Window* w);
Window* Root(Window* w);  // the top level that contains w (w itself for a top level)
bool IsDescendant(const Window* ancestor, const Window* w);
bool Visible(const Window* w);      // w and all ancestors have WS_VISIBLE
bool EnabledTree(const Window* w);  // neither w nor its top level is disabled
inline bool Enabled(const Window* w) {
  return !(w->style & WS_DISABLED);
}

// Geometry helpers.
RECT ClientRectLocal(const Window* w);  // (0, 0, width, height)
POINT ClientOriginScreen(const Window* w);
RECT WindowRectScreen(const Window* w);
POINT ClientOriginInRoot(const Window* w);  // relative to the top level's client area
RECT ComputeInsets(DWORD style, DWORD ex_style, bool top_level, bool owned);
display::FrameStyle FrameStyleOf(DWORD style, DWORD ex_style, bool owned);
// The frame style of a window as it stands, its window menu's close command included.
display::FrameStyle FrameStyleFor(const Window* w);
// What the display shows of a window's icon: the icon's image that covers its own size in the
// display's device pixels (null for no icon).
const display::Image* WindowIconImage(HICON icon);

// The deepest visible, enabled window under the screen point `pt` inside w (whose window
// rectangle contains it), honouring HTTRANSPARENT; fills the hit-test code (input.cpp).
Window* HitChild(Window* w, POINT pt, LRESULT* hit);

// WM_PARENTNOTIFY of `event` to the parent of a child without WS_EX_NOPARENTNOTIFY: WM_CREATE or
// WM_DESTROY to the parent alone, a button-down message (the pointer at `screen_pt`) on up while
// the windows on the way are such children too (state.cpp).
void NotifyParents(Window* child, UINT event, const POINT* screen_pt = nullptr);

// Painting (paint.cpp).
void InvalidateTree(Window* w);  // w and every descendant, with erase
void InvalidateClient(Window* w, const RECT* rc, bool erase);
// `rc` (the parent's client coordinates) invalid, with erase, in the parent and in every visible
// window below it that it meets: what a child left or uncovered.
void InvalidateArea(Window* parent, const RECT& rc);
// A child moved, changed size or z-order, appeared or went: what it left (`was`, if it was
// visible) and the whole of it now; nothing when its parent is not on screen.
void InvalidateChildChange(Window* w, const RECT& was, bool was_visible);
// The frame and background of a window being shown, drawn at once; WM_PAINT still comes later.
void EraseNow(Window* w);
void DropStore(Window* top);
Window* NextPaintWindow(Window* filter);

// Positions and show state (position.cpp).
void SyncDisplay(Window* top, bool activate);
// The system's defaults that WM_GETMINMAXINFO carries to the window for it to change.
void FillMinMaxInfo(MINMAXINFO* mmi);
void SendSizeAndMove(Window* w);
// The show that ends CreateWindowExW for a window created visible: as ShowWindow, except that a
// top level created minimised or maximised hears no WM_SHOWWINDOW, as documented.
void ShowAtCreation(HWND hwnd, int cmd);
// WM_NCCALCSIZE for the window rectangle `window` (parent coordinates); the answer becomes the
// window's insets. `changing` is the position change under way, null at creation. False when the
// window was destroyed meanwhile.
bool AskClientArea(Window* w, const RECT& window, WINDOWPOS* changing);

// Focus and activation (focus.cpp).
void Activate(Window* top, int how, bool tell_display);
void ActivateOther(Window* leaving);
// Whether the top level is above all its siblings but the windows it owns.
bool AtTop(Window* top);
void ForgetWindow(Window* w);  // clears focus, capture and activation that point at w
Window* EnabledPopupOf(Window* owner);

// Queue (messages.cpp).
void DropMessagesFor(HWND hwnd);
void ResetQueue();
std::unique_ptr<display::DisplayEvents> MakeDisplaySink();
uint64_t NowMs();

// Input (input.cpp).
// Turns one raw event into the messages it produces (possibly none), onto State::ready_input.
void ConvertInput(State& s, const InputEvent& e);
// PostMessageW reads the cursor from any thread; it changes only under the lock.
void SetCursorPoint(State& s, POINT pt);

// Window lifetime (windows.cpp).
void DestroyAllWindows();
// Frees the records of destroyed windows that waited until no window procedure ran.
void EmptyGraveyard(State& s);
void UnregisterApplicationClasses();
WindowClass* FindClass(LPCWSTR name);

// The window menu (menus.cpp). Whether its close command is enabled (so without a menu of its
// own); and its end with the window.
bool CloseEnabled(const Window* w);
void DropSystemMenu(Window* w);

// The starter's show state (system.cpp).
void ReadStartupInfo();

}  // namespace winsys::core
