// Placeholder until the standard controls land.
#include "controls/system_classes.h"

namespace winsys::controls {

void RegisterSystemClasses() {}

}  // namespace winsys::controls
