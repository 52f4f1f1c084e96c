// A DC over a child window's whole rectangle, for drawing its own edges (WS_BORDER,
// WS_EX_CLIENTEDGE): the core reserves the non-client space of a child but does not draw it;
// DefWindowProcW's WM_NCPAINT draws plain edges, and a control may draw others in its own
// WM_NCPAINT through this DC. The origin is the client area's top-left corner, so the edges lie
// at negative coordinates and beyond the client size. Released with ReleaseDC.
#pragma once

#include "winapi.h"

namespace winsys::core {

HDC GetNonClientDC(HWND hwnd);

}  // namespace winsys::core
