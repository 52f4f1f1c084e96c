// What the text form's printer and parser must agree on: which names are plain words, and which
// words are reserved (a name that is not plain, or reserved, is written as a quoted literal).
// Internal to form_text.
#pragma once

#include <cstddef>
#include <string_view>

namespace formconv::detail {

// Words that a plain name or identifier cannot be.
inline constexpr const char* kReserved[] = {"True",   "False",     "nil",    "Null", "end",
                                            "object", "inherited", "inline", "item"};

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// A dotted identifier such as Font.Style (dots only between parts when `dotted`).
inline bool IsPlainName(std::string_view s, bool dotted) {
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

// Only the first part of a dotted name counts: `end.x` would read as the word `end`.
inline bool IsReserved(std::string_view s) {
  s = s.substr(0, s.find('.'));
  for (const char* word : kReserved) {
    if (EqualsIgnoreCase(s, word)) return true;
  }
  return false;
}

}  // namespace formconv::detail
