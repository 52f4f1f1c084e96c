// The fixture of a test that runs the program's Windows build under Wine: skipped, saying why,
// when the build or Wine is missing; otherwise a Wine session of its own, and whatever it started
// ended before the session.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"

namespace wintest {

template <typename Base = ::testing::Test>
class UnderWine : public Base {
 protected:
  void SetUp() override {
    exe_ = ProgramExe();
    std::string cannot = CannotRunUnderWine(exe_);
    if (!cannot.empty()) GTEST_SKIP() << cannot;
    wine_ = std::make_unique<WineSession>();
    session_ = &wine_->x();
  }

  void TearDown() override {
    program_.reset();
    session_ = nullptr;
    wine_.reset();
  }

  std::string exe_;
  std::unique_ptr<WineSession> wine_;
  XSession* session_ = nullptr;
  std::unique_ptr<Process> program_;
};

}  // namespace wintest
