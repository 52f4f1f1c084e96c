// The window menu (system menu): a copy per window, made when first asked for, whose commands
// can be enabled and disabled. Only its close command has an effect yet: disabled, the close box
// is greyed and the window hears no close command from it or from Alt+F4.
#include <algorithm>

#include "core/window.h"

namespace winsys::core {
namespace {

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED;

// The commands of the standard window menu, all enabled.
std::vector<MenuItem> StandardItems() {
  return {{SC_RESTORE, 0},  {SC_MOVE, 0},     {SC_SIZE, 0},
          {SC_MINIMIZE, 0}, {SC_MAXIMIZE, 0}, {SC_CLOSE, 0}};
}

Menu* FindMenu(HMENU handle) {
  State& s = St();
  auto it = s.menus.find(HandleToULong(handle));
  return it == s.menus.end() ? nullptr : it->second.get();
}

Window* WindowOfMenu(HMENU handle) {
  Window* found = nullptr;
  St().windows.ForEach([&](Window* w) {
    if (w->system_menu == handle) found = w;
  });
  return found;
}

MenuItem* FindItem(Menu* menu, UINT id) {
  auto it = std::find_if(menu->items.begin(), menu->items.end(),
                         [id](const MenuItem& item) { return item.id == id; });
  return it == menu->items.end() ? nullptr : &*it;
}

// The close box shows what the close command allows; the display hears of each change.
void TellFrame(Window* w, bool close_was_enabled) {
  if (!IsTopLevel(w) || !w->surface || CloseEnabled(w) == close_was_enabled) return;
  St().display->SetFrameStyle(w->surface, FrameStyleFor(w));
}

}  // namespace

bool CloseEnabled(const Window* w) {
  if (!w->system_menu) return true;
  Menu* menu = FindMenu(w->system_menu);
  MenuItem* close = menu ? FindItem(menu, SC_CLOSE) : nullptr;
  return !close || !(close->state & kStateBits);
}

void DropSystemMenu(Window* w) {
  if (!w->system_menu) return;
  St().menus.erase(HandleToULong(w->system_menu));
  w->system_menu = nullptr;
}

}  // namespace winsys::core

using namespace winsys::core;

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (revert) {
    // Back to the standard menu, which needs no copy until it is asked for again.
    bool close_was_enabled = CloseEnabled(w);
    DropSystemMenu(w);
    TellFrame(w, close_was_enabled);
    return nullptr;
  }
  if (!(w->style & WS_SYSMENU)) return nullptr;
  if (!w->system_menu) {
    State& s = St();
    auto menu = std::make_unique<Menu>();
    menu->handle = static_cast<HMENU>(ULongToHandle(s.next_menu++));
    menu->items = StandardItems();
    w->system_menu = menu->handle;
    s.menus[HandleToULong(menu->handle)] = std::move(menu);
  }
  return w->system_menu;
}

// By command only: a position (MF_BYPOSITION) is refused rather than taken for a command.
BOOL WINAPI EnableMenuItem(HMENU handle, UINT id, UINT enable) {
  Menu* menu = FindMenu(handle);
  if (!menu) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  if (enable & ~kStateBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  MenuItem* item = FindItem(menu, id);
  if (!item) return -1;
  UINT previous = item->state;
  Window* w = WindowOfMenu(handle);
  bool close_was_enabled = w ? CloseEnabled(w) : true;
  item->state = enable & kStateBits;
  if (w) TellFrame(w, close_was_enabled);
  return static_cast<BOOL>(previous);
}
