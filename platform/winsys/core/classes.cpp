// Window classes: registration and lookup by name or atom.
#include <algorithm>

#include "core/window.h"

namespace winsys::core {
namespace {

char16_t Fold(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool SameName(const std::u16string& a, LPCWSTR b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  }
  return b[i] == 0;
}

}  // namespace

WindowClass* FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  State& s = St();
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& c : s.classes) {
      if (c->atom == atom) return c.get();
    }
    return nullptr;
  }
  for (auto& c : s.classes) {
    if (SameName(c->name, name)) return c.get();
  }
  return nullptr;
}

void UnregisterApplicationClasses() {
  State& s = St();
  std::erase_if(s.classes, [](const std::unique_ptr<WindowClass>& c) { return !c->system; });
}

}  // namespace winsys::core

using winsys::core::FindClass;
using winsys::core::St;
using winsys::core::WindowClass;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpfnWndProc || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !wc->lpszClassName[0] || wc->cbWndExtra < 0 ||
      wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = St();
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms come from 0xC000-0xFFFF and are free again once their class is unregistered, so a
  // process can register and unregister classes for as long as it runs.
  ATOM free_atom = 0;
  for (int tries = 0; tries <= 0xFFFF - 0xC000 && !free_atom; ++tries) {
    ATOM candidate = s.next_atom;
    s.next_atom = candidate == 0xFFFF ? 0xC000 : static_cast<ATOM>(candidate + 1);
    if (!FindClass(reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(candidate))))
      free_atom = candidate;
  }
  if (!free_atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_unique<WindowClass>();
  c->name = AsUtf16(wc->lpszClassName);
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
    c->menu_name = AsUtf16(wc->lpszMenuName);
  c->wc = *wc;
  // A class registered without an instance belongs to the executable.
  if (!c->wc.hInstance) c->wc.hInstance = GetModuleHandleW(nullptr);
  c->wc.lpszClassName = AsWide(c->name.c_str());
  if (!c->menu_name.empty()) c->wc.lpszMenuName = AsWide(c->menu_name.c_str());
  c->atom = free_atom;
  ATOM atom = c->atom;
  s.classes.push_back(std::move(c));
  return atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR class_name, HINSTANCE /*instance*/) {
  auto& s = St();
  WindowClass* c = FindClass(class_name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase_if(s.classes, [c](const std::unique_ptr<WindowClass>& p) { return p.get() == c; });
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSEXW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without an instance only the system's classes and global ones are asked for; a local class
  // is found through the instance that registered it.
  WindowClass* c = FindClass(class_name);
  if (c && !c->system && !(c->wc.style & CS_GLOBALCLASS) &&
      (!instance || c->wc.hInstance != instance)) {
    c = nullptr;
  }
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = c->wc;
  wc->cbSize = sizeof(WNDCLASSEXW);
  // As documented, the return value is the class atom.
  return c->atom;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  winsys::core::Window* w = winsys::core::Lookup(hwnd);
  if (!w) return 0;
  if (!buffer || max_count <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string name = w->cls ? w->cls->name : u"#32769";
  int n = std::min<int>(static_cast<int>(name.size()), max_count - 1);
  std::copy(name.begin(), name.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}
