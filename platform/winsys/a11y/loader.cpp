// Loads the accessibility bridge on demand.
//
// The bridge and its D-Bus stack are a dozen shared libraries: a program that nobody reads with
// a screen reader must not map them, so the module is opened only once a bus is announced.
#include "a11y/loader.h"

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name

#include <cstdio>
#include <cstdlib>
#include <string>

#include "a11y/host.h"
#include "modules.h"

namespace winsys::a11y {
namespace {

const HostCalls kHost = {
    sizeof(HostCalls),    program_invocation_short_name,
    &::GetClassNameW,     &::GetWindowLongW,
    &::GetWindowTextW,    &::GetWindowTextLengthW,
    &::GetWindowRect,     &::GetWindow,
    &::GetAncestor,       &::GetDesktopWindow,
    &::IsWindow,          &::IsWindowVisible,
    &::IsWindowEnabled,   &::IsIconic,
    &::GetFocus,          &::SetFocus,
    &::GetActiveWindow,   &::SendMessageW,
    &::PostMessageW,      &win_events::SetWinEventHook,
    &win_events::WatchFd, &win_events::UnwatchFd,
};

}  // namespace

void StartIfAnnounced(const std::string& announced) {
  const char* env = std::getenv("AT_SPI_BUS_ADDRESS");
  bool from_env = env && *env;
  if (!from_env && announced.empty()) return;
  // The bridge's own look-up would open a second X connection to read what we already read.
  if (!from_env) setenv("AT_SPI_BUS_ADDRESS", announced.c_str(), 1);
  std::string tried;
  void* module = modules::Open(kModuleName, &tried);
  if (!module) {
    std::fprintf(stderr, "%s: accessibility is off: cannot load %s (%s)\n",
                 program_invocation_short_name, kModuleName, tried.c_str());
    return;
  }
  auto start = reinterpret_cast<StartProc>(dlsym(module, kStartSymbol));
  if (!start) {
    std::fprintf(stderr, "%s: accessibility is off: the module has no entry point\n",
                 program_invocation_short_name);
    dlclose(module);
    return;
  }
  // Once started, the module stays for the life of the process, even when it gives up: the
  // object types it registered with GLib, and ATK's hooks, point into it.
  if (const char* error = start(&kHost)) {
    std::fprintf(stderr, "%s: accessibility is off: %s\n", program_invocation_short_name, error);
  }
}

}  // namespace winsys::a11y
