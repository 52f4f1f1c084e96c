// rescomp's reading of a resource script and of the icons it names, and the C++ source that it
// generates from them: a library, so that tests and fuzz targets can drive it in-process.
//
// The script is the same one that windres compiles for Windows; this reads the part of its
// syntax that we use: LANGUAGE, ICON, RCDATA and numeric types with a file operand, names and
// numeric ids, // and /* */ comments. Preprocessor lines (#include, #define, ...) are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtRcdata = 10;
inline constexpr uint16_t kRtGroupIcon = 14;
inline constexpr uint16_t kRtManifest = 24;

// What cannot be compiled; the message names the script and the line ("app.rc:3: ...").
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An .ico file that cannot be read; the message says what is wrong with it.
class IconError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Id {
  std::string name;  // upper case, UTF-8; empty for a number
  uint16_t number = 0;
};

struct Resource {
  Id type, name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  std::string origin;  // file:line, for the generated comment
};

// A file that the script names, as the caller found it.
struct NamedFile {
  std::string data;
  std::string path;  // where it was found, for the depfile
};

// Looks up a file that the script names; nullopt (and where it looked, in `searched`) when it
// is not there.
using FileFinder =
    std::function<std::optional<NamedFile>(const std::string& name, std::string* searched)>;

// The whole of a file, as bytes; throws std::runtime_error naming it when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Files next to the script, then in each include folder in order.
FileFinder FindOnDisk(std::filesystem::path script,
                      std::vector<std::filesystem::path> include_dirs);

struct CompiledScript {
  std::vector<Resource> resources;
  std::vector<std::string> dependencies;  // the files that the script named, as found
};

// Compiles a script's text. `script` names it in messages and in the generated comments.
// Throws ScriptError.
CompiledScript CompileScript(std::string_view text, const std::filesystem::path& script,
                             const FileFinder& find);

// An .ico file's images as RT_ICON resources, numbered on from *last_icon_id, and the
// RT_GROUP_ICON named `name` whose entries name them. Throws IconError.
std::vector<Resource> IconResources(std::string_view ico, const Id& name, uint16_t language,
                                    uint16_t* last_icon_id, const std::string& origin);

// The C++ source that registers the table (see core/resource_table.h).
std::string GenerateTable(const std::vector<Resource>& resources,
                          const std::filesystem::path& script);

}  // namespace rescomp
