// Writes what the desktop shows to a PNG file (headless desktop only).
#pragma once

#include "winapi.h"

void SaveScreenshot(const WCHAR* path);
