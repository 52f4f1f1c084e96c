// UTF-16 <-> UTF-8 for handing our texts to pango, keeping the map between the two indexings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winsys::gdi {

// `byte_offsets`, when given, receives for every UTF-16 index 0..size() the UTF-8 byte offset
// where that code unit's character starts (the second half of a pair maps to its character's
// end). Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text, std::vector<int>* byte_offsets = nullptr);
std::u16string Utf8ToUtf16(std::string_view text);

inline bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace winsys::gdi
