// The run-both-homes half of a differential test: the program runs on our window system
// (headless) and as the Windows build under Wine, once for its whole suite, and each test compares
// the two sets of lines; it states only its scenarios and where Wine departs from the pages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wintest {

struct DifferentialOutputs {
  std::string skip_reason;  // the Windows build or Wine is missing here
  std::string failure;      // a program did not run to its end
  std::vector<std::string> ours;
  std::vector<std::string> real;
};

// The lines of `text`, without the CR that a C run time's text mode may add.
std::vector<std::string> Lines(const std::string& text);

// Runs the differential program `name` in both homes: `ours_program` is its build for our
// window system, the Windows build's is found by name.
DifferentialOutputs RunBoth(const std::string& name, const std::string& ours_program);

// The fixture of one program's comparison; `Program` names it (kName) and its build for our
// window system (kOurs).
template <typename Program>
class DifferentialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    outputs_ = new DifferentialOutputs(RunBoth(Program::kName, Program::kOurs));
  }
  static void TearDownTestSuite() {
    delete outputs_;
    outputs_ = nullptr;
  }
  void SetUp() override {
    if (!outputs_->skip_reason.empty()) GTEST_SKIP() << outputs_->skip_reason;
    ASSERT_TRUE(outputs_->failure.empty()) << outputs_->failure;
  }
  static inline DifferentialOutputs* outputs_ = nullptr;
};

}  // namespace wintest
