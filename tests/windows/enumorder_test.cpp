// Differential test of our window system against the real one: the scratch program enumorder
// runs on both (on Linux on ours, headless; as the Windows build under Wine) and must print the
// same lines. Each line is one observation: the order of an enumeration or of a z-order, the
// messages of creation and destruction, or the state of a modal box's owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "harness.h"

namespace wintest {
namespace {

using std::chrono::milliseconds;

struct Outputs {
  std::string skip_reason;
  std::string failure;
  std::vector<std::string> ours;
  std::vector<std::string> real;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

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

// Runs both programs once for the whole suite.
Outputs RunBoth() {
  Outputs outputs;
  std::string ours_program = ENUMCHECK_ENUMORDER_LINUX;
  std::string real_program = Paths::WindowsBuild() + "/tests/windows/enumorder.exe";
  if (ours_program.empty()) {
    outputs.skip_reason = "enumorder for our window system is not built (no winsys_main yet)";
    return outputs;
  }
  if (!FileExists(real_program)) {
    outputs.skip_reason = real_program + " is missing: build the windows preset";
    return outputs;
  }
  std::string unavailable = Wine::Unavailable();
  if (!unavailable.empty()) {
    outputs.skip_reason = "Wine cannot run here: " + unavailable;
    return outputs;
  }

  std::string ours_file = Paths::Output() + "/enumorder-ours.txt";
  std::string real_file = Paths::Output() + "/enumorder-windows.txt";
  CommandResult ours = RunCommand({ours_program, ours_file}, {{"WINSYS_DISPLAY", "headless"}});
  if (ours.exit_code != 0) {
    outputs.failure = "enumorder on our window system failed (exit " +
                      std::to_string(ours.exit_code) + "): " + ours.output;
    return outputs;
  }
  outputs.ours = Lines(ReadFile(ours_file));

  WineLock lock;
  Wine::EnsurePrefix();
  {
    XSession session;
    CommandResult real = RunCommand({"wine", real_program, WinePath(real_file)}, Wine::For(session),
                                    milliseconds(60000));
    Wine::Shutdown();
    if (real.exit_code != 0) {
      outputs.failure = "enumorder.exe under Wine failed (exit " + std::to_string(real.exit_code) +
                        "): " + real.output;
      return outputs;
    }
  }
  outputs.real = Lines(ReadFile(real_file));
  return outputs;
}

class EnumOrder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { outputs_ = new Outputs(RunBoth()); }
  static void TearDownTestSuite() {
    delete outputs_;
    outputs_ = nullptr;
  }
  void SetUp() override {
    if (!outputs_->skip_reason.empty()) GTEST_SKIP() << outputs_->skip_reason;
    ASSERT_TRUE(outputs_->failure.empty()) << outputs_->failure;
  }
  static Outputs* outputs_;
};

Outputs* EnumOrder::outputs_ = nullptr;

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
