// rescomp's table for tests/tools/data/lookup.rc, read back through the window system's
// resource calls: lookup by name, id and type, the language fallback, errors, and icons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "winapi.h"
#include "winsys/core/resource_table.h"
#include "winsys/gdi/icons.h"

namespace {

// A language id holds the primary language in its low ten bits and the sublanguage above them:
// 0x0411 is sublanguage 1 (0x0400) plus primary language 0x11.
constexpr WORD kJapanese = 0x0411;
constexpr WORD kEnglishUs = 0x0409;

// The length has to come from SizeofResource, since resource data may hold zero bytes and need not
// end with one. The text "(no data)" makes a failed load show up in the comparison instead of
// reading through null.
std::string Contents(HRSRC resource) {
  HGLOBAL data = LoadResource(nullptr, resource);
  if (data == nullptr) return "(no data)";
  return std::string(static_cast<const char*>(LockResource(data)),
                     SizeofResource(nullptr, resource));
}

struct Found {
  const char* what;
  HRSRC resource;
  std::string expected;
};

TEST(ResourceLookup, FindsByNameIdTypeAndLanguage) {
  // The lookups run while this table is built, before the first check. Mind the argument order:
  // FindResourceW takes the name and then the type, FindResourceExW the type and then the name.
  // MAKEINTRESOURCEW(7) packs the number into the pointer itself, and the string "#7" must reach
  // the same resource.
  const Found cases[] = {
      {"no language: the neutral copy", FindResourceW(nullptr, u"GREETING", RT_RCDATA), "hello"},
      {"names ignore case", FindResourceW(nullptr, u"greeting", RT_RCDATA), "hello"},
      {"exact language", FindResourceExW(nullptr, RT_RCDATA, u"GREETING", kJapanese), "こんにちは"},
      {"primary language with a neutral sublanguage",
       FindResourceExW(nullptr, RT_RCDATA, u"GREETING", MAKELANGID(LANG_JAPANESE, SUBLANG_NEUTRAL)),
       "こんにちは"},
      {"another language falls back to neutral",
       FindResourceExW(nullptr, RT_RCDATA, u"GREETING", kEnglishUs), "hello"},
      {"numeric id", FindResourceW(nullptr, MAKEINTRESOURCEW(7), RT_RCDATA), "7777"},
      {"numeric id as #text", FindResourceW(nullptr, u"#7", RT_RCDATA), "7777"},
      {"numeric type, any language when none is asked for",
       FindResourceW(nullptr, u"ENGLISHONLY", MAKEINTRESOURCEW(300)), "english"},
      {"named type ignores case", FindResourceW(nullptr, u"NOTES", u"textFile"), "english"},
      {"manifest-style lookup through the module handle",
       FindResourceW(GetModuleHandleW(nullptr), u"GREETING", RT_RCDATA), "hello"},
  };
  for (const Found& c : cases) {
    ASSERT_NE(c.resource, nullptr) << c.what;
    EXPECT_EQ(Contents(c.resource), c.expected) << c.what;
  }
}

TEST(ResourceLookup, ReportsWhatIsMissing) {
  struct Missing {
    const char* what;
    LPCWSTR type;
    LPCWSTR name;
    WORD language;
    DWORD error;
  };
  // The error tells how far the search got: type, then name, then language. GREETING exists under
  // RT_RCDATA, yet asking for it under type 99 must blame the type. ENGLISHONLY matches on type
  // and name, so only the language is left to blame.
  const Missing cases[] = {
      {"unknown name", RT_RCDATA, u"MISSING", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"unknown id", RT_RCDATA, MAKEINTRESOURCEW(8), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"unknown type", MAKEINTRESOURCEW(99), u"GREETING", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"unknown named type", u"NOSUCHTYPE", u"NOTES", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"no copy in that language and none neutral", MAKEINTRESOURCEW(300), u"ENGLISHONLY",
       kJapanese, ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  for (const Missing& c : cases) {
    // Clearing the error first keeps a code left by the previous case from passing for this one.
    // For the same reason these lookups run in the loop and not in the table.
    SetLastError(0);
    EXPECT_EQ(FindResourceExW(nullptr, c.type, c.name, c.language), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  SetLastError(0);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The address of a local variable is no resource handle; its size must be reported as 0 instead
  // of being read from whatever lies there.
  int not_a_resource = 0;
  EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&not_a_resource)), 0u);
}

TEST(ResourceLookup, DataStaysPutAndFreeResourceIsANoOp) {
  HRSRC r = FindResourceW(nullptr, u"GREETING", RT_RCDATA);
  HGLOBAL first = LoadResource(nullptr, r);
  // Two loads of one resource must lock to the same address, so a pointer taken once stays usable.
  EXPECT_EQ(LockResource(first), LockResource(LoadResource(nullptr, r)));
  // FALSE is the success result of FreeResource; the data must still be readable afterwards.
  EXPECT_EQ(FreeResource(first), FALSE);
  EXPECT_EQ(Contents(r), "hello");
}

// Reads bytes one at a time, lowest first, so neither the alignment of p nor the host's byte order
// matters.
uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Dword(const uint8_t* p) {
  // The cast comes before the shift because a uint16_t is promoted to int, and shifting 0x8000 or
  // more left by 16 would not fit a signed int.
  return Word(p) | static_cast<uint32_t>(Word(p + 2)) << 16;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ResourceLookup, IconGroupIsLaidOutAsOnWindows) {
  HRSRC group = FindResourceExW(nullptr, RT_GROUP_ICON, u"TESTICON", kJapanese);
  ASSERT_NE(group, nullptr);
  // A group is a 6-byte header and 14 bytes for each image: 6 + 3 * 14 = 48.
  ASSERT_EQ(SizeofResource(nullptr, group), 6u + 3 * 14);
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, group)));
  EXPECT_EQ(Word(dir), 0);
  EXPECT_EQ(Word(dir + 2), 1);
  EXPECT_EQ(Word(dir + 4), 3);
  std::string ico = ReadFile(std::filesystem::path(TEST_DATA_DIR) / "test.ico");
  const auto* file = reinterpret_cast<const uint8_t*>(ico.data());
  const int sizes[] = {16, 32, 48};
  const int bits[] = {24, 32, 32};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* e = dir + 6 + 14 * i;
    // Entries are 16 bytes in the file but 14 in the group, because the file's 4-byte data offset
    // at +12 gives way to a 2-byte RT_ICON id. For i = 1 the group entry starts at 20 and the file
    // entry at 22.
    const uint8_t* file_entry = file + 6 + 16 * i;
    EXPECT_EQ(e[0], sizes[i]);
    EXPECT_EQ(e[1], sizes[i]);
    EXPECT_EQ(Word(e + 4), 1);  // planes
    EXPECT_EQ(Word(e + 6), bits[i]);
    EXPECT_EQ(Word(e + 12), i + 1) << "RT_ICON ids run 1..n";
    // Each image is its own RT_ICON in the group's language, the bytes of the file's image.
    HRSRC image = FindResourceExW(nullptr, RT_ICON, MAKEINTRESOURCEW(i + 1), kJapanese);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Dword(e + 8), SizeofResource(nullptr, image));
    EXPECT_EQ(Contents(image), ico.substr(Dword(file_entry + 12), Dword(file_entry + 8)));
  }
}

// Adding 127 before dividing by 255 rounds to the nearest step: 0x80 at alpha 128 gives (16384 +
// 127) / 255 = 64. The expected pixels match the decoder exactly only if both round alike.
uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

TEST(ResourceLookup, LoadIconPicksThe32PixelImageAndDecodesIt) {
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), u"TESTICON");
  ASSERT_NE(icon, nullptr);
  const winsys::display::Image* image = winsys::gdi::IconImage(icon);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 32);
  ASSERT_EQ(image->height, 32);
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // Red grows by 8 per column and green by 8 per row, at most 248, so a swapped axis or
      // channel shows. The right half is half transparent: at x = 16, y = 1 the pixel is
      // 0x80400440. The fatal assertion stops at the first wrong pixel instead of listing up to
      // 1024.
      ASSERT_EQ(image->pixels[y * 32 + x], Premultiplied(8 * x, 8 * y, 0x80, x < 16 ? 255 : 128))
          << "at " << x << "," << y;
    }
  }
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), u"testicon"), icon) << "icons are shared";
  EXPECT_EQ(DestroyIcon(icon), TRUE);

  SetLastError(0);
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), u"NOICON"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(ResourceLookup, StockIconsAreDrawnOrReportedMissing) {
  for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_WARNING, IDI_INFORMATION}) {
    HICON icon = LoadIconW(nullptr, id);
    ASSERT_NE(icon, nullptr) << reinterpret_cast<uintptr_t>(id);
    const winsys::display::Image* image = winsys::gdi::IconImage(icon);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 32);
    EXPECT_EQ(image->pixels[0] >> 24, 0u) << "transparent corner";
    // Index 20 * 32 + 16 is row 20, column 16, a point inside each of the four drawings.
    EXPECT_EQ(image->pixels[20 * 32 + 16] >> 24, 0xFFu) << "opaque middle";
    EXPECT_EQ(LoadIconW(nullptr, id), icon) << "stock icons are shared";
  }
  SetLastError(0);
  EXPECT_EQ(LoadIconW(nullptr, IDI_QUESTION), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadIconW(nullptr, u"TESTICON"), nullptr) << "a null instance means the system's icons";
}

TEST(ResourceLookup, DecodesMaskedAndPalettedImages) {
  // The 24-bit image: red, with the AND mask clearing its left half.
  HRSRC r = FindResourceExW(nullptr, RT_ICON, MAKEINTRESOURCEW(1), kJapanese);
  std::string data = Contents(r);
  auto image = winsys::gdi::DecodeIconImage(data.data(), data.size());
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 16);
  EXPECT_EQ(image->pixels[0], 0u);
  // Row 15 has its mask edge between columns 7 and 8. The 24-bit format has no alpha, so the mask
  // alone decides: a masked pixel becomes 0 and the others get alpha 0xFF.
  EXPECT_EQ(image->pixels[15 * 16 + 7], 0u);
  EXPECT_EQ(image->pixels[15 * 16 + 8], 0xFFFF0000u);

  // A 2x2, 8-bit image with two palette colours; the mask clears the top-right pixel.
  std::string dib(40, '\0');
  // Writes the low n bytes of v, lowest first, over header bytes that already exist; it does not
  // grow the string.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) dib[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, 2, 4);
  // The height is twice the picture's: two colour rows and two mask rows. Each row is padded to 4
  // bytes, so both blocks below take 8 bytes.
  put(8, 4, 4);
  put(12, 1, 2);
  put(14, 8, 2);
  put(32, 2, 4);                                              // two colours used
  dib += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // red, blue (BGRx)
  dib += std::string("\x01\x00\x00\x00\x00\x01\x00\x00", 8);  // rows bottom-up: [1 0], [0 1]
  dib += std::string("\x00\x00\x00\x00\x40\x00\x00\x00", 8);  // mask: bottom row none, top row x=1
  image = winsys::gdi::DecodeIconImage(dib.data(), dib.size());
  ASSERT_TRUE(image.has_value());
  // The top row is stored second, as indices 0 and 1, so its first pixel takes palette entry 0,
  // red.
  EXPECT_EQ(image->pixels[0], 0xFFFF0000u);  // top-left: red
  EXPECT_EQ(image->pixels[1], 0u);           // top-right: masked
  EXPECT_EQ(image->pixels[2], 0xFF0000FFu);  // bottom-left: blue
  EXPECT_EQ(image->pixels[3], 0xFFFF0000u);  // bottom-right: red

  // Malformed images are refused, not read past their end.
  for (size_t cut : {size_t{0}, size_t{39}, size_t{50}, dib.size() - 9}) {
    EXPECT_FALSE(winsys::gdi::DecodeIconImage(dib.data(), cut).has_value()) << cut;
  }
}

// rescomp's own failures: a message naming the script and line, and a failing exit code.
TEST(Rescomp, ErrorsNameFileAndLine) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("rescomp_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"// fine\nLANGUAGE 0, 0\nX RCDATA \"missing.bin\"\n",
       "bad.rc:3: cannot find file \"missing.bin\""},
      {"LANGUAGE 0 0\n", "bad.rc:1: expected ',' in LANGUAGE"},
      {"X\nRCDATA \"a.bin\"\n", "bad.rc:1: expected a resource type after 'X'"},
      {"X RCDATA BEGIN 1 END\n", "bad.rc:1: inline resource data is not supported"},
      {"X STRINGTABLE \"a\"\n", "bad.rc:1: resource type STRINGTABLE is not supported"},
      {"\n\nX ICON \"a.bin\"\n", "bad.rc:3: \"a.bin\" is not a valid icon file"},
      {"/* never closed\n", "bad.rc:1: unterminated comment"},
      // Names become u"..." literals in the generated source, which must compile.
      {"\nNAME\xE9 RCDATA \"a.bin\"\n", "bad.rc:2: resource name 'NAME\\xE9' is not valid UTF-8"},
      {"X TYPE\xC3 \"a.bin\"\n", "bad.rc:1: resource type 'TYPE\\xC3' is not valid UTF-8"},
  };
  // The file exists so that the cases naming it fail for their own reason and not as missing. Its
  // content is also what the ICON case needs refused.
  std::ofstream(dir / "a.bin") << "data";
  for (const Case& c : cases) {
    // Opening the stream truncates the previous script, and the temporary closes before the
    // command runs.
    std::ofstream(dir / "bad.rc") << c.script;
    std::string command = std::string(RESCOMP_PATH) + " " + (dir / "bad.rc").string() + " " +
                          (dir / "out.cpp").string() + " 2>" + (dir / "err.txt").string();
    EXPECT_NE(std::system(command.c_str()), 0) << c.script;
    std::string err = ReadFile(dir / "err.txt");
    EXPECT_NE(err.find(c.message), std::string::npos)
        << "expected \"" << c.message << "\", got \"" << err << "\"";
  }
  fs::remove_all(dir);
}

}  // namespace
