// What every differential program needs to print its observations the same way in both homes:
// the output path from the command line, the report of "scenario: observation" lines, and the
// log of messages that a window procedure records while a scenario asks for it. Built against
// the seam only, so that it compiles against the SDK as it stands.
#pragma once

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "winapi.h"

namespace message_log {

// The output file named on the command line; `program` names the usage in the error.
inline std::string OutputPath(const WCHAR* command_line, const char* program) {
  std::string path;
  for (const WCHAR* c = command_line; c != nullptr && *c != 0; ++c) {
    if (*c == '"') continue;
    if (*c > 0x7f) throw std::runtime_error("the output path must be plain ASCII");
    path += static_cast<char>(*c);
  }
  while (!path.empty() && path.back() == ' ') path.pop_back();
  if (path.empty()) throw std::runtime_error(std::string("usage: ") + program + " OUTPUT-FILE");
  return path;
}

inline std::string Flag(bool value) {
  return value ? "yes" : "no";
}

// Messages a program records, by name, so that a difference reads plainly.
struct MessageName {
  UINT message;
  const char* name;
};

// The name of `message` in `names`, or null when it is not one to record.
template <size_t N>
const char* NameOf(const MessageName (&names)[N], UINT message) {
  for (const MessageName& entry : names) {
    if (entry.message == message) return entry.name;
  }
  return nullptr;
}

// Where a window procedure records its lines while Record runs; null otherwise, so that a
// window manager's late answers never land in a log.
inline std::vector<std::string>* g_log = nullptr;

// The lines recorded while `action` runs.
inline std::vector<std::string> Record(const std::function<void()>& action) {
  std::vector<std::string> log;
  g_log = &log;
  action();
  g_log = nullptr;
  return log;
}

// The lines, kept until WriteTo: the file is written in binary, so that both homes' C run times
// end lines alike.
class Report {
 public:
  void Line(const std::string& label, const std::string& value) {
    lines_.push_back(label + ": " + value);
  }
  void Lines(const std::string& label, const std::vector<std::string>& values) {
    for (const std::string& value : values) Line(label, value);
  }
  // The messages `action` sends to the recording windows, under `label`; "(nothing)" when
  // there are none, so that a scenario that hears nothing still shows in both homes.
  void Logged(const std::string& label, const std::function<void()>& action) {
    std::vector<std::string> log = Record(action);
    if (log.empty()) Line(label, "(nothing)");
    Lines(label, log);
  }
  void WriteTo(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path + " for writing");
    for (const std::string& line : lines_) std::fprintf(file, "%s\n", line.c_str());
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace message_log
