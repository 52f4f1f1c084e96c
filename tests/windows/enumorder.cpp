// A scratch program that prints, one line per observation, the order in which the window system
// reports child windows and delivers the messages of creation and destruction, and what a modal
// message box does to its owner. It is built for
// both homes: on Windows it runs on the real window system, on Linux on ours. The differential
// test runs both and compares their lines, so every line must depend only on documented
// behaviour: control ids and message names, never handle values, positions or timings.
//
// Usage: enumorder OUTPUT-FILE (the lines go to the file, since a GUI program has no console).
//
// The tree that every scenario starts from (control ids; children listed in creation order):
//
//   parent
//   +-- 1
//   |   +-- 11
//   |   |   +-- 111
//   |   +-- 12
//   +-- 2
//   +-- 3
//       +-- 31
//
// The windows are created interleaved (1, 2, 11, 3, 12, 31, 111) so that a window system that
// orders siblings by global creation order, not per parent, shows up.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "message_log.h"
#include "winapi.h"

namespace {

using message_log::Flag;
using message_log::MessageName;
using message_log::Record;
using message_log::Report;

const char16_t kClassName[] = u"EnumOrderWindow";

// Messages whose order the scenarios record.
constexpr MessageName kLoggedMessages[] = {
    {0x0001, "WM_CREATE"},       {0x0002, "WM_DESTROY"},    {0x0081, "WM_NCCREATE"},
    {0x0082, "WM_NCDESTROY"},    {0x0083, "WM_NCCALCSIZE"}, {0x0018, "WM_SHOWWINDOW"},
    {0x0210, "WM_PARENTNOTIFY"},
};

LRESULT CALLBACK EnumOrderWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message_log::g_log != nullptr) {
    if (const char* name = message_log::NameOf(kLoggedMessages, message)) {
      std::string line = std::string(name) + " " + std::to_string(GetDlgCtrlID(hwnd));
      if (message == 0x0018) line += wparam != 0 ? " shown" : " hidden";
      if (message == 0x0210) {
        // The low word says which event the parent hears of; the child is in lparam for
        // creation and destruction.
        line += " event " + std::to_string(LOWORD(wparam));
        if (LOWORD(wparam) == 0x0001 || LOWORD(wparam) == 0x0002) {
          line += " child " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(lparam)));
        }
      }
      message_log::g_log->push_back(line);
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = EnumOrderWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = AsWide(kClassName);
  if (RegisterClassExW(&wc) == 0) {
    throw std::runtime_error("RegisterClassExW failed, error " + std::to_string(GetLastError()));
  }
}

// The windows of one scenario's tree, by control id; the parent has id 0.
class Tree {
 public:
  explicit Tree(HINSTANCE instance) : instance_(instance) {
    parent_ = CreateWindowExW(0, AsWide(kClassName), AsWide(u"enumorder"), WS_OVERLAPPEDWINDOW, 0,
                              0, 200, 200, nullptr, nullptr, instance_, nullptr);
    if (parent_ == nullptr) {
      throw std::runtime_error("creating the parent window failed, error " +
                               std::to_string(GetLastError()));
    }
    Add(1, 0);
    Add(2, 0);
    Add(11, 1);
    Add(3, 0);
    Add(12, 1);
    Add(31, 3);
    Add(111, 11);
  }
  ~Tree() {
    if (IsWindow(parent_)) DestroyWindow(parent_);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  HWND parent() const { return parent_; }

  // Creates a child with control id `id` under the window with id `parent_id`.
  HWND Add(int id, int parent_id) {
    HWND child =
        CreateWindowExW(0, AsWide(kClassName), nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                        Find(parent_id), reinterpret_cast<HMENU>(UINT_PTR(id)), instance_, nullptr);
    if (child == nullptr) {
      throw std::runtime_error("creating child " + std::to_string(id) + " failed, error " +
                               std::to_string(GetLastError()));
    }
    return child;
  }

  // The live window with control id `id` (0: the parent), found by walking the tree through
  // GetWindow so that the lookup does not lean on the enumeration under test.
  HWND Find(int id) const {
    if (id == 0) return parent_;
    HWND found = FindBelow(parent_, id);
    if (found == nullptr) throw std::runtime_error("no window with id " + std::to_string(id));
    return found;
  }

 private:
  static HWND FindBelow(HWND hwnd, int id) {
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == id) return child;
      if (HWND found = FindBelow(child, id)) return found;
    }
    return nullptr;
  }

  HINSTANCE instance_;
  HWND parent_ = nullptr;
};

// One enumeration: records every reported control id; may stop at an id or act at one.
struct Walk {
  std::vector<int> ids;
  int stop_at = -1;
  int act_at = -1;
  std::function<void()> action;
};

BOOL CALLBACK RecordChild(HWND hwnd, LPARAM lparam) {
  Walk& walk = *reinterpret_cast<Walk*>(lparam);
  int id = GetDlgCtrlID(hwnd);
  walk.ids.push_back(id);
  if (id == walk.act_at && walk.action) walk.action();
  return id == walk.stop_at ? FALSE : TRUE;
}

std::string Join(const std::vector<int>& ids) {
  std::string text;
  for (int id : ids) {
    if (!text.empty()) text += ' ';
    text += std::to_string(id);
  }
  return text.empty() ? "(none)" : text;
}

std::string Enumerate(HWND parent, Walk walk = {}) {
  EnumChildWindows(parent, RecordChild, reinterpret_cast<LPARAM>(&walk));
  return Join(walk.ids);
}

// The children of `hwnd` from the top of the z-order down, as GetWindow walks them.
std::string ZOrder(HWND hwnd) {
  std::vector<int> ids;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ids.push_back(GetDlgCtrlID(child));
  }
  return Join(ids);
}

void Restack(HWND hwnd, HWND insert_after) {
  SetWindowPos(hwnd, insert_after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void RunScenarios(HINSTANCE instance, Report& report) {
  {
    Tree tree(instance);
    report.Line("walk", Enumerate(tree.parent()));
    report.Line("zorder parent", ZOrder(tree.parent()));
    report.Line("zorder 1", ZOrder(tree.Find(1)));
    report.Line("walk from 1", Enumerate(tree.Find(1)));
    report.Line("walk from 2", Enumerate(tree.Find(2)));
    report.Line("walk stop at 12", Enumerate(tree.parent(), {.stop_at = 12}));
    report.Line("walk stop at 1", Enumerate(tree.parent(), {.stop_at = 1}));
  }
  {
    Tree tree(instance);
    Restack(tree.Find(3), HWND_TOP);
    report.Line("top 3 zorder", ZOrder(tree.parent()));
    report.Line("top 3 walk", Enumerate(tree.parent()));
    Restack(tree.Find(12), HWND_TOP);
    report.Line("top 12 walk", Enumerate(tree.parent()));
    Restack(tree.Find(3), HWND_BOTTOM);
    report.Line("bottom 3 walk", Enumerate(tree.parent()));
    Restack(tree.Find(1), tree.Find(2));
    report.Line("1 after 2 walk", Enumerate(tree.parent()));
  }
  {
    Tree tree(instance);
    // New windows under the parent and under a child already reported. (A new window under a
    // child not yet reached is left out: Wine reports it, which the documented behaviour rules
    // out, so Wine is no reference for that case.)
    Walk walk{.act_at = 1, .action = [&tree] {
                tree.Add(4, 0);
                tree.Add(13, 1);
              }};
    report.Line("create during walk", Enumerate(tree.parent(), walk));
    report.Line("after create walk", Enumerate(tree.parent()));
  }
  {
    Tree tree(instance);
    Walk walk{.act_at = 11, .action = [&tree] { DestroyWindow(tree.Find(2)); }};
    report.Line("destroy 2 during walk", Enumerate(tree.parent(), walk));
    report.Line("after destroy 2 walk", Enumerate(tree.parent()));
  }
  {
    Tree tree(instance);
    Walk walk{.act_at = 2, .action = [&tree] { DestroyWindow(tree.Find(3)); }};
    report.Line("destroy 3 during walk", Enumerate(tree.parent(), walk));
  }
  {
    Tree tree(instance);
    // Destroying the window being reported: the walk must go on with its next sibling.
    Walk walk{.act_at = 11, .action = [&tree] { DestroyWindow(tree.Find(11)); }};
    report.Line("destroy current 11 during walk", Enumerate(tree.parent(), walk));
  }
  {
    Tree tree(instance);
    report.Lines("create messages", Record([&] { tree.Add(5, 1); }));
    report.Lines("destroy messages", Record([&] { DestroyWindow(tree.Find(1)); }));
  }
}

// The modal box: what the owner and the box look like while it is open and after it is
// answered. A timer of the box's own loop looks, then answers OK on the user's behalf.
struct ModalProbe {
  HWND owner = nullptr;
  std::vector<std::string> seen;
  int ticks = 0;
};
ModalProbe* g_modal = nullptr;

void CALLBACK LookAtTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  ModalProbe& probe = *g_modal;
  HWND active = GetActiveWindow();
  if (active == nullptr || active == probe.owner) {
    // Not up yet. Give up after a few seconds rather than hang: WM_QUIT ends the box's loop.
    if (++probe.ticks == 50) {
      KillTimer(nullptr, timer);
      probe.seen.push_back("box never became active");
      PostQuitMessage(3);
    }
    return;
  }
  KillTimer(nullptr, timer);
  probe.seen.push_back("owner enabled while open: " + Flag(IsWindowEnabled(probe.owner)));
  probe.seen.push_back("box owned by the owner: " +
                       Flag(GetWindow(active, GW_OWNER) == probe.owner));
  probe.seen.push_back("box is a top-level window: " +
                       Flag(GetParent(active) == nullptr || GetParent(active) == probe.owner));
  PostMessageW(active, WM_COMMAND, IDOK, 0);
}

void RunModalScenario(HINSTANCE instance, Report& report) {
  ModalProbe probe;
  g_modal = &probe;
  probe.owner = CreateWindowExW(0, AsWide(kClassName), AsWide(u"owner"),
                                WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 100, 100, 300, 200,
                                nullptr, nullptr, instance, nullptr);
  if (probe.owner == nullptr) throw std::runtime_error("creating the owner window failed");
  ShowWindow(probe.owner, SW_SHOWNORMAL);
  SetTimer(nullptr, 0, 100, LookAtTheBox);
  int result = MessageBoxW(probe.owner, AsWide(u"text"), AsWide(u"caption"), MB_OK);
  g_modal = nullptr;
  report.Lines("modal", probe.seen);
  report.Line("modal", "MessageBoxW returned " + std::to_string(result));
  report.Line("modal", "owner enabled after: " + Flag(IsWindowEnabled(probe.owner)));
  report.Line("modal", "owner active after: " + Flag(GetActiveWindow() == probe.owner));
  DestroyWindow(probe.owner);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  try {
    std::string path = message_log::OutputPath(command_line, "enumorder");
    RegisterWindowClass(instance);
    Report report;
    RunScenarios(instance, report);
    RunModalScenario(instance, report);
    report.WriteTo(path);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "enumorder: %s\n", error.what());
    return 1;
  }
}
