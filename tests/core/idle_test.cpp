// Idle means asleep: a GetMessageW with nothing to do blocks without using the processor.
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "core_fixture.h"

namespace core_test {
namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
         u.ru_stime.tv_usec / 1e6;
}

using IdleTest = CoreTest;

TEST_F(IdleTest, BlockedGetMessageUsesNoProcessorTime) {
  HWND top = TopLevel(0, 0, 200, 100);
  desktop_->RunUntilIdle();
  // What start-up leaves for the first sleep after the first frame (fonts warmed for the first
  // message box) is done by then; one short wait for a timer gets it behind us.
  SetTimer(top, 2, 1, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_TIMER) DispatchMessageW(&m);
  KillTimer(top, 2);
  // A timer that was set and killed must not keep the loop awake either.
  KillTimer(top, SetTimer(top, 1, 10, nullptr));
  std::thread quitter([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PostMessageW(nullptr, WM_QUIT, 0, 0);
  });
  double cpu_before = ProcessCpuSeconds();
  auto wall_before = std::chrono::steady_clock::now();
  int messages = 0;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    ++messages;
    DispatchMessageW(&m);
  }
  double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  double cpu = ProcessCpuSeconds() - cpu_before;
  quitter.join();
  EXPECT_EQ(messages, 0);
  EXPECT_GE(wall, 0.9) << "GetMessageW returned before the quit";
  EXPECT_LT(cpu, 0.05) << "the loop spent " << cpu << " s of processor time in " << wall << " s";
}

}  // namespace
}  // namespace core_test
