// The accessibility bridge: every window of the process as an ATK object, published on the
// accessibility bus by the protocol library that desktop toolkits use (ATK's AT-SPI bridge).
//
// Windows are read as an accessibility layer on the real platform reads them: the role from the
// class name or, for a class built on a system one, from what the window answers to
// WM_GETDLGCODE; the name from the window text; states from styles, focus, activation and the
// enabled flag; extents from the window rectangle. The edit's text, caret and selection come
// from WM_GETTEXT and EM_GETSEL, and a button's "click" is a posted BM_CLICK, as Space does it
// (posted, so that a box it opens runs its loop outside the bus's dispatch).
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "a11y/bridge/bus_probe.h"
#include "a11y/bridge/main_loop.h"
#include "a11y/host.h"
#include "utf.h"
#include "win_events.h"
#include "winapi.h"

namespace winsys::a11y {
namespace {

const HostCalls* H = nullptr;
MainLoop g_loop;
BusProbe g_probe;

// ---- Reading windows

std::u16string Text(HWND hwnd) {
  int length = H->get_window_text_length(hwnd);
  std::u16string text(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
  int got = H->get_window_text(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

std::u16string ClassName(HWND hwnd) {
  WCHAR buffer[256] = {};
  int n = H->get_class_name(hwnd, buffer, 256);
  std::u16string name(buffer, buffer + std::max(0, n));
  for (char16_t& c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return name;
}

DWORD Style(HWND hwnd) {
  return static_cast<DWORD>(H->get_window_long(hwnd, GWL_STYLE));
}

bool IsTopLevel(HWND hwnd) {
  return H->get_ancestor(hwnd, GA_PARENT) == H->get_desktop_window();
}

enum class Kind { kFrame, kDialog, kAlert, kPush, kCheck, kRadio, kEntry, kLabel, kPanel };

// A component library's button or edit is a window class of its own built on the system one; it
// still answers WM_GETDLGCODE as the system control does, which is what tells them apart.
Kind Classify(HWND hwnd) {
  std::u16string cls = ClassName(hwnd);
  DWORD style = Style(hwnd);
  if (IsTopLevel(hwnd)) {
    if (cls == u"#32770") return Kind::kAlert;
    return H->get_window(hwnd, GW_OWNER) ? Kind::kDialog : Kind::kFrame;
  }
  if (cls == u"static") return Kind::kLabel;
  LRESULT code = H->send_message(hwnd, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_BUTTON) {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return Kind::kCheck;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Kind::kRadio;
      default:
        return Kind::kPush;
    }
  }
  if (code & DLGC_HASSETSEL) return Kind::kEntry;
  if (code & DLGC_STATIC) return Kind::kLabel;
  return Kind::kPanel;
}

AtkRole RoleOf(Kind kind, HWND hwnd) {
  switch (kind) {
    case Kind::kFrame:
      return ATK_ROLE_FRAME;
    case Kind::kDialog:
      return ATK_ROLE_DIALOG;
    case Kind::kAlert:
      return ATK_ROLE_ALERT;
    case Kind::kPush:
      return ATK_ROLE_PUSH_BUTTON;
    case Kind::kCheck:
      return ATK_ROLE_CHECK_BOX;
    case Kind::kRadio:
      return ATK_ROLE_RADIO_BUTTON;
    case Kind::kEntry:
      return (Style(hwnd) & ES_MULTILINE) ? ATK_ROLE_TEXT : ATK_ROLE_ENTRY;
    case Kind::kLabel:
      return ATK_ROLE_LABEL;
    case Kind::kPanel:
      break;
  }
  return ATK_ROLE_PANEL;
}

// Code points of a UTF-16 text, which is what ATK's offsets count.
std::u32string Chars(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (utf::IsHighSurrogate(c) && i + 1 < text.size() && utf::IsLowSurrogate(text[i + 1])) {
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                    (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Utf8(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) utf::detail::AppendUtf8(out, c);
  return out;
}

// A UTF-16 index as a character offset, and back.
int CharOffset(const std::u16string& text, int unit) {
  return static_cast<int>(Chars(text.substr(0, static_cast<size_t>(std::clamp<int>(
                                                   unit, 0, static_cast<int>(text.size())))))
                              .size());
}
int UnitIndex(const std::u16string& text, int offset) {
  int chars = 0;
  size_t i = 0;
  for (; i < text.size() && chars < offset; ++i, ++chars) {
    if (utf::IsHighSurrogate(text[i]) && i + 1 < text.size() && utf::IsLowSurrogate(text[i + 1])) {
      ++i;
    }
  }
  return static_cast<int>(i);
}

// ---- The objects

struct WinAccessible {
  AtkObject parent;
  HWND hwnd;
  Kind kind;
  gchar* name;           // the latest answer of get_name, owned
  std::u16string* text;  // an edit's text as last reported, for text-changed
  // The enabled flag and the check as last reported: a state change is told only where it is one.
  bool enabled;
  LRESULT check;
};
struct WinAccessibleClass {
  AtkObjectClass parent_class;
};

GType win_accessible_get_type();
GType win_window_get_type();
GType win_button_get_type();
GType win_text_get_type();

WinAccessible* Win(gpointer object) {
  return reinterpret_cast<WinAccessible*>(object);
}

bool Checkable(Kind kind) {
  return kind == Kind::kCheck || kind == Kind::kRadio;
}

std::unordered_map<HWND, AtkObject*> g_objects;
AtkObject* g_root = nullptr;
HWND g_focused = nullptr;
HWND g_active = nullptr;

AtkObject* Existing(HWND hwnd) {
  auto it = g_objects.find(hwnd);
  return it == g_objects.end() ? nullptr : it->second;
}

AtkObject* For(HWND hwnd) {
  if (!hwnd || !H->is_window(hwnd)) return nullptr;
  if (AtkObject* known = Existing(hwnd)) return known;
  Kind kind = Classify(hwnd);
  GType type = win_accessible_get_type();
  switch (kind) {
    case Kind::kFrame:
    case Kind::kDialog:
    case Kind::kAlert:
      type = win_window_get_type();
      break;
    case Kind::kPush:
    case Kind::kCheck:
    case Kind::kRadio:
      type = win_button_get_type();
      break;
    case Kind::kEntry:
      type = win_text_get_type();
      break;
    default:
      break;
  }
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  WinAccessible* w = Win(object);
  w->hwnd = hwnd;
  w->kind = kind;
  if (kind == Kind::kEntry) w->text = new std::u16string(Text(hwnd));
  w->enabled = H->is_window_enabled(hwnd);
  w->check = Checkable(kind) ? H->send_message(hwnd, BM_GETCHECK, 0, 0) : BST_UNCHECKED;
  object->role = RoleOf(kind, hwnd);
  g_objects[hwnd] = object;
  return object;
}

// The children as the window system orders them: z-order, topmost first. The application's
// children are its visible top levels.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  bool top = parent == H->get_desktop_window();
  for (HWND c = H->get_window(parent, GW_CHILD); c; c = H->get_window(c, GW_HWNDNEXT)) {
    if (!top || H->is_window_visible(c)) out.push_back(c);
  }
  return out;
}

// ---- Component: every window

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coords) {
  HWND hwnd = Win(component)->hwnd;
  RECT r{};
  H->get_window_rect(hwnd, &r);
  if (coords == ATK_XY_WINDOW) {
    RECT top{};
    H->get_window_rect(H->get_ancestor(hwnd, GA_ROOT), &top);
    r = RECT{r.left - top.left, r.top - top.top, r.right - top.left, r.bottom - top.top};
  }
  if (x) *x = r.left;
  if (y) *y = r.top;
  if (width) *width = r.right - r.left;
  if (height) *height = r.bottom - r.top;
}

gboolean GrabFocus(AtkComponent* component) {
  HWND hwnd = Win(component)->hwnd;
  H->set_focus(hwnd);
  return H->get_focus() == hwnd;
}

AtkLayer GetLayer(AtkComponent* component) {
  return IsTopLevel(Win(component)->hwnd) ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void InitComponent(AtkComponentIface* iface) {
  iface->get_extents = GetExtents;
  iface->grab_focus = GrabFocus;
  iface->get_layer = GetLayer;
}

G_DEFINE_TYPE_WITH_CODE(WinAccessible, win_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, InitComponent))

void win_accessible_init(WinAccessible*) {}

void Finalize(GObject* object) {
  WinAccessible* w = Win(object);
  g_free(w->name);
  delete w->text;
  G_OBJECT_CLASS(win_accessible_parent_class)->finalize(object);
}

const gchar* GetName(AtkObject* object) {
  WinAccessible* w = Win(object);
  g_free(w->name);
  w->name = g_strdup(utf::Utf16ToUtf8(Text(w->hwnd)).c_str());
  return w->name;
}

AtkObject* GetParent(AtkObject* object) {
  HWND parent = H->get_ancestor(Win(object)->hwnd, GA_PARENT);
  if (!parent || parent == H->get_desktop_window()) return g_root;
  return For(parent);
}

gint GetNChildren(AtkObject* object) {
  return static_cast<gint>(Children(Win(object)->hwnd).size());
}

AtkObject* RefChild(AtkObject* object, gint i) {
  std::vector<HWND> children = Children(Win(object)->hwnd);
  if (i < 0 || i >= static_cast<gint>(children.size())) return nullptr;
  AtkObject* child = For(children[static_cast<size_t>(i)]);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
  HWND hwnd = Win(object)->hwnd;
  HWND parent = H->get_ancestor(hwnd, GA_PARENT);
  std::vector<HWND> siblings = Children(parent);
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

// A top level whose owner is disabled while it shows is that owner's modal window.
bool IsModal(HWND hwnd) {
  HWND owner = H->get_window(hwnd, GW_OWNER);
  return owner && !H->is_window_enabled(owner) && H->is_window_visible(hwnd);
}

AtkStateSet* RefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(win_accessible_parent_class)->ref_state_set(object);
  WinAccessible* w = Win(object);
  HWND hwnd = w->hwnd;
  if (!H->is_window(hwnd)) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  DWORD style = Style(hwnd);
  bool enabled = H->is_window_enabled(hwnd);
  if (enabled) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (H->is_window_visible(hwnd)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (!H->is_iconic(H->get_ancestor(hwnd, GA_ROOT))) {
      atk_state_set_add_state(set, ATK_STATE_SHOWING);
    }
  }
  switch (w->kind) {
    case Kind::kFrame:
    case Kind::kDialog:
    case Kind::kAlert:
      if (H->get_active_window() == hwnd) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
      if (IsModal(hwnd)) atk_state_set_add_state(set, ATK_STATE_MODAL);
      if (style & WS_THICKFRAME) atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
      break;
    case Kind::kPush:
    case Kind::kCheck:
    case Kind::kRadio:
      atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
      if (Checkable(w->kind)) {
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        LRESULT check = H->send_message(hwnd, BM_GETCHECK, 0, 0);
        if (check == BST_CHECKED) atk_state_set_add_state(set, ATK_STATE_CHECKED);
        if (check == BST_INDETERMINATE) atk_state_set_add_state(set, ATK_STATE_INDETERMINATE);
      } else if (H->send_message(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
        atk_state_set_add_state(set, ATK_STATE_DEFAULT);
      }
      break;
    case Kind::kEntry:
      atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
      if (!(style & ES_READONLY)) atk_state_set_add_state(set, ATK_STATE_EDITABLE);
      atk_state_set_add_state(
          set, (style & ES_MULTILINE) ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
      break;
    default:
      if (style & WS_TABSTOP) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
      break;
  }
  if (H->get_focus() == hwnd) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

void win_accessible_class_init(WinAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = GetName;
  atk->get_parent = GetParent;
  atk->get_n_children = GetNChildren;
  atk->ref_child = RefChild;
  atk->get_index_in_parent = GetIndexInParent;
  atk->ref_state_set = RefStateSet;
}

// ---- Top levels: windows that activate

struct WinWindow {
  WinAccessible parent;
};
struct WinWindowClass {
  WinAccessibleClass parent_class;
};
void InitWindow(AtkWindowIface*) {}

G_DEFINE_TYPE_WITH_CODE(WinWindow, win_window, win_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, InitWindow))
void win_window_init(WinWindow*) {}
void win_window_class_init(WinWindowClass*) {}

// ---- Buttons: the click action

struct WinButton {
  WinAccessible parent;
};
struct WinButtonClass {
  WinAccessibleClass parent_class;
};

gint GetNActions(AtkAction*) {
  return 1;
}
const gchar* GetActionName(AtkAction*, gint i) {
  return i == 0 ? "click" : nullptr;
}
const gchar* GetActionDescription(AtkAction*, gint i) {
  return i == 0 ? "Clicks the button" : nullptr;
}
gboolean DoAction(AtkAction* action, gint i) {
  HWND hwnd = Win(action)->hwnd;
  if (i != 0 || !H->is_window_enabled(hwnd)) return FALSE;
  return H->post_message(hwnd, BM_CLICK, 0, 0);
}
void InitAction(AtkActionIface* iface) {
  iface->get_n_actions = GetNActions;
  iface->get_name = GetActionName;
  iface->get_description = GetActionDescription;
  iface->do_action = DoAction;
}

G_DEFINE_TYPE_WITH_CODE(WinButton, win_button, win_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, InitAction))
void win_button_init(WinButton*) {}
void win_button_class_init(WinButtonClass*) {}

// ---- Edits: text, caret and selection

struct WinText {
  WinAccessible parent;
};
struct WinTextClass {
  WinAccessibleClass parent_class;
};

// EM_GETSEL's two ends as character offsets. It does not say at which end the caret is; the
// caret is taken to be at the end, where typing and Shift+Right leave it.
std::pair<int, int> Selection(HWND hwnd, const std::u16string& text) {
  DWORD start = 0, end = 0;
  H->send_message(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                  reinterpret_cast<LPARAM>(&end));
  return {CharOffset(text, static_cast<int>(start)), CharOffset(text, static_cast<int>(end))};
}

gchar* GetText(AtkText* t, gint start, gint end) {
  std::u32string chars = Chars(Text(Win(t)->hwnd));
  gint count = static_cast<gint>(chars.size());
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  return g_strdup(
      Utf8(chars.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))).c_str());
}

gint GetCharacterCount(AtkText* t) {
  return static_cast<gint>(Chars(Text(Win(t)->hwnd)).size());
}

gunichar GetCharacterAtOffset(AtkText* t, gint offset) {
  std::u32string chars = Chars(Text(Win(t)->hwnd));
  return offset >= 0 && offset < static_cast<gint>(chars.size()) ? chars[offset] : 0;
}

gint GetCaretOffset(AtkText* t) {
  HWND hwnd = Win(t)->hwnd;
  return Selection(hwnd, Text(hwnd)).second;
}

gboolean SetSelectionUnits(HWND hwnd, gint start, gint end) {
  std::u16string text = Text(hwnd);
  H->send_message(hwnd, EM_SETSEL, static_cast<WPARAM>(UnitIndex(text, start)),
                  static_cast<LPARAM>(UnitIndex(text, end)));
  return TRUE;
}

gboolean SetCaretOffset(AtkText* t, gint offset) {
  return SetSelectionUnits(Win(t)->hwnd, offset, offset);
}

gint GetNSelections(AtkText* t) {
  HWND hwnd = Win(t)->hwnd;
  auto [start, end] = Selection(hwnd, Text(hwnd));
  return start != end ? 1 : 0;
}

gchar* GetSelection(AtkText* t, gint i, gint* start, gint* end) {
  HWND hwnd = Win(t)->hwnd;
  std::u16string text = Text(hwnd);
  auto [from, to] = Selection(hwnd, text);
  if (i != 0 || from == to) {
    *start = *end = 0;
    return nullptr;
  }
  *start = from;
  *end = to;
  return GetText(t, from, to);
}

gboolean SetSelection(AtkText* t, gint i, gint start, gint end) {
  return i == 0 && SetSelectionUnits(Win(t)->hwnd, start, end);
}

gboolean AddSelection(AtkText* t, gint start, gint end) {
  return GetNSelections(t) == 0 && SetSelectionUnits(Win(t)->hwnd, start, end);
}

gboolean RemoveSelection(AtkText* t, gint i) {
  return i == 0 && SetCaretOffset(t, GetCaretOffset(t));
}

bool IsWordChar(char32_t c) {
  return g_unichar_isalnum(c) || g_unichar_ismark(c);
}

bool EndsSentence(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == U'\n' || c == U'\u3002' || c == U'\uFF01' ||
         c == U'\uFF1F';
}

// Where words and sentences start. A segment runs from one start to the next, so a word takes
// the spaces and punctuation after it, and a sentence the spaces after its full stop. A full
// stop ends a sentence only before a space or the end ("3.5" is one word of one sentence);
// the ideographic stops and a line feed end one wherever they are.
std::vector<gint> SegmentStarts(const std::u32string& chars, AtkTextGranularity granularity) {
  std::vector<gint> starts = {0};
  const size_t n = chars.size();
  bool ended = false;  // a sentence ended since the last start
  for (size_t i = 0; i < n; ++i) {
    char32_t c = chars[i];
    if (granularity == ATK_TEXT_GRANULARITY_WORD) {
      if (i > 0 && IsWordChar(c) && !IsWordChar(chars[i - 1]))
        starts.push_back(static_cast<gint>(i));
      continue;
    }
    if (ended && !g_unichar_isspace(c)) {
      starts.push_back(static_cast<gint>(i));
      ended = false;
    }
    bool ascii_stop = c == U'.' || c == U'!' || c == U'?';
    if (EndsSentence(c) && (!ascii_stop || i + 1 == n || g_unichar_isspace(chars[i + 1]))) {
      ended = true;
    }
  }
  return starts;
}

// Characters, words, sentences, and lines: the edit is one line (its text) unless it is a
// multi-line one, whose lines end at line feeds.
gchar* GetStringAtOffset(AtkText* t, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
  std::u32string chars = Chars(Text(Win(t)->hwnd));
  gint count = static_cast<gint>(chars.size());
  *start = *end = 0;
  if (offset < 0 || offset > count) return nullptr;
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    if (offset == count) return g_strdup("");
    *start = offset;
    *end = offset + 1;
  } else if (granularity == ATK_TEXT_GRANULARITY_LINE ||
             granularity == ATK_TEXT_GRANULARITY_PARAGRAPH) {
    gint from = offset, to = offset;
    while (from > 0 && chars[static_cast<size_t>(from - 1)] != U'\n') --from;
    while (to < count && chars[static_cast<size_t>(to)] != U'\n') ++to;
    if (to < count) ++to;
    *start = from;
    *end = to;
  } else if (granularity == ATK_TEXT_GRANULARITY_WORD ||
             granularity == ATK_TEXT_GRANULARITY_SENTENCE) {
    if (offset == count) return g_strdup("");
    std::vector<gint> starts = SegmentStarts(chars, granularity);
    auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    *start = *(next - 1);
    *end = next == starts.end() ? count : *next;
  } else {
    return nullptr;
  }
  return GetText(t, *start, *end);
}

void InitText(AtkTextIface* iface) {
  iface->get_text = GetText;
  iface->get_character_count = GetCharacterCount;
  iface->get_character_at_offset = GetCharacterAtOffset;
  iface->get_caret_offset = GetCaretOffset;
  iface->set_caret_offset = SetCaretOffset;
  iface->get_n_selections = GetNSelections;
  iface->get_selection = GetSelection;
  iface->set_selection = SetSelection;
  iface->add_selection = AddSelection;
  iface->remove_selection = RemoveSelection;
  iface->get_string_at_offset = GetStringAtOffset;
}

G_DEFINE_TYPE_WITH_CODE(WinText, win_text, win_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, InitText))
void win_text_init(WinText*) {}
void win_text_class_init(WinTextClass*) {}

// ---- The application

struct WinRoot {
  AtkObject parent;
};
struct WinRootClass {
  AtkObjectClass parent_class;
};

const gchar* RootName(AtkObject*) {
  return H->program_name;
}
gint RootNChildren(AtkObject*) {
  return static_cast<gint>(Children(H->get_desktop_window()).size());
}
AtkObject* RootRefChild(AtkObject*, gint i) {
  std::vector<HWND> tops = Children(H->get_desktop_window());
  if (i < 0 || i >= static_cast<gint>(tops.size())) return nullptr;
  AtkObject* child = For(tops[static_cast<size_t>(i)]);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

G_DEFINE_TYPE(WinRoot, win_root, ATK_TYPE_OBJECT)
void win_root_init(WinRoot*) {}
void win_root_class_init(WinRootClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = RootName;
  atk->get_n_children = RootNChildren;
  atk->ref_child = RootRefChild;
}

AtkObject* GetRoot() {
  return g_root;
}
const gchar* ToolkitName() {
  return "winsys";
}
const gchar* ToolkitVersion() {
  return "1.0";
}

// ---- Events from the window system

void TellChildAdded(AtkObject* parent, AtkObject* child) {
  g_signal_emit_by_name(parent, "children-changed::add", atk_object_get_index_in_parent(child),
                        child);
}

bool IsWithin(HWND hwnd, HWND ancestor) {
  for (; hwnd; hwnd = H->get_ancestor(hwnd, GA_PARENT)) {
    if (hwnd == ancestor) return true;
  }
  return false;
}

// The window and its descendants are going: their objects become defunct.
void Forget(HWND hwnd) {
  std::vector<HWND> gone;
  for (const auto& [h, object] : g_objects) {
    if (!H->is_window(h) || IsWithin(h, hwnd)) gone.push_back(h);
  }
  for (HWND h : gone) {
    AtkObject* object = g_objects[h];
    g_objects.erase(h);
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
  }
  if (g_focused == hwnd || !Existing(g_focused)) g_focused = nullptr;
  if (g_active == hwnd || !Existing(g_active)) g_active = nullptr;
}

void OnFocus(HWND hwnd) {
  if (AtkObject* old = Existing(g_focused); old && g_focused != hwnd) {
    atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
  }
  g_focused = hwnd;
  if (AtkObject* now = For(hwnd)) {
    atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(now);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

void OnForeground(HWND hwnd) {
  if (AtkObject* old = Existing(g_active); old && g_active != hwnd) {
    atk_object_notify_state_change(old, ATK_STATE_ACTIVE, FALSE);
    g_signal_emit_by_name(old, "deactivate");
  }
  g_active = hwnd;
  AtkObject* now = For(hwnd);
  if (now && ATK_IS_WINDOW(now)) {
    atk_object_notify_state_change(now, ATK_STATE_ACTIVE, TRUE);
    g_signal_emit_by_name(now, "activate");
  }
}

void OnShown(HWND hwnd, bool shown) {
  bool top = IsTopLevel(hwnd);
  // A top level that appears is a new child of the application; one that goes, a lost one.
  AtkObject* object = top && shown ? For(hwnd) : Existing(hwnd);
  if (!object) return;
  atk_object_notify_state_change(object, ATK_STATE_VISIBLE, shown);
  atk_object_notify_state_change(object, ATK_STATE_SHOWING, shown);
  if (top && shown) {
    TellChildAdded(g_root, object);
    g_signal_emit_by_name(object, "create");
  } else if (top) {
    g_signal_emit_by_name(g_root, "children-changed::remove", -1, object);
  }
}

// The edit's text is its value: what changed is reported as one removal and one insertion
// between the common start and end.
void OnTextChanged(AtkObject* object) {
  WinAccessible* w = Win(object);
  std::u32string before = Chars(*w->text);
  *w->text = Text(w->hwnd);
  std::u32string after = Chars(*w->text);
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  std::u32string removed = before.substr(head, before.size() - head - tail);
  std::u32string inserted = after.substr(head, after.size() - head - tail);
  if (!removed.empty()) {
    g_signal_emit_by_name(object, "text-remove", static_cast<gint>(head),
                          static_cast<gint>(removed.size()), Utf8(removed).c_str());
  }
  if (!inserted.empty()) {
    g_signal_emit_by_name(object, "text-insert", static_cast<gint>(head),
                          static_cast<gint>(inserted.size()), Utf8(inserted).c_str());
  }
}

// One event stands for any of the states a window keeps (enabled, checked): each is told if it
// changed since it was last told.
void OnStateChanged(AtkObject* object) {
  WinAccessible* w = Win(object);
  if (bool enabled = H->is_window_enabled(w->hwnd); enabled != w->enabled) {
    w->enabled = enabled;
    atk_object_notify_state_change(object, ATK_STATE_ENABLED, enabled);
    atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, enabled);
  }
  if (!Checkable(w->kind)) return;
  LRESULT check = H->send_message(w->hwnd, BM_GETCHECK, 0, 0);
  if (check == w->check) return;
  LRESULT was = w->check;
  w->check = check;
  if ((was == BST_CHECKED) != (check == BST_CHECKED)) {
    atk_object_notify_state_change(object, ATK_STATE_CHECKED, check == BST_CHECKED);
  }
  if ((was == BST_INDETERMINATE) != (check == BST_INDETERMINATE)) {
    atk_object_notify_state_change(object, ATK_STATE_INDETERMINATE, check == BST_INDETERMINATE);
  }
}

void OnWinEvent(void*, uint32_t event, HWND hwnd) {
  switch (event) {
    case win_events::kObjectFocus:
      OnFocus(hwnd);
      break;
    case win_events::kSystemForeground:
      OnForeground(hwnd);
      break;
    case win_events::kObjectShow:
    case win_events::kObjectHide:
      OnShown(hwnd, event == win_events::kObjectShow);
      break;
    case win_events::kObjectCreate:
      if (!IsTopLevel(hwnd)) {
        if (AtkObject* parent = Existing(H->get_ancestor(hwnd, GA_PARENT))) {
          if (AtkObject* child = For(hwnd)) TellChildAdded(parent, child);
        }
      }
      break;
    case win_events::kObjectDestroy:
      if (AtkObject* object = Existing(hwnd); object && !IsTopLevel(hwnd)) {
        if (AtkObject* parent = Existing(H->get_ancestor(hwnd, GA_PARENT))) {
          g_signal_emit_by_name(parent, "children-changed::remove", -1, object);
        }
      }
      Forget(hwnd);
      break;
    case win_events::kObjectNameChange:
      if (AtkObject* object = Existing(hwnd)) {
        if (Win(object)->kind == Kind::kEntry) OnTextChanged(object);
        g_object_notify(G_OBJECT(object), "accessible-name");
      }
      break;
    case win_events::kObjectStateChange:
      if (AtkObject* object = Existing(hwnd)) OnStateChanged(object);
      break;
    case win_events::kSystemDialogStart:
    case win_events::kSystemDialogEnd:
      // The box holds its owner's input from the first event to the second.
      if (AtkObject* object = Existing(hwnd)) {
        atk_object_notify_state_change(object, ATK_STATE_MODAL,
                                       event == win_events::kSystemDialogStart);
      }
      break;
    default:
      break;
  }
  g_loop.RunSoon();
}

// ---- Starting

// How long the start may wait for the bus to answer: a bus that is there answers in a few
// milliseconds, and the bridge is then up before the first window. One that has not answered by
// then is waited for from the window system's wait, the program running on, and given up on
// well before D-Bus would give up a call (25 s): a daemon that is starting answers in far less.
constexpr int kWaitMs = 200;
constexpr int kGiveUpMs = 10000;

const char* BringUp() {
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0)
    return "the accessibility bus cannot be reached";
  if (!g_loop.Start(H)) {
    atk_bridge_adaptor_cleanup();
    return "the display cannot serve the accessibility bus";
  }
  H->set_win_event_hook(OnWinEvent, nullptr);
  g_active = H->get_active_window();
  g_focused = H->get_focus();
  return nullptr;
}

// The bus answered late (the windows already there are read as the screen reader asks), or
// never.
void OnProbed(const char* error) {
  if (!error) error = BringUp();
  if (error) std::fprintf(stderr, "%s: accessibility is off: %s\n", H->program_name, error);
}

}  // namespace
}  // namespace winsys::a11y

extern "C" __attribute__((visibility("default"))) const char* winsys_a11y_start(
    const winsys::a11y::HostCalls* host) {
  using namespace winsys::a11y;
  if (!host || host->size < sizeof(HostCalls)) return "the window system is older than the module";
  H = host;
  g_root = ATK_OBJECT(g_object_new(win_root_get_type(), nullptr));
  g_root->role = ATK_ROLE_APPLICATION;
  auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = GetRoot;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  if (!address || !*address) return BringUp();
  const char* error = nullptr;
  switch (g_probe.Start(host, address, kWaitMs, kGiveUpMs, OnProbed, &error)) {
    case BusProbe::Outcome::kAnswered:
      return BringUp();
    case BusProbe::Outcome::kWaiting:
      return nullptr;
    case BusProbe::Outcome::kFailed:
      break;
  }
  return error;
}
