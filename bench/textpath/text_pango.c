/* The three lines through the layout library, set up as our gdi sets it up: a cairo font map at
 * 96 dpi, gray antialiasing with slight hinting and hinted metrics, Japanese as the language (Han
 * characters take their Japanese forms), and the UI face with the Japanese face behind it. */
#include <cairo.h>
#include <pango/pangocairo.h>

#include "lines.h"

int main(int argc, char** argv) {
  textpath_stamp("main");
  textpath_lines();
  PangoFontMap* map = pango_cairo_font_map_new();
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = textpath_font_options();
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_language(context, pango_language_from_string("ja"));

  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, TEXTPATH_FAMILIES);
  pango_font_description_set_weight(desc, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, kPixelSize * PANGO_SCALE);

  cairo_surface_t* surface;
  cairo_t* cr = textpath_canvas(&surface);
  for (int i = 0; i < kLineCount; ++i) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, kLines[i].utf8, -1);
    cairo_move_to(cr, kLines[i].x, kLines[i].baseline);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
    g_object_unref(layout);
  }
  textpath_done(surface, argc, argv);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  pango_font_description_free(desc);
  g_object_unref(context);
  g_object_unref(map);
  return 0;
}
