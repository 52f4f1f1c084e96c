// Where the X11 display takes the screen's device scale from: the environment's texts, the
// XSETTINGS window scale and Xft.dpi, each read as the desktop writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/x11/x11_scale.h"

namespace {

using winsys::x11::ScaleFromResources;
using winsys::x11::ScaleFromText;
using winsys::x11::ScaleFromXSettings;

// An _XSETTINGS_SETTINGS value as a settings manager writes it, in either byte order.
class Settings {
 public:
  explicit Settings(bool msb_first) : msb_(msb_first) {}

  // A negative value would be written as its two's complement. Returning the object lets calls be
  // chained in record order.
  Settings& Integer(const std::string& name, int32_t value) {
    Header(0, name);
    Card(static_cast<uint32_t>(value), 4);
    ++count_;
    return *this;
  }
  // The length counts the bytes of the value without the zero padding that Text adds after them.
  Settings& String(const std::string& name, const std::string& value) {
    Header(1, name);
    Card(static_cast<uint32_t>(value.size()), 4);
    Text(value);
    ++count_;
    return *this;
  }
  // Four 2-byte channels make 8 bytes, so the record stays a multiple of 4 without padding.
  Settings& Colour(const std::string& name) {
    Header(2, name);
    for (int i = 0; i < 4; ++i) Card(0x8000, 2);
    ++count_;
    return *this;
  }
  // Puts the 12-byte header before the records gathered so far. The count is known by then, and
  // body_ is left untouched, so more settings could be added afterwards.
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> out{static_cast<unsigned char>(msb_ ? 1 : 0), 0, 0, 0};
    Append(&out, 7, 4);  // serial
    Append(&out, count_, 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  void Header(int type, const std::string& name) {
    body_.push_back(static_cast<unsigned char>(type));
    body_.push_back(0);
    Card(static_cast<uint32_t>(name.size()), 2);
    Text(name);
    Card(3, 4);  // last change serial
  }
  // Padding is measured from the start of body_, which works because each record starts at a
  // multiple of 4. The 7-byte name "Xft/DPI" follows 4 header bytes, so 11 bytes grow to 12.
  void Text(const std::string& s) {
    body_.insert(body_.end(), s.begin(), s.end());
    while (body_.size() % 4) body_.push_back(0);
  }
  void Card(uint32_t v, int n) { Append(&body_, v, n); }
  void Append(std::vector<unsigned char>* out, uint32_t v, int n) const {
    for (int i = 0; i < n; ++i) {
      // For a 4-byte value the first byte out is v >> 24 when the most significant byte leads, and
      // v >> 0 otherwise.
      int shift = 8 * (msb_ ? n - 1 - i : i);
      out->push_back(static_cast<unsigned char>(v >> shift));
    }
  }

  bool msb_;
  uint32_t count_ = 0;
  std::vector<unsigned char> body_;
};

// An empty vector arrives as size 0 with a data pointer that may be null, so the reader has to
// look at the size first.
std::optional<int> Read(const std::vector<unsigned char>& bytes) {
  return ScaleFromXSettings(bytes.data(), bytes.size());
}

// The wanted setting stands behind string, colour and integer records, so the reader must step
// over each kind by its exact padded length in order to reach it.
TEST(X11Scale, TheXSettingsWindowScaleIsFoundAmongOtherSettingsInEitherByteOrder) {
  for (bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "most significant byte first" : "least significant byte first");
    Settings all(msb);
    all.String("Net/ThemeName", "Some Theme")
        .Colour("Gtk/Color")
        .Integer("Xft/DPI", 196608)
        .Integer("Gdk/WindowScalingFactor", 2)
        .String("Gtk/FontName", "Sans 10");
    EXPECT_EQ(Read(all.Bytes()), 2);
    // A lone record with another value shows that the result comes from the data and not from a
    // default.
    Settings three(msb);
    three.Integer("Gdk/WindowScalingFactor", 3);
    EXPECT_EQ(Read(three.Bytes()), 3);
  }
}

TEST(X11Scale, SettingsWithoutAUsableWindowScaleGiveNone) {
  Settings none(false);
  none.String("Net/ThemeName", "Some Theme").Integer("Xft/DPI", 196608);
  Settings zero(false);
  zero.Integer("Gdk/WindowScalingFactor", 0);
  Settings huge(true);
  huge.Integer("Gdk/WindowScalingFactor", 1000);
  // Dropping two bytes leaves half of the final 4-byte value while the header still announces one
  // record, so the reader must check the remaining length before it reads.
  std::vector<unsigned char> cut = Settings(false).Integer("Gdk/WindowScalingFactor", 2).Bytes();
  cut.resize(cut.size() - 2);
  std::vector<unsigned char> bad_order =
      Settings(false).Integer("Gdk/WindowScalingFactor", 2).Bytes();
  // Bytes() writes 0 or 1 here for the byte order; 7 is neither.
  bad_order[0] = 7;
  for (const auto& bytes :
       {none.Bytes(), zero.Bytes(), huge.Bytes(), cut, bad_order, std::vector<unsigned char>{}}) {
    EXPECT_EQ(Read(bytes), std::nullopt) << bytes.size() << " bytes";
  }
}

// The scale is the dpi divided by 96 and rounded: 144 / 96 = 1.5 gives 2, 120 / 96 = 1.25 gives 1.
// Text that is not a number gives none, not 1.
TEST(X11Scale, XftDpiGivesTheRoundedScaleOfAtLeastOne) {
  struct Case {
    const char* resources;
    std::optional<int> scale;
  } cases[] = {
      {"Xft.dpi:\t192\n", 2},
      {"Xcursor.size:\t24\nXft.dpi: 288\nXft.antialias:\t1\n", 3},
      {"Xft.dpi:\t144", 2},  // one and a half rounds up
      {"Xft.dpi:\t120\n", 1},
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t48\n", 1},
      {"Xft.dpi:\t96.5\n", 1},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi:\n", std::nullopt},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleFromResources(c.resources), c.scale) << c.resources;
  }
}

// The accepted range is 1 to 8, and the whole text must be the number, so "2x" is refused and not
// read as 2.
TEST(X11Scale, TheEnvironmentsScaleIsAWholeNumberInRange) {
  struct Case {
    const char* text;
    std::optional<int> scale;
  } cases[] = {{"2", 2},
               {"1", 1},
               {"8", 8},
               {"0", std::nullopt},
               {"9", std::nullopt},
               {"1.5", std::nullopt},
               {"2x", std::nullopt},
               {"", std::nullopt},
               {nullptr, std::nullopt}};
  for (const Case& c : cases) {
    // Streaming a null char pointer is undefined, so the unset case prints a placeholder.
    EXPECT_EQ(ScaleFromText(c.text), c.scale) << (c.text ? c.text : "(unset)");
  }
}

}  // namespace
