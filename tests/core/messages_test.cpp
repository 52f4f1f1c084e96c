// Message order of creation and destruction, sent versus posted messages, the queue's priorities,
// timers and posting from another thread.
#include <array>
#include <functional>
#include <thread>

#include "core_fixture.h"

namespace core_test {
namespace {

using MessagesTest = CoreTest;

// Dispatches until the queue is dry, including the paints owed for windows just shown, so that a
// later check sees only what the test itself queues. PeekMessageW does not block, so an empty
// queue ends the loop.
void Drain() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST_F(MessagesTest, ChildCreationSendsNcCreateCreateSizeMoveBeforeReturning) {
  // Created directly and without WS_VISIBLE, because the first half of the test needs a top level
  // that has never been shown.
  HWND top = CreateWindowExW(0, kRecording, AsWide(u"T"), WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
  // An overlapped window waits for its first ShowWindow for WM_SIZE and WM_MOVE.
  EXPECT_EQ(Sequence(top),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
  Log().clear();
  HWND child = Child(top, 5, 5, 50, 50, kRecording, WS_CHILD);
  // The child is hidden as well, yet unlike the top level it gets WM_SIZE and WM_MOVE while it is
  // being created.
  EXPECT_EQ(Sequence(child),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  auto size = Received(child, WM_SIZE);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].lparam, MAKELPARAM(50, 50));
  Log().clear();
  ShowWindow(top, SW_SHOWNORMAL);
  auto seq = Sequence(top);
  // Only the counts and the first message are pinned, which leaves room for other messages in
  // between.
  EXPECT_EQ(std::count(seq.begin(), seq.end(), WM_SIZE), 1);
  EXPECT_EQ(std::count(seq.begin(), seq.end(), WM_MOVE), 1);
  EXPECT_EQ(seq.front(), static_cast<UINT>(WM_SHOWWINDOW));
}

// WM_NCCALCSIZE at creation (a RECT) and on SWP_FRAMECHANGED (NCCALCSIZE_PARAMS): what the window
// answers is its client area; DefWindowProcW's answer is the one the style asks for.
struct CalcSeen {
  // FALSE when lParam was a plain RECT, TRUE when it was an NCCALCSIZE_PARAMS. The old rectangles
  // and pos_flags are filled only in the second case.
  WPARAM wparam = 0;
  RECT proposed{}, old_window{}, old_client{};
  UINT pos_flags = 0;
};
// Overwritten by each WM_NCCALCSIZE that CalcProc gets, so a test resets it just before the call
// it wants to examine and reads it straight after.
CalcSeen g_calc;

// RECT has no operator==, while arrays compare with EXPECT_EQ and print their four edges on
// failure.
std::array<LONG, 4> Edges(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}
LONG g_custom_edge = 0;  // the non-client edge the window claims, 0 to leave it to DefWindowProcW

// Records what WM_NCCALCSIZE proposes, then either lets DefWindowProcW answer or shrinks the
// rectangle itself. The answer is whatever is left in the rectangle lParam points to.
LRESULT CALLBACK CalcProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_NCCALCSIZE) return DefWindowProcW(h, m, w, l);
  RECT* r = reinterpret_cast<RECT*>(l);
  g_calc.wparam = w;
  // With wParam TRUE the first rectangle is the proposed window, the second the old window and the
  // third the old client area. Pointing r at the first lets the code below serve both layouts.
  if (w) {
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
    r = &p->rgrc[0];
    g_calc.old_window = p->rgrc[1];
    g_calc.old_client = p->rgrc[2];
    g_calc.pos_flags = p->lppos->flags;
  }
  // The copy has to be taken here, since DefWindowProcW and InflateRect both edit the rectangle in
  // place.
  g_calc.proposed = *r;
  if (!g_custom_edge) return DefWindowProcW(h, m, w, l);
  // Negative amounts shrink: with an edge of 5, {10,20,70,60} becomes {15,25,65,55}, a client area
  // 50 wide.
  InflateRect(r, -g_custom_edge, -g_custom_edge);
  return 0;
}

TEST_F(MessagesTest, NcCalcSizeDecidesTheClientArea) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = CalcProc;
  wc.lpszClassName = AsWide(u"CalcClass");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND top = TopLevel(0, 0, 300, 200);
  struct Case {
    DWORD style;
    LONG custom_edge;
    LONG client_cx;
  };
  // For a window 60 wide, no border leaves 60 and WS_BORDER takes one pixel from each side,
  // leaving 58. The custom edge takes five from each side, leaving 50; the border then counts for
  // nothing because DefWindowProcW is not asked.
  for (Case c : {Case{WS_CHILD, 0, 60}, Case{WS_CHILD | WS_BORDER, 0, 58},
                 Case{WS_CHILD | WS_BORDER, 5, 50}}) {
    // Both globals must be set before the window is created, because WM_NCCALCSIZE is sent from
    // inside CreateWindowExW.
    g_custom_edge = c.custom_edge;
    g_calc = CalcSeen{};
    HWND child = CreateWindowExW(0, AsWide(u"CalcClass"), nullptr, c.style, 10, 20, 60, 40, top,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(g_calc.wparam, static_cast<WPARAM>(FALSE));
    // The proposal is the whole window in its parent's client coordinates: 10 + 60 = 70 and 20 +
    // 40 = 60, with no border taken off yet.
    EXPECT_EQ(Edges(g_calc.proposed), (Edges(RECT{10, 20, 70, 60})));
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, c.client_cx) << "style " << c.style << " edge " << c.custom_edge;
    DestroyWindow(child);
  }

  // A frame change asks again, with the position change and the old rectangles.
  g_custom_edge = 0;
  HWND child = CreateWindowExW(0, AsWide(u"CalcClass"), nullptr, WS_CHILD, 10, 20, 60, 40, top,
                               nullptr, nullptr, nullptr);
  SetWindowLongPtrW(child, GWL_STYLE, WS_CHILD | WS_BORDER);
  // Reset after the style change, so that what is recorded can only come from the SetWindowPos
  // call below.
  g_calc = CalcSeen{};
  // Nothing moves, resizes or restacks; SWP_FRAMECHANGED alone makes the window work out its
  // client area again under the new style.
  SetWindowPos(child, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  EXPECT_EQ(g_calc.wparam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(Edges(g_calc.proposed), (Edges(RECT{10, 20, 70, 60})));
  EXPECT_EQ(Edges(g_calc.old_window), (Edges(RECT{10, 20, 70, 60})));
  // The old client area still equals the whole window, because the window was created without a
  // border.
  EXPECT_EQ(Edges(g_calc.old_client), (Edges(RECT{10, 20, 70, 60})));
  EXPECT_TRUE(g_calc.pos_flags & SWP_FRAMECHANGED);
  RECT client;
  GetClientRect(child, &client);
  // The new border takes one pixel from each side: 60 - 2 = 58 and 40 - 2 = 38.
  EXPECT_EQ(Edges(client), (Edges(RECT{0, 0, 58, 38})));
}

// A child's parent hears of its creation (after its WM_MOVE, before it is shown), of its
// destruction (first of all) and of clicks in it; WS_EX_NOPARENTNOTIFY keeps it quiet.
TEST_F(MessagesTest, ParentHearsOfItsChildsLifeAndClicks) {
  HWND top = TopLevel(100, 100, 300, 200);
  // The ids 7 and 9 are there to be recognised in the high word of WM_PARENTNOTIFY's wParam.
  HWND middle = Child(top, 10, 10, 200, 150, kRecording, WS_CHILD | WS_VISIBLE, 7);
  Log().clear();
  HWND child = Child(middle, 20, 30, 50, 40, kRecording, WS_CHILD | WS_VISIBLE, 9);
  // Three windows in a chain share one log. Filtering it by message but not by window also shows
  // that the top level hears nothing of its grandchild's creation.
  std::vector<std::pair<HWND, UINT>> order;
  for (const Logged& l : Log()) {
    if (l.msg == WM_MOVE || l.msg == WM_PARENTNOTIFY || l.msg == WM_SHOWWINDOW) {
      order.emplace_back(l.hwnd, l.msg);
    }
  }
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                       {child, WM_MOVE}, {middle, WM_PARENTNOTIFY}, {child, WM_SHOWWINDOW}}))
      << "creation is news to the parent only";
  auto created = Received(middle, WM_PARENTNOTIFY);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].wparam, MAKEWPARAM(WM_CREATE, 9));
  EXPECT_EQ(created[0].lparam, reinterpret_cast<LPARAM>(child));

  Log().clear();
  // The point is in the child's client area. Each ancestor gets it in its own coordinates: 25 + 20
  // = 45 and 35 + 30 = 65 for the middle window, then 10 more each way, 55 and 75, for the top
  // level.
  POINT at{25, 35};
  ClientToScreen(child, &at);
  desktop_->MoveMouse(at.x, at.y);
  desktop_->MouseButton(winsys::display::MouseButton::kRight, true);
  desktop_->MouseButton(winsys::display::MouseButton::kRight, false);
  desktop_->RunUntilIdle();
  auto clicked_middle = Received(middle, WM_PARENTNOTIFY);
  auto clicked_top = Received(top, WM_PARENTNOTIFY);
  // A click, unlike creation, is reported to every ancestor. One notification each means that the
  // release is not reported, only the press.
  ASSERT_EQ(clicked_middle.size(), 1u);
  ASSERT_EQ(clicked_top.size(), 1u);
  EXPECT_EQ(LOWORD(clicked_middle[0].wparam), WM_RBUTTONDOWN);
  EXPECT_EQ(clicked_middle[0].lparam, MAKELPARAM(45, 65)) << "in the receiver's client area";
  EXPECT_EQ(clicked_top[0].lparam, MAKELPARAM(55, 75));

  Log().clear();
  DestroyWindow(child);
  ASSERT_FALSE(Log().empty());
  // The very first entry in the log is checked, so the parent is told before the child hears even
  // of being hidden.
  EXPECT_EQ(Log()[0].hwnd, middle);
  EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_PARENTNOTIFY));
  EXPECT_EQ(Log()[0].wparam, MAKEWPARAM(WM_DESTROY, 9));
  EXPECT_EQ(Log()[0].lparam, reinterpret_cast<LPARAM>(child));

  Log().clear();
  HWND quiet = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kRecording, nullptr, WS_CHILD | WS_VISIBLE, 0,
                               0, 10, 10, middle, nullptr, nullptr, nullptr);
  DestroyWindow(quiet);
  // Covers the creation and the destruction together, since the log was cleared before both.
  EXPECT_TRUE(Received(middle, WM_PARENTNOTIFY).empty());
}

// DestroyWindow hides a visible window before WM_DESTROY: a child hears WM_SHOWWINDOW(FALSE)
// first, a top level only the position change.
TEST_F(MessagesTest, DestroyingAVisibleWindowHidesItFirst) {
  HWND top = TopLevel(0, 0, 300, 200);
  HWND child = Child(top, 5, 5, 50, 50);
  // The child has to go first: destroying the top level would take the child with it and leave
  // nothing to test.
  for (HWND h : {child, top}) {
    Log().clear();
    DestroyWindow(h);
    std::vector<UINT> seen;
    for (UINT m : Sequence(h)) {
      if (m == WM_SHOWWINDOW || m == WM_WINDOWPOSCHANGING || m == WM_WINDOWPOSCHANGED ||
          m == WM_DESTROY) {
        seen.push_back(m);
      }
    }
    std::vector<UINT> hidden{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_DESTROY};
    if (h == child) {
      // Both windows share the same expected tail; only the child has WM_SHOWWINDOW put in front
      // of it.
      hidden.insert(hidden.begin(), WM_SHOWWINDOW);
      EXPECT_EQ(Received(h, WM_SHOWWINDOW)[0].wparam, static_cast<WPARAM>(FALSE));
    }
    EXPECT_EQ(seen, hidden) << (h == child ? "child" : "top level");
  }
}

TEST_F(MessagesTest, CreateStructCarriesTheArguments) {
  // Static because a lambda used as a window procedure cannot capture, so it reaches only
  // variables with static storage.
  static CREATESTRUCTW seen;
  static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Copies the structure, since lParam is good only while the message is being handled.
    if (m == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCTW*>(l);
    return DefWindowProcW(h, m, w, l);
  };
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = AsWide(u"CoreTestCreateStruct");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  int param = 42;
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, AsWide(u"Name"), WS_POPUP, 1, 2, 3,
                           4, nullptr, nullptr, nullptr, &param);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 1);
  EXPECT_EQ(seen.y, 2);
  EXPECT_EQ(seen.cx, 3);
  EXPECT_EQ(seen.cy, 4);
  // Masked, so that other extended style bits on the window do not matter.
  EXPECT_EQ(seen.dwExStyle & WS_EX_TOOLWINDOW, static_cast<DWORD>(WS_EX_TOOLWINDOW));
  WCHAR text[16];
  // The returned length leaves out the terminating null: 4 for "Name".
  EXPECT_EQ(GetWindowTextW(h, text, 16), 4);
  EXPECT_EQ(std::u16string(AsUtf16(text)), u"Name");
}

TEST_F(MessagesTest, RefusingCreationDestroysTheWindowAndFails) {
  struct Case {
    UINT refuse_at;
    LRESULT result;
  };
  // The two messages refuse in different ways: WM_NCCREATE by returning FALSE, WM_CREATE by
  // returning -1.
  for (Case c : {Case{WM_NCCREATE, FALSE}, Case{WM_CREATE, -1}}) {
    static Case current;
    // Set before CreateWindowExW, which sends the message to be refused before it returns.
    current = c;
    static std::vector<UINT> got;
    got.clear();
    static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      got.push_back(m);
      if (m == current.refuse_at) return current.result;
      return DefWindowProcW(h, m, w, l);
    };
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = AsWide(u"CoreTestRefuse");
    ASSERT_NE(RegisterClassExW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), static_cast<UINT>(WM_NCDESTROY)) << "refused at " << c.refuse_at;
    // A class cannot be unregistered while a window of it exists, so success here shows that the
    // refused window is gone. It also frees the name for the next case to register again.
    EXPECT_TRUE(UnregisterClassW(wc.lpszClassName, nullptr)) << "a window was left behind";
  }
}

TEST_F(MessagesTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND top = TopLevel(0, 0, 200, 200);
  HWND a = Child(top, 0, 0, 10, 10);
  HWND a1 = Child(a, 0, 0, 5, 5);
  HWND b = Child(top, 20, 0, 10, 10);
  // For a WS_POPUP window the parent argument names an owner, so this one is not among the top
  // level's children.
  HWND owned =
      CreateWindowExW(0, kRecording, nullptr, WS_POPUP, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  Log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Logged& l : Log()) {
    if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) order.emplace_back(l.hwnd, l.msg);
  }
  // WM_DESTROY goes down the tree while the children still exist, and WM_NCDESTROY comes back up:
  // a1 before a, and the top level last.
  std::vector<std::pair<HWND, UINT>> expected{
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY},  // owned windows go first
      {top, WM_DESTROY},   {a, WM_DESTROY},       {a1, WM_DESTROY},  {b, WM_DESTROY},
      {a1, WM_NCDESTROY},  {a, WM_NCDESTROY},     {b, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {top, a, a1, b, owned}) EXPECT_FALSE(IsWindow(h));
  // Neither the focus nor the activation may go on naming a destroyed window.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Handlers that destroy or create windows while a tree is being destroyed: every window of the
// tree, and any made meanwhile, hears one WM_NCDESTROY and nothing after it, none hears
// WM_DESTROY twice, and no record is left behind (live or waiting to be freed).
struct DestroyReentry {
  const char* name;
  int at;  // the child (index; -1: the grandchild) whose handler acts
  UINT msg;
  int target;  // the child to destroy (-1: the grandchild, -2: the top level, -3: create one)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the raw bytes of the parameter.
void PrintTo(const DestroyReentry& c, std::ostream* os) {
  *os << c.name;
}

class DestroyReentryTest : public CoreTest, public ::testing::WithParamInterface<DestroyReentry> {};

// Destroys a top level with 40 children and a grandchild while one chosen handler destroys or
// creates windows in the middle of it. The shared log is then checked window by window, and the
// window counts last.
TEST_P(DestroyReentryTest, LeavesEveryWindowDestroyedOnce) {
  static std::function<void(HWND, UINT)> act;
  // Logged as WM_NCDESTROY's handler returns: nothing may reach the window after it.
  static constexpr UINT kNcDestroyReturned = WM_APP + 1;
  // Logs first, then acts, then calls DefWindowProcW, so messages caused by the action come after
  // the one that triggered it.
  static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    Log().push_back(Logged{h, m, w, l});
    if (act) act(h, m);
    LRESULT r = DefWindowProcW(h, m, w, l);
    if (m == WM_NCDESTROY) Log().push_back(Logged{h, kNcDestroyReturned, 0, 0});
    return r;
  };
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.lpszClassName = AsWide(u"CoreTestDestroyReentry");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  // Taken before the tree is built, so windows that already exist do not disturb the comparison at
  // the end.
  const size_t live_before = winsys::testing::LiveWindowCount();
  HWND top = TopLevel(0, 0, 400, 300, wc.lpszClassName);
  std::vector<HWND> kids;  // enough for the parent to file them in its grid
  // Ten to a row and 20 pixels apart: child 37 goes to x = 7 * 20 = 140, y = 3 * 20 = 60.
  for (int i = 0; i < 40; ++i) {
    kids.push_back(Child(top, (i % 10) * 20, (i / 10) * 20, 10, 10, wc.lpszClassName));
    SetWindowTextW(kids.back(), AsWide(u"a caption longer than a short string holds"));
    SetWindowLongPtrW(kids.back(), sizeof(LONG_PTR), i);
  }
  HWND grandchild = Child(kids[5], 0, 0, 5, 5, wc.lpszClassName);
  // Turns the codes in DestroyReentry into windows. -3 must not get here, as it would index the
  // vector; the action handles it first.
  auto pick = [&](int i) { return i == -1 ? grandchild : i == -2 ? top : kids[i]; };
  const DestroyReentry c = GetParam();
  std::vector<HWND> made;
  bool acted = false;
  act = [&](HWND h, UINT m) {
    if (acted || h != pick(c.at) || m != c.msg) return;
    // Set before anything is done, because DestroyWindow sends messages that come back through
    // this same function.
    acted = true;
    if (c.target == -3) {
      // One window goes under the dying top level and one under the window whose handler is
      // running. Both must be torn down with the rest, so they join the checks below.
      made.push_back(Child(top, 0, 0, 5, 5, wc.lpszClassName));
      made.push_back(Child(h, 0, 0, 5, 5, wc.lpszClassName));
    } else {
      // Must succeed even when the target is already being destroyed, as when child 3 destroys the
      // top level.
      EXPECT_TRUE(DestroyWindow(pick(c.target)));
    }
  };
  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  // The action refers to locals of this test, while the static that holds it outlives them, so it
  // is emptied before they go.
  act = nullptr;
  EXPECT_TRUE(acted);
  std::vector<HWND> all = kids;
  all.insert(all.end(), {top, grandchild});
  all.insert(all.end(), made.begin(), made.end());
  for (HWND h : all) {
    EXPECT_FALSE(IsWindow(h));
    auto seq = Sequence(h);
    EXPECT_EQ(std::count(seq.begin(), seq.end(), WM_NCDESTROY), 1) << h;
    ASSERT_FALSE(seq.empty());
    // Had any message reached the window after its last handler returned, that message would be at
    // the end instead of the marker.
    EXPECT_EQ(seq.back(), kNcDestroyReturned) << h;
    // At most one, because a window created during the teardown need not hear WM_DESTROY. The
    // original children must hear exactly one, which is checked next.
    EXPECT_LE(std::count(seq.begin(), seq.end(), WM_DESTROY), 1) << h;
  }
  for (HWND h : kids) EXPECT_EQ(Received(h, WM_DESTROY).size(), 1u) << h;
  EXPECT_EQ(winsys::testing::LiveWindowCount(), live_before);
  EXPECT_EQ(winsys::testing::GraveyardCount(), 0u);
}

// When child 3 handles WM_DESTROY, child 1 has already had its own and child 4 has not. By the
// time a WM_NCDESTROY arrives, the whole tree has had WM_DESTROY, so the last three cases act on a
// half-destroyed tree.
INSTANTIATE_TEST_SUITE_P(
    Handlers, DestroyReentryTest,
    ::testing::Values(DestroyReentry{"DestroyANextSibling", 3, WM_DESTROY, 4},
                      DestroyReentry{"DestroyAnEarlierSibling", 3, WM_DESTROY, 1},
                      DestroyReentry{"DestroyTheTopLevel", 3, WM_DESTROY, -2},
                      DestroyReentry{"DestroyItsOwnChild", 5, WM_DESTROY, -1},
                      DestroyReentry{"CreateWindows", 3, WM_DESTROY, -3},
                      DestroyReentry{"DestroyALaterSiblingAtNcDestroy", 3, WM_NCDESTROY, 10},
                      DestroyReentry{"DestroyAnUncleAtNcDestroy", -1, WM_NCDESTROY, 6},
                      DestroyReentry{"CreateWindowsAtNcDestroy", 7, WM_NCDESTROY, -3}),
    [](const ::testing::TestParamInfo<DestroyReentry>& i) { return std::string(i.param.name); });

TEST_F(MessagesTest, WindowIsStillUsableDuringItsDestroyMessage) {
  static HWND child_seen_in_destroy;
  static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The child must still be linked to its parent at this point, so that a handler can reach its
    // children to clean up.
    if (m == WM_DESTROY) child_seen_in_destroy = GetWindow(h, GW_CHILD);
    return DefWindowProcW(h, m, w, l);
  };
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = AsWide(u"CoreTestDestroyProbe");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND top = CreateWindowExW(0, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
  HWND child = Child(top, 0, 0, 5, 5);
  DestroyWindow(top);
  // Compares handle values only; the child itself is gone by now.
  EXPECT_EQ(child_seen_in_destroy, child);
}

TEST_F(MessagesTest, SendCallsAtOncePostWaitsForTheLoop) {
  HWND top = TopLevel(0, 0, 100, 100);
  Drain();
  Log().clear();
  PostMessageW(top, WM_USER + 1, 1, 2);
  EXPECT_TRUE(Received(top, WM_USER + 1).empty());
  // The send goes straight to the window procedure and does not flush the message posted before
  // it, as the check two lines down confirms.
  EXPECT_EQ(SendMessageW(top, WM_USER + 2, 3, 4), 0);
  ASSERT_EQ(Received(top, WM_USER + 2).size(), 1u);
  EXPECT_TRUE(Received(top, WM_USER + 1).empty());
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.hwnd, top);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  DispatchMessageW(&m);
  EXPECT_EQ(Received(top, WM_USER + 1).size(), 1u);
}

TEST_F(MessagesTest, QuitComesOnlyAfterThePostedMessagesAndBeforePainting) {
  HWND top = TopLevel(0, 0, 100, 100);
  Drain();
  InvalidateRect(top, nullptr, TRUE);
  // Quit is requested before WM_USER is posted and still comes out after it, so it does not keep a
  // place in the posting order.
  PostQuitMessage(7);
  PostMessageW(top, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // GetMessageW returns FALSE for WM_QUIT but still fills in the message, with the exit code in
  // wParam.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  // Quit is reported once; the paint it was holding back then comes through.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
}

TEST_F(MessagesTest, PaintIsSynthesisedOnlyWhenTheQueueIsEmptyAndStopsWhenValidated) {
  HWND top = TopLevel(0, 0, 100, 100);
  Drain();
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) << "nothing invalid, nothing queued";
  InvalidateRect(top, nullptr, FALSE);
  PostMessageW(top, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageW(&m);  // DefWindowProcW validates
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagesTest, PeekFiltersByRangeAndWindow) {
  HWND one = TopLevel(0, 0, 100, 100);
  HWND child = Child(one, 0, 0, 10, 10);
  HWND two = TopLevel(200, 0, 100, 100);
  Drain();
  PostMessageW(two, WM_USER + 5, 0, 0);
  PostMessageW(child, WM_USER + 9, 0, 0);
  PostMessageW(nullptr, WM_APP, 0, 0);
  MSG m;
  // Both ends of the range are inclusive, and 6 to 8 misses the posted 5 and 9.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER + 6, WM_USER + 8, PM_REMOVE));
  // Passes over the older message for the other top level, so filtering does not depend on what is
  // at the head of the queue.
  ASSERT_TRUE(PeekMessageW(&m, one, 0, 0, PM_REMOVE)) << "a window filter includes its children";
  EXPECT_EQ(m.hwnd, child);
  // A window handle of -1 selects only messages posted to no window.
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(m.hwnd, nullptr);
  // The range ends exactly at the posted WM_USER + 5; the WM_APP message still queued lies above
  // it.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 5, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, two);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 5, PM_REMOVE)) << "NOREMOVE left it";
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 5, PM_REMOVE));
}

TEST_F(MessagesTest, MessagesForADestroyedWindowAreDropped) {
  HWND top = TopLevel(0, 0, 100, 100);
  HWND child = Child(top, 0, 0, 10, 10);
  Drain();
  PostMessageW(child, WM_USER, 0, 0);
  DestroyWindow(child);
  MSG m;
  // Filtered to WM_USER, because the parent may by now be owed a paint where the child was.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

int g_timer_calls = 0;
// Reached through DispatchMessageW, not through a window procedure; the counter shows that it ran.
void CALLBACK OnTimer(HWND, UINT msg, UINT_PTR, DWORD) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  ++g_timer_calls;
}

TEST_F(MessagesTest, TimersArriveThroughTheQueueAndStopWhenKilled) {
  HWND top = TopLevel(0, 0, 100, 100);
  Drain();
  // Without a TIMERPROC the timer arrives as WM_TIMER with its id in wParam, and GetMessageW waits
  // for it to fall due.
  ASSERT_NE(SetTimer(top, 5, 10, nullptr), 0u);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, top);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(KillTimer(top, 5));
  EXPECT_FALSE(KillTimer(top, 5));

  g_timer_calls = 0;
  // With no window the id passed in is ignored and a new one is returned, which is the only way to
  // kill this timer later.
  UINT_PTR id = SetTimer(nullptr, 0, 10, OnTimer);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  DispatchMessageW(&m);
  EXPECT_EQ(g_timer_calls, 1) << "DispatchMessageW calls the TIMERPROC";
  KillTimer(nullptr, id);
}

TEST_F(MessagesTest, TimerOfADestroyedWindowIsGone) {
  HWND top = TopLevel(0, 0, 100, 100);
  SetTimer(top, 1, 10, nullptr);
  DestroyWindow(top);
  EXPECT_FALSE(KillTimer(top, 1));
}

TEST_F(MessagesTest, PostFromAnotherThreadWakesABlockedGetMessage) {
  HWND top = TopLevel(0, 0, 100, 100);
  Drain();
  std::thread poster([top] {
    // Gives the main thread time to block in GetMessageW. If the post came earlier, the message
    // would just be waiting, so the result does not depend on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageW(top, WM_USER + 3, 0, 0);
  });
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
}

TEST_F(MessagesTest, LosingTheDisplayEndsTheProcessWithExitCodeOne) {
  // This style runs the statement in a freshly started copy of the test program instead of a bare
  // fork, which is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the display is lost there only. GetMessageW has to
  // end that process itself; if it returned, the test would fail.
  EXPECT_EXIT(
      {
        desktop_->LoseDisplay();
        MSG m;
        GetMessageW(&m, nullptr, 0, 0);
      },
      ::testing::ExitedWithCode(1), "connection to the display was lost");
}

TEST_F(MessagesTest, NestedLoopsEachSeeTheirMessages) {
  // A modal loop inside a message handler, as a message box runs one.
  static int depth_seen = 0;
  static auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) {
      PostMessageW(h, WM_USER + 1, 0, 0);
      MSG inner;
      // Quit is already pending when this loop starts, but posted messages come first: it gets
      // WM_USER + 1, leaves, and the quit remains for the outer loop.
      while (GetMessageW(&inner, nullptr, 0, 0)) {
        DispatchMessageW(&inner);
        if (inner.message == WM_USER + 1) break;
      }
      depth_seen = 2;
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  };
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = AsWide(u"CoreTestModal");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  // Never shown, so no paint can add to the outer loop's count.
  HWND h = CreateWindowExW(0, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  PostMessageW(h, WM_USER, 0, 0);
  PostQuitMessage(0);
  MSG m;
  int outer = 0;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    DispatchMessageW(&m);
    ++outer;
  }
  EXPECT_EQ(depth_seen, 2);
  // The outer loop dispatches only WM_USER, because the nested loop has taken WM_USER + 1.
  EXPECT_EQ(outer, 1);
}

TEST_F(MessagesTest, WindowLongsReadAndWriteTheirSlots) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.lpszClassName = AsWide(u"CoreTestExtra");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND owner = TopLevel(0, 0, 50, 50);
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 10, 10,
                               owner, nullptr, instance, nullptr);
  // For a child window the menu argument carries its id, here 77.
  HWND child = CreateWindowExW(0, wc.lpszClassName, nullptr, WS_CHILD, 0, 0, 10, 10, owner,
                               reinterpret_cast<HMENU>(77), instance, nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(popup, GWL_STYLE)), static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(GetWindowLongPtrW(popup, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongPtrW(popup, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(instance));
  // This slot gives the owner for a pop-up and the parent for a child; GetAncestor with GA_PARENT
  // never gives the owner.
  EXPECT_EQ(GetWindowLongPtrW(popup, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(owner));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner) << "a pop-up's parent is its owner";
  EXPECT_EQ(GetAncestor(popup, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 77);
  EXPECT_EQ(GetDlgCtrlID(child), 77);
  EXPECT_EQ(GetDlgItem(owner, 77), child);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(owner));
  EXPECT_EQ(GetAncestor(child, GA_ROOT), owner);
  EXPECT_TRUE(IsChild(owner, child));
  EXPECT_FALSE(IsChild(owner, popup));
  // Extra bytes start at zero and keep what is stored.
  EXPECT_EQ(GetWindowLongPtrW(child, sizeof(LONG_PTR)), 0);
  SetWindowLongPtrW(child, sizeof(LONG_PTR), -5);
  EXPECT_EQ(GetWindowLongPtrW(child, sizeof(LONG_PTR)), -5);
  // Two slots were reserved, so with 8-byte slots the valid offsets are 0 and 8, and 16 is past
  // the end. Zero is also a legitimate value, so only the error code tells the two apart.
  EXPECT_EQ(GetWindowLongPtrW(child, 2 * sizeof(LONG_PTR)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << "past the extra bytes";
  // The owner can be changed; it is not a parent.
  HWND other = TopLevel(100, 0, 50, 50);
  EXPECT_EQ(SetWindowLongPtrW(popup, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(other)),
            reinterpret_cast<LONG_PTR>(owner));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), other);
  // Replaces the whole style, so WS_POPUP has to be given again to be kept.
  SetWindowLongPtrW(popup, GWL_STYLE, WS_POPUP | WS_DISABLED);
  EXPECT_FALSE(IsWindowEnabled(popup));
}

TEST_F(MessagesTest, SubclassingThroughTheWindowProcedureSlot) {
  HWND h = TopLevel(0, 0, 10, 10);
  static WNDPROC original;
  static int sub_calls;
  sub_calls = 0;
  original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
  EXPECT_EQ(original, RecordingProc);
  auto sub = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) ++sub_calls;
    // Everything is passed on to the procedure that was there before, so the window goes on
    // recording its messages.
    return CallWindowProcW(original, w, m, wp, lp);
  };
  // The unary plus turns the lambda into a plain function pointer, which the cast needs. The call
  // returns the procedure it replaced.
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+sub)),
            reinterpret_cast<LONG_PTR>(RecordingProc));
  Log().clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(sub_calls, 1);
  EXPECT_EQ(Received(h, WM_USER).size(), 1u);
  SetWindowLongPtrW(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
}

}  // namespace
}  // namespace core_test
