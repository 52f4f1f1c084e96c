// The program on a dense headless desktop (WINSYS_SCALE=2): it keeps the sizes it asked for,
// and the desktop shows the 1x picture drawn sharply at twice the size.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/display_access.h"
#include "gdi/icons.h"
#include "program_harness.h"
#include "scaled_picture.h"

extern char** environ;

namespace e2e {
namespace {

constexpr const char* kShotVariable = "SCALE_TEST_SHOT";

std::string ShotPath(const std::string& name) {
  return std::string(ENUMCHECK_SCREENSHOT_DIR) + "/" + name;
}

// The part of `surface` (device pixels) that shows `box` (logical pixels) at `scale`.
testsupport::Picture Crop(cairo_surface_t* surface, const RECT& box, int scale) {
  cairo_surface_flush(surface);
  testsupport::Picture p;
  p.width = (box.right - box.left) * scale;
  p.height = (box.bottom - box.top) * scale;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + (box.top * scale + y) * stride);
    for (int x = 0; x < p.width; ++x) p.rgb.push_back(row[box.left * scale + x] & 0xFFFFFF);
  }
  return p;
}

RECT ScreenClient(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  MapWindowPoints(hwnd, HWND_DESKTOP, reinterpret_cast<LPPOINT>(&rc), 2);
  return rc;
}

// Runs the program with the form shown, then `look` at it, then closes it.
void WithForm(TestDesktop* desktop, const std::function<void(HWND)>& look) {
  for (auto& step : std::vector<std::function<void()>>{
           [&] { look(Form1->Handle()); }, [&] { desktop->RequestClose(Form1->Handle()); }})
    desktop->WhenIdle(std::move(step));
  WCHAR no_arguments[1] = {0};
  EXPECT_EQ(wWinMain(GetModuleHandleW(nullptr), nullptr, no_arguments, SW_SHOWNORMAL), 0);
  EXPECT_EQ(desktop->PendingIdleSteps(), 0u);
}

using ScaleTest = ProgramTest;

// Only as the 1x half of the test below, in a process of its own: a display's scale is fixed
// for its life.
TEST_F(ScaleTest, DISABLED_SavesTheFormForTheComparison) {
  const char* out = std::getenv(kShotVariable);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(winsys::core::CurrentDisplay().DeviceScale(), 1);
  WithForm(desktop_, [&](HWND) { EXPECT_TRUE(desktop_->SaveScreenshot(out)); });
}

// Runs the 1x half and returns its screenshot (null on failure, with the reason recorded).
cairo_surface_t* ShotAt1x() {
  std::string out = ShotPath("form_1x.png");
  unlink(out.c_str());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "WINSYS_SCALE=", 13) != 0) env.emplace_back(*e);
  }
  env.emplace_back("WINSYS_SCALE=1");
  env.emplace_back(std::string(kShotVariable) + "=" + out);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=ScaleTest.DISABLED_SavesTheFormForTheComparison";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) {
    ADD_FAILURE() << "cannot start the 1x half: " << std::strerror(errno);
    return nullptr;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the 1x half failed";
  cairo_surface_t* shot = cairo_image_surface_create_from_png(out.c_str());
  if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << "no 1x screenshot at " << out;
    cairo_surface_destroy(shot);
    return nullptr;
  }
  return shot;
}

TEST_F(ScaleTest, TheFormKeepsItsSizesAndShowsThe1xPictureSharplyAtTwiceTheSize) {
  const int scale = winsys::core::CurrentDisplay().DeviceScale();
  ASSERT_EQ(scale, 2) << "run with WINSYS_SCALE=2";
  cairo_surface_t* one = ShotAt1x();
  ASSERT_NE(one, nullptr);
  WithForm(desktop_, [&](HWND form) {
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 274);
    EXPECT_EQ(client.bottom, 131);
    RECT button;
    GetWindowRect(Form1->Button1->Handle(), &button);
    EXPECT_EQ(button.right - button.left, 75);
    EXPECT_EQ(button.bottom - button.top, 25);

    RECT outer;
    GetWindowRect(form, &outer);
    RECT c = ScreenClient(form);
    // Text regions, relative to the window: the caption band and each control's client area
    // inside its own two-pixel edge.
    std::vector<testsupport::PictureBox> text{
        {c.left - outer.left, 0, c.right - c.left, c.top - outer.top}};
    for (forms::TWinControl* control : {static_cast<forms::TWinControl*>(Form1->Button1),
                                        static_cast<forms::TWinControl*>(Form1->Edit1),
                                        static_cast<forms::TWinControl*>(Form1->Panel1)}) {
      RECT r = ScreenClient(control->Handle());
      text.push_back({r.left - outer.left + 2, r.top - outer.top + 2, r.right - r.left - 4,
                      r.bottom - r.top - 4});
    }
    cairo_surface_t* two = desktop_->Snapshot();
    EXPECT_EQ(cairo_image_surface_get_width(two), desktop_->Screen().Width() * 2);
    testsupport::ScaleComparison compared =
        testsupport::CompareScaled(Crop(one, outer, 1), Crop(two, outer, 2), 2, text);
    EXPECT_TRUE(compared.Matches()) << compared.Describe();
    std::string path = ShotPath("form_2x.png");
    EXPECT_EQ(cairo_surface_write_to_png(two, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(two);
  });
  cairo_surface_destroy(one);
}

// A window's small icon with a 16 and a 32 pixel image: the dense caption shows the 32 one,
// pixel for pixel, where 1x shows the 16 one.
TEST_F(ScaleTest, TheCaptionDrawsTheSmallIconFromTheImageForItsDevicePixels) {
  ASSERT_EQ(winsys::core::CurrentDisplay().DeviceScale(), 2);
  constexpr uint32_t kSmall = 0x00A000, kLarge = 0x0000C0;
  auto solid = [](int size, uint32_t rgb) {
    winsys::display::Image image;
    image.width = image.height = size;
    image.pixels.assign(static_cast<size_t>(size) * size, 0xFF000000 | rgb);
    return image;
  };
  HICON icon = winsys::gdi::CreateIconFromImages({solid(16, kSmall), solid(32, kLarge)});
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = AsWide(u"DenseIconProbe");
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, AsWide(u"icon"), WS_OVERLAPPEDWINDOW, 50, 40,
                              200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  desktop_->RunUntilIdle();
  RECT outer;
  GetWindowRect(hwnd, &outer);
  RECT band = outer;
  band.bottom = ScreenClient(hwnd).top;
  cairo_surface_t* shot = desktop_->Snapshot();
  testsupport::Picture caption = Crop(shot, band, 2);
  cairo_surface_destroy(shot);
  int large = 0, small = 0;
  for (uint32_t c : caption.rgb) {
    large += c == kLarge;
    small += c == kSmall;
  }
  EXPECT_EQ(large, 32 * 32);
  EXPECT_EQ(small, 0);
  DestroyWindow(hwnd);
  winsys::gdi::DestroyIconObject(icon);
}

}  // namespace
}  // namespace e2e
