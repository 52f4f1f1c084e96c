// Where a long text may be cut into pieces that, laid out alone, give the same positions and
// pixels as the whole line.
#include "controls/edit_pieces.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "controls/edit_text.h"
#include "gdi/objects.h"
#include "utf.h"

namespace winsys::controls::edit {
namespace {

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// A piece is at least this long: fewer layouts, each still cheap.
constexpr size_t kPieceLength = 256;
// A refused cut (inside brackets) is tried again at the next place while the piece is shorter
// than this many lengths; the last piece may join this many before it.
constexpr size_t kPieceTries = 8;

// Scripts that no shaper joins or reorders across their edges.
bool SimpleScript(GUnicodeScript script) {
  switch (script) {
    case G_UNICODE_SCRIPT_LATIN:
    case G_UNICODE_SCRIPT_GREEK:
    case G_UNICODE_SCRIPT_CYRILLIC:
    case G_UNICODE_SCRIPT_HAN:
    case G_UNICODE_SCRIPT_HIRAGANA:
    case G_UNICODE_SCRIPT_KATAKANA:
    case G_UNICODE_SCRIPT_HANGUL:
      return true;
    default:
      return false;
  }
}

// Characters whose place depends on the whole line: tab stops count from its start, controls
// and separators may break it, and right-to-left text, Arabic digits and the bidi controls
// reorder it (these ranges hold every such character, and some more).
bool NeedsWholeLine(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct ScriptRun {
  int start;  // UTF-8 offset
  PangoScript script;
};

// The script runs pango's itemiser finds in `length` bytes at `text`, offsets from `base`.
std::vector<ScriptRun> ScriptRuns(const char* text, int length, int base) {
  std::vector<ScriptRun> runs;
  PangoScriptIter* iter = pango_script_iter_new(text, length);
  do {
    const char *start = nullptr, *end = nullptr;
    PangoScript script = PANGO_SCRIPT_COMMON;
    pango_script_iter_get_range(iter, &start, &end, &script);
    if (start < end) runs.push_back({base + static_cast<int>(start - text), script});
  } while (pango_script_iter_next(iter));
  pango_script_iter_free(iter);
  return runs;
}

// Whether [from, to) alone falls into the same script runs as it does inside the whole text
// (a closing bracket takes its opening one's script, which may lie in an earlier piece).
bool SameRuns(const std::string& utf8, int from, int to, const std::vector<ScriptRun>& whole) {
  auto k = std::lower_bound(whole.begin(), whole.end(), from,
                            [](const ScriptRun& r, int at) { return r.start < at; });
  for (const ScriptRun& run : ScriptRuns(utf8.data() + from, to - from, from)) {
    if (k == whole.end() || k->start != run.start || k->script != run.script) return false;
    ++k;
  }
  return k == whole.end() || k->start >= to;
}

// What decides a line's baseline: pango shifts every run to the baseline of the line's first
// run, which it takes from that run's font, script and language.
struct RunKind {
  PangoFont* font = nullptr;
  PangoScript script = PANGO_SCRIPT_COMMON;
  PangoLanguage* language = nullptr;
  bool operator==(const RunKind&) const = default;
};

// The kind of the first run of `text` laid out alone; `layout` keeps the font alive.
RunKind FirstRun(HFONT font, std::u16string_view text,
                 std::unique_ptr<PangoLayout, decltype(&g_object_unref)>& layout) {
  layout.reset(gdi::NewLayout(font, text));
  const PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
  if (!line || !line->runs) return {};
  const PangoAnalysis& a = static_cast<const PangoGlyphItem*>(line->runs->data)->item->analysis;
  return {a.font, static_cast<PangoScript>(a.script), a.language};
}

// Walks the text once, cutting where the rules in edit_pieces.h allow.
class Cutter {
 public:
  explicit Cutter(const TextLayout& l)
      : l_(l),
        utf8_(utf::Utf16ToUtf8(l.text, &bytes_)),
        whole_(ScriptRuns(utf8_.data(), static_cast<int>(utf8_.size()), 0)) {}

  std::vector<size_t> Starts() {
    const std::u16string& s = l_.text;
    GUnicodeScript last = G_UNICODE_SCRIPT_INVALID_CODE;
    for (size_t i = 0; i < s.size(); i = Next(s, i)) {
      const GUnicodeScript script = g_unichar_get_script(CodePointAt(s, i));
      if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED) continue;
      if (SimpleScript(script) && SimpleScript(last) && script != last &&
          i - starts_.back() >= kPieceLength && RunStartsAt(i) && SameBaseline(i) && !TryCut(i))
        return {0};
      last = script;
    }
    return EndsWell() ? starts_ : std::vector<size_t>{0};
  }

 private:
  // A run of the whole text begins at `i`, of the script the text begins with.
  bool RunStartsAt(size_t i) {
    while (run_ < whole_.size() && whole_[run_].start < bytes_[i]) ++run_;
    return run_ < whole_.size() && whole_[run_].start == bytes_[i] &&
           whole_[run_].script == whole_[0].script;
  }

  bool SameBaseline(size_t at) {
    const std::u16string_view s(l_.text);
    if (!first_) line_kind_ = FirstRun(l_.font, s.substr(0, at), first_);
    return FirstRun(l_.font, s.substr(at, Next(l_.text, at) - at), probe_) == line_kind_;
  }

  bool Same(size_t from, size_t to) const {
    return SameRuns(utf8_, bytes_[from], bytes_[to], whole_);
  }

  // Cuts at `i` where the runs allow; false once the piece has grown too long for any cut, so
  // that the text stays whole.
  bool TryCut(size_t i) {
    // A cut inside brackets leaves the closing one without its opening one: what follows
    // must fall into the same runs too, as far as the next piece is likely to reach.
    const size_t ahead = Snap(l_.text, std::min(l_.text.size(), i + 2 * kPieceLength));
    bool ok = Same(i, ahead) && Same(starts_.back(), i);
    if (!ok && starts_.size() > 1 && Same(i, ahead)) {  // the cut before was such a cut
      starts_.pop_back();
      ok = Same(starts_.back(), i);
    }
    if (ok) starts_.push_back(i);
    return ok || i - starts_.back() <= kPieceTries * kPieceLength;
  }

  // The last piece must fall into the same runs alone too; it may join a few before it.
  bool EndsWell() {
    for (size_t tries = 0; starts_.size() > 1; ++tries) {
      if (SameRuns(utf8_, bytes_[starts_.back()], static_cast<int>(utf8_.size()), whole_))
        return true;
      if (tries == kPieceTries) return false;
      starts_.pop_back();
    }
    return true;
  }

  const TextLayout& l_;
  std::vector<int> bytes_;  // the UTF-8 offset of each UTF-16 position
  const std::string utf8_;
  const std::vector<ScriptRun> whole_;
  std::vector<size_t> starts_{0};
  size_t run_ = 0;  // the first run of `whole_` not before the place looked at
  Layout first_{nullptr, &g_object_unref}, probe_{nullptr, &g_object_unref};
  RunKind line_kind_;
};

}  // namespace

bool CanSplit(const TextLayout& l) {
  if (l.password || l.text.size() <= kPieceLength) return false;
  // Underlines and strike-outs are drawn along the whole line.
  PangoLayout* probe = gdi::NewLayout(l.font, u"");
  const bool decorated = pango_layout_get_attributes(probe) != nullptr;
  g_object_unref(probe);
  if (decorated) return false;
  for (size_t i = 0; i < l.text.size(); i = Next(l.text, i))
    if (NeedsWholeLine(CodePointAt(l.text, i))) return false;
  return true;
}

std::vector<size_t> PieceStarts(const TextLayout& l) {
  if (!l.split) return {0};
  return Cutter(l).Starts();
}

}  // namespace winsys::controls::edit
