// The binary form stream: what it reads, what it writes, and how it refuses bad input.
#include "forms/stream/form_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "forms/exceptions.h"
#include "stream_samples.h"

namespace {

using forms::EReadError;
using forms::stream::Object;
using forms::stream::ReadStream;
using forms::stream::Value;
using forms::stream::ValueType;
using forms::stream::WriteStream;

using Bytes = std::vector<uint8_t>;

// Appends a length byte and the bytes of `s`.
void Short(Bytes& b, const std::string& s) {
  // The cast keeps the low 8 bits, so `s` must be at most 255 bytes long. An empty string gives a
  // single 0 byte.
  b.push_back(static_cast<uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// With the default names this is 4 + (1 + 6) + (1 + 5) = 17 bytes, so the first property starts at
// offset 17. The offsets expected in the tests below are counted from that.
Bytes Header(const std::string& class_name = "TForm1", const std::string& name = "Form1") {
  Bytes b = {'T', 'P', 'F', '0'};
  Short(b, class_name);
  Short(b, name);
  return b;
}

// Gives the message of the EReadError that reading raises. Any other exception passes through and
// fails the calling test, and the fallback text holds no "byte offset", so a stream that reads
// without error fails the callers' checks too.
std::string ReadError(const Bytes& b) {
  try {
    ReadStream(b.data(), b.size());
  } catch (const EReadError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(FormStream, ReadsTheLayoutByteForByte) {
  Bytes b = Header();
  Short(b, "Left");
  // Type byte 3, then the value low byte first: 0x01E9 is 489.
  b.insert(b.end(), {3, 0xE9, 0x01});  // int16 489
  Short(b, "Caption");
  b.push_back(6);
  Short(b, "Form1");
  Short(b, "Text");
  // The count is of 16-bit units, not bytes: 2 units take the 4 bytes after it, each low byte
  // first (0x30A8, 0x30C7).
  b.insert(b.end(), {18, 2, 0, 0, 0, 0xA8, 0x30, 0xC7, 0x30});  // wide "エデ"
  Short(b, "BorderIcons");
  // A set is a run of names closed by an empty one, so the first 0 below ends the set and the
  // second the property list.
  b.push_back(11);
  Short(b, "biSystemMenu");
  b.push_back(0);
  b.push_back(0);     // end of properties
  b.push_back(0xF2);  // child position prefix
  // The position is itself a typed value: type byte 2 (one byte wide), then 7.
  b.insert(b.end(), {2, 7});
  Short(b, "TButton");
  Short(b, "Button1");
  // The first two zeros end Button1's properties and children; the third ends the children of the
  // root.
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);  // end of children

  Object root = ReadStream(b.data(), b.size());
  EXPECT_EQ(root.class_name, "TForm1");
  EXPECT_EQ(root.name, "Form1");
  ASSERT_EQ(root.properties.size(), 4u);
  EXPECT_EQ(root.properties[0].name, "Left");
  EXPECT_EQ(root.properties[0].value.type, ValueType::kInt16);
  EXPECT_EQ(root.properties[0].value.integer, 489);
  EXPECT_EQ(root.properties[0].offset, 17u);
  EXPECT_EQ(root.properties[1].value.text, u"Form1");
  EXPECT_EQ(root.properties[1].value.type, ValueType::kString);
  EXPECT_EQ(root.properties[2].value.text, u"エデ");
  EXPECT_EQ(root.properties[3].value.set, std::vector<std::string>{"biSystemMenu"});
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "Button1");
  EXPECT_EQ(root.children[0].flags, forms::stream::kChildPos);
  EXPECT_EQ(root.children[0].child_pos, 7);
  EXPECT_EQ(WriteStream(root), b);
}

TEST(FormStream, WriteThenReadKeepsEveryValueType) {
  Object tree = stream_samples::EveryValueType();
  Bytes bytes = WriteStream(tree);
  Object back = ReadStream(bytes.data(), bytes.size());
  // Comparing bytes rather than trees also covers the values that the checks below do not look at.
  EXPECT_EQ(WriteStream(back), bytes);

  auto find = [&](const char* name) -> const Value& {
    // EXPECT_NE does not stop the test, so a missing property yields an empty value instead of a
    // null dereference, and the remaining checks still run. That value is static because a
    // reference to it is returned.
    const forms::stream::Property* p = back.Find(name);
    EXPECT_NE(p, nullptr) << name;
    static const Value kNone;
    return p ? p->value : kNone;
  };
  EXPECT_EQ(find("Int64").integer, int64_t{1} << 40);
  EXPECT_EQ(find("Int64").type, ValueType::kInt64);
  EXPECT_EQ(find("WideInt").type, ValueType::kInt32);
  EXPECT_DOUBLE_EQ(find("Extended").number, 1.5);
  EXPECT_FLOAT_EQ(static_cast<float>(find("Single").number), 0.1f);
  // A NaN compares unequal even to itself, so only its kind can be checked here.
  EXPECT_TRUE(std::isnan(find("NaN").number));
  EXPECT_EQ(find("Currency").integer, -123456);
  EXPECT_EQ(find("Utf8").text, u"パネル\U0001F600");
  EXPECT_EQ(find("Latin1").text, u"caf\u00e9");
  EXPECT_EQ(find("Long").type, ValueType::kLString);
  EXPECT_EQ(find("Columns").items.size(), 3u);
  EXPECT_EQ(find("Columns").items[1].index, 3);
  EXPECT_EQ(find("Strings").list[2].list[1].type, ValueType::kList);
  ASSERT_EQ(back.children.size(), 2u);
  EXPECT_EQ(back.children[1].children[0].name, "");
  EXPECT_EQ(back.children[1].children[0].flags, forms::stream::kInline);
}

TEST(FormStream, ExtendedConversionIsExactForDoubles) {
  // Among these are both zeros, the smallest subnormal double (5e-324) and the smallest normal one
  // (2.2250738585072014e-308).
  for (double v : {0.0, -0.0, 1.0, 1.5, -11.25, 1e300, 5e-324, 2.2250738585072014e-308, 0.1}) {
    auto bytes = forms::stream::DoubleToExtended(v);
    // Bits are compared because == would take -0.0 for 0.0 and let a lost sign pass.
    EXPECT_EQ(std::bit_cast<uint64_t>(forms::stream::ExtendedToDouble(bytes)),
              std::bit_cast<uint64_t>(v))
        << v;
  }
  // 1.5: sign 0, exponent 0x3FFF, mantissa 0xC000000000000000.
  EXPECT_EQ(forms::stream::DoubleToExtended(1.5),
            (std::array<uint8_t, 10>{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
}

struct CorruptCase {
  const char* what;
  Bytes bytes;
  const char* message;  // expected in the error
};

// Each case breaks one rule of the format, and the expected text pins down which check has to
// notice it. Offsets count from the start of the stream, signature included.
std::vector<CorruptCase> CorruptCases() {
  std::vector<CorruptCase> cases;
  cases.push_back({"empty", {}, "signature \"TPF0\" is missing at byte offset 0"});
  cases.push_back({"bad signature",
                   {'T', 'P', 'F', '1', 1, 'A', 0, 0, 0},
                   "signature \"TPF0\" is missing at byte offset 0"});
  cases.push_back({"ends after the signature",
                   {'T', 'P', 'F', '0'},
                   "ends inside an object (1 bytes needed, 0 left) at byte offset 4"});
  {
    // The length byte promises 6 characters, but 3 follow.
    Bytes b = {'T', 'P', 'F', '0', 6, 'T', 'F', 'o'};
    cases.push_back({"ends inside the class name", b, "ends inside a class name"});
  }
  {
    Bytes b = Header();
    b.push_back(4);
    b.insert(b.end(), {'L', 'e'});
    cases.push_back({"ends inside a property name", b, "ends inside a property name"});
  }
  {
    Bytes b = Header();
    Short(b, "Left");
    cases.push_back({"ends before a value", b, "ends inside a value's type"});
  }
  {
    Bytes b = Header();
    Short(b, "Left");
    // "Left" takes bytes 17 to 21 and the type byte is at 22, so the integer starts at 23. The
    // error names the start of the value, not the place where the data ran out.
    b.insert(b.end(), {4, 1, 2});
    cases.push_back({"ends inside an int32", b,
                     "ends inside an integer (4 bytes needed, 2 left) at byte offset 23"});
  }
  {
    Bytes b = Header();
    b.push_back(0);
    cases.push_back({"ends before the children", b, "ends inside an object's children"});
  }
  {
    Bytes b = Header();
    Short(b, "Left");
    // Here the type byte itself is at fault, so the offset is 22.
    b.push_back(42);
    cases.push_back({"unknown type byte", b, "unknown value type 42 at byte offset 22"});
  }
  {
    Bytes b = Header();
    Short(b, "Lines");
    // The length is 0x7FFFFFF0, or 2147483632, still positive as a signed 32-bit number. It has to
    // be refused by comparing it with the 2 bytes left.
    b.insert(b.end(), {12, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b'});
    cases.push_back(
        {"huge length", b,
         "length 2147483632 of a long string exceeds the 2 bytes left at byte offset 24"});
  }
  {
    Bytes b = Header();
    Short(b, "Data");
    // All ones is -1 as a signed 32-bit length.
    b.insert(b.end(), {10, 0xFF, 0xFF, 0xFF, 0xFF});
    cases.push_back({"negative length", b, "negative length of binary data at byte offset 23"});
  }
  {
    Bytes b = Header();
    Short(b, "Text");
    // The count is 0x40000000 units, or 0x80000000 bytes, which no longer fits a signed 32-bit
    // number. The size in bytes must not wrap round and pass the check.
    b.insert(b.end(), {18, 0x00, 0x00, 0x00, 0x40, 'a', 0});
    cases.push_back(
        {"wide count beyond the data", b, "exceeds the 2 bytes left at byte offset 23"});
  }
  {
    Bytes b = Header();
    Short(b, "Lists");
    // Each 1 opens a list inside the one before and none is closed, so the depth limit has to stop
    // the reader before the data runs out.
    for (int i = 0; i < 100; ++i) b.push_back(1);
    cases.push_back({"deeply nested lists", b, "nesting deeper than 64 levels"});
  }
  {
    Bytes b = Header();
    b.push_back(0);
    // Each panel ends its properties but not its children, so the next one is read as its child,
    // 80 levels down.
    for (int i = 0; i < 80; ++i) {
      Short(b, "TPanel");
      Short(b, "P");
      b.push_back(0);
    }
    cases.push_back({"deeply nested objects", b, "nesting deeper than 64 levels"});
  }
  {
    Bytes b = Header();
    // The two zeros at 17 and 18 complete the root, which leaves the byte at 19 over.
    b.insert(b.end(), {0, 0, 0xAB});
    cases.push_back(
        {"bytes after the root", b, "1 unexpected bytes after the root object at byte offset 19"});
  }
  {
    Bytes b = {'T', 'P', 'F', '0', 0, 0, 0, 0};
    cases.push_back({"empty class name", b, "empty class name at byte offset 4"});
  }
  {
    Bytes b = Header();
    Short(b, "Items");
    // Type 14 is at 23, and the first item has an index (2, 1: a one-byte integer 1) at 24 and 25.
    // The 7 at 26 stands where the item's list marker should be.
    b.insert(b.end(), {14, 2, 1, 7});
    cases.push_back({"collection item without a list marker", b,
                     "does not start with a list marker at byte offset 26"});
  }
  {
    Bytes b = Header();
    Short(b, "Name");
    // 0xC3 starts a two-byte sequence, but 0x28 is no continuation byte. The text starts at 27,
    // after the type byte at 22 and the four-byte count.
    b.insert(b.end(), {20, 2, 0, 0, 0, 0xC3, 0x28, 0, 0});
    cases.push_back({"malformed UTF-8", b, "malformed UTF-8 in a string at byte offset 27"});
  }
  {
    Bytes b = Header();
    Short(b, "Style");
    b.push_back(11);
    Short(b, "fsBold");
    cases.push_back({"unterminated set", b, "ends inside a set"});
  }
  {
    // The flag byte 0xF2 announces a position, but 6 at offset 5 is the type of a string.
    Bytes b = {'T', 'P', 'F', '0', 0xF2, 6, 1, 'A', 0, 0, 0};
    cases.push_back({"child position that is not an integer", b,
                     "the object's position is not an integer at byte offset 5"});
  }
  {
    // The high half of 0xF8 marks a prefix and the low half holds the flags, here 8.
    Bytes b = {'T', 'P', 'F', '0', 0xF8, 6, 'T', 'F', 'o', 'r', 'm', '1', 0, 0, 0};
    cases.push_back({"unknown object flag", b, "unknown object flags 8 at byte offset 4"});
  }
  return cases;
}

TEST(FormStream, CorruptStreamsRaiseReadErrorsNamingTheOffset) {
  for (const CorruptCase& c : CorruptCases()) {
    std::string message = ReadError(c.bytes);
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.what << ": got \"" << message << "\"";
    // Some of the expected texts leave the offset out, so its presence is checked for every case.
    EXPECT_NE(message.find("byte offset"), std::string::npos) << c.what;
  }
}

TEST(FormStream, EveryTruncationIsAReadErrorWithinTheData) {
  Bytes full = WriteStream(stream_samples::EveryValueType());
  for (size_t n = 0; n < full.size(); ++n) {
    // The copy holds just the first n bytes, so a read past the cut leaves the buffer instead of
    // quietly finding the rest of the full stream.
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    std::string message = ReadError(cut);
    size_t at = message.rfind("byte offset ");
    ASSERT_NE(at, std::string::npos) << "cut at " << n << ": " << message;
    // 12 is the length of "byte offset ". An offset equal to n is allowed: it is the end of the
    // cut data, where a missing byte would have been.
    EXPECT_LE(std::stoul(message.substr(at + 12)), n) << message;
  }
}

// Random bit flips and byte changes: each mutant parses or raises EReadError; anything else
// (a crash, another exception) fails. Run under the asan preset to catch stray reads.
TEST(FormStream, MutatedStreamsNeverCrash) {
  Bytes full = WriteStream(stream_samples::EveryValueType());
  // The fixed seed gives the same mutants on every run, so a failure can be repeated.
  std::mt19937 random(20261222);
  int parsed = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    Bytes mutant = full;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < edits; ++k) {
      // Edits may hit the same byte twice and undo each other, so a mutant can equal the original;
      // it then counts as parsed.
      size_t at = random() % mutant.size();
      if (random() % 2) {
        mutant[at] ^= static_cast<uint8_t>(1u << (random() % 8));
      } else {
        mutant[at] = static_cast<uint8_t>(random());
      }
    }
    try {
      ReadStream(mutant.data(), mutant.size());
      ++parsed;
    } catch (const EReadError&) {
      ++refused;
    }
  }
  // Both outcomes must occur, or the mutations would have exercised only one side of the reader.
  EXPECT_GT(refused, 0);
  EXPECT_GT(parsed, 0);
}

TEST(FormStream, WriterRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    Object tree;
  };
  std::vector<Case> cases;
  Object base;
  base.class_name = "TForm1";
  {
    Object o = base;
    o.class_name = "";
    cases.push_back({"empty class name", o});
  }
  {
    Object o = base;
    // The length is a single byte, so 255 is the most it can tell.
    o.name = std::string(256, 'n');
    cases.push_back({"name above 255 bytes", o});
  }
  {
    Object o = base;
    // kString holds one byte per character, and this one is U+30A8.
    o.properties.push_back({"Caption", Value::String(u"エ", ValueType::kString), 0});
    cases.push_back({"byte string above U+00FF", o});
  }
  {
    Object o = base;
    o.properties.push_back(
        {"Caption", Value::String(std::u16string(1, char16_t(0xD800)), ValueType::kUtf8String), 0});
    cases.push_back({"UTF-8 string holding an unpaired surrogate", o});
  }
  {
    Object o = base;
    o.properties.push_back({"Left", Value::Integer(300, ValueType::kInt8), 0});
    cases.push_back({"integer wider than its type", o});
  }
  {
    Object o = base;
    // An empty name is what ends a set, so as a member it would cut the set short when read back.
    o.properties.push_back({"Style", Value::Set({""}), 0});
    cases.push_back({"empty set member", o});
  }
  {
    Object o = base;
    o.properties.push_back({"N", Value::List({Value::Null(), Value::Integer(1)}), 0});
    cases.push_back({"Null inside a list", o});
  }
  {
    Object o = base;
    // The length byte would be 240, or 0xF0, which a reader takes for an object prefix without
    // flags.
    o.class_name = std::string(240, 'C');
    cases.push_back({"class name that reads as a prefix", o});
  }
  for (const Case& c : cases) {
    EXPECT_THROW(WriteStream(c.tree), forms::EFilerError) << c.what;
  }
}

// Streams that read are written back byte for byte, including what a tree built by hand would
// never choose.
TEST(FormStream, WhatReadsIsWrittenBackByteForByte) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = Header();
    Short(b, "S");
    // The bytes make 0x7F800001: exponent all ones, quiet bit clear. Passing the value through a
    // double can set the quiet bit, and 0x80 would come back as 0xC0, so the original bits have to
    // survive reading.
    b.insert(b.end(), {15, 0x01, 0x00, 0x80, 0x7F});  // a signalling NaN
    b.insert(b.end(), {0, 0});
    cases.push_back({"signalling NaN single", b});
  }
  {
    // 0xF0 carries no flags and could be left out, so the tree must remember that it was there.
    Bytes b = {'T', 'P', 'F', '0', 0xF0};
    Short(b, "TForm1");
    Short(b, "Form1");
    b.insert(b.end(), {0, 0});
    cases.push_back({"prefix without flags", b});
  }
  for (uint8_t flags : {0x00, 0x01}) {
    Bytes b = {'T', 'P', 'F', '0', static_cast<uint8_t>(0xF0 | flags)};
    // The names are 240 and 255 bytes long, giving the length bytes 0xF0 and 0xFF. After a prefix
    // such a byte must be read as a length, not as a second prefix.
    Short(b, std::string(240 + 15 * flags, 'C'));
    Short(b, "");
    b.insert(b.end(), {0, 0});
    cases.push_back({"prefix and a class name of 240 bytes or more", b});
  }
  for (const Case& c : cases) {
    Object tree = ReadStream(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(WriteStream(tree), c.bytes) << c.what;
  }
}

}  // namespace
