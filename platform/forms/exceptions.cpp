#include "forms/exceptions.h"

#include <utility>

#include "utf.h"

namespace forms {

// what() is read by people and by test frameworks, which expect UTF-8. The lenient conversion
// turns an unpaired surrogate into U+FFFD rather than failing: an exception's constructor must
// not throw a second exception of its own.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(utf::Utf16ToUtf8(message_)) {}

}  // namespace forms
