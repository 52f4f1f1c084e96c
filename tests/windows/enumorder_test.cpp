// Differential test of our window system against the real one: the scratch program enumorder
// runs on both (on Linux on ours, headless; as the Windows build under Wine) and must print the
// same lines. Each line is one observation: the order of an enumeration or of a z-order, the
// messages of creation and destruction, or the state of a modal box's owner.
#include <gtest/gtest.h>

#include <algorithm>

#include "differential.h"

namespace wintest {
namespace {

// The three kinds of line: enumeration and z-order, the messages of creation and destruction,
// and the modal box.
enum class Kind { kOrder, kMessages, kModal };

Kind KindOf(const std::string& line) {
  if (line.starts_with("modal: ")) return Kind::kModal;
  if (line.find(" messages: ") != std::string::npos) return Kind::kMessages;
  return Kind::kOrder;
}

std::vector<std::string> Select(const std::vector<std::string>& lines, Kind kind) {
  std::vector<std::string> selected;
  for (const std::string& line : lines) {
    if (KindOf(line) == kind) selected.push_back(line);
  }
  return selected;
}

struct EnumOrderProgram {
  static constexpr const char* kName = "enumorder";
  static constexpr const char* kOurs = ENUMCHECK_ENUMORDER_LINUX;
};
class EnumOrder : public DifferentialTest<EnumOrderProgram> {};

// The reference itself must hold what the documentation promises, or it is no reference.
TEST_F(EnumOrder, RealWindowSystemReportsDepthFirstInZOrder) {
  const std::vector<std::string>& real = outputs_->real;
  auto has = [&](const std::string& line) {
    return std::find(real.begin(), real.end(), line) != real.end();
  };
  EXPECT_TRUE(has("walk: 1 11 111 12 2 3 31"));
  EXPECT_TRUE(has("top 3 walk: 3 31 1 11 111 12 2"));
  EXPECT_TRUE(has("walk stop at 12: 1 11 111 12"));
}

TEST_F(EnumOrder, OursEnumeratesAndStacksAsTheRealOne) {
  EXPECT_EQ(Select(outputs_->ours, Kind::kOrder), Select(outputs_->real, Kind::kOrder));
}

// MessageBoxW disables its owner while open, is owned by it, answers IDOK, and gives the
// activation back.
TEST_F(EnumOrder, OursMessageBoxIsModalAsTheRealOne) {
  std::vector<std::string> real = Select(outputs_->real, Kind::kModal);
  EXPECT_FALSE(real.empty());
  EXPECT_EQ(Select(outputs_->ours, Kind::kModal), real);
}

TEST_F(EnumOrder, OursSendsCreationAndDestructionMessagesInTheRealOrder) {
  std::vector<std::string> real = Select(outputs_->real, Kind::kMessages);
  EXPECT_FALSE(real.empty());
  EXPECT_EQ(Select(outputs_->ours, Kind::kMessages), real);
}

}  // namespace
}  // namespace wintest
