// The system's window classes (BUTTON, EDIT, STATIC, the message box's dialog class).
#pragma once

namespace winsys::controls {

// Registers them as global classes. Called once by the window system at start-up.
void RegisterSystemClasses();

}  // namespace winsys::controls
