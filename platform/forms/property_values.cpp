/*
 * Checks that a parsed form value has the type a property wants and unwraps it, or throws
 * EReadError saying what was expected and what was found. ToEnum and ToFlags in the header build
 * on ToIdent, ToSet and UnknownIdentifier.
 */
#include "forms/property_values.h"

#include <limits>

#include "forms/stream/form_stream.h"

namespace forms {
namespace {

using stream::Value;
using stream::ValueType;

std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

const char* Describe(const Value& value) {
  if (value.IsInteger()) return "an integer";
  if (value.IsFloat()) return "a number";
  if (value.IsString()) return "a string";
  if (value.IsBool()) return "a boolean";
  switch (value.type) {
    case ValueType::kIdent:
      return "an identifier";
    case ValueType::kSet:
      return "a set";
    case ValueType::kList:
      return "a list";
    case ValueType::kCollection:
      return "a collection";
    case ValueType::kBinary:
      return "binary data";
    default:
      return "nothing";
  }
}

[[noreturn]] void Mismatch(const char* expected, const Value& value) {
  throw EReadError(Widen(std::string("expected ") + expected + ", found " + Describe(value)));
}

}  // namespace

// Returned rather than thrown, so that the throw stands in the caller and visibly ends its path.
EReadError UnknownIdentifier(const std::string& ident, const char* kind) {
  return EReadError(Widen(ident) + u" is not " + Widen(kind));
}

int ToInt(const Value& value) {
  if (!value.IsInteger()) Mismatch("an integer", value);
  // Stream integers are held in 64 bits; 3000000000 is refused here instead of wrapping to a
  // negative int.
  if (value.integer < std::numeric_limits<int32_t>::min() ||
      value.integer > std::numeric_limits<int32_t>::max()) {
    throw EReadError(u"the integer " + Widen(std::to_string(value.integer)) + u" is out of range");
  }
  return static_cast<int>(value.integer);
}

bool ToBool(const Value& value) {
  if (!value.IsBool()) Mismatch("True or False", value);
  return value.AsBool();
}

std::u16string ToText(const Value& value) {
  if (!value.IsString()) Mismatch("a string", value);
  return value.text;
}

// The reference points into `value` and lasts no longer than it does; the same holds for ToSet.
const std::string& ToIdent(const Value& value) {
  if (value.type != ValueType::kIdent) Mismatch("an identifier", value);
  return value.identifier;
}

const std::vector<std::string>& ToSet(const Value& value) {
  if (value.type != ValueType::kSet) Mismatch("a set", value);
  return value.set;
}

}  // namespace forms
