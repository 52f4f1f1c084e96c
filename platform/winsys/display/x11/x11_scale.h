// The screen's device scale, as the desktop announces it. The program is unaware of screen
// density, so a dense screen shows each of its pixels as scale x scale device pixels, as the
// real platform stretches such a program; we draw at that size, so nothing is blurred.
//
// Where it comes from, first found wins:
//   WINSYS_SCALE    our own override (tests, and the odd user), a whole number
//   GDK_SCALE       the desktop-wide integer window scale of the environment
//   XSETTINGS       Gdk/WindowScalingFactor from the _XSETTINGS_S<screen> owner's settings
//   Xft.dpi         in the root's RESOURCE_MANAGER, divided by 96 and rounded
// and 1 without any of them. Values outside 1..kMaxScale are ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "display/x11/x11_connection.h"

namespace winsys::x11 {

constexpr int kMaxScale = 8;

// A whole scale from an environment variable's text; nothing for unset, empty or not a whole
// number in range.
std::optional<int> ScaleFromText(const char* text);
// The Gdk/WindowScalingFactor integer of an _XSETTINGS_SETTINGS property's bytes, or nothing
// when the settings lack it or are malformed.
std::optional<int> ScaleFromXSettings(const unsigned char* data, size_t size);
// Xft.dpi / 96, rounded and at least 1, from a resource database's text (RESOURCE_MANAGER).
std::optional<int> ScaleFromResources(const std::string& resources);

// Reads the sources above in order, for the connection's screen.
int DetectScale(const Connection& x);

}  // namespace winsys::x11
