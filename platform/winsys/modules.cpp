/*
 * Loads a module with dlopen, first from the executable's directory, then from
 * WINSYS_MODULE_DIR_FROM_BIN relative to it.
 */
#include "modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace winsys::modules {
namespace {

std::string ExecutableDir() {
  std::vector<char> path(4096);
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  std::string exe(path.data(), static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace

void* Open(const char* file_name, std::string* tried) {
  std::string here = ExecutableDir();
  if (here.empty()) {
    *tried = "the executable's path cannot be read";
    return nullptr;
  }
  for (const std::string& dir : {here, here + "/" + WINSYS_MODULE_DIR_FROM_BIN}) {
    std::string path = dir + "/" + file_name;
    // RTLD_NOW makes an unresolved symbol fail here, where the next directory can still be tried,
    // instead of at a later call.
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    *tried += std::string(tried->empty() ? "" : "; ") + dlerror();
  }
  return nullptr;
}

}  // namespace winsys::modules
