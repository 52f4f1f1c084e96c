// Starts each text program in turn, each run of each interleaved with the others and the order
// turned by one every run, after one dropped warm-up run of each. A program stops itself once
// its drawing is done; stopped, its memory is read as the drawing left it (/proc/PID/smaps_rollup
// and maps), then it is killed. Medians, each as a ratio to the first program's.
//
//   textpath_measure [--runs N] [--files] LABEL=PATH ...
//   textpath_measure --check REFERENCE.png OTHER.png     same ink, line by line, or exit 1
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads CLOCK_MONOTONIC, the clock the programs' stamps use, so a stamp from the child can be
// subtracted directly from a start time taken here.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The times stay NAN unless the stamp of that name is read back from the pipe.
struct Run {
  double to_main_ms = NAN, to_drawn_ms = NAN;
  double rss_kb = 0, pss_kb = 0, anon_kb = 0, libraries = 0;
  std::map<std::string, long> file_rss_kb;  // per mapped file, and "[anonymous]"
};

struct Program {
  std::string label, path;
  std::vector<Run> runs;
};

// Returns true only if the program stopped itself. The order matters: /proc is read while the
// process is stopped, then it is killed, and only then are its stamps read. They are two short
// lines that wait in the pipe's buffer meanwhile, so the program never blocks on writing them.
bool MeasureOnce(const std::string& path, Run& run) {
  int stamps[2];
  if (pipe2(stamps, O_CLOEXEC) != 0) return false;
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(stamps[1], 3);  // dup2 clears close-on-exec on the copy
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent; the wait below then sees an exit, not a stop.
    _exit(127);
  }
  // With the parent's write end closed, the read further down gets end of file when a program died
  // without a stamp, where it would otherwise block forever.
  close(stamps[1]);
  int status = 0;
  // WUNTRACED makes waitpid report a stop as well as an exit.
  bool stopped = waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  if (stopped) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream rollup(dir + "/smaps_rollup");
    std::string key;
    long value;
    std::string rest;
    // Value lines look like "Rss: 1234 kB". The leading address-range line has no number after its
    // first token, so the failed parse is cleared and the loop reads on until the keys line up
    // again.
    while (rollup >> key) {
      if (rollup >> value) {
        if (key == "Rss:") run.rss_kb = value;
        if (key == "Pss:") run.pss_kb = value;
        if (key == "Anonymous:") run.anon_kb = value;
      }
      std::getline(rollup, rest);
      rollup.clear();
    }
    std::ifstream smaps(dir + "/smaps");
    std::set<std::string> libraries;
    std::string line, name;
    while (std::getline(smaps, line)) {
      if (line.empty()) continue;
      std::istringstream fields(line);
      std::string first;
      fields >> first;
      // A mapping's header starts with an address range such as "7f10-7f20", while field lines
      // start with a key ending in a colon. The name set here stays in force for the "Rss:" line
      // that follows.
      if (first.find('-') != std::string::npos && first.back() != ':') {
        std::string perms, offset, dev, inode;
        fields >> perms >> offset >> dev >> inode;
        std::getline(fields, name);
        name.erase(0, name.find_first_not_of(' '));
        // Heap, stack and unnamed mappings all fall under the one key.
        if (name.empty() || name[0] != '/') name = "[anonymous]";
        // A library is usually mapped in several segments; the set counts its path once.
        if (name.find(".so") != std::string::npos) libraries.insert(name);
      } else if (first == "Rss:") {
        long kb = 0;
        fields >> kb;
        run.file_rss_kb[name] += kb;
      }
    }
    run.libraries = static_cast<double>(libraries.size());
    kill(pid, SIGKILL);
  }
  // Reaps the killed child. If the first wait already collected an exit, no such child is left and
  // this returns at once.
  waitpid(pid, &status, 0);
  char buffer[512];
  ssize_t n = read(stamps[0], buffer, sizeof buffer - 1);
  close(stamps[0]);
  buffer[n > 0 ? n : 0] = 0;
  std::istringstream text(buffer);
  std::string what;
  double when;
  // With a start of 100.000 s, "main 100.012" gives 12 ms.
  while (text >> what >> when) {
    if (what == "main") run.to_main_ms = (when - start) * 1e3;
    if (what == "drawn") run.to_drawn_ms = (when - start) * 1e3;
  }
  return stopped;
}

// Sorts its own copy, so the caller's order survives. {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5,
// and an empty list gives NAN.
double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Stops with 1 at the first program that fails to stop itself. Past the loop each program
// therefore holds exactly `runs` results, which the indexing of the per-file table relies on.
int Measure(std::vector<Program>& programs, int runs, bool files) {
  for (int r = -1; r < runs; ++r) {
    for (size_t k = 0; k < programs.size(); ++k) {
      // With three programs, run 1 goes 1, 2, 0. The warm-up, r = -1, is clamped to 0 so that no
      // negative number is converted to size_t.
      Program& p = programs[(k + static_cast<size_t>(std::max(r, 0))) % programs.size()];
      Run run;
      if (!MeasureOnce(p.path, run)) {
        std::fprintf(stderr, "textpath_measure: %s did not stop itself\n", p.path.c_str());
        return 1;
      }
      if (r >= 0) p.runs.push_back(run);
    }
  }
  // `format` is handed to snprintf with one double, so it must hold exactly one floating-point
  // conversion.
  struct Figure {
    const char* name;
    double (*of)(const Run&);
    const char* format;
  };
  const Figure figures[] = {
      {"exec -> main, ms", [](const Run& r) { return r.to_main_ms; }, "%.1f"},
      {"main -> drawn, ms", [](const Run& r) { return r.to_drawn_ms - r.to_main_ms; }, "%.1f"},
      {"exec -> drawn, ms", [](const Run& r) { return r.to_drawn_ms; }, "%.1f"},
      {"resident, MB", [](const Run& r) { return r.rss_kb / 1024; }, "%.2f"},
      {"proportional, MB", [](const Run& r) { return r.pss_kb / 1024; }, "%.2f"},
      {"anonymous, MB", [](const Run& r) { return r.anon_kb / 1024; }, "%.2f"},
      {"shared libraries", [](const Run& r) { return r.libraries; }, "%.0f"},
  };
  std::printf("| figure (median of %d) |", runs);
  for (auto& p : programs) std::printf(" %s |", p.label.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < programs.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const Figure& f : figures) {
    std::printf("| %s |", f.name);
    double first = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
      std::vector<double> values;
      for (const Run& r : programs[i].runs) values.push_back(f.of(r));
      double m = Median(values);
      char cell[64];
      std::snprintf(cell, sizeof cell, f.format, m);
      if (i == 0) {
        first = m;
        std::printf(" %s |", cell);
      } else {
        std::printf(" %s (%.2fx) |", cell, first ? m / first : NAN);
      }
    }
    std::printf("\n");
  }
  if (!files) return 0;
  // Resident kB per mapped file, median over the runs, the largest first.
  std::map<std::string, std::vector<double>> by_file;
  // Every file gets a zeroed slot for each program and run, so a file that a program did not map
  // counts as 0 kB instead of going missing from the median. Run j of program i sits at i * runs +
  // j: with 15 runs, run 3 of program 1 is slot 18.
  for (size_t i = 0; i < programs.size(); ++i)
    for (const Run& r : programs[i].runs)
      for (auto& [name, kb] : r.file_rss_kb) by_file[name].resize(programs.size() * runs);
  for (size_t i = 0; i < programs.size(); ++i)
    for (size_t j = 0; j < programs[i].runs.size(); ++j)
      for (auto& [name, kb] : programs[i].runs[j].file_rss_kb)
        by_file[name][i * static_cast<size_t>(runs) + j] = static_cast<double>(kb);
  std::vector<std::pair<double, std::string>> order;
  std::map<std::string, std::vector<double>> medians;
  for (auto& [name, all] : by_file) {
    double largest = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
      std::vector<double> v(all.begin() + static_cast<long>(i) * runs,
                            all.begin() + static_cast<long>(i + 1) * runs);
      medians[name].push_back(Median(v));
      largest = std::max(largest, medians[name].back());
    }
    // Negated so that the ascending sort puts the largest first; equal sizes fall back to name
    // order.
    order.emplace_back(-largest, name);
  }
  std::sort(order.begin(), order.end());
  std::printf("\n| resident kB per mapping |");
  for (auto& p : programs) std::printf(" %s |", p.label.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < programs.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (auto& [negative, name] : order) {
    if (-negative < 1) continue;
    // For "[anonymous]" rfind finds no slash, and npos + 1 wraps to 0, which keeps the whole name.
    std::string shown = name.substr(name.rfind('/') + 1);
    std::printf("| %s |", shown.c_str());
    for (double kb : medians[name]) std::printf(" %.0f |", kb);
    std::printf("\n");
  }
  return 0;
}

// Ink (darkness of the gray text on its light ground) in each line's band of the two images:
// the sum, and the columns the ink spans.
int Check(const char* reference, const char* other) {
  cairo_surface_t* images[2] = {cairo_image_surface_create_from_png(reference),
                                cairo_image_surface_create_from_png(other)};
  // On failure cairo returns a surface in an error state, not null, so the status has to be asked.
  for (cairo_surface_t* s : images)
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "textpath_measure: cannot read the images\n");
      return 1;
    }
  // These must match the baselines of kLines in lines.h.
  const int baselines[] = {27, 67, 107};
  bool same = true;
  std::printf(
      "| line | ink, reference | ink, other | columns, reference | columns, other | pixels "
      "that differ |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (int line = 0; line < 3; ++line) {
    double ink[2] = {0, 0};
    int differing = 0;
    int left[2] = {1 << 20, 1 << 20}, right[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
      cairo_surface_flush(images[k]);
      const unsigned char* data = cairo_image_surface_get_data(images[k]);
      int stride = cairo_image_surface_get_stride(images[k]);
      int width = cairo_image_surface_get_width(images[k]);
      int height = cairo_image_surface_get_height(images[k]);
      // The band runs from 15 rows above the baseline to 5 below: rows 12 to 32 for baseline 27,
      // clear of the next band, which starts at 52.
      for (int y = std::max(0, baselines[line] - 15); y < std::min(height, baselines[line] + 6);
           ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
          int green = (row[x] >> 8) & 0xff;
          if (k == 1) {
            const uint32_t* first =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(images[0]) +
                                                  y * cairo_image_surface_get_stride(images[0]));
            if (x < cairo_image_surface_get_width(images[0]) &&
                ((first[x] ^ row[x]) & 0xffffff) != 0)
              ++differing;
          }
          // 240 is the gray that textpath_canvas paints as ground, so bare ground adds nothing and
          // a black pixel adds 1.
          int dark = std::max(0, 240 - green);
          ink[k] += dark / 240.0;
          // Only pixels with green below 180 set the span, so faint antialiased edges do not widen
          // it.
          if (dark > 60) {
            left[k] = std::min(left[k], x);
            right[k] = std::max(right[k], x);
          }
        }
      }
    }
    // A reference line with 20 ink or less fails, so two blank images do not pass. For a reference
    // of 200 the other may have 170 to 230. The count of differing pixels is printed but has no
    // part in the verdict.
    bool ok = ink[0] > 20 && std::fabs(ink[1] - ink[0]) <= 0.15 * ink[0] &&
              std::abs(left[1] - left[0]) <= 3 && std::abs(right[1] - right[0]) <= 6;
    same = same && ok;
    std::string columns[2];
    for (int k = 0; k < 2; ++k)
      columns[k] = right[k] < 0 ? "none" : std::to_string(left[k]) + "-" + std::to_string(right[k]);
    std::printf("| %d | %.0f | %.0f (%+.1f%%) | %s | %s | %d |%s\n", line + 1, ink[0], ink[1],
                ink[0] ? 100 * (ink[1] - ink[0]) / ink[0] : 0.0, columns[0].c_str(),
                columns[1].c_str(), differing, ok ? "" : " differs");
  }
  for (cairo_surface_t* s : images) cairo_surface_destroy(s);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2], argv[3]);
  int runs = 15;
  bool files = false;
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number; the floor of 1 keeps the medians from being
      // taken over nothing.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--files") {
      files = true;
    } else if (a.find('=') != std::string::npos) {
      // Splits at the first '=', so the path itself may contain more of them.
      programs.push_back({a.substr(0, a.find('=')), a.substr(a.find('=') + 1), {}});
    } else {
      std::fprintf(stderr,
                   "usage: textpath_measure [--runs N] [--files] LABEL=PATH ...\n"
                   "       textpath_measure --check REFERENCE.png OTHER.png\n");
      return 2;
    }
  }
  if (programs.empty()) return 2;
  return Measure(programs, runs, files);
}
