/*
 * Turns raw X key, focus and button events into the core's virtual keys, text and mouse buttons,
 * with an input method composing the text where one is available. InputMethod maps attached
 * windows to contexts; a null context means plain lookup, so typing works before the method opens
 * and after its server dies. Opening, the server's coming and going, and focus changes all lead to
 * CreateContext, which fills those entries. Keyboard::OnKey takes the context it is handed,
 * reports the key first and then its printable text.
 */
#include "display/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <langinfo.h>

#include <cstring>
#include <string>

#include "display/x11/x11_keys.h"
#include "utf.h"

namespace winsys::x11 {
namespace {

// The key's identity comes from its unshifted symbol, as a virtual key names a physical key;
// only the keypad's digits depend on Num Lock, as they do on Windows.
uint32_t VirtualKeyOf(XKeyEvent& key) {
  // Index 0 is the symbol without modifiers, so Shift+7 on a US layout still yields XK_7 and not
  // the ampersand.
  KeySym base = XLookupKeysym(&key, 0);
  KeySym shifted = NoSymbol;
  char unused[8];
  XLookupString(&key, unused, sizeof(unused), &shifted, nullptr);
  // With Num Lock on, keypad 7 looks up as XK_KP_7 and becomes kVkNumpad0 + 7; with it off, the
  // test fails and the base symbol XK_KP_Home gives kVkHome.
  if ((shifted >= XK_KP_0 && shifted <= XK_KP_9) || shifted == XK_KP_Decimal) {
    return KeysymToVirtualKey(shifted);
  }
  if (uint32_t vk = KeysymToVirtualKey(base)) return vk;
  return KeysymToVirtualKey(shifted);
}

std::u16string LookUpWithContext(XIC context, XKeyEvent& key, KeySym* keysym) {
  std::string bytes(64, '\0');
  Status status = 0;
  int n = Xutf8LookupString(context, &key, bytes.data(), static_cast<int>(bytes.size()), keysym,
                            &status);
  // On overflow n is the size needed and nothing has been written, so the same event is looked up
  // again in a buffer that fits.
  if (status == XBufferOverflow) {
    bytes.resize(static_cast<size_t>(n) + 1);
    n = Xutf8LookupString(context, &key, bytes.data(), static_cast<int>(bytes.size()), keysym,
                          &status);
  }
  // With other statuses the buffer holds no text. The keysym may be unset too, which is why TextOf
  // starts it as NoSymbol.
  if ((status == XLookupChars || status == XLookupBoth) && n > 0) {
    return utf::Utf8ToUtf16(bytes.substr(0, static_cast<size_t>(n)));
  }
  return {};
}

// The keysym names the character where it can; the bytes are in the locale's encoding.
std::u16string LookUpWithoutContext(XKeyEvent& key, KeySym* keysym) {
  std::string bytes(64, '\0');
  int n = XLookupString(&key, bytes.data(), static_cast<int>(bytes.size()), keysym, nullptr);
  if (char32_t c = KeysymToCodePoint(*keysym)) return CodePointToUtf16(c);
  if (n > 0 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    return utf::Utf8ToUtf16(bytes.substr(0, static_cast<size_t>(n)));
  }
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    text.push_back(static_cast<unsigned char>(bytes[static_cast<size_t>(i)]));
  }
  return text;
}

std::u16string TextOf(XKeyEvent& key, XIC context) {
  KeySym keysym = NoSymbol;
  std::u16string text =
      context ? LookUpWithContext(context, key, &keysym) : LookUpWithoutContext(key, &keysym);
  if (text.empty()) {
    // A keycode bound to a lone character (as input tools do) may come without text.
    if (char32_t c = KeysymToCodePoint(keysym)) text = CodePointToUtf16(c);
  }
  return text;
}

}  // namespace

// Contexts go before the method they belong to, and the font set last, since contexts were created
// with it. On a lost connection no Xlib call is made.
InputMethod::~InputMethod() {
  if (x_.lost()) return;
  for (auto& [window, context] : contexts_) {
    if (context) XDestroyIC(context);
  }
  if (xim_) XCloseIM(xim_);
  if (font_set_) XFreeFontSet(x_.dpy(), font_set_);
}

void InputMethod::Open() {
  if (opened_) return;
  opened_ = true;
  // The input method's server may come up later (or this process started first).
  if (!OpenMethod()) {
    WaitForServer();
    return;
  }
  // CreateContext assigns to keys already in the map, so nothing is inserted and the loop's
  // iterators stay valid.
  for (auto& [window, context] : contexts_) CreateContext(window);
}

// Xlib calls Appeared with this object as its data once a method can be opened. OnAppeared
// unregisters with the same arguments, because Xlib finds the registration by them.
void InputMethod::WaitForServer() {
  XRegisterIMInstantiateCallback(x_.dpy(), nullptr, nullptr, nullptr, Appeared,
                                 reinterpret_cast<XPointer>(this));
}

// Succeeds with xim_ and style_ set, or fails with xim_ null, which the other methods read as "no
// method". The style is chosen anew on each opening, since a returning server may offer others;
// the font set is kept from the first time.
bool InputMethod::OpenMethod() {
  xim_ = XOpenIM(x_.dpy(), nullptr, nullptr, nullptr);
  if (!xim_) return false;
  XIMStyles* styles = nullptr;
  bool over_the_spot = false, plain = false;
  // XGetIMValues returns null on success, otherwise the name of the argument that failed.
  if (!XGetIMValues(xim_, XNQueryInputStyle, &styles, nullptr) && styles) {
    for (int i = 0; i < styles->count_styles; ++i) {
      XIMStyle offered = styles->supported_styles[i];
      over_the_spot |= offered == (XIMPreeditPosition | XIMStatusNothing);
      plain |= offered == (XIMPreeditNothing | XIMStatusNothing);
    }
    XFree(styles);
  }
  // The composition over the caret, as the desktop's programs show it; the method draws it
  // there in a font set of ours. Else in the method's own window.
  if (over_the_spot && !font_set_) {
    char** missing = nullptr;
    int missing_count = 0;
    char* fallback = nullptr;
    font_set_ = XCreateFontSet(x_.dpy(), "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,*", &missing,
                               &missing_count, &fallback);
    if (missing) XFreeStringList(missing);
  }
  style_ = over_the_spot && font_set_ ? XIMPreeditPosition | XIMStatusNothing
                                      : XIMPreeditNothing | XIMStatusNothing;
  if (!over_the_spot && !plain) {
    XCloseIM(xim_);
    xim_ = nullptr;
    return false;
  }
  // Without this callback xim_ and the contexts would dangle once the server exits; Gone leads to
  // OnGone, which clears them.
  XIMCallback destroyed{reinterpret_cast<XPointer>(this), Gone};
  XSetIMValues(xim_, XNDestroyCallback, &destroyed, nullptr);
  return true;
}

void InputMethod::Gone(XIM, XPointer self, XPointer) {
  reinterpret_cast<InputMethod*>(self)->OnGone();
}

void InputMethod::Appeared(::Display*, XPointer self, XPointer) {
  reinterpret_cast<InputMethod*>(self)->OnAppeared();
}

void InputMethod::OnGone() {
  // Its contexts went with it; keys fall back to plain lookups until it is back.
  xim_ = nullptr;
  // The pointers are dropped without XDestroyIC, while the entries stay, so OnAppeared knows which
  // windows need new contexts.
  for (auto& [window, context] : contexts_) context = nullptr;
  WaitForServer();
}

// If opening fails the registration stays in place, so a later appearance tries again. The check
// of xim_ keeps a second call from opening another method over the first.
void InputMethod::OnAppeared() {
  if (xim_ || !OpenMethod()) return;
  XUnregisterIMInstantiateCallback(x_.dpy(), nullptr, nullptr, nullptr, Appeared,
                                   reinterpret_cast<XPointer>(this));
  for (auto& [window, context] : contexts_) CreateContext(window);
}

void InputMethod::Attach(Window window) {
  contexts_[window] = nullptr;
  // The window may have been given the focus before it was attached; no further focus event need
  // come to create its context.
  if (focused_ == window) CreateContext(window);
}

// Focus and spot are forgotten even for a window that was never attached, so that a reused window
// id does not inherit them.
void InputMethod::Detach(Window window) {
  if (focused_ == window) focused_ = 0;
  spots_.erase(window);
  auto it = contexts_.find(window);
  if (it == contexts_.end()) return;
  if (it->second && !x_.lost()) XDestroyIC(it->second);
  contexts_.erase(it);
}

// Does nothing without a method. A failed creation stores null, and the window's next focus tries
// again.
void InputMethod::CreateContext(Window window) {
  if (!xim_) return;
  XIC context = nullptr;
  if (style_ & XIMPreeditPosition) {
    auto known = spots_.find(window);
    XPoint spot = known != spots_.end() ? known->second : XPoint{0, 0};
    // The nested list holds the address of spot, not a copy, so spot has to live until XCreateIC
    // has returned.
    XVaNestedList preedit =
        XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, font_set_, nullptr);
    context = XCreateIC(xim_, XNInputStyle, style_, XNClientWindow, window, XNFocusWindow, window,
                        XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
  } else {
    context = XCreateIC(xim_, XNInputStyle, style_, XNClientWindow, window, XNFocusWindow, window,
                        nullptr);
  }
  contexts_[window] = context;
  if (!context) return;
  long filter = 0;
  XGetICValues(context, XNFilterEvents, &filter, nullptr);
  // The method sees only events selected on the window, so those it asks for are added.
  // XSelectInput replaces the client's whole mask; leaving out kSurfaceEvents would silence the
  // window's own events.
  XSelectInput(x_.dpy(), window, kSurfaceEvents | filter);
  if (focused_ == window) XSetICFocus(context);
}

void InputMethod::SetSpot(Window window, const Rect& caret) {
  if (caret.Width() <= 0 || caret.Height() <= 0) return;  // no caret: the last spot stands
  // The spot is where the next character starts, on the baseline; the caret's foot is near it.
  XPoint spot{static_cast<short>(caret.left), static_cast<short>(caret.bottom)};
  // Stored even when there is no context yet: CreateContext starts from it. A caret with left 10
  // and bottom 36 gives the spot (10, 36).
  spots_[window] = spot;
  if (XIC context = ContextFor(window)) ApplySpot(context, spot);
}

void InputMethod::ApplySpot(XIC context, const XPoint& spot) const {
  if (!(style_ & XIMPreeditPosition)) return;
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(context, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
}

XIC InputMethod::ContextFor(Window window) const {
  auto it = contexts_.find(window);
  return it == contexts_.end() ? nullptr : it->second;
}

// Records the focus even for unattached windows, as Attach consults it. Losing the focus clears
// focused_ only if this window still holds it: if B gains the focus before A's loss is reported, B
// stays recorded.
void InputMethod::SetFocus(Window window, bool focused) {
  if (focused) {
    focused_ = window;
  } else if (focused_ == window) {
    focused_ = 0;
  }
  auto it = contexts_.find(window);
  if (it == contexts_.end()) return;
  if (!it->second) {
    // CreateContext focuses the new context itself, because focused_ was set above.
    if (focused) CreateContext(window);  // focused already
  } else if (focused) {
    XSetICFocus(it->second);
  } else {
    XUnsetICFocus(it->second);
  }
}

// Mod1 is taken as Alt. Other bits, such as Caps Lock and Num Lock, are dropped: ShiftMask with
// LockMask gives kShift alone.
uint32_t ModifiersOf(unsigned int state) {
  uint32_t m = 0;
  if (state & ShiftMask) m |= display::kShift;
  if (state & ControlMask) m |= display::kControl;
  if (state & Mod1Mask) m |= display::kAlt;
  return m;
}

// Keyboard::OnKey depends on this: a fake release between repeats would clear the key's bit, and
// each repeat would look like a new press.
void MakeAutoRepeatDetectable(::Display* dpy) {
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);
}

// A press, a repeat and a release of one keycode report down, down with repeat set, then up. The
// down state is kept even without a sink, so it is right when one is there again. A key without a
// virtual key may still commit text.
void Keyboard::OnKey(XKeyEvent& key, XIC context, SurfaceId surface, DisplayEvents* sink) {
  unsigned keycode = key.keycode & 0xFF;
  uint32_t vk = VirtualKeyOf(key);
  uint32_t modifiers = ModifiersOf(key.state);
  if (key.type == KeyRelease) {
    down_.reset(keycode);
    if (vk && sink) sink->OnKey(surface, vk, false, false, modifiers);
    return;
  }
  bool repeat = down_.test(keycode);
  down_.set(keycode);
  // The text is looked up before the sink hears of the key, so the context is not used after the
  // sink has run.
  std::u16string text = TextOf(key, context);
  if (vk && sink) sink->OnKey(surface, vk, true, repeat, modifiers);
  // With Ctrl or Alt held the key is a command, and its text is the core's business.
  if ((modifiers & (display::kControl | display::kAlt)) == 0) {
    text = PrintableOnly(text);
    if (!text.empty() && sink) sink->OnText(surface, text);
  }
}

std::optional<display::MouseButton> MouseButtonOf(unsigned int button) {
  switch (button) {
    case Button1:
      return display::MouseButton::kLeft;
    case Button2:
      return display::MouseButton::kMiddle;
    case Button3:
      return display::MouseButton::kRight;
    default:
      return std::nullopt;  // the wheel and extra buttons: nothing in the core takes them
  }
}

// A grab sends focus events although the focus window stays the same, and the pointer details
// concern a window that merely lies under the pointer. Acting on either would make the recorded
// focus wrong.
bool IsFocusMove(const XFocusChangeEvent& focus) {
  if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return false;
  return focus.detail != NotifyPointer && focus.detail != NotifyPointerRoot &&
         focus.detail != NotifyDetailNone;
}

}  // namespace winsys::x11
