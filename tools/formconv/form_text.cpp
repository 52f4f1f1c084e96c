/*
 * Converts a form between its object tree and a readable text, in both directions. Printer walks
 * the tree recursively and appends to one string; Parser is a recursive descent over the text with
 * a single position that moves forward. The two are mirror images: what Printer quotes, escapes or
 * wraps in Kind(...) is what Parser would otherwise read as something else, so a change to one
 * side usually needs its counterpart in the other. Values are written plainly when the plain form
 * implies their stored type, and with the type spelled out otherwise. Failures on either side
 * reach the caller as TextFormError.
 */
#include "form_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "forms/exceptions.h"
#include "utf.h"

namespace formconv {
namespace {

using forms::stream::CollectionItem;
using forms::stream::Object;
using forms::stream::Property;
using forms::stream::Value;
using forms::stream::ValueType;

// Words that a plain name or identifier cannot be; such names are written as quoted literals.
constexpr const char* kReserved[] = {"True",   "False",     "nil",    "Null", "end",
                                     "object", "inherited", "inline", "item"};

// Folds ASCII letters and nothing else, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Bytes of 0x80 and above fail these tests, so a name that holds them is written as a quoted
// literal.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// A dotted identifier such as Font.Style (dots only between parts when `dotted`).
bool IsPlainName(std::string_view s, bool dotted) {
  // part_start is true where a part must begin, at the start and after each dot. "Font.Style"
  // passes; "Font..Style" fails at the second dot, and "Font." fails at the end because a part is
  // still awaited.
  if (s.empty()) return false;
  bool part_start = true;
  for (char c : s) {
    if (part_start) {
      if (!IsIdentStart(c)) return false;
      part_start = false;
    } else if (c == '.' && dotted) {
      part_start = true;
    } else if (!IsIdentChar(c)) {
      return false;
    }
  }
  return !part_start;
}

bool IsReserved(std::string_view s) {
  // The first part decides, because the parser looks for structural words without their dots: an
  // unquoted "end.x" would be seen as the word "end". Without a dot, find gives npos and the whole
  // name is compared.
  s = s.substr(0, s.find('.'));
  for (const char* word : kReserved) {
    if (EqualsIgnoreCase(s, word)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Printing.

class Printer {
 public:
  // Moves the text out of the printer, so a Printer serves for one call.
  std::string Print(const Object& root) {
    PrintObject(root, 0);
    return std::move(out_);
  }

 private:
  void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }

  // A string literal: printable text verbatim, everything else as #N escapes.
  void Literal(std::u16string_view text) {
    // The parser wants at least one quoted part or escape, so an empty text still needs its pair
    // of quotes.
    if (text.empty()) {
      out_ += "''";
      return;
    }
    // True while a quoted part is open. Escapes stand outside the quotes, so a text of a, line
    // feed, b comes out as 'a'#10'b'.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      bool pair =
          utf::IsHighSurrogate(c) && i + 1 < text.size() && utf::IsLowSurrogate(text[i + 1]);
      // Half a surrogate pair has no valid UTF-8 form. As a #N escape the unit survives, since the
      // parser stores the number unchanged.
      bool lone_surrogate = !pair && (utf::IsHighSurrogate(c) || utf::IsLowSurrogate(c));
      if (c < 0x20 || c == 0x7F || lone_surrogate) {
        if (quoted) out_ += '\'';
        quoted = false;
        out_ += '#' + std::to_string(static_cast<unsigned>(c));
        continue;
      }
      if (!quoted) out_ += '\'';
      quoted = true;
      // A quote inside a quoted part is doubled; the parser takes two in a row as one character
      // and a single one as the end.
      if (c == '\'') {
        out_ += "''";
      } else {
        // A pair is converted in one step, since its two units make one UTF-8 sequence, and the
        // second unit is then skipped.
        out_ += utf::Utf16ToUtf8(text.substr(i, pair ? 2 : 1));
        if (pair) ++i;
      }
    }
    if (quoted) out_ += '\'';
  }

  // Byte-valued names and identifiers: units 0..255, non-ASCII ones escaped.
  void ByteLiteral(std::string_view bytes) {
    // Widens each byte to the unit of the same value. The cast through unsigned char matters:
    // where char is signed, byte 0xE9 would otherwise become 0xFFE9 instead of 0x00E9.
    std::u16string text;
    bool escape_high = false;
    for (char b : bytes) {
      auto u = static_cast<unsigned char>(b);
      text.push_back(static_cast<char16_t>(u));
      escape_high = escape_high || u >= 0x80;
    }
    if (!escape_high) {
      Literal(text);
      return;
    }
    // Units 0x80..0xFF are written as escapes so that they do not read back as UTF-8 text.
    bool quoted = false;
    for (char16_t c : text) {
      if (c < 0x20 || c >= 0x7F) {
        if (quoted) out_ += '\'';
        quoted = false;
        out_ += '#' + std::to_string(static_cast<unsigned>(c));
      } else {
        if (!quoted) out_ += '\'';
        quoted = true;
        out_ += c == '\'' ? "''" : std::string(1, static_cast<char>(c));
      }
    }
    if (quoted) out_ += '\'';
  }

  // Plain where the parser can read the name back as a bare word, quoted otherwise. A component
  // called end is written 'end', which the parser does not take for the closing word.
  void Name(std::string_view name, bool dotted) {
    if (IsPlainName(name, dotted) && !IsReserved(name)) {
      out_ += name;
    } else {
      ByteLiteral(name);
    }
  }

  static std::string Hex(const uint8_t* data, size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s += kDigits[data[i] >> 4];
      s += kDigits[data[i] & 15];
    }
    return s;
  }

  // to_chars without a precision gives the shortest digits that read back as the same double. A
  // result such as 3 gets ".0", because the parser takes a number without a point or exponent for
  // an integer. Callers pass finite values, as "inf" and "nan" would not read back.
  static std::string Shortest(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  // A separate float version keeps the digits short: 0.1f prints as 0.1, while widened to double
  // it would need many more digits to be exact.
  static std::string Shortest(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }

  static bool IsCanonicalInteger(const Value& v) {
    return Value::Integer(v.integer).type == v.type;
  }

  // The bare number is used when Value::Integer would choose the stored type by itself, or when
  // the type is kNull and there is none to preserve. Otherwise the width is spelled out, as in
  // Int32(5), so that reading the text restores the same type.
  void Integer(int64_t v, ValueType type) {
    if (type == ValueType::kNull || Value::Integer(v).type == type) {
      out_ += std::to_string(v);
      return;
    }
    out_ += type == ValueType::kInt8    ? "Int8("
            : type == ValueType::kInt16 ? "Int16("
            : type == ValueType::kInt32 ? "Int32("
                                        : "Int64(";
    out_ += std::to_string(v) + ")";
  }

  // level is the indentation of the line on which the value starts. Nested content goes one level
  // deeper, and the closing bracket returns to level.
  void PrintValue(const Value& v, int level) {
    switch (v.type) {
      case ValueType::kNull:
        out_ += "Null";
        break;
      case ValueType::kNil:
        out_ += "nil";
        break;
      case ValueType::kFalse:
        out_ += "False";
        break;
      case ValueType::kTrue:
        out_ += "True";
        break;
      case ValueType::kInt8:
      case ValueType::kInt16:
      case ValueType::kInt32:
      case ValueType::kInt64:
        Integer(v.integer, v.type);
        break;
      case ValueType::kExtended:
        // An extended value has more precision than a double. The decimal form is used when
        // converting the double back gives the same ten bytes; otherwise the bytes themselves are
        // written in hex, so nothing is lost.
        if (std::isfinite(v.number) && forms::stream::DoubleToExtended(v.number) == v.extended) {
          out_ += Shortest(v.number);
        } else {
          out_ += "Extended($" + Hex(v.extended.data(), v.extended.size()) + ")";
        }
        break;
      case ValueType::kSingle: {
        auto f = std::bit_cast<float>(v.single_bits);
        if (std::isfinite(f)) {
          out_ += "Single(" + Shortest(f) + ")";
        } else {
          // Infinities and NaNs are written as raw bytes, lowest first, which also keeps a NaN's
          // payload. Infinity, 0x7F800000, becomes Single($0000807F).
          uint32_t bits = v.single_bits;
          uint8_t b[4];
          for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
          out_ += "Single($" + Hex(b, 4) + ")";
        }
        break;
      }
      case ValueType::kDouble:
      case ValueType::kDate: {
        const char* kind = v.type == ValueType::kDouble ? "Double(" : "Date(";
        if (std::isfinite(v.number)) {
          out_ += kind + Shortest(v.number) + ")";
        } else {
          // Same scheme as for kSingle, with eight bytes.
          auto bits = std::bit_cast<uint64_t>(v.number);
          uint8_t b[8];
          for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
          out_ += kind + ("$" + Hex(b, 8)) + ")";
        }
        break;
      }
      case ValueType::kCurrency: {
        // The amount is an integer count of ten-thousandths. Negating in unsigned arithmetic also
        // works for the lowest int64 value, whose positive counterpart does not fit the signed
        // type.
        uint64_t magnitude =
            v.integer < 0 ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        std::string fraction = std::to_string(magnitude % 10000);
        // The remainder lost its leading zeros and must get them back before the trailing ones go:
        // 50 becomes "0050", then "005", and prints as 0.005. At least one decimal stays, so 10000
        // prints as 1.0.
        fraction.insert(0, 4 - fraction.size(), '0');
        while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
        // The sign is written separately because the whole part may be zero: -5000 prints as
        // Currency(-0.5).
        out_ += std::string("Currency(") + (v.integer < 0 ? "-" : "") +
                std::to_string(magnitude / 10000) + "." + fraction + ")";
        break;
      }
      case ValueType::kString:
      case ValueType::kLString:
      case ValueType::kWString:
      case ValueType::kUtf8String: {
        // As with integers, the type name is left out when Value::String would pick the stored
        // type for this text anyway.
        ValueType automatic = Value::String(v.text).type;
        if (automatic == v.type) {
          Literal(v.text);
          break;
        }
        out_ += v.type == ValueType::kString    ? "String("
                : v.type == ValueType::kLString ? "LongString("
                : v.type == ValueType::kWString ? "WideString("
                                                : "Utf8String(";
        if (v.type == ValueType::kString || v.type == ValueType::kLString) {
          std::string bytes;
          bool fits = true;
          // These two kinds hold bytes, so the text goes through ByteLiteral when each unit fits
          // in one.
          for (char16_t c : v.text) {
            fits = fits && c <= 0xFF;
            bytes.push_back(static_cast<char>(c));
          }
          if (fits) {
            ByteLiteral(bytes);
          } else {
            Literal(v.text);
          }
        } else {
          Literal(v.text);
        }
        out_ += ")";
        break;
      }
      case ValueType::kIdent:
        // A reserved or irregular identifier needs the Ident(...) wrapper: a bare True would come
        // back as a boolean, and a bare quoted literal as a string.
        if (IsPlainName(v.identifier, true) && !IsReserved(v.identifier)) {
          out_ += v.identifier;
        } else {
          out_ += "Ident(";
          ByteLiteral(v.identifier);
          out_ += ")";
        }
        break;
      case ValueType::kSet:
        out_ += "[";
        for (size_t i = 0; i < v.set.size(); ++i) {
          if (i) out_ += ", ";
          Name(v.set[i], false);
        }
        out_ += "]";
        break;
      case ValueType::kBinary:
        if (v.binary.empty()) {
          out_ += "{}";
          break;
        }
        out_ += "{\n";
        // Writes 32 bytes, or 64 digits, to a line; the last line takes the rest. The parser
        // ignores the line breaks and indentation between the braces.
        for (size_t i = 0; i < v.binary.size(); i += 32) {
          Indent(level + 1);
          out_ += Hex(v.binary.data() + i, std::min<size_t>(32, v.binary.size() - i)) + "\n";
        }
        Indent(level);
        out_ += "}";
        break;
      case ValueType::kList:
        if (v.list.empty()) {
          out_ += "()";
          break;
        }
        out_ += "(\n";
        // Elements stand on lines of their own without commas. The line break also keeps an
        // identifier apart from a nested list after it, whose parenthesis would otherwise make it
        // look like a Kind(...) value.
        for (const Value& e : v.list) {
          Indent(level + 1);
          PrintValue(e, level + 1);
          out_ += "\n";
        }
        Indent(level);
        out_ += ")";
        break;
      case ValueType::kCollection:
        if (v.items.empty()) {
          out_ += "<>";
          break;
        }
        out_ += "<\n";
        for (const CollectionItem& item : v.items) {
          Indent(level + 1);
          out_ += "item";
          // The index is optional and is printed with its own integer type, so both its value and
          // its stored width survive.
          if (item.index) {
            out_ += " [";
            Integer(*item.index, item.index_type);
            out_ += "]";
          }
          out_ += "\n";
          PrintProperties(item.properties, level + 2);
          Indent(level + 1);
          out_ += "end\n";
        }
        Indent(level);
        out_ += ">";
        break;
    }
  }

  // A property's value starts on the line of its name, so it gets the same level and its closing
  // bracket lines up with the name.
  void PrintProperties(const std::vector<Property>& props, int level) {
    for (const Property& p : props) {
      Indent(level);
      Name(p.name, true);
      out_ += " = ";
      PrintValue(p.value, level);
      out_ += "\n";
    }
  }

  void PrintObject(const Object& obj, int level) {
    using forms::stream::kChildPos;
    using forms::stream::kInherited;
    using forms::stream::kInline;
    Indent(level);
    // When both flags are set, "inherited" comes first, which is the order the parser expects.
    if ((obj.flags & kInherited) && (obj.flags & kInline)) {
      out_ += "inherited inline ";
    } else if (obj.flags & kInherited) {
      out_ += "inherited ";
    } else if (obj.flags & kInline) {
      out_ += "inline ";
    } else {
      out_ += "object ";
    }
    if (!obj.name.empty()) {
      Name(obj.name, false);
      out_ += ": ";
    }
    Name(obj.class_name, false);
    if (obj.flags & kChildPos) {
      out_ += " [";
      Integer(obj.child_pos, obj.child_pos_type);
      out_ += "]";
    } else if (obj.prefixed && obj.flags == 0) {
      out_ += " []";
    }
    out_ += "\n";
    // Properties must precede the children: the parser leaves its property loop at the first child
    // and does not go back to it.
    PrintProperties(obj.properties, level + 1);
    for (const Object& child : obj.children) PrintObject(child, level + 1);
    Indent(level);
    out_ += "end\n";
  }

  std::string out_;
};

// ---------------------------------------------------------------------------------------------
// Parsing.

class Parser {
 public:
  // Keeps views, not copies, so the text and the file name must outlive the parser.
  Parser(std::string_view text, std::string_view file_name) : text_(text), file_(file_name) {}

  Object ParseRoot() {
    SkipSpace();
    Object root = ParseObject(1);
    SkipSpace();
    // Skipping space first allows trailing blank lines and comments; anything else after the root
    // is an error.
    if (pos_ != text_.size()) Fail("unexpected text after the final 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { FailAt(what, pos_); }

  // Line and column are counted from the start of the text when an error occurs, so parsing itself
  // need not track them. UTF-8 continuation bytes (10xxxxxx) do not advance the column, so an
  // accented letter counts as one.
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

  // Line comments count as space and do not enter the tree, so they are gone after parsing and
  // printing. A single slash stops the skipping and is left for the caller to reject.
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

  // Gives a zero character at the end of the text, which matches no token, so callers can compare
  // without checking the length first.
  char PeekChar() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  void Expect(char c, const char* context) {
    SkipSpace();
    if (PeekChar() != c) Fail(std::string("expected '") + c + "' " + context);
    ++pos_;
  }

  // A word of identifier characters and dots (dots only when `dotted`), without skipping.
  std::string_view Word(bool dotted) {
    size_t start = pos_;
    if (!IsIdentStart(PeekChar())) return {};
    while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || (dotted && text_[pos_] == '.'))) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Looks ahead without consuming the word, though the space before it stays skipped. The whole
  // word is compared, with case, so "ending" does not count as "end". A quoted 'end' gives an
  // empty word and does not match either.
  bool PeekWord(std::string_view word) {
    SkipSpace();
    size_t save = pos_;
    std::string_view w = Word(false);
    pos_ = save;
    return w == word;
  }

  void ExpectWord(std::string_view word, const char* context) {
    SkipSpace();
    // Remembers the start so that the error points at the wrong word and not behind it.
    size_t at = pos_;
    if (Word(false) != word) FailAt("expected '" + std::string(word) + "' " + context, at);
  }

  // A string literal: quoted parts and #N escapes, side by side.
  std::u16string ParseLiteral() {
    std::u16string out;
    bool any = false;
    // Parts are joined when they touch, with no space skipped between them. In a list, 'a'#10 is
    // therefore one string, while 'a' #10 is two elements.
    for (;;) {
      char c = PeekChar();
      if (c == '\'') {
        size_t start = ++pos_;
        std::string utf8;
        for (;;) {
          // A line break ends the search for the closing quote, so a forgotten quote is reported
          // on its own line. A line feed inside a string has to be written as #10.
          if (pos_ >= text_.size() || text_[pos_] == '\n') FailAt("unterminated string", start - 1);
          if (text_[pos_] == '\'') {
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
        std::u16string part;
        // The part is gathered as bytes and converted in one go, because a character may span
        // several bytes. Escapes lie outside it and are not subject to the UTF-8 check.
        if (!utf::TryUtf8ToUtf16(utf8, &part, nullptr)) {
          FailAt("the string is not valid UTF-8", start - 1);
        }
        out += part;
      } else if (c == '#') {
        size_t at = pos_++;
        uint32_t code = 0;
        size_t digits = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
          code = code * 10 + static_cast<uint32_t>(text_[pos_++] - '0');
          // Checked after each digit, before code can overflow: five digits reach at most 99999.
          // #65535 passes, #65536 fails on its value, and #000010 on its sixth digit.
          if (++digits > 5 || code > 0xFFFF) FailAt("character escape above #65535", at);
        }
        if (digits == 0) FailAt("expected digits after '#'", at);
        out.push_back(static_cast<char16_t>(code));
      } else {
        // The first character that opens neither a quoted part nor an escape ends the literal and
        // is left for the caller.
        if (!any) Fail("expected a string");
        return out;
      }
      any = true;
    }
  }

  // Names: plain identifiers, or string literals whose units are bytes.
  std::string ParseName(bool dotted, const char* what) {
    // A quoted name may be empty, which a bare word cannot be, so callers that need a nonempty
    // name check the result themselves.
    SkipSpace();
    size_t at = pos_;
    char c = PeekChar();
    if (c == '\'' || c == '#') {
      std::u16string text = ParseLiteral();
      return ToBytes(text, at, what);
    }
    std::string_view w = Word(dotted);
    if (w.empty()) FailAt(std::string("expected ") + what, at);
    return std::string(w);
  }

  std::string ToBytes(const std::u16string& text, size_t at, const char* what) const {
    std::string bytes;
    // Each unit becomes one byte of the same value, the reverse of ByteLiteral, so #233 gives byte
    // 0xE9.
    for (char16_t u : text) {
      if (u > 0xFF) FailAt(std::string(what) + " holds a character above #255", at);
      bytes.push_back(static_cast<char>(u));
    }
    return bytes;
  }

  int64_t ParseIntegerLiteral() {
    SkipSpace();
    size_t at = pos_;
    size_t end = pos_;
    if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    int64_t v = 0;
    // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
    const char* first = text_.data() + pos_ + (PeekChar() == '+' ? 1 : 0);
    auto r = std::from_chars(first, text_.data() + end, v);
    // The conversion must use up the whole token. A lone sign has no digits and fails here too,
    // and a value outside int64 gets its own message.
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
    // Deliberately loose: it finds where the token ends, not whether it is well formed. "1.5.2" is
    // taken as one token, and ParseFloatLiteral then refuses it because from_chars stops after
    // 1.5. A sign is accepted directly after an exponent letter, as in 1e-5.
    while (end < text_.size()) {
      char c = text_[end];
      if (c >= '0' && c <= '9') {
        ++end;
      } else if (c == '.' || c == 'e' || c == 'E') {
        *is_float = true;
        ++end;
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

  template <typename T>
  T ParseFloatLiteral() {
    // T decides the rounding: a Single is read straight to float, so the digits that
    // Shortest(float) printed give back the same bits without passing through a double.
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

  // With a count, the digits must be contiguous and make exactly that many bytes. With 0, any
  // number of bytes is accepted and white space may stand between digits, as in a binary block
  // spread over lines.
  std::vector<uint8_t> ParseHexBytes(size_t count_or_zero) {
    std::vector<uint8_t> bytes;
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
      // high holds the first digit of a byte until the second arrives, with -1 meaning none is
      // waiting: "4F" sets 4, then pushes 0x4F. A digit left over at the end is an error.
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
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
    // ParseHexBytes throws unless it read exactly N bytes, so the copy below stays within both
    // buffers.
    std::vector<uint8_t> bytes = ParseHexBytes(N);
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), bytes.data(), N);
    return out;
  }

  template <size_t N>
  static uint64_t LittleEndian(const std::array<uint8_t, N>& b) {
    // Undoes the byte order that PrintValue writes: 00 00 80 7F gives 0x7F800000.
    uint64_t v = 0;
    for (size_t i = 0; i < N; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
  }

  // Works on integers throughout, because most decimal fractions have no exact binary form and a
  // detour through double could change the last digit.
  int64_t ParseCurrency() {
    SkipSpace();
    size_t at = pos_;
    // The sign is kept apart from the whole part, since in "-0.5" the whole part is 0 and could
    // not carry it.
    bool negative = false;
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
    if (whole_digits == 0 && fraction_digits == 0) FailAt("expected a currency amount", at);
    // Scales the decimals to ten-thousandths: for "1.5" the fraction 5 has one digit and becomes
    // 5000, which gives 15000 in all.
    for (int i = fraction_digits; i < 4; ++i) fraction *= 10;
    auto magnitude = static_cast<int64_t>(whole * 10000 + fraction);
    return negative ? -magnitude : magnitude;
  }

  // Kind(...) values: the kind is written out when the stream's type is not the one that the
  // value's plain form implies.
  Value ParseTyped(std::string_view kind, size_t at) {
    // Entered just after the opening parenthesis. Each kind reads its own content, and the closing
    // parenthesis is checked once at the end.
    Value v;
    if (kind == "Int8" || kind == "Int16" || kind == "Int32" || kind == "Int64") {
      ValueType t = kind == "Int8"    ? ValueType::kInt8
                    : kind == "Int16" ? ValueType::kInt16
                    : kind == "Int32" ? ValueType::kInt32
                                      : ValueType::kInt64;
      size_t value_at = pos_;
      v = Value::Integer(ParseIntegerLiteral(), t);
      // The limit is 2 to the power of the width less one: for Int8 it is 128, so -128 to 127
      // pass. For Int64 it is 0, meaning no check, because ParseIntegerLiteral has already refused
      // what does not fit.
      int64_t limit = t == ValueType::kInt64 ? 0
                                             : int64_t{1} << (t == ValueType::kInt8    ? 7
                                                              : t == ValueType::kInt16 ? 15
                                                                                       : 31);
      if (limit && (v.integer < -limit || v.integer >= limit)) {
        FailAt("value does not fit " + std::string(kind), value_at);
      }
    } else if (kind == "Extended") {
      if (auto raw = MaybeRawBytes<10>()) {
        v.type = ValueType::kExtended;
        // The ten bytes are kept as they are, and the double beside them is just the nearest view
        // of them; the printer compares the two to choose its form.
        v.extended = *raw;
        v.number = forms::stream::ExtendedToDouble(*raw);
      } else {
        v = Value::Float(ParseFloatLiteral<double>(), ValueType::kExtended);
      }
    } else if (kind == "Single") {
      if (auto raw = MaybeRawBytes<4>()) {
        v = Value::SingleFromBits(static_cast<uint32_t>(LittleEndian(*raw)));
      } else {
        v = Value::Float(ParseFloatLiteral<float>(), ValueType::kSingle);
      }
    } else if (kind == "Double" || kind == "Date") {
      v.type = kind == "Double" ? ValueType::kDouble : ValueType::kDate;
      if (auto raw = MaybeRawBytes<8>()) {
        v.number = std::bit_cast<double>(LittleEndian(*raw));
      } else {
        v.number = ParseFloatLiteral<double>();
      }
    } else if (kind == "Currency") {
      v.type = ValueType::kCurrency;
      v.integer = ParseCurrency();
      // The integer holds the exact amount; number is a floating-point copy of it.
      v.number = static_cast<double>(v.integer) / 10000.0;
    } else if (kind == "String" || kind == "LongString" || kind == "WideString" ||
               kind == "Utf8String") {
      SkipSpace();
      size_t text_at = pos_;
      v.type = kind == "String"       ? ValueType::kString
               : kind == "LongString" ? ValueType::kLString
               : kind == "WideString" ? ValueType::kWString
                                      : ValueType::kUtf8String;
      v.text = ParseLiteral();
      if (v.type == ValueType::kString || v.type == ValueType::kLString) {
        // Called for its check alone: it throws when a character does not fit in a byte. The text
        // itself stays in UTF-16.
        ToBytes(v.text, text_at, "a byte string");
        if (v.type == ValueType::kString && v.text.size() > 255) {
          FailAt("String(...) holds more than 255 characters", text_at);
        }
      }
    } else if (kind == "Ident") {
      v.type = ValueType::kIdent;
      v.identifier = ParseName(true, "an identifier");
    } else {
      FailAt("unknown value kind '" + std::string(kind) + "'", at);
    }
    Expect(')', "to close the value");
    return v;
  }

  void CheckDepth(int depth) const {
    // Limits the recursion, so deeply nested input ends in an error message and not in an
    // exhausted stack. The root object is level 1, and each child object, list or collection adds
    // one.
    if (depth > forms::stream::kMaxDepth) {
      Fail("nesting deeper than " + std::to_string(forms::stream::kMaxDepth) + " levels");
    }
  }

  Value ParseValue(int depth) {
    SkipSpace();
    size_t at = pos_;
    char c = PeekChar();
    if (c == '\'' || c == '#') return Value::String(ParseLiteral());
    if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
      bool is_float;
      // Only looks ahead; pos_ does not move, so the function chosen next reads the token from its
      // start.
      NumberEnd(&is_float);
      if (is_float) return Value::Float(ParseFloatLiteral<double>(), ValueType::kExtended);
      return Value::Integer(ParseIntegerLiteral());
    }
    if (c == '[') {
      ++pos_;
      std::vector<std::string> members;
      SkipSpace();
      if (PeekChar() != ']') {
        for (;;) {
          members.push_back(ParseName(false, "a set member"));
          // The quoted form '' gets through ParseName, so the empty member is caught here.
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
    if (c == '{') {
      ++pos_;
      std::vector<uint8_t> bytes = ParseHexBytes(0);
      Expect('}', "to close the binary data");
      return Value::Binary(std::move(bytes));
    }
    if (c == '(') {
      CheckDepth(depth + 1);
      ++pos_;
      std::vector<Value> items;
      for (;;) {
        SkipSpace();
        if (PeekChar() == ')') break;
        // At the end of the text PeekChar gives no parenthesis, so this check names the unclosed
        // list instead of complaining about a missing value.
        if (pos_ >= text_.size()) Fail("expected ')' to close the list");
        items.push_back(ParseValue(depth + 1));
      }
      ++pos_;
      return Value::List(std::move(items));
    }
    if (c == '<') {
      CheckDepth(depth + 1);
      ++pos_;
      std::vector<CollectionItem> items;
      for (;;) {
        SkipSpace();
        if (PeekChar() == '>') break;
        CollectionItem item;
        ExpectWord("item", "or '>' in the collection");
        SkipSpace();
        if (PeekChar() == '[') {
          ++pos_;
          // Read as a full value and not as a bare integer, because the printer may have written
          // the width, as in [Int16(3)].
          Value index = ParseValue(depth + 1);
          if (!index.IsInteger()) Fail("an item's index must be an integer");
          item.index = index.integer;
          item.index_type = index.type;
          Expect(']', "to close the item's index");
        }
        item.properties = ParseProperties(depth + 1, "item");
        // ParseProperties also stops at object, inherited and inline, but an item has no child
        // objects, so anything except "end" fails here.
        ExpectWord("end", "to close the item");
        items.push_back(std::move(item));
      }
      ++pos_;
      return Value::Collection(std::move(items));
    }
    std::string_view word = Word(true);
    // Structural words end a property list; as values they are written Ident('end').
    if (word.empty() ||
        (IsReserved(word) && !EqualsIgnoreCase(word, "True") && !EqualsIgnoreCase(word, "False") &&
         !EqualsIgnoreCase(word, "nil") && !EqualsIgnoreCase(word, "Null"))) {
      FailAt("expected a value", at);
    }
    // These four words are matched without regard to case, unlike keywords such as "end" and
    // "object".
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
    // Any other bare word is an identifier, dots included.
    return Value::Ident(std::string(word));
  }

  // Properties until a line that starts with `end` or `object`/`inherited`/`inline`.
  std::vector<Property> ParseProperties(int depth, const char* owner) {
    std::vector<Property> props;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size()) Fail(std::string("missing 'end' of the ") + owner);
      // Tested before a name is read, so a property with one of these names must be quoted. The
      // stopping word is not consumed: the caller decides whether it closes the owner or opens a
      // child.
      if (PeekWord("end") || PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) {
        return props;
      }
      Property p;
      p.name = ParseName(true, "a property name");
      if (p.name.empty()) Fail("a property name cannot be empty");
      Expect('=', "after the property name");
      p.value = ParseValue(depth);
      props.push_back(std::move(p));
    }
  }

  Object ParseObject(int depth) {
    CheckDepth(depth);
    using forms::stream::kChildPos;
    using forms::stream::kInherited;
    using forms::stream::kInline;
    Object obj;
    SkipSpace();
    size_t at = pos_;
    std::string_view keyword = Word(false);
    if (keyword == "inherited") {
      obj.flags |= kInherited;
      // A class or object really named inline is quoted by the printer, so a bare "inline" here
      // can be taken as the keyword.
      if (PeekWord("inline")) {
        SkipSpace();
        Word(false);
        obj.flags |= kInline;
      }
    } else if (keyword == "inline") {
      obj.flags |= kInline;
    } else if (keyword != "object") {
      FailAt("expected 'object'", at);
    }
    // The first name is ambiguous until the next character is seen: with a colon it is the
    // object's name and the class follows, without one it is the class of an unnamed object.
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
    SkipSpace();
    if (PeekChar() == '[') {
      ++pos_;
      SkipSpace();
      if (PeekChar() == ']') {  // `[]`: a prefix byte with no flags
        ++pos_;
        obj.prefixed = true;
      } else {
        // As with an item's index, the value may carry an explicit width, and its type is stored
        // so that it prints the same way.
        Value position = ParseValue(depth);
        if (!position.IsInteger()) Fail("an object's position must be an integer");
        obj.flags |= kChildPos;
        obj.child_pos = position.integer;
        obj.child_pos_type = position.type;
        Expect(']', "to close the object's position");
      }
    }
    obj.properties = ParseProperties(depth, "object");
    // After the properties, anything that is not "end" must open a child. A property placed behind
    // a child therefore fails in ParseObject with "expected 'object'".
    for (;;) {
      SkipSpace();
      if (PeekWord("end")) break;
      obj.children.push_back(ParseObject(depth + 1));
    }
    ExpectWord("end", "to close the object");
    return obj;
  }

  std::string_view text_;
  std::string_view file_;
  size_t pos_ = 0;
};

}  // namespace

forms::stream::Object ParseTextForm(std::string_view text, std::string_view file_name) {
  // Drops a UTF-8 byte order mark, which would otherwise fail as the first keyword. Positions in
  // error messages count from after it.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return Parser(text, file_name).ParseRoot();
}

std::string PrintTextForm(const forms::stream::Object& root) {
  try {
    // A read error raised while the values are being examined is rethrown as the type the parser
    // uses, so callers handle one exception for both directions.
    return Printer().Print(root);
  } catch (const forms::EReadError& e) {
    throw TextFormError(std::string("cannot print the form: ") + e.what());
  }
}

}  // namespace formconv
