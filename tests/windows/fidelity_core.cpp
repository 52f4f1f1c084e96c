// A scratch program that prints, one line per observation, what the window system does when a
// window is shown in each state, moved, hidden, re-parented and destroyed, how the queue hands out
// WM_QUIT and what the system classes report. It is built for both homes: on Windows it runs on the
// real window system, on Linux on ours; the differential test runs both and compares their lines,
// so every line depends only on documented behaviour: control ids, message names, flags and yes/no
// answers, never handle values, coordinates or timings.
//
// Usage: fidelity_core OUTPUT-FILE (the lines go to the file, since a GUI program has no console).
//
// Each line reads "scenario: observation". Messages are logged only while a scenario asks for
// them, and nothing here runs a message loop but the queue scenario: a window manager's late
// answers must not land in a log.
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "message_log.h"
#include "winapi.h"

namespace {

using message_log::Flag;
using message_log::MessageName;
using message_log::Report;

const char16_t kClassName[] = u"FidelityCoreWindow";

constexpr MessageName kLoggedMessages[] = {
    {0x0001, "WM_CREATE"},        {0x0002, "WM_DESTROY"},           {0x0003, "WM_MOVE"},
    {0x0005, "WM_SIZE"},          {0x0013, "WM_QUERYOPEN"},         {0x0018, "WM_SHOWWINDOW"},
    {0x0024, "WM_GETMINMAXINFO"}, {0x0046, "WM_WINDOWPOSCHANGING"}, {0x0047, "WM_WINDOWPOSCHANGED"},
    {0x0081, "WM_NCCREATE"},      {0x0082, "WM_NCDESTROY"},
};

// The answer to WM_QUERYOPEN.
bool g_refuse_open = false;

// What a WINDOWPOS asks for or reports: showing, hiding, moving, sizing.
std::string PosFlags(const WINDOWPOS& wp) {
  std::string text;
  if (wp.flags & SWP_SHOWWINDOW) text += " show";
  if (wp.flags & SWP_HIDEWINDOW) text += " hide";
  if (!(wp.flags & SWP_NOMOVE)) text += " move";
  if (!(wp.flags & SWP_NOSIZE)) text += " size";
  return text;
}

std::string SizeKind(WPARAM kind, LPARAM size) {
  std::string text = kind == SIZE_MINIMIZED   ? " minimized"
                     : kind == SIZE_MAXIMIZED ? " maximized"
                     : kind == SIZE_RESTORED  ? " restored"
                                              : " other";
  if (size == 0) text += " empty";
  return text;
}

void LogMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const char* name = message_log::NameOf(kLoggedMessages, message);
  if (!name) return;
  std::string line = std::string(name) + " " + std::to_string(GetDlgCtrlID(hwnd));
  if (message == WM_SHOWWINDOW) line += wparam ? " shown" : " hidden";
  if (message == WM_WINDOWPOSCHANGING || message == WM_WINDOWPOSCHANGED) {
    line += PosFlags(*reinterpret_cast<const WINDOWPOS*>(lparam));
  }
  if (message == WM_SIZE) line += SizeKind(wparam, lparam);
  message_log::g_log->push_back(line);
}

LRESULT CALLBACK FidelityWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message_log::g_log) LogMessage(hwnd, message, wparam, lparam);
  if (message == WM_QUERYOPEN && g_refuse_open) return FALSE;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HINSTANCE g_instance = nullptr;

HWND Create(DWORD style, HWND parent = nullptr, int id = 0, LPCWSTR cls = AsWide(kClassName),
            int x = 100, int y = 100, int cx = 300, int cy = 200) {
  HWND hwnd = CreateWindowExW(0, cls, AsWide(u"fidelity"), style, x, y, cx, cy, parent,
                              reinterpret_cast<HMENU>(UINT_PTR(id)), g_instance, nullptr);
  if (hwnd == nullptr) {
    throw std::runtime_error("creating a window failed, error " + std::to_string(GetLastError()));
  }
  return hwnd;
}

// A window that was never shown gets WM_SIZE and WM_MOVE when it first is, and not again; a
// position change reports the move before the size.
void SizeMessages(Report& report) {
  HWND top = Create(WS_OVERLAPPEDWINDOW);
  report.Logged("first show", [&] { ShowWindow(top, SW_SHOWNORMAL); });
  ShowWindow(top, SW_HIDE);
  report.Logged("second show", [&] { ShowWindow(top, SW_SHOWNORMAL); });
  report.Logged("move and size top", [&] {
    SetWindowPos(top, nullptr, 120, 130, 310, 210, SWP_NOZORDER | SWP_NOACTIVATE);
  });
  HWND child = Create(WS_CHILD | WS_VISIBLE, top, 7, AsWide(kClassName), 0, 0, 10, 10);
  report.Logged("move and size child",
                [&] { SetWindowPos(child, nullptr, 5, 6, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE); });
  DestroyWindow(top);
}

// Destroying a visible top level hides it through the position messages alone; a visible child
// hears WM_SHOWWINDOW first.
void Destruction(Report& report) {
  HWND top = Create(WS_OVERLAPPEDWINDOW);
  ShowWindow(top, SW_SHOWNORMAL);
  HWND child = Create(WS_CHILD | WS_VISIBLE, top, 7, AsWide(kClassName), 0, 0, 10, 10);
  report.Logged("destroy child", [&] { DestroyWindow(child); });
  Create(WS_CHILD | WS_VISIBLE, top, 8, AsWide(kClassName), 0, 0, 10, 10);
  report.Logged("destroy top", [&] { DestroyWindow(top); });
}

// The creation messages of top levels with and without a sizing frame, and of a child with one.
void Creation(Report& report) {
  struct Case {
    const char* label;
    DWORD style;
    bool child;
  };
  HWND parent = Create(WS_OVERLAPPEDWINDOW);
  const Case cases[] = {
      {"create popup", WS_POPUP, false},
      {"create popup with sizing frame", WS_POPUP | WS_THICKFRAME, false},
      {"create overlapped", WS_OVERLAPPED | WS_CAPTION, false},
      {"create child with sizing frame", WS_CHILD | WS_THICKFRAME, true},
      {"create visible maximized", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MAXIMIZE, false}};
  for (const Case& c : cases) {
    HWND made = nullptr;
    report.Logged(c.label,
                  [&] { made = Create(c.style, c.child ? parent : nullptr, c.child ? 9 : 0); });
    DestroyWindow(made);
  }
  DestroyWindow(parent);
}

// ShowWindow on a hidden window in a minimised or maximised state: one position change that
// shows, moves and sizes at once.
void ShowStates(Report& report) {
  struct Case {
    const char* label;
    int cmd;
  };
  const Case cases[] = {{"show maximized", SW_SHOWMAXIMIZED},
                        {"show minimized", SW_SHOWMINIMIZED},
                        {"show minnoactive", SW_SHOWMINNOACTIVE},
                        {"minimize hidden", SW_MINIMIZE}};
  for (const Case& c : cases) {
    HWND top = Create(WS_OVERLAPPEDWINDOW);
    report.Logged(c.label, [&] { ShowWindow(top, c.cmd); });
    RECT client{};
    GetClientRect(top, &client);
    report.Line(c.label, "visible " + Flag(IsWindowVisible(top)) + " iconic " +
                             Flag(IsIconic(top)) + " zoomed " + Flag(IsZoomed(top)) +
                             " client empty " + Flag(IsRectEmpty(&client)));
    DestroyWindow(top);
  }
}

// The rectangle as GetWindowPlacement states it: workspace coordinates, which start at the
// work area's corner.
RECT InWorkspace(RECT rc) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  OffsetRect(&rc, -work.left, -work.top);
  return rc;
}

// A minimised window has an empty client area and lies off the screen; restoring it asks
// WM_QUERYOPEN, goes through the position messages and puts back the rectangle it had.
void MinimiseAndRestore(Report& report) {
  HWND top = Create(WS_OVERLAPPEDWINDOW);
  ShowWindow(top, SW_SHOWNORMAL);
  RECT before{};
  GetWindowRect(top, &before);
  report.Logged("minimize", [&] { ShowWindow(top, SW_MINIMIZE); });
  RECT client{}, window{};
  GetClientRect(top, &client);
  GetWindowRect(top, &window);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT on_screen{};
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(top, &placement);
  RECT expected = InWorkspace(before);
  report.Line("minimized", "client empty " + Flag(IsRectEmpty(&client)) + " off screen " +
                               Flag(!IntersectRect(&on_screen, &window, &screen)));
  report.Line("minimized", "placement shows minimized " +
                               Flag(placement.showCmd == SW_SHOWMINIMIZED) + " normal position " +
                               Flag(EqualRect(&placement.rcNormalPosition, &expected)));

  g_refuse_open = true;
  report.Logged("restore refused", [&] { ShowWindow(top, SW_RESTORE); });
  g_refuse_open = false;
  report.Line("restore refused", "iconic " + Flag(IsIconic(top)));

  report.Logged("restore", [&] { ShowWindow(top, SW_RESTORE); });
  RECT after{};
  GetWindowRect(top, &after);
  GetWindowPlacement(top, &placement);
  report.Line("restored", "iconic " + Flag(IsIconic(top)) + " rectangle as before " +
                              Flag(EqualRect(&before, &after)) + " placement shows normal " +
                              Flag(placement.showCmd == SW_SHOWNORMAL));
  DestroyWindow(top);
}

std::string WhereFocusAndActivation(HWND top, HWND focused, HWND other) {
  return "active " +
         std::string(GetActiveWindow() == top     ? "same"
                     : GetActiveWindow() == other ? "other"
                                                  : "neither") +
         " focus " +
         std::string(GetFocus() == focused   ? "same"
                     : GetFocus() == top     ? "top"
                     : GetFocus() == other   ? "other"
                     : GetFocus() == nullptr ? "none"
                                             : "elsewhere");
}

// Hiding through SetWindowPos leaves the focus and the activation where they are; ShowWindow's
// SW_HIDE moves them on.
void HidingAndFocus(Report& report) {
  struct Case {
    const char* label;
    std::function<void(HWND)> hide;
  };
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  const Case cases[] = {
      {"hide by position",
       [&](HWND h) { SetWindowPos(h, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW); }},
      {"hide by position without activation",
       [&](HWND h) {
         SetWindowPos(h, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
       }},
      {"hide by show command", [](HWND h) { ShowWindow(h, SW_HIDE); }},
  };
  for (const Case& c : cases) {
    HWND other = Create(WS_OVERLAPPEDWINDOW);
    ShowWindow(other, SW_SHOWNORMAL);
    HWND top = Create(WS_OVERLAPPEDWINDOW);
    ShowWindow(top, SW_SHOWNORMAL);
    HWND child = Create(WS_CHILD | WS_VISIBLE, top, 7, AsWide(kClassName), 0, 0, 10, 10);
    SetFocus(child);
    c.hide(top);
    report.Line(std::string(c.label) + " top", WhereFocusAndActivation(top, child, other));
    ShowWindow(top, SW_SHOWNORMAL);
    SetFocus(child);
    c.hide(child);
    report.Line(std::string(c.label) + " child", WhereFocusAndActivation(top, child, other));
    DestroyWindow(top);
    DestroyWindow(other);
  }
}

// Where `hwnd` sits: its parent (the desktop, `form` or another), whether it is `form`'s child,
// which top level holds it, what GetParent answers, whether its window rectangle, in its parent's
// client coordinates, starts at x,y, and which window is active.
std::string TreePlace(HWND hwnd, HWND form, int x, int y) {
  auto name = [&](HWND h) {
    return h == nullptr              ? std::string("none")
           : h == GetDesktopWindow() ? std::string("desktop")
           : h == form               ? std::string("form")
           : h == hwnd               ? std::string("itself")
                                     : std::string("other");
  };
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  POINT origin{rc.left, rc.top};
  if (parent != GetDesktopWindow()) ScreenToClient(parent, &origin);
  return "parent " + name(parent) + " child of form " + Flag(IsChild(form, hwnd) != 0) + " root " +
         name(GetAncestor(hwnd, GA_ROOT)) + " GetParent " + name(GetParent(hwnd)) + " at " +
         Flag(origin.x == x && origin.y == y) + " active " + name(GetActiveWindow());
}

// SetParent between a window and the desktop, both ways. The styles stay as they were (the page
// leaves WS_CHILD and WS_POPUP to the caller), and the window keeps its coordinates, now taken in
// the new parent's client area.
void Reparenting(Report& report) {
  HWND form = Create(WS_OVERLAPPEDWINDOW);
  ShowWindow(form, SW_SHOWNORMAL);
  HWND child = Create(WS_CHILD | WS_VISIBLE, form, 5, AsWide(kClassName), 10, 20, 50, 30);
  HWND previous = nullptr;
  report.Logged("to desktop", [&] { previous = SetParent(child, nullptr); });
  report.Line("to desktop", std::string("returns ") + (previous == form ? "form" : "other") +
                                " visible " + Flag(IsWindowVisible(child) != 0) +
                                " still WS_CHILD " +
                                Flag((GetWindowLongW(child, GWL_STYLE) & WS_CHILD) != 0));
  report.Line("to desktop", TreePlace(child, form, 10, 20));
  // As the page asks of the caller: a top level now, so a pop-up.
  SetWindowLongW(child, GWL_STYLE, (GetWindowLongW(child, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
  report.Line("to desktop as popup", TreePlace(child, form, 10, 20));
  SetWindowLongW(child, GWL_STYLE, (GetWindowLongW(child, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  report.Logged("back to form", [&] { previous = SetParent(child, form); });
  report.Line("back to form", std::string("returns ") +
                                  (previous == GetDesktopWindow() ? "desktop" : "other") +
                                  " visible " + Flag(IsWindowVisible(child) != 0));
  report.Line("back to form", TreePlace(child, form, 10, 20));

  // A top level made a child without its styles changed; shown without the activation, which
  // under Wine would come later, from the window manager.
  HWND popup = Create(WS_POPUP, nullptr, 0, AsWide(kClassName), 30, 40, 60, 50);
  ShowWindow(popup, SW_SHOWNA);
  report.Line("popup before", TreePlace(popup, form, 30, 40));
  report.Logged("popup into form", [&] { previous = SetParent(popup, form); });
  report.Line("popup into form", std::string("returns ") +
                                     (previous == GetDesktopWindow() ? "desktop" : "other") +
                                     " visible " + Flag(IsWindowVisible(popup) != 0));
  report.Line("popup into form", TreePlace(popup, form, 30, 40));
  DestroyWindow(form);
  report.Line("popup into form", "went with the form " + Flag(IsWindow(popup) == 0));
}

std::string StyleNames(UINT style) {
  struct Bit {
    UINT bit;
    const char* name;
  };
  const Bit bits[] = {
      {CS_VREDRAW, "vredraw"}, {CS_HREDRAW, "hredraw"},   {CS_DBLCLKS, "dblclks"},
      {CS_OWNDC, "owndc"},     {CS_CLASSDC, "classdc"},   {CS_PARENTDC, "parentdc"},
      {CS_NOCLOSE, "noclose"}, {CS_SAVEBITS, "savebits"}, {CS_GLOBALCLASS, "global"}};
  std::string text;
  for (const Bit& b : bits) {
    if (style & b.bit) {
      text += std::string(text.empty() ? "" : " ") + b.name;
      style &= ~b.bit;
    }
  }
  if (style) text += " other";
  return text.empty() ? "none" : text;
}

std::string ClassName(HWND hwnd) {
  WCHAR name[64] = {};
  int n = GetClassNameW(hwnd, name, 64);
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>(name[i] < 0x80 ? name[i] : '?');
  return text;
}

// The system classes as GetClassNameW and GetClassInfoExW report them, and a local class that a
// look-up without an instance does not find.
void Classes(Report& report) {
  HWND parent = Create(WS_OVERLAPPEDWINDOW);
  for (const char16_t* asked : {u"button", u"EDIT", u"Static"}) {
    HWND control = Create(WS_CHILD, parent, 3, AsWide(asked), 0, 0, 20, 20);
    std::string name = ClassName(control);
    report.Line("class name", name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    BOOL found = GetClassInfoExW(nullptr, AsWide(asked), &wc) != 0;
    report.Line("class " + name, "found " + Flag(found) + " style " + StyleNames(wc.style) +
                                     " instance 0 " + Flag(wc.hInstance == nullptr));
    DestroyWindow(control);
  }
  DestroyWindow(parent);

  WNDCLASSEXW local{};
  local.cbSize = sizeof local;
  local.lpfnWndProc = FidelityWndProc;
  local.hInstance = g_instance;
  local.lpszClassName = AsWide(u"FidelityLocalClass");
  if (RegisterClassExW(&local) == 0) throw std::runtime_error("registering a local class failed");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  SetLastError(0);
  BOOL without = GetClassInfoExW(nullptr, AsWide(u"FidelityLocalClass"), &wc) != 0;
  DWORD error = GetLastError();
  report.Line("local class", "found without instance " + Flag(without) + " error " +
                                 std::to_string(without ? 0 : error));
  BOOL with = GetClassInfoExW(g_instance, AsWide(u"fidelitylocalclass"), &wc) != 0;
  report.Line("local class", "found with its instance " + Flag(with) + " instance reported " +
                                 Flag(wc.hInstance == g_instance));
  UnregisterClassW(AsWide(u"FidelityLocalClass"), g_instance);

  // Registered without an instance: the class belongs to the executable all the same.
  local.hInstance = nullptr;
  local.lpszClassName = AsWide(u"FidelityNoInstanceClass");
  if (RegisterClassExW(&local) == 0) throw std::runtime_error("registering a class failed");
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  without = GetClassInfoExW(nullptr, AsWide(u"FidelityNoInstanceClass"), &wc) != 0;
  report.Line("class without instance", "found without instance " + Flag(without));
  with = GetClassInfoExW(g_instance, AsWide(u"FidelityNoInstanceClass"), &wc) != 0;
  report.Line("class without instance", "found with the executable's " + Flag(with) +
                                            " instance reported " +
                                            Flag(wc.hInstance == g_instance));
  UnregisterClassW(AsWide(u"FidelityNoInstanceClass"), nullptr);
}

// WM_QUIT comes whatever the filter range.
void Quit(Report& report) {
  MSG msg{};
  PostQuitMessage(5);
  BOOL peeked = PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE);
  report.Line("quit", "peek outside the range " + Flag(peeked && msg.message == WM_QUIT) +
                          " code " + std::to_string(peeked ? msg.wParam : 0));
  PostQuitMessage(6);
  msg = MSG{};
  peeked = PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE);
  report.Line("quit", "peek without removing " + Flag(peeked && msg.message == WM_QUIT));
  // Only once the peek saw it: a GetMessageW that does not would wait for ever.
  if (peeked && msg.message == WM_QUIT) {
    msg = MSG{};
    BOOL got = GetMessageW(&msg, nullptr, WM_TIMER, WM_TIMER);
    report.Line("quit", "get outside the range returns " + std::to_string(got) + " with " +
                            Flag(msg.message == WM_QUIT) + " code " + std::to_string(msg.wParam));
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  try {
    std::string path = message_log::OutputPath(command_line, "fidelity_core");
    g_instance = instance;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FidelityWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = AsWide(kClassName);
    if (RegisterClassExW(&wc) == 0) throw std::runtime_error("RegisterClassExW failed");
    Report report;
    SizeMessages(report);
    Destruction(report);
    Creation(report);
    ShowStates(report);
    MinimiseAndRestore(report);
    HidingAndFocus(report);
    Reparenting(report);
    Classes(report);
    Quit(report);
    report.WriteTo(path);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fidelity_core: %s\n", error.what());
    return 1;
  }
}
