// EnumChildProc against enumerations played by the test: which calls change the record, and
// when the callback stops the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Unit1.h"

namespace {

HWND H(ULONG value) {
  return static_cast<HWND>(ULongToHandle(value));
}

struct Case {
  const char* name;
  std::vector<ULONG> reported;  // the windows, in the order the walk reports them
  ULONG searched;
  size_t expected_calls;  // calls until the callback returned FALSE, or all of them
  ULONG expected_handle;
  std::u16string expected_title;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class EnumChildProcTest : public ::testing::TestWithParam<Case> {};

TEST_P(EnumChildProcTest, ChangesTheRecordOnlyAtTheFirstMatch) {
  const Case& c = GetParam();
  TWndInfo info;
  info.hWindow = H(c.searched);
  size_t calls = 0;
  for (ULONG window : c.reported) {
    ++calls;
    if (!EnumChildProc(H(window), reinterpret_cast<LPARAM>(&info))) break;
  }
  EXPECT_EQ(calls, c.expected_calls);
  EXPECT_EQ(HandleToULong(info.hWindow), c.expected_handle);
  EXPECT_EQ(info.Title, c.expected_title);
}

const std::u16string kStored = u"コールバック関数の戻り値";

INSTANTIATE_TEST_SUITE_P(
    Walks, EnumChildProcTest,
    ::testing::Values(Case{"NoMatch", {11, 12, 13}, 99, 3, 99, u""},
                      Case{"FirstMatch", {12, 11, 13}, 12, 1, 120, kStored},
                      Case{"MatchAfterOthers", {11, 13, 12, 14}, 12, 3, 120, kStored},
                      Case{"JustBelowWrap", {429496729}, 429496729, 1, 4294967290u, kStored},
                      Case{"ProductWraps", {7, 429496730}, 429496730, 2, 4, kStored}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
