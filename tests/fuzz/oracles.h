// What each parser must do with any input, shared by the fuzz targets (which abort on a
// violation) and the unit suite (which replays every input that ever found a fault).
//
// Each check returns an empty string when the input behaved, else what went wrong. Refusing an
// input with the parser's own error is behaving; a crash, another exception or a broken round
// trip is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_oracles {

// A binary form stream that reads is written back byte for byte, directly and through the text
// form (binary -> text -> binary), and builds a live form of TForm1's published shape on the
// headless desktop (shown, painted, destroyed) or fails with a forms::Exception; either way the
// window system holds no more windows or GDI objects afterwards. Runs the window system.
std::string CheckFormStream(const uint8_t* data, size_t size);

// A text form that parses either is refused by the writer or gives a stream that reads, and
// whose text is stable: text -> binary -> text -> binary -> text gives the same text and bytes.
std::string CheckFormText(const uint8_t* data, size_t size);

// A resource script either fails with a ScriptError or compiles to a table whose generated
// source is valid UTF-8 with every icon group naming icons that exist. Files that the script
// names are served from memory: names ending in .ico get a small valid icon, names starting
// with "missing" are not found, every other name is a short data file.
std::string CheckResourceScript(const uint8_t* data, size_t size);

// An .ico file is refused with an IconError or gives one RT_ICON per directory entry, each
// a slice of the file, and a group directory of 6 + 14 bytes per image naming them in order.
std::string CheckIcon(const uint8_t* data, size_t size);

}  // namespace fuzz_oracles
