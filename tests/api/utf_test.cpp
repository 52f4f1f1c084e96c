/*
 * Checks the lenient conversions, which replace malformed input with U+FFFD, against the strict
 * Try ones, which stop and report an offset and a reason. Well-formed text must come out the same
 * from both. The malformed cases are tables that pair the lenient result with the strict error,
 * and the last test pins the map from UTF-16 units to byte offsets.
 */
#include "utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf, WellFormedTextRoundTripsBothWays) {
  // The escapes sit at the edges of the encoded lengths: U+0800 is the first code point of three
  // bytes, U+FFFF the last, and U+10FFFF the last of four.
  const std::u16string texts[] = {u"", u"Form1", u"テスト結果", u"\u00E9\u0800\uFFFF",
                                  u"\U0001F600 and \U0010FFFF"};
  for (const std::u16string& text : texts) {
    std::string utf8 = utf::Utf16ToUtf8(text);
    EXPECT_EQ(utf::Utf8ToUtf16(utf8), text);
    std::string strict8;
    std::u16string strict16;
    utf::Error error;
    ASSERT_TRUE(utf::TryUtf16ToUtf8(text, &strict8, &error));
    EXPECT_EQ(strict8, utf8);
    ASSERT_TRUE(utf::TryUtf8ToUtf16(utf8, &strict16, &error));
    EXPECT_EQ(strict16, text);
  }
  // Fixed bytes catch an encoder and a decoder that are wrong in the same way, which a round trip
  // would let pass.
  EXPECT_EQ(utf::Utf16ToUtf8(u"テ"), "\xE3\x83\x86");
  EXPECT_EQ(utf::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// Each malformed UTF-8 input: what the lenient decoder makes of it, and where and why the strict
// one stops.
struct MalformedUtf8 {
  const char* name;
  std::string bytes;
  std::u16string lenient;
  // Counts bytes to the start of the bad sequence, not to the byte that breaks it: E3 83 'z'
  // reports 0, though 'z' is at 2.
  size_t offset;
  std::string reason;
};

TEST(Utf, MalformedUtf8IsReplacedByteByByteOrRefusedWithItsOffset) {
  const MalformedUtf8 cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz", 1, "invalid lead byte"},
      {"byte never used", "ab\xFF", u"ab\uFFFD", 2, "invalid lead byte"},
      {"cut short at the end", "x\xE3\x83", u"x\uFFFD\uFFFD", 1, "truncated sequence"},
      {"cut short by ASCII", "\xE3\x83z!", u"\uFFFD\uFFFDz!", 0, "invalid continuation byte"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", 0, "overlong sequence"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0, "invalid code point"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0, "invalid code point"},
  };
  for (const MalformedUtf8& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf::Utf8ToUtf16(c.bytes), c.lenient);
    std::u16string out;
    utf::Error error;
    EXPECT_FALSE(utf::TryUtf8ToUtf16(c.bytes, &out, &error));
    EXPECT_EQ(error.offset, c.offset);
    EXPECT_EQ(error.reason, c.reason);
    // On failure the strict decoder leaves what it converted before the bad sequence: "ab" for the
    // input ab FF.
    EXPECT_EQ(out, utf::Utf8ToUtf16(c.bytes.substr(0, c.offset)));
  }
}

TEST(Utf, UnpairedSurrogateIsReplacedOrRefusedWithItsUnit) {
  const struct {
    std::u16string text;
    // The last case splits its literal before "b", which would otherwise be read as a further hex
    // digit of \xBD.
    std::string lenient;
    // Index of the lone surrogate in UTF-16 units, not in bytes of the output.
    size_t unit;
  } cases[] = {
      {std::u16string(u"ab") + char16_t(0xD800), "ab\xEF\xBF\xBD", 2},
      {std::u16string(1, char16_t(0xDC00)) + u"z", "\xEF\xBF\xBDz", 0},
      {std::u16string(u"a") + char16_t(0xD800) + u"b",
       "a\xEF\xBF\xBD"
       "b",
       1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf::Utf16ToUtf8(c.text), c.lenient);
    std::string out;
    utf::Error error;
    EXPECT_FALSE(utf::TryUtf16ToUtf8(c.text, &out, &error));
    EXPECT_EQ(error.offset, c.unit);
    EXPECT_STREQ(error.reason, "unpaired surrogate");
  }
}

TEST(Utf, ByteOffsetsMapEveryUnitToWhereItsCharacterStarts) {
  std::vector<int> offsets;
  // 'a' (1 byte), テ (3), a pair (4: its second half maps to the character's end), a lone
  // surrogate (3, as U+FFFD), then the end.
  std::u16string text = std::u16string(u"aテ\U0001F600") + char16_t(0xDC00);
  // 1 + 3 + 4 + 3 = 11 bytes; the five units give six offsets, the last being the end.
  EXPECT_EQ(utf::Utf16ToUtf8(text, &offsets).size(), 11u);
  EXPECT_EQ(offsets, (std::vector<int>{0, 1, 4, 8, 8, 11}));
}

}  // namespace
