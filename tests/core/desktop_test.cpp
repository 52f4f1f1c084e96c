// The headless desktop as tests use it: the frame's boxes, scripting inside the program's own
// loops, what it reports about top levels, and the clipboard.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/display_access.h"
#include "core_fixture.h"
#include "gdi/icons.h"

namespace core_test {
namespace {

using DesktopTest = CoreTest;
using winsys::display::ShowState;

// Checks the headless desktop against the window system: clicks on the frame's boxes, steps run
// inside a message loop, reported properties and stacking, the clipboard and the screen size.
// Tests act through the desktop or the window API, run until idle so that queued input is handled,
// and then compare what TopLevels reports. Find looks up one window in that report; its result is
// a copy and goes stale once the window moves or changes state.
testsupport::TopLevel Find(testsupport::TestDesktop* d, HWND h) {
  for (const auto& t : d->TopLevels()) {
    if (t.hwnd == h) return t;
  }
  // Records a failure without stopping the test, since a function that returns a value cannot use
  // the fatal form. The caller goes on with an empty entry.
  ADD_FAILURE() << "not on the desktop";
  return {};
}

TEST_F(DesktopTest, ClickOnTheDrawnCloseBoxSendsClose) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  auto t = Find(desktop_, top);
  Log().clear();
  // The close box is the right end of the caption band.
  desktop_->Click(t.client.right - 10, t.client.top - 10);
  desktop_->RunUntilIdle();
  EXPECT_EQ(Received(top, WM_CLOSE).size(), 1u);
  // RecordingProc passes WM_CLOSE to DefWindowProcW, which destroys the window.
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(DesktopTest, MinimiseAndMaximiseBoxesChangeTheShowState) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  auto t = Find(desktop_, top);
  // Boxes are 34 apart, counted from the right end. With the client area ending at x = 400, close
  // is hit at 390, maximise at 356 and minimise at 322.
  desktop_->Click(t.client.right - 34 - 10, t.client.top - 10);  // maximise, left of close
  desktop_->RunUntilIdle();
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_EQ(Find(desktop_, top).state, ShowState::kMaximized);
  // Maximising moved the client area, so the position must be read again before the next box is
  // clicked.
  t = Find(desktop_, top);
  desktop_->Click(t.client.right - 68 - 10, t.client.top - 10);  // minimise
  desktop_->RunUntilIdle();
  EXPECT_TRUE(IsIconic(top));
}

TEST_F(DesktopTest, BoxesAppearOnlyWhereTheStyleAsks) {
  // The style has WS_SYSMENU, which brings the close box, but neither WS_MINIMIZEBOX nor
  // WS_MAXIMIZEBOX.
  HWND dialog = TopLevel(100, 100, 300, 200, kRecording, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  desktop_->RunUntilIdle();
  auto t = Find(desktop_, dialog);
  EXPECT_TRUE(t.style.close_box);
  EXPECT_FALSE(t.style.minimize_box);
  EXPECT_FALSE(t.style.maximize_box);
  desktop_->Click(t.client.right - 34 - 10, t.client.top - 10);  // where a maximise box would be
  desktop_->RunUntilIdle();
  EXPECT_FALSE(IsZoomed(dialog));
}

TEST_F(DesktopTest, IdleStepsRunInOrderInsideTheProgramsLoop) {
  HWND top = TopLevel(100, 100, 300, 200);
  std::vector<int> ran;
  desktop_->WhenIdle([&] { ran.push_back(1); });
  // The second step also ends the loop below: WM_CLOSE destroys the window, WM_DESTROY posts the
  // quit message and GetMessageW then returns 0.
  desktop_->WhenIdle([&] {
    ran.push_back(2);
    PostMessageW(top, WM_CLOSE, 0, 0);
  });
  // Queuing runs nothing by itself; both steps wait until a message loop becomes idle.
  EXPECT_EQ(desktop_->PendingIdleSteps(), 2u);
  // Replaces the recording procedure, so this window's messages are no longer logged. The plus
  // sign turns the lambda into a plain function pointer, which works only because it captures
  // nothing.
  SetWindowLongPtrW(top, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      if (m == WM_DESTROY) PostQuitMessage(3);
                      return DefWindowProcW(h, m, w, l);
                    }));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  // The quit message carries the exit code in wParam, which shows that the loop ended by way of
  // WM_DESTROY.
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(desktop_->PendingIdleSteps(), 0u);
}

TEST_F(DesktopTest, TopLevelsReportOwnerTaskbarIconAndZOrder) {
  HWND main = TopLevel(100, 100, 300, 200);
  SetWindowTextW(main, AsWide(u"Main"));
  // Owned by main through the last argument, which must keep it above main and off the taskbar.
  HWND owned = TopLevel(150, 150, 100, 100, kRecording, WS_POPUP | WS_CAPTION | WS_SYSMENU, main);
  winsys::display::Image image{2, 2, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}};
  HICON icon = winsys::gdi::CreateIconFromImage(image);
  SendMessageW(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  auto tops = desktop_->TopLevels();
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[0].hwnd, owned) << "topmost first";
  EXPECT_EQ(tops[1].title, u"Main");
  EXPECT_TRUE(tops[1].has_icon);
  EXPECT_TRUE(tops[1].style.taskbar);
  EXPECT_FALSE(tops[0].style.taskbar);
  EXPECT_TRUE(tops[0].style.dialog);
  // The owner is reported as a desktop surface, not as a window handle, so it is compared with the
  // other entry's surface.
  EXPECT_EQ(tops[0].owner, tops[1].surface);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)), icon);
  // Activating the owner keeps its owned window above it.
  SetActiveWindow(main);
  // Still first although main was just activated, because an owned window stays above its owner.
  EXPECT_EQ(desktop_->TopLevels()[0].hwnd, owned);
  // Takes the icon off the window before it is destroyed, so the window is not left with a dead
  // handle.
  SendMessageW(main, WM_SETICON, ICON_SMALL, 0);
  winsys::gdi::DestroyIconObject(icon);
}

// The desktop stacks and activates from what the window system tells it; after each step it
// must show the core's z-order and active window.
void ExpectStackedAsTheCore(testsupport::TestDesktop* d, const std::string& when) {
  std::vector<HWND> core_order;
  // GW_CHILD of the desktop window is the topmost top level and GW_HWNDNEXT goes down from there,
  // the same topmost-first order as TopLevels. Hidden and minimised windows are not filtered out,
  // so the desktop has to list them in place too.
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    core_order.push_back(h);
  std::vector<HWND> shown_order;
  // Stays null if no entry is marked active, which then matches only if the core has no active
  // window either.
  HWND shown_active = nullptr;
  for (const auto& t : d->TopLevels()) {
    shown_order.push_back(t.hwnd);
    if (t.active) shown_active = t.hwnd;
  }
  EXPECT_EQ(shown_order, core_order) << when;
  EXPECT_EQ(shown_active, GetActiveWindow()) << when;
}

// One named script of steps. The steps run in order on the same windows, so each starts from the
// stacking the one before it left. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct StackingCase {
  const char* name;
  // Three shown top levels a (bottom), b, c (top, active); `owned` is owned by a, below c.
  std::vector<std::pair<const char*, std::function<void(testsupport::TestDesktop*, HWND a, HWND b,
                                                        HWND c, HWND owned)>>>
      steps;
};

class DesktopStackingTest : public CoreTest, public ::testing::WithParamInterface<StackingCase> {};

TEST_P(DesktopStackingTest, FollowsTheCoresZOrderAndActivation) {
  // Each window is shown as it is created and goes on top, so the stack from the top is c, b,
  // owned, a. The steps rely on this start.
  HWND a = TopLevel(40, 40, 300, 200);
  HWND owned = TopLevel(60, 60, 120, 80, kRecording, WS_POPUP | WS_CAPTION | WS_SYSMENU, a);
  HWND b = TopLevel(400, 100, 300, 200);
  HWND c = TopLevel(700, 300, 300, 200);
  desktop_->RunUntilIdle();
  ExpectStackedAsTheCore(desktop_, "at the start");
  for (const auto& [what, step] : GetParam().steps) {
    step(desktop_, a, b, c, owned);
    // Lets queued clicks and activation changes be handled before the two sides are compared.
    desktop_->RunUntilIdle();
    ExpectStackedAsTheCore(desktop_, what);
  }
}

// A point on `top`'s caption, clear of its boxes.
POINT OnCaption(HWND top) {
  // Ten pixels above the client area lies in the caption, and 20 from the left keeps away from the
  // boxes at the right end.
  POINT p{20, -10};
  ClientToScreen(top, &p);
  return p;
}

using Desk = testsupport::TestDesktop;
// Each script exercises one kind of change: activation by call, activation by click, a disabled
// owner with a popup, and showing, hiding, minimising and destroying. The handles reach each step
// in the order a, b, c, owned.
INSTANTIATE_TEST_SUITE_P(
    Steps, DesktopStackingTest,
    ::testing::Values(StackingCase{"Activation",
                                   {{"the owner activated",
                                     [](Desk*, HWND a, HWND, HWND, HWND) { SetActiveWindow(a); }},
                                    {"the owned one activated",
                                     [](Desk*, HWND, HWND, HWND, HWND o) { SetActiveWindow(o); }},
                                    {"another activated",
                                     [](Desk*, HWND, HWND b, HWND, HWND) { SetActiveWindow(b); }}}},
                      StackingCase{"Clicks",
                                   {{"the owner's caption clicked",
                                     [](Desk* d, HWND a, HWND, HWND, HWND) {
                                       POINT p = OnCaption(a);
                                       d->Click(p.x, p.y);
                                     }},
                                    {"a client area clicked",
                                     [](Desk* d, HWND, HWND b, HWND, HWND) {
                                       RECT r;
                                       GetWindowRect(b, &r);
                                       // Twenty pixels in from the outer corner, to get past the
                                       // frame and into the client area.
                                       d->Click(r.right - 20, r.bottom - 20);
                                     }},
                                    {"a blocked owner's caption clicked",
                                     [](Desk* d, HWND, HWND b, HWND c, HWND) {
                                       // Builds what a modal dialog looks like to the desktop: a
                                       // popup owned by c while c is disabled. It is created
                                       // hidden and shown only after c has been disabled.
                                       HWND box = CreateWindowExW(
                                           WS_EX_DLGMODALFRAME, kRecording, nullptr,
                                           WS_POPUP | WS_CAPTION | WS_SYSMENU, 720, 320, 100, 80, c,
                                           nullptr, nullptr, nullptr);
                                       EnableWindow(c, FALSE);
                                       ShowWindow(box, SW_SHOW);
                                       // Moves activation away from c and its box first, so the
                                       // click that follows has something to change.
                                       SetActiveWindow(b);
                                       POINT p = OnCaption(c);
                                       // The click goes to (720, 290), on c's caption and above
                                       // the box's top at 320. As c is disabled, the desktop and
                                       // the core must agree on which window comes forward
                                       // instead.
                                       d->Click(p.x, p.y);
                                     }}}},
                      StackingCase{"DisabledOwner",
                                   {{"the owner activated and disabled",
                                     [](Desk*, HWND a, HWND, HWND, HWND) {
                                       // Activated while still enabled and disabled afterwards, so
                                       // the next step starts with a disabled owner that has an
                                       // enabled popup.
                                       SetActiveWindow(a);
                                       EnableWindow(a, FALSE);
                                     }},
                                    {"its caption clicked: its popup takes over",
                                     [](Desk* d, HWND a, HWND, HWND, HWND) {
                                       POINT p = OnCaption(a);
                                       d->Click(p.x, p.y);
                                     }}}},
                      StackingCase{
                          "ShowAndHide",
                          {{"a new one shown without activation",
                            [](Desk*, HWND, HWND, HWND, HWND) {
                              // Created without WS_VISIBLE, so showing it is a step of its own.
                              // SW_SHOWNA shows it without activation, so the topmost window need
                              // not be the active one.
                              HWND n =
                                  CreateWindowExW(0, kRecording, nullptr, WS_OVERLAPPEDWINDOW, 10,
                                                  10, 200, 100, nullptr, nullptr, nullptr, nullptr);
                              ShowWindow(n, SW_SHOWNA);
                            }},
                           {"the active one shown again",
                            [](Desk*, HWND, HWND, HWND c, HWND) { ShowWindow(c, SW_SHOW); }},
                           {"covered again and minimised, staying active",
                            [](Desk*, HWND, HWND, HWND c, HWND) {
                              // Another new window is put over c first, so that c is minimised
                              // while active but not on top.
                              HWND n =
                                  CreateWindowExW(0, kRecording, nullptr, WS_OVERLAPPEDWINDOW, 10,
                                                  10, 200, 100, nullptr, nullptr, nullptr, nullptr);
                              ShowWindow(n, SW_SHOWNA);
                              // SW_SHOWMINIMIZED keeps the window active, unlike SW_MINIMIZE,
                              // which passes activation on to another window.
                              ShowWindow(c, SW_SHOWMINIMIZED);
                            }},
                           {"and restored",
                            [](Desk*, HWND, HWND, HWND c, HWND) { ShowWindow(c, SW_RESTORE); }},
                           {"the active one hidden",
                            [](Desk*, HWND, HWND, HWND c, HWND) { ShowWindow(c, SW_HIDE); }},
                           {"the active one minimised",
                            [](Desk*, HWND, HWND, HWND,
                               HWND) { ShowWindow(GetActiveWindow(), SW_MINIMIZE); }},
                           {"the bottom one minimised and active",
                            [](Desk*, HWND a, HWND, HWND, HWND) {
                              // Here a minimised window becomes active from further down the
                              // stack, so state, order and activation change in one call.
                              ShowWindow(a, SW_SHOWMINIMIZED);
                            }},
                           {"and restored",
                            [](Desk*, HWND a, HWND, HWND, HWND) { ShowWindow(a, SW_RESTORE); }},
                           {"the active one destroyed",
                            [](Desk*, HWND, HWND, HWND,
                               HWND) { DestroyWindow(GetActiveWindow()); }}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DesktopTest, ClipboardIsKeptInMemory) {
  // Written through the display interface that the core uses and read back both from the test
  // desktop and through that interface, so both must see the same stored text.
  winsys::core::CurrentDisplay().SetClipboardText(u"\u540c\u3058");
  EXPECT_EQ(desktop_->Clipboard(), u"\u540c\u3058");
  // SIZE_MAX as the limit keeps the text from being cut short.
  EXPECT_EQ(winsys::core::CurrentDisplay().ClipboardText(SIZE_MAX), u"\u540c\u3058");
}

TEST_F(DesktopTest, ScreenIsTheDefaultSizeAndTheWorkAreaIsAllOfIt) {
  EXPECT_EQ(desktop_->Screen().Width(), 1280);
  EXPECT_EQ(desktop_->Screen().Height(), 1024);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The work area ends where the screen does, at 1280 by 1024, so no strip is kept free at the
  // right or bottom, such as for a taskbar.
  EXPECT_EQ(work.right, 1280);
  EXPECT_EQ(work.bottom, 1024);
}

}  // namespace
}  // namespace core_test
