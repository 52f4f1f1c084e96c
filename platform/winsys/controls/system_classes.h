// The system's window classes (BUTTON, EDIT, STATIC, the message box's dialog class).
#pragma once

namespace winsys::controls {

// Registers them as global classes. Called once by the window system at start-up.
void RegisterSystemClasses();

// Opens and shapes ahead what the first message box needs (its font, the Japanese fallback
// face, a layout of kana and kanji), so that the first box comes up as fast as the next ones.
// The window system calls it once, when the program first goes idle after its first frame.
void PrepareMessageBox();

}  // namespace winsys::controls
