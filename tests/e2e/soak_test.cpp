// The program through many click -> box -> close cycles on the headless desktop, with typing into
// Edit1 and a resize of the form in every cycle: what it holds after a warm-up must not grow.
//
//   SOAK_CYCLES=N   how many cycles (default 1,000, about 2 s; 10000 for the full soak)
//   SOAK_WARMUP=W   cycles before the first figures are taken (default a tenth, at least 100)
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "gdi/testing.h"
#include "long_runs.h"
#include "program_harness.h"

namespace e2e {
namespace {

using testsupport::EnvNumber;
using testsupport::kMemoryMeasurable;
using testsupport::ResidentKilobytes;

// What the program holds between two cycles; every count must come back to the same figure.
struct Holdings {
  size_t windows = 0, graveyard = 0, cached_fonts = 0;
  winsys::gdi::testing::ObjectCounts objects;
  bool operator==(const Holdings&) const = default;
};

Holdings Now() {
  return Holdings{winsys::testing::LiveWindowCount(), winsys::testing::GraveyardCount(),
                  winsys::gdi::testing::CachedFonts(), winsys::gdi::testing::LiveObjects()};
}

std::string Describe(const Holdings& h) {
  char text[200];
  std::snprintf(text, sizeof text,
                "windows=%zu graveyard=%zu brushes=%zu pens=%zu fonts=%zu dcs=%zu icons=%zu "
                "cached_fonts=%zu",
                h.windows, h.graveyard, h.objects.brushes, h.objects.pens, h.objects.fonts,
                h.objects.dcs, h.objects.icons, h.cached_fonts);
  return text;
}

void PrintTo(const Holdings& h, std::ostream* out) {
  *out << Describe(h);
}

// Memory the process holds: resident pages and the heap's bytes in use.
struct Memory {
  long resident_kb = 0;
  long heap_kb = 0;
};

Memory MemoryNow() {
  return Memory{ResidentKilobytes(), static_cast<long>(mallinfo2().uordblks / 1024)};
}

// Texts typed over the selected edit text, one per cycle in turn.
const std::u16string kTexts[] = {u"abc", u"テスト", u"ｴﾃﾞｨｯﾄ 12345", u"\U0001F600 x",
                                 u"a longer line of text that scrolls the edit box along"};
constexpr size_t kTextCount = sizeof kTexts / sizeof kTexts[0];
// Client sizes the form is dragged to, one per cycle in turn, the form's own among them; figures
// are taken at multiples of the table's length, where both see the form at the same size (the
// table's last), so that its stores weigh the same.
constexpr SIZE kSizes[] = {{274, 131}, {400, 300}, {200, 90}, {520, 180}, {310, 400}};
constexpr long kSizeCount = sizeof kSizes / sizeof kSizes[0];
const std::u16string kBoxText = u"同じ値です\r\nコールバック関数の戻り値";

std::u16string BoxText(HWND box) {
  for (HWND child : Descendants(box)) {
    if (ClassOf(child) == u"STATIC" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
      return TextOf(child);
  }
  return {};
}

using SoakTest = ::e2e::ProgramTest;

TEST_F(SoakTest, ClickBoxCloseCyclesWithTypingAndResizingHoldNothingMoreAfterWarmUp) {
  // Both are rounded up to a multiple of the size table, so both figures see the form alike.
  auto whole = [](long n) { return (n + kSizeCount - 1) / kSizeCount * kSizeCount; };
  const long cycles = whole(std::max(2L, EnvNumber("SOAK_CYCLES", 1000)));
  const long warm_up =
      whole(std::min(cycles / 2, EnvNumber("SOAK_WARMUP", std::max(100L, cycles / 10))));
  SCOPED_TRACE("SOAK_CYCLES=" + std::to_string(cycles) + " SOAK_WARMUP=" + std::to_string(warm_up));

  long cycle = 0;
  bool broken = false;
  Holdings warm_holdings, end_holdings;
  Memory warm_memory, end_memory;
  auto fail = [&](const std::string& what) {
    ADD_FAILURE() << "cycle " << cycle << ": " << what;
    broken = true;
  };

  std::function<void()> begin, click, close;
  // Between cycles, in the form's loop: the box of the cycle before is gone, the form enabled
  // and Edit1 holds what was typed.
  begin = [&] {
    HWND form = Form1->Handle();
    if (!OtherTopLevels(form).empty()) fail("the box is still open");
    if (!IsWindowEnabled(form)) fail("the form is disabled without a box");
    if (cycle > 0 && TextOf(Form1->Edit1->Handle()) != kTexts[(cycle - 1) % kTextCount])
      fail("Edit1 shows \"" + Utf8(TextOf(Form1->Edit1->Handle())) + "\"");
    if (cycle == warm_up) {
      warm_holdings = Now();
      warm_memory = MemoryNow();
    }
    if (broken || cycle == cycles) {
      end_holdings = Now();
      end_memory = MemoryNow();
      return CloseForm();
    }
    ClickOn(Form1->Edit1->Handle());
    desktop_->PressKey('A', winsys::display::kControl);
    desktop_->TypeText(kTexts[cycle % kTextCount]);
    SIZE size = kSizes[cycle % kSizeCount];
    winsys::display::Rect client{100, 80, 100 + static_cast<int>(size.cx),
                                 80 + static_cast<int>(size.cy)};
    desktop_->DragFrame(form, client);
    desktop_->WhenIdle(click);
  };
  click = [&] {
    RECT rc;
    GetClientRect(Form1->Handle(), &rc);
    SIZE size = kSizes[cycle % kSizeCount];
    if (rc.right != size.cx || rc.bottom != size.cy)
      fail("the form's client area is " + std::to_string(rc.right) + "x" +
           std::to_string(rc.bottom) + " after the drag");
    ClickOn(Form1->Button1->Handle());
    desktop_->WhenIdle(close);
  };
  // In the box's loop: one box, the form disabled under it; closed in each of the user's ways.
  close = [&] {
    std::vector<HWND> boxes = OtherTopLevels(Form1->Handle());
    if (boxes.size() != 1) {
      fail(std::to_string(boxes.size()) + " boxes after the click");
      return desktop_->WhenIdle(begin);
    }
    if (IsWindowEnabled(Form1->Handle())) fail("the form is enabled under the box");
    if (BoxText(boxes[0]) != kBoxText) fail("the box says \"" + Utf8(BoxText(boxes[0])) + "\"");
    switch (cycle % 4) {
      case 0:
        desktop_->PressKey(VK_RETURN);
        break;
      case 1:
        desktop_->PressKey(VK_SPACE);
        break;
      case 2:
        desktop_->PressKey(VK_ESCAPE);
        break;
      case 3:
        desktop_->RequestClose(boxes[0]);
        break;
    }
    ++cycle;
    desktop_->WhenIdle(begin);
  };

  int result = RunProgram({[&] { begin(); }});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cycle, cycles);
  std::printf(
      "soak: %ld cycles (%ld warm-up)\n  warm: %s, %ld kB resident, %ld kB heap\n"
      "  end:  %s, %ld kB resident, %ld kB heap\n",
      cycle, warm_up, Describe(warm_holdings).c_str(), warm_memory.resident_kb, warm_memory.heap_kb,
      Describe(end_holdings).c_str(), end_memory.resident_kb, end_memory.heap_kb);
  EXPECT_EQ(end_holdings, warm_holdings)
      << "warm " << Describe(warm_holdings) << "\nend  " << Describe(end_holdings);
  EXPECT_EQ(end_holdings.graveyard, 0u);
  // The heap's bytes in use are the measure: the font stack's caches still take a glyph or a
  // layout now and then (1 kB over 9,000 cycles in the full run), hence 32 kB, which a leak of
  // 40 bytes a cycle exceeds within 1,000 cycles. Resident pages also follow where the allocator
  // trims its arenas, hence 256 kB more.
  if (kMemoryMeasurable) {
    EXPECT_LE(end_memory.heap_kb, warm_memory.heap_kb + 32)
        << "heap in use at warm-up " << warm_memory.heap_kb << " kB, at the end "
        << end_memory.heap_kb;
    EXPECT_LE(end_memory.resident_kb, warm_memory.resident_kb + 256)
        << "resident at warm-up " << warm_memory.resident_kb << " kB, at the end "
        << end_memory.resident_kb;
  }
}

}  // namespace
}  // namespace e2e
