// Show state, position, size and z-order, and the coordinate conversions.
#include <algorithm>
#include <optional>

#include "core/window.h"
#include "win_events.h"

namespace winsys::core {
namespace {

display::Rect ClientOnScreen(const Window* w) {
  POINT o = ClientOriginScreen(w);
  RECT c = ClientRectLocal(w);
  return display::Rect{o.x, o.y, o.x + c.right, o.y + c.bottom};
}

bool SameRect(const display::Rect& a, const display::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void Restack(Window* w, HWND insert_after) {
  Window* parent = w->parent;
  Unlink(w);
  if (insert_after == HWND_BOTTOM) {
    LinkBottom(parent, w);
    return;
  }
  Window* after = nullptr;
  if (insert_after != HWND_TOP && insert_after != HWND_TOPMOST && insert_after != HWND_NOTOPMOST) {
    after = Find(insert_after);
  }
  if (after && after != w && after->parent == parent) {
    LinkBelow(after, w);
  } else {
    LinkTop(parent, w);
  }
}

// Owned windows stay above their owner.
void RaiseWithOwned(Window* top) {
  State& s = St();
  Restack(top, HWND_TOP);
  std::vector<Window*> owned;
  for (Window* t : s.desktop->children) {
    if (t->owner == top) owned.push_back(t);
  }
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) RaiseWithOwned(*it);
}

// ShowWindow(SW_HIDE) hands the focus to the parent and the activation to another window;
// SetWindowPos(SWP_HIDEWINDOW) leaves both where they are.
void HideEffects(Window* w) {
  State& s = St();
  if (!IsTopLevel(w)) {
    if (s.focus && (s.focus == w || IsDescendant(w, s.focus))) SetFocus(w->parent->hwnd);
    return;
  }
  if (s.active == w) ActivateOther(w);
}

constexpr UINT kKeepAll = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

// What a position change does, worked out once WM_WINDOWPOSCHANGING has had its say.
struct PosChange {
  UINT flags = 0;  // as WM_WINDOWPOSCHANGING left them
  RECT now{};      // the new window rectangle
  bool moved = false;
  bool sized = false;
  bool showing = false;
  bool hiding = false;
  bool restacked = false;
  bool top_level = false;
  RECT was{};  // the window rectangle before the change
  bool was_visible = false;
};

PosChange Measure(const Window* w, const WINDOWPOS& wp) {
  PosChange c;
  c.flags = wp.flags;
  RECT old = w->rect;
  c.was = old;
  c.was_visible = (w->style & WS_VISIBLE) != 0;
  c.now = old;
  if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&c.now, wp.x - old.left, wp.y - old.top);
  if (!(wp.flags & SWP_NOSIZE)) {
    c.now.right = c.now.left + std::max(0, wp.cx);
    c.now.bottom = c.now.top + std::max(0, wp.cy);
  }
  c.moved = c.now.left != old.left || c.now.top != old.top;
  c.sized = (c.now.right - c.now.left) != (old.right - old.left) ||
            (c.now.bottom - c.now.top) != (old.bottom - old.top);
  bool visible = w->style & WS_VISIBLE;
  c.showing = (wp.flags & SWP_SHOWWINDOW) && !visible;
  c.hiding = (wp.flags & SWP_HIDEWINDOW) && visible;
  c.top_level = IsTopLevel(w);
  return c;
}

// The style may have changed the non-client area (a child's border, a top level's frame): asks
// the window again, and counts a new frame as a size change. False if the window went.
bool AskFrame(HWND hwnd, WINDOWPOS& wp, PosChange& c) {
  Window* w = Find(hwnd);
  RECT was = w->insets;
  if (!AskClientArea(w, c.now, &wp)) return false;
  w = Find(hwnd);
  if (!EqualRect(&was, &w->insets)) c.sized = true;
  return true;
}

// The new rectangle, z-order and visibility.
void Apply(Window* w, const WINDOWPOS& wp, PosChange& c) {
  w->rect = c.now;
  Refile(w);
  if (!w->maximized && !w->minimized) w->normal_rect = c.now;
  if (!(c.flags & SWP_NOZORDER)) {
    if (c.top_level && (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST)) {
      RaiseWithOwned(w);
    } else {
      Restack(w, wp.hwndInsertAfter);
    }
    c.restacked = true;
  }
  if (c.showing) w->style |= WS_VISIBLE;
  if (c.hiding) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
}

// A top level repaints what grew or appeared; a child repaints where it was and where it is.
void Invalidate(Window* w, const PosChange& c) {
  if (c.flags & SWP_NOREDRAW) return;  // the caller repaints by itself
  if (c.top_level) {
    if (c.sized || c.showing) InvalidateTree(w);
  } else if (c.moved || c.sized || c.showing || c.hiding || c.restacked ||
             (c.flags & SWP_FRAMECHANGED)) {
    InvalidateChildChange(w, c.was, c.was_visible);
  }
}

// What follows the change: the activation, the display, and the frame and background of a window
// now on screen. False if the window went meanwhile.
bool Settle(HWND hwnd, const PosChange& c) {
  State& s = St();
  Window* w = Find(hwnd);
  bool activate = c.top_level && !(c.flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) &&
                  w->parent == s.desktop;
  if (activate && s.active != w) {
    Activate(w, WA_ACTIVE, true);
    if (!(w = Find(hwnd))) return false;
  }
  if (c.top_level && !w->defer_sync) SyncDisplay(w, activate);
  // Only what is now on screen is drawn; a child of a hidden parent waits for it.
  if (c.showing && !(c.flags & SWP_NOREDRAW) && Visible(w)) {
    EraseNow(w);
    if (!Find(hwnd)) return false;
  }
  return true;
}

// What WM_WINDOWPOSCHANGED reports is what changed, whatever was asked.
void ReportChanged(Window* w, WINDOWPOS& wp, const PosChange& c) {
  wp.flags = c.moved ? (wp.flags & ~SWP_NOMOVE) : (wp.flags | SWP_NOMOVE);
  wp.flags = c.sized ? (wp.flags & ~SWP_NOSIZE) : (wp.flags | SWP_NOSIZE);
  if (!c.showing) wp.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  if (!c.hiding) wp.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
  wp.x = c.now.left;
  wp.y = c.now.top;
  wp.cx = c.now.right - c.now.left;
  wp.cy = c.now.bottom - c.now.top;
  if (c.moved || c.sized) w->size_sent = true;
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// SW_SHOWDEFAULT asks for the starter's show state: the first top level shown with it takes that
// state; any other command is the application's own choice and stands. Without a starter's state,
// or once it was used, SW_SHOWDEFAULT shows normally.
int ResolveShowDefault(State& s, bool top_level, int cmd) {
  if (cmd == SW_SHOWDEFAULT && top_level && !s.startup_used) {
    s.startup_used = true;
    if (s.startup_has) cmd = s.startup_show;
  }
  return cmd == SW_SHOWDEFAULT ? SW_SHOWNORMAL : cmd;
}

// What a show command asks of a top level: its state, and whether it takes the activation or
// hands it on.
struct ShowPlan {
  enum class Target { kKeep, kNormal, kMin, kMax } target = Target::kKeep;
  bool activate = true;
  bool activate_other = false;
};

ShowPlan PlanFor(const Window* w, int cmd) {
  using Target = ShowPlan::Target;
  switch (cmd) {
    case SW_SHOWNORMAL:
      return {Target::kNormal};
    case SW_RESTORE:
      return {(w->minimized && w->maximized) ? Target::kMax : Target::kNormal};
    case SW_SHOWNOACTIVATE:
      return {Target::kNormal, false};
    case SW_SHOWNA:
      return {Target::kKeep, false};
    case SW_SHOWMINIMIZED:
      return {Target::kMin};
    case SW_MINIMIZE:
      return {Target::kMin, false, true};
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return {Target::kMin, false};
    case SW_SHOWMAXIMIZED:
      return {Target::kMax};
    default:  // SW_SHOW
      return {};
  }
}

void Hide(HWND hwnd) {
  Send(Find(hwnd), WM_SHOWWINDOW, FALSE, 0);
  if (!Find(hwnd)) return;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kKeepAll | SWP_HIDEWINDOW);
  if (Window* w = Find(hwnd)) HideEffects(w);
}

// A child has no show state of its own: it is shown, no more.
void ShowChild(HWND hwnd) {
  Send(Find(hwnd), WM_SHOWWINDOW, TRUE, 0);
  if (!Find(hwnd)) return;
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kKeepAll | SWP_SHOWWINDOW);
}

// Where a minimised top level sits: off every screen, as large as the system's minimised size.
RECT MinimisedRect() {
  constexpr LONG kOff = -32000;
  return RECT{kOff, kOff, kOff + GetSystemMetrics(SM_CXMINIMIZED),
              kOff + GetSystemMetrics(SM_CYMINIMIZED)};
}

// The maximised rectangle, as WM_GETMINMAXINFO leaves it; false if the window went.
bool MaximisedRect(HWND hwnd, RECT* out) {
  MINMAXINFO mmi;
  FillMinMaxInfo(&mmi);
  Send(Find(hwnd), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  *out = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
              mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
  return Find(hwnd) != nullptr;
}

// The rectangle of the state the plan asks for, with the state set, when the state changes;
// null when it stays. Leaving the minimised state asks WM_QUERYOPEN first: a window that refuses
// stays as it is (`refused`). False if the window went.
bool EnterState(HWND hwnd, ShowPlan::Target target, std::optional<RECT>* to, bool* refused) {
  using Target = ShowPlan::Target;
  Window* w = Find(hwnd);
  if (w->minimized && (target == Target::kNormal || target == Target::kMax)) {
    *refused = !Send(w, WM_QUERYOPEN, 0, 0);
    if (!(w = Find(hwnd))) return false;
    if (*refused) return true;
  }
  switch (target) {
    case Target::kMax: {
      if (w->maximized && !w->minimized) return true;
      RECT r;
      if (!MaximisedRect(hwnd, &r)) return false;
      w = Find(hwnd);
      w->maximized = true;
      w->minimized = false;
      *to = r;
      return true;
    }
    case Target::kMin:
      if (w->minimized) return true;
      // A maximised window stays so underneath, to be restored maximised.
      w->minimized = true;
      *to = MinimisedRect();
      return true;
    case Target::kNormal:
      if (!w->minimized && !w->maximized) return true;
      w->minimized = false;
      w->maximized = false;
      *to = w->normal_rect;
      return true;
    case Target::kKeep:
      return true;
  }
  return true;
}

// The show's activation when the position change did not take it: an inactive window takes it,
// SW_MINIMIZE hands it on, and an active window below others comes to the top.
void ActivateShown(Window* w, const ShowPlan& plan) {
  State& s = St();
  if (plan.activate && s.active != w && Enabled(w)) {
    Activate(w, WA_ACTIVE, true);
  } else if (plan.activate_other && s.active == w) {
    ActivateOther(w);
  } else if (plan.activate && s.active == w && !AtTop(w)) {
    // The display hears of the raise as the activation it is; not while minimised, where a
    // display could take activating for restoring.
    if (w->surface && !w->minimized && !s.from_display) s.display->Activate(w->surface);
    SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// The state, then one position change that shows, moves and sizes the window at once (taking
// the activation inside it), WM_SIZE and WM_MOVE if nothing sent them yet, the activation; the
// display hears the outcome once, at the end. WM_SHOWWINDOW comes just before the position
// change that shows a hidden window, except for a window created minimised or maximised.
void ShowTopLevel(HWND hwnd, const ShowPlan& plan, bool creating) {
  State& s = St();
  using Target = ShowPlan::Target;
  Window* w = Find(hwnd);
  w->defer_sync = true;
  std::optional<RECT> to;
  bool refused = false;
  if (!EnterState(hwnd, plan.target, &to, &refused) || !(w = Find(hwnd))) return;
  bool hidden = !(w->style & WS_VISIBLE);
  bool state_command = plan.target == Target::kMin || plan.target == Target::kMax;
  if (hidden && !(creating && state_command)) {
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Find(hwnd))) return;
  }
  if (hidden || to || refused) {
    bool take = plan.activate && s.active != w && Enabled(w);
    UINT flags = SWP_NOZORDER | (take ? 0 : SWP_NOACTIVATE);
    if (hidden || (to && state_command)) flags |= SWP_SHOWWINDOW;
    RECT r = to.value_or(w->rect);
    if (!to) flags |= SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    if (!(w = Find(hwnd))) return;
  }
  if (!w->size_sent) {
    SendSizeAndMove(w);
    if (!(w = Find(hwnd))) return;
  }
  ActivateShown(w, plan);
  if ((w = Find(hwnd))) {
    w->defer_sync = false;
    SyncDisplay(w, plan.activate);
  }
}

BOOL Show(HWND hwnd, int cmd, bool creating) {
  Window* w = LookupChangeable(hwnd);
  if (!w) return FALSE;
  if (cmd < SW_HIDE || cmd > SW_FORCEMINIMIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = St();
  bool was_visible = (w->style & WS_VISIBLE) != 0;
  bool top_level = w->parent == s.desktop;
  cmd = ResolveShowDefault(s, top_level, cmd);
  if (cmd == SW_HIDE) {
    if (was_visible) Hide(hwnd);
  } else if (!top_level) {
    if (!was_visible) ShowChild(hwnd);
  } else {
    ShowTopLevel(hwnd, PlanFor(w, cmd), creating);
  }
  return was_visible;
}

}  // namespace

void ShowAtCreation(HWND hwnd, int cmd) {
  Show(hwnd, cmd, true);
}

void SyncDisplay(Window* top, bool activate) {
  if (!top->surface) return;
  State& s = St();
  display::ShowState state = !(top->style & WS_VISIBLE) ? display::ShowState::kHidden
                             : top->minimized           ? display::ShowState::kMinimized
                             : top->maximized           ? display::ShowState::kMaximized
                                                        : display::ShowState::kNormal;
  // A minimised window's place is ours alone; the display keeps the one to restore to.
  display::Rect client = ClientOnScreen(top);
  bool geometry = !top->minimized && !SameRect(client, top->told_client);
  bool show = state != top->told_state;
  if (!top->minimized) top->told_client = client;
  top->told_state = state;
  if (s.from_display) return;
  if (geometry) s.display->SetGeometry(top->surface, client);
  if (show) s.display->SetShowState(top->surface, state, activate);
}

void FillMinMaxInfo(MINMAXINFO* mmi) {
  State& s = St();
  display::Rect work = s.display->WorkArea();
  display::Rect screen = s.display->PrimaryScreen();
  *mmi = MINMAXINFO{};
  mmi->ptMaxSize = POINT{work.Width(), work.Height()};
  mmi->ptMaxPosition = POINT{work.left, work.top};
  mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  mmi->ptMaxTrackSize = POINT{screen.Width() + 16, screen.Height() + 16};
}

bool AskClientArea(Window* w, const RECT& window, WINDOWPOS* changing) {
  HWND h = w->hwnd;
  RECT client = window;
  if (!changing) {
    Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  } else {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = window;
    p.rgrc[1] = w->rect;
    p.rgrc[2] = RECT{w->rect.left + w->insets.left, w->rect.top + w->insets.top,
                     w->rect.right - w->insets.right, w->rect.bottom - w->insets.bottom};
    p.lppos = changing;
    Send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    client = p.rgrc[0];
  }
  if (!(w = Find(h))) return false;
  if (IsTopLevel(w)) {
    // A top level's frame is drawn by the display, whose thickness stands whatever the answer.
    w->insets = ComputeInsets(w->style, w->ex_style, true, w->owner != nullptr);
  } else {
    w->insets = RECT{std::max<LONG>(0, client.left - window.left),
                     std::max<LONG>(0, client.top - window.top),
                     std::max<LONG>(0, window.right - client.right),
                     std::max<LONG>(0, window.bottom - client.bottom)};
  }
  return true;
}

void SendSizeAndMove(Window* w) {
  HWND h = w->hwnd;
  w->size_sent = true;
  RECT c = ClientRectLocal(w);
  WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  Send(w, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
  if (!(w = Find(h))) return;
  POINT o = IsTopLevel(w) ? ClientOriginScreen(w)
                          : POINT{w->rect.left + w->insets.left, w->rect.top + w->insets.top};
  Send(w, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = LookupChangeable(hwnd);
  if (!w) return FALSE;
  WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = Find(hwnd))) return FALSE;
  }
  PosChange c = Measure(w, wp);
  if ((c.flags & SWP_FRAMECHANGED) && !AskFrame(hwnd, wp, c)) return FALSE;
  w = Find(hwnd);
  Apply(w, wp, c);
  Invalidate(w, c);
  if (c.showing || c.hiding) {
    winsys::win_events::NotifyWinEvent(c.showing ? winsys::win_events::kObjectShow : winsys::win_events::kObjectHide,
                               hwnd);
    if (!Find(hwnd)) return TRUE;
  }
  if (!Settle(hwnd, c)) return TRUE;
  ReportChanged(Find(hwnd), wp, c);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  return Show(hwnd, cmd, false);
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && Visible(w);
}

BOOL WINAPI IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->minimized;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->maximized && !w->minimized;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rc) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rc = WindowRectScreen(w);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rc) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rc = ClientRectLocal(w);
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt) {
  Window* w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginScreen(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt) {
  Window* w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginScreen(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* f = Lookup(from);
    if (!f) return 0;
    a = ClientOriginScreen(f);
  }
  if (to) {
    Window* t = Lookup(to);
    if (!t) return 0;
    b = ClientOriginScreen(t);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD ex_style) {
  if (!rc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool top_level = !(style & WS_CHILD);
  if (top_level && !(style & WS_POPUP)) style |= WS_CAPTION;
  RECT in = ComputeInsets(style, ex_style, top_level, false);
  rc->left -= in.left;
  rc->top -= in.top;
  rc->right += in.right;
  rc->bottom += in.bottom;
  if (menu) rc->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}

HWND WINAPI WindowFromPoint(POINT pt) {
  State& s = St();
  for (Window* t : s.desktop->children) {
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    RECT r = WindowRectScreen(t);
    if (!PtInRect(&r, pt)) continue;
    LRESULT hit;
    Window* w = HitChild(t, pt, &hit);
    return w ? w->hwnd : nullptr;
  }
  return nullptr;
}

HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) {
  Window* p = Lookup(parent);
  if (!p) return nullptr;
  RECT c = ClientRectLocal(p);
  if (!PtInRect(&c, pt)) return nullptr;
  for (Window* child : p->children) {
    if (PtInRect(&child->rect, pt)) return child->hwnd;
  }
  return parent;
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  if (!placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *placement = WINDOWPLACEMENT{};
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->showCmd = w->minimized   ? SW_SHOWMINIMIZED
                       : w->maximized ? SW_SHOWMAXIMIZED
                                      : SW_SHOWNORMAL;
  if (w->minimized && w->maximized) placement->flags |= WPF_RESTORETOMAXIMIZED;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  RECT normal = (w->minimized || w->maximized) ? w->normal_rect : w->rect;
  // A top level's normal position is in workspace coordinates (from the work area's corner),
  // unless it is a tool window; a child's is in its parent's client coordinates.
  if (IsTopLevel(w) && !(w->ex_style & WS_EX_TOOLWINDOW)) {
    display::Rect work = St().display->WorkArea();
    OffsetRect(&normal, -work.left, -work.top);
  }
  placement->rcNormalPosition = normal;
  return TRUE;
}
