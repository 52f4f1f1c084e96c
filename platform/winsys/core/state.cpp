// Start-up, handle lookup and the tree and geometry helpers everything else builds on.
#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bootstrap.h"
#include "core/display_access.h"
#include "core/window.h"
#include "gdi/icons.h"
#include "gdi/objects.h"
#include "look/look.h"

namespace winsys::core {
namespace {

// Set while StartUp runs, up to the point where the system classes are in place. Until g_state is
// assigned, a call to St() enters StartUp again, and this flag turns that endless recursion into a
// message and an abort.
bool g_starting = false;

LRESULT CALLBACK RootProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Makes a window with neither parent nor class. It takes the State as an argument because g_state
// is still null while StartUp calls it, so St() would re-enter StartUp. The lock is needed for the
// insertion, since PostMessageW checks handles in the table from other threads.
Window* MakeRoot(State& s, uint32_t handle, const RECT& rect, DWORD style) {
  Window* w = s.records.New();
  w->hwnd = static_cast<HWND>(ULongToHandle(handle));
  w->proc = RootProc;
  w->style = style;
  w->rect = rect;
  std::lock_guard<std::mutex> hold(s.lock);
  s.windows.Insert(handle, w);
  return w;
}

// Room between two order keys, so that most insertions between siblings renumber nothing.
constexpr int64_t kZGap = int64_t{1} << 20;

// A parent keeps a grid of its children from this many on; below it a walk is as quick.
constexpr size_t kGridFrom = 32;

uint32_t g_visit_mark = 0;

// Rounds down, where C++ division rounds toward zero, so that cells left of or above the origin
// keep their full width: with d at 64, -1 and -64 give -1 and -65 gives -2, while -1 / 64 would
// share cell 0 with positive coordinates. d must be positive.
long FloorDiv(long v, long d) {
  return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// Files a newly linked child in its parent's grid and paint set.
void Attach(Window* parent, Window* w) {
  w->parent = parent;
  // The new child is already counted, so linking the 32nd builds the grid: its 31 siblings are
  // filed here and the child itself by the step below, which is why the loop passes over it.
  if (!parent->grid && parent->children.size() >= kGridFrom) {
    parent->grid = std::make_unique<ChildGrid>();
    for (Window* c : parent->children) {
      if (c != w) {
        c->grid_rect = c->rect;
        parent->grid->Add(c);
        c->in_grid = true;
      }
    }
  }
  if (parent->grid) {
    w->grid_rect = w->rect;
    parent->grid->Add(w);
    w->in_grid = true;
  }
  if (w->paint_marked) {
    parent->paint_kids.insert(w);
    RefreshPaintMark(parent);
  }
}

// The handle table's copy of the links of the windows a change touched: the window, the sibling
// now or until now above it, and the parent.
void Relinked(Window* parent, Window* above, Window* w) {
  HandleTable& t = St().windows;
  t.SetLinks(w);
  if (above) t.SetLinks(above);
  t.SetLinks(parent);
}

}  // namespace

void ChildList::PushFront(Window* w) {
  w->above = nullptr;
  w->below = first_;
  w->z = first_ ? first_->z - kZGap : 0;
  if (first_) first_->above = w;
  first_ = w;
  if (!last_) last_ = w;
  ++count_;
}

void ChildList::PushBack(Window* w) {
  w->below = nullptr;
  w->above = last_;
  w->z = last_ ? last_->z + kZGap : 0;
  if (last_) last_->below = w;
  last_ = w;
  if (!first_) first_ = w;
  ++count_;
}

void ChildList::InsertAfter(Window* after, Window* w) {
  Window* next = after->below;
  if (!next) {
    PushBack(w);
    return;
  }
  // A midpoint needs a free number between the two keys. Inserting again and again below the same
  // sibling halves the gap of 1048576 each time, so after 20 insertions it is 1 and the next one
  // renumbers. Both keys are read afresh afterwards, because Renumber has changed them.
  if (next->z - after->z < 2) Renumber();
  w->z = after->z + (next->z - after->z) / 2;
  w->above = after;
  w->below = next;
  after->below = w;
  next->above = w;
  ++count_;
}

void ChildList::Remove(Window* w) {
  (w->above ? w->above->below : first_) = w->below;
  (w->below ? w->below->above : last_) = w->above;
  w->above = w->below = nullptr;
  --count_;
}

// The order stays, so every set ordered by the keys stays valid.
void ChildList::Renumber() {
  int64_t z = 0;
  for (Window* c = first_; c; c = c->below, z += kZGap) c->z = z;
}

uint64_t ChildGrid::Key(long cx, long cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

// Gives the first and last cell that r touches, both inclusive. Right and bottom edges are
// exclusive, so 0..64 lies in cell 0 alone and 0..65 in cells 0 and 1. An empty or inverted
// rectangle counts as one pixel, so even such a child is filed somewhere.
void ChildGrid::CellSpan(const RECT& r, long* x0, long* y0, long* x1, long* y1) {
  *x0 = FloorDiv(r.left, kCell);
  *y0 = FloorDiv(r.top, kCell);
  *x1 = FloorDiv(std::max(r.right, r.left + 1) - 1, kCell);
  *y1 = FloorDiv(std::max(r.bottom, r.top + 1) - 1, kCell);
}

// Files c by grid_rect, not rect: Remove works out the same cells from it later, so grid_rect must
// not change while c is filed. A child of 512 by 512 pixels aligned to the cells covers 8 * 8 = 64
// and still goes into them; at 513 wide it covers 72 and goes to large_.
void ChildGrid::Add(Window* c) {
  long x0, y0, x1, y1;
  CellSpan(c->grid_rect, &x0, &y0, &x1, &y1);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
    large_.push_back(c);
    return;
  }
  for (long cy = y0; cy <= y1; ++cy) {
    for (long cx = x0; cx <= x1; ++cx) cells_[Key(cx, cy)].push_back(c);
  }
}

void ChildGrid::Remove(Window* c) {
  auto drop = [c](std::vector<Window*>& list) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  };
  long x0, y0, x1, y1;
  CellSpan(c->grid_rect, &x0, &y0, &x1, &y1);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
    drop(large_);
    return;
  }
  for (long cy = y0; cy <= y1; ++cy) {
    for (long cx = x0; cx <= x1; ++cx) {
      auto it = cells_.find(Key(cx, cy));
      if (it == cells_.end()) continue;
      drop(it->second);
      if (it->second.empty()) cells_.erase(it);
    }
  }
}

uint32_t NextVisitMark() {
  if (++g_visit_mark == 0) ++g_visit_mark;  // 0 is every window's mark before its first walk
  return g_visit_mark;
}

// In all three link functions the list comes first: it sets the key that orders the paint set and
// the count that Attach compares with kGridFrom. Relinked comes last, to copy the finished links.
void LinkTop(Window* parent, Window* w) {
  parent->children.PushFront(w);
  Attach(parent, w);
  Relinked(parent, nullptr, w);
}

void LinkBottom(Window* parent, Window* w) {
  parent->children.PushBack(w);
  Attach(parent, w);
  Relinked(parent, w->above, w);
}

void LinkBelow(Window* sibling, Window* w) {
  sibling->parent->children.InsertAfter(sibling, w);
  Attach(sibling->parent, w);
  Relinked(w->parent, w->above, w);
}

// Leaves the paint set and the grid before the list changes; the set finds w by its z, which the
// next linking overwrites. paint_marked stays set, so that Attach can file w with its next parent.
// A window without a parent is left alone.
void Unlink(Window* w) {
  Window* p = w->parent;
  if (!p) return;
  if (w->paint_marked) {
    p->paint_kids.erase(w);
    RefreshPaintMark(p);
  }
  if (w->in_grid) {
    if (p->grid) p->grid->Remove(w);
    w->in_grid = false;
  }
  // Read before Remove clears it: this sibling's entry in the handle table needs its lower
  // neighbour updated.
  Window* above = w->above;
  p->children.Remove(w);
  Relinked(p, above, w);
}

// The children keep their marks, which mean nothing without a grid: clearing them would be one
// more pass over all of them.
void DropGrid(Window* parent) {
  parent->grid.reset();
}

// Remove needs the old grid_rect to find the cells w was filed in, so it must run before the new
// rectangle is stored; otherwise w would stay behind in its former cells.
void Refile(Window* w) {
  if (!w->in_grid || !w->parent->grid || EqualRect(&w->grid_rect, &w->rect)) return;
  w->parent->grid->Remove(w);
  w->grid_rect = w->rect;
  w->parent->grid->Add(w);
}

// Climbs from w and stops at the first window whose mark is already right, since then nothing
// changes for the windows above it. A second invalidation of the same child therefore returns at
// once. The loop ends before a parentless root, which has no set to be in.
void RefreshPaintMark(Window* w) {
  for (; w && w->parent; w = w->parent) {
    bool dirty = (w->update && !cairo_region_is_empty(w->update)) || !w->paint_kids.empty();
    if (dirty == w->paint_marked) return;
    w->paint_marked = dirty;
    if (dirty) {
      w->parent->paint_kids.insert(w);
    } else {
      w->parent->paint_kids.erase(w);
    }
  }
}

State* g_state = nullptr;

State& StartUp() {
  if (g_starting) {
    std::fprintf(stderr, "%s: the window system was used while it was starting\n",
                 program_invocation_short_name);
    std::abort();
  }
  g_starting = true;
  auto* s = new State;
  s->display = bootstrap::OpenDisplay();
  if (!s->display) {
    std::fprintf(stderr, "%s: no display is available\n", program_invocation_short_name);
    std::exit(1);
  }
  // Text is drawn as the desktop asks, where it says how.
  gdi::ApplyFontRenderingHints(s->display->FontHints());
  s->sink = MakeDisplaySink();
  s->display->SetEventSink(s->sink.get());
  display::Rect screen = s->display->PrimaryScreen();
  s->desktop = MakeRoot(*s, 0x00010010, RECT{screen.left, screen.top, screen.right, screen.bottom},
                        WS_VISIBLE | WS_CLIPCHILDREN);
  s->message_root = MakeRoot(*s, 0x00010012, RECT{0, 0, 0, 0}, 0);
  // From here on St() returns this state, which ReadStartupInfo relies on. Both roots exist by
  // now, as code that calls St() reads them without a null check.
  g_state = s;
  ReadStartupInfo();
  bootstrap::RegisterSystemClasses();
  // The system's classes are global and belong to no module.
  for (auto& c : s->classes) {
    c->system = true;
    c->wc.hInstance = nullptr;
  }
  g_starting = false;
  bootstrap::StartAccessibility(*s->display);
  return *s;
}

// A null handle returns before St() is called, so looking one up does not start the window system.
// The last error is left alone.
Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  // A handle is a 32-bit number: the upper half of a pointer-sized HWND must be clear.
  if (reinterpret_cast<uintptr_t>(hwnd) != HandleToULong(hwnd)) return nullptr;
  return St().windows.Find(HandleToULong(hwnd));
}

Window* Lookup(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

Window* LookupChangeable(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  State& s = St();
  if (w == s.desktop || w == s.message_root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

// The depth tells whether a window procedure is still on the stack; records in the graveyard are
// freed only when none is. The procedure may destroy w, so w is not read after the call. A null or
// dead window, or one without a procedure, yields 0.
LRESULT Send(Window* w, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!w || !w->alive || !w->proc) return 0;
  State& s = St();
  ++s.call_depth;
  LRESULT r = w->proc(w->hwnd, msg, wparam, lparam);
  --s.call_depth;
  return r;
}

bool IsTopLevel(const Window* w) {
  State& s = St();
  return w->parent == s.desktop || w->parent == s.message_root;
}

Window* Root(Window* w) {
  while (w && w->parent && !IsTopLevel(w)) w = w->parent;
  return w;
}

bool IsDescendant(const Window* ancestor, const Window* w) {
  for (const Window* p = w ? w->parent : nullptr; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// Anything under the message root is hidden whatever its style, and so is a chain that ends before
// reaching the desktop. The desktop itself counts as visible.
bool Visible(const Window* w) {
  State& s = St();
  for (; w && w != s.desktop; w = w->parent) {
    if (!(w->style & WS_VISIBLE) || w == s.message_root) return false;
  }
  return w != nullptr;
}

// Tests each window on the way up, so a disabled parent in between counts too. Null gives true.
bool EnabledTree(const Window* w) {
  State& s = St();
  for (; w && w != s.desktop && w != s.message_root; w = w->parent) {
    if (!Enabled(w)) return false;
  }
  return true;
}

RECT ClientRectLocal(const Window* w) {
  // A minimised window is all caption: it has no client area.
  if (w->minimized) return RECT{0, 0, 0, 0};
  LONG cx = (w->rect.right - w->rect.left) - w->insets.left - w->insets.right;
  LONG cy = (w->rect.bottom - w->rect.top) - w->insets.top - w->insets.bottom;
  return RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
}

// Adds position and insets at each level up to the top level. A top level at (100, 100) with
// insets 8 and 31, holding a child at (10, 20) with a border of 1, gives 100 + 8 + 10 + 1 = 119
// and 100 + 31 + 20 + 1 = 152.
POINT ClientOriginScreen(const Window* w) {
  State& s = St();
  POINT p{0, 0};
  for (; w && w != s.desktop && w != s.message_root; w = w->parent) {
    p.x += w->rect.left + w->insets.left;
    p.y += w->rect.top + w->insets.top;
  }
  return p;
}

RECT WindowRectScreen(const Window* w) {
  State& s = St();
  POINT o{0, 0};
  if (w->parent && w->parent != s.desktop && w->parent != s.message_root) {
    o = ClientOriginScreen(w->parent);
  }
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}

POINT ClientOriginInRoot(const Window* w) {
  POINT p{0, 0};
  for (; w && !IsTopLevel(w); w = w->parent) {
    p.x += w->rect.left + w->insets.left;
    p.y += w->rect.top + w->insets.top;
  }
  return p;
}

display::FrameStyle FrameStyleOf(DWORD style, DWORD ex_style, bool owned) {
  display::FrameStyle f;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present; a plain border
  // must not pass for a title bar.
  f.caption = (style & WS_CAPTION) == WS_CAPTION;
  f.sizeable = (style & WS_THICKFRAME) != 0;
  f.border = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0 ||
             (ex_style & WS_EX_DLGMODALFRAME) != 0;
  f.close_box = f.caption && (style & WS_SYSMENU) != 0;
  f.minimize_box = f.close_box && (style & WS_MINIMIZEBOX) != 0;
  f.maximize_box = f.close_box && (style & WS_MAXIMIZEBOX) != 0;
  f.dialog = (owned && (style & WS_POPUP)) || (ex_style & WS_EX_DLGMODALFRAME);
  f.modal = (ex_style & WS_EX_DLGMODALFRAME) != 0;
  f.taskbar = (!owned && !(ex_style & WS_EX_TOOLWINDOW)) || (ex_style & WS_EX_APPWINDOW);
  return f;
}

const display::Image* WindowIconImage(HICON icon) {
  const display::Image* own = gdi::IconImage(icon);
  if (!own) return nullptr;
  return gdi::IconImageFor(icon, own->width * St().display->DeviceScale());
}

display::FrameStyle FrameStyleFor(const Window* w) {
  display::FrameStyle f = FrameStyleOf(w->style, w->ex_style, w->owner != nullptr);
  f.close_enabled = CloseEnabled(w);
  return f;
}

RECT ComputeInsets(DWORD style, DWORD ex_style, bool top_level, bool owned) {
  if (top_level) {
    display::FrameExtents e = St().display->Extents(FrameStyleOf(style, ex_style, owned));
    return RECT{e.left, e.top, e.right, e.bottom};
  }
  // A child's edges are drawn by the child itself (DefWindowProcW's WM_NCPAINT or the control);
  // the core only reserves the space.
  LONG b = 0;
  // One frame is chosen, and the edge styles below add to it. WS_CAPTION contains WS_DLGFRAME, so
  // a captioned child without WS_THICKFRAME takes the dialog frame.
  if (style & WS_THICKFRAME) {
    b += look::kSizingFrame;
  } else if (style & WS_DLGFRAME) {
    b += look::kDialogFrame;
  } else if (style & WS_BORDER) {
    b += look::kBorder;
  }
  if (ex_style & WS_EX_CLIENTEDGE) b += look::kClientEdge;
  if (ex_style & WS_EX_STATICEDGE) b += look::kStaticEdge;
  LONG top = b;
  if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
  return RECT{b, top, b, b};
}

void NotifyParents(Window* child, UINT event, const POINT* screen_pt) {
  State& s = St();
  const bool life = event == WM_CREATE || event == WM_DESTROY;
  // A child's creation and destruction are news to its parent only (so the real one behaves);
  // a click travels on up to the top level.
  std::vector<HWND> chain;
  // The handles are gathered before anything is sent, because a procedure may destroy windows
  // further up the chain. Each is looked up again below and skipped if it is gone.
  for (Window* c = child; c->parent && c->parent != s.desktop && (c->style & WS_CHILD) &&
                          !(c->ex_style & WS_EX_NOPARENTNOTIFY);
       c = c->parent) {
    chain.push_back(c->parent->hwnd);
    if (life) break;
  }
  const WPARAM wparam = MAKEWPARAM(event, life ? LOWORD(child->id) : 0);
  const LPARAM handle = reinterpret_cast<LPARAM>(child->hwnd);
  for (HWND h : chain) {
    Window* p = Find(h);
    if (!p) continue;
    LPARAM lparam = handle;
    if (!life && screen_pt) {
      POINT o = ClientOriginScreen(p);
      lparam = MAKELPARAM(screen_pt->x - o.x, screen_pt->y - o.y);
    }
    Send(p, WM_PARENTNOTIFY, wparam, lparam);
  }
}

display::Display& CurrentDisplay() {
  return *St().display;
}

HWND WindowFromSurface(display::SurfaceId surface) {
  // Windows without a surface hold 0, so a search for 0 could match one of them.
  if (!surface) return nullptr;
  // Only top levels have surfaces.
  for (Window* w : St().desktop->children) {
    if (w->alive && w->surface == surface) return w->hwnd;
  }
  return nullptr;
}

display::SurfaceId SurfaceOfWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->surface : 0;
}

}  // namespace winsys::core
