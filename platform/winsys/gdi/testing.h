// Hooks for tests of the drawing layer and of programs drawing through it: what is alive, and
// font creation failing on request.
#pragma once

#include <cstddef>

#include "winapi.h"

namespace winsys::gdi::testing {

// Objects made by callers and not yet deleted; stock objects and system-colour brushes are not
// counted.
struct ObjectCounts {
  size_t brushes = 0;
  size_t pens = 0;
  size_t fonts = 0;
  size_t dcs = 0;    // from CreateSurfaceDC (BeginPaint, GetDC...) and not yet released
  size_t icons = 0;  // icon objects, shared ones (LoadIconW's) included
  bool operator==(const ObjectCounts&) const = default;
};
ObjectCounts LiveObjects();
size_t LiveDCCount();
size_t LiveIconCount();

// Distinct fonts opened so far (the cache behind every HFONT; it lives for the process).
size_t CachedFonts();

// Of the CreateFontIndirectW calls from now on, the `nth` (1: the next one) fails with `error`;
// 0 cancels a failure not reached yet.
void FailFontCreationAt(int nth, DWORD error = ERROR_NOT_ENOUGH_MEMORY);
// CreateFontIndirectW calls (CreateFontW's included) since the process started.
long FontCreationCalls();

// UTF-16 code units of text laid out by pango (every NewLayout) since the process started.
size_t LaidOutUnits();
// Pango layouts made (every NewLayout) since the process started.
size_t LayoutsMade();
// Layouts DrawTextW keeps for reuse by the next measure or paint of the same text.
size_t CachedLayouts();
// DrawTextW always through a layout: what DT_CALCRECT measures without one must equal this.
int DrawTextLaidOut(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format);

}  // namespace winsys::gdi::testing
