// UTF-8 <-> UTF-16, for every layer: our texts are UTF-16, while the C run time, pango, X11 and
// the form stream's UTF-8 strings speak UTF-8. Standard C++ only, so that it builds against the
// Windows SDK as well as on our window system.
//
// Two kinds of caller: those that must show something whatever the bytes (a title, an error
// message, a command line) take the lenient pair, which puts U+FFFD where the input is
// malformed; those that must refuse bad input (the form stream) take the Try* pair, which
// stops at the first fault and says where it is and why.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace utf {

inline constexpr char16_t kReplacement = u'\uFFFD';

constexpr bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Where strict conversion stopped: the byte (from UTF-8) or code unit (from UTF-16) at which
// the malformed sequence starts, and what is wrong with it.
struct Error {
  size_t offset = 0;
  const char* reason = "";
};

namespace detail {

struct Decoded {
  char32_t code_point = 0;
  size_t length = 1;            // bytes taken; 1 when malformed, so that decoding resumes
  const char* fault = nullptr;  // why the sequence at the start is malformed, or null
};

inline Decoded DecodeUtf8(std::string_view text, size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, nullptr};
  char32_t cp;
  size_t extra;
  if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07;
    extra = 3;
  } else {
    return {0, 1, "invalid lead byte"};
  }
  if (text.size() - at <= extra) return {0, 1, "truncated sequence"};
  for (size_t k = 1; k <= extra; ++k) {
    auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {0, 1, "invalid continuation byte"};
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[extra]) return {0, 1, "overlong sequence"};
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 1, "invalid code point"};
  return {cp, extra + 1, nullptr};
}

inline void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Encodes `text` into `out`. An unpaired surrogate becomes U+FFFD, or, when `strict`, stops the
// encoding; the result is its index, or npos when the whole text was encoded.
inline size_t EncodeUtf8(std::u16string_view text, std::string& out, std::vector<int>* byte_offsets,
                         bool strict) {
  out.reserve(out.size() + text.size());
  if (byte_offsets) byte_offsets->assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (byte_offsets) (*byte_offsets)[i] = static_cast<int>(out.size());
    char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
      if (byte_offsets) (*byte_offsets)[i] = static_cast<int>(out.size());
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (strict) return i;
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  if (byte_offsets) (*byte_offsets)[text.size()] = static_cast<int>(out.size());
  return std::string::npos;
}

}  // namespace detail

// Every byte that does not start a well-formed sequence (a bad lead or continuation byte, a
// sequence cut short, an overlong form, a surrogate or a value past U+10FFFF) becomes one U+FFFD,
// and decoding goes on with the next byte.
inline std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    detail::Decoded d = detail::DecodeUtf8(text, i);
    detail::AppendUtf16(out, d.fault ? kReplacement : d.code_point);
    i += d.length;
  }
  return out;
}

// An unpaired surrogate becomes U+FFFD. `byte_offsets`, when given, receives for every UTF-16
// index 0..size() the UTF-8 byte offset where that code unit's character starts (the second
// half of a pair maps to its character's end), for callers that measure in one and index in the
// other.
inline std::string Utf16ToUtf8(std::u16string_view text, std::vector<int>* byte_offsets = nullptr) {
  std::string out;
  detail::EncodeUtf8(text, out, byte_offsets, /*strict=*/false);
  return out;
}

// Strict: false at the first malformed sequence, with `*error` (when given) saying where and why;
// `*out` then holds what came before it.
inline bool TryUtf8ToUtf16(std::string_view text, std::u16string* out, Error* error) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    detail::Decoded d = detail::DecodeUtf8(text, i);
    if (d.fault) {
      if (error) *error = Error{i, d.fault};
      return false;
    }
    detail::AppendUtf16(*out, d.code_point);
    i += d.length;
  }
  return true;
}

inline bool TryUtf16ToUtf8(std::u16string_view text, std::string* out, Error* error) {
  out->clear();
  size_t at = detail::EncodeUtf8(text, *out, nullptr, /*strict=*/true);
  if (at == std::string::npos) return true;
  if (error) *error = Error{at, "unpaired surrogate"};
  return false;
}

}  // namespace utf
