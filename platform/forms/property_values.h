// Turning the typed values of a form description into property values.
//
// Each conversion throws EReadError with a short description of the mismatch ("expected an
// integer, found a string"); the reader adds which property, component and byte offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/component.h"
#include "forms/exceptions.h"

namespace forms {

namespace stream {
struct Value;
}

int ToInt(const stream::Value& value);
bool ToBool(const stream::Value& value);
std::u16string ToText(const stream::Value& value);
const std::string& ToIdent(const stream::Value& value);
const std::vector<std::string>& ToSet(const stream::Value& value);
// The error for an identifier that names no `kind` ("clPink is not a colour").
EReadError UnknownIdentifier(const std::string& ident, const char* kind);

// An identifier from a fixed list (an enumeration such as poMainFormCenter).
template <class E>
struct EnumName {
  const char* name;
  E value;
};
template <class E, size_t N>
E ToEnum(const stream::Value& value, const EnumName<E> (&names)[N], const char* kind) {
  const std::string& ident = ToIdent(value);
  for (const auto& entry : names) {
    if (ident == entry.name) return entry.value;
  }
  throw UnknownIdentifier(ident, kind);
}
// A set of flags named by identifiers (such as [biSystemMenu]).
template <class E, size_t N>
unsigned ToFlags(const stream::Value& value, const EnumName<E> (&names)[N], const char* kind) {
  unsigned flags = 0;
  for (const std::string& member : ToSet(value)) {
    bool found = false;
    for (const auto& entry : names) {
      if (member == entry.name) {
        flags |= static_cast<unsigned>(entry.value);
        found = true;
      }
    }
    if (!found) throw UnknownIdentifier(member, kind);
  }
  return flags;
}

// What a property setter may ask of the reader: the form's methods, for events.
class ReadContext {
 public:
  virtual ~ReadContext() = default;
  // The form's method named by the identifier `value`. Throws EReadError if there is none.
  virtual TNotifyEvent Method(const stream::Value& value) const = 0;
};

}  // namespace forms
