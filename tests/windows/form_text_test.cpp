// The form's Japanese texts as Wine draws them with the form's font, Tahoma, which has no
// Japanese glyphs: the prefix links it to a Japanese face, as a Japanese Windows does, and the
// texts must come out as glyphs, not as the empty boxes of a face that lacks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "under_wine.h"

namespace wintest {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout(45000);
constexpr milliseconds kPaintTimeout(10000);
constexpr milliseconds kExitTimeout(20000);

// The form's font is 11 pixels high (Font.Height = -11); a Japanese glyph is as wide as high.
constexpr int kEm = 11;

// The dark pixels inside a control, split into 8-connected parts.
struct Blob {
  int left, top, right, bottom;  // inclusive
  int pixels = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

struct TextPicture {
  std::vector<Blob> blobs;
  int left = 0, right = -1;  // the dark pixels' extent across
  int width() const { return right - left + 1; }
  int empty_boxes = 0;  // blobs that are a closed rectangle outline and nothing else
};

bool Dark(const XSession::Image& image, int x, int y) {
  const unsigned char* p = image.At(x, y);
  return std::max({p[0], p[1], p[2]}) < 100;
}

TextPicture Analyse(const XSession::Image& image, int left, int top, int width, int height) {
  TextPicture picture;
  std::vector<char> seen(static_cast<size_t>(width) * height, 0);
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  auto dark = [&](int x, int y) { return Dark(image, left + x, top + y); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[y * width + x] || !dark(x, y)) continue;
      Blob blob{x, y, x, y};
      std::vector<std::pair<int, int>> todo = {{x, y}};
      std::vector<std::pair<int, int>> members;
      seen[y * width + x] = 1;
      while (!todo.empty()) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        members.push_back({cx, cy});
        blob.left = std::min(blob.left, cx);
        blob.right = std::max(blob.right, cx);
        blob.top = std::min(blob.top, cy);
        blob.bottom = std::max(blob.bottom, cy);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = cx + dx, ny = cy + dy;
            if (inside(nx, ny) && !seen[ny * width + nx] && dark(nx, ny)) {
              seen[ny * width + nx] = 1;
              todo.push_back({nx, ny});
            }
          }
        }
      }
      blob.pixels = static_cast<int>(members.size());
      // An empty box: every pixel of its bounding rectangle's edge is dark and nothing inside.
      int perimeter = 2 * (blob.width() + blob.height()) - 4;
      bool on_edge = std::all_of(members.begin(), members.end(), [&](auto m) {
        return m.first == blob.left || m.first == blob.right || m.second == blob.top ||
               m.second == blob.bottom;
      });
      if (blob.width() >= 4 && blob.height() >= 4 && on_edge && blob.pixels == perimeter) {
        ++picture.empty_boxes;
      }
      if (picture.blobs.empty()) {
        picture.left = blob.left;
        picture.right = blob.right;
      }
      picture.left = std::min(picture.left, blob.left);
      picture.right = std::max(picture.right, blob.right);
      picture.blobs.push_back(blob);
    }
  }
  return picture;
}

std::string Describe(const TextPicture& picture) {
  std::ostringstream out;
  out << picture.blobs.size() << " parts, " << picture.empty_boxes << " empty boxes, "
      << picture.width() << " px across:";
  for (const Blob& b : picture.blobs) {
    out << " " << b.width() << "x" << b.height() << "@" << b.left << "," << b.top;
  }
  return out.str();
}

// One control's text: where the control is in the form's client area (Unit1.form) and how many
// characters its text has.
struct TextCase {
  const char* control;
  int left, top, width, height;
  int characters;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.control;
}

class FormTextUnderWine : public UnderWine<::testing::TestWithParam<TextCase>> {};

// Each katakana is at least one part, and full-width; the empty boxes that a face without the
// glyphs draws are narrower than that and are nothing but their outline.
TEST_P(FormTextUnderWine, JapaneseTextIsDrawnAsGlyphs) {
  const TextCase& c = GetParam();
  std::string name = std::string("form-text-") + c.control;
  program_ = std::make_unique<Process>(std::vector<std::string>{"wine", exe_}, Wine::For(*session_),
                                       Paths::Output() + "/" + name + ".log");
  std::string form = session_->WaitForSettledWindow("Form1", kStartTimeout);
  ASSERT_FALSE(form.empty()) << "no single window titled Form1";

  // Inside the control's edge (at most two pixels) and a pixel of room.
  constexpr int kInset = 3;
  auto glyphs = [&](const TextPicture& p) {
    return p.empty_boxes == 0 && static_cast<int>(p.blobs.size()) >= c.characters &&
           p.width() * 10 >= c.characters * kEm * 8;
  };
  TextPicture picture;
  // The controls paint some time after the window is mapped; wait for the text to appear.
  WaitUntil(
      [&] {
        std::string window = session_->WaitForSettledWindow("Form1", kPaintTimeout);
        if (window.empty()) return false;
        XSession::Image client;
        try {
          client = session_->Capture(window);
        } catch (const std::runtime_error&) {
          return false;  // Wine replaced the window between the look-up and the capture
        }
        if (client.width < c.left + c.width || client.height < c.top + c.height) return false;
        picture = Analyse(client, c.left + kInset, c.top + kInset, c.width - 2 * kInset,
                          c.height - 2 * kInset);
        return glyphs(picture);
      },
      kPaintTimeout);
  session_->Screenshot(Paths::Output() + "/" + name + ".png");
  EXPECT_EQ(picture.empty_boxes, 0) << Describe(picture);
  EXPECT_GE(static_cast<int>(picture.blobs.size()), c.characters) << Describe(picture);
  EXPECT_GE(picture.width() * 10, c.characters * kEm * 8)
      << "narrower than " << c.characters << " full-width characters: " << Describe(picture);

  CommandResult closed = session_->X({"wmctrl", "-i", "-c", form});
  EXPECT_EQ(closed.exit_code, 0) << closed.output;
  EXPECT_EQ(program_->WaitFor(kExitTimeout), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Controls, FormTextUnderWine,
                         ::testing::Values(TextCase{"Edit1", 129, 13, 121, 21, 5},
                                           TextCase{"Panel1", 129, 43, 121, 73, 3}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.control);
                         });

}  // namespace
}  // namespace wintest
