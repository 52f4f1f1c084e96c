// MessageBoxW driven by input injected while its own loop runs.
#include <time.h>

#include <functional>
#include <map>

#include "controls_fixture.h"

namespace {

using winsys::display::kControl;

// Drives modal message boxes from inside their own loop: MessageBoxW blocks the test, so what has
// to happen while the box is open is queued beforehand with WhenIdle and runs step by step once
// the loop goes idle. Steps record what they see in captured locals, and the test mostly checks
// these after the call has returned. One of the steps has to end the box, or the call would not
// come back. Where messages matter, a test subclasses the owner or the box and records into
// file-level globals, which are emptied or detached again before the next use.
class MessageBoxTest : public ControlsTest {
 protected:
  // The parts that make a box: white body, grey band, the icon's colour where its disc or triangle
  // is solid, the default button's blue border, and the text's ink beside the icon.
  void ExpectBoxLooksRight(HWND box, COLORREF icon) {
    RECT rc;
    GetClientRect(box, &rc);
    EXPECT_EQ(PixelAt(box, 5, 5), RGB(255, 255, 255)) << "the body";
    EXPECT_EQ(PixelAt(box, 5, rc.bottom - 5), RGB(240, 240, 240)) << "the band";
    if (icon != CLR_INVALID) {
      // The icon square is 32 pixels wide with its corner at (25, 25), so the sample lies 8 across
      // and 25 down in it. For a disc of radius 16 that is (-8, +9) from the centre, a distance of
      // about 12 and so inside; a triangle is already wide that near its base.
      EXPECT_EQ(PixelAt(box, 25 + 8, 25 + 25), icon) << "the icon";
    }
    // Relies on the default button holding the focus when the box opens. Column 37 is the middle
    // of a 75-pixel button, and rows 0 and 1 together require a border at least two pixels thick.
    HWND def = GetFocus();
    EXPECT_EQ(PixelAt(def, 37, 0), RGB(0, 120, 215)) << "the default button";
    EXPECT_EQ(PixelAt(def, 37, 1), RGB(0, 120, 215));
    // With an icon the text starts after the margin, the icon and a gap, 25 + 32 + 12 = 69;
    // without one it starts at 12.
    const int text_left = icon != CLR_INVALID ? 25 + 32 + 12 : 12;
    // The snapshot covers the desktop, so client coordinates have to be shifted by the box's
    // screen origin before they index into it.
    POINT origin = OnScreen(box, 0, 0);
    cairo_surface_t* shot = desktop_->Snapshot();
    // Cairo requires a flush before its pixels are read directly, or pending drawing may be absent
    // from the data.
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    int ink = 0;
    // Scans 32 rows of 60 columns, 1920 pixels, just right of where the text starts. More than 20
    // dark ones count as text, which leaves the check independent of exact glyph shapes.
    for (int y = origin.y + 25; y < origin.y + 25 + 32; ++y)
      for (int x = origin.x + text_left; x < origin.x + text_left + 60; ++x)
        ink += (data[y * stride + x * 4 + 2]) < 100;  // red of a little-endian ARGB pixel
    // The data pointer belongs to the surface, so the surface may go only after the last pixel is
    // read.
    cairo_surface_destroy(shot);
    EXPECT_GT(ink, 20) << "the text";
  }

  // The open box (the active top level that is not the owner).
  HWND Box() {
    // Yields null once the owner is active again, which lets steps use a non-null result to mean
    // that the box is still open.
    HWND active = GetActiveWindow();
    return active != parent_ ? active : nullptr;
  }
  // Runs `steps` one by one inside the box's loop, then returns what the box returned.
  int Run(UINT type, std::vector<std::function<void()>> steps, const char16_t* text = u"text",
          const char16_t* caption = u"caption") {
    // The steps must be queued before the call below, because it does not return until the box is
    // closed. That same blocking keeps locals captured by reference alive while the steps run.
    for (auto& step : steps) desktop_->WhenIdle(std::move(step));
    // A null caption is passed on as null rather than converted, so that the box's own default
    // title can be tested.
    return MessageBoxW(parent_, AsWide(text), caption ? AsWide(caption) : nullptr, type);
  }
  // Builds a step instead of pressing at once. The key and modifiers are captured by value because
  // these parameters are gone by the time the step runs.
  std::function<void()> Press(UINT key, uint32_t modifiers = 0) {
    return [=, this] { desktop_->PressKey(key, modifiers); };
  }
  // The button is looked up when the step runs, since the box does not exist yet when the step is
  // built.
  std::function<void()> ClickButton(int id) {
    return [=, this] {
      POINT c = Centre(GetDlgItem(Box(), id));
      desktop_->Click(c.x, c.y);
    };
  }
};

TEST_F(MessageBoxTest, EnterPressesTheDefaultButtonAndTheOwnerIsDisabledMeanwhile) {
  // Starts as true, so the later EXPECT_FALSE also fails if the step never ran.
  bool owner_enabled_inside = true;
  HWND box = nullptr;
  int result = Run(MB_OK, {[&] {
                             box = Box();
                             owner_enabled_inside = IsWindowEnabled(parent_);
                           },
                           Press(VK_RETURN)});
  EXPECT_EQ(result, IDOK);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(parent_));
  EXPECT_EQ(GetActiveWindow(), parent_);
}

TEST_F(MessageBoxTest, OpenedFromTheKeyboardItShowsItsFocusRectangleAtOnce) {
  struct Case {
    const char* opened_by;
    std::function<void()> last_input;
    bool rectangle;
  } cases[] = {
      {"mouse", [this] { desktop_->Click(Centre(parent_).x, Centre(parent_).y); }, false},
      {"keyboard", [this] { desktop_->PressKey(VK_SPACE); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened_by);
    c.last_input();
    // The input has to be dealt with before the box opens, since the kind of the last input
    // decides whether the focus rectangle shows.
    Idle();
    // -1 passes neither check below (it is not above 10 and not equal to 0), so a step that never
    // ran cannot look like a missing rectangle.
    int dark = -1;
    Run(MB_OK, {[&] { dark = FocusRowDarkPixels(GetDlgItem(Box(), IDOK)); }, Press(VK_RETURN)});
    if (c.rectangle) {
      EXPECT_GT(dark, 10);
    } else {
      EXPECT_EQ(dark, 0);
    }
  }
}

// What the owner and its focused child hear of activation, focus, enabling and position, by
// subclassing them.
struct Heard {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  // Memberwise equality lets whole message sequences be compared as vectors, so order, count and
  // parameters are checked together.
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;
// Maps each subclassed window to its previous procedure, so that the owner and its child can share
// OverhearProc.
std::map<HWND, WNDPROC> g_overheard;

LRESULT CALLBACK OverhearProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_ENABLE:
    case WM_NCACTIVATE:
    case WM_ACTIVATE:
    case WM_KILLFOCUS:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
      // WM_ACTIVATE carries the minimized state in the high word of wparam; only the low word is
      // kept, so that it compares equal to the plain WA_ values.
      g_heard.push_back(Heard{hwnd, msg, msg == WM_ACTIVATE ? LOWORD(wparam) : wparam});
      break;
  }
  return CallWindowProcW(g_overheard[hwnd], hwnd, msg, wparam, lparam);
}

// Call it once per window. A second call would store OverhearProc as its own predecessor, and
// forwarding would then recurse without end.
void Overhear(HWND hwnd) {
  g_overheard[hwnd] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverhearProc)));
}

// The owner is disabled, then deactivated; only then does its focused child lose the focus, to
// the box's button. Coming back, the owner is enabled and reactivated where it stands.
TEST_F(MessageBoxTest, OwnerIsDisabledThenDeactivatedThenItsChildLosesTheFocus) {
  HWND edit = Child(u"EDIT", u"", 0, 10, 10, 100, 20, 1);
  SetFocus(edit);
  Overhear(parent_);
  Overhear(edit);
  // Drops what the setup itself caused, such as messages from SetFocus, so the recording starts
  // with the opening of the box.
  g_heard.clear();
  std::vector<Heard> entering;
  HWND ok = nullptr;
  int result = Run(MB_OK, {[&] {
                             // The first step splits the recording in two: what came before it
                             // belongs to opening the box, and after the clear only what follows,
                             // up to the closing, is collected.
                             entering = g_heard;
                             ok = GetDlgItem(Box(), IDOK);
                             g_heard.clear();
                           },
                           Press(VK_RETURN)});
  EXPECT_EQ(result, IDOK);
  ASSERT_NE(ok, nullptr);
  // The full sequence is compared, so a position message while the box opens would fail here too.
  // For WM_KILLFOCUS, wparam is the window receiving the focus, here the OK button.
  EXPECT_EQ(entering, (std::vector<Heard>{{parent_, WM_ENABLE, FALSE},
                                          {parent_, WM_NCACTIVATE, FALSE},
                                          {parent_, WM_ACTIVATE, WA_INACTIVE},
                                          {edit, WM_KILLFOCUS, reinterpret_cast<WPARAM>(ok)}}));
  // Has to be an assertion that ends the test, because begin() + 3 below would run past the end of
  // a shorter vector.
  ASSERT_GE(g_heard.size(), 3u);
  // Only the first three messages are fixed; others, such as focus messages, may follow them.
  EXPECT_EQ(std::vector<Heard>(g_heard.begin(), g_heard.begin() + 3),
            (std::vector<Heard>{{parent_, WM_ENABLE, TRUE},
                                {parent_, WM_NCACTIVATE, TRUE},
                                {parent_, WM_ACTIVATE, WA_ACTIVE}}));
  for (const Heard& h : g_heard) {
    EXPECT_NE(h.msg, static_cast<UINT>(WM_WINDOWPOSCHANGING)) << "the owner did not move";
  }
  g_heard.clear();
}

TEST_F(MessageBoxTest, KeysAndClicksGiveTheRightAnswer) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<std::function<void()>> steps;
    int expected;
  };
  std::vector<Case> cases;
  cases.push_back({"esc on OK", MB_OK, {Press(VK_ESCAPE)}, IDOK});
  cases.push_back({"esc on OK/Cancel", MB_OKCANCEL, {Press(VK_ESCAPE)}, IDCANCEL});
  cases.push_back({"enter on OK/Cancel", MB_OKCANCEL, {Press(VK_RETURN)}, IDOK});
  cases.push_back({"second default", MB_OKCANCEL | MB_DEFBUTTON2, {Press(VK_RETURN)}, IDCANCEL});
  cases.push_back({"tab then enter", MB_YESNO, {Press(VK_TAB), Press(VK_RETURN)}, IDNO});
  // The focus starts on Yes, the first button, so stepping backwards wraps to Cancel, the last
  // one, and Enter then presses that.
  cases.push_back({"shift tab wraps",
                   MB_YESNOCANCEL,
                   {Press(VK_TAB, winsys::display::kShift), Press(VK_RETURN)},
                   IDCANCEL});
  cases.push_back({"space on focused", MB_YESNO, {Press(VK_SPACE)}, IDYES});
  // If Esc closed this box, the result would be wrong and the N step would also stay queued, which
  // the pending-step check below would report.
  cases.push_back({"esc ignored on yes/no", MB_YESNO, {Press(VK_ESCAPE), Press('N')}, IDNO});
  cases.push_back({"mnemonic letter", MB_YESNOCANCEL, {Press('N')}, IDNO});
  // No is made the default here, so Yes can come only from the mnemonic and not from a press of
  // the default button.
  cases.push_back(
      {"alt mnemonic", MB_YESNO | MB_DEFBUTTON2, {Press('Y', winsys::display::kAlt)}, IDYES});
  cases.push_back({"click OK", MB_OKCANCEL, {ClickButton(IDOK)}, IDOK});
  cases.push_back({"click Cancel", MB_OKCANCEL, {ClickButton(IDCANCEL)}, IDCANCEL});
  cases.push_back({"retry", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {Press(VK_RETURN)}, IDRETRY});
  cases.push_back({"close box on OK", MB_OK, {[this] { desktop_->RequestClose(Box()); }}, IDOK});
  cases.push_back({"close box on OK/Cancel",
                   MB_OKCANCEL,
                   {[this] { desktop_->RequestClose(Box()); }},
                   IDCANCEL});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.type, std::move(c.steps)), c.expected);
    // A leftover step would run inside the next case's box and confuse its result, so each case
    // must have used up its steps.
    EXPECT_EQ(desktop_->PendingIdleSteps(), 0u);
    EXPECT_TRUE(IsWindowEnabled(parent_));
  }
}

// An answer that arrives as a sent message (nothing in the queue) still ends the loop.
TEST_F(MessageBoxTest, AnswerSentWhileTheLoopSleepsEndsIt) {
  // These are static because the timer callback must be a plain function pointer, which a lambda
  // with captures cannot become.
  static bool rescued = false;
  static UINT_PTR rescue = 0;
  // The initializers above run only once per process, so a repeated run of the test needs this
  // reset.
  rescued = false;
  int result = Run(MB_YESNO, {[] {
                     // Should the loop sleep on, this wakes it after a while and says so.
                     rescue = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
                       KillTimer(nullptr, id);
                       rescued = true;
                     });
                     // SendMessageW to a window of the same thread calls its procedure directly
                     // and leaves nothing in the queue. The loop therefore has to notice the
                     // answer itself before it waits again; the timer is set first so that it can
                     // still break a hang.
                     SendMessageW(GetDlgItem(GetActiveWindow(), IDNO), BM_CLICK, 0, 0);
                   }});
  // Stops the timer when the answer came first, so that it cannot fire during a later test.
  KillTimer(nullptr, rescue);
  EXPECT_EQ(result, IDNO);
  EXPECT_FALSE(rescued) << "the box's loop slept through its answer";
}

// Every box has a system menu. Esc and the close command answer Cancel, or OK for a lone OK; a
// question without Cancel ignores both and waits for its answer.
TEST_F(MessageBoxTest, EveryBoxHasASystemMenuAndOnlyCancelOrALoneOkCloses) {
  struct Closes {
    UINT type;
    int result;
  } closes[] = {{MB_OK, IDOK},
                {MB_OKCANCEL, IDCANCEL},
                {MB_YESNOCANCEL, IDCANCEL},
                {MB_RETRYCANCEL, IDCANCEL}};
  for (const Closes& c : closes) {
    bool has_sysmenu = false;
    int result = Run(c.type, {[&] {
                       has_sysmenu = (GetWindowLongW(Box(), GWL_STYLE) & WS_SYSMENU) != 0;
                       desktop_->PressKey(VK_ESCAPE);
                     }});
    EXPECT_TRUE(has_sysmenu) << "type " << c.type;
    EXPECT_EQ(result, c.result) << "type " << c.type;
  }
  // These boxes have no Cancel, so each attempt to close is checked in the step after it, once the
  // loop has handled the input. The last step gives a real answer, without which Run would not
  // return.
  for (UINT type : {MB_YESNO, MB_ABORTRETRYIGNORE}) {
    bool has_sysmenu = false, open_after_escape = false, open_after_close = false;
    int result = Run(type, {[&] {
                              has_sysmenu = (GetWindowLongW(Box(), GWL_STYLE) & WS_SYSMENU) != 0;
                              desktop_->PressKey(VK_ESCAPE);
                            },
                            [&] {
                              open_after_escape = Box() != nullptr;
                              PostMessageW(Box(), WM_CLOSE, 0, 0);
                            },
                            [&] {
                              open_after_close = Box() != nullptr;
                              // The focus is still on the first button, so this answers Yes for
                              // MB_YESNO and Abort for MB_ABORTRETRYIGNORE.
                              SendMessageW(GetFocus(), BM_CLICK, 0, 0);
                            }});
    EXPECT_TRUE(has_sysmenu) << "type " << type;
    EXPECT_TRUE(open_after_escape) << "type " << type;
    EXPECT_TRUE(open_after_close) << "type " << type;
    EXPECT_EQ(result, type == MB_YESNO ? IDYES : IDABORT);
  }
}

// A box without Cancel (and more than OK) has its close command disabled: the close box is
// greyed and caption to the pointer, and neither it nor Alt+F4 sends the box WM_SYSCOMMAND. The
// OK/Cancel box beside it shows the same click closing.
std::vector<WPARAM>* g_box_commands = nullptr;
// Holds the previous procedure of the box currently subclassed; each new box overwrites it, so
// only one can be watched at a time.
WNDPROC g_box_proc = nullptr;
LRESULT CALLBACK BoxCommandsProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The low four bits of a WM_SYSCOMMAND wparam are reserved for the system and must be masked off
  // to get the command: 0xF063 becomes 0xF060, SC_CLOSE. A null g_box_commands switches recording
  // off.
  if (msg == WM_SYSCOMMAND && g_box_commands) g_box_commands->push_back(wparam & 0xFFF0);
  return CallWindowProcW(g_box_proc, hwnd, msg, wparam, lparam);
}

TEST_F(MessageBoxTest, WithoutCancelTheCloseBoxIsGreyedAndClosesNothing) {
  // Finds the desktop's record of the open box by its handle, or gives a default-constructed one
  // if none matches. It is looked up afresh on each call because every Run opens a new box.
  auto close_box = [this] {
    for (const testsupport::TopLevel& t : desktop_->TopLevels())
      if (t.hwnd == Box()) return t;
    return testsupport::TopLevel{};
  };
  auto click_close_box = [&] {
    winsys::display::Rect client = close_box().client;
    // Aims into the caption, 10 pixels above the client area and 10 in from its right edge: a
    // client area with right 400 and top 130 is clicked at (390, 120).
    desktop_->Click(client.right - 10, client.top - 10);
  };
  // Acts as the control for the loop below: no other step ends this box, so returning IDCANCEL
  // proves that the click position really hits the close box.
  EXPECT_EQ(Run(MB_OKCANCEL, {[&] {
                  EXPECT_TRUE(close_box().style.close_enabled);
                  click_close_box();
                }}),
            IDCANCEL);
  for (UINT type : {MB_YESNO, MB_ABORTRETRYIGNORE}) {
    SCOPED_TRACE(type);
    std::vector<WPARAM> commands;
    bool greyed = false, open_after_click = false, open_after_alt_f4 = false;
    int result =
        Run(type, {[&] {
                     greyed = !close_box().style.close_enabled;
                     g_box_commands = &commands;
                     // The box can be subclassed only once it is open, and it must happen before
                     // the click, so that a command caused by the click is recorded.
                     g_box_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                         Box(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxCommandsProc)));
                     click_close_box();
                   },
                   [&] {
                     open_after_click = Box() != nullptr;
                     desktop_->PressKey(VK_F4, winsys::display::kAlt);
                   },
                   [&] {
                     open_after_alt_f4 = Box() != nullptr;
                     SendMessageW(GetFocus(), BM_CLICK, 0, 0);
                   }});
    // The vector is local to this pass of the loop, so the global pointer must be cleared before
    // it goes out of scope.
    g_box_commands = nullptr;
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(open_after_click);
    EXPECT_TRUE(open_after_alt_f4);
    EXPECT_TRUE(commands.empty()) << commands.size() << " WM_SYSCOMMAND";
    EXPECT_EQ(result, type == MB_YESNO ? IDYES : IDABORT);
  }
}

// The owner hears WM_CANCELMODE before it is disabled, and WM_ENTERIDLE (MSGF_DIALOGBOX, the
// box) once the box's loop has nothing left to do; the box is of the dialog class.
std::vector<UINT>* g_owner_heard = nullptr;
// Takes the lparam of WM_ENTERIDLE, which for MSGF_DIALOGBOX is the handle of the dialog that went
// idle.
LPARAM g_idle_box = 0;
WNDPROC g_owner_proc = nullptr;
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_owner_heard && (msg == WM_CANCELMODE || msg == WM_ENABLE ||
                        (msg == WM_ENTERIDLE && wparam == MSGF_DIALOGBOX))) {
    // Consecutive repeats are folded into one, because the loop may go idle several times. Cancel,
    // enable, idle, idle, enable is kept as cancel, enable, idle, enable, so the first three
    // entries stay predictable.
    if (g_owner_heard->empty() || g_owner_heard->back() != msg) g_owner_heard->push_back(msg);
    if (msg == WM_ENTERIDLE) g_idle_box = lparam;
  }
  return CallWindowProcW(g_owner_proc, hwnd, msg, wparam, lparam);
}

TEST_F(MessageBoxTest, OwnerHearsCancelModeThenIdleAndTheBoxIsADialog) {
  std::vector<UINT> heard;
  g_owner_heard = &heard;
  g_owner_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnerProc)));
  HWND box = nullptr;
  WCHAR name[32] = {};
  Run(MB_OK, {[&] {
                box = Box();
                GetClassNameW(box, name, 32);
              },
              Press(VK_RETURN)});
  // OwnerProc stays installed on the owner, so recording has to be detached before the local
  // vector is destroyed.
  g_owner_heard = nullptr;
  // Guards the indexing below: with fewer than three entries the test ends here.
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[0], static_cast<UINT>(WM_CANCELMODE));
  EXPECT_EQ(heard[1], static_cast<UINT>(WM_ENABLE));
  EXPECT_EQ(heard[2], static_cast<UINT>(WM_ENTERIDLE));
  EXPECT_EQ(g_idle_box, reinterpret_cast<LPARAM>(box));
  // #32770 is the class name Windows gives to dialog boxes.
  EXPECT_EQ(std::u16string(AsUtf16(name)), u"#32770");
}

TEST_F(MessageBoxTest, ClicksOnTheOwnerAreIgnored) {
  int result = Run(MB_OK, {[&] {
                             // Cleared inside the step, so that mouse messages from before the box
                             // opened are not mistaken for the click.
                             parent_mouse_messages_.clear();
                             POINT p = OnScreen(parent_, 5, 5);
                             desktop_->Click(p.x, p.y);
                           },
                           [&] {
                             // Checked one step later, when the loop has had its chance to deliver
                             // the click.
                             EXPECT_TRUE(parent_mouse_messages_.empty());
                             EXPECT_NE(Box(), nullptr);  // still open
                             desktop_->PressKey(VK_RETURN);
                           }});
  EXPECT_EQ(result, IDOK);
}

TEST_F(MessageBoxTest, NullCaptionIsErrorAndBoxIsCentredOnItsOwner) {
  std::u16string title;
  RECT box_rc{}, owner_rc{};
  Run(MB_OK | MB_ICONINFORMATION,
      {[&] {
         title = Text(Box());
         GetWindowRect(Box(), &box_rc);
         GetWindowRect(parent_, &owner_rc);
       },
       Press(VK_RETURN)},
      u"text", nullptr);
  EXPECT_EQ(title, u"Error");
  // Centres are compared, not edges, with one pixel of slack for integer division: edges 100 and
  // 401 give 250, not 250.5.
  EXPECT_NEAR((box_rc.left + box_rc.right) / 2, (owner_rc.left + owner_rc.right) / 2, 1);
  EXPECT_NEAR((box_rc.top + box_rc.bottom) / 2, (owner_rc.top + owner_rc.bottom) / 2, 1);
}

TEST_F(MessageBoxTest, OwnerlessBoxIsCentredOnTheWorkArea) {
  RECT box_rc{}, work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Starts as a real window, so finding null afterwards proves that the step ran and that the box
  // has no owner.
  HWND owner = parent_;
  // The steps are queued by hand because Run passes parent_ as the owner.
  for (auto& step : std::vector<std::function<void()>>{[&] {
                                                         HWND box = GetActiveWindow();
                                                         GetWindowRect(box, &box_rc);
                                                         owner = GetWindow(box, GW_OWNER);
                                                       },
                                                       Press(VK_RETURN)})
    desktop_->WhenIdle(step);
  EXPECT_EQ(MessageBoxW(nullptr, AsWide(u"alone"), AsWide(u"t"), MB_OK), IDOK);
  EXPECT_EQ(owner, nullptr);
  EXPECT_NEAR((box_rc.left + box_rc.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((box_rc.top + box_rc.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

TEST_F(MessageBoxTest, AChildOwnerMeansItsTopLevel) {
  HWND child = Child(u"BUTTON", u"b", 0, 5, 5, 50, 20, 1);
  HWND owner = nullptr;
  // Reads the owner from the open box itself, which shows that the child was replaced by its
  // top-level window and not just accepted.
  desktop_->WhenIdle([&] { owner = GetWindow(GetActiveWindow(), GW_OWNER); });
  desktop_->WhenIdle(Press(VK_RETURN));
  MessageBoxW(child, AsWide(u"x"), AsWide(u"y"), MB_OK);
  EXPECT_EQ(owner, parent_);
  EXPECT_TRUE(IsWindowEnabled(parent_));
}

// Closing the box must restore the owner's earlier state; enabling it unconditionally would fail
// here.
TEST_F(MessageBoxTest, AnOwnerDisabledBeforehandStaysDisabled) {
  EnableWindow(parent_, FALSE);
  EXPECT_EQ(Run(MB_OK, {Press(VK_RETURN)}), IDOK);
  EXPECT_FALSE(IsWindowEnabled(parent_));
}

TEST_F(MessageBoxTest, ButtonsAreSeventyFiveByTwentyThreeAndRightAligned) {
  RECT ok{}, cancel{}, client{};
  Run(MB_OKCANCEL, {[&] {
                      HWND box = Box();
                      GetWindowRect(GetDlgItem(box, IDOK), &ok);
                      GetWindowRect(GetDlgItem(box, IDCANCEL), &cancel);
                      GetClientRect(box, &client);
                      // GetClientRect gives client coordinates but the buttons are measured on
                      // screen, so the client rectangle is moved to screen coordinates before the
                      // margins are compared.
                      POINT origin{0, 0};
                      ClientToScreen(box, &origin);
                      OffsetRect(&client, origin.x, origin.y);
                    },
                    Press(VK_RETURN)});
  EXPECT_EQ(ok.right - ok.left, 75);
  EXPECT_EQ(ok.bottom - ok.top, 23);
  EXPECT_LT(ok.right, cancel.left);
  EXPECT_EQ(ok.top, cancel.top);
  // The right margin may lie between 9 and 13 pixels.
  EXPECT_NEAR(client.right - cancel.right, 11, 2);
}

TEST_F(MessageBoxTest, LongLinesWrapWithinTwoThirdsOfTheWorkArea) {
  std::u16string longer;
  // Gives 300 characters without a line break, so any extra lines must come from wrapping.
  for (int i = 0; i < 60; ++i) longer += u"word ";
  RECT box_rc{}, work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Run(MB_OK, {[&] { GetWindowRect(Box(), &box_rc); }, Press(VK_RETURN)}, longer.c_str());
  // On a work area 1920 wide, the box may be at most 1280 + 40 = 1320 pixels wide.
  EXPECT_LE(box_rc.right - box_rc.left, (work.right - work.left) * 2 / 3 + 40);
  EXPECT_GT(box_rc.bottom - box_rc.top, 120);  // several lines
}

TEST_F(MessageBoxTest, CtrlCCopiesTheBoxAsText) {
  // Copying must leave the box open, since the Esc step still has to close it. In the expected
  // text each button label is followed by three spaces, the last one included.
  Run(MB_OKCANCEL, {Press('C', kControl), Press(VK_ESCAPE)}, u"line1\r\nline2", u"Title");
  EXPECT_EQ(desktop_->Clipboard(),
            u"---------------------------\r\nTitle\r\n---------------------------\r\n"
            u"line1\r\nline2\r\n---------------------------\r\nOK   Cancel   \r\n"
            u"---------------------------\r\n");
}

TEST_F(MessageBoxTest, QuitInsideClosesTheBoxAndIsPostedAgain) {
  int result = Run(MB_OK, {[] { PostQuitMessage(5); }});
  EXPECT_EQ(result, IDOK);
  MSG msg;
  // The box's loop has already taken the quit message, so finding one here means that it was
  // posted again with its exit code. Removing it also keeps it from ending a later loop.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(MessageBoxTest, OtherWindowsKeepPaintingWhileItIsOpen) {
  int paints = 0;
  Run(MB_OK, {[&] {
                // Repainting the owner is not input: it goes on under the box.
                InvalidateRect(parent_, nullptr, TRUE);
              },
              [&] {
                RECT update;
                // GetUpdateRect returns zero when nothing is left to repaint, so paints is a flag,
                // not a count: 1 means that the owner was painted between the two steps.
                paints = GetUpdateRect(parent_, &update, FALSE) ? 0 : 1;
                desktop_->PressKey(VK_RETURN);
              }});
  EXPECT_EQ(paints, 1);
}

// Counts processor time used by the whole process, so time spent asleep does not add to it.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
// Uses the monotonic clock, so a change of the system time cannot distort the measured interval.
double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

TEST_F(MessageBoxTest, AnIdleBoxSleeps) {
  // Static because the captureless timer callback below has to read it.
  static HWND box = nullptr;
  double cpu = 0, wall = 0;
  int result = Run(MB_OK, {[&] {
                     box = Box();
                     // Both clocks are first read inside the box, which leaves the cost of
                     // creating it out of the measurement.
                     cpu = CpuSeconds();
                     wall = WallSeconds();
                     // The one wake-up in this test: close the box a second from now.
                     SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
                       KillTimer(nullptr, id);
                       PostMessageW(box, WM_CLOSE, 0, 0);
                     });
                   }});
  cpu = CpuSeconds() - cpu;
  wall = WallSeconds() - wall;
  EXPECT_EQ(result, IDOK);
  EXPECT_GE(wall, 0.9);
  // Over one second of waiting the process may use up to 0.2 seconds of processor time; a loop
  // that kept polling would use nearly all of it.
  EXPECT_LT(cpu, 0.2 * wall) << "the box's loop did not sleep";
}

TEST_F(MessageBoxTest, Screenshot) {
  Run(MB_OK | MB_ICONINFORMATION,
      {[&] {
         // A failed assertion leaves only this lambda, so the queued key press still runs and
         // closes the box.
         ASSERT_TRUE(SaveWindowShot(Box(), "message_box"));
         ExpectBoxLooksRight(Box(), RGB(0, 120, 215));
       },
       Press(VK_RETURN)},
      u"同じ値です\r\nコールバック関数の戻り値", u"Form1");
  struct Shot {
    UINT type;
    const char* name;
    // CLR_INVALID marks a box without an icon: the icon check is skipped and the text is looked
    // for at the left margin.
    COLORREF icon;
  } shots[] = {{MB_YESNOCANCEL | MB_ICONWARNING, "message_box_warning", RGB(255, 185, 0)},
               {MB_OK | MB_ICONERROR, "message_box_error", RGB(232, 17, 35)},
               {MB_YESNO | MB_ICONQUESTION, "message_box_question", RGB(0, 120, 215)},
               {MB_RETRYCANCEL, "message_box_plain", CLR_INVALID}};
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    Run(shot.type,
        {[&] {
           ASSERT_TRUE(SaveWindowShot(Box(), shot.name));
           ExpectBoxLooksRight(Box(), shot.icon);
         },
         [] { SendMessageW(GetFocus(), BM_CLICK, 0, 0); }},
        u"Save changes to the document before closing?", u"Question");
  }
}

}  // namespace
