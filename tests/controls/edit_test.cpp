// The single-line edit: editing, selection, surrogate pairs, limit, clipboard, notifications.
#include <time.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "gdi/testing.h"

namespace {

using winsys::display::kControl;
using winsys::display::kShift;
constexpr int kId = 7;

// A range in UTF-16 units with end not included, so {1, 3} covers units 1 and 2. Equal values mean
// a bare caret.
struct Selection {
  DWORD start, end;
  bool operator==(const Selection&) const = default;
};

// Tests work on one focused, empty edit that scrolls sideways. Set brings it to a known text and
// selection, and Sel and Codes read back what the following actions did.
class EditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    edit_ =
        Child(u"EDIT", u"", WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 150, 21, kId, WS_EX_CLIENTEDGE);
    // Typed keys go to the focused window. Taking the focus also notifies the parent, which is why
    // the record is dropped at the end of the set-up.
    SetFocus(edit_);
    Idle();
    TakeNotifications();
  }
  // The text goes in first because the selection is measured in the new text. Setting text
  // notifies the parent, so the record is emptied last and Codes then reports only what the test
  // does next.
  void Set(const std::u16string& text, DWORD start, DWORD end) {
    SetWindowTextW(edit_, AsWide(text));
    SendMessageW(edit_, EM_SETSEL, start, end);
    Idle();
    TakeNotifications();
  }
  Selection Sel() {
    // Starting at 99 makes a message that writes nothing back show up as {99, 99} and not as a
    // plausible {0, 0}.
    DWORD s = 99, e = 99;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    return {s, e};
  }
  // Returns the edit's codes in the order they arrived, which is what the exact-list checks rely
  // on. The notes of other controls are dropped, and the record is empty afterwards.
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Notification& n : TakeNotifications())
      if (n.id == kId) codes.push_back(n.code);
    return codes;
  }
  HWND edit_ = nullptr;
};

// An action: a key (with modifiers) or committed text.
struct Action {
  // Zero stands for no key; the action then types its text.
  UINT key = 0;
  uint32_t modifiers = 0;
  std::u16string text;
};
Action Key(UINT key, uint32_t modifiers = 0) {
  return {key, modifiers, u""};
}
Action Type(std::u16string text) {
  return {0, 0, std::move(text)};
}

// One row of the keyboard table: text and before are put in place, actions run in order, and after
// and selection are what must be left.
struct EditCase {
  const char* name;
  std::u16string text;
  Selection before;
  std::vector<Action> actions;
  std::u16string after;
  Selection selection;
};

// U+1F600 takes two code units.
const std::u16string kSmile = u"\U0001F600";

TEST_F(EditTest, KeyboardEditingAndSelection) {
  const std::u16string pair = u"a" + kSmile + u"b";  // a, pair at 1..2, b at 3
  // Word moves stop at the start of a word. In "one two three" Ctrl+Right from 0 passes the space
  // and stops at 4, and Ctrl+Left from the end at 13 stops at 8. With the surrogate pair, a step
  // from 1 goes to 3, because position 2 would lie inside a character.
  const EditCase cases[] = {
      {"type inserts", u"ac", {1, 1}, {Type(u"b")}, u"abc", {2, 2}},
      {"type replaces selection", u"abc", {0, 3}, {Type(u"x")}, u"x", {1, 1}},
      {"backspace", u"abc", {3, 3}, {Key(VK_BACK)}, u"ab", {2, 2}},
      {"backspace at start", u"abc", {0, 0}, {Key(VK_BACK)}, u"abc", {0, 0}},
      {"delete", u"abc", {1, 1}, {Key(VK_DELETE)}, u"ac", {1, 1}},
      {"delete selection", u"abcd", {1, 3}, {Key(VK_DELETE)}, u"ad", {1, 1}},
      {"left collapses selection", u"abcd", {1, 3}, {Key(VK_LEFT)}, u"abcd", {1, 1}},
      {"right collapses selection", u"abcd", {1, 3}, {Key(VK_RIGHT)}, u"abcd", {3, 3}},
      {"shift right extends",
       u"abc",
       {0, 0},
       {Key(VK_RIGHT, kShift), Key(VK_RIGHT, kShift)},
       u"abc",
       {0, 2}},
      {"shift end", u"abc", {1, 1}, {Key(VK_END, kShift)}, u"abc", {1, 3}},
      {"shift home", u"abc", {2, 2}, {Key(VK_HOME, kShift)}, u"abc", {0, 2}},
      {"home and end", u"abc", {1, 1}, {Key(VK_END), Key(VK_LEFT), Key(VK_HOME)}, u"abc", {0, 0}},
      {"ctrl right to next word",
       u"one two three",
       {0, 0},
       {Key(VK_RIGHT, kControl)},
       u"one two three",
       {4, 4}},
      {"ctrl left to word start",
       u"one two three",
       {13, 13},
       {Key(VK_LEFT, kControl)},
       u"one two three",
       {8, 8}},
      {"ctrl shift left selects word",
       u"one two",
       {7, 7},
       {Key(VK_LEFT, kControl | kShift)},
       u"one two",
       {4, 7}},
      {"ctrl a selects all", u"abc", {1, 1}, {Key('A', kControl)}, u"abc", {0, 3}},
      {"pair is one step right", pair, {1, 1}, {Key(VK_RIGHT)}, pair, {3, 3}},
      {"pair is one step left", pair, {3, 3}, {Key(VK_LEFT)}, pair, {1, 1}},
      {"shift right selects whole pair", pair, {1, 1}, {Key(VK_RIGHT, kShift)}, pair, {1, 3}},
      {"backspace removes whole pair", pair, {3, 3}, {Key(VK_BACK)}, u"ab", {1, 1}},
      {"delete removes whole pair", pair, {1, 1}, {Key(VK_DELETE)}, u"ab", {1, 1}},
      {"typed pair", u"ab", {1, 1}, {Type(kSmile)}, pair, {3, 3}},
      {"japanese", u"", {0, 0}, {Type(u"エディット")}, u"エディット", {5, 5}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces whatever the previous row left, so the rows do not depend on each other.
    Set(c.text, c.before.start, c.before.end);
    for (const Action& a : c.actions) {
      if (a.key)
        desktop_->PressKey(a.key, a.modifiers);
      else
        desktop_->TypeText(a.text);
      // Each action is handled in full before the next one, so a second Shift+Right extends the
      // selection the first one made.
      Idle();
    }
    EXPECT_EQ(Text(edit_), c.after);
    EXPECT_EQ(Sel(), c.selection);
  }
}

TEST_F(EditTest, SetSelRules) {
  const std::u16string pair = u"a" + kSmile + u"b";
  // End -1 means the end of the text, 99 is cut to the length 5, and 4,1 is put in order as {1,
  // 4}. In the pair text position 2 falls between the two halves and moves back to 1, so 2,2 gives
  // {1, 1} and 0,2 gives {0, 1}.
  struct Case {
    std::u16string text;
    LONG start, end;
    Selection expected;
  } cases[] = {
      {u"hello", 0, -1, {0, 5}}, {u"hello", 4, 1, {1, 4}}, {u"hello", 2, 99, {2, 5}},
      {u"hello", 1, 3, {1, 3}},  {pair, 2, 2, {1, 1}},     {pair, 0, 2, {0, 1}},
  };
  for (const Case& c : cases) {
    // Starts every row from a caret at 0, so a selection left by the row before cannot pass for
    // the expected one.
    Set(c.text, 0, 0);
    SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    EXPECT_EQ(Sel(), c.expected) << c.start << "," << c.end;
  }
  Set(u"hello", 1, 4);
  SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  Selection s = Sel();
  EXPECT_EQ(s.start, s.end);  // -1 drops the selection
  // Set emptied the record, so an empty list means that changing the selection by message tells
  // the parent nothing.
  EXPECT_EQ(Codes(), std::vector<int>{});
}

TEST_F(EditTest, EveryChangeNotifiesUpdateThenChange) {
  desktop_->TypeText(u"a");
  Idle();
  EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  SetWindowTextW(edit_, AsWide(u"new"));
  // There is no Idle before this check: the notifications are sent while SetWindowTextW runs and
  // have arrived when it returns.
  EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  desktop_->PressKey(VK_RIGHT);
  Idle();
  EXPECT_EQ(Codes(), std::vector<int>{});  // moving the caret changes nothing
  // The Right key above collapsed the full selection to its end, so the text is inserted at 3 and
  // gives "new!" instead of replacing "new".
  SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(AsWide(u"!")));
  EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Text(edit_), u"new!");
}

TEST_F(EditTest, CreationTextSendsNothing) {
  HWND other = Child(u"EDIT", u"Edit1", ES_AUTOHSCROLL, 10, 40, 100, 21, 8, WS_EX_CLIENTEDGE);
  EXPECT_EQ(Text(other), u"Edit1");
  EXPECT_EQ(SendMessageW(other, WM_GETTEXTLENGTH, 0, 0), 5);
  // Child also sends WM_SETFONT, so this covers the font as well as the creation text: neither may
  // produce a notification from id 8.
  for (const Notification& n : TakeNotifications()) EXPECT_NE(n.id, 8);
}

TEST_F(EditTest, FocusNotifications) {
  HWND button = Child(u"BUTTON", u"b", WS_TABSTOP, 200, 10, 50, 20, 9);
  // SetUp left the focus in the edit, so moving to the button gives EN_KILLFOCUS and coming back
  // gives EN_SETFOCUS. Both are sent during the calls, with no need to run the queue.
  SetFocus(button);
  SetFocus(edit_);
  std::vector<int> codes = Codes();
  EXPECT_EQ(codes, (std::vector<int>{EN_KILLFOCUS, EN_SETFOCUS}));
}

TEST_F(EditTest, LimitAppliesToTypingAndPastingButNotToSetText) {
  SendMessageW(edit_, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(edit_, EM_GETLIMITTEXT, 0, 0), 3);
  // The first three characters fill the limit and the fourth is refused.
  desktop_->TypeText(u"abcd");
  Idle();
  EXPECT_EQ(Text(edit_), u"abc");
  std::vector<int> codes = Codes();
  // A search and not an exact list, because the accepted characters send their own update and
  // change codes too.
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
  // The limit holds for what the user enters; the program may set a longer text.
  SetWindowTextW(edit_, AsWide(u"abcdef"));
  EXPECT_EQ(Text(edit_), u"abcdef");

  // A pair that does not fit whole is not split.
  Set(u"ab", 2, 2);
  // Two of the three units are used, which leaves room for one, but the character needs two. It is
  // refused whole, since half a pair would be no valid text.
  desktop_->TypeText(kSmile);
  Idle();
  EXPECT_EQ(Text(edit_), u"ab");
}

TEST_F(EditTest, ClipboardKeysAndMessages) {
  Set(u"hello world", 0, 5);
  desktop_->PressKey('C', kControl);
  Idle();
  EXPECT_EQ(desktop_->Clipboard(), u"hello");
  // Copying leaves the selection alone, so this cuts the same five characters.
  desktop_->PressKey('X', kControl);
  Idle();
  EXPECT_EQ(Text(edit_), u" world");
  // After the cut the caret stands at 0. End takes it to 6, so the paste lands behind " world" and
  // not in front of it.
  desktop_->PressKey(VK_END);
  desktop_->PressKey('V', kControl);
  Idle();
  EXPECT_EQ(Text(edit_), u" worldhello");

  Set(u"abc", 1, 2);
  // The older key set for the same commands. Both copy and cut put "b" on the clipboard, and the
  // paste below brings it back at the caret the cut left.
  desktop_->PressKey(VK_INSERT, kControl);  // copy
  desktop_->PressKey(VK_DELETE, kShift);    // cut
  Idle();
  EXPECT_EQ(Text(edit_), u"ac");
  desktop_->PressKey(VK_INSERT, kShift);  // paste
  Idle();
  EXPECT_EQ(Text(edit_), u"abc");

  Set(u"abc", 0, 3);
  SendMessageW(edit_, WM_COPY, 0, 0);
  // WM_CLEAR deletes without touching the clipboard, so the paste that follows can still restore
  // what WM_COPY put there.
  SendMessageW(edit_, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(edit_), u"");
  SendMessageW(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit_), u"abc");
  // These messages finish before SendMessageW returns, so the checks need no Idle.
  SendMessageW(edit_, EM_SETSEL, 0, 1);
  SendMessageW(edit_, WM_CUT, 0, 0);
  EXPECT_EQ(Text(edit_), u"bc");
  EXPECT_EQ(desktop_->Clipboard(), u"a");
}

// Ctrl+A, Ctrl+V over "エディット": what the clipboard gives decides; giving nothing changes
// nothing, not even the selection.
TEST_F(EditTest, PasteTakesWhatTheClipboardGivesAndNothingWhenItGivesNothing) {
  // No value for clipboard means that it holds nothing at all, which is not the same as holding an
  // empty text.
  struct Case {
    const char* name;
    std::optional<std::u16string> clipboard;
    std::u16string after;
    Selection selection;
    std::vector<int> codes;
  };
  const std::vector<int> changed{EN_UPDATE, EN_CHANGE};
  // Pasting an empty text replaces the selection and so empties the box, while an empty clipboard
  // leaves text and selection as they were. The length 5 in the third row is needed to get the NUL
  // and "cd" into the string; only "ab" before the NUL is pasted.
  const Case cases[] = {
      {"empty clipboard", std::nullopt, u"エディット", {0, 5}, {}},
      {"an empty text", u"", u"", {0, 0}, changed},
      {"text ends at its NUL", std::u16string(u"ab\0cd", 5), u"ab", {2, 2}, changed},
      {"text", u"貼り付け", u"貼り付け", {4, 4}, changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clipboard)
      desktop_->SetClipboard(*c.clipboard);
    else
      desktop_->EmptyClipboard();
    // Emptying the record here means that Codes below covers just the two key presses, and Ctrl+A
    // itself adds no code.
    Set(u"エディット", 0, 0);
    desktop_->PressKey('A', kControl);
    desktop_->PressKey('V', kControl);
    Idle();
    EXPECT_EQ(Text(edit_), c.after);
    EXPECT_EQ(Sel(), c.selection);
    EXPECT_EQ(Codes(), c.codes);
  }
}

TEST_F(EditTest, PasteStopsAtTheLimit) {
  desktop_->SetClipboard(u"abcdefgh");
  Set(u"xy", 1, 1);
  // Two of the five units are in use, so three of the eight on the clipboard fit. They go in at
  // the caret between x and y, which gives "xabcy".
  SendMessageW(edit_, EM_LIMITTEXT, 5, 0);
  SendMessageW(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit_), u"xabcy");
  // The part that fits is inserted and announced first, and the refusal of the rest is reported
  // after it.
  EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
}

TEST_F(EditTest, PastingSeveralLinesKeepsTheFirst) {
  SetWindowTextW(edit_, AsWide(u"first\r\nsecond"));
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  // The clipboard is filled by the edit's own copy, and the paste into the emptied box stops at
  // the line break.
  SendMessageW(edit_, WM_COPY, 0, 0);
  Set(u"", 0, 0);
  SendMessageW(edit_, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit_), u"first");
}

TEST_F(EditTest, ModifyFlagAndUndo) {
  EXPECT_FALSE(SendMessageW(edit_, EM_GETMODIFY, 0, 0));
  desktop_->TypeText(u"ab");
  Idle();
  EXPECT_TRUE(SendMessageW(edit_, EM_GETMODIFY, 0, 0));
  // Clearing the modified flag must not cost the undo, which the next checks still use.
  SendMessageW(edit_, EM_SETMODIFY, FALSE, 0);
  EXPECT_FALSE(SendMessageW(edit_, EM_GETMODIFY, 0, 0));
  EXPECT_TRUE(SendMessageW(edit_, EM_CANUNDO, 0, 0));
  // Takes back only the last character typed, so "ab" becomes "a", although both came from one
  // TypeText call.
  SendMessageW(edit_, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit_), u"a");
  SendMessageW(edit_, EM_UNDO, 0, 0);  // undoing the undo
  EXPECT_EQ(Text(edit_), u"ab");
  // A text set by the program replaces the whole content, and the earlier edit can no longer be
  // undone.
  SetWindowTextW(edit_, AsWide(u"x"));
  EXPECT_FALSE(SendMessageW(edit_, EM_CANUNDO, 0, 0));
}

TEST_F(EditTest, ReadOnlyRefusesTypingButNotSetText) {
  SendMessageW(edit_, EM_SETREADONLY, TRUE, 0);
  desktop_->TypeText(u"a");
  Idle();
  EXPECT_EQ(Text(edit_), u"");
  // Read-only holds back the user's typing; the program can still change the text.
  SetWindowTextW(edit_, AsWide(u"set"));
  EXPECT_EQ(Text(edit_), u"set");
}

TEST_F(EditTest, NumberStyleTakesDigitsOnly) {
  // The style is added to a living control, so the digit rule has to follow the current style and
  // not just the one given at creation.
  SetWindowLongW(edit_, GWL_STYLE, GetWindowLongW(edit_, GWL_STYLE) | ES_NUMBER);
  // The letter is dropped by itself: the digits on both sides of it are kept, and the refusal does
  // not end the input.
  desktop_->TypeText(u"1a2");
  Idle();
  EXPECT_EQ(Text(edit_), u"12");
}

TEST_F(EditTest, MouseSetsCaretDragsSelectionAndDoubleClickSelectsAWord) {
  Set(u"one two", 0, 0);
  RECT rc;
  GetClientRect(edit_, &rc);
  const int y = rc.bottom / 2;
  // Two pixels inside the right edge lies well past the short text, and a click there puts the
  // caret at its end, 7.
  POINT far_right = OnScreen(edit_, rc.right - 2, y);
  desktop_->Click(far_right.x, far_right.y);
  Idle();
  EXPECT_EQ(Sel(), (Selection{7, 7}));

  POINT left = OnScreen(edit_, 0, y);
  desktop_->MoveMouse(left.x, left.y);
  desktop_->MouseButton(winsys::display::MouseButton::kLeft, true);
  Idle();
  EXPECT_EQ(GetCapture(), edit_);
  // This is 38 pixels beyond the client's right edge. The move still reaches the edit because the
  // press took the capture, and the selection runs to the end of the text.
  desktop_->MoveMouse(far_right.x + 40, far_right.y);
  desktop_->MouseButton(winsys::display::MouseButton::kLeft, false);
  Idle();
  EXPECT_EQ(Sel(), (Selection{0, 7}));
  EXPECT_EQ(GetCapture(), nullptr);

  POINT first_word = OnScreen(edit_, 6, y);
  desktop_->DoubleClick(first_word.x, first_word.y);
  Idle();
  EXPECT_EQ(Sel(), (Selection{0, 4}));  // the word and its trailing space
}

// What the user selects, by keyboard or mouse, becomes the primary selection and stays it after
// the selection goes; what the program selects does not, nor does a password's text.
TEST_F(EditTest, TheUsersSelectionIsOfferedAsThePrimarySelection) {
  RECT rc;
  GetClientRect(edit_, &rc);
  const int y = rc.bottom / 2;
  // act is the user's or the program's step, and offered is the primary selection expected
  // afterwards; no value means that nothing may be on offer.
  struct Case {
    const char* name;
    std::function<void()> act;
    std::optional<std::u16string> offered;
  };
  // Each step starts with the caret at 11, the end of "hello world". Two times Shift+Left goes
  // back to 9 and so offers "ld"; the other selecting steps by the user show that the offer is the
  // selected text itself, trailing space included.
  const Case cases[] = {
      {"Shift+Left twice",
       [&] { desktop_->PressKey(VK_LEFT, kShift), desktop_->PressKey(VK_LEFT, kShift); }, u"ld"},
      {"Shift+Home", [&] { desktop_->PressKey(VK_HOME, kShift); }, u"hello world"},
      {"Ctrl+A", [&] { desktop_->PressKey('A', kControl); }, u"hello world"},
      {"a drag from the start to the far right",
       [&] {
         POINT from = OnScreen(edit_, 0, y), to = OnScreen(edit_, rc.right + 40, y);
         desktop_->MoveMouse(from.x, from.y);
         desktop_->MouseButton(winsys::display::MouseButton::kLeft, true);
         desktop_->MoveMouse(to.x, to.y);
         desktop_->MouseButton(winsys::display::MouseButton::kLeft, false);
       },
       u"hello world"},
      {"a double click on the first word",
       [&] {
         POINT word = OnScreen(edit_, 6, y);
         desktop_->DoubleClick(word.x, word.y);
       },
       u"hello "},
      {"EM_SETSEL", [&] { SendMessageW(edit_, EM_SETSEL, 0, 5); }, std::nullopt},
      {"a plain move", [&] { desktop_->PressKey(VK_LEFT); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(u"hello world", 11, 11);
    // Cleared after the text is set and just before the step, so an offer left by an earlier row
    // cannot be taken for this one's.
    desktop_->ClearPrimarySelection();
    c.act();
    Idle();
    EXPECT_EQ(desktop_->PrimarySelection(), c.offered);
  }

  // The offer outlives the selection: collapsing it keeps what was selected on offer.
  Set(u"hello world", 11, 11);
  desktop_->PressKey(VK_HOME, kShift);
  // End collapses the selection to a caret at 11 without selecting anything new.
  desktop_->PressKey(VK_END);
  Idle();
  EXPECT_EQ(Sel(), (Selection{11, 11}));
  EXPECT_EQ(desktop_->PrimarySelection(), u"hello world");

  SetWindowLongW(edit_, GWL_STYLE, GetWindowLongW(edit_, GWL_STYLE) | ES_PASSWORD);
  Set(u"secret", 6, 6);
  desktop_->ClearPrimarySelection();
  desktop_->PressKey(VK_HOME, kShift);
  Idle();
  // The password text does get selected, so the missing offer below is due to the style and not to
  // a key that had no effect.
  EXPECT_EQ(Sel(), (Selection{0, 6}));
  EXPECT_EQ(desktop_->PrimarySelection(), std::nullopt);
}

// A middle click puts the caret under the pointer and inserts the primary selection there,
// leaving the clipboard alone; without a primary selection it only moves the caret.
TEST_F(EditTest, AMiddleClickPastesThePrimarySelectionWhereThePointerIs) {
  RECT rc;
  GetClientRect(edit_, &rc);
  // Clicks with the middle button at the left edge of the character at index. EM_POSFROMCHAR packs
  // x into the low word, and GET_X_LPARAM reads it with its sign. The index must be below the
  // text's length, because the message answers -1 at the length itself.
  auto middle_click_at = [&](size_t index) {
    const int x = GET_X_LPARAM(SendMessageW(edit_, EM_POSFROMCHAR, index, 0));
    POINT pt = OnScreen(edit_, x, rc.bottom / 2);
    desktop_->MoveMouse(pt.x, pt.y);
    desktop_->MouseButton(winsys::display::MouseButton::kMiddle, true);
    desktop_->MouseButton(winsys::display::MouseButton::kMiddle, false);
    Idle();
  };
  Set(u"hello", 0, 5);  // a selection elsewhere in the box is not replaced
  desktop_->SetClipboard(u"clip");
  desktop_->SetPrimarySelection(u"エディ");
  // The three characters go in at 2, between "he" and "llo", and the caret ends behind them at 2 +
  // 3 = 5.
  middle_click_at(2);
  EXPECT_EQ(Text(edit_), u"heエディllo");
  EXPECT_EQ(Sel(), (Selection{5, 5}));
  EXPECT_EQ(desktop_->Clipboard(), u"clip");
  // The whole insertion counts as one change, with one update and one change code.
  EXPECT_EQ(Codes(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));

  desktop_->ClearPrimarySelection();
  // With nothing on offer the click just moves the caret, from 5 to 1.
  middle_click_at(1);
  EXPECT_EQ(Text(edit_), u"heエディllo");
  EXPECT_EQ(Sel(), (Selection{1, 1}));

  // From another window the click brings the focus along, as a left click does.
  HWND button = Child(u"BUTTON", u"b", WS_TABSTOP, 200, 10, 50, 20, 9);
  SetFocus(button);
  Idle();
  desktop_->SetPrimarySelection(u"!");
  // The focus is on the button when this click comes. It has to move the focus to the edit and
  // still insert "!" in front of the first character.
  middle_click_at(0);
  EXPECT_EQ(GetFocus(), edit_);
  EXPECT_EQ(Text(edit_), u"!heエディllo");
}

// An input method shows its composition over the caret: the focused box tells the display where
// its caret is, in the top level's client coordinates, and takes it back when the focus goes.
TEST_F(EditTest, TheCaretIsToldToTheDisplayWhileFocused) {
  // Asks the desktop afresh at every call, so the same lambda shows the caret before and after a
  // move. An empty rectangle comes back when the parent is not in the list.
  auto caret = [&] {
    for (const testsupport::TopLevel& t : desktop_->TopLevels())
      if (t.hwnd == parent_) return t.caret;
    return winsys::display::Rect{};
  };
  Set(u"abc", 1, 1);
  const int x1 = GET_X_LPARAM(SendMessageW(edit_, EM_POSFROMCHAR, 1, 0));
  POINT origin{0, 0};
  // EM_POSFROMCHAR answers in the edit's client coordinates, while the display is told the
  // parent's. Mapping the edit's origin gives the offset between the two.
  MapWindowPoints(edit_, parent_, &origin, 1);
  winsys::display::Rect told = caret();
  EXPECT_EQ(told.left, origin.x + x1);
  EXPECT_GT(told.Height(), 0);
  EXPECT_GE(told.top, origin.y);

  // Moves the caret from 1 to 3, so a position reported only once at focus time would fail the
  // next check.
  desktop_->PressKey(VK_END);
  Idle();
  EXPECT_GT(caret().left, told.left);

  HWND button = Child(u"BUTTON", u"b", WS_TABSTOP, 200, 10, 50, 20, 9);
  SetFocus(button);
  Idle();
  // A rectangle without width means that the edit has withdrawn its caret.
  EXPECT_EQ(caret().Width(), 0);
}

TEST_F(EditTest, SelectionDraggedPastTheEndKeepsGoingWhileHeld) {
  // Sixty wide letters do not fit in a box 150 pixels wide, so part of the text lies out of view
  // to the right.
  Set(std::u16string(60, u'W'), 0, 0);
  RECT rc;
  GetClientRect(edit_, &rc);
  POINT start = OnScreen(edit_, 3, rc.bottom / 2);
  desktop_->MoveMouse(start.x, start.y);
  desktop_->MouseButton(winsys::display::MouseButton::kLeft, true);
  POINT beyond = OnScreen(edit_, rc.right + 60, rc.bottom / 2);
  desktop_->MoveMouse(beyond.x, beyond.y);
  Idle();
  // How far the selection got from the pointer's movement alone, before the time spent holding
  // still.
  const DWORD reached = Sel().end;
  // Held still past the end, the selection goes on growing until the text ends.
  for (int i = 0; i < 200 && Sel().end < 60; ++i) {
    MSG msg;
    // No input is sent during this loop, so the selection can grow only through messages that the
    // held drag itself brings about. One message is handled per round, with 200 rounds as the
    // limit.
    if (!GetMessageW(&msg, nullptr, 0, 0)) break;
    DispatchMessageW(&msg);
  }
  // Checks that the loop had work to do: if the drag had reached the end at once, the growth while
  // holding still would not have been tested.
  EXPECT_LT(reached, 60u);
  EXPECT_EQ(Sel(), (Selection{0, 60}));
  desktop_->MouseButton(winsys::display::MouseButton::kLeft, false);
  Idle();
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EditTest, CaretStaysInViewWhenTextOverflows) {
  std::u16string longer(80, u'W');
  SetWindowTextW(edit_, AsWide(longer));
  SendMessageW(edit_, EM_SETSEL, 80, 80);
  // Typing at 80 makes the text 81 units long and has to scroll the view to keep the caret
  // visible.
  desktop_->TypeText(u"Z");
  Idle();
  // The end of the text is what shows now: a click near the right edge lands near the end.
  RECT rc;
  GetClientRect(edit_, &rc);
  POINT right = OnScreen(edit_, rc.right - 3, rc.bottom / 2);
  desktop_->Click(right.x, right.y);
  Idle();
  // The click may land a character or two before the end at 81. A view still at the start would
  // give a far smaller position.
  EXPECT_GE(Sel().end, 79u);
  desktop_->PressKey(VK_HOME);
  Idle();
  POINT left = OnScreen(edit_, 2, rc.bottom / 2);
  desktop_->Click(left.x, left.y);
  Idle();
  // Home has to scroll back: a click at the left edge now hits the start of the text, not a
  // character in its middle.
  EXPECT_LE(Sel().end, 1u);
}

// The monotonic clock does not jump when the system time is set, so differences between two calls
// are real durations.
double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The caret blinks while the user works and then holds still, so an idle program sleeps.
TEST_F(EditTest, CaretStopsBlinkingAfterFiveIdleSeconds) {
  desktop_->TypeText(u"a");
  Idle();
  // A heartbeat of our own keeps this loop turning once the caret's timer is gone.
  SetTimer(parent_, 99, 200, nullptr);
  // Counted from just after the last typed character, so last_blink is roughly the time since the
  // user stopped.
  const double start = Seconds();
  double last_blink = 0;
  int blinks = 0;
  // Seven seconds leave room after the expected stop for a late blink to show up.
  while (Seconds() - start < 7.0) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) break;
    // The heartbeat belongs to parent_, so timer messages for the edit's own window are taken as
    // the caret's.
    if (msg.message == WM_TIMER && msg.hwnd == edit_) {
      ++blinks;
      last_blink = Seconds() - start;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(parent_, 99);
  EXPECT_GE(blinks, 5);        // it did blink while the typing was recent
  EXPECT_LT(last_blink, 6.0);  // and nothing woke the program for it after that
  // Together the bounds put the last blink between four and six seconds: the caret must not stop
  // early either.
  EXPECT_GT(last_blink, 4.0);
}

TEST_F(EditTest, DialogCode) {
  EXPECT_EQ(SendMessageW(edit_, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  // A multi-line edit also asks for all keys, which keeps Enter for itself instead of leaving it
  // to the dialog.
  HWND multi = Child(u"EDIT", u"", ES_MULTILINE, 10, 50, 150, 40, 8, WS_EX_CLIENTEDGE);
  EXPECT_EQ(SendMessageW(multi, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
}

TEST_F(EditTest, PositionFromCharacter) {
  Set(u"abc", 0, 0);
  // The answer holds x in the low word and y in the high word, in client coordinates.
  LRESULT first = SendMessageW(edit_, EM_POSFROMCHAR, 0, 0);
  LRESULT second = SendMessageW(edit_, EM_POSFROMCHAR, 1, 0);
  EXPECT_EQ(LOWORD(first), 2) << "the text starts after the margin";
  EXPECT_GT(LOWORD(second), LOWORD(first));
  EXPECT_EQ(HIWORD(second), HIWORD(first));
  // There is no character at the length, so valid indexes for "abc" are 0 to 2 and both this one
  // and 10 give -1.
  EXPECT_EQ(SendMessageW(edit_, EM_POSFROMCHAR, 3, 0), -1) << "at the text's length";
  EXPECT_EQ(SendMessageW(edit_, EM_POSFROMCHAR, 10, 0), -1);
}

// Japanese and Latin words in turn, brackets, and other scripts: `length` UTF-16 units.
std::u16string MixedText(size_t length) {
  const std::u16string words[] = {
      u"エディット text 0123 ",      u"「引用」 quote ", u"(かな カナ) ", u"漢字かなカナ ",
      u"Ελληνικά кириллица 한국어 ", u"x[エ] "};
  std::u16string text;
  // Goes round the list until there is enough and then cuts to the exact length. None of the
  // pieces contains a surrogate pair, so the cut cannot leave half a character.
  for (size_t i = 0; text.size() < length; ++i) text += words[i % std::size(words)];
  text.resize(length);
  return text;
}

// A full-length paste lays out what the view and the caret's scroll reach, not the whole text.
// A program creates its boxes, gives them text and font, and sizes them before its window is
// shown: with the caret at the start none of that lays the text out (which would open the font
// before the window can map); the first paint does, and shows the text from its start.
TEST_F(EditTest, ABoxCreatedAndSizedWithItsTextLaysNothingOutBeforeItPaints) {
  const std::u16string text =
      u"Edit1 \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 " + MixedText(400);
  // The counter covers the whole process and keeps running, so only its difference from this value
  // says anything about the box.
  const size_t before = winsys::gdi::testing::LaidOutUnits();
  // Created without WS_VISIBLE and therefore not through Child, which adds it: a visible box could
  // paint, and painting is what lays the text out.
  HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, AsWide(u"EDIT"), AsWide(text.c_str()),
                             WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, 10, 40, 120, 21, parent_,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(box, nullptr);
  SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
  // Several sizes in turn, narrower and wider, without asking for a repaint.
  for (int width : {60, 200, 90}) MoveWindow(box, 10, 40, width, 21, FALSE);
  SendMessageW(box, EM_SETSEL, 0, 0);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(winsys::gdi::testing::LaidOutUnits(), before);

  ShowWindow(box, SW_SHOWNA);
  Idle();
  EXPECT_GT(winsys::gdi::testing::LaidOutUnits(), before);
  RECT text_rc;
  SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text_rc));
  // The first character stands at the left edge of the text area, so the sizing and scrolling
  // before the first paint left no offset behind.
  EXPECT_EQ(GET_X_LPARAM(SendMessageW(box, EM_POSFROMCHAR, 0, 0)), text_rc.left);
  DestroyWindow(box);
}

TEST_F(EditTest, FullLengthPasteLaysOutOnlyWhatShows) {
  const std::u16string text = MixedText(32767);
  desktop_->SetClipboard(text);
  Set(u"", 0, 0);
  const size_t before = winsys::gdi::testing::LaidOutUnits();
  SendMessageW(edit_, WM_PASTE, 0, 0);
  Idle();
  // Text would cut the result at 511 units. This buffer takes the full length and the terminator
  // and is then shortened to what was copied.
  std::u16string pasted(static_cast<size_t>(GetWindowTextLengthW(edit_)) + 1, u'\0');
  pasted.resize(static_cast<size_t>(
      GetWindowTextW(edit_, AsWide(pasted.data()), static_cast<int>(pasted.size()))));
  EXPECT_EQ(pasted.size(), text.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both long texts.
  EXPECT_TRUE(pasted == text);
  EXPECT_EQ(Sel(), (Selection{32767, 32767}));
  // The bound is a small part of the 32767 units pasted, so laying out the whole line even once
  // would fail.
  EXPECT_LT(winsys::gdi::testing::LaidOutUnits() - before, 2000u);
  // The end shows: the last character sits inside the box, near its right edge.
  RECT text_rc;
  SendMessageW(edit_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text_rc));
  // The position of the last character's left edge. It must lie within 20 pixels of the right
  // edge: farther right it would be cut off, farther left the view would have scrolled too far.
  const int last = GET_X_LPARAM(SendMessageW(edit_, EM_POSFROMCHAR, text.size() - 1, 0));
  EXPECT_GT(last, text_rc.right - 20);
  EXPECT_LT(last, text_rc.right);
}

// Laid out in pieces, a long text is placed, drawn and hit-tested as one whole line is: a tab
// at its end, which keeps the line whole, changes nothing before it; nor does an underline
// (which keeps it whole too) change where anything is, the end of the text included.
TEST_F(EditTest, LongTextInPiecesIsPlacedDrawnAndHitAsTheWholeLine) {
  // ES_NOHIDESEL keeps the selection drawn in boxes without the focus. At most one of the three
  // can have it, and without this style their pictures would differ for that reason alone.
  const DWORD style = WS_TABSTOP | ES_AUTOHSCROLL | ES_NOHIDESEL;
  HWND pieces = Child(u"EDIT", u"", style, 10, 40, 150, 21, 8, WS_EX_CLIENTEDGE);
  HWND whole = Child(u"EDIT", u"", style, 10, 70, 150, 21, 9, WS_EX_CLIENTEDGE);
  HWND underlined = Child(u"EDIT", u"", style, 10, 100, 150, 21, 10, WS_EX_CLIENTEDGE);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  lf.lfUnderline = TRUE;
  HFONT underline = CreateFontIndirectW(&lf);
  SendMessageW(underlined, WM_SETFONT, reinterpret_cast<WPARAM>(underline), FALSE);
  // Copies the window's pixels row by row from a snapshot, client edge included. Window rectangles
  // are in desktop coordinates, so they index the snapshot directly, and boxes of equal size give
  // lists of equal length.
  auto pixels = [&](HWND hwnd) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    cairo_surface_t* shot = desktop_->Snapshot();
    cairo_surface_flush(shot);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    std::vector<uint32_t> out;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        out.push_back(*reinterpret_cast<const uint32_t*>(
            data + y * cairo_image_surface_get_stride(shot) + x * 4));
    cairo_surface_destroy(shot);
    return out;
  };
  // Returns the index of the first character that stands elsewhere in other, or length when all
  // agree. Comparing the result with length makes a failure show where the two part.
  auto first_misplaced = [&](HWND other, size_t length) {
    for (size_t i = 0; i < length; ++i)
      if (SendMessageW(pieces, EM_POSFROMCHAR, i, 0) != SendMessageW(other, EM_POSFROMCHAR, i, 0))
        return i;
    return length;
  };
  // The underlined box is checked for positions only, since its line under the text makes it look
  // different on purpose. The plain pair must also match pixel for pixel.
  auto compare = [&](size_t length, const char* when) {
    SCOPED_TRACE(when);
    Idle();
    ASSERT_EQ(first_misplaced(whole, length), length);
    ASSERT_EQ(first_misplaced(underlined, length), length);
    EXPECT_TRUE(pixels(pieces) == pixels(whole)) << "drawn differently";
  };
  std::u16string words;  // the paste benchmark's
  while (words.size() < 2000) words += u"エディット text 0123 ";
  // Starting points and joins differ: the second text begins behind the first word and its space,
  // and the third joins 695 units to another 900, so a phrase is broken off in the middle.
  const std::u16string texts[] = {MixedText(3000), MixedText(2000).substr(6) /* Latin first */,
                                  MixedText(700).substr(5) + MixedText(900), words};
  for (const std::u16string& text : texts) {
    SetWindowTextW(pieces, AsWide(text));
    // The box with the tab holds one unit more than the others. Comparisons run over text.size()
    // characters and so leave the tab out.
    SetWindowTextW(whole, AsWide(text + u"\t"));
    SetWindowTextW(underlined, AsWide(text));
    // The box with the tab is left out here: its end lies behind the tab, so it would scroll to
    // another position than the other two.
    for (HWND hwnd : {pieces, underlined}) SendMessageW(hwnd, EM_SETSEL, 0, -1);
    Idle();
    ASSERT_EQ(first_misplaced(underlined, text.size()), text.size()) << "with the caret at the end";
    // Start, a third of the way in, and 40 units before the end, so the view is compared
    // unscrolled, in the middle and near the end.
    for (size_t caret : {size_t{0}, text.size() / 3, text.size() - 40}) {
      // Selects the last fiftieth of the way to the caret: a caret at 1000 gives 980 to 1000, and
      // a caret at 0 gives no selection.
      for (HWND hwnd : {pieces, whole, underlined})
        SendMessageW(hwnd, EM_SETSEL, caret - caret / 50, caret);
      compare(text.size(), "after a selection");
    }
    // Replaces everything from 10 to the middle with six units, so a text of 3000 shrinks to 10 +
    // 6 + 1500 = 1516. Positions behind the change have to be right again in all three boxes.
    for (HWND hwnd : {pieces, whole, underlined}) {
      SendMessageW(hwnd, EM_SETSEL, 10, text.size() / 2);
      SendMessageW(hwnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(AsWide(u"語 text")));
    }
    compare(static_cast<size_t>(GetWindowTextLengthW(pieces)), "after replacing half of it");
    // From left of the client area to past its right edge at 146, so clicks outside the text area
    // are compared as well.
    for (int x = -5; x < 160; x += 3) {
      std::vector<Selection> hit;
      for (HWND hwnd : {pieces, whole}) {
        // The messages are sent straight to each box. A click through the desktop would go to
        // whatever lies under the pointer, which at x -5 is no longer the box.
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
        DWORD s = 0, e = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        hit.push_back({s, e});
      }
      EXPECT_EQ(hit[0], hit[1]) << "clicked at " << x;
    }
    // The clicks gave the focus to one of the boxes being compared. Moving it away makes the next
    // text start with none of them focused and no caret in the pictures.
    SetFocus(edit_);
  }
  // The box goes first because it uses the font until it is destroyed.
  DestroyWindow(underlined);
  DeleteObject(underline);
}

// Without ES_AUTOHSCROLL the box takes no more text than fits its width, and says so.
TEST_F(EditTest, WithoutAutoScrollTextStopsAtTheBoxsWidth) {
  HWND narrow = Child(u"EDIT", u"", WS_TABSTOP, 10, 50, 60, 21, 8, WS_EX_CLIENTEDGE);
  SetFocus(narrow);
  Idle();
  TakeNotifications();
  // Far more than 60 pixels can hold, so the box has to refuse some of it.
  const std::u16string typed(26, u'm');
  desktop_->TypeText(typed);
  Idle();
  const std::u16string kept = Text(narrow);
  // Both bounds are needed: the box must take what fits and not refuse everything, and it must
  // stop before the end.
  EXPECT_GT(kept.size(), 3u);
  EXPECT_LT(kept.size(), typed.size());
  RECT text_rc;
  SendMessageW(narrow, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text_rc));
  LRESULT last = SendMessageW(narrow, EM_POSFROMCHAR, kept.size() - 1, 0);
  // The last character kept has to start inside the text area, which would not be so if the box
  // had scrolled or taken too much.
  EXPECT_LT(LOWORD(last), text_rc.right);
  std::vector<Notification> notes = TakeNotifications();
  EXPECT_NE(std::find(notes.begin(), notes.end(), Notification{8, EN_MAXTEXT}), notes.end());
}

// In the visual style the client edge's two pixels are a one-pixel border in the state's colour
// and a ring of the fill, on all four sides; the client area stays where the edge leaves it.
TEST_F(EditTest, ThemedEdgeIsOnePixelBorderInTheStatesColour) {
  RECT window, client;
  GetWindowRect(edit_, &window);
  GetClientRect(edit_, &client);
  POINT origin = OnScreen(edit_, 0, 0);
  EXPECT_EQ(origin.x - window.left, 2);
  EXPECT_EQ(origin.y - window.top, 2);
  // Two pixels on each side make the window four pixels wider than its client area.
  EXPECT_EQ(window.right - window.left - client.right, 4);
  // SetUp gave the edit the focus, and the normal look needs it to be elsewhere.
  SetFocus(parent_);
  Idle();
  // The states build on each other, so their order matters. Focused moves the pointer away first
  // so that hot is over; read-only keeps the focus and therefore its blue border while the fill
  // turns grey; disabled comes last and changes the border too.
  struct Case {
    const char* state;
    std::function<void()> enter;
    COLORREF border, fill;
  } cases[] = {
      {"normal", [] {}, RGB(122, 122, 122), RGB(255, 255, 255)},
      {"hot",
       [&] {
         POINT c = Centre(edit_);
         desktop_->MoveMouse(c.x, c.y);
       },
       RGB(23, 23, 23), RGB(255, 255, 255)},
      {"focused",
       [&] {
         desktop_->MoveMouse(0, 0);
         Idle();
         SetFocus(edit_);
       },
       RGB(0, 120, 215), RGB(255, 255, 255)},
      {"read-only", [&] { SendMessageW(edit_, EM_SETREADONLY, TRUE, 0); }, RGB(0, 120, 215),
       RGB(240, 240, 240)},
      {"disabled", [&] { EnableWindow(edit_, FALSE); }, RGB(204, 204, 204), RGB(240, 240, 240)},
  };
  for (const Case& c : cases) {
    c.enter();
    Idle();
    const int w = client.right, h = client.bottom;
    // Client coordinates run from 0 to w - 1 and 0 to h - 1, so -2 and w + 1 or h + 1 are the
    // outer pixel of the edge. The fill points below use -1 and w or h, the inner one.
    const POINT border[] = {{w / 2, -2}, {w / 2, h + 1}, {-2, h / 2}, {w + 1, h / 2}};
    const POINT fill[] = {{w / 2, -1}, {w / 2, h}, {-1, h / 2}, {w, h / 2}};
    for (POINT p : border) EXPECT_EQ(PixelAt(edit_, p.x, p.y), c.border) << c.state;
    for (POINT p : fill) EXPECT_EQ(PixelAt(edit_, p.x, p.y), c.fill) << c.state;
  }
}

TEST_F(EditTest, ScreenshotWithJapaneseTextAndSelection) {
  Set(u"エディット Edit1", 1, 4);
  Idle();
  ASSERT_TRUE(SaveWindowShot(parent_, "edit_selection"));
  // The selection in the highlight colour.
  cairo_surface_t* shot = desktop_->Snapshot();
  cairo_surface_flush(shot);
  // Captures shot by reference, so after shot is assigned again the same lambda reads the new
  // picture. One snapshot serves the whole row, where PixelAt would take one for each pixel.
  auto pixel = [&](POINT p) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(
        data + p.y * cairo_image_surface_get_stride(shot) + p.x * 4);
    return static_cast<COLORREF>(RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
  };
  RECT rc;
  GetClientRect(edit_, &rc);
  int highlighted = 0;
  for (int x = 0; x < rc.right; ++x)
    highlighted += pixel(OnScreen(edit_, x, rc.bottom / 2)) == GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_GT(highlighted, 10);
  // Released before the variable takes the second snapshot, or the first would be lost.
  cairo_surface_destroy(shot);
  // Without the focus the selection is not shown.
  SetFocus(parent_);
  Idle();
  shot = desktop_->Snapshot();
  cairo_surface_flush(shot);
  // Counted afresh over the same row. The edit was not moved or resized, so rc still holds.
  highlighted = 0;
  for (int x = 0; x < rc.right; ++x)
    highlighted += pixel(OnScreen(edit_, x, rc.bottom / 2)) == GetSysColor(COLOR_HIGHLIGHT);
  // Exactly zero is asked for: with the focus gone not even part of the selection may stay
  // visible.
  EXPECT_EQ(highlighted, 0);
  cairo_surface_destroy(shot);
}

}  // namespace
