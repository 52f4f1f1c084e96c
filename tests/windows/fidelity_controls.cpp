// A scratch program that prints, one line per observation, what the standard controls, the
// dialog manager and the message box do, as a program written against the real window system
// sees it. It is built for both homes; the differential test runs both and compares their lines,
// so every line depends only on documented behaviour: control ids, message names, styles and
// results, never handle values, positions or timings.
//
// Usage: fidelity_controls OUTPUT-FILE (the lines go to the file: a GUI program has no console).
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "message_log.h"
#include "winapi.h"

namespace {

using message_log::Flag;
using message_log::Report;

// Runs one scenario function after another; each makes fresh windows, drives them with synthetic
// input and direct calls, and adds its findings to the Report that wWinMain holds. Some findings
// are return values; the rest are noted by the window procedures in globals, which a scenario
// clears or sets before a step and reads after it. Everything happens on one thread, so the
// globals need no lock, but a posted message or a paint gets through only when Pump or a message
// box's own loop runs. Both window classes must be registered before the first scenario.
const char16_t kClassName[] = u"FidelityControlsWindow";
const char16_t kClosingClassName[] = u"FidelityControlsClosing";

// The cast goes through unsigned long, whose width differs between platforms, so pass only
// non-negative values that fit 32 bits: -1 could print with a different number of digits. Zero
// prints as 0x0, and Edits matches on the exact form 0x501.
std::string Hex(LRESULT value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// What the parent window hears: commands (id, code, from a control or not) and the colour
// requests of its children, by control id.
struct Heard {
  std::vector<std::string> commands;
  // A set, because the number and order of paints is not fixed: repeated requests collapse into
  // one entry, and the lines come out sorted by id, then by name.
  std::set<std::pair<int, std::string>> colors;
  std::vector<std::string> owner;  // the message box's owner: mode, enabling and idleness
};
Heard g_heard;

// The message box scenario acts from a timer of the box's own loop: once the box is up, each
// tick runs the next step. The owner's WM_ENTERIDLE is recorded, not relied on.
struct BoxProbe {
  HWND owner = nullptr;
  UINT type = MB_OK;
  // The step and tick counters are separate: step advances only on ticks that find the box active,
  // ticks only on those that do not.
  int step = 0;
  int ticks = 0;
  HWND idle_box = nullptr;  // what WM_ENTERIDLE named
  std::vector<std::string> seen;
};
// Non-null only while MessageBoxW runs. ParentProc takes it as the sign to record what the owner
// hears, and StepTheBox dereferences it unchecked, so it must be set before the timer starts.
BoxProbe* g_box = nullptr;

std::string ColorName(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORBTN:
      return "WM_CTLCOLORBTN";
    case WM_CTLCOLORSTATIC:
      return "WM_CTLCOLORSTATIC";
    case WM_CTLCOLOREDIT:
      return "WM_CTLCOLOREDIT";
    default:
      return "?";
  }
}

// Runs from WM_TIMER inside the box's modal loop, one step per tick, so what one step posts can be
// handled before the next step looks. An MB_YESNO box that stays open goes through steps 0, 1 and
// 2: Esc, close, then a click on Yes.
void CALLBACK StepTheBox(HWND, UINT, UINT_PTR, DWORD) {
  BoxProbe& probe = *g_box;
  HWND box = GetActiveWindow();
  if (box == nullptr || box == probe.owner) {
    // Compared with ==, so the quit is posted once. At 100 ms a tick, 50 ticks are about five
    // seconds.
    if (++probe.ticks == 50) PostQuitMessage(3);  // never came up: end its loop rather than hang
    return;
  }
  // Of the two types used here, MB_YESNO alone gives false. MB_OK counts as true because Esc can
  // answer it even without a Cancel button.
  const bool has_cancel = (probe.type & MB_TYPEMASK) != MB_YESNO;
  // The switch sees the value before the increment, while the default branch sees the one after
  // it: step > 8 first holds when the old value is 8, on the ninth tick that finds the box.
  switch (probe.step++) {
    case 0: {
      WCHAR name[64] = {};
      GetClassNameW(box, name, 64);
      std::string narrow;
      // Plain narrowing is enough for an ASCII class name, such as #32770, the system's dialog
      // class.
      for (const WCHAR* c = name; *c; ++c) narrow += static_cast<char>(*c);
      probe.seen.push_back("class " + narrow);
      probe.seen.push_back("system menu: " +
                           Flag((GetWindowLongW(box, GWL_STYLE) & WS_SYSMENU) != 0));
      {
        // The close command's state, put back as it was.
        HMENU menu = GetSystemMenu(box, FALSE);
        // EnableMenuItem returns the state the item had before the call, so reading the state
        // means changing it; the next call restores it before the box gets any input.
        const int state = EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | static_cast<UINT>(state));
        probe.seen.push_back("close command state " + std::to_string(state));
      }
      // Posted rather than sent, so that the box's loop retrieves it and the dialog manager can
      // treat it as Esc. A sent message would go straight to the focused button's procedure.
      PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    }
    case 1:
      // Getting here is the proof: had Esc closed the box, its loop would have ended and this step
      // would not have run on it.
      probe.seen.push_back("open after Esc: yes");
      if (has_cancel) break;
      PostMessageW(box, WM_CLOSE, 0, 0);
      break;
    case 2:
      probe.seen.push_back("open after the close command: yes");
      PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
      break;
    default:
      if (probe.step > 8) PostQuitMessage(3);  // never answered: end its loop rather than hang
      break;
  }
}

// Commands with the id of the window that heard them, while set.
std::vector<std::string>* g_commands_to = nullptr;

// What a window with a window menu hears of closing; it stays, so that the next step finds it.
std::vector<std::string> g_closing;
LRESULT CALLBACK ClosingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The system uses the low four bits of wparam for itself, so they are masked off: 0xF063 still
  // counts as SC_CLOSE, 0xF060. The message goes on to DefWindowProcW, which is what turns it into
  // WM_CLOSE.
  if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE)
    g_closing.push_back("WM_SYSCOMMAND(SC_CLOSE)");
  if (msg == WM_CLOSE) {
    g_closing.push_back("WM_CLOSE");
    // Not passed on, since DefWindowProcW would destroy the window.
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Serves the top-level windows and also the containers made from the same class. It only records:
// every message still reaches DefWindowProcW, so watching does not change the behaviour. A
// WM_COMMAND packs the id in the low word and the code in the high word: 0x05010015 is id 21, code
// 0x501.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_COMMAND:
      // The id of the receiving window tells containers of this class apart, which Reparenting
      // needs to show which parent an edit box notifies.
      if (g_commands_to)
        g_commands_to->push_back("command " + std::to_string(LOWORD(wparam)) + " code " +
                                 Hex(HIWORD(wparam)) + " to " + std::to_string(GetDlgCtrlID(hwnd)));
      g_heard.commands.push_back("command " + std::to_string(LOWORD(wparam)) + " code " +
                                 Hex(HIWORD(wparam)) + " from a control: " + Flag(lparam != 0));
      break;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      g_heard.colors.insert({GetDlgCtrlID(reinterpret_cast<HWND>(lparam)), ColorName(msg)});
      break;
    case WM_CANCELMODE:
      if (g_box) g_heard.owner.push_back("WM_CANCELMODE");
      break;
    case WM_ENABLE:
      if (g_box) g_heard.owner.push_back(wparam ? "WM_ENABLE(TRUE)" : "WM_ENABLE(FALSE)");
      break;
    case WM_ENTERIDLE:
      if (g_box && wparam == MSGF_DIALOGBOX) {
        // An idle box may send this many times, depending on timing, so a run of them is recorded
        // once.
        if (g_heard.owner.empty() || g_heard.owner.back() != "WM_ENTERIDLE(MSGF_DIALOGBOX)")
          g_heard.owner.push_back("WM_ENTERIDLE(MSGF_DIALOGBOX)");
        g_box->idle_box = reinterpret_cast<HWND>(lparam);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// What a subclassed button hears of BM_SETSTATE.
std::vector<std::string>* g_set_states = nullptr;
// The procedure that WatchSetState replaced. It must be stored before the button gets its next
// message, because every message is forwarded through it.
WNDPROC g_button_proc = nullptr;
// WM_PAINTs of a subclassed static.
int g_static_paints = 0;
WNDPROC g_static_proc = nullptr;
LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) ++g_static_paints;
  return CallWindowProcW(g_static_proc, hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK WatchSetState(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == BM_SETSTATE && g_set_states) g_set_states->push_back(std::to_string(wparam));
  return CallWindowProcW(g_button_proc, hwnd, msg, wparam, lparam);
}

// Each line is written as it comes, so that a run that stops shows how far it got.
void Pump() {
  MSG msg;
  // The null window takes messages for all windows of the thread. WM_PAINT is produced once
  // nothing else is waiting, so the loop also finishes outstanding paints before it returns.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class Window {
 public:
  explicit Window(HINSTANCE instance) : instance_(instance) {
    hwnd_ = CreateWindowExW(0, AsWide(kClassName), AsWide(u"fidelity"),
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                            instance, nullptr);
    if (!hwnd_) throw std::runtime_error("creating the window failed");
  }
  // Destroys the children too, so the handles from Add need no cleanup of their own and must not
  // be used afterwards.
  ~Window() { DestroyWindow(hwnd_); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }
  // For a child window the menu argument carries the control id, hence the cast. The control
  // belongs to its parent: the window itself unless another is given.
  HWND Add(const char16_t* cls, DWORD style, int id, int x, int y, int w, int h, DWORD ex = 0,
           HWND parent = nullptr) {
    HWND child =
        CreateWindowExW(ex, AsWide(cls), AsWide(u"x"), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                        parent ? parent : hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        instance_, nullptr);
    if (!child) throw std::runtime_error("creating control " + std::to_string(id) + " failed");
    return child;
  }

 private:
  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
};

void DialogCodes(HINSTANCE instance, Report& report) {
  Window window(instance);
  struct Case {
    const char16_t* cls;
    DWORD style;
    const char* name;
  } cases[] = {
      {u"BUTTON", BS_PUSHBUTTON, "push"},         {u"BUTTON", BS_DEFPUSHBUTTON, "default push"},
      {u"BUTTON", BS_CHECKBOX, "check"},          {u"BUTTON", BS_AUTOCHECKBOX, "auto check"},
      {u"BUTTON", BS_3STATE, "3-state"},          {u"BUTTON", BS_AUTO3STATE, "auto 3-state"},
      {u"BUTTON", BS_RADIOBUTTON, "radio"},       {u"BUTTON", BS_AUTORADIOBUTTON, "auto radio"},
      {u"BUTTON", BS_GROUPBOX, "group box"},      {u"EDIT", ES_AUTOHSCROLL, "edit"},
      {u"EDIT", ES_MULTILINE, "multi-line edit"}, {u"STATIC", SS_LEFT, "static"},
  };
  for (const Case& c : cases) {
    HWND control = window.Add(c.cls, c.style, 1, 0, 0, 80, 20);
    report.Line("dlgcode",
                std::string(c.name) + " " + Hex(SendMessageW(control, WM_GETDLGCODE, 0, 0)));
    DestroyWindow(control);
  }
}

void DialogManager(HINSTANCE instance, Report& report) {
  Window window(instance);
  HWND parent = window.hwnd();
  // Tab order follows creation order: 30, 20, 10, 11. WS_EX_CONTROLPARENT lets the search enter
  // the container; without it button 30 inside would be passed over.
  HWND container = window.Add(kClassName, 0, 50, 0, 0, 100, 40, WS_EX_CONTROLPARENT);
  HWND inner = window.Add(u"BUTTON", WS_TABSTOP, 30, 0, 0, 75, 23, 0, container);
  HWND edit =
      window.Add(u"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, 20, 0, 50, 100, 21, WS_EX_CLIENTEDGE);
  HWND a = window.Add(u"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 0, 80, 75, 23);
  HWND b = window.Add(u"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 11, 0, 110, 75, 23);
  (void)edit;
  Pump();
  report.Line(
      "tab item",
      "from none " + std::to_string(GetDlgCtrlID(GetNextDlgTabItem(parent, nullptr, FALSE))));
  report.Line(
      "tab item",
      "from the dialog " + std::to_string(GetDlgCtrlID(GetNextDlgTabItem(parent, parent, FALSE))));
  report.Line("tab item",
              "after 30 " + std::to_string(GetDlgCtrlID(GetNextDlgTabItem(parent, inner, FALSE))));

  SetFocus(nullptr);
  // The messages are built by hand and given directly to IsDialogMessageW, so the result does not
  // depend on a real keyboard or on what is in the queue.
  MSG tab{parent, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  IsDialogMessageW(parent, &tab);
  report.Line("tab", "with the focus outside goes to " + std::to_string(GetDlgCtrlID(GetFocus())));

  SetFocus(a);
  MSG tab_to_b{a, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  IsDialogMessageW(parent, &tab_to_b);
  report.Line("tab", "from 10 goes to " + std::to_string(GetDlgCtrlID(GetFocus())));
  // The button type is a number in the low bits, not a set of flags, so it is masked and compared
  // whole: BS_AUTOCHECKBOX is 3 and shares a bit with BS_DEFPUSHBUTTON, which is 1.
  report.Line("tab", "11 default style: " +
                         Flag((GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON));
  report.Line("tab", "11 dlgcode " + Hex(SendMessageW(b, WM_GETDLGCODE, 0, 0)));
  report.Line("tab", "10 default style: " +
                         Flag((GetWindowLongW(a, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON));
  report.Line("tab", "10 dlgcode " + Hex(SendMessageW(a, WM_GETDLGCODE, 0, 0)));

  Pump();
  // Cleared only after pumping, so that commands caused by the focus changes above are not counted
  // as answers to Enter.
  g_heard.commands.clear();
  MSG enter_b{b, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  IsDialogMessageW(parent, &enter_b);
  for (const std::string& c : g_heard.commands) report.Line("enter on the focused default", c);

  // Both buttons are made plain, so that no default button is left over from the Tab steps when
  // the focus and Enter are tried again.
  SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(a, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SetFocus(b);
  Pump();
  g_heard.commands.clear();
  IsDialogMessageW(parent, &enter_b);
  for (const std::string& c : g_heard.commands) report.Line("enter on a focused plain button", c);
}

void Buttons(HINSTANCE instance, Report& report) {
  Window window(instance);
  HWND push = window.Add(u"BUTTON", WS_TABSTOP, 10, 0, 0, 75, 23);
  HWND check = window.Add(u"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 12, 0, 30, 100, 20);
  HWND manual = window.Add(u"BUTTON", WS_TABSTOP | BS_CHECKBOX, 13, 0, 60, 100, 20);
  Pump();

  std::vector<std::string> states;
  g_set_states = &states;
  g_button_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(push, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchSetState)));
  // The point 5,5 lies inside the 75 by 23 button on both press and release, so the pair counts as
  // a click.
  SendMessageW(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(push, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  std::string line;
  for (const std::string& s : states) line += " " + s;
  report.Line("press and release send BM_SETSTATE", line);
  states.clear();
  SendMessageW(push, WM_KEYDOWN, VK_SPACE, 0);
  // Bits 30 and 31 of lparam, the previous-state and transition flags, are both set in a genuine
  // key release.
  SendMessageW(push, WM_KEYUP, VK_SPACE, 0xC0000000);
  line.clear();
  for (const std::string& s : states) line += " " + s;
  report.Line("Space down and up send BM_SETSTATE", line);
  // Must be reset here: states is destroyed before window, and the button could still receive
  // messages while window is being torn down.
  g_set_states = nullptr;

  SendMessageW(check, BM_CLICK, 0, 0);
  report.Line("auto check box",
              "after a click " + std::to_string(SendMessageW(check, BM_GETCHECK, 0, 0)));
  SetFocus(check);
  SendMessageW(check, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageW(check, WM_KEYUP, VK_SPACE, 0xC0000000);
  report.Line("auto check box",
              "after Space " + std::to_string(SendMessageW(check, BM_GETCHECK, 0, 0)));
  // BS_CHECKBOX only notifies its parent of a click and leaves the check to it, unlike the auto
  // style above, which toggles itself: checked by the click, cleared by Space.
  SendMessageW(manual, BM_CLICK, 0, 0);
  report.Line("check box",
              "after a click " + std::to_string(SendMessageW(manual, BM_GETCHECK, 0, 0)));
  SendMessageW(manual, BM_SETCHECK, BST_CHECKED, 0);
  report.Line("check box",
              "after BM_SETCHECK " + std::to_string(SendMessageW(manual, BM_GETCHECK, 0, 0)));
}

void Colors(HINSTANCE instance, Report& report) {
  Window window(instance);
  window.Add(u"BUTTON", BS_PUSHBUTTON, 10, 0, 0, 75, 23);
  window.Add(u"BUTTON", BS_AUTOCHECKBOX, 12, 0, 30, 100, 20);
  window.Add(u"BUTTON", BS_GROUPBOX, 14, 0, 60, 100, 40);
  window.Add(u"EDIT", ES_AUTOHSCROLL, 20, 120, 0, 100, 21, WS_EX_CLIENTEDGE);
  window.Add(u"EDIT", ES_AUTOHSCROLL | ES_READONLY, 22, 120, 30, 100, 21, WS_EX_CLIENTEDGE);
  window.Add(u"STATIC", SS_LEFT, 40, 120, 60, 100, 20);
  g_heard.colors.clear();
  Pump();
  InvalidateRect(window.hwnd(), nullptr, TRUE);
  Pump();
  for (const auto& [id, name] : g_heard.colors)
    report.Line("colours", std::to_string(id) + " " + name);
}

void Statics(HINSTANCE instance, Report& report) {
  Window window(instance);
  HWND label = window.Add(u"STATIC", SS_LEFT, 40, 10, 10, 100, 20);
  HWND icon = window.Add(u"STATIC", SS_ICON, 41, 10, 40, 32, 32);
  Pump();
  InvalidateRect(window.hwnd(), nullptr, TRUE);
  report.Line("static", "invalid after its parent was: " +
                            Flag(GetUpdateRect(label, nullptr, FALSE) != FALSE));
  // Validates the label first; otherwise the region left from the first check would make the
  // WS_CLIPCHILDREN check answer yes whatever happened.
  Pump();
  SetWindowLongW(window.hwnd(), GWL_STYLE,
                 GetWindowLongW(window.hwnd(), GWL_STYLE) | WS_CLIPCHILDREN);
  InvalidateRect(window.hwnd(), nullptr, TRUE);
  report.Line("static", "invalid after its WS_CLIPCHILDREN parent was: " +
                            Flag(GetUpdateRect(label, nullptr, FALSE) != FALSE));
  Pump();
  HICON first = LoadIconW(nullptr, IDI_APPLICATION);
  HICON second = LoadIconW(nullptr, IDI_QUESTION);
  SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(first));
  // The first image is painted before the subclass goes in, so that g_static_paints counts only
  // paints that follow the second image.
  Pump();
  g_static_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountPaints)));
  g_static_paints = 0;
  LRESULT previous = SendMessageW(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(second));
  Pump();
  report.Line("static", "STM_SETIMAGE returns the previous: " +
                            Flag(previous == reinterpret_cast<LRESULT>(first)));
  report.Line("static", "STM_SETIMAGE repaints: " + Flag(g_static_paints > 0));
  previous = SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(first), 0);
  report.Line("static", "STM_SETICON returns the previous: " +
                            Flag(previous == reinterpret_cast<LRESULT>(second)));
}

void Edits(HINSTANCE instance, Report& report) {
  Window window(instance);
  HWND edit = window.Add(u"EDIT", ES_AUTOHSCROLL, 20, 0, 0, 150, 21, WS_EX_CLIENTEDGE);
  HWND narrow = window.Add(u"EDIT", 0, 21, 0, 30, 60, 21, WS_EX_CLIENTEDGE);
  SetWindowTextW(edit, AsWide(u"abc"));
  // Index 3 is one past the last character of "abc". The cast to int makes a 32-bit -1 print as
  // -1. For index 0 only "not -1" is reported, as the position depends on the font.
  report.Line("edit",
              "EM_POSFROMCHAR at the length " +
                  std::to_string(static_cast<int>(SendMessageW(edit, EM_POSFROMCHAR, 3, 0))));
  report.Line("edit", "EM_POSFROMCHAR of the first is not -1: " +
                          Flag(SendMessageW(edit, EM_POSFROMCHAR, 0, 0) != -1));
  g_heard.commands.clear();
  SetFocus(narrow);
  // Far more text than a 60 pixel box can show, so without scrolling the control must either
  // refuse characters or keep what is out of sight.
  for (int i = 0; i < 26; ++i) SendMessageW(narrow, WM_CHAR, 'm', 0);
  report.Line("edit", "without ES_AUTOHSCROLL keeps all of a long text: " +
                          Flag(GetWindowTextLengthW(narrow) == 26));
  bool maxtext = false;
  for (const std::string& c : g_heard.commands) maxtext |= c.starts_with("command 21 code 0x501");
  report.Line("edit", "without ES_AUTOHSCROLL says EN_MAXTEXT: " + Flag(maxtext));
}

void WindowMenu(HINSTANCE instance, Report& report) {
  HWND box = CreateWindowExW(WS_EX_DLGMODALFRAME, AsWide(kClosingClassName), AsWide(u"menu"),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 300, 200,
                             nullptr, nullptr, instance, nullptr);
  HWND plain = CreateWindowExW(0, AsWide(kClosingClassName), AsWide(u"plain"),
                               WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                               nullptr, instance, nullptr);
  if (!box || !plain) throw std::runtime_error("creating the window menu's windows failed");
  Pump();
  report.Line("window menu",
              "without WS_SYSMENU none: " + Flag(GetSystemMenu(plain, FALSE) == nullptr));
  HMENU menu = GetSystemMenu(box, FALSE);
  report.Line("window menu",
              "the same copy twice: " + Flag(menu && GetSystemMenu(box, FALSE) == menu));
  // Each line prints the state left by the change before it, with 0 enabled, 1 grey, 2 disabled
  // and -1 for an unknown id. From an enabled start that gives 0, 1, 1, 2, -1, 0. The last entry
  // must stay a grey one, because the closing steps below rely on it.
  struct Change {
    const char* name;
    UINT id, enable;
  } changes[] = {{"SC_CLOSE grey", SC_CLOSE, MF_GRAYED},
                 {"SC_CLOSE grey again", SC_CLOSE, MF_GRAYED},
                 {"SC_CLOSE disable", SC_CLOSE, MF_DISABLED},
                 {"SC_CLOSE enable", SC_CLOSE, MF_ENABLED},
                 {"no such command", 0x1234, MF_GRAYED},
                 {"SC_CLOSE grey once more", SC_CLOSE, MF_GRAYED}};
  for (const Change& c : changes)
    report.Line("window menu",
                std::string(c.name) + " returned " +
                    std::to_string(EnableMenuItem(menu, c.id, MF_BYCOMMAND | c.enable)));
  auto closing = [&](const char* how, const std::function<void()>& act) {
    g_closing.clear();
    act();
    // Alt+F4 may reach the window as a posted WM_SYSCOMMAND, so the queue is emptied before
    // g_closing is read.
    Pump();
    std::string heard;
    for (const std::string& h : g_closing) heard += " " + h;
    report.Line("window menu", std::string(how) + " heard" + heard);
  };
  // Bit 29 of lparam says that Alt is down.
  auto alt_f4 = [&] { SendMessageW(box, WM_SYSKEYDOWN, VK_F4, 1 << 29); };
  auto sc_close = [&] { SendMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); };
  closing("disabled, Alt+F4", alt_f4);
  closing("disabled, SC_CLOSE", sc_close);
  // Reverting discards the window's own copy of the menu, so the handle in menu must not be used
  // after this; the next call fetches a new one.
  report.Line("window menu", "reverted returns none: " + Flag(GetSystemMenu(box, TRUE) == nullptr));
  report.Line("window menu", "after reverting SC_CLOSE grey returned " +
                                 std::to_string(EnableMenuItem(GetSystemMenu(box, FALSE), SC_CLOSE,
                                                               MF_BYCOMMAND | MF_ENABLED)));
  closing("enabled, Alt+F4", alt_f4);
  DestroyWindow(plain);
  DestroyWindow(box);
}

// An edit box keeps notifying the window it was created with as parent after SetParent.
void Reparenting(HINSTANCE instance, Report& report) {
  Window window(instance);
  HWND first = window.Add(kClassName, 0, 1, 10, 10, 200, 150);
  HWND second = window.Add(kClassName, 0, 2, 220, 30, 200, 150);
  HWND sibling = window.Add(kClassName, 0, 3, 0, 0, 20, 20, 0, second);
  HWND edit = window.Add(u"EDIT", ES_AUTOHSCROLL, 20, 7, 8, 100, 21, 0, first);
  Pump();
  HWND previous = SetParent(edit, second);
  report.Line("SetParent", "returned the previous parent: " + Flag(previous == first));
  report.Line("SetParent", "the new parent is its parent: " + Flag(GetParent(edit) == second));
  report.Line("SetParent",
              "on top of its new siblings: " + Flag(GetWindow(second, GW_CHILD) == edit &&
                                                    GetWindow(edit, GW_HWNDNEXT) == sibling));
  RECT r;
  GetWindowRect(edit, &r);
  // Treats the RECT as two points and maps them from the screen into second. The edit box was at
  // 7,8 in first: if it keeps that place it prints 7,8; if it kept its place on the screen it
  // would print -203,-12, from 7+10-220 and 8+10-30.
  MapWindowPoints(nullptr, second, reinterpret_cast<POINT*>(&r), 2);
  report.Line("SetParent",
              "place in the new parent " + std::to_string(r.left) + "," + std::to_string(r.top));
  std::vector<std::string> commands;
  // Set around this one character only, and reset before commands goes out of scope.
  g_commands_to = &commands;
  SendMessageW(edit, WM_CHAR, 'a', 0);
  g_commands_to = nullptr;
  for (const std::string& c : commands) report.Line("SetParent", "edit's " + c);
  report.Line("SetParent", "into itself refused: " + Flag(SetParent(second, second) == nullptr));
  report.Line("SetParent",
              "into its own child refused: " + Flag(SetParent(second, sibling) == nullptr));
  Pump();
}

void MessageBoxes(HINSTANCE instance, Report& report) {
  for (UINT type : {static_cast<UINT>(MB_OK), static_cast<UINT>(MB_YESNO)}) {
    Window owner(instance);
    // Lets the owner's creation messages pass before g_box is set, so that they do not show up in
    // what it heard.
    Pump();
    BoxProbe probe;
    probe.type = type;
    probe.owner = owner.hwnd();
    g_heard.owner.clear();
    g_box = &probe;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, StepTheBox);
    // Blocks until the box is answered. Meanwhile its loop calls StepTheBox and ParentProc, which
    // fill probe and g_heard.owner. The timer has no window, so its returned id is the only means
    // of stopping it, and that comes before g_box is cleared.
    int result = MessageBoxW(owner.hwnd(), AsWide(u"text"), AsWide(u"caption"), type);
    KillTimer(nullptr, timer);
    g_box = nullptr;
    const std::string topic = type == MB_OK ? "MB_OK box" : "MB_YESNO box";
    report.Lines(topic, probe.seen);
    std::string heard;
    for (const std::string& h : g_heard.owner) heard += " " + h;
    report.Line(topic, "owner heard" + heard);
    report.Line(topic, "WM_ENTERIDLE named the box: " +
                           Flag(probe.idle_box != nullptr && probe.idle_box != owner.hwnd()));
    report.Line(topic, "returned " + std::to_string(result));
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  try {
    std::string path = message_log::OutputPath(command_line, "fidelity_controls");
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = AsWide(kClassName);
    if (RegisterClassExW(&wc) == 0) throw std::runtime_error("RegisterClassExW failed");
    // The same structure serves again: registration has already copied the first class, so
    // changing the procedure and name does not affect it.
    wc.lpfnWndProc = ClosingProc;
    wc.lpszClassName = AsWide(kClosingClassName);
    if (RegisterClassExW(&wc) == 0) throw std::runtime_error("RegisterClassExW failed");
    Report report;
    DialogCodes(instance, report);
    DialogManager(instance, report);
    Buttons(instance, report);
    Colors(instance, report);
    Statics(instance, report);
    Edits(instance, report);
    WindowMenu(instance, report);
    Reparenting(instance, report);
    MessageBoxes(instance, report);
    // Reached only if no scenario threw; a failure goes to stderr with exit code 1 instead.
    report.WriteTo(path);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fidelity_controls: %s\n", error.what());
    return 1;
  }
}
