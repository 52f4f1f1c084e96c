// The headless desktop as tests use it: the frame's boxes, scripting inside the program's own
// loops, what it reports about top levels, and the clipboard.
#include "core/display_access.h"
#include "core_fixture.h"
#include "gdi/icons.h"

namespace core_test {
namespace {

using DesktopTest = CoreTest;
using winsys::display::ShowState;

winsys::headless::TopLevel Find(winsys::headless::HeadlessDesktop* d, HWND h) {
  for (const auto& t : d->TopLevels()) {
    if (t.hwnd == h) return t;
  }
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
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(DesktopTest, MinimiseAndMaximiseBoxesChangeTheShowState) {
  HWND top = TopLevel(100, 100, 300, 200);
  desktop_->RunUntilIdle();
  auto t = Find(desktop_, top);
  desktop_->Click(t.client.right - 34 - 10, t.client.top - 10);  // maximise, left of close
  desktop_->RunUntilIdle();
  EXPECT_TRUE(IsZoomed(top));
  EXPECT_EQ(Find(desktop_, top).state, ShowState::kMaximized);
  t = Find(desktop_, top);
  desktop_->Click(t.client.right - 68 - 10, t.client.top - 10);  // minimise
  desktop_->RunUntilIdle();
  EXPECT_TRUE(IsIconic(top));
}

TEST_F(DesktopTest, BoxesAppearOnlyWhereTheStyleAsks) {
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
  desktop_->WhenIdle([&] {
    ran.push_back(2);
    PostMessageW(top, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(desktop_->PendingIdleSteps(), 2u);
  SetWindowLongPtrW(top, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      if (m == WM_DESTROY) PostQuitMessage(3);
                      return DefWindowProcW(h, m, w, l);
                    }));
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(desktop_->PendingIdleSteps(), 0u);
}

TEST_F(DesktopTest, TopLevelsReportOwnerTaskbarIconAndZOrder) {
  HWND main = TopLevel(100, 100, 300, 200);
  SetWindowTextW(main, AsWide(u"Main"));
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
  EXPECT_EQ(tops[0].owner, tops[1].surface);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)), icon);
  // Activating the owner keeps its owned window above it.
  SetActiveWindow(main);
  EXPECT_EQ(desktop_->TopLevels()[0].hwnd, owned);
  SendMessageW(main, WM_SETICON, ICON_SMALL, 0);
  winsys::gdi::DestroyIconObject(icon);
}

TEST_F(DesktopTest, ClipboardIsKeptInMemory) {
  winsys::core::CurrentDisplay().SetClipboardText(u"\u540c\u3058");
  EXPECT_EQ(desktop_->Clipboard(), u"\u540c\u3058");
  EXPECT_EQ(winsys::core::CurrentDisplay().ClipboardText(), u"\u540c\u3058");
}

TEST_F(DesktopTest, ScreenIsTheDefaultSizeAndTheWorkAreaIsAllOfIt) {
  EXPECT_EQ(desktop_->Screen().Width(), 1280);
  EXPECT_EQ(desktop_->Screen().Height(), 1024);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 1280);
  EXPECT_EQ(work.bottom, 1024);
}

}  // namespace
}  // namespace core_test
