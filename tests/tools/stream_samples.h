// Object trees shared by the stream and text-form tests.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "forms/stream/form_stream.h"

namespace stream_samples {

using forms::stream::CollectionItem;
using forms::stream::Object;
using forms::stream::Property;
using forms::stream::Value;
using forms::stream::ValueType;

// Takes both arguments by value and moves them on, so temporaries are not copied.
inline Property Prop(std::string name, Value v) {
  return Property{std::move(name), std::move(v), 0};
}

// A tree that holds every value type, in plain and in non-canonical kinds, object prefixes and
// nesting of lists and collections.
inline Object EveryValueType() {
  Object root;
  root.class_name = "TForm1";
  root.name = "Form1";
  // A double keeps 53 significant bits and this value needs 64, so the ten bytes are filled in by
  // hand. They are stored lowest first: mantissa 0x8000000000000001, then exponent 0x3FFF. The
  // number field holds the nearest double, and only the bytes carry the last bit.
  Value odd_extended;  // 1 + 2^-63: a double cannot hold it
  odd_extended.type = ValueType::kExtended;
  odd_extended.extended = {0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  odd_extended.number = 1.0;
  // Integers given without a type cover each width: -11, 489, 100000 and 2^40, whose shift needs
  // int64_t because int is too narrow. Long, with 300 characters, exceeds what a one-byte length
  // can count. Tests search the printed text for some of these names and values, so changing one
  // here means changing it there.
  root.properties = {
      Prop("Null", Value::Null()),
      Prop("Nil", Value::Nil()),
      Prop("Int8", Value::Integer(-11)),
      Prop("Int16", Value::Integer(489)),
      Prop("Int32", Value::Integer(100000)),
      Prop("Int64", Value::Integer(int64_t{1} << 40)),
      Prop("WideInt", Value::Integer(5, ValueType::kInt32)),
      Prop("Extended", Value::Float(1.5)),
      Prop("OddExtended", odd_extended),
      Prop("Single", Value::Float(0.1, ValueType::kSingle)),
      Prop("Double", Value::Float(-2.5e-300, ValueType::kDouble)),
      Prop("NaN", Value::Float(std::numeric_limits<double>::quiet_NaN(), ValueType::kDouble)),
      Prop("Date", Value::Float(45000.25, ValueType::kDate)),
      Prop("Currency", Value::Float(-12.3456, ValueType::kCurrency)),
      Prop("Caption", Value::String(u"it's 'quoted'\r\n")),
      Prop("Text", Value::String(u"エディット")),
      Prop("AsciiWide", Value::String(u"Form1", ValueType::kWString)),
      Prop("Latin1", Value::String(u"caf\u00e9", ValueType::kString)),
      Prop("Long", Value::String(std::u16string(300, u'x'))),
      Prop("Utf8", Value::String(u"パネル\U0001F600", ValueType::kUtf8String)),
      Prop("Color", Value::Ident("clBtnFace")),
      Prop("OddIdent", Value::Ident("end")),
      Prop("Visible", Value::Bool(true)),
      Prop("Scaled", Value::Bool(false)),
      Prop("BorderIcons", Value::Set({"biSystemMenu", "biMinimize"})),
      Prop("Font.Style", Value::Set({})),
      Prop("Data", Value::Binary({0x00, 0xFF, 0x10, 0x7F})),
      Prop("Empty", Value::Binary({})),
      Prop("Strings", Value::List({Value::String(u"a"), Value::Integer(1),
                                   Value::List({Value::Ident("x"), Value::List({})})})),
  };
  // The items differ in how they are numbered: the first leaves its index at the default, the
  // second sets 3, and the third stores 4 in a wider type than it needs, which the text form must
  // spell out as Int32(4).
  CollectionItem first;
  first.properties = {Prop("Width", Value::Integer(64)), Prop("Caption", Value::String(u"One"))};
  CollectionItem second;
  second.index = 3;
  second.properties = {Prop("Width", Value::Integer(32))};
  CollectionItem third;
  third.index = 4;
  third.index_type = ValueType::kInt32;
  root.properties.push_back(Prop("Columns", Value::Collection({first, second, third})));
  root.properties.push_back(Prop("NoItems", Value::Collection({})));

  Object button;
  button.class_name = "TButton";
  button.name = "Button1";
  button.properties = {Prop("OnClick", Value::Ident("Button1Click"))};
  Object inherited;
  inherited.class_name = "TPanel";
  inherited.name = "Panel1";
  // The two flags are combined with child_pos 2, and the text form shows them as "inherited" and
  // "[2]".
  inherited.flags = forms::stream::kInherited | forms::stream::kChildPos;
  inherited.child_pos = 2;
  Object unnamed;
  unnamed.class_name = "TEdit";
  unnamed.flags = forms::stream::kInline;
  // This must come before root.children is filled, since that assignment copies the panel; a child
  // added later would be missing from the tree.
  inherited.children.push_back(unnamed);
  root.children = {button, inherited};
  return root;
}

}  // namespace stream_samples
