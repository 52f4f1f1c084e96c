// The program as a user meets it, started through its own entry point on the headless desktop.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "forms/exceptions.h"
#include "gdi/testing.h"

#include "program_harness.h"

namespace e2e {
namespace {

// Runs the program from start to exit in each test and checks its form, its result box, its error
// boxes and its exit code. A test is a list of steps: one sends input as its last act, and the
// next, at a later idle moment, checks the effect. Boxes run their own message loop, so steps go
// on while one is open, and a step must dismiss it before the form can be used or closed again. An
// ASSERT inside a step leaves only that step; the later ones still run. Values shared between
// steps live in the test body, outside the lambdas.
const std::u16string kResultCaption = u"テスト結果";
const std::u16string kResultText = u"同じ値です\r\nコールバック関数の戻り値";

// The one box open besides the form, or nullptr when there is none (or more than one).
HWND TheBox() {
  // The form must exist here, since its handle is what sets the box apart from the other visible
  // top-level windows.
  std::vector<HWND> others = OtherTopLevels(Form1->Handle());
  return others.size() == 1 ? others.front() : nullptr;
}

// Besides the contents, this checks that the box is modal: it is owned by the form, and the form
// is disabled while it is open.
void ExpectResultBox(HWND box) {
  ASSERT_NE(box, nullptr) << "no box, or more than one";
  BoxContents contents = ReadBox(box);
  EXPECT_EQ(contents.caption, kResultCaption) << Utf8(contents.caption);
  EXPECT_EQ(contents.text, kResultText) << Utf8(contents.text);
  EXPECT_EQ(contents.buttons, std::vector<std::u16string>{u"OK"});
  EXPECT_FALSE(contents.error_icon);
  EXPECT_EQ(contents.owner, Form1->Handle());
  EXPECT_FALSE(IsWindowEnabled(Form1->Handle())) << "the form takes input under its box";
}

// Finds the button by class and not by caption, and clicks its centre on screen. The boxes have a
// single button, so it is OK that gets pressed.
void PressOk(HWND box) {
  for (HWND child : Descendants(box)) {
    if (ClassOf(child) == u"BUTTON") ClickOn(child);
  }
}

using ProgramTest = ::e2e::ProgramTest;

// The first step checks the whole form at rest; the later ones walk the tab order forwards and
// backwards before closing it.
TEST_F(ProgramTest, ShowsOneCentredFormWithItsControls) {
  int result = RunProgram({
      [&] {
        ASSERT_NE(Form1, nullptr);
        HWND form = Form1->Handle();
        EXPECT_TRUE(OtherTopLevels(form).empty());
        EXPECT_TRUE(IsWindowVisible(form));
        for (const auto& top : desktop_->TopLevels()) {
          if (top.hwnd == form) {
            EXPECT_TRUE(top.style.taskbar) << "the form has the taskbar button";
            EXPECT_TRUE(top.has_icon) << "the desktop shows the form's icon";
          }
        }
        EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        EXPECT_EQ(TextOf(form), u"Form1");
        HICON main_icon = LoadIconW(GetModuleHandleW(nullptr), AsWide(u"MAINICON"));
        ASSERT_NE(main_icon, nullptr) << "the executable carries MAINICON";
        // Comparing handles works because LoadIconW returns the same shared handle each time it
        // loads the same icon resource.
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_BIG, 0)), main_icon);

        RECT client;
        GetClientRect(form, &client);
        EXPECT_EQ(client.right, 274);
        EXPECT_EQ(client.bottom, 131);

        RECT frame;
        GetWindowRect(form, &frame);
        auto screen = desktop_->Screen();
        int width = frame.right - frame.left, height = frame.bottom - frame.top;
        // The frame, not the client area, is centred, and a negative result is raised to 0. On a
        // screen 1000 wide starting at 0, a 300 wide frame would sit at (1000 - 300) / 2 = 350.
        EXPECT_EQ(frame.left, std::max(0, screen.left + (screen.Width() - width) / 2));
        EXPECT_EQ(frame.top, std::max(0, screen.top + (screen.Height() - height) / 2));
        LONG style = GetWindowLongW(form, GWL_STYLE);
        EXPECT_TRUE(style & WS_SYSMENU);
        EXPECT_TRUE(style & WS_THICKFRAME);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

        struct Expected {
          forms::TWinControl* control;
          DWORD style, ex_style;
          RECT bounds;
          std::u16string text;
        };
        // Bounds are left, top, right, bottom in the form's client coordinates, so Button1 is 99 -
        // 24 = 75 wide and 36 - 11 = 25 high.
        for (const Expected& e :
             {Expected{Form1->Button1,
                       BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE,
                       0,
                       {24, 11, 99, 36},
                       u"Button1"},
              Expected{Form1->Edit1,
                       ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE,
                       WS_EX_CLIENTEDGE,
                       {129, 13, 250, 34},
                       u"エディット"},
              Expected{Form1->Panel1, WS_VISIBLE, 0, {129, 43, 250, 116}, u"パネル"}}) {
          SCOPED_TRACE(Utf8(e.control->Name()));
          HWND hwnd = e.control->Handle();
          EXPECT_EQ(GetParent(hwnd), form);
          RECT rc;
          GetWindowRect(hwnd, &rc);
          // GetWindowRect gives screen coordinates; the RECT is converted as two points to match
          // the table.
          MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<LPPOINT>(&rc), 2);
          EXPECT_EQ(rc.left, e.bounds.left);
          EXPECT_EQ(rc.top, e.bounds.top);
          EXPECT_EQ(rc.right, e.bounds.right);
          EXPECT_EQ(rc.bottom, e.bounds.bottom);
          EXPECT_EQ(TextOf(hwnd), e.text);
          LOGFONTW font = {};
          HFONT hfont = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
          // GetObjectW returns the number of bytes it stored, so a full LOGFONTW shows that the
          // control returned a real font handle.
          EXPECT_EQ(GetObjectW(hfont, sizeof font, &font), static_cast<int>(sizeof font));
          EXPECT_EQ(std::u16string(AsUtf16(font.lfFaceName)), u"Tahoma");
          // A negative lfHeight gives the character height without internal leading; 8 points at
          // 96 dpi is 8 * 96 / 72, rounded to 11 pixels.
          EXPECT_EQ(font.lfHeight, -11);
          LONG control_style = GetWindowLongW(hwnd, GWL_STYLE);
          // Only the listed bits are required and extra ones are allowed. BS_PUSHBUTTON is 0, so
          // the focused Button1 may carry BS_DEFPUSHBUTTON here and still pass.
          EXPECT_EQ(control_style & e.style, static_cast<LONG>(e.style));
          EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & e.ex_style, static_cast<LONG>(e.ex_style));
        }
        EXPECT_EQ(Descendants(form).size(), 3u);
        EXPECT_EQ(GetFocus(), Form1->Button1->Handle()) << "first in tab order";
        Screenshot("form.png");
        // The focus is checked in the next step, once the loop has handled the key.
        desktop_->PressKey(VK_TAB);
      },
      [&] {
        EXPECT_EQ(GetFocus(), Form1->Edit1->Handle());
        desktop_->PressKey(VK_TAB);  // the panel is no tab stop
      },
      [&] {
        // Tab from Edit1 skipped the panel and wrapped round to Button1; Shift+Tab from there must
        // wrap the other way, back to Edit1.
        EXPECT_EQ(GetFocus(), Form1->Button1->Handle());
        desktop_->PressKey(VK_TAB, winsys::display::kShift);
      },
      [&] {
        EXPECT_EQ(GetFocus(), Form1->Edit1->Handle());
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Form1, nullptr) << "the application destroys its forms when it ends";
}

// What the first box needs is opened while the program first waits after its first frame, so
// the first click costs what the second does: showing the box opens no face of its own.
TEST_F(ProgramTest, TheFirstBoxFindsItsFontOpenedAhead) {
  using winsys::gdi::testing::CachedFonts;
  // Shared by the two steps: the count is taken before the click and compared while the box is
  // open.
  size_t opened = 0;
  int result = RunProgram({
      [&] {
        opened = CachedFonts();
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        ExpectResultBox(TheBox());
        EXPECT_EQ(CachedFonts(), opened);
        PressOk(TheBox());
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, ClickShowsTheResultUntilOkAndAgainOnTheNextClick) {
  int result = RunProgram({
      [&] { ClickOn(Form1->Button1->Handle()); },
      [&] {
        ExpectResultBox(TheBox());
        Screenshot("result_box.png");
        // The next step looks for exactly one box: had this click opened a second, TheBox would
        // return nullptr and the check would fail.
        ClickOn(Form1->Button1->Handle());  // the form is disabled: no second test
      },
      [&] {
        ExpectResultBox(TheBox());
        PressOk(TheBox());
      },
      [&] {
        EXPECT_EQ(TheBox(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(Form1->Handle()));
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        ExpectResultBox(TheBox());
        // Enter dismisses the box here where the mouse did before, so both ways of pressing OK are
        // covered.
        desktop_->PressKey(VK_RETURN);
      },
      [&] {
        EXPECT_EQ(TheBox(), nullptr);
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, KeyboardRunsTheTestToo) {
  int result = RunProgram({
      [&] { desktop_->PressKey(VK_SPACE); },  // Button1 has the focus
      [&] {
        ExpectResultBox(TheBox());
        // A box with nothing but an OK button also closes on Esc.
        desktop_->PressKey(VK_ESCAPE);
      },
      [&] {
        EXPECT_EQ(TheBox(), nullptr);
        EXPECT_EQ(GetFocus(), Form1->Button1->Handle()) << "focus comes back to the form";
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, SpaceOnTheFocusedButtonClicksItWhenReleased) {
  // Press and release are sent in separate steps, so the state between them can be examined;
  // PressKey would leave no such moment.
  int result = RunProgram({
      [&] { desktop_->Key(VK_SPACE, true); },
      [&] {
        EXPECT_TRUE(OtherTopLevels(Form1->Handle()).empty()) << "clicked on the press already";
        // BST_PUSHED shows that the press did reach the button, so the missing box is not just a
        // lost key.
        EXPECT_TRUE(SendMessageW(Form1->Button1->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED);
        desktop_->Key(VK_SPACE, false);
      },
      [&] {
        ExpectResultBox(TheBox());
        PressOk(TheBox());
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

// A dialog key pressed with the focus on one of the form's controls, and whether it runs the
// test: the focused push button takes Enter; elsewhere Enter goes to the Default button and
// Esc to the Cancel button, when the form has one.
struct DialogKeyCase {
  // Also serves as the test's name suffix, so it must be unique within the table and hold only
  // letters, digits or underscores.
  const char* name;
  bool default_button, cancel_button;
  bool focus_on_edit;
  UINT key;
  bool runs_the_test;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the struct's raw bytes.
void PrintTo(const DialogKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogKeyTest : public ProgramTest, public ::testing::WithParamInterface<DialogKeyCase> {};

TEST_P(DialogKeyTest, RunsTheTestOnlyThroughTheButtonItBelongsTo) {
  const DialogKeyCase& c = GetParam();
  int result = RunProgram({
      [&] {
        // The key is left to a later step so that the button's changed style can be checked first.
        Form1->Button1->SetDefault(c.default_button);
        Form1->Button1->SetCancel(c.cancel_button);
        if (c.focus_on_edit) Form1->Edit1->SetFocus();
      },
      [&] {
        // The focused push button, or else the Default button, looks like the default one.
        bool looks_default = !c.focus_on_edit || c.default_button;
        // The mask isolates the button type from the other style bits. With the focus in Edit1 and
        // no Default button, Button1 must look plain.
        EXPECT_EQ(GetWindowLongW(Form1->Button1->Handle(), GWL_STYLE) & BS_TYPEMASK,
                  looks_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        desktop_->PressKey(c.key);
      },
      [&] {
        if (c.runs_the_test) {
          ExpectResultBox(TheBox());
          PressOk(TheBox());
        } else {
          // A key that belongs to no button must do nothing at all: no box, the form still open,
          // the focus where it was.
          EXPECT_TRUE(OtherTopLevels(Form1->Handle()).empty()) << "the key ran the test";
          EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
          EXPECT_EQ(GetFocus(),
                    c.focus_on_edit ? Form1->Edit1->Handle() : Form1->Button1->Handle());
        }
      },
      [&] {
        if (c.focus_on_edit) {
          // A substring search fails if the key replaced the original text, but does not object to
          // text added around it.
          EXPECT_NE(Form1->Edit1->Text().find(u"エディット"), std::u16string::npos)
              << "the edit box lost its text to the key";
        }
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

// Enter in the edit box is tried with and without a Default button, and Esc there with and without
// a Cancel button, so each flag is shown to make the difference. The EscInTheEditBox row also sets
// Default, which shows that Esc does not go to that button.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeyTest,
    ::testing::Values(
        DialogKeyCase{"EnterOnTheFocusedButton", false, false, false, VK_RETURN, true},
        DialogKeyCase{"EscOnTheFocusedButton", false, false, false, VK_ESCAPE, false},
        DialogKeyCase{"EnterInTheEditBox", false, false, true, VK_RETURN, false},
        DialogKeyCase{"EnterInTheEditBoxWithADefault", true, false, true, VK_RETURN, true},
        DialogKeyCase{"EscInTheEditBox", true, false, true, VK_ESCAPE, false},
        DialogKeyCase{"EscInTheEditBoxWithACancel", false, true, true, VK_ESCAPE, true}),
    [](const ::testing::TestParamInfo<DialogKeyCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(ProgramTest, FocusReturnsToTheControlThatHadItWhenTheFormIsActiveAgain) {
  int result = RunProgram({
      [&] { desktop_->PressKey(VK_TAB); },
      [&] {
        ASSERT_EQ(GetFocus(), Form1->Edit1->Handle());
        // Another window takes the activation for a while (closed by the next step).
        MessageBoxW(Form1->Handle(), AsWide(u"elsewhere"), AsWide(u"other"), MB_OK);
        // MessageBoxW returns only after the next step has pressed Enter, so these two checks run
        // after that step, although they are written before it.
        EXPECT_EQ(GetActiveWindow(), Form1->Handle());
        EXPECT_EQ(GetFocus(), Form1->Edit1->Handle());
      },
      [&] {
        // Runs inside the box's own loop, while the previous step is still waiting in MessageBoxW.
        // Without the Enter below, that call would not return.
        EXPECT_NE(GetFocus(), Form1->Edit1->Handle()) << "the other box has it now";
        desktop_->PressKey(VK_RETURN);
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ProgramTest, EditingMovingAndResizingChangeNothing) {
  int result = RunProgram({
      [&] { ClickOn(Form1->Edit1->Handle()); },
      [&] {
        ASSERT_EQ(GetFocus(), Form1->Edit1->Handle());
        desktop_->TypeText(u"別の文字");
        // Left 7, top 9, width 500, height 320. SWP_NOZORDER makes the null insert-after handle
        // irrelevant.
        SetWindowPos(Form1->Handle(), nullptr, 7, 9, 500, 320, SWP_NOZORDER);
      },
      [&] {
        EXPECT_NE(Form1->Edit1->Text().find(u"別の文字"), std::u16string::npos);
        EXPECT_EQ(Form1->Left(), 7);
        EXPECT_EQ(Form1->Width(), 500);
        // ClickOn reads the button's rectangle afresh, so it hits the button at its new place on
        // screen.
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        ExpectResultBox(TheBox());
        PressOk(TheBox());
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

// Counts the clicks it is told of, and by whom.
class ClickCounter : public forms::TObject {
 public:
  // The signature is the one TNotifyEvent binds: the event holds the object and this member, and
  // passes the control that fired as sender.
  void Clicked(forms::TObject* sender) {
    ++clicks;
    last_sender = sender;
  }
  int clicks = 0;
  forms::TObject* last_sender = nullptr;
};

TEST_F(ProgramTest, PanelClickFiresItsOnClick) {
  // Declared outside the steps because the click arrives after the step that sets the handler has
  // returned.
  ClickCounter counter;
  int result = RunProgram({
      [&] {
        Form1->Panel1->SetOnClick(forms::TNotifyEvent(&counter, &ClickCounter::Clicked));
        ClickOn(Form1->Panel1->Handle());
      },
      [&] {
        EXPECT_EQ(counter.clicks, 1);
        EXPECT_EQ(counter.last_sender, Form1->Panel1);
        EXPECT_TRUE(OtherTopLevels(Form1->Handle()).empty()) << "only the button runs the test";
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

// Each way a user closes the window ends the loop, and the entry point returns 0.
struct CloseWay {
  const char* name;
  // A plain function pointer, since the table is built outside any fixture; the desktop and the
  // form are therefore passed in when the test runs.
  void (*close)(TestDesktop* desktop, HWND form);
};

void PrintTo(const CloseWay& c, std::ostream* os) {
  *os << c.name;
}

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(CloseTest, EndsTheProgramWithExitCodeZero) {
  // The single step must end the program by itself; if the way of closing had no effect, wWinMain
  // would not return.
  int result = RunProgram({
      [&] { GetParam().close(desktop_, Form1->Handle()); },
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Form1, nullptr);
}

// The close box names its window, while Alt+F4 is only a key press and depends on the form being
// active. SC_CLOSE is posted, so the step finishes before the form handles it.
INSTANTIATE_TEST_SUITE_P(
    Ways, CloseTest,
    ::testing::Values(
        CloseWay{"CloseBox", [](TestDesktop* desktop, HWND form) { desktop->RequestClose(form); }},
        CloseWay{"AltF4", [](TestDesktop* desktop,
                             HWND) { desktop->PressKey(VK_F4, winsys::display::kAlt); }},
        CloseWay{"SystemMenuClose",
                 [](TestDesktop*, HWND form) { PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const ::testing::TestParamInfo<CloseWay>& param) { return std::string(param.param.name); });

// Edit1's window made again with a chosen handle number, then the button clicked.
struct HandleCase {
  const char* name;
  // The number the new window is to get; 32 bits wide, so ten times it can overflow.
  uint32_t edit_handle;
  bool box_shown;
};

void PrintTo(const HandleCase& c, std::ostream* os) {
  *os << c.name;
}

class HandleNumberTest : public ProgramTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleNumberTest, ShowsTheBoxOnlyWhileTenTimesTheHandleFits) {
  const HandleCase& c = GetParam();
  int result = RunProgram({
      [&] {
        // The order matters: the old window goes first, then the number is set, and the Handle()
        // call in the check below creates the window that takes it.
        Form1->Edit1->DestroyHandle();
        winsys::testing::SetNextWindowHandle(c.edit_handle);
        EXPECT_EQ(HandleToULong(Form1->Edit1->Handle()), c.edit_handle);
        EXPECT_EQ(TextOf(Form1->Edit1->Handle()), u"エディット") << "kept across the new window";
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        if (c.box_shown) {
          ExpectResultBox(TheBox());
          PressOk(TheBox());
        } else {
          // When the product wraps, the click ends quietly, with neither a result box nor an error
          // box.
          EXPECT_TRUE(OtherTopLevels(Form1->Handle()).empty());
        }
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

// The limit is 4294967295: 429496729 * 10 = 4294967290 still fits, while 429496730 * 10 =
// 4294967300 wraps to 4. 0xF0000000 * 10 wraps to 0x60000000, a large number, so a check that only
// notices small results would miss it.
INSTANTIATE_TEST_SUITE_P(Handles, HandleNumberTest,
                         ::testing::Values(HandleCase{"LargestThatFits", 429496729, true},
                                           HandleCase{"SmallestThatWraps", 429496730, false},
                                           HandleCase{"FarBeyond", 0xF0000000u, false}),
                         [](const ::testing::TestParamInfo<HandleCase>& param) {
                           return std::string(param.param.name);
                         });

// A click handler that fails in a way of the test's choosing.
struct Failure {
  const char* name;
  // Throws and does not return normally; a captureless lambda from the table converts to this
  // type.
  void (*raise)();
  std::u16string message;
};

void PrintTo(const Failure& c, std::ostream* os) {
  *os << c.name;
}

// Adapts a plain function to a click handler, so that its exception leaves from inside the
// button's click event.
class Thrower : public forms::TObject {
 public:
  explicit Thrower(void (*raise)()) : raise_(raise) {}
  void Click(forms::TObject*) { raise_(); }

 private:
  void (*raise_)();
};

class EscapingExceptionTest : public ProgramTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(EscapingExceptionTest, IsShownInAnErrorBoxAndTheLoopGoesOn) {
  const Failure& c = GetParam();
  // Must outlive the click, which arrives after the step that installs the handler has returned.
  Thrower thrower(c.raise);
  int result = RunProgram({
      [&] {
        // Replaces the form's own handler, so the one box that opens can only be the error box.
        Form1->Button1->SetOnClick(forms::TNotifyEvent(&thrower, &Thrower::Click));
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        HWND box = TheBox();
        ASSERT_NE(box, nullptr);
        BoxContents contents = ReadBox(box);
        EXPECT_EQ(contents.text, c.message) << Utf8(contents.text);
        EXPECT_EQ(contents.caption, u"Form1");
        EXPECT_TRUE(contents.error_icon);
        PressOk(box);
      },
      [&] {
        EXPECT_EQ(TheBox(), nullptr);
        // The form must be enabled again after the error box; otherwise the program would run on
        // but take no input.
        EXPECT_TRUE(IsWindowEnabled(Form1->Handle()));
        CloseForm();
      },
  });
  EXPECT_EQ(result, 0);
}

// The library's exception is shown with its message alone, a standard exception gets a prefix
// before its what() text, and a thrown int has no text to add, so only the general sentence
// remains.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EscapingExceptionTest,
    ::testing::Values(Failure{"LibraryException",
                              [] { throw forms::EReadError(u"Stream damaged."); },
                              u"Stream damaged."},
                      Failure{"StandardException", [] { throw std::runtime_error("disk on fire"); },
                              u"An unexpected error occurred: disk on fire"},
                      Failure{"AnythingElse", [] { throw 42; }, u"An unexpected error occurred."}),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

TEST_F(ProgramTest, WindowThatCannotBeCreatedIsReportedAndTheLoopGoesOn) {
  int result = RunProgram({
      [&] {
        Form1->Edit1->DestroyHandle();  // the handler's Handle() must create it again
        // Set after the old window is gone and just before the click, so the one failure falls on
        // Edit1's new window and not on those of the error box.
        winsys::testing::FailWindowCreation(1, ERROR_NO_SYSTEM_RESOURCES);
        ClickOn(Form1->Button1->Handle());
      },
      [&] {
        HWND box = TheBox();
        ASSERT_NE(box, nullptr);
        BoxContents contents = ReadBox(box);
        EXPECT_EQ(contents.caption, u"Form1") << "the application's title";
        EXPECT_EQ(contents.text,
                  u"Error creating window: Insufficient system resources exist to complete the "
                  u"requested service (error 1450)")
            << Utf8(contents.text);
        EXPECT_TRUE(contents.error_icon);
        EXPECT_EQ(contents.buttons, std::vector<std::u16string>{u"OK"});
        EXPECT_EQ(contents.owner, Form1->Handle());
        // HandleAllocated asks without creating; calling Handle() here would make the window and
        // defeat the check.
        EXPECT_FALSE(Form1->Edit1->HandleAllocated());
        Screenshot("error_box.png");
        PressOk(box);
      },
      [&] {
        EXPECT_EQ(TheBox(), nullptr);
        // The same click now succeeds, which shows that the failed attempt left Edit1 able to
        // create its window later.
        ClickOn(Form1->Button1->Handle());  // the window can be made now
      },
      [&] {
        ExpectResultBox(TheBox());
        PressOk(TheBox());
      },
      [&] { CloseForm(); },
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace e2e
