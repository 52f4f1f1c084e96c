// What the long-running tests (soak and storm) share: their counts from the environment, and
// memory figures, which mean something only where no sanitizer holds freed memory back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// AddressSanitizer holds freed memory in its quarantine, so memory figures say nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMemoryMeasurable = false;
#else
inline constexpr bool kMemoryMeasurable = true;
#endif
#else
inline constexpr bool kMemoryMeasurable = true;
#endif

// A count from the environment (SOAK_CYCLES=10000 and the like), or `fallback`.
inline long EnvNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// This process's resident memory in kB, or -1.
inline long ResidentKilobytes() {
  long size = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace testsupport
