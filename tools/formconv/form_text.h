// The readable text form of a form stream, and its conversion to and from the object tree.
// The syntax is described in tools/formconv/README.md.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "forms/stream/form_stream.h"

namespace formconv {

// A text form that cannot be parsed; the message starts with "file:line:column: ".
class TextFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses UTF-8 text. `file_name` only labels error messages.
forms::stream::Object ParseTextForm(std::string_view text, std::string_view file_name);

// Prints the canonical text (UTF-8, two spaces of indent per level, a newline at the end).
// Throws TextFormError for a tree that cannot be printed (an unpaired surrogate in a UTF-8 string).
std::string PrintTextForm(const forms::stream::Object& root);

}  // namespace formconv
