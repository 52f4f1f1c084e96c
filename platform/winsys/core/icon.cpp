// Icon objects.
#include "core/icon.h"

#include <memory>
#include <unordered_map>

namespace winsys::core {
namespace {

// Keeps images in one shared table that owns them, keyed by each icon's heap address, which
// doubles as its HICON.
struct Icon {
  display::Image image;
};

std::unordered_map<HICON, std::unique_ptr<Icon>>& Icons() {
  static std::unordered_map<HICON, std::unique_ptr<Icon>> icons;
  return icons;
}

}  // namespace

HICON CreateIconFromImage(display::Image image) {
  auto icon = std::make_unique<Icon>();
  icon->image = std::move(image);
  HICON handle = reinterpret_cast<HICON>(icon.get());
  // This move empties icon, so the handle is taken first.
  Icons()[handle] = std::move(icon);
  return handle;
}

const display::Image* IconImage(HICON icon) {
  auto it = Icons().find(icon);
  // The pointer stays valid as the table grows, until DestroyIconObject erases the icon.
  return it == Icons().end() ? nullptr : &it->second->image;
}

bool DestroyIconObject(HICON icon) {
  return Icons().erase(icon) > 0;
}

}  // namespace winsys::core
