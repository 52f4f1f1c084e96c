/* The floor of the comparison: Form1 as a careful programmer writes it by hand in bare Xlib and
 * Xft, with nothing between the program and the server. It does at start-up what such a
 * program does there: it opens the input method and a context for its window, and its two
 * fonts (the UI face and a Japanese one for the characters the first lacks), then maps the
 * window and draws on Expose. Button1 opens the result box, a small window of its own with the
 * two lines of text and an OK button that Enter, Space, Esc and a click close. Idle, it sleeps
 * in XNextEvent: no timer, no caret blinking. */
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

/* Opens one X connection in main and stores it, with the fonts, colours and close atom, in
   file-level statics that the helpers read, so these must be filled before the first window is
   made or painted. One event loop serves both the form and the result box, telling them apart by
   window id. Painting is immediate: each handler redraws the whole window from the fixed
   rectangles and edit_text, the only content that changes. */
enum { kFormWidth = 274, kFormHeight = 131, kBoxWidth = 220, kBoxHeight = 96 };

typedef struct {
  int x, y, w, h;
} Rect;

/* Client coordinates of the form. x11_compare clicks at (24 + 37, 11 + 12) = (61, 23), so the
   button must keep covering that point. */
static const Rect kButton = {24, 11, 75, 25};
static const Rect kEdit = {129, 13, 121, 21};
static const Rect kPanel = {129, 43, 121, 73};
/* Centred by integer division: (220 - 75) / 2 = 72, leaving 72 pixels on the left and 73 on the
   right. */
static const Rect kOk = {(kBoxWidth - 75) / 2, 60, 75, 25};

static Display* dpy;
static int screen;
static Visual* visual;
static Colormap colormap;
static XftFont* ui_font;
static XftFont* cjk_font;
static XftColor black;
static unsigned long face, shadow, white;
static Atom wm_delete;
/* UTF-8, with the size counted in bytes: the five initial characters already take 15. */
static char edit_text[256] = "エディット";

static unsigned long Pixel(unsigned short r, unsigned short g, unsigned short b) {
  /* X colour channels are 16 bits wide; multiplying by 257 repeats the byte, so 240 becomes 61680
     (0xF0F0) and 255 becomes exactly 65535. */
  XColor c = {0,
              (unsigned short)(r * 257),
              (unsigned short)(g * 257),
              (unsigned short)(b * 257),
              DoRed | DoGreen | DoBlue,
              0};
  XAllocColor(dpy, colormap, &c);
  return c.pixel;
}

/* Text in runs: each character in the UI face when it has it, else in the Japanese one. */
static int DrawText(XftDraw* draw, int x, int baseline, const char* text, int measure_only) {
  const FcChar8* p = (const FcChar8*)text;
  int left = (int)strlen(text);
  while (left > 0) {
    FcChar32 c;
    int n = FcUtf8ToUcs4(p, &c, left);
    if (n <= 0) break;
    XftFont* font = XftCharExists(dpy, ui_font, c) ? ui_font : cjk_font;
    const FcChar8* start = p;
    int run = 0;
    /* Decodes the run's first character again; it matches the font just chosen, so a run is never
       empty and the outer loop advances. "Aエ", with only A in the UI face, gives runs of 1 and 3
       bytes. */
    while (left > 0) {
      n = FcUtf8ToUcs4(p, &c, left);
      if (n <= 0 || (XftCharExists(dpy, ui_font, c) ? ui_font : cjk_font) != font) break;
      p += n;
      left -= n;
      run += n;
    }
    XGlyphInfo extents;
    XftTextExtentsUtf8(dpy, font, start, run, &extents);
    if (!measure_only) XftDrawStringUtf8(draw, &black, font, x, baseline, start, run);
    x += extents.xOff;
  }
  return x;
}

static void Centred(XftDraw* draw, Rect r, const char* text) {
  int width = DrawText(draw, 0, 0, text, 1);
  /* Centres the ascent-plus-descent box, not the glyphs. With ascent 10 and descent 3, the button
     (y 11, height 25) gets 11 + 32 / 2 = 27, leaving 6 pixels above and below. Japanese runs share
     this baseline. */
  int baseline = r.y + (r.h + ui_font->ascent - ui_font->descent) / 2;
  DrawText(draw, r.x + (r.w - width) / 2, baseline, text, 0);
}

/* Line ends are inclusive, hence the - 1. The bottom and right edges come second and so own the
   two corners they share with the first pair. */
static void Bevel(Window w, GC gc, Rect r, int raised) {
  XSetForeground(dpy, gc, raised ? white : shadow);
  XDrawLine(dpy, w, gc, r.x, r.y, r.x + r.w - 1, r.y);
  XDrawLine(dpy, w, gc, r.x, r.y, r.x, r.y + r.h - 1);
  XSetForeground(dpy, gc, raised ? shadow : white);
  XDrawLine(dpy, w, gc, r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1);
  XDrawLine(dpy, w, gc, r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h - 1);
}

static void Button(Window w, GC gc, XftDraw* draw, Rect r, const char* caption) {
  XSetForeground(dpy, gc, face);
  XFillRectangle(dpy, w, gc, r.x, r.y, (unsigned)r.w, (unsigned)r.h);
  Bevel(w, gc, r, 1);
  Centred(draw, r, caption);
}

static void PaintForm(Window w, GC gc, XftDraw* draw) {
  XSetForeground(dpy, gc, face);
  XFillRectangle(dpy, w, gc, 0, 0, kFormWidth, kFormHeight);
  Button(w, gc, draw, kButton, "Button1");
  XSetForeground(dpy, gc, white);
  XFillRectangle(dpy, w, gc, kEdit.x, kEdit.y, (unsigned)kEdit.w, (unsigned)kEdit.h);
  Bevel(w, gc, kEdit, 0);
  int baseline = kEdit.y + (kEdit.h + ui_font->ascent - ui_font->descent) / 2;
  DrawText(draw, kEdit.x + 3, baseline, edit_text, 0);
  Bevel(w, gc, kPanel, 1);
  Centred(draw, kPanel, "パネル");
}

static void PaintBox(Window w, GC gc, XftDraw* draw) {
  XSetForeground(dpy, gc, face);
  XFillRectangle(dpy, w, gc, 0, 0, kBoxWidth, kBoxHeight);
  int line = ui_font->ascent + ui_font->descent;
  DrawText(draw, 12, 12 + ui_font->ascent, "同じ値です", 0);
  DrawText(draw, 12, 12 + line + ui_font->ascent, "コールバック関数の戻り値", 0);
  Button(w, gc, draw, kOk, "OK");
}

static int Inside(Rect r, int x, int y) {
  /* Right and bottom edges are exclusive, matching XFillRectangle: kButton covers x 24 to 98. */
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

static void SetTitle(Window w, const char* title) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  (const unsigned char*)title, (int)strlen(title));
  Xutf8SetWMProperties(dpy, w, title, title, NULL, 0, NULL, NULL, NULL);
  /* Makes the window manager send a ClientMessage on close instead of cutting the connection.
     wm_delete must be interned before this runs. */
  XSetWMProtocols(dpy, w, &wm_delete, 1);
}

static Window NewTopLevel(int width, int height, const char* title) {
  XSetWindowAttributes a;
  a.background_pixel = face;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                 StructureNotifyMask | FocusChangeMask;
  Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, (unsigned)width, (unsigned)height, 0,
                           CopyFromParent, InputOutput, visual, CWBackPixel | CWEventMask, &a);
  SetTitle(w, title);
  return w;
}

int main(void) {
  /* The locale and its modifiers must be set before XOpenIM, which picks the input method by them. */
  setlocale(LC_ALL, "");
  XSetLocaleModifiers("");
  dpy = XOpenDisplay(NULL);
  if (!dpy) return 1;
  screen = DefaultScreen(dpy);
  visual = DefaultVisual(dpy, screen);
  colormap = DefaultColormap(dpy, screen);
  face = Pixel(240, 240, 240);
  shadow = Pixel(160, 160, 160);
  white = Pixel(255, 255, 255);
  wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);

  XIM im = XOpenIM(dpy, NULL, NULL, NULL);
  ui_font = XftFontOpenName(dpy, screen, "Liberation Sans:pixelsize=11");
  cjk_font = XftFontOpenName(dpy, screen, "IPAPGothic:pixelsize=11");
  XRenderColor ink = {0, 0, 0, 0xFFFF};
  XftColorAllocValue(dpy, visual, colormap, &ink, &black);

  Window form = NewTopLevel(kFormWidth, kFormHeight, "Form1");
  XSizeHints hints = {0};
  hints.flags = PMinSize | PMaxSize | PPosition;
  hints.x = (DisplayWidth(dpy, screen) - kFormWidth) / 2;
  hints.y = (DisplayHeight(dpy, screen) - kFormHeight) / 2;
  hints.min_width = hints.max_width = kFormWidth;
  hints.min_height = hints.max_height = kFormHeight;
  /* Equal minimum and maximum sizes make the form fixed. The hints are set before mapping, when a
     window manager reads them to place the window. */
  XSetWMNormalHints(dpy, form, &hints);
  XMoveWindow(dpy, form, hints.x, hints.y);
  /* Without an input method ic stays NULL, and keys go through XLookupString instead. */
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                          form, XNFocusWindow, form, NULL)
              : NULL;
  /* Shared with the box, which has the same root and depth; an XftDraw is bound to one drawable,
     so each window has its own. */
  GC gc = XCreateGC(dpy, form, 0, NULL);
  XftDraw* form_draw = XftDrawCreate(dpy, form, visual, colormap);
  XMapWindow(dpy, form);

  /* Zero means no box is open. box_draw is meaningful only while box is nonzero, as closing does
     not reset it. */
  Window box = 0;
  XftDraw* box_draw = NULL;
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    /* The input method sees each event first; those it consumes, such as keys of an unfinished
       composition, must not be handled again. */
    if (XFilterEvent(&e, None)) continue;
    Window w = e.xany.window;
    switch (e.type) {
      case Expose:
        /* A nonzero count means more Expose events follow; since painting covers the whole window,
           only the last one needs it. */
        if (e.xexpose.count) break;
        if (w == form) PaintForm(form, gc, form_draw);
        if (box && w == box) PaintBox(box, gc, box_draw);
        break;
      case FocusIn:
        if (w == form && ic) XSetICFocus(ic);
        break;
      case FocusOut:
        if (w == form && ic) XUnsetICFocus(ic);
        break;
      case ButtonRelease:
        /* Requiring box to be zero keeps a second click on the form from opening another box. */
        if (w == form && !box && Inside(kButton, e.xbutton.x, e.xbutton.y)) {
          box = NewTopLevel(kBoxWidth, kBoxHeight, "テスト結果");
          XSetTransientForHint(dpy, box, form);
          XMoveWindow(dpy, box, (DisplayWidth(dpy, screen) - kBoxWidth) / 2,
                      (DisplayHeight(dpy, screen) - kBoxHeight) / 2);
          box_draw = XftDrawCreate(dpy, box, visual, colormap);
          XMapRaised(dpy, box);
        } else if (box && w == box && Inside(kOk, e.xbutton.x, e.xbutton.y)) {
          goto close_box;
        }
        break;
      case KeyPress:
        if (box && w == box) {
          KeySym sym = XLookupKeysym(&e.xkey, 0);
          if (sym == XK_Return || sym == XK_space || sym == XK_Escape) goto close_box;
        } else if (w == form) {
          char text[64];
          KeySym sym;
          Status status;
          int n = ic ? Xutf8LookupString(ic, &e.xkey, text, sizeof text - 1, &sym, &status)
                     : XLookupString(&e.xkey, text, sizeof text - 1, &sym, NULL);
          /* Keeps a byte for the terminator: with 250 bytes held, 5 more fit, while 6 are dropped
             whole. */
          if (n > 0 && strlen(edit_text) + (size_t)n < sizeof edit_text) {
            text[n] = 0;
            strcat(edit_text, text);
            PaintForm(form, gc, form_draw);
          }
        }
        break;
      case ClientMessage:
        if ((Atom)e.xclient.data.l[0] != wm_delete) break;
        if (box && w == box) goto close_box;
        /* Leaves without explicit cleanup, even with the box open; the server frees the windows
           when the connection ends. */
        if (w == form) return 0;
        break;
      default:
        break;
    }
    continue;
  /* Reached only by goto, because of the continue above. The XftDraw refers to the window, so it
     is destroyed first; clearing box lets Button1 open a new one. */
  close_box:
    XftDrawDestroy(box_draw);
    XDestroyWindow(dpy, box);
    box = 0;
  }
}
