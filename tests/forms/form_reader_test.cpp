// Reading form descriptions into components: the program's own form, and the errors that a
// description which does not fit its class must raise.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "form_text.h"
#include "forms/button.h"
#include "forms/edit.h"
#include "forms/exceptions.h"
#include "forms/form.h"
#include "forms/form_reader.h"
#include "forms/panel.h"
#include "forms/stream/form_stream.h"
#include "utf.h"

namespace {

using forms::stream::Object;

// A form class like the program's, read from a text given by the test instead of a resource.
class TTestForm : public forms::TForm {
 public:
  // With no owner, the form's lifetime is that of the variable a test declares, and the components
  // it owns go when that variable leaves scope.
  TTestForm() : forms::TForm(nullptr) {}
  // Pairs this instance with its class table, then lets the reader create the components and fill
  // the fields. An error raised by the reader passes straight through, so a test must wrap this
  // call to see it.
  void Read(const Object& root) {
    forms::PublishedBinder<TTestForm> binder(*this, kPublished);
    forms::ReadComponents(*this, root, binder);
  }

  // The three fields start null, so a non-null value after Read shows that the reader set them.
  // Each is listed by name in kPublished, and the component of that name must have the field's
  // class.
  forms::TButton* Button1 = nullptr;
  forms::TEdit* Edit1 = nullptr;
  forms::TPanel* Panel1 = nullptr;
  // Counting calls instead of doing work lets a test see both that the event reached this object
  // and how often.
  void Button1Click(forms::TObject*) { ++clicks; }
  int clicks = 0;

  static const forms::PublishedClass<TTestForm> kPublished;
};

// The first entry is the class name that the description must give, TForm1, not the name of the
// C++ class. The strings in the list are what the description refers to, so they have to match its
// object and method names.
const forms::PublishedClass<TTestForm> TTestForm::kPublished = {
    u"TForm1",
    {{"Button1", &TTestForm::Button1},
     {"Edit1", &TTestForm::Edit1},
     {"Panel1", &TTestForm::Panel1},
     {"Button1Click", &TTestForm::Button1Click}}};

// Takes the form from the source tree when the test runs, so a change to it is seen without
// touching this code. If it cannot be opened the result is an empty string, not an error here.
std::string ProgramForm() {
  std::ifstream in(ENUMCHECK_SOURCE_DIR "/ui/Unit1.form", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Object Parse(const std::string& text) {
  return formconv::ParseTextForm(text, "test.form");
}

std::string Utf8(const std::u16string& text) {
  return utf::Utf16ToUtf8(text);
}

// The expected numbers and strings below repeat what the form holds, so an edit to the form needs
// the same edit here.
TEST(FormReader, ReadsTheProgramsForm) {
  TTestForm form;
  form.Read(Parse(ProgramForm()));

  EXPECT_EQ(form.Name(), u"Form1");
  EXPECT_EQ(form.Caption(), u"Form1");
  EXPECT_EQ(form.Left(), 489);
  EXPECT_EQ(form.Top(), 264);
  EXPECT_EQ(form.ClientWidth(), 274);
  EXPECT_EQ(form.ClientHeight(), 131);
  EXPECT_EQ(form.BorderIcons(), forms::biSystemMenu);
  EXPECT_EQ(form.BorderStyle(), forms::bsSizeable);
  EXPECT_EQ(form.Position(), forms::poMainFormCenter);
  EXPECT_EQ(form.Color(), forms::clBtnFace);
  EXPECT_FALSE(form.HorzScrollBar().Visible());
  EXPECT_FALSE(form.VertScrollBar().Visible());
  EXPECT_FALSE(form.Scaled());
  EXPECT_EQ(form.Font().Name(), u"Tahoma");
  EXPECT_EQ(form.Font().Height(), -11);
  EXPECT_EQ(form.Font().Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(form.Font().Style(), 0u);

  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.Edit1, nullptr);
  ASSERT_NE(form.Panel1, nullptr);
  // The base class pointer lets one loop check a button, an edit and a panel. Text stands for the
  // button's and panel's caption as well as the edit's content.
  struct Expected {
    forms::TWinControl* control;
    int left, top, width, height, tab_order;
    std::u16string text;
  };
  for (const Expected& e : {Expected{form.Button1, 24, 11, 75, 25, 0, u"Button1"},
                            Expected{form.Edit1, 129, 13, 121, 21, 1, u"エディット"},
                            Expected{form.Panel1, 129, 43, 121, 73, 2, u"パネル"}}) {
    // Adds the control's name to a failure inside the loop, since the same line checks three
    // controls.
    SCOPED_TRACE(Utf8(e.control->Name()));
    EXPECT_EQ(e.control->Owner(), &form);
    EXPECT_EQ(e.control->Parent(), &form);
    EXPECT_EQ(e.control->Left(), e.left);
    EXPECT_EQ(e.control->Top(), e.top);
    EXPECT_EQ(e.control->Width(), e.width);
    EXPECT_EQ(e.control->Height(), e.height);
    EXPECT_EQ(e.control->TabOrder(), e.tab_order);
    EXPECT_EQ(e.control->Text(), e.text);
    EXPECT_EQ(e.control->Font().Name(), u"Tahoma");  // from the form
  }
  EXPECT_EQ(form.ControlCount(), 3);
  EXPECT_EQ(form.Controls(0), form.Button1);
  EXPECT_TRUE(form.Button1->TabStop());
  // Having a tab order does not make a control a tab stop: Panel1 has order 2 and still is none.
  EXPECT_FALSE(form.Panel1->TabStop());

  // The click event is the form's method.
  ASSERT_TRUE(form.Button1->OnClick());
  // The event holds an object as well as a method. Checking the object first shows that Click will
  // count on this form and not on another instance.
  EXPECT_EQ(form.Button1->OnClick().Object(), &form);
  form.Button1->Click();
  EXPECT_EQ(form.clicks, 1);
}

// The program's form with one line replaced, or a line added after another.
std::string Edited(const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced, so the searched text must be in the form and first
  // occur in the object that is meant. For example, "Top = 11" picks Button1, whose top is 11,
  // while the form's is 264.
  std::string text = ProgramForm();
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// One description that parses but does not fit TTestForm, with the kind of error and the message
// pieces it must give.
struct BadForm {
  const char* name;
  std::string text;
  bool class_not_found;           // EClassNotFound rather than EReadError
  std::vector<std::string> says;  // pieces of the message
};

void PrintTo(const BadForm& c, std::ostream* os) {
  *os << c.name;
}

class FormReaderErrors : public ::testing::TestWithParam<BadForm> {};

// Each handler checks the flag, so an error of the wrong kind fails even if its message fits. An
// exception of another type is caught by neither handler and fails the test too.
TEST_P(FormReaderErrors, NameWhatAndWhere) {
  const BadForm& c = GetParam();
  // Parsing stays outside the try block, so a mistake in the edited text is not taken for an error
  // of the reader.
  Object root = Parse(c.text);
  TTestForm form;
  try {
    form.Read(root);
    FAIL() << "no error raised";
  } catch (const forms::EClassNotFound& e) {
    EXPECT_TRUE(c.class_not_found) << e.what();
    for (const std::string& piece : c.says)
      EXPECT_NE(std::string(e.what()).find(piece), std::string::npos) << e.what();
  } catch (const forms::EReadError& e) {
    EXPECT_FALSE(c.class_not_found) << e.what();
    for (const std::string& piece : c.says)
      EXPECT_NE(std::string(e.what()).find(piece), std::string::npos) << e.what();
  }
}

// Each text differs from the program's form by one edit, and the pieces give the path the message
// must name: misspelling Button1's Caption must report Button1.Captoin, a nested one
// Form1.Font.Size. In the last case the component is renamed to Panel2, which leaves the field
// Panel1 unset, so the message must name the field.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, FormReaderErrors,
    ::testing::Values(BadForm{"UnknownClass",
                              Edited("object Panel1: TPanel", "object Panel1: TFancyPanel"),
                              true,
                              {"TFancyPanel", "Panel1", "byte offset"}},
                      BadForm{"UnknownProperty",
                              Edited("Caption = 'Button1'", "Captoin = 'Button1'"),
                              false,
                              {"Button1.Captoin", "byte offset", "TButton has no property"}},
                      BadForm{"UnknownNestedProperty",
                              Edited("Font.Height = -11", "Font.Size = -11"),
                              false,
                              {"Form1.Font.Size", "no property"}},
                      BadForm{"UnknownMethod",
                              Edited("OnClick = Button1Click", "OnClick = Button1Clicked"),
                              false,
                              {"Button1.OnClick", "TForm1 has no method Button1Clicked"}},
                      BadForm{"StringForInteger",
                              Edited("Left = 24", "Left = 'far left'"),
                              false,
                              {"Button1.Left", "expected an integer, found a string"}},
                      BadForm{"IntegerForString",
                              Edited("Caption = 'Form1'", "Caption = 1"),
                              false,
                              {"Form1.Caption", "expected a string, found an integer"}},
                      BadForm{"UnknownIdentifier",
                              Edited("Color = clBtnFace", "Color = clPink"),
                              false,
                              {"Form1.Color", "clPink is not a colour"}},
                      BadForm{"UnknownSetMember",
                              Edited("BorderIcons = [biSystemMenu]",
                                     "BorderIcons = [biSystemMenu, biClose]"),
                              false,
                              {"Form1.BorderIcons", "biClose is not a border icon"}},
                      BadForm{"FieldOfAnotherClass",
                              Edited("object Edit1: TEdit", "object Edit1: TPanel"),
                              false,
                              {"Edit1", "TPanel"}},
                      BadForm{"OtherFormClass",
                              Edited("object Form1: TForm1", "object Form1: TForm2"),
                              false,
                              {"TForm2", "TForm1"}},
                      BadForm{"FieldWithoutComponent",
                              Edited("object Panel1: TPanel", "object Panel2: TPanel"),
                              false,
                              {"Panel1"}}),
    [](const ::testing::TestParamInfo<BadForm>& param) { return std::string(param.param.name); });

TEST(FormReader, ErrorNamesThePropertysByteOffset) {
  Object root = Parse(Edited("Top = 11", "Top = True"));
  // The expected offset comes from the parsed property, not from a fixed number, so it stays right
  // when the form changes. Button1 is the first child, and the edit above turned its Top into an
  // identifier.
  const forms::stream::Property* top = root.children.at(0).Find("Top");
  ASSERT_NE(top, nullptr);
  TTestForm form;
  try {
    form.Read(root);
    FAIL() << "no error raised";
  } catch (const forms::EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("at byte offset " + std::to_string(top->offset)),
              std::string::npos)
        << e.what();
  }
}

TEST(FormReader, TruncatedStreamIsAReadError) {
  std::vector<uint8_t> bytes = forms::stream::WriteStream(Parse(ProgramForm()));
  // Half the bytes keep the start of a real stream and end before its objects are complete, so the
  // failure comes during reading and not from a bad beginning.
  bytes.resize(bytes.size() / 2);
  TTestForm form;
  // Read takes a parsed tree, so this test makes the binder itself to call the overload that takes
  // bytes.
  forms::PublishedBinder<TTestForm> binder(form, TTestForm::kPublished);
  EXPECT_THROW(forms::ReadComponents(form, bytes.data(), bytes.size(), binder), forms::EReadError);
}

// A form class whose description the executable does not carry.
class TMissingForm : public forms::TForm {
 public:
  // ReadForm runs inside the constructor, so the error leaves the declaration of the variable and
  // the object never comes to exist.
  TMissingForm() : forms::TForm(nullptr) { ReadForm(this); }
  static const forms::PublishedClass<TMissingForm> kPublished;
};
const forms::PublishedClass<TMissingForm> TMissingForm::kPublished = {u"TMissingForm", {}};

TEST(FormReader, MissingResourceIsResNotFound) {
  try {
    TMissingForm form;
    FAIL() << "no error raised";
  } catch (const forms::EResNotFound& e) {
    // The class is called TMissingForm, but the message must have the name in capitals.
    EXPECT_NE(std::string(e.what()).find("TMISSINGFORM"), std::string::npos) << e.what();
  }
}

}  // namespace
