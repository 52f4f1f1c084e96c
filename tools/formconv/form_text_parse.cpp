// Parsing: the text form into the object tree, with errors that name the line and column.
#include "form_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "form_text_names.h"
#include "utf.h"

namespace formconv {
namespace {

using detail::EqualsIgnoreCase;
using detail::IsIdentChar;
using detail::IsIdentStart;
using detail::IsReserved;
using forms::stream::CollectionItem;
using forms::stream::Object;
using forms::stream::Property;
using forms::stream::Value;
using forms::stream::ValueType;

// Byte 0 becomes the lowest eight bits, so the result does not depend on the host's byte order.
// The bytes 00 00 80 3F give 0x3F800000, the bits of the float 1.0. The shift 8 * i must stay
// below 64, so N can be at most 8.
template <size_t N>
uint64_t LittleEndian(const std::array<uint8_t, N>& b) {
  uint64_t v = 0;
  for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return v;
}

// A recursive descent parser over one cursor, pos_. ParseObject reads the header, then
// ParseProperties, whose values go through ParseValue, then calls itself for each child. Errors
// leave by exception from FailAt, so no method returns a failure state and no partial tree reaches
// the caller. Use one Parser for one text, since nothing resets pos_.
class Parser {
 public:
  // Both arguments are kept as views, so the text and the file name must outlive the parser.
  Parser(std::string_view text, std::string_view file_name) : text_(text), file_(file_name) {}

  // The root counts as depth 1. White space and comments may follow its final `end`, but a second
  // object there is an error.
  Object ParseRoot() {
    SkipSpace();
    Object root = ParseObject(1);
    SkipSpace();
    if (pos_ != text_.size()) Fail("unexpected text after the final 'end'");
    return root;
  }

 private:
  // ---- Errors and the cursor.

  [[noreturn]] void Fail(const std::string& what) const { FailAt(what, pos_); }

  // Columns count characters, not bytes.
  [[noreturn]] void FailAt(const std::string& what, size_t at) const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw TextFormError(std::string(file_) + ":" + std::to_string(line) + ":" +
                        std::to_string(column) + ": " + what);
  }

  // Called before each nested object, list or collection is read, which bounds the recursion and
  // so the stack use on deeply nested input. A depth equal to kMaxDepth is still accepted.
  void CheckDepth(int depth) const {
    if (depth > forms::stream::kMaxDepth) {
      Fail("nesting deeper than " + std::to_string(forms::stream::kMaxDepth) + " levels");
    }
  }

  // Skips white space and `//` comments in any mix. A comment stops at its newline, which the next
  // round of the loop consumes. A single `/` is left in place for the caller to reject. String
  // literals are read without this method, so `//` inside quotes stays text.
  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Returns NUL at the end of the text, which matches no character the grammar looks for, so
  // callers can compare the result without a bounds check of their own.
  char PeekChar() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  void Expect(char c, const char* context) {
    SkipSpace();
    if (PeekChar() != c) Fail(std::string("expected '") + c + "' " + context);
    ++pos_;
  }

  // ---- Words and names.

  // A word of identifier characters and dots (dots only when `dotted`), without skipping.
  std::string_view Word(bool dotted) {
    // Returns an empty view and leaves the cursor alone when no word starts here. Otherwise the
    // view points into text_, and callers that keep the word copy it.
    size_t start = pos_;
    if (!IsIdentStart(PeekChar())) return {};
    while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || (dotted && text_[pos_] == '.'))) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Looks ahead without consuming the word, though the white space before it stays skipped. The
  // match is exact and in lower case for the structural words. Since dots are not read, `end.x`
  // looks like `end` here, and such a property name has to be quoted.
  bool PeekWord(std::string_view word) {
    SkipSpace();
    size_t save = pos_;
    std::string_view w = Word(false);
    pos_ = save;
    return w == word;
  }

  void ExpectWord(std::string_view word, const char* context) {
    SkipSpace();
    // Word moves the cursor even when the word is the wrong one, so the offset is saved first and
    // the error points at the word's start.
    size_t at = pos_;
    if (Word(false) != word) FailAt("expected '" + std::string(word) + "' " + context, at);
  }

  // Names: plain identifiers, or string literals whose units are bytes.
  std::string ParseName(bool dotted, const char* what) {
    SkipSpace();
    size_t at = pos_;
    char c = PeekChar();
    // A literal begins with a quote or a # escape. The quoted form carries names that are not
    // plain words, including empty ones, so callers that need a non-empty name check for it
    // themselves.
    if (c == '\'' || c == '#') {
      std::u16string text = ParseLiteral();
      return ToBytes(text, at, what);
    }
    std::string_view w = Word(dotted);
    if (w.empty()) FailAt(std::string("expected ") + what, at);
    return std::string(w);
  }

  // Each UTF-16 unit becomes one byte with the same number, not UTF-8: é (U+00E9) gives the single
  // byte E9. The offset `at` is where the literal began, because the cursor is already past it.
  std::string ToBytes(const std::u16string& text, size_t at, const char* what) const {
    std::string bytes;
    for (char16_t u : text) {
      if (u > 0xFF) FailAt(std::string(what) + " holds a character above #255", at);
      bytes.push_back(static_cast<char>(u));
    }
    return bytes;
  }

  // ---- Literals.

  // A string literal: quoted parts and #N escapes, side by side.
  std::u16string ParseLiteral() {
    std::u16string out;
    // `any` turns true after the first part, which separates an empty literal such as '' from no
    // literal at all. White space is not skipped between parts, so 'ab'#13#10'cd' is one string of
    // six units, while 'ab' 'cd' in a list is two strings.
    for (bool any = false;; any = true) {
      char c = PeekChar();
      if (c == '\'') {
        out += ParseQuotedPart();
      } else if (c == '#') {
        out.push_back(ParseEscape());
      } else {
        if (!any) Fail("expected a string");
        return out;
      }
    }
  }

  // 'text' with '' for a quote, on one line, in UTF-8.
  std::u16string ParseQuotedPart() {
    // `start` is the first byte after the opening quote, so start - 1 in the errors below points
    // at the quote itself.
    size_t start = ++pos_;
    std::string utf8;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') FailAt("unterminated string", start - 1);
      if (text_[pos_] == '\'') {
        // A doubled quote has to be tested before the closing one. For '''' the opening quote is
        // followed by a pair that adds one quote, and the fourth ends the string.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
          utf8 += '\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      utf8 += text_[pos_++];
    }
    // The part is collected as bytes and converted in one go, because a character can span several
    // bytes. A character outside the basic plane becomes two UTF-16 units.
    std::u16string part;
    if (!utf::TryUtf8ToUtf16(utf8, &part, nullptr)) {
      FailAt("the string is not valid UTF-8", start - 1);
    }
    return part;
  }

  // #N: the UTF-16 code unit N.
  char16_t ParseEscape() {
    size_t at = pos_++;
    uint32_t code = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      code = code * 10 + static_cast<uint32_t>(text_[pos_++] - '0');
      // Tested after each digit, so `code` cannot overflow: #65535 passes, and #65536 fails on its
      // last digit.
      if (++digits > 5 || code > 0xFFFF) FailAt("character escape above #65535", at);
    }
    if (digits == 0) FailAt("expected digits after '#'", at);
    // Surrogates are accepted one by one, so #55357#56832 forms a pair and a lone half can be
    // written as well.
    return static_cast<char16_t>(code);
  }

  int64_t ParseIntegerLiteral() {
    SkipSpace();
    size_t at = pos_;
    size_t end = pos_;
    if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    int64_t v = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    const char* first = text_.data() + pos_ + (PeekChar() == '+' ? 1 : 0);
    auto r = std::from_chars(first, text_.data() + end, v);
    // The end pointer must match the token's end, so a sign without digits or an empty token is an
    // error. The cursor moves only after success.
    if (end == pos_ || r.ec != std::errc() || r.ptr != text_.data() + end) {
      FailAt(
          r.ec == std::errc::result_out_of_range ? "integer out of range" : "expected an integer",
          at);
    }
    pos_ = end;
    return v;
  }

  // The extent of a number token starting at pos_, and whether it is a float.
  size_t NumberEnd(bool* is_float) const {
    size_t end = pos_;
    *is_float = false;
    if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
    while (end < text_.size()) {
      char c = text_[end];
      if (c >= '0' && c <= '9') {
        ++end;
      } else if (c == '.' || c == 'e' || c == 'E') {
        *is_float = true;
        ++end;
        // A sign belongs to the number only at its start or right after the exponent letter.
        // `1e-5` is one token, while `1-5` ends after the 1.
        if ((c == 'e' || c == 'E') && end < text_.size() &&
            (text_[end] == '-' || text_[end] == '+')) {
          ++end;
        }
      } else {
        break;
      }
    }
    return end;
  }

  // T is the type that from_chars rounds to, so a Single is rounded once from the decimal text
  // rather than first to double and then to float. A value out of T's range is reported as an
  // error.
  template <typename T>
  T ParseFloatLiteral() {
    SkipSpace();
    size_t at = pos_;
    bool is_float;
    size_t end = NumberEnd(&is_float);
    T v{};
    const char* first = text_.data() + pos_ + (PeekChar() == '+' ? 1 : 0);
    auto r = std::from_chars(first, text_.data() + end, v);
    if (r.ec != std::errc() || r.ptr != text_.data() + end || end == pos_) {
      FailAt("expected a number", at);
    }
    pos_ = end;
    return v;
  }

  // Hex digits, white space between them ignored when `count_or_zero` is 0 (binary data), else
  // exactly that many bytes (a float's raw bytes).
  std::vector<uint8_t> ParseHexBytes(size_t count_or_zero) {
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair until the second arrives, or -1 between bytes. For `41`,
    // high is 4 and the next digit gives 4 << 4 | 1, which is 0x41. In binary data white space may
    // even split a pair.
    int high = -1;
    size_t at = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
      if (digit < 0) {
        if (count_or_zero == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
          ++pos_;
          continue;
        }
        break;
      }
      ++pos_;
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    // A leftover first digit is an error rather than a byte padded with zero.
    if (high >= 0) FailAt("odd number of hex digits", at);
    if (count_or_zero != 0 && bytes.size() != count_or_zero) {
      FailAt("expected " + std::to_string(count_or_zero * 2) + " hex digits", at);
    }
    return bytes;
  }

  // `$` followed by the value's bytes in stream order.
  template <size_t N>
  std::optional<std::array<uint8_t, N>> MaybeRawBytes() {
    SkipSpace();
    if (PeekChar() != '$') return std::nullopt;
    ++pos_;
    std::vector<uint8_t> bytes = ParseHexBytes(N);
    std::array<uint8_t, N> out{};
    // ParseHexBytes(N) has thrown unless it read exactly N bytes, so the copy stays inside both
    // buffers.
    std::memcpy(out.data(), bytes.data(), N);
    return out;
  }

  // An amount with up to 4 decimals, in ten-thousandths, without going through a float.
  int64_t ParseCurrency() {
    SkipSpace();
    size_t at = pos_;
    bool negative = false;
    // The sign is kept apart from the digits, because the whole part of -0.5 is zero and could not
    // carry it.
    if (PeekChar() == '-' || PeekChar() == '+') negative = text_[pos_++] == '-';
    uint64_t whole = 0, fraction = 0;
    int whole_digits = 0, fraction_digits = 0;
    while (PeekChar() >= '0' && PeekChar() <= '9') {
      whole = whole * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
      if (++whole_digits > 15) FailAt("currency out of range", at);
    }
    if (PeekChar() == '.') {
      ++pos_;
      while (PeekChar() >= '0' && PeekChar() <= '9') {
        if (++fraction_digits > 4) FailAt("currency has more than 4 decimals", at);
        fraction = fraction * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
      }
    }
    // One side of the point may be empty, so `.5` and `5.` are both amounts, but a lone point or
    // sign is not.
    if (whole_digits == 0 && fraction_digits == 0) FailAt("expected a currency amount", at);
    // Pads the fraction to four digits. For 12.5 the fraction 5 becomes 5000, and 12 * 10000 +
    // 5000 gives 125000.
    for (int i = fraction_digits; i < 4; ++i) fraction *= 10;
    auto magnitude = static_cast<int64_t>(whole * 10000 + fraction);
    return negative ? -magnitude : magnitude;
  }

  // ---- Values.

  // The first character decides the kind of value; a word is a keyword, a Kind(...) or an
  // identifier.
  Value ParseValue(int depth) {
    // ParseWordValue relies on this skip, since it does not skip white space itself. The depth is
    // that of the enclosing object, item or list, and only lists and collections pass a deeper one
    // on.
    SkipSpace();
    char c = PeekChar();
    if (c == '\'' || c == '#') return Value::String(ParseLiteral());
    if (c == '-' || c == '+' || (c >= '0' && c <= '9')) return ParseNumber();
    if (c == '[') return ParseSet();
    if (c == '{') return ParseBinary();
    if (c == '(') return ParseList(depth);
    if (c == '<') return ParseCollection(depth);
    return ParseWordValue();
  }

  // An integer in the smallest type that holds it, or an extended.
  Value ParseNumber() {
    bool is_float;
    // Looks ahead for a point or an exponent, which alone decides the type: 1000 is an integer,
    // while 1e3 is an extended. The chosen method then reads the token again from the same place.
    NumberEnd(&is_float);
    if (is_float) return Value::Float(ParseFloatLiteral<double>(), ValueType::kExtended);
    return Value::Integer(ParseIntegerLiteral());
  }

  // Members are separated by commas. `[]` gives an empty set, and a trailing comma is an error
  // because ParseName then finds no member.
  Value ParseSet() {
    ++pos_;
    std::vector<std::string> members;
    SkipSpace();
    if (PeekChar() != ']') {
      for (;;) {
        members.push_back(ParseName(false, "a set member"));
        if (members.back().empty()) Fail("a set member cannot be empty");
        SkipSpace();
        if (PeekChar() == ',') {
          ++pos_;
          continue;
        }
        break;
      }
    }
    Expect(']', "to close the set");
    return Value::Set(std::move(members));
  }

  // `{}` gives empty data. ParseHexBytes stops at the first character that is neither a hex digit
  // nor white space, and Expect then requires that to be the brace.
  Value ParseBinary() {
    ++pos_;
    std::vector<uint8_t> bytes = ParseHexBytes(0);
    Expect('}', "to close the binary data");
    return Value::Binary(std::move(bytes));
  }

  // Items are separated by white space alone, without commas, and may be of mixed kinds. `()`
  // gives an empty list.
  Value ParseList(int depth) {
    CheckDepth(depth + 1);
    ++pos_;
    std::vector<Value> items;
    for (;;) {
      SkipSpace();
      if (PeekChar() == ')') break;
      // At the end of the text PeekChar returns NUL, so this test reports the unclosed list
      // instead of a missing value.
      if (pos_ >= text_.size()) Fail("expected ')' to close the list");
      items.push_back(ParseValue(depth + 1));
    }
    ++pos_;
    return Value::List(std::move(items));
  }

  // Needs no test for the end of the text: ParseCollectionItem then finds no `item`, and its
  // message also mentions the missing `>`.
  Value ParseCollection(int depth) {
    CheckDepth(depth + 1);
    ++pos_;
    std::vector<CollectionItem> items;
    for (;;) {
      SkipSpace();
      if (PeekChar() == '>') break;
      items.push_back(ParseCollectionItem(depth + 1));
    }
    ++pos_;
    return Value::Collection(std::move(items));
  }

  // `item [index]`, its properties, `end`.
  CollectionItem ParseCollectionItem(int depth) {
    CollectionItem item;
    ExpectWord("item", "or '>' in the collection");
    SkipSpace();
    if (PeekChar() == '[') {
      ++pos_;
      // ParseValue is used so that the index can also be written with its type, as in [Int32(3)].
      // The type is stored next to the number, so the written width is not lost.
      Value index = ParseValue(depth);
      if (!index.IsInteger()) Fail("an item's index must be an integer");
      item.index = index.integer;
      item.index_type = index.type;
      Expect(']', "to close the item's index");
    }
    item.properties = ParseProperties(depth, "item");
    // ParseProperties also stops at `object`, `inherited` and `inline`. Items have no child
    // objects, so those words are refused here.
    ExpectWord("end", "to close the item");
    return item;
  }

  Value ParseWordValue() {
    // The offset goes on to ParseTyped, which uses it to report an unknown kind at the word's
    // start.
    size_t at = pos_;
    std::string_view word = Word(true);
    // Structural words end a property list; as values they are written Ident('end').
    if (word.empty() ||
        (IsReserved(word) && !EqualsIgnoreCase(word, "True") && !EqualsIgnoreCase(word, "False") &&
         !EqualsIgnoreCase(word, "nil") && !EqualsIgnoreCase(word, "Null"))) {
      FailAt("expected a value", at);
    }
    // These four words match in any case, unlike the structural words and the kind names, which
    // must be spelled exactly.
    if (EqualsIgnoreCase(word, "True")) return Value::Bool(true);
    if (EqualsIgnoreCase(word, "False")) return Value::Bool(false);
    if (EqualsIgnoreCase(word, "nil")) return Value::Nil();
    if (EqualsIgnoreCase(word, "Null")) return Value::Null();
    // Kind(...) only with the parenthesis right after the word: in a list, an identifier may be
    // followed by a nested list.
    if (PeekChar() == '(') {
      ++pos_;
      return ParseTyped(word, at);
    }
    return Value::Ident(std::string(word));
  }

  // ---- Kind(...) values: the kind is written out when the stream's type is not the one that
  // the value's plain form implies. The opening parenthesis has been read.

  Value ParseTyped(std::string_view kind, size_t at) {
    // Each branch reads only what stands between the parentheses, and the closing one is checked
    // once for all of them at the end. A word followed directly by `(` that is not a known kind is
    // an error, never an identifier.
    Value v;
    if (kind == "Int8" || kind == "Int16" || kind == "Int32" || kind == "Int64") {
      v = ParseTypedInteger(kind);
    } else if (kind == "Extended") {
      v = ParseTypedExtended();
    } else if (kind == "Single") {
      v = ParseTypedSingle();
    } else if (kind == "Double" || kind == "Date") {
      v = ParseTypedDouble(kind == "Double" ? ValueType::kDouble : ValueType::kDate);
    } else if (kind == "Currency") {
      v = ParseTypedCurrency();
    } else if (kind == "String" || kind == "LongString" || kind == "WideString" ||
               kind == "Utf8String") {
      v = ParseTypedString(kind);
    } else if (kind == "Ident") {
      v.type = ValueType::kIdent;
      // ParseName accepts a quoted literal, which is how a reserved word or a name with unusual
      // characters becomes an identifier.
      v.identifier = ParseName(true, "an identifier");
    } else {
      FailAt("unknown value kind '" + std::string(kind) + "'", at);
    }
    Expect(')', "to close the value");
    return v;
  }

  Value ParseTypedInteger(std::string_view kind) {
    ValueType t = kind == "Int8"    ? ValueType::kInt8
                  : kind == "Int16" ? ValueType::kInt16
                  : kind == "Int32" ? ValueType::kInt32
                                    : ValueType::kInt64;
    size_t value_at = pos_;
    Value v = Value::Integer(ParseIntegerLiteral(), t);
    // The limit is one past the largest value: 1 << 7 is 128 for Int8, which allows -128 to 127.
    // Zero means no check, since ParseIntegerLiteral already keeps Int64 in range.
    int64_t limit = t == ValueType::kInt64 ? 0
                                           : int64_t{1} << (t == ValueType::kInt8    ? 7
                                                            : t == ValueType::kInt16 ? 15
                                                                                     : 31);
    if (limit && (v.integer < -limit || v.integer >= limit)) {
      FailAt("value does not fit " + std::string(kind), value_at);
    }
    return v;
  }

  // The raw form stores the ten bytes unchanged, so bits that a double cannot hold survive.
  // `number` is then only the double derived from them.
  Value ParseTypedExtended() {
    if (auto raw = MaybeRawBytes<10>()) {
      Value v;
      v.type = ValueType::kExtended;
      v.extended = *raw;
      v.number = forms::stream::ExtendedToDouble(*raw);
      return v;
    }
    return Value::Float(ParseFloatLiteral<double>(), ValueType::kExtended);
  }

  // The raw form goes in as bits, not as a converted number, so that the exact pattern is passed
  // on.
  Value ParseTypedSingle() {
    if (auto raw = MaybeRawBytes<4>()) {
      return Value::SingleFromBits(static_cast<uint32_t>(LittleEndian(*raw)));
    }
    return Value::Float(ParseFloatLiteral<float>(), ValueType::kSingle);
  }

  // Double and Date share the same eight-byte layout and differ only in the type tag. In raw form,
  // $000000000000F03F is 1.0.
  Value ParseTypedDouble(ValueType type) {
    Value v;
    v.type = type;
    if (auto raw = MaybeRawBytes<8>()) {
      v.number = std::bit_cast<double>(LittleEndian(*raw));
    } else {
      v.number = ParseFloatLiteral<double>();
    }
    return v;
  }

  // `integer` holds the exact amount in ten-thousandths, and `number` is a double derived from it.
  // For 12.5 they are 125000 and 12.5.
  Value ParseTypedCurrency() {
    Value v;
    v.type = ValueType::kCurrency;
    v.integer = ParseCurrency();
    v.number = static_cast<double>(v.integer) / 10000.0;
    return v;
  }

  // Byte strings must hold bytes, and a short one at most 255 of them.
  Value ParseTypedString(std::string_view kind) {
    SkipSpace();
    size_t text_at = pos_;
    Value v;
    v.type = kind == "String"       ? ValueType::kString
             : kind == "LongString" ? ValueType::kLString
             : kind == "WideString" ? ValueType::kWString
                                    : ValueType::kUtf8String;
    v.text = ParseLiteral();
    if (v.type == ValueType::kString || v.type == ValueType::kLString) {
      // Called only for its check, and the converted bytes are dropped. The text stays in UTF-16
      // units, one for each byte, which is why text.size() below is the length in bytes.
      ToBytes(v.text, text_at, "a byte string");
      if (v.type == ValueType::kString && v.text.size() > 255) {
        FailAt("String(...) holds more than 255 characters", text_at);
      }
    }
    return v;
  }

  // ---- Objects.

  // Properties until a line that starts with `end` or `object`/`inherited`/`inline`.
  std::vector<Property> ParseProperties(int depth, const char* owner) {
    std::vector<Property> props;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size()) Fail(std::string("missing 'end' of the ") + owner);
      // The stopping word is left unread, so the caller decides which words it accepts. This test
      // must come before ParseName, which would take `end` as a property name.
      if (PeekWord("end") || PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) {
        return props;
      }
      Property p;
      p.name = ParseName(true, "a property name");
      if (p.name.empty()) Fail("a property name cannot be empty");
      Expect('=', "after the property name");
      // A value has no terminator of its own. The next property starts wherever the value's syntax
      // ends, so line breaks between properties are not required.
      p.value = ParseValue(depth);
      props.push_back(std::move(p));
    }
  }

  // `object Name: Class [position]`, its properties, its children, `end`.
  Object ParseObject(int depth) {
    CheckDepth(depth);
    Object obj;
    SkipSpace();
    size_t at = pos_;
    obj.flags = ParseObjectPrefix(at);
    // The first name is ambiguous until the colon is seen: with one it is the object's name,
    // without one it is the class name and the object's name stays empty.
    std::string first = ParseName(false, "an object name or class name");
    SkipSpace();
    if (PeekChar() == ':') {
      ++pos_;
      obj.name = std::move(first);
      obj.class_name = ParseName(false, "a class name");
    } else {
      obj.class_name = std::move(first);
    }
    if (obj.class_name.empty()) FailAt("an object needs a class name", at);
    // This assigns to the object's flags with |=, so the prefix flags must already be set.
    ParseChildPosition(depth, &obj);
    obj.properties = ParseProperties(depth, "object");
    // All properties come before the first child. Once a child has been read, only another object
    // or `end` is accepted, and a property there fails with "expected 'object'".
    for (;;) {
      SkipSpace();
      if (PeekWord("end")) break;
      obj.children.push_back(ParseObject(depth + 1));
    }
    ExpectWord("end", "to close the object");
    return obj;
  }

  // `object`, `inherited`, `inline` or `inherited inline`, as the object's prefix flags.
  uint8_t ParseObjectPrefix(size_t at) {
    using forms::stream::kInherited;
    using forms::stream::kInline;
    std::string_view keyword = Word(false);
    if (keyword == "inherited") {
      // PeekWord leaves `inline` unread, so it is consumed below only when it is there. An
      // unquoted class named `inline` after `inherited` would be taken as the keyword.
      if (!PeekWord("inline")) return kInherited;
      SkipSpace();
      Word(false);
      return kInherited | kInline;
    }
    if (keyword == "inline") return kInline;
    if (keyword != "object") FailAt("expected 'object'", at);
    return 0;
  }

  // An optional `[N]` after the class name; `[]` is a prefix byte with no flags.
  void ParseChildPosition(int depth, Object* obj) {
    SkipSpace();
    if (PeekChar() != '[') return;
    ++pos_;
    SkipSpace();
    if (PeekChar() == ']') {
      ++pos_;
      // No flag records an empty pair of brackets, so it is noted separately to keep it distinct
      // from having no brackets.
      obj->prefixed = true;
      return;
    }
    Value position = ParseValue(depth);
    if (!position.IsInteger()) Fail("an object's position must be an integer");
    // Added to the flags rather than assigned, so `inherited` and `inline` are kept. As with an
    // item's index, the integer's type is stored beside its value.
    obj->flags |= forms::stream::kChildPos;
    obj->child_pos = position.integer;
    obj->child_pos_type = position.type;
    Expect(']', "to close the object's position");
  }

  std::string_view text_;
  std::string_view file_;
  // Byte offset of the next unread character, never beyond text_.size(). It moves back only in
  // PeekWord.
  size_t pos_ = 0;
};

}  // namespace

forms::stream::Object ParseTextForm(std::string_view text, std::string_view file_name) {
  // A UTF-8 byte order mark is dropped before parsing. It would otherwise be read as the start of
  // the first word and fail, and columns now start at the first real character.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return Parser(text, file_name).ParseRoot();
}

}  // namespace formconv
