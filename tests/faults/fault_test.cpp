// Window creation, font creation and display calls failing at each call in turn, during the
// program's start-up and during Button1Click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "failing_display.h"
#include "fault_harness.h"

namespace faults {
namespace {

using e2e::BoxContents;
using e2e::ReadBox;
using e2e::Utf8;
using testsupport::FailingDisplay;

enum class Kind { kWindow, kFont, kDisplayLost, kDisplayRefused };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kWindow:
      return "window";
    case Kind::kFont:
      return "font";
    case Kind::kDisplayLost:
      return "display_lost";
    case Kind::kDisplayRefused:
      return "display_refused";
  }
  return "";
}

FailingDisplay::Fault FaultOf(Kind kind) {
  return kind == Kind::kDisplayLost ? FailingDisplay::Fault::kLost
                                    : FailingDisplay::Fault::kRefused;
}

// Interposes the failing display for the life of a test, and counts and fails the calls of one
// kind of fault.
class Injector {
 public:
  explicit Injector(Kind kind) : kind_(kind) {
    winsys::testing::InterposeDisplay([this](std::unique_ptr<winsys::display::Display> inner) {
      auto wrapper = std::make_unique<FailingDisplay>(std::move(inner));
      display_ = wrapper.get();
      return wrapper;
    });
  }
  ~Injector() {
    winsys::testing::FailWindowCreationAt(0);
    winsys::gdi::testing::FailFontCreationAt(0);
    winsys::testing::InterposeDisplay(
        [this](std::unique_ptr<winsys::display::Display>) { return display_->Release(); });
  }

  long Calls() const {
    switch (kind_) {
      case Kind::kWindow:
        return winsys::testing::WindowCreationCalls();
      case Kind::kFont:
        return winsys::gdi::testing::FontCreationCalls();
      default:
        return display_->Calls(FaultOf(kind_));
    }
  }
  void FailAt(long nth) {
    switch (kind_) {
      case Kind::kWindow:
        winsys::testing::FailWindowCreationAt(static_cast<int>(nth));
        break;
      case Kind::kFont:
        winsys::gdi::testing::FailFontCreationAt(static_cast<int>(nth));
        break;
      default:
        display_->FailAt(nth, FaultOf(kind_));
    }
  }

 private:
  Kind kind_;
  FailingDisplay* display_ = nullptr;
};

class FaultTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    e2e::ProgramTest::SetUp();
    LoadSharedResources();
  }

  // Runs the program untouched and counts the calls of `kind` made during start-up (up to the
  // form's first idle moment) and while a click on Button1 is handled (up to the result box's).
  void CountCalls(Kind kind, long* startup, long* click) {
    Injector injector(kind);
    long before = injector.Calls();
    int result = RunProgram({
        [&] {
          *startup = injector.Calls() - before;
          before = injector.Calls();
          e2e::ClickOn(Form1->Button1->Handle());
        },
        [&] {
          *click = injector.Calls() - before;
          PressOk();
        },
        [&] { CloseForm(); },
    });
    ASSERT_EQ(result, 0);
  }
};

class StartupFaultTest : public FaultTest, public ::testing::WithParamInterface<Kind> {
 protected:
  // The program started with call `n` of `kind` failing, in a child process that reports on
  // stderr what it saw (StartExpectingFailure).
  [[noreturn]] void StartFailing(Kind kind, long n) {
    Injector injector(kind);
    injector.FailAt(n);
    StartExpectingFailure(desktop_);
  }
};

// Every call of the kind fails in turn while the program starts: the platform says why (an error
// box, or one line for a lost display) and the process ends with a non-zero code, holding no
// more of the window system than before it started.
TEST_P(StartupFaultTest, EndsTheProgramWithTheReasonAndANonZeroCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Kind kind = GetParam();
  long startup = 0, click = 0;
  CountCalls(kind, &startup, &click);
  ASSERT_GT(startup, 0) << "no " << NameOf(kind) << " call during start-up";
  std::printf("%s: %ld start-up calls\n", NameOf(kind), startup);
  // A lost display shows no box: the reason goes to stderr, from the window system (which ends
  // the process there and then, the server having forgotten its windows) or, when the loss made
  // a window fail first, from the application's error handling.
  const char* expected = kind == Kind::kDisplayLost
                             ? "(the connection to the display was lost\n|"
                               "Error creating window: [^\n]+\nholds after: nothing more)"
                             : "error box \\[[^]]*\\] Error [^\n]+\nholds after: nothing more";
  for (long n = 1; n <= startup; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    winsys::testing::Reset();
    EXPECT_EXIT(StartFailing(kind, n), ::testing::ExitedWithCode(1), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartupFaultTest,
                         ::testing::Values(Kind::kWindow, Kind::kFont, Kind::kDisplayLost,
                                           Kind::kDisplayRefused),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(NameOf(param.param));
                         });

// Every call of the kind fails in turn while a click on Button1 is handled (Edit1's window made
// again by the handler, the result box and its font): what failed is told in an error box or, for
// the result box itself, nothing is shown; the loop goes on, the next click shows the result,
// and the program then holds exactly what a run without the fault holds.
class ClickFaultTest : public FaultTest, public ::testing::WithParamInterface<Kind> {
 protected:
  // The font that a box's text is drawn in.
  static HFONT TextFont(HWND box) {
    for (HWND child : e2e::Descendants(box)) {
      if (e2e::ClassOf(child) == u"STATIC" &&
          (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
        return reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
      }
    }
    return nullptr;
  }

  // One run: Edit1's window destroyed, call `n` of the click's (0: none) failing, the click;
  // whatever shows is closed, then a click without a fault. Returns what the program holds then.
  Holdings RunClick(Kind kind, long n, long* calls, std::u16string* shown) {
    Injector injector(kind);
    Holdings held;
    long before = 0;
    int result = RunProgram({
        [&] {
          Form1->Edit1->DestroyHandle();
          before = injector.Calls();
          if (n) injector.FailAt(n);
          e2e::ClickOn(Form1->Button1->Handle());
        },
        [&] {
          *calls = injector.Calls() - before;
          std::vector<HWND> tops = e2e::OtherTopLevels(Form1->Handle());
          ASSERT_LE(tops.size(), 1u) << "more than one box";
          if (!tops.empty()) {
            BoxContents box = ReadBox(tops.front());
            EXPECT_NE(TextFont(tops.front()), nullptr) << "the box's text has no font";
            *shown = box.text;
            if (box.text.rfind(u"Error", 0) == 0) {
              EXPECT_TRUE(box.error_icon) << Utf8(box.text);
            }
            EXPECT_EQ(box.owner, Form1->Handle());
            PressOk();
          }
        },
        [&] {
          EXPECT_TRUE(e2e::OtherTopLevels(Form1->Handle()).empty());
          EXPECT_TRUE(IsWindowEnabled(Form1->Handle()));
          e2e::ClickOn(Form1->Button1->Handle());
        },
        [&] {
          std::vector<HWND> tops = e2e::OtherTopLevels(Form1->Handle());
          ASSERT_EQ(tops.size(), 1u) << "the loop went on but the next click showed no result";
          EXPECT_EQ(ReadBox(tops.front()).text, u"同じ値です\r\nコールバック関数の戻り値");
          PressOk();
        },
        [&] {
          held = Now();
          CloseForm();
        },
    });
    EXPECT_EQ(result, 0);
    return held;
  }
};

TEST_P(ClickFaultTest, ShowsTheErrorOrNothingAndTheLoopGoesOnHoldingNothingMore) {
  const Kind kind = GetParam();
  long calls = 0;
  std::u16string shown;
  Holdings clean = RunClick(kind, 0, &calls, &shown);
  ASSERT_GT(calls, 0) << "no " << NameOf(kind) << " call during the click";
  std::printf("%s: %ld calls during the click\n", NameOf(kind), calls);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    winsys::testing::Reset();
    long made = 0;
    shown.clear();
    Holdings held = RunClick(kind, n, &made, &shown);
    EXPECT_GE(made, n) << "the click never made call " << n << " (it made " << made << ")";
    EXPECT_EQ(held, clean) << Describe(held) << " instead of " << Describe(clean);
    std::printf("%s call %ld: %s\n", NameOf(kind), n,
                shown.empty() ? "nothing shown" : Utf8(shown).c_str());
  }
}

// The handler itself makes no font; the result box makes its own.
INSTANTIATE_TEST_SUITE_P(Kinds, ClickFaultTest,
                         ::testing::Values(Kind::kWindow, Kind::kFont, Kind::kDisplayRefused),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(NameOf(param.param));
                         });

}  // namespace
}  // namespace faults
