/*
 * Runs one test program twice, first on this project's window system with a headless display and
 * then as the Windows build under Wine, and returns the lines each run wrote to its own file.
 * Missing prerequisites end up in skip_reason and a nonzero exit in failure; either one ends the
 * work early, so both sets of lines are filled only when both texts are empty.
 */
#include "differential.h"

#include <sstream>

#include "harness.h"

namespace wintest {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only one CR is dropped per line: "a\r\n\r\nb" gives "a", "" and "b". A final newline adds no
    // empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

DifferentialOutputs RunBoth(const std::string& name, const std::string& ours_program) {
  DifferentialOutputs outputs;
  const std::string real_program = Paths::WindowsBuild() + "/tests/windows/" + name + ".exe";
  if (ours_program.empty()) {
    outputs.skip_reason = name + " for our window system is not built";
    return outputs;
  }
  if (!FileExists(real_program)) {
    outputs.skip_reason = real_program + " is missing: build the windows preset";
    return outputs;
  }
  const std::string unavailable = Wine::Unavailable();
  if (!unavailable.empty()) {
    outputs.skip_reason = "Wine cannot run here: " + unavailable;
    return outputs;
  }
  std::string stem = name;
  for (char& c : stem) {
    // A name like "a_b" gives "a-b-ours.txt" and "a-b-windows.txt".
    if (c == '_') c = '-';
  }
  const std::string ours_file = Paths::Output() + "/" + stem + "-ours.txt";
  const std::string real_file = Paths::Output() + "/" + stem + "-windows.txt";
  // This run comes before the Wine session is opened, so its failure returns without starting
  // Wine.
  CommandResult ours = RunCommand({ours_program, ours_file}, {{"WINSYS_DISPLAY", "headless"}});
  if (ours.exit_code != 0) {
    outputs.failure = name + " on our window system failed (exit " +
                      std::to_string(ours.exit_code) + "): " + ours.output;
    return outputs;
  }
  outputs.ours = Lines(ReadFile(ours_file));
  {
    WineSession wine;
    CommandResult real = RunCommand({"wine", real_program, WinePath(real_file)},
                                    Wine::For(wine.x()), milliseconds(60000));
    if (real.exit_code != 0) {
      outputs.failure = name + ".exe under Wine failed (exit " + std::to_string(real.exit_code) +
                        "): " + real.output;
      return outputs;
    }
    // Under the lock: another build tree's run of the same program writes the same file.
    outputs.real = Lines(ReadFile(real_file));
  }
  return outputs;
}

}  // namespace wintest
