/* The three lines without the layout library: fontconfig picks the UI face, and for each run of
 * characters it lacks the first face of fontconfig's sorted fallback list that has them;
 * HarfBuzz shapes each run; cairo's FreeType backend draws the glyphs. Left to right only, one
 * line, no line breaking. */
#include <cairo.h>
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <stdlib.h>

#include "lines.h"

/* One opened font in two forms built from the same file, index and pixel size: `shaper` yields
   glyph indices and advances, `scaled` draws them. `file` and `charset` point into `pattern` and
   live as long as it does; main releases the other three. */
struct Face {
  FcPattern* pattern; /* the request rendered against the font: file, index, size, hinting */
  const FcChar8* file;
  FcCharSet* charset;
  cairo_scaled_font_t* scaled;
  hb_font_t* shaper;
};

/* The two arrays below have these fixed sizes. Entries of the sorted list past kMaxSorted are not
   looked at. */
enum { kMaxFaces = 16, kMaxSorted = 512 };
static struct Face g_faces[kMaxFaces];
static int g_face_count;
static FcPattern* g_request;
static cairo_font_options_t* g_options;
/* Sorted by fontconfig the first time the UI face lacks a character; each entry's face is
 * opened when a character first needs it. */
static FcFontSet* g_fallbacks;
/* Index into g_faces for each entry of g_fallbacks, or -1 while unopened. FaceFor fills in the -1s
   after sorting, because the static zero would mean the UI face. */
static int g_face_of_sorted[kMaxSorted];
static int g_verbose;

/* Appends a face to g_faces and returns its index. It does not check for room; FaceFor does that
   before calling. */
static int OpenFace(FcPattern* font) {
  /* The prepared pattern is a new one, so the caller keeps ownership of `font` and main can
     destroy its match straight away. */
  FcPattern* p = FcFontRenderPrepare(NULL, g_request, font);
  FcChar8* file = NULL;
  int index = 0;
  double pixels = kPixelSize;
  FcPatternGetString(p, FC_FILE, 0, &file);
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  FcPatternGetDouble(p, FC_PIXEL_SIZE, 0, &pixels);
  struct Face* f = &g_faces[g_face_count];
  f->pattern = p;
  f->file = file;
  f->charset = NULL;
  FcPatternGetCharSet(p, FC_CHARSET, 0, &f->charset);

  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(p);
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, pixels, pixels);
  cairo_matrix_init_identity(&ctm);
  f->scaled = cairo_scaled_font_create(face, &size, &ctm, g_options);
  cairo_font_face_destroy(face);

  hb_blob_t* blob = hb_blob_create_from_file((const char*)file);
  hb_face_t* hb_face = hb_face_create(blob, (unsigned)index);
  hb_blob_destroy(blob);
  f->shaper = hb_font_create(hb_face);
  hb_face_destroy(hb_face);
  /* 26.6 fixed point: advances come back in 64ths of a pixel. */
  int scale = (int)(pixels * 64 + 0.5);
  /* At 12 pixels the scale is 768, so an advance of half an em comes back as 384, which is 6
     pixels. */
  hb_font_set_scale(f->shaper, scale, scale);
  return g_face_count++;
}

static int FaceFor(hb_codepoint_t c) {
  /* Without a charset for the UI face there is nothing to test against, so it takes every
     character. */
  if (!g_faces[0].charset || FcCharSetHasChar(g_faces[0].charset, c)) return 0;
  if (!g_fallbacks) {
    FcResult result;
    g_fallbacks = FcFontSort(NULL, g_request, FcTrue, NULL, &result);
    for (int i = 0; i < kMaxSorted; ++i) g_face_of_sorted[i] = -1;
  }
  for (int i = 0; g_fallbacks && i < g_fallbacks->nfont && i < kMaxSorted; ++i) {
    FcCharSet* charset;
    if (FcPatternGetCharSet(g_fallbacks->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, c))
      continue;
    if (g_face_of_sorted[i] < 0) {
      FcChar8* file = NULL;
      FcPatternGetString(g_fallbacks->fonts[i], FC_FILE, 0, &file);
      /* The sorted list can name a file that is open already, so its entry reuses that slot
         instead of taking another. */
      for (int j = 0; j < g_face_count && g_face_of_sorted[i] < 0; ++j)
        if (file && FcStrCmp(file, g_faces[j].file) == 0) g_face_of_sorted[i] = j;
      if (g_face_of_sorted[i] < 0 && g_face_count < kMaxFaces)
        g_face_of_sorted[i] = OpenFace(g_fallbacks->fonts[i]);
    }
    /* With all slots taken the entry stays at -1 and the search goes on, since a later entry may
       have a face that is open. */
    if (g_face_of_sorted[i] >= 0) return g_face_of_sorted[i];
  }
  return 0; /* nobody has it: the UI face's missing glyph */
}

/* Punctuation, spaces and combining marks carry no script of their own, so they must not split a
   run. */
static int RealScript(hb_script_t s) {
  return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

/* Shapes and draws bytes `start` to `end` of the line in one face, and moves `*pen` on so that the
   next run begins where this one stops. */
static void ShowRun(cairo_t* cr, hb_buffer_t* buf, const struct TextLine* line, unsigned start,
                    unsigned end, int face, hb_script_t script, double* pen) {
  hb_buffer_clear_contents(buf);
  /* HarfBuzz gets the whole line with the run marked inside it, so the neighbouring characters
     serve as context. */
  hb_buffer_add_utf8(buf, line->utf8, -1, start, (int)(end - start));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, RealScript(script) ? script : HB_SCRIPT_LATIN);
  hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
  hb_shape(g_faces[face].shaper, buf, NULL, 0);
  unsigned n;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  cairo_glyph_t glyphs[256];
  if (n > 256) n = 256;
  for (unsigned i = 0; i < n; ++i) {
    glyphs[i].index = info[i].codepoint;
    glyphs[i].x = *pen + pos[i].x_offset / 64.0;
    /* HarfBuzz offsets grow upwards and cairo's y grows downwards, hence the minus. */
    glyphs[i].y = line->baseline - pos[i].y_offset / 64.0;
    /* Hinted metrics: every advance a whole number of pixels. */
    *pen += (pos[i].x_advance + 32) / 64;
  }
  cairo_set_scaled_font(cr, g_faces[face].scaled);
  cairo_show_glyphs(cr, glyphs, (int)n);
  if (g_verbose)
    fprintf(stderr, "bytes %u-%u: %u glyphs from %s\n", start, end, n, g_faces[face].file);
}

static void ShowLine(cairo_t* cr, hb_buffer_t* buf, const struct TextLine* line) {
  /* The line's characters with their byte offsets, read back from a buffer that is not shaped. */
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, line->utf8, -1, 0, -1);
  unsigned count;
  hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(buf, &count);
  hb_codepoint_t cps[256];
  unsigned offsets[257];
  unsigned end = (unsigned)strlen(line->utf8);
  if (count > 256) {
    /* A longer line is cut where character 257 starts, so the last run still ends on a character
       boundary. */
    end = chars[256].cluster;
    count = 256;
  }
  for (unsigned i = 0; i < count; ++i) {
    cps[i] = chars[i].codepoint;
    offsets[i] = chars[i].cluster;
  }
  offsets[count] = end;

  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  double pen = line->x;
  unsigned start = 0;
  int face = count ? FaceFor(cps[0]) : 0;
  hb_script_t script = count ? hb_unicode_script(unicode, cps[0]) : HB_SCRIPT_COMMON;
  for (unsigned i = 1; i <= count; ++i) {
    int next_face = i < count ? FaceFor(cps[i]) : -1;
    hb_script_t next_script = i < count ? hb_unicode_script(unicode, cps[i]) : HB_SCRIPT_COMMON;
    /* Han followed by kana splits the run; Han followed by a comma does not, and the run stays
       Han. */
    int script_change = RealScript(script) && RealScript(next_script) && next_script != script;
    /* The pass with i == count draws the last run; an empty line never enters the loop. */
    if (i == count || next_face != face || script_change) {
      ShowRun(cr, buf, line, offsets[start], offsets[i], face, script, &pen);
      start = i;
      face = next_face;
      script = next_script;
    } else if (!RealScript(script)) {
      /* A run that opened with, say, a bracket takes the script of the first character that has
         one. */
      script = next_script;
    }
  }
}

int main(int argc, char** argv) {
  textpath_stamp("main");
  textpath_lines();
  g_verbose = argc > 1 && strcmp(argv[1], "--exit") != 0;
  g_options = textpath_font_options();
  g_request = FcNameParse((const FcChar8*)TEXTPATH_FAMILIES);
  FcPatternAddDouble(g_request, FC_PIXEL_SIZE, kPixelSize);
  FcPatternAddInteger(g_request, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(g_request, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddString(g_request, FC_LANG, (const FcChar8*)"ja");
  FcConfigSubstitute(NULL, g_request, FcMatchPattern);
  /* This comes before FcDefaultSubstitute, which fills in just what is still unset; the other way
     round, defaults would take the place of our options. */
  cairo_ft_font_options_substitute(g_options, g_request);
  FcDefaultSubstitute(g_request);
  FcResult result;
  FcPattern* primary = FcFontMatch(NULL, g_request, &result);
  if (!primary) return 1;
  /* Opened first so that it gets slot 0, which FaceFor treats as the UI face. */
  OpenFace(primary);
  FcPatternDestroy(primary);

  cairo_surface_t* surface;
  cairo_t* cr = textpath_canvas(&surface);
  hb_buffer_t* buf = hb_buffer_create();
  for (int i = 0; i < kLineCount; ++i) ShowLine(cr, buf, &kLines[i]);
  textpath_done(surface, argc, argv);

  hb_buffer_destroy(buf);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  for (int i = 0; i < g_face_count; ++i) {
    cairo_scaled_font_destroy(g_faces[i].scaled);
    hb_font_destroy(g_faces[i].shaper);
    FcPatternDestroy(g_faces[i].pattern);
  }
  if (g_fallbacks) FcFontSetDestroy(g_fallbacks);
  FcPatternDestroy(g_request);
  cairo_font_options_destroy(g_options);
  return 0;
}
