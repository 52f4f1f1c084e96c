// Opens one of the window system's loadable modules (the Wayland display, the accessibility
// bridge): parts that a program maps only when it needs them.
#pragma once

#include <string>

namespace winsys::modules {

// Beside the executable first (the build tree), then where installing puts modules relative to
// the executable (lib/<program> of the same install, wherever it was moved or packaged). Null
// when neither opens; `tried` then holds the loader's reasons. A module opened stays for the
// life of the process.
void* Open(const char* file_name, std::string* tried);

}  // namespace winsys::modules
