// The binary form stream: the layout of a form as it is stored in the executable.
//
// A stream is little-endian: the signature "TPF0", then one object. An object is an optional
// flags prefix byte (0xF0 | flags, followed by an integer value when kChildPos is set), its class
// name and object name (each a length byte and that many bytes), its properties (a
// length-prefixed name and a typed value each) ended by a 0 byte, then its child objects ended by
// a 0 byte. A value is a type byte (ValueType) and its payload.
//
// Reading never trusts the input: every read is bounds-checked, and truncated or corrupt data, a
// bad signature, an unknown type byte, a length beyond the data or nesting deeper than kMaxDepth
// raise forms::EReadError with a message naming the problem and its byte offset.
//
// Depends on the standard library and forms/exceptions.h only, so that host tools can use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms::stream {

// The type byte in front of each value.
enum class ValueType : uint8_t {
  kNull = 0,
  kList = 1,  // values until a 0 byte
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,  // 10-byte x87 extended precision
  kString = 6,    // length byte + bytes
  kIdent = 7,     // length byte + bytes
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,   // int32 length + bytes
  kSet = 11,      // length-prefixed identifiers until an empty one
  kLString = 12,  // int32 length + bytes
  kNil = 13,
  kCollection = 14,  // items until a 0 byte
  kSingle = 15,      // 4-byte IEEE float
  kCurrency = 16,    // int64, the amount times 10000
  kDate = 17,        // 8-byte IEEE double: days since 1899-12-30, time as the fraction
  kWString = 18,     // int32 count + UTF-16LE code units
  kInt64 = 19,
  kUtf8String = 20,  // int32 length + UTF-8 bytes
  kDouble = 21,      // 8-byte IEEE double
};
inline constexpr uint8_t kLastValueType = 21;

// The flags of an object's optional prefix byte (0xF0 | flags).
enum ObjectFlags : uint8_t {
  kInherited = 1 << 0,
  kChildPos = 1 << 1,  // an integer value (the child's position) follows the prefix
  kInline = 1 << 2,
};

inline constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
// Objects within objects, lists within lists and collections, counted together.
inline constexpr int kMaxDepth = 64;

struct Property;

// One element of a collection: an optional index, then properties.
struct CollectionItem {
  std::optional<int64_t> index;  // written with the smallest integer type unless index_type says
  ValueType index_type = ValueType::kNull;  // kNull: choose the smallest on writing
  std::vector<Property> properties;
  size_t offset = 0;  // byte offset of the item in the stream it was read from
};

// A typed value. `type` is the kind as stored (or to be stored); only the members that belong
// to that kind are meaningful:
//   kInt8/kInt16/kInt32/kInt64      integer
//   kCurrency                        integer (the amount times 10000)
//   kSingle/kDouble/kDate/kExtended  number; kExtended also keeps its 10 bytes in
//                                    `extended` and kSingle its 4 in `single_bits`, which is
//                                    what the writer stores (a float widened to a double loses
//                                    a signalling NaN's bits)
//   kString/kLString                 text (each byte is one code unit 0..255, as stored)
//   kWString/kUtf8String             text
//   kIdent                           identifier
//   kFalse/kTrue                     (the type is the value)
//   kSet                             set
//   kList                            list
//   kCollection                      items
//   kBinary                          binary
//   kNull/kNil                       nothing
struct Value {
  ValueType type = ValueType::kNull;
  int64_t integer = 0;
  double number = 0;
  std::array<uint8_t, 10> extended{};
  uint32_t single_bits = 0;
  std::u16string text;
  std::string identifier;
  std::vector<std::string> set;
  std::vector<Value> list;
  std::vector<CollectionItem> items;
  std::vector<uint8_t> binary;

  bool IsInteger() const {
    return type == ValueType::kInt8 || type == ValueType::kInt16 || type == ValueType::kInt32 ||
           type == ValueType::kInt64;
  }
  bool IsFloat() const {
    return type == ValueType::kExtended || type == ValueType::kSingle ||
           type == ValueType::kDouble || type == ValueType::kDate || type == ValueType::kCurrency;
  }
  bool IsString() const {
    return type == ValueType::kString || type == ValueType::kLString ||
           type == ValueType::kWString || type == ValueType::kUtf8String;
  }
  bool IsBool() const { return type == ValueType::kFalse || type == ValueType::kTrue; }
  bool AsBool() const { return type == ValueType::kTrue; }

  // Builders for values written by tools and tests.
  static Value Integer(int64_t v);  // the smallest integer type that holds v
  static Value Integer(int64_t v, ValueType exact_type);
  static Value Float(double v, ValueType type = ValueType::kExtended);
  static Value SingleFromBits(uint32_t bits);  // a kSingle of exactly these bits
  static Value String(std::u16string v);       // kString if every unit is ASCII, else kWString
  static Value String(std::u16string v, ValueType exact_type);
  static Value Ident(std::string v);
  static Value Bool(bool v);
  static Value Set(std::vector<std::string> v);
  static Value List(std::vector<Value> v);
  static Value Binary(std::vector<uint8_t> v);
  static Value Collection(std::vector<CollectionItem> v);
  static Value Null();
  static Value Nil();
};

struct Property {
  std::string name;  // may be dotted, e.g. "Font.Height"
  Value value;
  size_t offset = 0;  // byte offset of the property's name in the stream it was read from
};

struct Object {
  std::string class_name, name;
  std::vector<Property> properties;
  std::vector<Object> children;
  size_t offset = 0;  // byte offset of the object (its prefix, if any) in the stream

  // The optional prefix; written when flags != 0 or `prefixed` (a prefix byte with no flags,
  // as some writers emit it, is kept so that the stream reads back byte for byte).
  bool prefixed = false;
  uint8_t flags = 0;
  int64_t child_pos = 0;                        // meaningful with kChildPos
  ValueType child_pos_type = ValueType::kNull;  // kNull: choose the smallest on writing

  // The property of that name, or nullptr.
  const Property* Find(std::string_view property_name) const;
};

// Parses a whole stream. Throws forms::EReadError on anything that is not a valid stream,
// including bytes left over after the root object.
Object ReadStream(const void* data, size_t size);

// Serialises an object tree. Throws forms::EFilerError when the tree cannot be represented: a
// name longer than 255 bytes, a kString or kLString holding a unit above 255, an empty set
// member, an integer that does not fit its exact type, nesting deeper than kMaxDepth, a Null
// inside a list (its type byte is the one that ends a list), a class name of 240 bytes or more
// on an object without a prefix (its length byte would read as a prefix).
std::vector<uint8_t> WriteStream(const Object& root);

// True if the data starts with the signature.
bool HasSignature(const void* data, size_t size);

// The 10-byte x87 extended-precision form of a double, and back (rounding to nearest).
std::array<uint8_t, 10> DoubleToExtended(double v);
double ExtendedToDouble(const std::array<uint8_t, 10>& bytes);

}  // namespace forms::stream
