// Printing: the object tree as the canonical text form.
#include "form_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "form_text_names.h"
#include "forms/exceptions.h"
#include "utf.h"

namespace formconv {
namespace {

using detail::IsPlainName;
using detail::IsReserved;
using forms::stream::CollectionItem;
using forms::stream::Object;
using forms::stream::Property;
using forms::stream::Value;
using forms::stream::ValueType;

std::string Hex(const uint8_t* data, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

// A float's bytes in stream order (little-endian), for values that have no decimal form.
template <typename T>
std::string RawHex(T v) {
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  auto bits = std::bit_cast<Bits>(v);
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  return "$" + Hex(b, sizeof(T));
}

// The shortest decimal that reads back as the same float, always with a point or an exponent
// so that it does not read back as an integer.
template <typename T>
std::string Shortest(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The text as bytes, if every unit is one (0..255).
std::optional<std::string> AsBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    if (c > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// A string literal is made of quoted runs and #N escapes side by side; this writes them, opening
// and closing the quotes as the run changes.
class LiteralWriter {
 public:
  explicit LiteralWriter(std::string& out) : out_(out) {}

  void Escape(char16_t c) {
    if (quoted_) out_ += '\'';
    quoted_ = false;
    written_ = true;
    out_ += '#' + std::to_string(static_cast<unsigned>(c));
  }

  // `utf8` is one character; a quote is doubled.
  void Quoted(std::string_view utf8) {
    if (!quoted_) out_ += '\'';
    quoted_ = true;
    written_ = true;
    out_ += utf8 == "'" ? "''" : utf8;
  }

  // The empty text is an empty quoted run.
  void Finish() {
    if (!written_) out_ += "''";
    if (quoted_) out_ += '\'';
  }

 private:
  std::string& out_;
  bool quoted_ = false;
  bool written_ = false;
};

class Printer {
 public:
  std::string Print(const Object& root) {
    PrintObject(root, 0);
    return std::move(out_);
  }

 private:
  void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }

  // Printable text verbatim, everything else (controls, lone surrogates) as #N escapes.
  void Literal(std::u16string_view text) {
    LiteralWriter literal(out_);
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      bool pair =
          utf::IsHighSurrogate(c) && i + 1 < text.size() && utf::IsLowSurrogate(text[i + 1]);
      bool lone_surrogate = !pair && (utf::IsHighSurrogate(c) || utf::IsLowSurrogate(c));
      if (c < 0x20 || c == 0x7F || lone_surrogate) {
        literal.Escape(c);
      } else {
        literal.Quoted(utf::Utf16ToUtf8(text.substr(i, pair ? 2 : 1)));
        if (pair) ++i;
      }
    }
    literal.Finish();
  }

  // Byte-valued names and identifiers: units 0..255, non-ASCII ones escaped so that they do not
  // read back as UTF-8 text.
  void ByteLiteral(std::string_view bytes) {
    bool ascii = std::none_of(bytes.begin(), bytes.end(),
                              [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    if (ascii) {
      Literal(std::u16string(bytes.begin(), bytes.end()));
      return;
    }
    LiteralWriter literal(out_);
    for (char b : bytes) {
      auto c = static_cast<unsigned char>(b);
      if (c < 0x20 || c >= 0x7F) {
        literal.Escape(c);
      } else {
        literal.Quoted(std::string_view(&b, 1));
      }
    }
    literal.Finish();
  }

  void Name(std::string_view name, bool dotted) {
    if (IsPlainName(name, dotted) && !IsReserved(name)) {
      out_ += name;
    } else {
      ByteLiteral(name);
    }
  }

  // One printer per kind of value; each writes the value where the cursor is, and values that
  // span lines end at the indent of `level`.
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
        Extended(v);
        break;
      case ValueType::kSingle:
        Single(v.single_bits);
        break;
      case ValueType::kDouble:
      case ValueType::kDate:
        DoubleOrDate(v.number, v.type);
        break;
      case ValueType::kCurrency:
        Currency(v.integer);
        break;
      case ValueType::kString:
      case ValueType::kLString:
      case ValueType::kWString:
      case ValueType::kUtf8String:
        String(v.text, v.type);
        break;
      case ValueType::kIdent:
        Identifier(v.identifier);
        break;
      case ValueType::kSet:
        Set(v.set);
        break;
      case ValueType::kBinary:
        Binary(v.binary, level);
        break;
      case ValueType::kList:
        List(v.list, level);
        break;
      case ValueType::kCollection:
        Collection(v.items, level);
        break;
    }
  }

  // `type` kNull: whatever width the stream needs (object positions and item indexes).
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

  // Plain when the double converts back to the same ten bytes, else the bytes themselves.
  void Extended(const Value& v) {
    if (std::isfinite(v.number) && forms::stream::DoubleToExtended(v.number) == v.extended) {
      out_ += Shortest(v.number);
    } else {
      out_ += "Extended($" + Hex(v.extended.data(), v.extended.size()) + ")";
    }
  }

  // From the stream's own bits, so that a signalling NaN is printed as it is, not quietened.
  void Single(uint32_t bits) {
    auto f = std::bit_cast<float>(bits);
    out_ += "Single(" + (std::isfinite(f) ? Shortest(f) : RawHex(bits)) + ")";
  }

  void DoubleOrDate(double d, ValueType type) {
    const char* kind = type == ValueType::kDouble ? "Double(" : "Date(";
    out_ += kind + (std::isfinite(d) ? Shortest(d) : RawHex(d)) + ")";
  }

  // The stream holds ten-thousandths; the text shows the amount with no trailing zeros.
  void Currency(int64_t ten_thousandths) {
    uint64_t magnitude = ten_thousandths < 0 ? 0 - static_cast<uint64_t>(ten_thousandths)
                                             : static_cast<uint64_t>(ten_thousandths);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    out_ += std::string("Currency(") + (ten_thousandths < 0 ? "-" : "") +
            std::to_string(magnitude / 10000) + "." + fraction + ")";
  }

  // A bare literal when the text's plain form implies this type, else wrapped in its kind.
  void String(const std::u16string& text, ValueType type) {
    if (Value::String(text).type == type) {
      Literal(text);
      return;
    }
    out_ += type == ValueType::kString    ? "String("
            : type == ValueType::kLString ? "LongString("
            : type == ValueType::kWString ? "WideString("
                                          : "Utf8String(";
    bool byte_string = type == ValueType::kString || type == ValueType::kLString;
    std::optional<std::string> bytes = byte_string ? AsBytes(text) : std::nullopt;
    if (bytes) {
      ByteLiteral(*bytes);
    } else {
      Literal(text);
    }
    out_ += ")";
  }

  void Identifier(const std::string& identifier) {
    if (IsPlainName(identifier, true) && !IsReserved(identifier)) {
      out_ += identifier;
    } else {
      out_ += "Ident(";
      ByteLiteral(identifier);
      out_ += ")";
    }
  }

  void Set(const std::vector<std::string>& members) {
    out_ += "[";
    for (size_t i = 0; i < members.size(); ++i) {
      if (i) out_ += ", ";
      Name(members[i], false);
    }
    out_ += "]";
  }

  // 32 bytes a line, one level deeper than the property.
  void Binary(const std::vector<uint8_t>& data, int level) {
    if (data.empty()) {
      out_ += "{}";
      return;
    }
    out_ += "{\n";
    for (size_t i = 0; i < data.size(); i += 32) {
      Indent(level + 1);
      out_ += Hex(data.data() + i, std::min<size_t>(32, data.size() - i)) + "\n";
    }
    Indent(level);
    out_ += "}";
  }

  void List(const std::vector<Value>& elements, int level) {
    if (elements.empty()) {
      out_ += "()";
      return;
    }
    out_ += "(\n";
    for (const Value& e : elements) {
      Indent(level + 1);
      PrintValue(e, level + 1);
      out_ += "\n";
    }
    Indent(level);
    out_ += ")";
  }

  void Collection(const std::vector<CollectionItem>& items, int level) {
    if (items.empty()) {
      out_ += "<>";
      return;
    }
    out_ += "<\n";
    for (const CollectionItem& item : items) {
      Indent(level + 1);
      out_ += "item";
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
  }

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
    Indent(level);
    ObjectHeader(obj);
    PrintProperties(obj.properties, level + 1);
    for (const Object& child : obj.children) PrintObject(child, level + 1);
    Indent(level);
    out_ += "end\n";
  }

  // `object Name: Class [position]`, with the prefix flags in place of `object`.
  void ObjectHeader(const Object& obj) {
    using forms::stream::kChildPos;
    using forms::stream::kInherited;
    using forms::stream::kInline;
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
      out_ += " []";  // a prefix byte with no flags
    }
    out_ += "\n";
  }

  std::string out_;
};

}  // namespace

std::string PrintTextForm(const forms::stream::Object& root) {
  try {
    return Printer().Print(root);
  } catch (const forms::EReadError& e) {
    throw TextFormError(std::string("cannot print the form: ") + e.what());
  }
}

}  // namespace formconv
