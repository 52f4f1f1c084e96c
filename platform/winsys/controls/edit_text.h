// Positions in the edit's UTF-16 text. The caret never stops between the two halves of a
// surrogate pair, so every move, selection and limit goes through these and no edit splits a
// character.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "utf.h"

namespace winsys::controls::edit {

inline bool IsMidPair(const std::u16string& s, size_t i) {
  return i > 0 && i < s.size() && utf::IsLowSurrogate(s[i]) && utf::IsHighSurrogate(s[i - 1]);
}
inline size_t Snap(const std::u16string& s, size_t i) {
  i = std::min(i, s.size());
  return IsMidPair(s, i) ? i - 1 : i;
}
inline size_t Prev(const std::u16string& s, size_t i) {
  if (i == 0) return 0;
  return IsMidPair(s, i - 1) ? i - 2 : i - 1;
}
inline size_t Next(const std::u16string& s, size_t i) {
  if (i >= s.size()) return s.size();
  return IsMidPair(s, i + 1) ? i + 2 : i + 1;
}

inline char32_t CodePointAt(const std::u16string& s, size_t i) {
  if (utf::IsHighSurrogate(s[i]) && i + 1 < s.size() && utf::IsLowSurrogate(s[i + 1]))
    return 0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  return s[i];
}

inline bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u3000';
}

inline size_t WordRight(const std::u16string& s, size_t i) {
  while (i < s.size() && !IsSpace(s[i])) ++i;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}
inline size_t WordLeft(const std::u16string& s, size_t i) {
  while (i > 0 && IsSpace(s[i - 1])) --i;
  while (i > 0 && !IsSpace(s[i - 1])) --i;
  return i;
}

}  // namespace winsys::controls::edit
