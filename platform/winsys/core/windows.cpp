// Window lifetime, the window tree and per-window data.
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "core/testing.h"
#include "core/window.h"
#include "win_events.h"
#include "gdi/icons.h"

namespace winsys::core {
namespace {

constexpr uint32_t kFirstHandle = 0x00010020;

bool Reserved(uint32_t v) {
  return v <= 1 || v >= 0xFFFFFFF0u;
}

// The next free number from the count. A number chosen by the test hook is taken even when a
// live window's number shares its slot; counting on skips such numbers.
uint32_t AllocateHandle(State& s, Window* w) {
  std::lock_guard<std::mutex> hold(s.lock);
  uint32_t v = s.next_handle;
  bool chosen = std::exchange(s.next_handle_chosen, false);
  while (Reserved(v) || s.windows.Find(v) || (!chosen && s.windows.SlotTaken(v))) {
    ++v;
    chosen = false;
  }
  s.next_handle = v + 1;
  w->hwnd = static_cast<HWND>(ULongToHandle(v));
  s.windows.Insert(v, w);
  return v;
}

// Where a new top level goes when the caller lets the system choose.
int g_cascade = 0;

void DefaultPlacement(State& s, bool top_level, int& x, int& y, int& cx, int& cy) {
  if (!top_level) {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = cy = 0;
    return;
  }
  display::Rect work = s.display->WorkArea();
  if (x == CW_USEDEFAULT) {
    int step = 26 * (g_cascade++ % 8);
    x = work.left + 26 + step;
    y = work.top + 26 + step;
  }
  if (cx == CW_USEDEFAULT) {
    cx = work.Width() * 3 / 4;
    cy = work.Height() * 3 / 4;
  }
}

void Free(Window* w) {
  State& s = St();
  ForgetWindow(w);
  std::erase_if(s.timers, [w](const Timer& t) { return t.hwnd == w->hwnd; });
  DropMessagesFor(w->hwnd);
  // Only top levels own, and only top levels are owned.
  if (w->parent == s.desktop) {
    for (Window* t : s.desktop->children) {
      if (t->owner == w) t->owner = nullptr;
    }
  }
  Unlink(w);
  if (w->cls) --w->cls->windows;
  DropSystemMenu(w);
  if (w->surface) s.display->DestroySurface(w->surface);
  w->surface = 0;
  DropStore(w);
  if (w->update) cairo_region_destroy(w->update);
  w->update = nullptr;
  w->alive = false;
  ++s.destructions;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.windows.Erase(HandleToULong(w->hwnd));
  }
  // With no window procedure running nobody holds the address: the record goes while it is
  // still in the cache, not in a second pass over all of them.
  if (s.call_depth == 0) {
    s.records.Delete(w);
  } else {
    s.graveyard.push_back(w);
  }
}

// The first `lines` cache lines of a record, asked for one window ahead: the work of one window's
// message hides the fetch of the next one's record. WM_DESTROY's pass reads the first line of
// each, WM_NCDESTROY's and the freeing the first three (see Window).
void Prefetch(const Window* w, int lines) {
  const char* p = reinterpret_cast<const char*>(w);
  for (int i = 0; i < lines; ++i) __builtin_prefetch(p + 64 * i);
}

void SendDestroyTree(Window* w) {
  HWND h = w->hwnd;
  w->destroying = true;
  Send(w, WM_DESTROY, 0, 0);
  if (!Find(h)) return;
  // The children as they are now, taken from the handle table's copy of the links, so that the
  // records are read once, each in its turn below.
  State& s = St();
  std::vector<uint32_t> kids;
  for (uint32_t k = s.windows.EntryOf(HandleToULong(h))->first_child; k;
       k = s.windows.EntryOf(k)->below) {
    kids.push_back(k);
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    if (i + 1 < kids.size()) {
      if (const Window* next = s.windows.Find(kids[i + 1])) Prefetch(next, 1);
    }
    Window* c = s.windows.Find(kids[i]);
    if (c && !c->destroying) SendDestroyTree(c);
  }
}

void NcDestroyTree(Window* w) {
  if (w->below) Prefetch(w->below, 3);
  DropGrid(w);
  while (!w->children.empty()) NcDestroyTree(w->children.front());
  Send(w, WM_NCDESTROY, 0, 0);
  // A child that the handler made goes with its parent rather than outlive the parent's record.
  while (w->alive && !w->children.empty()) NcDestroyTree(w->children.front());
  if (w->alive) Free(w);
}

// The test hook that makes the next creations fail.
bool FailsOnRequest(State& s) {
  if (++s.creation_calls == s.fail_creation_call) {
    SetLastError(s.fail_error);
    return true;
  }
  if (s.fail_creations <= 0) return false;
  --s.fail_creations;
  SetLastError(s.fail_error);
  return true;
}

// What a new window is made of, worked out from CreateWindowExW's arguments.
struct Birth {
  WindowClass* cls = nullptr;
  DWORD ex_style = 0;
  DWORD style = 0;
  Window* parent = nullptr;  // the desktop, the message-only root or a window
  Window* owner = nullptr;   // top levels only
  bool top_level = false;
  bool overlapped = false;  // a top level without WS_POPUP
  RECT rect{};
};

// The parent and owner, and the styles a place in the tree implies; false (with the last error
// set) when the arguments do not fit.
bool PlaceInTree(State& s, HWND parent, Birth& b) {
  if (parent == HWND_MESSAGE) {
    b.parent = s.message_root;
    b.style &= ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE);
  } else if (b.style & WS_CHILD) {
    if (!parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return false;
    }
    if (!(b.parent = Lookup(parent))) return false;
  } else {
    b.parent = s.desktop;
    if (parent) {
      Window* owner = Lookup(parent);
      if (!owner) return false;
      owner = Root(owner);
      b.owner = owner->parent == s.message_root ? nullptr : owner;
    }
  }
  b.top_level = b.parent == s.desktop;
  b.overlapped = b.top_level && !(b.style & WS_POPUP);
  if (b.overlapped) b.style |= WS_CAPTION | WS_CLIPSIBLINGS;
  if (b.top_level && (b.style & WS_CAPTION) == WS_CAPTION) b.ex_style |= WS_EX_WINDOWEDGE;
  return true;
}

// The show command that ends the creation, if any, taking WS_VISIBLE, WS_MAXIMIZE and
// WS_MINIMIZE out of the style: the show sets them. With WS_VISIBLE, an overlapped window created
// at CW_USEDEFAULT takes y as its show command.
std::optional<int> TakeShowStyles(Birth& b, int x, int y) {
  int show_cmd = SW_SHOW;
  if (b.top_level) {
    if (b.overlapped && x == CW_USEDEFAULT && y != CW_USEDEFAULT && (b.style & WS_VISIBLE)) {
      show_cmd = y;
    }
    if (b.style & WS_MAXIMIZE) show_cmd = SW_SHOWMAXIMIZED;
    if (b.style & WS_MINIMIZE) show_cmd = SW_SHOWMINIMIZED;
  }
  bool visible = (b.style & WS_VISIBLE) != 0;
  b.style &= ~static_cast<DWORD>(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  if (!visible) return std::nullopt;
  return show_cmd;
}

// The window, registered under a new handle and linked into the tree: a new top level on top,
// a new child at the bottom.
Window* Insert(State& s, const Birth& b, HINSTANCE instance, HMENU menu) {
  Window* w = s.records.New();
  AllocateHandle(s, w);
  w->cls = b.cls;
  w->proc = b.cls->wc.lpfnWndProc;
  w->style = b.style;
  w->ex_style = b.ex_style;
  w->parent = b.parent;
  w->owner = b.owner;
  w->rect = b.rect;
  w->normal_rect = b.rect;
  w->insets = ComputeInsets(b.style, b.ex_style, b.top_level, b.owner != nullptr);
  w->instance = instance;
  w->id = (b.style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  if (b.cls->wc.cbWndExtra > 0) {
    w->extra_size = static_cast<uint32_t>(b.cls->wc.cbWndExtra);
    w->extra = std::make_unique<uint8_t[]>(w->extra_size);
  }
  w->icon_big = b.cls->wc.hIcon;
  w->icon_small = b.cls->wc.hIconSm;
  if (b.top_level) {
    LinkTop(b.parent, w);
  } else {
    LinkBottom(b.parent, w);
  }
  ++b.cls->windows;
  return w;
}

// A top level's surface on the display, hidden until the show, with the class's icon.
void CreateSurfaceFor(State& s, Window* w) {
  POINT o = ClientOriginScreen(w);
  RECT c = ClientRectLocal(w);
  display::Rect client{o.x, o.y, o.x + c.right, o.y + c.bottom};
  bool owned = w->owner != nullptr;
  w->surface = s.display->CreateSurface(FrameStyleFor(w), client, owned ? w->owner->surface : 0);
  w->told_client = client;
  HICON icon = w->icon_small ? w->icon_small : w->icon_big;
  if (const display::Image* image = WindowIconImage(icon)) s.display->SetIcon(w->surface, *image);
}

// The creation messages in the real window system's order (WM_GETMINMAXINFO for an overlapped
// window or one with a sizing frame, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, a child's WM_SIZE and
// WM_MOVE, WM_PARENTNOTIFY). False when the window refused or went; a refusal destroys it.
bool SendCreation(Window* w, CREATESTRUCTW& cs, const Birth& b) {
  HWND hwnd = w->hwnd;
  if (b.overlapped || (b.style & WS_THICKFRAME)) {
    MINMAXINFO mmi;
    FillMinMaxInfo(&mmi);
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  }
  if (!Find(hwnd)) return false;
  if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Find(hwnd)) DestroyWindow(hwnd);
    return false;
  }
  if (!Find(hwnd)) return false;
  if (!AskClientArea(w, w->rect, nullptr)) return false;
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (Find(hwnd)) DestroyWindow(hwnd);
    return false;
  }
  if (!Find(hwnd)) return false;
  if (!b.overlapped) SendSizeAndMove(w);
  if (!(w = Find(hwnd))) return false;
  NotifyParents(w, WM_CREATE);
  return Find(hwnd) != nullptr;
}

}  // namespace

void DestroyAllWindows() {
  State& s = St();
  for (Window* root : {s.desktop, s.message_root}) {
    while (!root->children.empty()) {
      Window* w = root->children.front();
      if (w->destroying) {
        // A window whose destruction is under way on an outer frame: finish it here.
        NcDestroyTree(w);
      } else {
        DestroyWindow(w->hwnd);
      }
    }
  }
  EmptyGraveyard(s);
}

void EmptyGraveyard(State& s) {
  for (Window* w : s.graveyard) s.records.Delete(w);
  s.graveyard.clear();
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;

HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  State& s = St();
  WindowClass* cls = FindClass(class_name);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (FailsOnRequest(s)) return nullptr;
  Birth b{cls, ex_style, style};
  if (!PlaceInTree(s, parent, b)) return nullptr;
  std::optional<int> show_cmd = TakeShowStyles(b, x, y);
  DefaultPlacement(s, b.overlapped, x, y, width, height);
  b.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  Window* w = Insert(s, b, instance, menu);
  if (b.top_level) CreateSurfaceFor(s, w);
  if (b.top_level && !w->surface) {
    // The display refused the window (or is gone): no message has been sent yet, so the window
    // goes as if it had never been made.
    Free(w);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = b.rect.right - b.rect.left;
  cs.cy = b.rect.bottom - b.rect.top;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(b.style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = b.ex_style;
  HWND hwnd = w->hwnd;
  if (!SendCreation(w, cs, b)) return nullptr;
  winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectCreate, hwnd);
  if (!Find(hwnd)) return nullptr;
  if (show_cmd) ShowAtCreation(hwnd, *show_cmd);
  return Find(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  Window* w = LookupChangeable(hwnd);
  if (!w) return FALSE;
  State& s = St();
  if (w->destroying) return TRUE;
  w->destroying = true;
  NotifyParents(w, WM_DESTROY);
  if (!(w = Find(hwnd))) return TRUE;
  // Owned windows go first, as documented.
  if (IsTopLevel(w)) {
    std::vector<HWND> owned;
    for (Window* t : s.desktop->children) {
      if (t->owner == w) owned.push_back(t->hwnd);
    }
    for (HWND o : owned) DestroyWindow(o);
  }
  if (!Find(hwnd)) return TRUE;
  if (w->style & WS_VISIBLE) {
    // A visible window is hidden first; only a child hears WM_SHOWWINDOW of it, a top level
    // just the position change.
    if (!IsTopLevel(w)) {
      Send(w, WM_SHOWWINDOW, FALSE, 0);
      if (!(w = Find(hwnd))) return TRUE;
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w = Find(hwnd);
    if (!w) return TRUE;
  }
  if (s.active == w) ActivateOther(w);
  if (s.focus && (s.focus == w || IsDescendant(w, s.focus))) {
    if (!IsTopLevel(w) && w->parent) {
      SetFocus(w->parent->hwnd);
    } else {
      SetFocus(nullptr);
    }
  }
  if (s.capture && (s.capture == w || IsDescendant(w, s.capture))) ReleaseCapture();
  winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectDestroy, hwnd);
  w = Find(hwnd);
  if (!w) return TRUE;
  SendDestroyTree(w);
  w = Find(hwnd);
  if (!w) return TRUE;
  NcDestroyTree(w);
  if (s.call_depth == 0) EmptyGraveyard(s);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  return Find(hwnd) != nullptr;
}

HWND WINAPI GetDesktopWindow(void) {
  return St().desktop->hwnd;
}

HWND WINAPI GetParent(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent->hwnd;
  if ((w->style & WS_POPUP) && w->owner) return w->owner->hwnd;
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  State& s = St();
  if (w == s.desktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
      return Root(w)->hwnd;
    case GA_ROOTOWNER: {
      Window* r = Root(w);
      while (r->owner) r = r->owner;
      return r->hwnd;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  switch (cmd) {
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front()->hwnd;
    case GW_OWNER:
      return w->owner ? w->owner->hwnd : nullptr;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (!w->parent) return nullptr;
      const ChildList& list = w->parent->children;
      if (cmd == GW_HWNDFIRST) return list.front()->hwnd;
      if (cmd == GW_HWNDLAST) return list.back()->hwnd;
      Window* next = cmd == GW_HWNDNEXT ? w->below : w->above;
      return next ? next->hwnd : nullptr;
    }
    case GW_ENABLEDPOPUP: {
      Window* p = EnabledPopupOf(w);
      return p ? p->hwnd : nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

namespace {

// A top level that becomes a child gives up its surface and store: from now on it is drawn into
// its new top level's. A child cannot be active, nor own windows.
void LeaveTopLevel(State& s, Window* w) {
  if (s.active == w) ActivateOther(w);
  if (w->surface) s.display->DestroySurface(w->surface);
  w->surface = 0;
  w->told_state = display::ShowState::kHidden;
  w->told_client = display::Rect{};
  DropStore(w);
  w->owner = nullptr;
}

}  // namespace

// As the real one does it: a visible window is hidden, moved under its new parent (on top of its
// new siblings, keeping its coordinates, now in the new parent's client area) and shown again
// without being activated. The styles stay as they were (WS_CHILD or WS_POPUP is the caller's to
// change, as documented). With the desktop as the new parent the window becomes a top level with
// a surface of its own; a top level given a parent gives its surface up. Message-only windows stay
// where they are.
HWND WINAPI SetParent(HWND hwnd, HWND new_parent) {
  Window* w = LookupChangeable(hwnd);
  if (!w) return nullptr;
  State& s = St();
  Window* p = new_parent ? Lookup(new_parent) : s.desktop;
  if (!p) return nullptr;
  if (p == w || IsDescendant(w, p)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (p == s.message_root || w->parent == s.message_root) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HWND parent_h = p->hwnd;
  HWND old_parent = w->parent->hwnd;
  POINT place{w->rect.left, w->rect.top};
  bool visible = (w->style & WS_VISIBLE) != 0;
  if (visible) {
    ShowWindow(hwnd, SW_HIDE);
    // The window procedures heard of the hiding: either window may have gone meanwhile.
    if (!(w = Find(hwnd))) return nullptr;
    if (!(p = Find(parent_h))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  bool was_top = IsTopLevel(w);
  bool becomes_top = p == s.desktop;
  if (was_top && !becomes_top) LeaveTopLevel(s, w);
  Window* left = w->parent;
  RECT was = w->rect;
  RECT was_insets = w->insets;
  RECT on_screen = WindowRectScreen(w);
  Unlink(w);
  // Still where it was on the screen, until the move below puts it at its old coordinates; the
  // place is set before linking, since a parent files its children by where they are.
  POINT origin = ClientOriginScreen(p);
  OffsetRect(&on_screen, -origin.x, -origin.y);
  w->rect = on_screen;
  LinkTop(p, w);
  if (becomes_top && !was_top) {
    w->insets = ComputeInsets(w->style, w->ex_style, true, false);
    CreateSurfaceFor(s, w);
    if (!w->surface) {
      // The display refused the window: it stays where it was.
      Unlink(w);
      w->rect = was;
      w->insets = was_insets;
      LinkTop(left, w);
      if (visible) ShowWindow(hwnd, SW_SHOWNA);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  // The frame is drawn by someone else now (the display or the window itself): it is measured
  // again.
  UINT frame = was_top != becomes_top ? SWP_FRAMECHANGED : 0;
  SetWindowPos(hwnd, HWND_TOP, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | frame);
  if (visible && Find(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
  return old_parent;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  Window* p = Find(parent);
  Window* w = Find(hwnd);
  if (!p || !w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only through WS_CHILD links: an owned pop-up is not a child.
  for (Window* c = w; c && (c->style & WS_CHILD); c = c->parent) {
    if (c->parent == p) return TRUE;
  }
  return FALSE;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Window* d = Lookup(dialog);
  if (!d) return nullptr;
  for (Window* c : d->children) {
    if (static_cast<int>(c->id) == id) return c->hwnd;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

namespace {

// The snapshots of the walks under way, one per nesting level (a callback may walk again), kept
// between calls: a fresh buffer per walk is a large allocation, and a large allocation makes the
// allocator first sort out every small block freed since the last one, which costs more than the
// walk.
class SnapshotBuffer {
 public:
  SnapshotBuffer() {
    if (depth_ == buffers_.size()) buffers_.emplace_back();
    order_ = &buffers_[depth_++];
    order_->clear();
  }
  ~SnapshotBuffer() { --depth_; }
  SnapshotBuffer(const SnapshotBuffer&) = delete;
  SnapshotBuffer& operator=(const SnapshotBuffer&) = delete;
  std::vector<uint32_t>& operator*() { return *order_; }

 private:
  static inline std::deque<std::vector<uint32_t>> buffers_;  // a deque keeps them in place
  static inline size_t depth_ = 0;
  std::vector<uint32_t>* order_;
};

}  // namespace

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
  State& s = St();
  Window* p = parent ? Lookup(parent) : s.desktop;
  if (!p) return FALSE;
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A snapshot, so that windows created by the callback are not reported and destroyed ones are
  // skipped. Without a parent only the top levels are reported. The walk reads the handle
  // table's copy of the links, not the windows; after a destruction each handle is looked up.
  const HandleTable& table = s.windows;
  SnapshotBuffer snapshot;
  std::vector<uint32_t>& order = *snapshot;
  auto walk = [&](auto&& self, uint32_t first) -> void {
    for (uint32_t h = first; h;) {
      const HandleTable::Entry* e = table.EntryOf(h);
      order.push_back(h);
      if (parent) self(self, e->first_child);
      h = e->below;
    }
  };
  walk(walk, table.EntryOf(HandleToULong(p->hwnd))->first_child);
  const uint64_t destructions = s.destructions;
  for (uint32_t h : order) {
    HWND hwnd = static_cast<HWND>(ULongToHandle(h));
    if (s.destructions != destructions && !Find(hwnd)) continue;
    if (!proc(hwnd, lparam)) return FALSE;
  }
  return TRUE;
}

namespace {

bool ExtraIndex(Window* w, int index, size_t size) {
  if (index < 0 || static_cast<size_t>(index) + size > w->extra_size) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  return true;
}

LONG_PTR GetLong(HWND hwnd, int index, size_t size) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    if (!ExtraIndex(w, index, size)) return 0;
    if (size == sizeof(LONG)) {
      LONG v;
      std::memcpy(&v, &w->extra[static_cast<size_t>(index)], sizeof v);
      return v;
    }
    LONG_PTR v;
    std::memcpy(&v, &w->extra[static_cast<size_t>(index)], sizeof v);
    return v;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(w->parent->hwnd);
      return w->owner ? reinterpret_cast<LONG_PTR>(w->owner->hwnd) : 0;
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA:
      return w->user_data;
    case GWLP_ID:
      return w->id;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, size_t size) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    if (!ExtraIndex(w, index, size)) return 0;
    LONG_PTR old = GetLong(hwnd, index, size);
    if (size == sizeof(LONG)) {
      LONG v = static_cast<LONG>(value);
      std::memcpy(&w->extra[static_cast<size_t>(index)], &v, sizeof v);
    } else {
      std::memcpy(&w->extra[static_cast<size_t>(index)], &value, sizeof value);
    }
    return old;
  }
  LONG_PTR old = GetLong(hwnd, index, size);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT: {
      if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      Window* o = value ? Lookup(reinterpret_cast<HWND>(value)) : nullptr;
      if (value && !o) return 0;
      w->owner = o ? Root(o) : nullptr;
      break;
    }
    case GWL_STYLE: {
      DWORD was_visible = w->style & WS_VISIBLE;
      w->style = static_cast<DWORD>(value);
      if ((w->style & WS_VISIBLE) != was_visible) {
        if (IsTopLevel(w)) {
          InvalidateTree(w);
        } else {
          InvalidateChildChange(w, w->rect, was_visible != 0);
        }
      }
      break;
    }
    case GWL_EXSTYLE:
      w->ex_style = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      w->user_data = value;
      break;
    case GWLP_ID:
      w->id = value;
      break;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

bool PointerSizedIndex(int index) {
  return sizeof(LONG_PTR) > sizeof(LONG) && (index == GWLP_WNDPROC || index == GWLP_HINSTANCE);
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  return GetLong(hwnd, index, sizeof(LONG_PTR));
}
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return SetLong(hwnd, index, value, sizeof(LONG_PTR));
}
LONG WINAPI GetWindowLongW(HWND hwnd, int index) {
  // A pointer does not fit in a LONG on a 64-bit host; the Ptr forms are the way there.
  if (PointerSizedIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetLong(hwnd, index, sizeof(LONG)));
}
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (PointerSizedIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetLong(hwnd, index, value, sizeof(LONG)));
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  if (!buffer || max_count <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(
      Send(w, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0));
}

namespace winsys::testing {

void SetNextWindowHandle(uint32_t value) {
  State& s = St();
  std::lock_guard<std::mutex> hold(s.lock);
  s.next_handle = value;
  s.next_handle_chosen = true;
}

void FailWindowCreation(int count, DWORD error) {
  State& s = St();
  s.fail_creations = count;
  s.fail_error = error;
}

void FailWindowCreationAt(int nth, DWORD error) {
  State& s = St();
  s.fail_creation_call = nth > 0 ? s.creation_calls + nth : 0;
  s.fail_error = error;
}

long WindowCreationCalls() {
  return St().creation_calls;
}

size_t LiveWindowCount() {
  State& s = St();
  return s.windows.size() - 2;  // the desktop and the message-only root
}

size_t GraveyardCount() {
  return St().graveyard.size();
}

void InterposeDisplay(const DisplayWrap& wrap) {
  State& s = St();
  s.display = wrap(std::move(s.display));
  s.display->SetEventSink(s.sink.get());
}

void Reset() {
  State& s = St();
  s.fail_creations = 0;
  s.fail_creation_call = 0;
  DestroyAllWindows();
  ResetQueue();
  UnregisterApplicationClasses();
  s.startup_read = false;
  s.startup_used = false;
  ReadStartupInfo();
  s.presented = s.after_first_frame_done = false;  // the next start prepares as a new process
  s.focus = s.active = s.capture = nullptr;
  std::memset(s.key_state, 0, sizeof s.key_state);
  s.last_input_keyboard = false;
  s.last_click_hwnd = nullptr;
  s.last_click_time = 0;
  s.last_was_double = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.next_handle = kFirstHandle;
    s.next_handle_chosen = false;
  }
  SetLastError(0);
}

}  // namespace winsys::testing
