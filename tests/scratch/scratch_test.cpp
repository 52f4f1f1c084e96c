// The scratch program end to end: started as a process, it shows its window, writes the
// screenshot it was asked for and ends with exit code 0 when its window closes.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Outcome {
  int exit_code = -1;
  cairo_surface_t* shot = nullptr;
};

Outcome Start(const std::string& name, const char* show_state) {
  std::string png = std::string(SCRATCH_ARTIFACTS) + "/" + name + ".png";
  std::string command = "mkdir -p '" SCRATCH_ARTIFACTS "' && rm -f '" + png +
                        "' && env -u DISPLAY -u SW_SHOW_STATE WINSYS_DISPLAY=headless "
                        "LSAN_OPTIONS=suppressions='" SCRATCH_LSAN_SUPPRESSIONS "' ";
  if (show_state) command += std::string("SW_SHOW_STATE=") + show_state + " ";
  command += "'" SCRATCH_PROGRAM "' '" + png + "' > /dev/null";
  Outcome run;
  int status = std::system(command.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.shot = cairo_image_surface_create_from_png(png.c_str());
  return run;
}

// Starts the program with `environment` (assignments for env(1)) in place of the usual display
// selection; its standard error is kept.
struct Started {
  int exit_code = -1;
  std::string err;
  bool shot = false;  // whether it got as far as writing its screenshot
};

Started StartWith(const std::string& name, const std::string& environment) {
  std::string base = std::string(SCRATCH_ARTIFACTS) + "/" + name;
  std::string command = "mkdir -p '" SCRATCH_ARTIFACTS "' && rm -f '" + base + ".png' && " +
                        "env -u DISPLAY -u WINSYS_DISPLAY -u SW_SHOW_STATE "
                        "LSAN_OPTIONS=suppressions='" SCRATCH_LSAN_SUPPRESSIONS "' " +
                        environment + " '" SCRATCH_PROGRAM "' '" + base + ".png' > /dev/null 2> '" +
                        base + ".err'";
  Started run;
  int status = std::system(command.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(base + ".err");
  std::stringstream text;
  text << err.rdbuf();
  run.err = text.str();
  run.shot = std::ifstream(base + ".png").good();
  return run;
}

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4) &
         0xFFFFFF;
}

TEST(Scratch, ShowsItsWindowWritesTheScreenshotAndExitsCleanly) {
  Outcome run = Start("normal", nullptr);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(cairo_surface_status(run.shot), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(run.shot), 1280);
  // The desktop's corner is background; somewhere in the window is its green panel.
  uint32_t desktop = Pixel(run.shot, 1279, 1023);
  EXPECT_EQ(Pixel(run.shot, 0, 0), desktop) << "a normal window is not at the screen's corner";
  bool green = false;
  for (int y = 0; y < 400 && !green; ++y) {
    for (int x = 0; x < 600 && !green; ++x) green = Pixel(run.shot, x, y) == 0x28A05A;
  }
  EXPECT_TRUE(green) << "the child window was not painted";
  cairo_surface_destroy(run.shot);
}

TEST(Scratch, StartedMaximisedFillsTheScreen) {
  Outcome run = Start("maximized", "3");
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(cairo_surface_status(run.shot), CAIRO_STATUS_SUCCESS);
  uint32_t desktop_colour = Pixel(run.shot, 1279, 1023);
  Outcome normal = Start("normal-again", nullptr);
  ASSERT_EQ(cairo_surface_status(normal.shot), CAIRO_STATUS_SUCCESS);
  EXPECT_NE(desktop_colour, Pixel(normal.shot, 1279, 1023))
      << "the bottom-right corner shows the window's frame, not the desktop";
  cairo_surface_destroy(run.shot);
  cairo_surface_destroy(normal.shot);
}

// Only the documented lower-case names select a display; anything else would otherwise run the
// program where nobody can see it.
TEST(Scratch, AnUnknownDisplaySelectionEndsStartUpWithTheValidNames) {
  for (const char* value : {"X11", "Headless", "Wayland", "x11 ", "headless,x11"}) {
    Started run = StartWith("unknown-display", std::string("WINSYS_DISPLAY='") + value + "'");
    EXPECT_EQ(run.exit_code, 1) << value;
    EXPECT_FALSE(run.shot) << value << ": the program ran";
    EXPECT_EQ(run.err, std::string("scratch: WINSYS_DISPLAY=\"") + value +
                           "\" names no display; use one of: headless, x11, wayland\n")
        << value;
  }
}

// Set but empty is the same as not set (as for DISPLAY): the choice follows DISPLAY, and without
// one there is nothing to show the program on; the in-memory desktop is only for those who ask.
TEST(Scratch, AnEmptyDisplaySelectionLetsDisplayDecide) {
  Started none = StartWith("empty-selection", "WINSYS_DISPLAY=");
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_FALSE(none.shot) << "the program ran on a desktop nobody asked for";
  EXPECT_EQ(none.err.rfind("scratch: cannot open display: ", 0), 0u) << none.err;
  EXPECT_EQ(none.err.find('\n'), none.err.size() - 1) << "not one line: " << none.err;
  // With DISPLAY naming a server that is not there, the X display is tried and its failure said.
  Started x11 = StartWith("empty-selection-x", "WINSYS_DISPLAY= DISPLAY=:65021");
  EXPECT_EQ(x11.exit_code, 1);
  EXPECT_FALSE(x11.shot);
  EXPECT_EQ(x11.err.rfind("scratch: cannot open the X display: ", 0), 0u) << x11.err;
}

}  // namespace
