// Process-wide services: errors and their texts, the module, start-up info, time, metrics,
// screens, cursors and the rectangle helpers.
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/window.h"
#include "look/look.h"

namespace {

// Kept per thread, so that a failure on one thread does not overwrite the code another is about to
// read.
thread_local DWORD g_last_error = 0;

constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorMrMidNotFound = 317;

struct ErrorText {
  DWORD code;
  const char16_t* text;
};

// The system's English texts for the codes this window system reports.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY,
     u"Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {kErrorModNotFound, u"The specified module could not be found."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {kErrorMrMidNotFound,
     u"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    {ERROR_INVALID_MENU_HANDLE, u"Invalid menu handle."},
    {ERROR_TLW_WITH_WSCHILD, u"Cannot create a top-level child window."},
    {ERROR_CANNOT_FIND_WND_CLASS, u"Cannot find window class."},
    {ERROR_WINDOW_OF_OTHER_THREAD, u"Invalid window; it belongs to other thread."},
    {ERROR_CLASS_ALREADY_EXISTS, u"Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, u"Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, u"Class still has open windows."},
    {ERROR_INVALID_INDEX, u"Invalid index."},
    {ERROR_NO_SYSTEM_RESOURCES,
     u"Insufficient system resources exist to complete the requested service."},
    {ERROR_RESOURCE_DATA_NOT_FOUND,
     u"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND,
     u"The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND,
     u"The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND,
     u"The specified resource language ID cannot be found in the image file."},
};

// The executable's module handle: a fixed, non-null value as on Windows.
HINSTANCE const kExecutable = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000));
HMONITOR const kPrimaryMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x00010001));

struct StockCursor {
  int id;
};
// LoadCursorW hands out the addresses of these entries as cursor handles, so the array must stay
// in place as long as the process runs. The same id always yields the same handle.
StockCursor g_cursors[] = {{32512}, {32513}, {32514}};
HCURSOR g_current_cursor = nullptr;

}  // namespace

namespace winsys::core {

void ReadStartupInfo() {
  State& s = St();
  if (s.startup_read) return;
  // Set before the variable is looked at, so that an absent or bad value is settled too: the call
  // from GetStartupInfoW after start-up neither parses nor warns again.
  s.startup_read = true;
  s.startup_has = false;
  const char* v = std::getenv("SW_SHOW_STATE");
  // An empty value has to leave here: strtol would convert nothing, stop at the terminator and
  // return 0, which the test below would accept as a valid 0.
  if (!v || !*v) return;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  // A leftover character rejects values such as 3x, where end stops at the x. A number too large
  // for a long comes back as LONG_MAX and fails the range test.
  if (*end || n < 0 || n > SW_FORCEMINIMIZE) {
    std::fprintf(stderr, "%s: SW_SHOW_STATE=%s is not a show command (0..11); ignored\n",
                 program_invocation_short_name, v);
    return;
  }
  s.startup_has = true;
  s.startup_show = static_cast<WORD>(n);
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;
namespace look = winsys::look;

DWORD WINAPI GetLastError(void) {
  return g_last_error;
}
void WINAPI SetLastError(DWORD code) {
  g_last_error = code;
}

// Copies a text from kErrorTexts into the caller's buffer and returns its length without the
// terminator, or 0 with the last error set. The source, language and arguments have no effect on
// the result.
DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD message_id,
                            DWORD /*language_id*/, LPWSTR buffer, DWORD size, void* /*arguments*/) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const ErrorText* found = nullptr;
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == message_id) found = &e;
  }
  if (!found) {
    SetLastError(kErrorMrMidNotFound);
    return 0;
  }
  std::u16string text = found->text;
  // Without a width limit the system's texts end with a line break.
  if (!(flags & FORMAT_MESSAGE_MAX_WIDTH_MASK)) text += u"\r\n";
  // size counts UTF-16 units and must include the terminator. "Access is denied." has 17, the line
  // break makes it 19, so a size of 20 is enough and 19 fails with the buffer untouched.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name) {
  if (!module_name) return kExecutable;
  SetLastError(kErrorModNotFound);
  return nullptr;
}

// The structure is cleared first, so without a show state from the starter dwFlags is 0 and
// wShowWindow means nothing. Callers must test STARTF_USESHOWWINDOW before using it.
void WINAPI GetStartupInfoW(LPSTARTUPINFOW info) {
  if (!info) return;
  State& s = St();
  ReadStartupInfo();
  *info = STARTUPINFOW{};
  info->cb = sizeof(STARTUPINFOW);
  if (s.startup_has) {
    info->dwFlags = STARTF_USESHOWWINDOW;
    info->wShowWindow = s.startup_show;
  }
}

// The cut to 32 bits makes the count wrap to 0 after about 49.7 days; unsigned subtraction of two
// readings still gives the right interval across one wrap.
DWORD WINAPI GetTickCount(void) {
  return static_cast<DWORD>(NowMs());
}

DWORD WINAPI GetCurrentThreadId(void) {
  return static_cast<DWORD>(syscall(SYS_gettid));
}

UINT WINAPI GetDoubleClickTime(void) {
  return 500;
}
UINT WINAPI GetCaretBlinkTime(void) {
  return 530;
}

// A headless or X11 desktop has no sound of ours; the beep only marks the refusal.
BOOL WINAPI MessageBeep(UINT /*type*/) {
  return TRUE;
}

// Only numeric names without an instance are served. A string name, a module's own cursor or an id
// not in g_cursors fails.
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (!instance && IS_INTRESOURCE(name)) {
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    for (StockCursor& c : g_cursors) {
      if (c.id == id) return reinterpret_cast<HCURSOR>(&c);
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR old = g_current_cursor;
  g_current_cursor = cursor;
  return old;
}

BOOL WINAPI GetCursorPos(LPPOINT pt) {
  if (!pt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pt = St().cursor;
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  State& s = St();
  display::Rect screen = s.display->PrimaryScreen();
  display::Rect work = s.display->WorkArea();
  display::FrameStyle sizeable;
  sizeable.sizeable = true;
  display::FrameStyle fixed;
  display::FrameExtents se = s.display->Extents(sizeable);
  display::FrameExtents fe = s.display->Extents(fixed);
  // The plain frame's top holds a border as thick as its left side plus the caption, so the
  // difference is the caption: a top of 27 and a left of 4 would give 23. ComputeInsets reads it
  // through SM_CYCAPTION for captioned children.
  int caption = fe.top - fe.left;
  // A sizing border is the frame proper plus the padding that captioned windows get; at 96 dpi
  // that is 4 + 4. A display whose border is thinner has no padding to give.
  int padded = std::min(4, std::min(se.left, se.bottom));
  switch (index) {
    case SM_CXSCREEN:
      return screen.Width();
    case SM_CYSCREEN:
      return screen.Height();
    case SM_CXVSCROLL:
      return 17;
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return caption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return look::kBorder;
    case SM_CXDLGFRAME:
      return fe.left;
    case SM_CYDLGFRAME:
      return fe.bottom;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CYMENU:
      return 20;
    // The full-screen sizes describe the client area of a maximised window, hence the work area
    // less the caption in height; the maximised sizes further down keep the whole work area.
    case SM_CXFULLSCREEN:
      return work.Width();
    case SM_CYFULLSCREEN:
      return work.Height() - caption;
    case SM_CXMIN:
      return 136;
    case SM_CYMIN:
      return 39;
    case SM_CXSIZE:
      return 36;
    case SM_CYSIZE:
      return caption - 1;
    // Frame and padding add up to the display's own border again: 8 splits into 4 and 4, while 3
    // gives a padding of 3 and a frame of 0.
    case SM_CXFRAME:
      return se.left - padded;
    case SM_CYFRAME:
      return se.bottom - padded;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return look::kClientEdge;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINIMIZED:
      return caption + 2 * fe.bottom;
    case SM_CXMAXIMIZED:
      return work.Width();
    case SM_CYMAXIMIZED:
      return work.Height();
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CMONITORS:
      return 1;
    case SM_CXPADDEDBORDER:
      return padded;
    // An unknown index gives 0 and leaves the last error alone, so a caller can't tell it from a
    // metric that is 0.
    default:
      return 0;
  }
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT /*uparam*/, PVOID pparam, UINT /*win_ini*/) {
  if (action == SPI_GETWORKAREA && pparam) {
    display::Rect work = St().display->WorkArea();
    *static_cast<RECT*>(pparam) = RECT{work.left, work.top, work.right, work.bottom};
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  // With one monitor, the nearest and the primary are the same, so geometry matters for this flag
  // alone. A window that merely touches the screen's edge shares no pixel with it and gives null.
  if (flags == MONITOR_DEFAULTTONULL) {
    RECT r = WindowRectScreen(w);
    display::Rect sc = St().display->PrimaryScreen();
    RECT screen{sc.left, sc.top, sc.right, sc.bottom};
    RECT both;
    if (!IntersectRect(&both, &r, &screen)) return nullptr;
  }
  return kPrimaryMonitor;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
  display::Rect sc = St().display->PrimaryScreen();
  RECT screen{sc.left, sc.top, sc.right, sc.bottom};
  if (flags == MONITOR_DEFAULTTONULL && !PtInRect(&screen, pt)) return nullptr;
  return kPrimaryMonitor;
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // The caller must fill in cbSize beforehand. A larger structure is accepted, but just the fields
  // of MONITORINFO are written.
  if (monitor != kPrimaryMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  display::Rect sc = St().display->PrimaryScreen();
  display::Rect work = St().display->WorkArea();
  info->rcMonitor = RECT{sc.left, sc.top, sc.right, sc.bottom};
  info->rcWork = RECT{work.left, work.top, work.right, work.bottom};
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Rectangles.

BOOL WINAPI SetRect(LPRECT rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rc) {
  return SetRect(rc, 0, 0, 0, 0);
}

BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

// Each side moves by dx or dy, so the width grows by twice dx. Negative values shrink and may
// invert the rectangle: a width of 10 with dx -6 becomes -2, which IsRectEmpty reports as empty.
BOOL WINAPI InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* rc) {
  return !rc || rc->right <= rc->left || rc->bottom <= rc->top;
}

// The result is built in r before dst is written, so dst may be the same rectangle as a or b.
// Rectangles that share only an edge, such as 0..10 and 10..20, do not intersect; dst is then
// zeroed.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r) || IsRectEmpty(a) || IsRectEmpty(b)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty operand must not stretch the result: the union of (0, 0, 0, 0) and (10, 10, 20, 20)
  // is the second one, not (0, 0, 20, 20). Both tests run before dst is written, since dst may be
  // a or b.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    SetRectEmpty(dst);
    return FALSE;
  }
  if (ea) {
    *dst = *b;
  } else if (eb) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

// Compares coordinates, not areas: two empty rectangles at different places are unequal. A null
// makes it false, even when both are null.
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL WINAPI PtInRect(const RECT* rc, POINT pt) {
  if (!rc) return FALSE;
  // Left and top are inside, right and bottom are not, so adjoining rectangles never both claim a
  // point.
  return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The 64-bit product can't overflow, since two 32-bit factors reach 2^62 at most.
  int64_t product = static_cast<int64_t>(number) * numerator;
  // Rounds half away from zero, as documented.
  int64_t half = std::abs(static_cast<int64_t>(denominator)) / 2;
  bool negative = (product < 0) != (denominator < 0);
  // Works on magnitudes so that both signs round alike; the sign goes back on afterwards. 7 * 1 /
  // 2 gives (7 + 1) / 2 = 4 and -7 gives -4, while 4 * 1 / 3 gives (4 + 1) / 3 = 1.
  int64_t q = (std::abs(product) + half) / std::abs(static_cast<int64_t>(denominator));
  if (negative) q = -q;
  // A quotient beyond 32 bits returns -1, as a zero denominator does; a true result of -1 looks
  // the same to the caller.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
