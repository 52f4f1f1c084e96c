/*
 * Works out the whole-number device scale by trying sources in order until one yields a usable
 * value. Each parser returns nothing for input it can't use, and DetectScale then moves on to the
 * next source, ending at 1. The XSETTINGS bytes belong to another client, so they go through
 * SettingsReader, which checks the remaining length before each read. The parsers for text,
 * settings and resources need no connection and can be run on plain data.
 */
#include "display/x11/x11_scale.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace winsys::x11 {
namespace {

// Values out of range are refused, not clamped: 9 gives nothing, and the next source gets its
// turn.
std::optional<int> InRange(long value) {
  if (value < 1 || value > kMaxScale) return std::nullopt;
  return static_cast<int>(value);
}

// Reads the settings' fields in the byte order their owner wrote them.
class SettingsReader {
 public:
  SettingsReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool Skip(size_t n) {
    // at_ never passes size_, so the subtraction can't wrap, whereas at_ + n could for a huge n. A
    // failed read leaves the position where it was.
    if (size_ - at_ < n) return false;
    at_ += n;
    return true;
  }
  bool Card8(uint32_t* v) { return Read(1, v); }
  bool Card16(uint32_t* v) { return Read(2, v); }
  bool Card32(uint32_t* v) { return Read(4, v); }
  bool Bytes(size_t n, std::string* out) {
    if (size_ - at_ < n) return false;
    out->assign(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return true;
  }
  // Strings are padded to a multiple of four bytes.
  bool Pad(size_t length) { return Skip((4 - length % 4) % 4); }
  void SetMostSignificantFirst(bool msb) { msb_ = msb; }

 private:
  bool Read(size_t n, uint32_t* v) {
    if (size_ - at_ < n) return false;
    *v = 0;
    // Bytes are taken from the most significant down. For 02 00 written least significant first,
    // the loop reads 00, then 02, and yields 2.
    for (size_t i = 0; i < n; ++i) {
      uint32_t byte = data_[at_ + (msb_ ? i : n - 1 - i)];
      *v = (*v << 8) | byte;
    }
    at_ += n;
    return true;
  }

  const unsigned char* data_;
  size_t size_;
  size_t at_ = 0;
  bool msb_ = false;
};

std::string Trim(const std::string& s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // The carriage return is stripped at the end too, so lines ending in CR LF parse alike.
  size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The settings owner holds a selection named for the screen, _XSETTINGS_S0 on screen 0, and keeps
// the bytes in a property on its window.
std::optional<int> ScaleFromXSettingsOwner(const Connection& x) {
  std::string name = "_XSETTINGS_S" + std::to_string(x.screen_number());
  Atom selection = XInternAtom(x.dpy(), name.c_str(), False);
  Atom property = XInternAtom(x.dpy(), "_XSETTINGS_SETTINGS", False);
  Window owner = XGetSelectionOwner(x.dpy(), selection);
  if (owner == None) return std::nullopt;
  // The owner may go away meanwhile; then there are no settings.
  ErrorTrap trap(x);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<int> scale;
  // The length is counted in 32-bit units, so up to 256 KiB are read.
  if (XGetWindowProperty(x.dpy(), owner, property, 0, 1 << 16, False, property, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    // With format 8, count is a number of bytes, as the parser expects. The data is freed whether
    // or not the type matched.
    if (type == property && format == 8) scale = ScaleFromXSettings(data, count);
    XFree(data);
  }
  return scale;
}

}  // namespace

std::optional<int> ScaleFromText(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // The number must use up the whole text, so "2x" is refused. Digits too many for a long come
  // back as its limit, which InRange rejects.
  if (*end != '\0') return std::nullopt;
  return InRange(value);
}

std::optional<int> ScaleFromXSettings(const unsigned char* data, size_t size) {
  SettingsReader r(data, size);
  uint32_t order = 0, serial = 0, count = 0;
  if (!r.Card8(&order) || order > 1 || !r.Skip(3)) return std::nullopt;
  // Must precede the first multi-byte field, as the rest is read in the order this byte names.
  r.SetMostSignificantFirst(order == MSBFirst);
  if (!r.Card32(&serial) || !r.Card32(&count)) return std::nullopt;
  // The count comes from the data, but a false one can't run on: the first read past the end
  // returns.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, length = 0, changed = 0;
    std::string name;
    // The padding follows the name: the 23 bytes of "Gdk/WindowScalingFactor" take one more to
    // reach 24.
    if (!r.Card8(&type) || !r.Skip(1) || !r.Card16(&length) || !r.Bytes(length, &name) ||
        !r.Pad(length) || !r.Card32(&changed)) {
      return std::nullopt;
    }
    switch (type) {
      case 0: {  // integer
        uint32_t value = 0;
        if (!r.Card32(&value)) return std::nullopt;
        // Read as signed, so a negative factor is refused as below 1. The settings after it are
        // not looked at.
        if (name == "Gdk/WindowScalingFactor") return InRange(static_cast<int32_t>(value));
        break;
      }
      case 1: {  // string
        uint32_t n = 0;
        if (!r.Card32(&n) || !r.Skip(n) || !r.Pad(n)) return std::nullopt;
        break;
      }
      case 2:  // colour: four 16-bit channels
        if (!r.Skip(8)) return std::nullopt;
        break;
      default:
        // The length of an unknown type can't be known, so the next setting can't be found.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The first line named exactly Xft.dpi decides; if its value is malformed, later lines are not
// tried.
std::optional<int> ScaleFromResources(const std::string& resources) {
  size_t start = 0;
  while (start < resources.size()) {
    size_t end = resources.find('\n', start);
    if (end == std::string::npos) end = resources.size();
    std::string line = resources.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string value = Trim(line.substr(colon + 1));
    char* stop = nullptr;
    double dpi = std::strtod(value.c_str(), &stop);
    // The negated comparison also refuses NaN, which fails every ordering test.
    if (value.empty() || *stop != '\0' || !(dpi > 0)) return std::nullopt;
    // 144 dpi is 1.5 and rounds to 2, and 120 is 1.25 and gives 1. 40 would round to 0 and is
    // raised to 1.
    return InRange(std::max(1L, std::lround(dpi / 96.0)));
  }
  return std::nullopt;
}

// The environment comes first, so a usable value there spares the requests to the server. An
// unusable WINSYS_SCALE counts as unset.
int DetectScale(const Connection& x) {
  if (auto s = ScaleFromText(std::getenv("WINSYS_SCALE"))) return *s;
  if (auto s = ScaleFromText(std::getenv("GDK_SCALE"))) return *s;
  if (auto s = ScaleFromXSettingsOwner(x)) return *s;
  // Xlib owns this string, so it is not freed here; it is null when the root window has no such
  // property.
  if (const char* resources = XResourceManagerString(x.dpy())) {
    if (auto s = ScaleFromResources(resources)) return *s;
  }
  return 1;
}

}  // namespace winsys::x11
