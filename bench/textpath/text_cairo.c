/* The floor of the stack: the same canvas made and painted through cairo, with no text. */
#include <cairo.h>

#include "lines.h"

int main(int argc, char** argv) {
  textpath_stamp("main");
  textpath_lines();
  cairo_surface_t* surface;
  cairo_t* cr = textpath_canvas(&surface);
  cairo_rectangle(cr, kLines[0].x, kLines[0].baseline - 8, 40, 10);
  cairo_fill(cr);
  textpath_done(surface, argc, argv);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
