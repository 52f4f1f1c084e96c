// rescomp: compiles a resource script into a C++ source holding the executable's resource table
// (see platform/winsys/core/resource_table.h), for the window system that reads it on Linux.
//
//   rescomp [-I dir]... [--depfile out.d] script.rc out.cpp
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "resource_script.h"

namespace {

namespace fs = std::filesystem;

// Leaves the file and its timestamp alone when the text is the same, so a build that compares
// timestamps does not recompile the generated source for nothing. Otherwise the new text replaces
// the file through a temporary.
void WriteIfChanged(const fs::path& path, const std::string& text) {
  std::error_code error;
  if (fs::exists(path, error)) {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return;
  }
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temporary.string());
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // This overload throws on failure, and main reports the error. It has to follow the block above,
  // whose end closes the temporary.
  fs::rename(temporary, path);
}

std::string DepfilePath(const fs::path& p) {
  std::string s;
  for (char c : p.string()) {
    if (c == ' ' || c == '#') s += '\\';
    s += c;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> include_dirs;
  std::vector<std::string> operands;
  std::string depfile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The folder may follow as its own argument or be joined to the option, as in -Ires. The order
    // given is kept, since FindOnDisk searches the folders in that order.
    if (arg == "-I" && i + 1 < argc) {
      include_dirs.emplace_back(argv[++i]);
    } else if (arg.starts_with("-I") && arg.size() > 2) {
      include_dirs.emplace_back(arg.substr(2));
    } else if (arg == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) {
    std::cerr << "usage: rescomp [-I dir]... [--depfile out.d] script.rc out.cpp\n";
    return 2;
  }
  try {
    fs::path script = operands[0];
    // The script path serves twice: in error messages, and in FindOnDisk as the base for relative
    // file names.
    rescomp::CompiledScript compiled = rescomp::CompileScript(
        rescomp::ReadFile(script), script, rescomp::FindOnDisk(script, include_dirs));
    WriteIfChanged(operands[1], rescomp::GenerateTable(compiled.resources, script));
    if (!depfile.empty()) {
      // The rule's target is the output path exactly as given on the command line, while the
      // dependencies are the absolute paths that the finder returned.
      std::string deps = DepfilePath(operands[1]) + ":";
      for (const std::string& d : compiled.dependencies) deps += " " + DepfilePath(d);
      WriteIfChanged(depfile, deps + "\n");
    }
  } catch (const std::exception& e) {
    std::cerr << "rescomp: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
