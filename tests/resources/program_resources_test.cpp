// The resources that the program carries (app/enumcheck.rc), read as the program reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "form_text.h"
#include "manifest_check.h"
#include "unit1_stream_check.h"
#include "forms/stream/form_stream.h"
#include "winapi.h"
#include "winsys/core/resource_table.h"
#include "winsys/gdi/icons.h"

namespace {

namespace fs = std::filesystem;

// Looks up the icon, form and manifest through the Win32 resource calls and checks the bytes that
// come back. Each test finds a resource by type, name and language, asserts that it exists, and
// only then takes its bytes with Contents; Word picks 16-bit fields out of them. The expected
// values come from the source tree, from the separate checkers for the manifest and the form
// stream, and in the last test from a .res file that windres compiles and the test walks record by
// record.
constexpr WORD kJapanese = 0x0411;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size is passed explicitly because resources are binary and may hold zero bytes. The resource
// must have been found: callers assert that first.
std::string Contents(HRSRC resource) {
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, resource))),
                     SizeofResource(nullptr, resource));
}

uint16_t Word(const std::string& s, size_t at) {
  // Low byte first. Going through uint8_t keeps bytes from 0x80 up from being sign-extended into
  // the other half; the bytes 11 04 give 0x0411. Both bytes must lie within the string, which is
  // not checked here.
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

TEST(ProgramResources, MainIconIsOne32PixelImageInJapanese) {
  HRSRC group = FindResourceExW(nullptr, RT_GROUP_ICON, u"MAINICON", kJapanese);
  ASSERT_NE(group, nullptr);
  std::string dir = Contents(group);
  // A group icon is a 6-byte header, with the image count at offset 4, followed by 14 bytes per
  // image. Within an entry, width and height are bytes 0 and 1, the bit depth is at 6 and the id
  // of the RT_ICON resource at 12.
  ASSERT_EQ(dir.size(), 6u + 14);
  EXPECT_EQ(Word(dir, 4), 1) << "one image";
  EXPECT_EQ(static_cast<uint8_t>(dir[6]), 32);
  EXPECT_EQ(static_cast<uint8_t>(dir[7]), 32);
  EXPECT_EQ(Word(dir, 6 + 6), 32) << "bits per pixel";
  HRSRC image = FindResourceExW(nullptr, RT_ICON, MAKEINTRESOURCEW(Word(dir, 6 + 12)), kJapanese);
  ASSERT_NE(image, nullptr);
  std::string dib = Contents(image);
  auto decoded = winsys::gdi::DecodeIconImage(dib.data(), dib.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 32);
  EXPECT_EQ(decoded->height, 32);
  // The design has transparent corners and an opaque window frame.
  EXPECT_EQ(decoded->pixels[0] >> 24, 0u);
  // Row 16, column 2 of the 32-pixel-wide image; the top byte of a pixel is its alpha.
  EXPECT_EQ(decoded->pixels[16 * 32 + 2] >> 24, 0xFFu);

  HICON icon = LoadIconW(GetModuleHandleW(nullptr), u"MAINICON");
  ASSERT_NE(icon, nullptr);
  const winsys::display::Image* shown = winsys::gdi::IconImage(icon);
  ASSERT_NE(shown, nullptr);
  // The icon loaded by name must show the same pixels as the image decoded by hand above.
  EXPECT_EQ(shown->pixels, decoded->pixels);
}

TEST(ProgramResources, FormIsTheBinaryOfUnit1InTheNeutralLanguage) {
  HRSRC form = FindResourceExW(nullptr, RT_RCDATA, u"TFORM1", 0);
  ASSERT_NE(form, nullptr);
  std::string bytes = Contents(form);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "TPF0");
  // FindResourceW takes the name before the type, the reverse of FindResourceExW. Equal handles
  // mean that a lookup without a language reaches this same entry.
  EXPECT_EQ(FindResourceW(nullptr, u"TFORM1", RT_RCDATA), form);
  std::vector<uint8_t> expected = forms::stream::WriteStream(formconv::ParseTextForm(
      ReadFile(fs::path(ENUMCHECK_SOURCE_DIR) / "ui" / "Unit1.form"), "Unit1.form"));
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
}

TEST(ProgramResources, FormStreamHoldsForm1sLayout) {
  HRSRC form = FindResourceExW(nullptr, RT_RCDATA, u"TFORM1", 0);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(unit1_stream_check::List(Contents(form)), unit1_stream_check::kUnit1);
}

TEST(ProgramResources, ManifestSelectsCommonControls6AndRunsAsInvoker) {
  HRSRC manifest = FindResourceExW(nullptr, RT_MANIFEST, MAKEINTRESOURCEW(1), kJapanese);
  ASSERT_NE(manifest, nullptr);
  manifest_check::ExpectProgramManifest(Contents(manifest));
}

TEST(ProgramResources, ManifestIsId1Type24InJapaneseByteForByte) {
  HRSRC manifest = FindResourceExW(nullptr, RT_MANIFEST, MAKEINTRESOURCEW(1), kJapanese);
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(Contents(manifest),
            ReadFile(fs::path(ENUMCHECK_SOURCE_DIR) / "app" / "enumcheck.manifest"));
  // Only the Japanese copy exists: an English request finds neither it nor a neutral one.
  SetLastError(0);
  EXPECT_EQ(FindResourceExW(nullptr, RT_MANIFEST, MAKEINTRESOURCEW(1), 0x0409), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

// windres compiles the same script for the Windows build; every resource it produces must be in
// our table under the same type, name and language, with the same bytes.
TEST(ProgramResources, TableMatchesWhatWindresCompiles) {
  std::string windres = WINDRES_PATH;
  if (windres.empty()) GTEST_SKIP() << "no windres on this machine";
  // The process id keeps test processes that run at the same time from sharing a file.
  fs::path res = fs::temp_directory_path() / ("enumcheck_" + std::to_string(::getpid()) + ".res");
  std::string command = windres + " -I " + GENERATED_DIR + " -O res -i " + ENUMCHECK_SOURCE_DIR +
                        "/app/enumcheck.rc -o " + res.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string data = ReadFile(res);
  fs::remove(res);

  // Widened to 32 bits before the shift, so that a high word from 0x8000 up does not overflow an
  // int.
  auto dword = [&](size_t at) {
    return Word(data, at) | static_cast<uint32_t>(Word(data, at + 2)) << 16;
  };
  // A .res file: records of a header (sizes, type, name, language) and 4-byte aligned data.
  int compared = 0;
  for (size_t at = 0; at + 8 <= data.size();) {
    uint32_t data_size = dword(at), header_size = dword(at + 4);
    // Checked before the record's fields and data are used, since the sizes come from the file.
    ASSERT_LE(at + header_size + data_size, data.size());
    size_t p = at + 8;
    // A type or name is either 0xFFFF and a number, or UTF-16 text ending in a zero, for which 0
    // is returned and name is filled. Each call moves p on, so the type must be read before the
    // name.
    auto read_id = [&](std::u16string* name) -> uint16_t {
      if (Word(data, p) == 0xFFFF) {
        uint16_t id = Word(data, p + 2);
        p += 4;
        return id;
      }
      while (Word(data, p) != 0) {
        name->push_back(Word(data, p));
        p += 2;
      }
      p += 2;
      return 0;
    };
    std::u16string type_name, name;
    uint16_t type_id = read_id(&type_name);
    uint16_t name_id = read_id(&name);
    // The fixed fields start on a 4-byte boundary. With a numeric type and the name TFORM1, p is
    // at + 8 + 4 + 14 = at + 26 and moves to at + 28; the language is 6 bytes further on.
    p = (p + 3) & ~size_t{3};
    uint16_t language = Word(data, p + 6);
    // A 32-bit .res file opens with an empty record, which has nothing to compare.
    if (data_size != 0) {
      LPCWSTR type = type_name.empty() ? MAKEINTRESOURCEW(type_id) : type_name.c_str();
      LPCWSTR key = name.empty() ? MAKEINTRESOURCEW(name_id) : name.c_str();
      HRSRC ours = FindResourceExW(nullptr, type, key, language);
      ASSERT_NE(ours, nullptr) << "type " << type_id << " id " << name_id << " language "
                               << language;
      // The exact language, not a fallback (an HRSRC is its table entry).
      EXPECT_EQ(reinterpret_cast<const winsys::core::ResourceEntry*>(ours)->language, language);
      EXPECT_EQ(Contents(ours), data.substr(at + header_size, data_size))
          << "type " << type_id << " id " << name_id;
      ++compared;
    }
    // The next record is aligned too: a 32-byte header with 21 bytes of data ends at 53, so the
    // next one starts at 56.
    at = (at + header_size + data_size + 3) & ~size_t{3};
  }
  // The count catches a walk that compared too little, and a resource added to the script.
  EXPECT_EQ(compared, 4) << "icon image, icon group, form and manifest";
}

}  // namespace
