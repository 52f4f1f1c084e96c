/* What the three text programs draw, and how they tell the measurer when they are done; shared
 * so that each does the same visible work. */
#ifndef TEXTPATH_LINES_H
#define TEXTPATH_LINES_H

#include <cairo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <fcntl.h>

/* The form's client area, its font size (the form's Font.Height of -11), and the faces our gdi
 * asks for: the UI face, then the Japanese face for what the first lacks. */
enum { kWidth = 274, kHeight = 131, kPixelSize = 11 };
#define TEXTPATH_FAMILIES "Liberation Sans,IPAPGothic"

struct TextLine {
  const char* utf8;
  int x, baseline;
};
/* The button's caption, the message box's second line, and a line that goes from one face to
 * the other and back. TEXTPATH_MIXED replaces the last: punctuation or digits after Japanese
 * text make the layout library open a second Japanese face, which the default line avoids. */
static struct TextLine kLines[] = {
    {"Button1", 38, 27},
    {"\xe3\x82\xb3\xe3\x83\xbc\xe3\x83\xab\xe3\x83\x90\xe3\x83\x83\xe3\x82\xaf\xe9\x96\xa2\xe6\x95"
     "\xb0\xe3\x81\xae\xe6\x88\xbb\xe3\x82\x8a\xe5\x80\xa4",
     24, 67},
    {"Edit1 \xe3\x82\xa8\xe3\x83\x87\xe3\x82\xa3\xe3\x83\x83\xe3\x83\x88 Panel1 \xe3\x83\x91\xe3"
     "\x83\x8d\xe3\x83\xab OK",
     24, 107},
};
enum { kLineCount = sizeof kLines / sizeof kLines[0] };

static inline void textpath_lines(void) {
  const char* mixed = getenv("TEXTPATH_MIXED");
  if (mixed && *mixed) kLines[2].utf8 = mixed;
}

/* The measurer hands a pipe as descriptor 3 and reads the moments the program reached; a run by
 * hand has no such descriptor and the stamps go nowhere. */
static inline void textpath_stamp(const char* what) {
  if (fcntl(3, F_GETFD) == -1) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  char line[64];
  int n = snprintf(line, sizeof line, "%s %lld.%09ld\n", what, (long long)t.tv_sec, t.tv_nsec);
  if (write(3, line, (size_t)n) != n) return;
}

/* Done: with a file name, the image is written for the ink check and the program ends; with
 * --exit it ends at once, for counting instructions up to here; without either it stops itself,
 * so that its memory is read as the drawing left it. */
static inline void textpath_done(cairo_surface_t* surface, int argc, char** argv) {
  textpath_stamp("drawn");
  if (argc > 1 && strcmp(argv[1], "--exit") == 0) _exit(0);
  if (argc > 1) {
    cairo_surface_write_to_png(surface, argv[1]);
    return;
  }
  raise(SIGSTOP);
}

static inline cairo_t* textpath_canvas(cairo_surface_t** surface) {
  *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(*surface);
  cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  return cr;
}

/* The rendering our gdi asks for unless the desktop's settings say otherwise. */
static inline cairo_font_options_t* textpath_font_options(void) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  return options;
}

#endif
