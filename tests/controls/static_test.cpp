// The STATIC control: aligned, wrapped text, and labels that let clicks through.
#include <cairo.h>

#include <algorithm>

#include "controls_fixture.h"

namespace {

// Checks labels in two ways: by finding the box around their dark pixels in a desktop snapshot,
// and by sending messages and reading the update region. Pixel measurements are valid only after
// Idle has let the labels paint. The repaint tests use Idle as well, to empty the update region
// before the step under test.
class StaticTest : public ControlsTest {
 protected:
  // The box around the dark (text) pixels of `hwnd`'s client area; left -1 if none.
  RECT Ink(HWND hwnd) {
    cairo_surface_t* shot = desktop_->Snapshot();
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    int stride = cairo_image_surface_get_stride(shot);
    RECT rc;
    GetClientRect(hwnd, &rc);
    POINT o = OnScreen(hwnd, 0, 0);
    RECT ink{-1, -1, -1, -1};
    // Columns are the outer loop, so the first dark pixel found already has the smallest x. That
    // is why left is set once, while right, top and bottom keep being widened.
    for (int x = 0; x < rc.right; ++x)
      for (int y = 0; y < rc.bottom; ++y) {
        auto px = *reinterpret_cast<const uint32_t*>(data + (o.y + y) * stride + (o.x + x) * 4);
        if ((px & 0xFF) >= 128) continue;
        // The first dark pixel seeds all four sides. Without this, top would stay at -1, since the
        // minimum of -1 and any row is -1.
        if (ink.left < 0) ink = {x, y, x, y};
        ink.right = std::max<LONG>(ink.right, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.bottom = std::max<LONG>(ink.bottom, y);
      }
    cairo_surface_destroy(shot);
    return ink;
  }
  std::pair<int, int> InkColumns(HWND hwnd) {
    RECT ink = Ink(hwnd);
    return {ink.left, ink.right};
  }
};

TEST_F(StaticTest, AlignmentPlacesTheText) {
  HWND left = Child(u"STATIC", u"パネル", SS_LEFT, 10, 10, 200, 20, 1);
  HWND centre = Child(u"STATIC", u"パネル", SS_CENTER, 10, 40, 200, 20, 2);
  HWND right = Child(u"STATIC", u"パネル", SS_RIGHT, 10, 70, 200, 20, 3);
  Idle();
  auto [l0, l1] = InkColumns(left);
  auto [c0, c1] = InkColumns(centre);
  auto [r0, r1] = InkColumns(right);
  // Rules out a blank label first: a left edge of -1 would pass the next check.
  ASSERT_GE(l0, 0);
  EXPECT_LT(l0, 3);
  // The label is 200 wide, so centred ink has its middle near column 100.
  EXPECT_NEAR((c0 + c1) / 2, 100, 3);
  // The last column is 199, so the ink must end at 197 or later.
  EXPECT_GT(r1, 196);
  EXPECT_EQ(l1 - l0, r1 - r0);
}

TEST_F(StaticTest, LongTextWrapsOntoMoreLines) {
  HWND label = Child(u"STATIC", u"one two three four five six seven", SS_LEFT, 10, 10, 60, 80, 1);
  HWND single =
      Child(u"STATIC", u"one two three four five six seven", SS_LEFTNOWORDWRAP, 80, 10, 60, 80, 2);
  Idle();
  TEXTMETRICW tm{};
  HDC hdc = GetDC(label);
  // A fresh DC has the default font selected; the form's font must be chosen for the line height
  // to match the labels.
  SelectObject(hdc, FormFont());
  GetTextMetricsW(hdc, &tm);
  ReleaseDC(label, hdc);
  // Rows count from 0. With a line height of 16, two lines fill rows 0 to 31, so ink below row 32
  // needs a third line.
  EXPECT_GT(Ink(label).bottom, 2 * tm.tmHeight);  // three lines at least
  EXPECT_LT(Ink(single).bottom, tm.tmHeight);
}

TEST_F(StaticTest, PlainLabelsLetClicksThrough) {
  HWND plain = Child(u"STATIC", u"a", SS_LEFT, 10, 10, 50, 20, 1);
  HWND notify = Child(u"STATIC", u"b", SS_LEFT | SS_NOTIFY, 10, 40, 50, 20, 2);
  EXPECT_EQ(SendMessageW(plain, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(notify, WM_NCHITTEST, 0, 0), HTCLIENT);
  SetWindowTextW(plain, AsWide(u"changed"));
  EXPECT_EQ(Text(plain), u"changed");
}

TEST_F(StaticTest, SetImageReturnsThePreviousIconAndRepaints) {
  HWND icon = Child(u"STATIC", u"", SS_ICON, 10, 10, 32, 32, 5);
  HICON first = LoadIconW(nullptr, IDI_APPLICATION);
  HICON second = LoadIconW(nullptr, IDI_QUESTION);
  Idle();
  EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(first)), 0);
  Idle();
  // The region must be empty here, or the later check could not show that the second image caused
  // the repaint.
  EXPECT_FALSE(GetUpdateRect(icon, nullptr, FALSE));
  EXPECT_EQ(SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(second)),
            reinterpret_cast<LRESULT>(first));
  EXPECT_TRUE(GetUpdateRect(icon, nullptr, FALSE)) << "a new image is drawn";
  EXPECT_EQ(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(second));
  // STM_SETICON takes the icon in wParam, STM_SETIMAGE in lParam; both replace the same stored
  // image.
  EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(first), 0),
            reinterpret_cast<LRESULT>(second));
  EXPECT_EQ(SendMessageW(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(first));
}

// A parent without WS_CLIPCHILDREN paints over its children: invalidating it invalidates them
// where the rectangle covers them; with the style, they are left alone.
TEST_F(StaticTest, RepaintsWhenItsParentIsInvalidated) {
  HWND label = Child(u"STATIC", u"Label", SS_LEFT, 10, 10, 80, 20, 5);
  Idle();
  ASSERT_FALSE(GetUpdateRect(label, nullptr, FALSE));
  RECT elsewhere{200, 100, 220, 120};
  InvalidateRect(parent_, &elsewhere, TRUE);
  EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE)) << "not under the rectangle";
  RECT over{0, 0, 50, 50};
  InvalidateRect(parent_, &over, TRUE);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(label, &update, FALSE));
  // The label starts at (10, 10) in the parent, so a rectangle ending at 50 covers it up to 40 in
  // its own coordinates. Its height of 20 is covered whole.
  EXPECT_EQ(update.right, 40);
  EXPECT_EQ(update.bottom, 20);
  Idle();
  SetWindowLongW(parent_, GWL_STYLE, GetWindowLongW(parent_, GWL_STYLE) | WS_CLIPCHILDREN);
  // A null rectangle means the whole client area, so the label is certainly under it and only the
  // new style keeps it clean.
  InvalidateRect(parent_, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE));
}

}  // namespace
