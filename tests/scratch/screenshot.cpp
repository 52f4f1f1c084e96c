// The one piece of the scratch program that knows it runs on our headless desktop.
#include "screenshot.h"

#include <cstdio>
#include <string>

#include "test_desktop.h"

void SaveScreenshot(const WCHAR* path) {
  std::string utf8;
  for (const WCHAR* p = path; *p; ++p) utf8 += static_cast<char>(*p < 0x80 ? *p : '_');
  auto* desktop = testsupport::TestDesktop::Get();
  if (!desktop) {
    std::fprintf(stderr,
                 "scratch: screenshots need the headless desktop (WINSYS_DISPLAY=headless)\n");
    return;
  }
  if (desktop->SaveScreenshot(utf8)) std::printf("scratch: wrote %s\n", utf8.c_str());
}
