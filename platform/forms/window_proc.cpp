/*
 * Routes window messages to C++ objects through one shared procedure and two tables, one from
 * class name to the system procedure it replaced, the other from window handle to target. Creating
 * a window registers its class if needed and parks the target in g_creating; the first message
 * from an unknown handle moves it into the handle table. Later messages look the target up there
 * until WM_NCDESTROY or ReleaseTarget drops the entry. Windows without a target get the default
 * handling of their class.
 */
#include "forms/window_proc.h"

#include <map>
#include <unordered_map>

#include "forms/application.h"
#include "forms/os_error.h"

namespace forms::detail {
namespace {

struct ClassRecord {
  WNDPROC base_proc = nullptr;  // the system class's procedure, for superclasses
};

// All of the library runs on the GUI thread; these tables have no other user.
std::map<std::u16string, ClassRecord>& Classes() {
  static std::map<std::u16string, ClassRecord> classes;
  return classes;
}
std::unordered_map<HWND, MessageTarget*>& Targets() {
  static std::unordered_map<HWND, MessageTarget*> targets;
  return targets;
}
// The target whose window CreateWindowExW is making: the first messages (WM_GETMINMAXINFO,
// WM_NCCREATE) arrive before the handle is known.
MessageTarget* g_creating = nullptr;

std::u16string ClassNameOf(HWND hwnd) {
  WCHAR name[256] = {};
  int length = GetClassNameW(hwnd, name, 256);
  return std::u16string(AsUtf16(name), length > 0 ? length : 0);
}

LRESULT CALLBACK LibraryWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MessageTarget* target = FindTarget(hwnd);
  if (!target && g_creating) {
    target = g_creating;
    // Cleared before the target is called, so that another window created while this message is
    // handled cannot be bound to the same target.
    g_creating = nullptr;
    Targets()[hwnd] = target;
    target->AttachHandle(hwnd);
  }
  if (!target) return DefaultProc(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  try {
    result = target->HandleMessage(message, wparam, lparam);
  } catch (...) {
    Application->HandleException(nullptr);
  }
  // Reached even if the handler threw, since the catch block falls through; the result is then 0.
  // The entry goes before DetachHandle runs, so a lookup made from there finds nothing.
  if (message == WM_NCDESTROY) {
    Targets().erase(hwnd);
    target->DetachHandle();
  }
  return result;
}

}  // namespace

void EnsureClass(const WindowClass& window_class) {
  auto& classes = Classes();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  // Asked again each time: the class may have been unregistered since.
  if (classes.count(window_class.name) &&
      GetClassInfoExW(instance, AsWide(window_class.name), &wc)) {
    return;
  }
  wc = {};
  wc.cbSize = sizeof wc;
  ClassRecord record;
  if (window_class.system_base) {
    if (!GetClassInfoExW(nullptr, AsWide(window_class.system_base), &wc)) {
      ThrowLastError(u"Error registering window class " + window_class.name);
    }
    // Must be read before lpfnWndProc is overwritten below, as DefaultProc later calls it for this
    // class.
    record.base_proc = wc.lpfnWndProc;
    wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  } else {
    wc.style = window_class.style;
    wc.hCursor = LoadCursorW(nullptr, window_class.cursor);
    wc.hbrBackground = nullptr;  // each window paints its own colour
  }
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = LibraryWndProc;
  wc.hInstance = instance;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = AsWide(window_class.name);
  // A class that already exists counts as success, and its record is still stored.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ThrowLastError(u"Error registering window class " + window_class.name);
  }
  classes[window_class.name] = record;
}

HWND CreateTargetWindow(MessageTarget* target, const WindowClass& window_class, DWORD ex_style,
                        const std::u16string& caption, DWORD style, int x, int y, int width,
                        int height, HWND parent) {
  EnsureClass(window_class);
  // Creation can nest: if a handler of window A creates window B, B's call saves the null left
  // once A was bound and puts it back afterwards. Restoring before the check also means a failed
  // creation leaves no target waiting for an unrelated window.
  MessageTarget* outer = g_creating;
  g_creating = target;
  HWND hwnd = CreateWindowExW(ex_style, AsWide(window_class.name), AsWide(caption), style, x, y,
                              width, height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  g_creating = outer;
  if (!hwnd) ThrowLastError(u"Error creating window");
  return hwnd;
}

MessageTarget* FindTarget(HWND hwnd) {
  auto& targets = Targets();
  auto it = targets.find(hwnd);
  return it == targets.end() ? nullptr : it->second;
}

WNDPROC ClassBaseProc(const std::u16string& class_name) {
  auto& classes = Classes();
  auto it = classes.find(class_name);
  return it == classes.end() ? nullptr : it->second.base_proc;
}

void ReleaseTarget(HWND hwnd) {
  Targets().erase(hwnd);
}

LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A null base means a class of our own or one not in the table.
  if (WNDPROC base = ClassBaseProc(ClassNameOf(hwnd))) {
    return CallWindowProcW(base, hwnd, message, wparam, lparam);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace forms::detail
