// formconv's text form: round trips in both directions and the errors it reports.
#include "form_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "forms/stream/form_stream.h"
#include "stream_samples.h"

namespace {

using formconv::ParseTextForm;
using formconv::PrintTextForm;
using formconv::TextFormError;
using forms::stream::Object;
using forms::stream::ValueType;

// Binary mode and istreambuf_iterator keep each byte, whitespace and line ends included, so the
// tests can compare whole files exactly. A file that does not open records a non-fatal failure and
// yields an empty string, so the caller carries on.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs all four steps: text to tree, tree to bytes, bytes to tree, tree to text. Equality with the
// input therefore holds only for text already in the printer's own layout; comments or other
// spacing would not come back.
std::string TextToBinaryToText(const std::string& text) {
  std::vector<uint8_t> bytes = forms::stream::WriteStream(ParseTextForm(text, "test.form"));
  return PrintTextForm(forms::stream::ReadStream(bytes.data(), bytes.size()));
}

TEST(FormText, ProgramFormSurvivesTextToBinaryToText) {
  std::filesystem::path form = std::filesystem::path(ENUMCHECK_SOURCE_DIR) / "ui" / "Unit1.form";
  // GTEST_SKIP leaves the test at once, so a source tree without this form counts as skipped
  // rather than failed in ReadFile.
  if (!std::filesystem::exists(form)) GTEST_SKIP() << form << " is not written yet";
  std::string text = ReadFile(form);
  EXPECT_EQ(TextToBinaryToText(text), text);
}

TEST(FormText, SampleFormSurvivesTextToBinaryToText) {
  std::string text = ReadFile(std::filesystem::path(TEST_DATA_DIR) / "sample.form");
  EXPECT_EQ(TextToBinaryToText(text), text);
}

// The text does not spell out these types, so the parser has to choose them from the literals. A
// round trip alone would not notice a wrong choice that prints the same way, hence the direct look
// at the tree.
TEST(FormText, SampleFormStoresTheExpectedTypes) {
  Object root =
      ParseTextForm(ReadFile(std::filesystem::path(TEST_DATA_DIR) / "sample.form"), "sample.form");
  EXPECT_EQ(root.class_name, "TForm1");
  EXPECT_EQ(root.name, "Form1");
  struct Expect {
    const char* property;
    ValueType type;
  };
  for (const Expect& e :
       {Expect{"Left", ValueType::kInt16}, Expect{"Font.Height", ValueType::kInt8},
        Expect{"Caption", ValueType::kString}, Expect{"BorderIcons", ValueType::kSet},
        Expect{"Font.Style", ValueType::kSet}, Expect{"OldCreateOrder", ValueType::kFalse},
        Expect{"Color", ValueType::kIdent}}) {
    // A dotted name such as Font.Height is one property name here, looked up whole and not through
    // a nested object.
    const forms::stream::Property* p = root.Find(e.property);
    ASSERT_NE(p, nullptr) << e.property;
    EXPECT_EQ(p->value.type, e.type) << e.property;
  }
  // The fatal assertion guards the index below: children[1] is read only once three children are
  // known to exist.
  ASSERT_EQ(root.children.size(), 3u);
  const forms::stream::Property* text = root.children[1].Find("Text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->value.type, ValueType::kWString);
  EXPECT_EQ(text->value.text, u"エディット");
}

TEST(FormText, EveryValueTypeSurvivesBinaryToTextToBinary) {
  std::vector<uint8_t> bytes = forms::stream::WriteStream(stream_samples::EveryValueType());
  std::string text = PrintTextForm(forms::stream::ReadStream(bytes.data(), bytes.size()));
  // Comparing bytes rather than trees also catches a value that kept its number but changed its
  // stored type, such as a 5 held as Int32 coming back as Int8.
  EXPECT_EQ(forms::stream::WriteStream(ParseTextForm(text, "every.form")), bytes) << text;
  // What --to-text writes is canonical: it reads back to itself.
  EXPECT_EQ(TextToBinaryToText(text), text);
}

// Odd but valid streams keep their exact bytes through the text form.
TEST(FormText, OddStreamsSurviveBinaryToTextToBinary) {
  struct Case {
    const char* what;
    std::string stream;
    const char* text;
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes, which would end a plain C string. The NaN prints
  // its four bytes in stream order, 01 00 80 7F, because going through a double could change its
  // bits. Empty brackets record a prefix that carries no flags. In the last case the first 0xF0 is
  // the prefix and the second is the length 240, so the two must not be confused.
  const Case cases[] = {
      {"signalling NaN single", "TPF0\x06TForm1\x00\x01S\x0F\x01\x00\x80\x7F\x00\x00"s,
       "S = Single($0100807F)\n"},
      {"prefix without flags", "TPF0\xF0\x06TForm1\x00\x00\x00"s, "object TForm1 []\n"},
      {"prefix and a 240-byte class name",
       "TPF0\xF0\xF0"s + std::string(240, 'C') + "\x00\x00\x00"s, " []\n"},
  };
  for (const Case& c : cases) {
    std::string text = PrintTextForm(forms::stream::ReadStream(c.stream.data(), c.stream.size()));
    EXPECT_NE(text.find(c.text), std::string::npos) << c.what << ":\n" << text;
    std::vector<uint8_t> back = forms::stream::WriteStream(ParseTextForm(text, "odd.form"));
    EXPECT_EQ(std::string(back.begin(), back.end()), c.stream) << c.what << ":\n" << text;
  }
}

// A value prints bare when its literal alone leads back to its type, as 1.5 does for Extended.
// Otherwise the kind is named: 5 would fit a smaller type than Int32, and the identifier end would
// read as the keyword if it were not quoted.
TEST(FormText, WritesNonCanonicalKindsOut) {
  std::vector<uint8_t> bytes = forms::stream::WriteStream(stream_samples::EveryValueType());
  std::string text = PrintTextForm(forms::stream::ReadStream(bytes.data(), bytes.size()));
  for (const char* expected :
       {"WideInt = Int32(5)\n", "AsciiWide = WideString('Form1')\n", "Latin1 = String('caf'#233)\n",
        "OddExtended = Extended($0100000000000080FF3F)\n", "Currency = Currency(-12.3456)\n",
        "OddIdent = Ident('end')\n", "Caption = 'it''s ''quoted'''#13#10\n", "Extended = 1.5\n",
        "inherited Panel1: TPanel [2]\n", "inline TEdit\n", "item [Int32(4)]\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
}

TEST(FormText, ParseErrorsNameLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Positions are 1-based and point at the token that was refused, which may be on a later line:
  // the empty value after "Left =" is reported at the "end" in 3:1. Columns count characters, not
  // bytes: in the set case the three-byte エ takes one column, which puts the "]" at 18 instead of
  // 20.
  const Case cases[] = {
      {"object Form1: TForm1\n  Left = \nend\n", "bad.form:3:1: expected a value"},
      {"object Form1: TForm1\n  Left 489\nend\n", "bad.form:2:8: expected '=' after the property"},
      {"object Form1: TForm1\n  Caption = 'Form1\nend\n", "bad.form:2:13: unterminated string"},
      {"object Form1: TForm1\n  Caption = 'a\xFFz'\nend\n",
       "bad.form:2:13: the string is not valid UTF-8"},
      {"object Form1: TForm1\n  Left = 99999999999999999999\nend\n",
       "bad.form:2:10: integer out of range"},
      {"object Form1: TForm1\n  Left = 1\n", "bad.form:3:1: missing 'end' of the object"},
      {"thing Form1: TForm1\nend\n", "bad.form:1:1: expected 'object'"},
      {"object Form1: TForm1\n  X = Int8(300)\nend\n", "bad.form:2:12: value does not fit Int8"},
      {"object Form1: TForm1\n  X = Bogus(1)\nend\n", "bad.form:2:7: unknown value kind 'Bogus'"},
      {"object Form1: TForm1\n  X = {0A1}\nend\n", "bad.form:2:8: odd number of hex digits"},
      {"object Form1: TForm1\n  X = 'エ' Y = [a,]\nend\n", "bad.form:2:18: expected a set member"},
      {"object Form1: TForm1\nend\nend\n", "bad.form:3:1: unexpected text after the final 'end'"},
  };
  for (const Case& c : cases) {
    try {
      ParseTextForm(c.text, "bad.form");
      ADD_FAILURE() << "no error for:\n" << c.text;
    } catch (const TextFormError& e) {
      // Only TextFormError is caught; an exception of another type escapes and fails the test. The
      // search is for a substring, so text around the message is allowed.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << "expected \"" << c.message << "\", got \"" << e.what() << "\"";
    }
  }
}

TEST(FormText, AcceptsCharacterEscapesAndComments) {
  Object root = ParseTextForm(
      "// a comment\nobject Form1: TForm1\n  Caption = #12456'ディ'#12483#12488  // "
      "trailing\nend\n",
      "t.form");
  ASSERT_EQ(root.properties.size(), 1u);
  // Quoted pieces and # codes that touch form one string: #12456 is エ, #12483 is ッ and #12488 is
  // ト, around the quoted ディ.
  EXPECT_EQ(root.properties[0].value.text, u"エディット");
  EXPECT_EQ(root.properties[0].value.type, ValueType::kWString);
}

// Random edits of a valid text: each parses or raises TextFormError, nothing else. Run under the
// asan preset to catch stray reads.
TEST(FormText, MutatedTextNeverCrashes) {
  std::vector<uint8_t> bytes = forms::stream::WriteStream(stream_samples::EveryValueType());
  std::string text = PrintTextForm(forms::stream::ReadStream(bytes.data(), bytes.size()));
  static const char kAlphabet[] = "'#()[]{}<>=:,.-+$ \n0123456789abcdefxyzEND";
  // The fixed seed gives the same mutants on every run, so a failure can be repeated.
  std::mt19937 random(1222);
  int refused = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string mutant = text;
    for (int k = 0; k < 3; ++k) {
      size_t at = random() % mutant.size();
      switch (random() % 3) {
        case 0:
          // The "- 1" leaves out the terminating zero of the array, so no NUL is ever inserted.
          mutant[at] = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
          break;
        case 1:
          mutant.erase(at, 1 + random() % 8);
          break;
        default:
          mutant.resize(at);
      }
      // Truncating at position 0 empties the text, and the next edit would then take a remainder
      // by zero. One character keeps the size above zero.
      if (mutant.empty()) mutant = "o";
    }
    try {
      ParseTextForm(mutant, "mutant.form");
    } catch (const TextFormError&) {
      ++refused;
    }
  }
  // Guards the test itself: if no mutant were refused, the edits would not be reaching the error
  // paths.
  EXPECT_GT(refused, 0);
}

// The command line tool itself: converts both ways and fails with a message and exit code 1.
TEST(FormConv, ConvertsFilesAndReportsErrors) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("formconv_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path sample = fs::path(TEST_DATA_DIR) / "sample.form";
  std::string tool = FORMCONV_PATH;
  // Each run overwrites err.txt, so the messages must be read before the next call.
  auto run = [&](const std::string& args) {
    return std::system((tool + " " + args + " 2>" + (dir / "err.txt").string()).c_str());
  };
  ASSERT_EQ(run("--to-binary " + sample.string() + " " + (dir / "s.bin").string()), 0);
  ASSERT_EQ(run("--to-text " + (dir / "s.bin").string() + " " + (dir / "s.form").string()), 0);
  EXPECT_EQ(ReadFile(dir / "s.form"), ReadFile(sample));
  EXPECT_TRUE(forms::stream::HasSignature(ReadFile(dir / "s.bin").data(), 4));

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool opens it. The text ends after its second line, which puts the error at 3:1.
  std::ofstream(dir / "bad.form") << "object Form1: TForm1\n  Left = \n";
  EXPECT_NE(run("--to-binary " + (dir / "bad.form").string() + " " + (dir / "bad.bin").string()),
            0);
  EXPECT_NE(ReadFile(dir / "err.txt").find("bad.form:3:1:"), std::string::npos);
  // A failed conversion must not leave an output file that a later step could take for a good one.
  EXPECT_FALSE(fs::exists(dir / "bad.bin"));

  // A text that parses but that a stream cannot hold fails too, instead of writing a stream
  // that does not read back.
  std::ofstream(dir / "null.form") << "object Form1: TForm1\n  N = (Null 1)\nend\n";
  EXPECT_NE(run("--to-binary " + (dir / "null.form").string() + " " + (dir / "null.bin").string()),
            0);
  EXPECT_NE(ReadFile(dir / "err.txt").find("\"N\" holds Null"), std::string::npos)
      << ReadFile(dir / "err.txt");
  EXPECT_FALSE(fs::exists(dir / "null.bin"));
  fs::remove_all(dir);
}

}  // namespace
