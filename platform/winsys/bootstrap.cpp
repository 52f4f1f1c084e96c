// Start-up wiring: the process's display and the system window classes.
#include "core/bootstrap.h"

#include "controls/system_classes.h"

namespace winsys::bootstrap {

std::unique_ptr<display::Display> OpenDisplay() {
  return display::CreateDisplay();
}

void RegisterSystemClasses() {
  controls::RegisterSystemClasses();
}

}  // namespace winsys::bootstrap
