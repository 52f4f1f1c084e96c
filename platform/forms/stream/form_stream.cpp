/*
 * Converts between the binary form stream and a tree of Object, Property and Value. ReadStream
 * runs a Reader that descends recursively from the signature to the last byte, and WriteStream
 * runs a Writer that appends the same layout to a buffer. Both sides limit nesting to kMaxDepth
 * and must change together, since each zero terminator, length and type byte written by one is
 * interpreted by the other. Values keep the exact type and, where a double would lose information,
 * the raw bits, so that a tree can be written back as it was read.
 */
#include "forms/stream/form_stream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "forms/exceptions.h"
#include "utf.h"

namespace forms::stream {
namespace {

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Takes the raw byte so that a byte from the stream can be tested before it is treated as a
// ValueType.
bool IsIntegerType(uint8_t t) {
  return t == static_cast<uint8_t>(ValueType::kInt8) ||
         t == static_cast<uint8_t>(ValueType::kInt16) ||
         t == static_cast<uint8_t>(ValueType::kInt32) ||
         t == static_cast<uint8_t>(ValueType::kInt64);
}

// The limits are inclusive: 127 gives kInt8, 128 gives kInt16 and -32769 gives kInt32.
ValueType SmallestIntegerType(int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) return ValueType::kInt8;
  if (v >= INT16_MIN && v <= INT16_MAX) return ValueType::kInt16;
  if (v >= INT32_MIN && v <= INT32_MAX) return ValueType::kInt32;
  return ValueType::kInt64;
}

// Parses one buffer from front to back without owning it, so the data must outlive the reader.
// pos_ never passes size_: each read is preceded by Need, Peek or Length, and new helpers have to
// keep to that.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  Object ReadRoot() {
    // The size is tested first so that memcmp does not read past a short buffer.
    if (size_ < sizeof(kSignature) || std::memcmp(data_, kSignature, sizeof(kSignature)) != 0) {
      Fail("the signature \"TPF0\" is missing", 0);
    }
    pos_ = sizeof(kSignature);
    Object root = ReadObject(1);
    // The root object must use up the whole buffer; leftover bytes mean the data is not one
    // well-formed form.
    if (pos_ != size_) {
      Fail(std::to_string(size_ - pos_) + " unexpected bytes after the root object", pos_);
    }
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what, size_t offset) const {
    throw EReadError(
        Widen("Invalid form stream: " + what + " at byte offset " + std::to_string(offset) + "."));
  }

  // Compares with the remaining size rather than adding n to pos_, which could overflow for a
  // large n.
  void Need(size_t n, const char* what) const {
    if (size_ - pos_ < n) {
      Fail(std::string("the stream ends inside ") + what + " (" + std::to_string(n) +
               " bytes needed, " + std::to_string(size_ - pos_) + " left)",
           pos_);
    }
  }

  // Bounds the recursion of objects, lists and collections, so deep nesting ends in an error
  // instead of exhausting the stack.
  void CheckDepth(int depth) const {
    if (depth > kMaxDepth)
      Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels", pos_);
  }

  // Looks at the next byte without consuming it. Loops use this to tell a zero terminator from the
  // first byte of another element.
  uint8_t Peek(const char* what) const {
    Need(1, what);
    return data_[pos_];
  }

  // Reads n bytes, at most 8, with the lowest byte first: 2C 01 gives 0x012C, which is 300.
  uint64_t Unsigned(size_t n, const char* what) {
    Need(n, what);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  uint8_t U8(const char* what) { return static_cast<uint8_t>(Unsigned(1, what)); }

  std::string Bytes(size_t n, const char* what) {
    Need(n, what);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

  // The length is a single byte, so such a string has 0 to 255 bytes.
  std::string ShortString(const char* what) {
    size_t n = U8(what);
    return Bytes(n, what);
  }

  // An int32 length that must fit in what is left of the stream (`unit` bytes per element).
  size_t Length(size_t unit, const char* what) {
    // Kept so that errors point at the length field itself, not at the data behind it.
    size_t at = pos_;
    // Going through uint32_t and then int32_t restores the sign: FF FF FF FF becomes -1 and is
    // refused below.
    auto n = static_cast<int32_t>(static_cast<uint32_t>(Unsigned(4, what)));
    if (n < 0) Fail(std::string("negative length of ") + what, at);
    // Checked before any caller allocates, so a wrong length cannot cause a huge allocation. The
    // product is taken in 64 bits; 10 wide characters need 20 bytes.
    if (static_cast<uint64_t>(n) * unit > size_ - pos_) {
      Fail(std::string("length ") + std::to_string(n) + " of " + what + " exceeds the " +
               std::to_string(size_ - pos_) + " bytes left",
           at);
    }
    return static_cast<size_t>(n);
  }

  // The narrow cast comes first so that the sign is extended: a kInt8 byte FF gives -1, not 255.
  // Callers have already checked that t is an integer type, so the default case is kInt64.
  int64_t SignedOf(ValueType t, const char* what) {
    switch (t) {
      case ValueType::kInt8:
        return static_cast<int8_t>(Unsigned(1, what));
      case ValueType::kInt16:
        return static_cast<int16_t>(Unsigned(2, what));
      case ValueType::kInt32:
        return static_cast<int32_t>(Unsigned(4, what));
      default:
        return static_cast<int64_t>(Unsigned(8, what));
    }
  }

  // Layout: optional prefix, class name, object name, properties up to a zero byte, then child
  // objects up to a zero byte. Each child is read by the same method one level deeper.
  Object ReadObject(int depth) {
    CheckDepth(depth);
    Object obj;
    obj.offset = pos_;
    uint8_t first = Peek("an object");
    // A high nibble of F marks a prefix whose low nibble holds the flags, so F1 means flags 1. Any
    // other byte is already the length of the class name.
    if ((first & 0xF0) == 0xF0) {
      if (first & 0x08) Fail("unknown object flags " + std::to_string(first & 0x0F), pos_);
      ++pos_;
      // A prefix of F0 has no flags set, so its presence has to be remembered separately for the
      // writer to reproduce it.
      obj.prefixed = true;
      obj.flags = first & 0x0F;
      if (obj.flags & kChildPos) {
        size_t at = pos_;
        uint8_t t = U8("an object's position");
        if (!IsIntegerType(t)) Fail("the object's position is not an integer", at);
        // The stored width is kept beside the number, so that writing uses the same number of
        // bytes.
        obj.child_pos_type = static_cast<ValueType>(t);
        obj.child_pos = SignedOf(obj.child_pos_type, "an object's position");
      }
    }
    size_t at = pos_;
    obj.class_name = ShortString("a class name");
    // Only the root or a prefixed object can get here with a zero length: in a list of children, a
    // leading zero byte ends the list before ReadObject is called.
    if (obj.class_name.empty()) Fail("empty class name", at);
    obj.name = ShortString("an object name");
    obj.properties = ReadProperties(depth);
    while (Peek("an object's children") != 0) obj.children.push_back(ReadObject(depth + 1));
    ++pos_;
    return obj;
  }

  // A property starts with the length of its name, so a zero in that place ends the list and no
  // property can have an empty name.
  std::vector<Property> ReadProperties(int depth) {
    std::vector<Property> props;
    while (Peek("a property list") != 0) {
      Property p;
      p.offset = pos_;
      p.name = ShortString("a property name");
      p.value = ReadValue(depth);
      props.push_back(std::move(p));
    }
    ++pos_;
    return props;
  }

  // The type byte decides; what takes more than a line or two is read by a helper of its own.
  Value ReadValue(int depth) {
    size_t at = pos_;
    uint8_t t = U8("a value's type");
    // Tested before the cast, because the switch below has no default to catch an unknown type.
    if (t > kLastValueType) Fail("unknown value type " + std::to_string(t), at);
    Value v;
    v.type = static_cast<ValueType>(t);
    switch (v.type) {
      // The type byte is the whole value; no data follows.
      case ValueType::kNull:
      case ValueType::kNil:
      case ValueType::kFalse:
      case ValueType::kTrue:
        break;
      case ValueType::kList:
        v.list = ReadList(depth);
        break;
      case ValueType::kInt8:
      case ValueType::kInt16:
      case ValueType::kInt32:
      case ValueType::kInt64:
        v.integer = SignedOf(v.type, "an integer");
        break;
      case ValueType::kCurrency:
        // The stream holds the amount times 10000: 15000 stands for 1.5. The integer is kept
        // because the writer stores it, not the double.
        v.integer = static_cast<int64_t>(Unsigned(8, "a currency value"));
        v.number = static_cast<double>(v.integer) / 10000.0;
        break;
      case ValueType::kExtended:
        // The ten raw bytes are kept because a double has fewer mantissa bits, and the writer puts
        // back exactly these bytes.
        v.extended = ReadExtended();
        v.number = ExtendedToDouble(v.extended);
        break;
      case ValueType::kSingle:
        // Replaces the whole value; SingleFromBits sets the type again and keeps the raw bits for
        // the writer.
        v = Value::SingleFromBits(static_cast<uint32_t>(Unsigned(4, "a single value")));
        break;
      case ValueType::kDate:
      case ValueType::kDouble:
        v.number = std::bit_cast<double>(Unsigned(8, "a double value"));
        break;
      case ValueType::kString:
        v.text = Latin1(ShortString("a string"));
        break;
      case ValueType::kLString:
        v.text = Latin1(Bytes(Length(1, "a long string"), "a long string"));
        break;
      case ValueType::kUtf8String:
        v.text = ReadUtf8String();
        break;
      case ValueType::kWString:
        v.text = ReadWideString();
        break;
      case ValueType::kIdent:
        v.identifier = ShortString("an identifier");
        break;
      case ValueType::kBinary:
        v.binary = ReadBinary();
        break;
      case ValueType::kSet:
        v.set = ReadSet();
        break;
      case ValueType::kCollection:
        v.items = ReadCollection(depth);
        break;
    }
    return v;
  }

  // Byte strings hold the characters #0 to #255.
  static std::u16string Latin1(const std::string& bytes) {
    std::u16string text(bytes.size(), u'\0');
    // The cast to unsigned char prevents sign extension: byte E9 becomes U+00E9, not U+FFE9.
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<unsigned char>(bytes[i]);
    return text;
  }

  std::array<uint8_t, 10> ReadExtended() {
    Need(10, "an extended value");
    std::array<uint8_t, 10> bytes;
    std::memcpy(bytes.data(), data_ + pos_, 10);
    pos_ += 10;
    return bytes;
  }

  std::u16string ReadUtf8String() {
    size_t n = Length(1, "a UTF-8 string");
    // Bytes moves pos_ past the text, so its start is saved for the error message.
    size_t text_at = pos_;
    std::string s = Bytes(n, "a UTF-8 string");
    std::u16string text;
    if (!utf::TryUtf8ToUtf16(s, &text, nullptr)) Fail("malformed UTF-8 in a string", text_at);
    return text;
  }

  std::u16string ReadWideString() {
    // The length counts UTF-16 units, not bytes. Surrogates are taken as they come, without a
    // pairing check.
    size_t n = Length(2, "a wide string");
    std::u16string text(n, u'\0');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(Unsigned(2, "a wide string"));
    return text;
  }

  std::vector<uint8_t> ReadBinary() {
    size_t n = Length(1, "binary data");
    // Length has already made sure that n bytes are left, so the range stays inside the buffer.
    std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return bytes;
  }

  // Names up to an empty one.
  std::vector<std::string> ReadSet() {
    std::vector<std::string> members;
    for (;;) {
      std::string member = ShortString("a set");
      if (member.empty()) return members;
      members.push_back(std::move(member));
    }
  }

  // Values up to a zero byte.
  std::vector<Value> ReadList(int depth) {
    // The list itself counts as a level, so the limit applies even when it is empty.
    CheckDepth(depth + 1);
    std::vector<Value> list;
    while (Peek("a list") != 0) list.push_back(ReadValue(depth + 1));
    ++pos_;
    return list;
  }

  // Items up to a zero byte.
  std::vector<CollectionItem> ReadCollection(int depth) {
    CheckDepth(depth + 1);
    std::vector<CollectionItem> items;
    while (Peek("a collection") != 0) items.push_back(ReadCollectionItem(depth + 1));
    ++pos_;
    return items;
  }

  // An optional integer index, a list marker, the item's properties.
  CollectionItem ReadCollectionItem(int depth) {
    CollectionItem item;
    item.offset = pos_;
    // In bounds because ReadCollection has just peeked at this byte.
    uint8_t first = data_[pos_];
    if (IsIntegerType(first)) {
      ++pos_;
      // Without an integer type byte the item keeps no index, and the writer then leaves it out as
      // well.
      item.index_type = static_cast<ValueType>(first);
      item.index = SignedOf(item.index_type, "a collection item's index");
    }
    size_t list_at = pos_;
    if (U8("a collection item") != static_cast<uint8_t>(ValueType::kList)) {
      Fail("a collection item does not start with a list marker", list_at);
    }
    // The zero byte that ends the properties also ends the item; there is no separate terminator
    // for it.
    item.properties = ReadProperties(depth);
    return item;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends the layout that Reader expects to out_. A tree that could not be read back correctly
// raises EFilerError, and the partial output is lost with the writer.
class Writer {
 public:
  std::vector<uint8_t> WriteRoot(const Object& root) {
    out_.insert(out_.end(), kSignature, kSignature + sizeof(kSignature));
    WriteObject(root, 1);
    // Moves the buffer out, so a Writer serves for one root only.
    return std::move(out_);
  }

 private:
  [[noreturn]] static void Fail(const std::string& what) {
    throw EFilerError(Widen("Cannot write the form stream: " + what + "."));
  }

  static void CheckDepth(int depth) {
    if (depth > kMaxDepth) Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  // Writes the low n bytes, lowest first. A negative number cast to uint64_t keeps its two's
  // complement form: -2 in two bytes is FE FF.
  void Unsigned(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  // One byte holds the length, so more than 255 bytes cannot be represented and must fail rather
  // than be cut.
  void ShortString(const std::string& s, const char* what) {
    if (s.size() > 255)
      Fail(std::string(what) + " \"" + s.substr(0, 40) + "...\" is longer than 255 bytes");
    out_.push_back(static_cast<uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }

  void Length(size_t n, const char* what) {
    // The reader takes the length as a signed 32-bit number, so anything above INT32_MAX would
    // come back negative.
    if (n > static_cast<size_t>(INT32_MAX)) Fail(std::string(what) + " is too long");
    Unsigned(n, 4);
  }

  // Writes the type byte and then the number. kNull as the type means that no width was chosen,
  // and the smallest one that fits is used.
  void Integer(int64_t v, ValueType t) {
    if (t == ValueType::kNull) t = SmallestIntegerType(v);
    if (!IsIntegerType(static_cast<uint8_t>(t)))
      Fail("an index or position that is not an integer");
    size_t width = t == ValueType::kInt8    ? 1
                   : t == ValueType::kInt16 ? 2
                   : t == ValueType::kInt32 ? 4
                                            : 8;
    if (width < 8) {
      // For one byte the limit is 1 << 7 = 128, which admits -128 to 127; 300 as kInt8 fails
      // instead of losing its high byte. Eight bytes hold any int64_t and need no check.
      int64_t limit = int64_t{1} << (8 * width - 1);
      if (v < -limit || v >= limit) {
        Fail("the integer " + std::to_string(v) + " does not fit in " + std::to_string(width) +
             " bytes");
      }
    }
    out_.push_back(static_cast<uint8_t>(t));
    Unsigned(static_cast<uint64_t>(v), width);
  }

  void WriteObject(const Object& obj, int depth) {
    CheckDepth(depth);
    bool prefix = obj.flags != 0 || obj.prefixed;
    if (prefix) {
      // Only three flag bits exist in the layout; the reader refuses bit 3, and higher bits would
      // disturb the F0 marker.
      if (obj.flags > 0x07) Fail("unknown object flags " + std::to_string(obj.flags));
      out_.push_back(static_cast<uint8_t>(0xF0 | obj.flags));
      if (obj.flags & kChildPos) Integer(obj.child_pos, obj.child_pos_type);
    }
    if (obj.class_name.empty()) Fail("an object has no class name");
    // Behind a prefix the reader expects the class name, so any length byte is one.
    if (!prefix && obj.class_name.size() >= 0xF0 && obj.class_name.size() <= 255) {
      Fail("the class name \"" + obj.class_name.substr(0, 40) +
           "...\" is too long to tell from an object prefix");
    }
    ShortString(obj.class_name, "the class name");
    ShortString(obj.name, "the object name");
    WriteProperties(obj.properties, depth);
    for (const Object& child : obj.children) WriteObject(child, depth + 1);
    // Ends the list of children and must be written even when there are none.
    out_.push_back(0);
  }

  void WriteProperties(const std::vector<Property>& props, int depth) {
    // A collection inside a property writes property lists of its own, so the outer name is saved
    // and put back for later messages. The pointers refer to names in the caller's tree.
    const std::string* outer = property_;
    for (const Property& p : props) {
      if (p.name.empty()) Fail("a property has no name");
      ShortString(p.name, "the property name");
      property_ = &p.name;
      WriteValue(p.value, depth);
    }
    property_ = outer;
    out_.push_back(0);
  }

  // The reverse of Latin1 in the reader: each character must fit in one byte, and a higher one
  // fails instead of being truncated.
  void ByteText(const std::u16string& text) {
    for (char16_t c : text) {
      if (c > 0xFF) Fail("a byte string holds a character above U+00FF");
      out_.push_back(static_cast<uint8_t>(c));
    }
  }

  void Type(ValueType t) { out_.push_back(static_cast<uint8_t>(t)); }

  // The type byte, then the value; what takes more than a line or two has a writer of its own.
  void WriteValue(const Value& v, int depth) {
    switch (v.type) {
      case ValueType::kNull:
      case ValueType::kNil:
      case ValueType::kFalse:
      case ValueType::kTrue:
        Type(v.type);
        break;
      case ValueType::kList:
        WriteList(v.list, depth);
        break;
      case ValueType::kInt8:
      case ValueType::kInt16:
      case ValueType::kInt32:
      case ValueType::kInt64:
        Integer(v.integer, v.type);
        break;
      case ValueType::kCurrency:
        Type(v.type);
        // The scaled integer is what gets written. Changing only `number` in a currency, extended
        // or single value has no effect on the stream.
        Unsigned(static_cast<uint64_t>(v.integer), 8);
        break;
      case ValueType::kExtended:
        Type(v.type);
        out_.insert(out_.end(), v.extended.begin(), v.extended.end());
        break;
      case ValueType::kSingle:
        Type(v.type);
        Unsigned(v.single_bits, 4);
        break;
      case ValueType::kDate:
      case ValueType::kDouble:
        Type(v.type);
        Unsigned(std::bit_cast<uint64_t>(v.number), 8);
        break;
      case ValueType::kString:
        WriteShortByteString(v.text);
        break;
      case ValueType::kLString:
        Type(v.type);
        Length(v.text.size(), "a long string");
        ByteText(v.text);
        break;
      case ValueType::kUtf8String:
        WriteUtf8String(v.text);
        break;
      case ValueType::kWString:
        Type(v.type);
        Length(v.text.size(), "a wide string");
        for (char16_t c : v.text) Unsigned(c, 2);
        break;
      case ValueType::kIdent:
        Type(v.type);
        ShortString(v.identifier, "an identifier");
        break;
      case ValueType::kBinary:
        Type(v.type);
        Length(v.binary.size(), "binary data");
        out_.insert(out_.end(), v.binary.begin(), v.binary.end());
        break;
      case ValueType::kSet:
        WriteSet(v.set);
        break;
      case ValueType::kCollection:
        WriteCollection(v.items, depth);
        break;
      default:
        Fail("unknown value type " + std::to_string(static_cast<int>(v.type)));
    }
  }

  void WriteShortByteString(const std::u16string& text) {
    // Counting characters is enough here, because ByteText writes exactly one byte for each.
    if (text.size() > 255) Fail("a short string is longer than 255 characters");
    Type(ValueType::kString);
    out_.push_back(static_cast<uint8_t>(text.size()));
    ByteText(text);
  }

  void WriteUtf8String(const std::u16string& text) {
    std::string utf8;
    if (!utf::TryUtf16ToUtf8(text, &utf8, nullptr)) {
      Fail("a UTF-8 string holds an unpaired surrogate");
    }
    Type(ValueType::kUtf8String);
    // The length is that of the converted bytes, not of the UTF-16 text: a single U+00E9 counts as
    // 2.
    Length(utf8.size(), "a UTF-8 string");
    out_.insert(out_.end(), utf8.begin(), utf8.end());
  }

  void WriteSet(const std::vector<std::string>& members) {
    Type(ValueType::kSet);
    for (const std::string& member : members) {
      // An empty name is written as a zero byte, which the reader would take as the end of the
      // set.
      if (member.empty()) Fail("a set holds an empty name");
      ShortString(member, "a set member");
    }
    out_.push_back(0);
  }

  void WriteList(const std::vector<Value>& list, int depth) {
    CheckDepth(depth + 1);
    Type(ValueType::kList);
    for (const Value& e : list) {
      // Null is refused only as a list element. As the value of a property it is fine, since the
      // reader expects a type byte there and not a terminator.
      if (e.type == ValueType::kNull) {
        Fail("the list of property \"" + (property_ ? *property_ : std::string()) +
             "\" holds Null, which a stream cannot store in a list (its type byte ends the list)");
      }
      WriteValue(e, depth + 1);
    }
    out_.push_back(0);
  }

  // Each item: its index if it has one, a list marker, its properties.
  void WriteCollection(const std::vector<CollectionItem>& items, int depth) {
    CheckDepth(depth + 1);
    Type(ValueType::kCollection);
    for (const CollectionItem& item : items) {
      // The index comes before the list marker; the reader tells the two apart by whether the byte
      // is an integer type.
      if (item.index) Integer(*item.index, item.index_type);
      Type(ValueType::kList);
      WriteProperties(item.properties, depth + 1);
    }
    out_.push_back(0);
  }

  std::vector<uint8_t> out_;
  const std::string* property_ = nullptr;  // the property being written, for messages
};

}  // namespace

Value Value::Integer(int64_t v) {
  return Integer(v, SmallestIntegerType(v));
}

// The number is not checked against the type here; a value that does not fit is reported when it
// is written.
Value Value::Integer(int64_t v, ValueType exact_type) {
  Value r;
  r.type = exact_type;
  r.integer = v;
  return r;
}

// Fills the representation that the writer uses for the type as well as `number`, so the two agree
// from the start. Types without a case of their own store the double alone.
Value Value::Float(double v, ValueType t) {
  Value r;
  r.type = t;
  switch (t) {
    case ValueType::kExtended:
      r.extended = DoubleToExtended(v);
      r.number = v;
      break;
    case ValueType::kSingle:
      // Narrowing to float rounds, and `number` then shows the rounded value, not the v passed in.
      return SingleFromBits(std::bit_cast<uint32_t>(static_cast<float>(v)));
    case ValueType::kCurrency:
      // Rounds to four decimals: 1.23456 becomes 12346, and number is then 1.2346.
      r.integer = std::llround(v * 10000.0);
      r.number = static_cast<double>(r.integer) / 10000.0;
      break;
    default:
      r.number = v;
  }
  return r;
}

Value Value::SingleFromBits(uint32_t bits) {
  Value r;
  r.type = ValueType::kSingle;
  r.single_bits = bits;
  r.number = std::bit_cast<float>(bits);
  return r;
}

// Picks the compact byte forms for pure ASCII text: up to 255 characters as kString, longer as
// kLString. One character from U+0080 up makes the whole text a kWString.
Value Value::String(std::u16string v) {
  bool ascii = true;
  for (char16_t c : v) ascii = ascii && c < 0x80;
  ValueType t = !ascii           ? ValueType::kWString
                : v.size() > 255 ? ValueType::kLString
                                 : ValueType::kString;
  return String(std::move(v), t);
}

Value Value::String(std::u16string v, ValueType exact_type) {
  Value r;
  r.type = exact_type;
  r.text = std::move(v);
  return r;
}

Value Value::Ident(std::string v) {
  Value r;
  r.type = ValueType::kIdent;
  r.identifier = std::move(v);
  return r;
}

Value Value::Bool(bool v) {
  Value r;
  r.type = v ? ValueType::kTrue : ValueType::kFalse;
  return r;
}

Value Value::Set(std::vector<std::string> v) {
  Value r;
  r.type = ValueType::kSet;
  r.set = std::move(v);
  return r;
}

Value Value::List(std::vector<Value> v) {
  Value r;
  r.type = ValueType::kList;
  r.list = std::move(v);
  return r;
}

Value Value::Binary(std::vector<uint8_t> v) {
  Value r;
  r.type = ValueType::kBinary;
  r.binary = std::move(v);
  return r;
}

Value Value::Collection(std::vector<CollectionItem> v) {
  Value r;
  r.type = ValueType::kCollection;
  r.items = std::move(v);
  return r;
}

Value Value::Null() {
  return Value{};
}

Value Value::Nil() {
  Value r;
  r.type = ValueType::kNil;
  return r;
}

// Compares names exactly and returns the first match, or null. The pointer refers into
// `properties` and becomes invalid when that vector reallocates.
const Property* Object::Find(std::string_view property_name) const {
  for (const Property& p : properties) {
    if (p.name == property_name) return &p;
  }
  return nullptr;
}

Object ReadStream(const void* data, size_t size) {
  // Null with a size of 0 passes on to the reader, which reports the missing signature without
  // touching the data.
  if (data == nullptr && size != 0) throw EReadError(u"Invalid form stream: no data.");
  return Reader(static_cast<const uint8_t*>(data), size).ReadRoot();
}

std::vector<uint8_t> WriteStream(const Object& root) {
  return Writer().WriteRoot(root);
}

// Looks at the signature only; a stream that passes can still fail in ReadStream.
bool HasSignature(const void* data, size_t size) {
  return data != nullptr && size >= sizeof(kSignature) &&
         std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

// Builds the 80-bit format: a 64-bit mantissa with an explicit integer bit in bytes 0 to 7, then a
// 15-bit exponent and the sign in bytes 8 and 9. The conversion is exact, as every double fits.
std::array<uint8_t, 10> DoubleToExtended(double v) {
  auto bits = std::bit_cast<uint64_t>(v);
  uint16_t sign = static_cast<uint16_t>(bits >> 63) << 15;
  auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint16_t e = 0;
  uint64_t m = 0;
  if (exponent == 0x7FF) {
    e = 0x7FFF;
    // The fraction is zero for infinity and nonzero for NaN; moving it up by 11 bits keeps that
    // difference.
    m = (uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent == 0 && fraction != 0) {
    // A subnormal double is a normal extended: shift its highest bit up to the integer bit.
    int shift = std::countl_zero(fraction);
    // For the smallest subnormal the fraction is 1 and the shift 63, which gives the exponent
    // 16383 - 1022 - 52 = 15309, that is 2 to the power -1074.
    m = fraction << shift;
    e = static_cast<uint16_t>(16383 - 1022 - (shift - 11));
  } else if (exponent != 0) {
    // Replaces the bias 1023 with 16383. For 1.0 the exponent goes from 1023 to 16383 and the
    // mantissa is just the integer bit.
    e = static_cast<uint16_t>(exponent - 1023 + 16383);
    m = (uint64_t{1} << 63) | (fraction << 11);
  }
  // Zero matches none of the branches and leaves e and m at 0, but its sign still goes into the
  // last byte.
  std::array<uint8_t, 10> out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(m >> (8 * i));
  uint16_t se = sign | e;
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
  return out;
}

// Computes mantissa times a power of two: 1.0 has m = 2^63 and e = 16383, so ldexp gets the
// exponent -63 and gives 1. Values beyond the range of double become infinity or zero, and extra
// mantissa bits are rounded away.
double ExtendedToDouble(const std::array<uint8_t, 10>& bytes) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  auto se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  bool negative = (se & 0x8000) != 0;
  int e = se & 0x7FFF;
  double r;
  if (e == 0x7FFF) {
    // The shift drops the integer bit, so only the fraction decides between infinity and NaN. The
    // NaN payload is not carried over; the raw bytes in the value still hold it.
    r = (m << 1) == 0 ? std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::quiet_NaN();
  } else {
    // m is an integer with its binary point after bit 63.
    r = std::ldexp(static_cast<double>(m), (e == 0 ? 1 : e) - 16383 - 63);
  }
  return negative ? -r : r;
}

}  // namespace forms::stream
