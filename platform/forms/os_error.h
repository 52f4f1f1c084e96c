// Raising the system's last error as an exception a user can read.
#pragma once

#include <string>

#include "winapi.h"

namespace forms {

// The system's text for an error code, e.g. "Insufficient system resources exist to complete
// the requested service." (without a trailing line break); a generic text if it has none.
std::u16string SysErrorMessage(DWORD code);

// Throws EOSError "<what>: <system message> (error <code>)" for GetLastError().
[[noreturn]] void ThrowLastError(const std::u16string& what);

}  // namespace forms
