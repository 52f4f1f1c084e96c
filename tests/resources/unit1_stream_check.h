// The form description that the executable carries, read byte by byte here rather than with the
// library that the build and the program share, and compared with Form1's layout written out by
// hand: a mistake in the shared reader or writer cannot hide itself.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace unit1_stream_check {

// One line per object and per property, "type value" for each value.
class Lister {
 public:
  explicit Lister(const std::string& bytes) : s_(bytes) {}

  std::string List() {
    if (s_.compare(0, 4, "TPF0") != 0) Fail("no TPF0 signature");
    at_ = 4;
    Object(0);
    if (at_ != s_.size()) Fail("bytes after the form");
    return out_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("form stream: " + what + " at byte " + std::to_string(at_));
  }
  uint8_t Byte() {
    if (at_ >= s_.size()) Fail("truncated");
    return static_cast<uint8_t>(s_[at_++]);
  }
  uint32_t Unsigned(int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  std::string Short() {
    size_t length = Byte();
    if (at_ + length > s_.size()) Fail("truncated text");
    std::string text = s_.substr(at_, length);
    at_ += length;
    return text;
  }
  // UTF-16LE code units to UTF-8 (the form's texts are all in the basic plane).
  std::string Wide() {
    uint32_t count = Unsigned(4);
    std::string utf8;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t c = Unsigned(2);
      if (c >= 0xD800 && c < 0xE000) Fail("a surrogate");
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | c >> 6);
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        utf8 += static_cast<char>(0xE0 | c >> 12);
        utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return utf8;
  }
  std::string Value() {
    switch (Byte()) {
      case 2:
        return "int8 " + std::to_string(static_cast<int8_t>(Unsigned(1)));
      case 3:
        return "int16 " + std::to_string(static_cast<int16_t>(Unsigned(2)));
      case 4:
        return "int32 " + std::to_string(static_cast<int32_t>(Unsigned(4)));
      case 6:
        return "string '" + Short() + "'";
      case 7:
        return "ident " + Short();
      case 8:
        return "false";
      case 9:
        return "true";
      case 11: {
        std::string set = "set [";
        for (std::string item = Short(); !item.empty(); item = Short()) {
          set += (set.back() == '[' ? "" : ",") + item;
        }
        return set + "]";
      }
      case 18:
        return "wstring '" + Wide() + "'";
      default:
        --at_;
        Fail("a value type this form does not use");
    }
  }
  void Object(int depth) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    if ((static_cast<uint8_t>(s_.at(at_)) & 0xF0) == 0xF0) Fail("an object flags prefix");
    std::string class_name = Short();
    std::string name = Short();
    out_ += indent + "object " + name + ": " + class_name + "\n";
    for (std::string property = Short(); !property.empty(); property = Short()) {
      out_ += indent + "  " + property + " = " + Value() + "\n";
    }
    while (at_ < s_.size() && s_[at_] != 0) Object(depth + 1);
    if (Byte() != 0) Fail("the end of the children expected");
    out_ += indent + "end\n";
  }

  const std::string& s_;
  size_t at_ = 0;
  std::string out_;
};

inline std::string List(const std::string& bytes) {
  try {
    return Lister(bytes).List();
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Form1's layout (ui/Unit1.form), with the type each value is stored as: integers in the
// smallest signed type that holds them, identifiers and sets as such, and a text that is not
// ASCII as UTF-16.
inline constexpr const char* kUnit1 = R"(object Form1: TForm1
  Left = int16 489
  Top = int16 264
  BorderIcons = set [biSystemMenu]
  Caption = string 'Form1'
  ClientHeight = int16 131
  ClientWidth = int16 274
  Color = ident clBtnFace
  Font.Charset = ident DEFAULT_CHARSET
  Font.Color = ident clWindowText
  Font.Height = int8 -11
  Font.Name = string 'Tahoma'
  Font.Style = set []
  HorzScrollBar.Visible = false
  VertScrollBar.Visible = false
  OldCreateOrder = false
  Position = ident poMainFormCenter
  Scaled = false
  PixelsPerInch = int8 96
  TextHeight = int8 13
  object Button1: TButton
    Left = int8 24
    Top = int8 11
    Width = int8 75
    Height = int8 25
    Caption = string 'Button1'
    TabOrder = int8 0
    OnClick = ident Button1Click
  end
  object Edit1: TEdit
    Left = int16 129
    Top = int8 13
    Width = int8 121
    Height = int8 21
    TabOrder = int8 1
    Text = wstring 'エディット'
  end
  object Panel1: TPanel
    Left = int16 129
    Top = int8 43
    Width = int8 121
    Height = int8 73
    Caption = wstring 'パネル'
    TabOrder = int8 2
  end
end
)";

}  // namespace unit1_stream_check
