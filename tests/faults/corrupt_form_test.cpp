// A corrupt form description in the executable: the program's start-up ends with an error box
// that names what is wrong and where, and with exit code 1, holding nothing more than before.
//
// The form is found by its class's name, so each kind of damage is an executable of its own
// (ENUMCHECK_CORRUPT_FORM names it), carrying its own TFORM1 from corrupt_forms/<kind>.rc.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fault_harness.h"

namespace faults {
namespace {

struct Case {
  const char* kind;
  const char* message;  // what the box must say, exactly
};

// The offsets are those of the damaged stream: a string's length, the signature, a property,
// an object.
const Case kCases[] = {
    {"truncated",
     "Invalid form stream: length 5 of a wide string exceeds the 1 bytes left at byte offset "
     "507."},
    {"bad_signature", "Invalid form stream: the signature \"TPF0\" is missing at byte offset 0."},
    {"wrong_type",
     "Error reading Button1.Left at byte offset 365: expected an integer, found a string."},
    {"unknown_class", "Class TMemo not found (component Edit1 at byte offset 447)."},
    {"unknown_method",
     "Error reading Button1.OnClick at byte offset 423: TForm1 has no method Button2Click."},
};

// The message as a POSIX extended regular expression that matches only itself.
std::string Literally(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

class CorruptFormTest : public e2e::ProgramTest {
 protected:
  void SetUp() override {
    e2e::ProgramTest::SetUp();
    LoadSharedResources();
  }
};

TEST_F(CorruptFormTest, EndsStartUpWithTheReadersErrorInABoxAndExitCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case* found = nullptr;
  for (const Case& c : kCases) {
    if (std::string_view(c.kind) == ENUMCHECK_CORRUPT_FORM) found = &c;
  }
  ASSERT_NE(found, nullptr) << "no expected message for " << ENUMCHECK_CORRUPT_FORM;
  EXPECT_EXIT(
      StartExpectingFailure(desktop_), ::testing::ExitedWithCode(1),
      "error box \\[[^]]*\\] " + Literally(found->message) + "\nholds after: nothing more\n");
}

}  // namespace
}  // namespace faults
