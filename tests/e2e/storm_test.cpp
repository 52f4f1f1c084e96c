// The program under a seeded storm of user input on the headless desktop: pointer, keys, text,
// resizes of the form and close requests on the box, in small bursts, each burst delivered and
// handled before the next.
//
//   STORM_EVENTS=N   how many events (default 20,000; 100,000 for the full storm)
//   STORM_SEED=S     replays one storm (the seed is printed when a check fails)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "long_runs.h"
#include "program_harness.h"

namespace e2e {
namespace {

using testsupport::EnvNumber;
using testsupport::kMemoryMeasurable;
using testsupport::ResidentKilobytes;

// The one box open besides the form, or nullptr; `count` gets how many there are.
HWND OpenBox(size_t* count) {
  std::vector<HWND> others = OtherTopLevels(Form1->Handle());
  *count = others.size();
  return others.empty() ? nullptr : others.front();
}

// Where the desktop shows a top level's client area now: the user aims at what is on screen,
// which may be ahead of what the window system has taken from its queue.
winsys::display::Rect ShownClient(HWND hwnd) {
  for (const auto& top : TestDesktop::Get()->TopLevels()) {
    if (top.hwnd == hwnd) return top.client;
  }
  return {};
}

// Button1's centre in the form's client area, as its description places it.
constexpr POINT kButton1Centre{24 + 37, 11 + 12};

class Storm {
 public:
  Storm(TestDesktop* desktop, unsigned seed) : desktop_(desktop), random_(seed) {}

  // One event of the storm, chosen at random.
  void Event() {
    HWND form = Form1->Handle();
    size_t boxes = 0;
    HWND box = OpenBox(&boxes);
    switch (Pick(12)) {
      case 0:
      case 1: {  // the pointer wanders over the screen
        auto screen = desktop_->Screen();
        desktop_->MoveMouse(Pick(screen.Width()), Pick(screen.Height()));
        break;
      }
      case 2:
      case 3: {  // a click on Button1, whether or not a box is open
        winsys::display::Rect client = ShownClient(form);
        desktop_->Click(client.left + kButton1Centre.x, client.top + kButton1Centre.y);
        break;
      }
      case 4:  // a click somewhere in a client area
        ClickInside(box && Pick(2) ? box : form);
        break;
      case 5:
      case 6: {  // keys: letters, navigation, and the box's Enter, Space and Esc
        static constexpr uint32_t kKeys[] = {'A',      'Q',       'Z',       '7',     VK_TAB,
                                             VK_SPACE, VK_RETURN, VK_ESCAPE, VK_LEFT, VK_RIGHT,
                                             VK_BACK,  VK_DELETE, VK_HOME,   VK_END,  VK_SHIFT};
        uint32_t key = kKeys[Pick(sizeof kKeys / sizeof kKeys[0])];
        desktop_->PressKey(key, Pick(4) == 0 ? uint32_t{winsys::display::kShift} : 0u);
        break;
      }
      case 7:
      case 8: {
        static const std::u16string kTexts[] = {u"a", u"テ", u"xyz", u"ｴﾃﾞｨｯﾄ", u"\U0001F600"};
        desktop_->TypeText(kTexts[Pick(5)]);
        break;
      }
      case 9:
      case 10: {  // the user drags the form's frame, never off the screen
        int x = 100 + Pick(400), y = 100 + Pick(300);
        int cx = 120 + Pick(400), cy = 60 + Pick(300);
        desktop_->DragFrame(form, winsys::display::Rect{x, y, x + cx, y + cy});
        break;
      }
      case 11:  // the box's close box
        if (box) desktop_->RequestClose(box);
        break;
    }
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void ClickInside(HWND hwnd) {
    winsys::display::Rect client = ShownClient(hwnd);
    desktop_->Click(client.left + Pick(std::max(1, client.Width())),
                    client.top + Pick(std::max(1, client.Height())));
  }

  TestDesktop* desktop_;
  std::mt19937 random_;
};

using StormTest = ::e2e::ProgramTest;

TEST_F(StormTest, OneBoxAtATimeTheFormDisabledUnderItAndTheProgramAnswersAfterwards) {
  const long events = EnvNumber("STORM_EVENTS", 20000);
  const unsigned seed = static_cast<unsigned>(EnvNumber("STORM_SEED", std::random_device{}()));
  SCOPED_TRACE("STORM_SEED=" + std::to_string(seed) + " STORM_EVENTS=" + std::to_string(events));
  Storm storm(desktop_, seed);
  constexpr int kBurst = 16;
  long sent = 0, warm_kb = 0, checks = 0, box_checks = 0;
  bool broken = false;

  // Checked at every idle moment, in whichever loop runs (the form's or a box's).
  auto check = [&] {
    size_t boxes = 0;
    HWND box = OpenBox(&boxes);
    ++checks;
    if (box) ++box_checks;
    if (boxes > 1) {
      ADD_FAILURE() << boxes << " boxes open after " << sent << " events";
      broken = true;
    }
    if ((IsWindowEnabled(Form1->Handle()) != FALSE) != (box == nullptr)) {
      ADD_FAILURE() << "the form is " << (box ? "enabled under" : "disabled without")
                    << " a box after " << sent << " events";
      broken = true;
    }
    return box;
  };
  std::function<void()> burst, drain, after;
  int close_tries = 0;
  burst = [&] {
    check();
    if (broken) return CloseForm();
    // The warm-up figure: the most the program held while the storm's first half (at most 20,000
    // events) warmed its fonts, glyphs, stores and heap up; that takes up to about 8,000 events,
    // and resident memory then moves by several hundred kB as stores of other sizes come and go.
    if (sent <= std::min(events / 2, 20000L)) warm_kb = std::max(warm_kb, ResidentKilobytes());
    if (sent >= events) return drain();
    for (int i = 0; i < kBurst && sent < events; ++i, ++sent) storm.Event();
    desktop_->WhenIdle(burst);
  };
  // The storm is over: a box it left open is closed as the user would.
  drain = [&] {
    HWND box = check();
    if (!box) return after();
    if (++close_tries > 50) {
      ADD_FAILURE() << "the box does not close";
      return CloseForm();
    }
    desktop_->RequestClose(box);
    desktop_->WhenIdle(drain);
  };
  after = [&] {
    // The storm is over and no box is open: the next click is answered with the box.
    ClickOn(Form1->Button1->Handle());
    desktop_->WhenIdle([&] {
      size_t boxes = 0;
      HWND box = OpenBox(&boxes);
      EXPECT_EQ(boxes, 1u) << "the click after the storm opened no box";
      EXPECT_FALSE(IsWindowEnabled(Form1->Handle()));
      long now_kb = ResidentKilobytes();
      std::printf("storm: %ld kB resident after it\n", now_kb);
      if (kMemoryMeasurable) {
        EXPECT_LE(now_kb, warm_kb + 2048) << "warm-up " << warm_kb << " kB, after " << now_kb;
      }
      if (box) desktop_->RequestClose(box);
      desktop_->WhenIdle([&] { CloseForm(); });
    });
  };
  int result = RunProgram({[&] { burst(); }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(sent, events);
  EXPECT_GT(box_checks, 0) << "the storm never opened the box";
  std::printf("storm: %ld events, seed %u, %ld idle checks (%ld with the box open), %ld kB warm\n",
              sent, seed, checks, box_checks, warm_kb);
}

}  // namespace
}  // namespace e2e
