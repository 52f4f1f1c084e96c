// The executable's resources: FindResourceW and friends over the table that rescomp generated
// (core/resource_table.h), and LoadIconW over its icon groups.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/resource_table.h"
#include "gdi/icons.h"
#include "winapi.h"

namespace winsys::core {
namespace {

// Our process has one module, the executable: every module handle names it.
std::vector<const ResourceEntry*>& Table() {
  static std::vector<const ResourceEntry*> table;
  return table;
}

const ResourceEntry* Lookup(HRSRC resource) {
  for (const ResourceEntry* e : Table()) {
    if (reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e)) == resource) return e;
  }
  return nullptr;
}

// A resource name or type as the caller gave it: a MAKEINTRESOURCE number, "#123", or a string
// compared without regard to case.
struct Key {
  bool numeric = false;
  uint16_t id = 0;
  std::u16string name;
};

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

Key MakeKey(LPCWSTR p) {
  Key key;
  if (IS_INTRESOURCE(p)) {
    key.numeric = true;
    key.id = static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(p));
    return key;
  }
  if (p[0] == u'#' && p[1] != 0) {
    uint32_t v = 0;
    bool digits = true;
    for (const char16_t* c = p + 1; *c; ++c) {
      digits = digits && *c >= u'0' && *c <= u'9' && v <= 0xFFFF;
      if (digits) v = v * 10 + static_cast<uint32_t>(*c - u'0');
    }
    if (digits && v <= 0xFFFF) {
      key.numeric = true;
      key.id = static_cast<uint16_t>(v);
      return key;
    }
  }
  for (const char16_t* c = p; *c; ++c) key.name.push_back(Upper(*c));
  return key;
}

bool Matches(const char16_t* name, uint16_t id, const Key& key) {
  if (key.numeric) return name == nullptr && id == key.id;
  return name != nullptr && key.name == name;
}

}  // namespace

void RegisterResources(const ResourceEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) Table().push_back(&entries[i]);
}

namespace {

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Scales to the size that LoadIconW hands out, by nearest pixel: icons are drawn for a size, so
// the chosen image is normally exact and this only guards the unusual group.
display::Image Scaled(const display::Image& src, int size) {
  if (src.width == size && src.height == size) return src;
  display::Image out;
  out.width = out.height = size;
  out.pixels.resize(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      out.pixels[static_cast<size_t>(y) * size + x] =
          src.pixels[static_cast<size_t>(y * src.height / size) * src.width + x * src.width / size];
    }
  }
  return out;
}

}  // namespace
}  // namespace winsys::core

using winsys::core::Key;
using winsys::core::MakeKey;
using winsys::core::Matches;
using winsys::core::ResourceEntry;
using winsys::core::Table;

HRSRC WINAPI FindResourceExW(HMODULE /*module*/, LPCWSTR type, LPCWSTR name, WORD language) {
  if (type == nullptr || name == nullptr) {
    SetLastError(type == nullptr ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Key type_key = MakeKey(type), name_key = MakeKey(name);
  std::vector<const ResourceEntry*> candidates;
  bool type_found = false;
  for (const ResourceEntry* e : Table()) {
    if (!Matches(e->type_name, e->type_id, type_key)) continue;
    type_found = true;
    if (Matches(e->name, e->name_id, name_key)) candidates.push_back(e);
  }
  if (candidates.empty()) {
    SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // The language asked for, then its primary language (neutral sublanguage first), then the
  // neutral language. A neutral request stands for the caller's own language, which has no
  // setting here, so any language will do.
  auto pick = [&](auto&& accept) -> HRSRC {
    for (const ResourceEntry* e : candidates) {
      if (accept(e->language)) return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
    }
    return nullptr;
  };
  const WORD primary = PRIMARYLANGID(language);
  if (HRSRC r = pick([&](WORD l) { return l == language; })) return r;
  if (HRSRC r = pick([&](WORD l) { return l == MAKELANGID(primary, SUBLANG_NEUTRAL); })) return r;
  if (HRSRC r = pick([&](WORD l) { return PRIMARYLANGID(l) == primary; })) return r;
  if (HRSRC r = pick([](WORD l) { return l == 0; })) return r;
  if (language == 0) return pick([](WORD) { return true; });
  SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL WINAPI LoadResource(HMODULE /*module*/, HRSRC resource) {
  const ResourceEntry* e = winsys::core::Lookup(resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The data is the table's own static storage: nothing to allocate, nothing to release.
  return const_cast<unsigned char*>(e->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) {
  return data;
}

DWORD WINAPI SizeofResource(HMODULE /*module*/, HRSRC resource) {
  const ResourceEntry* e = winsys::core::Lookup(resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

// Obsolete on Windows too: resources live as long as their module. Returns FALSE, as documented.
BOOL WINAPI FreeResource(HGLOBAL /*data*/) {
  return FALSE;
}

namespace {

constexpr int kIconSize = 32;  // SM_CXICON / SM_CYICON

// Icons from LoadIconW are shared: one object per resource, alive until the process ends.
std::map<const ResourceEntry*, HICON>& SharedIcons() {
  static std::map<const ResourceEntry*, HICON> icons;
  return icons;
}

std::map<ULONG_PTR, HICON>& StockIcons() {
  static std::map<ULONG_PTR, HICON> icons;
  return icons;
}

bool IsSharedIcon(HICON icon) {
  for (const auto& [entry, shared] : SharedIcons()) {
    if (shared == icon) return true;
  }
  for (const auto& [id, stock] : StockIcons()) {
    if (stock == icon) return true;
  }
  return false;
}

// The stock icons that we draw: a plain window for IDI_APPLICATION, and the marks of IDI_ERROR,
// IDI_WARNING and IDI_INFORMATION, from a few shapes with anti-aliased edges.
struct Shape {
  bool (*inside)(double x, double y);
  uint32_t r, g, b;
};

bool InsideDisc(double x, double y) {
  return (x - 16) * (x - 16) + (y - 16) * (y - 16) <= 14 * 14;
}

std::vector<Shape> ApplicationShapes() {
  return {
      {[](double x, double y) { return x >= 3 && x <= 29 && y >= 5 && y <= 27; }, 0x4A, 0x5A, 0x70},
      {[](double x, double y) { return x >= 4 && x <= 28 && y >= 6 && y <= 11; }, 0x2F, 0x6F, 0xD0},
      {[](double x, double y) { return x >= 4 && x <= 28 && y > 11 && y <= 26; }, 0xFA, 0xFB,
       0xFD}};
}

std::vector<Shape> ErrorShapes() {
  return {{InsideDisc, 0xD0, 0x30, 0x28},
          {[](double x, double y) {
             double u = x - 16, v = y - 16;
             return std::abs(u) <= 7 && std::abs(v) <= 7 &&
                    (std::abs(u - v) <= 2.2 || std::abs(u + v) <= 2.2);
           },
           0xFF, 0xFF, 0xFF}};
}

std::vector<Shape> WarningShapes() {
  return {
      {[](double x, double y) { return y >= 3 && y <= 29 && std::abs(x - 16) <= (y - 3) * 0.55; },
       0xF0, 0xC0, 0x20},
      {[](double x, double y) {
         return (std::abs(x - 16) <= 1.6 && y >= 10 && y <= 21) ||
                (x - 16) * (x - 16) + (y - 25) * (y - 25) <= 2.6;
       },
       0x20, 0x20, 0x20}};
}

std::vector<Shape> InformationShapes() {
  return {{InsideDisc, 0x28, 0x64, 0xD0},
          {[](double x, double y) {
             return (std::abs(x - 16) <= 1.8 && y >= 13 && y <= 25) ||
                    (x - 16) * (x - 16) + (y - 8.5) * (y - 8.5) <= 4.4;
           },
           0xFF, 0xFF, 0xFF}};
}

std::optional<std::vector<Shape>> StockShapes(ULONG_PTR id) {
  switch (id) {
    case 32512:  // IDI_APPLICATION
      return ApplicationShapes();
    case 32513:  // IDI_ERROR
      return ErrorShapes();
    case 32515:  // IDI_WARNING
      return WarningShapes();
    case 32516:  // IDI_INFORMATION
      return InformationShapes();
    default:
      return std::nullopt;
  }
}

// The topmost shape at a point, if any.
const Shape* ShapeAt(const std::vector<Shape>& shapes, double x, double y) {
  const Shape* top = nullptr;
  for (const Shape& shape : shapes) {
    if (shape.inside(x, y)) top = &shape;
  }
  return top;
}

// One pixel, averaged over a grid of samples inside it.
uint32_t SamplePixel(const std::vector<Shape>& shapes, int px, int py) {
  constexpr int kSamples = 4;
  uint32_t r = 0, g = 0, b = 0, a = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      const Shape* top = ShapeAt(shapes, px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
      if (top == nullptr) continue;
      r += top->r;
      g += top->g;
      b += top->b;
      a += 255;
    }
  }
  constexpr uint32_t n = kSamples * kSamples;
  // Sums of opaque samples are already premultiplied.
  return (a / n) << 24 | (r / n) << 16 | (g / n) << 8 | (b / n);
}

winsys::display::Image Rasterise(const std::vector<Shape>& shapes) {
  winsys::display::Image image;
  image.width = image.height = kIconSize;
  image.pixels.resize(kIconSize * kIconSize);
  for (int py = 0; py < kIconSize; ++py) {
    for (int px = 0; px < kIconSize; ++px)
      image.pixels[static_cast<size_t>(py) * kIconSize + px] = SamplePixel(shapes, px, py);
  }
  return image;
}

std::optional<winsys::display::Image> DrawStockIcon(ULONG_PTR id) {
  std::optional<std::vector<Shape>> shapes = StockShapes(id);
  if (!shapes) return std::nullopt;
  return Rasterise(*shapes);
}

// The system's stock icons (IDI_*), drawn once and shared.
HICON LoadStockIcon(LPCWSTR name) {
  auto id = reinterpret_cast<ULONG_PTR>(name);
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (auto it = StockIcons().find(id); it != StockIcons().end()) return it->second;
  std::optional<winsys::display::Image> image = DrawStockIcon(id);
  if (!image) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HICON icon = winsys::gdi::CreateIconFromImage(std::move(*image));
  if (icon != nullptr) StockIcons()[id] = icon;
  return icon;
}

// GRPICONDIR: reserved, type 1, count, then 14-byte entries whose last word is an RT_ICON id.
// The number of entries, 0 for a malformed group.
uint32_t GroupEntryCount(const ResourceEntry& group) {
  const uint8_t* d = group.data;
  if (group.size < 6 || winsys::core::Le(d + 2, 2) != 1) return 0;
  uint32_t count = winsys::core::Le(d + 4, 2);
  if (group.size < 6 + 14 * count) return 0;
  return count;
}

// The exact size with the most colours; otherwise the smallest larger one, or the largest.
WORD BestIconInGroup(const ResourceEntry& group, uint32_t count) {
  const uint8_t* d = group.data;
  int best = -1;
  auto score = [&](uint32_t i) {
    const uint8_t* e = d + 6 + 14 * i;
    int size = e[0] == 0 ? 256 : e[0];
    int bits = static_cast<int>(winsys::core::Le(e + 6, 2));
    int fit = size == kIconSize ? 3000000 : size > kIconSize ? 2000000 - size * 1000 : size * 1000;
    return fit + bits;
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (best < 0 || score(i) > score(static_cast<uint32_t>(best))) best = static_cast<int>(i);
  }
  return static_cast<WORD>(winsys::core::Le(d + 6 + 14 * best + 12, 2));
}

// An icon group of the executable: its best image, decoded once and shared.
HICON LoadGroupIcon(HINSTANCE instance, LPCWSTR name) {
  HRSRC group_resource = FindResourceW(instance, name, RT_GROUP_ICON);
  if (group_resource == nullptr) return nullptr;
  const ResourceEntry* group = winsys::core::Lookup(group_resource);
  if (auto it = SharedIcons().find(group); it != SharedIcons().end()) return it->second;
  const uint32_t count = GroupEntryCount(*group);
  if (count == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const WORD best = BestIconInGroup(*group, count);
  HRSRC image_resource =
      FindResourceExW(instance, RT_ICON, MAKEINTRESOURCEW(best), group->language);
  if (image_resource == nullptr) return nullptr;
  const ResourceEntry* image_entry = winsys::core::Lookup(image_resource);
  std::optional<winsys::display::Image> image =
      winsys::gdi::DecodeIconImage(image_entry->data, image_entry->size);
  if (!image) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::vector<winsys::display::Image> images{winsys::core::Scaled(*image, kIconSize)};
  if (image->width != kIconSize) images.push_back(std::move(*image));
  // The group's other sizes, for surfaces with more device pixels than logical ones; an image
  // that cannot be had is only a size less.
  for (uint32_t i = 0; i < count; ++i) {
    const WORD id = static_cast<WORD>(winsys::core::Le(group->data + 6 + 14 * i + 12, 2));
    if (id == best) continue;
    const DWORD error = GetLastError();
    HRSRC other = FindResourceExW(instance, RT_ICON, MAKEINTRESOURCEW(id), group->language);
    SetLastError(error);
    if (other == nullptr) continue;
    const ResourceEntry* entry = winsys::core::Lookup(other);
    if (auto decoded = winsys::gdi::DecodeIconImage(entry->data, entry->size))
      images.push_back(std::move(*decoded));
  }
  HICON icon = winsys::gdi::CreateIconFromImages(std::move(images));
  if (icon != nullptr) SharedIcons()[group] = icon;
  return icon;
}

}  // namespace

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  // A null instance means the system's icons.
  if (instance == nullptr) return LoadStockIcon(name);
  return LoadGroupIcon(instance, name);
}

BOOL WINAPI DestroyIcon(HICON icon) {
  // A shared icon stays valid while its module is loaded; destroying it would pull it from
  // under the other users, so it is left alone.
  if (IsSharedIcon(icon)) return TRUE;
  if (!winsys::gdi::DestroyIconObject(icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
