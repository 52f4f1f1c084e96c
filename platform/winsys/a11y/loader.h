// Starts the accessibility bridge when, and only when, an accessibility bus is announced.
#pragma once

#include <string>

namespace winsys::a11y {

// `announced` is the bus address the display announces (empty: none). AT_SPI_BUS_ADDRESS in
// the environment announces one too. Without either, nothing is loaded; with one, the bridge
// module is loaded from beside the executable or from the installed library directory, and a
// failure to load or start it is reported on stderr once (the program runs on without it).
void StartIfAnnounced(const std::string& announced);

}  // namespace winsys::a11y
