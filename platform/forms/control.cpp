/*
 * Keeps each control's properties in fields that hold with or without a window: setters change the
 * field and, once a handle exists, the window too, and CreateHandle builds a window from the same
 * fields. Messages run the other way, from HandleMessage through WndProc to a handler, which may
 * write the window's position or text back. A parent lists its children twice, all of them and the
 * windowed ones in tab order; InsertControl and RemoveControl keep both lists and the child's
 * parent_ in step. Fonts travel down the tree, news of focus and removal up.
 */
#include "forms/control.h"

#include <algorithm>

#include "forms/property_values.h"
#include "forms/stream/form_stream.h"

namespace forms {

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  font_.OnChange = [this] { OnFontChange(); };
}

TControl::~TControl() {
  // font_ is destroyed after this body, so its callback, which holds this object, is cut first.
  font_.OnChange = nullptr;
  // A windowed control has already left its parent in ~TWinControl, so parent_ is null here for
  // it.
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  if (parent) {
    parent->InsertControl(this);
    // Comes after the insertion, which may already have made the window; the font then reaches it
    // through FontChanged.
    if (parent_font_) ParentFontFrom(parent->Font());
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  StoreBounds(left, top, width, height);
  BoundsChanged();
}

// Does not call BoundsChanged or touch the window, so a window can report its own move here
// without setting off another.
void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetText(std::u16string text) {
  if (text == text_) return;
  text_ = std::move(text);
  TextChanged();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  VisibleChanged();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  ColorChanged();
}

void TControl::SetParentFont(bool parent_font) {
  parent_font_ = parent_font;
  if (parent_font_ && parent_) ParentFontFrom(parent_->Font());
}

// The flag tells OnFontChange that the new font comes from the parent. Without it, the first font
// taken over would count as the control's own and end the following.
void TControl::ParentFontFrom(const TFont& font) {
  following_parent_font_ = true;
  font_.Assign(font);
  following_parent_font_ = false;
}

void TControl::OnFontChange() {
  if (!following_parent_font_) parent_font_ = false;
  FontChanged();
}

void TControl::Click() {
  if (on_click_) on_click_(this);
}

bool TControl::ReadProperty(std::string_view name, const stream::Value& value,
                            const ReadContext& context) {
  // "Font." has five characters, so "Font.Height" reaches the font as "Height".
  if (name.starts_with("Font.")) return font_.ReadProperty(name.substr(5), value, context);
  if (name == "Left") {
    SetLeft(ToInt(value));
  } else if (name == "Top") {
    SetTop(ToInt(value));
  } else if (name == "Width") {
    SetWidth(ToInt(value));
  } else if (name == "Height") {
    SetHeight(ToInt(value));
  } else if (name == "Caption" || name == "Text") {
    SetText(ToText(value));
  } else if (name == "Visible") {
    SetVisible(ToBool(value));
  } else if (name == "Enabled") {
    SetEnabled(ToBool(value));
  } else if (name == "Color") {
    SetColor(ToColor(value));
  } else if (name == "ParentFont") {
    SetParentFont(ToBool(value));
  } else if (name == "OnClick") {
    SetOnClick(context.Method(value));
  } else {
    return TComponent::ReadProperty(name, value, context);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Owned components go first, while this control can still take their goodbyes.
  DestroyComponents();
  // A child owned elsewhere outlives this control; with parent_ cleared, its destructor does not
  // call back here. Its window still falls with ours below.
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
  tab_list_.clear();
  if (handle_) {
    // Our part of the object is going: the window's last messages get the default handling.
    detail::ReleaseTarget(handle_);
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  // handle_ is null by now, so RemoveControl only unlinks and does not try to destroy the window
  // again.
  if (parent_) parent_->RemoveControl(this);
  ReleaseBrush();
}

TWinControl* TWinControl::FindControl(HWND hwnd) {
  if (!hwnd) return nullptr;
  // Not every target is a control: the application's hidden window has one too, and the cast gives
  // nullptr for it.
  return dynamic_cast<TWinControl*>(detail::FindTarget(hwnd));
}

HWND TWinControl::Handle() {
  if (!handle_) CreateHandle();
  return handle_;
}

void TWinControl::CreateHandle() {
  if (parent_) {
    parent_->Handle();
    if (handle_) return;  // the parent's creation made this window too
  }
  TCreateParams params;
  CreateParams(params);
  detail::EnsureClass(params.window_class);
  // Set before the window exists, because messages already arrive during creation and
  // DefaultHandler chooses by it. It is null for our own classes, which is how the handlers below
  // tell them from the system's controls.
  base_proc_ = detail::ClassBaseProc(params.window_class.name);
  HWND hwnd =
      detail::CreateTargetWindow(this, params.window_class, params.ex_style, text_, params.style,
                                 params.x, params.y, params.width, params.height, params.parent);
  handle_ = hwnd;
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  PlaceInZOrder();
  HandleCreated();
  // Going in tab order, each child finds its predecessors' windows in place when it takes its own
  // place in the z-order.
  for (TWinControl* child : tab_list_) child->Handle();
}

// Overrides call this first and then adjust the result, as TButton does. The parent's handle_ can
// be read directly, for CreateHandle has made that window beforehand.
void TWinControl::CreateParams(TCreateParams& params) {
  params.window_class.name = ClassName();
  params.window_class.style = CS_DBLCLKS;
  params.style = WS_CHILD | WS_CLIPSIBLINGS;
  if (Visible()) params.style |= WS_VISIBLE;
  if (!Enabled()) params.style |= WS_DISABLED;
  if (tab_stop_) params.style |= WS_TABSTOP;
  params.x = Left();
  params.y = Top();
  params.width = Width();
  params.height = Height();
  params.parent = parent_ ? parent_->handle_ : nullptr;
}

void TWinControl::DestroyHandle() {
  if (handle_) DestroyWindow(handle_);  // WM_DESTROY keeps the text; WM_NCDESTROY detaches
}

void TWinControl::PlaceInZOrder() {
  // Tab navigation follows the windows' z-order, so a window keeps its place in tab order even
  // when it is created again later than its siblings.
  if (!parent_) return;
  // Ends as the nearest earlier sibling that has a window. With A, B, C in tab order and B created
  // again, B goes right behind A and so before C; the first one goes to the top.
  HWND after = HWND_TOP;
  for (TWinControl* sibling : parent_->tab_list_) {
    if (sibling == this) break;
    if (sibling->handle_) after = sibling->handle_;
  }
  SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  control->parent_ = this;
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    tab_list_.push_back(windowed);
    // Without a window of our own nothing is created yet; CreateHandle does it later for the whole
    // tab_list_. The lists and parent_ are set first, since creating the child's window reads
    // them.
    if (handle_) {
      // A window of a control that moves between parents is created anew under the new one.
      windowed->DestroyHandle();
      windowed->Handle();
    }
  }
}

void TWinControl::RemoveControl(TControl* control) {
  // A window cannot outlive its place under ours: it is made again under the next parent.
  if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->handle_) {
    // Done while the control is still linked; WM_DESTROY saves its text for the next window.
    windowed->DestroyHandle();
  }
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  tab_list_.erase(std::remove(tab_list_.begin(), tab_list_.end(), control), tab_list_.end());
  control->parent_ = nullptr;
  // The control may be inside its destructor here, so receivers should do no more than compare its
  // address.
  ControlRemoved(control);
}

// Climbs from parent to parent until an override takes the news or the tree ends.
void TWinControl::ChildFocused(TWinControl* control) {
  if (parent_) parent_->ChildFocused(control);
}

void TWinControl::ControlRemoved(TControl* control) {
  if (parent_) parent_->ControlRemoved(control);
}

int TWinControl::TabOrder() const {
  if (!parent_) return -1;
  const auto& list = parent_->tab_list_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& list = parent_->tab_list_;
  list.erase(std::find(list.begin(), list.end(), this));
  // The range is taken after the removal, so the list's size means last. In A, B, C, moving B to 9
  // leaves A, C, clamps 9 to 2 and gives A, C, B.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
  for (TWinControl* sibling : list) {
    if (sibling->handle_) sibling->PlaceInZOrder();
  }
}

void TWinControl::SetTabStop(bool tab_stop) {
  tab_stop_ = tab_stop;
  if (!handle_) return;
  LONG style = GetWindowLongW(handle_, GWL_STYLE);
  style = tab_stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP));
  SetWindowLongW(handle_, GWL_STYLE, style);
}

bool TWinControl::Focused() const {
  // GetFocus can return null, which would equal the null handle_ of a control without a window;
  // hence the first test.
  return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus() {
  ::SetFocus(Handle());
}

void TWinControl::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

// While a window exists it holds the current text, for the user may have typed since text_ was
// stored. The buffer has room for the terminating null, which the count copied leaves out: "abc"
// needs 4 characters and is cut back to 3.
std::u16string TWinControl::Text() const {
  if (!handle_) return TControl::Text();
  int length = GetWindowTextLengthW(handle_);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int copied = GetWindowTextW(handle_, AsWide(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

// Does not go through TControl::SetText, which would compare with text_. That may be older than
// what the user typed, and clearing an edit box whose text_ is still empty would then do nothing.
void TWinControl::SetText(std::u16string text) {
  StoreText(text);
  if (handle_) SetWindowTextW(handle_, AsWide(text));
  TextChanged();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (handle_) {
    // The window answers with WM_MOVE or WM_SIZE, and UpdateBoundsFromWindow then stores the
    // bounds it really took.
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TWinControl::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (handle_) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

HBRUSH TWinControl::Brush() {
  if (!brush_) brush_ = ColorBrush(Color(), &brush_owned_);
  return brush_;
}

// Only a brush that ColorBrush marked as owned is deleted; the next Brush() makes a new one.
void TWinControl::ReleaseBrush() {
  if (brush_ && brush_owned_) DeleteObject(brush_);
  brush_ = nullptr;
  brush_owned_ = false;
}

void TWinControl::ColorChanged() {
  ReleaseBrush();
  Invalidate();
}

void TWinControl::FontChanged() {
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
  // Each child that follows passes the font on through its own FontChanged; one with a font of its
  // own stops it for its whole branch.
  for (TControl* child : controls_) {
    if (child->ParentFont()) child->ParentFontFrom(Font());
  }
}

void TWinControl::UpdateBoundsFromWindow() {
  // A minimised or maximised window keeps the last normal bounds in the fields.
  if (!handle_ || IsIconic(handle_) || IsZoomed(handle_)) return;
  RECT rc;
  GetWindowRect(handle_, &rc);
  if (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD) {
    // GetWindowRect speaks in screen coordinates, a child's bounds in the parent's client area.
    // With that area starting at (100, 50), corners (110, 70) and (185, 95) become (10, 20) and
    // (85, 45): Left 10, Top 20, size 75 by 25.
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<LPPOINT>(&rc), 2);
  }
  StoreBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

bool TWinControl::ReadProperty(std::string_view name, const stream::Value& value,
                               const ReadContext& context) {
  if (name == "TabOrder") {
    SetTabOrder(ToInt(value));
  } else if (name == "TabStop") {
    SetTabStop(ToBool(value));
  } else {
    return TControl::ReadProperty(name, value, context);
  }
  return true;
}

LRESULT TWinControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return WndProc(message, wparam, lparam);
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      return WmCommand(wparam, lparam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return WmCtlColor(message, wparam, lparam);
    case WM_ERASEBKGND:
      return WmEraseBkgnd(wparam, lparam);
    case WM_LBUTTONUP:
      return WmLButtonUp(wparam, lparam);
    case WM_GETFONT:
      return WmGetFont(wparam, lparam);
    case WM_SETFOCUS:
      return WmSetFocus(wparam, lparam);
    case WM_MOVE:
    case WM_SIZE:
      return WmMoveOrSize(message, wparam, lparam);
    case WM_DESTROY:
      return WmDestroy(wparam, lparam);
    default:
      return DefaultHandler(message, wparam, lparam);
  }
}

// Controls hear their own notifications: the parent passes them back.
LRESULT TWinControl::WmCommand(WPARAM wparam, LPARAM lparam) {
  // lparam is null for commands from menus and accelerators; no control is found and they get the
  // default handling.
  if (TWinControl* child = FindControl(reinterpret_cast<HWND>(lparam))) {
    child->CommandNotify(HIWORD(wparam));
    return 0;
  }
  return DefaultHandler(WM_COMMAND, wparam, lparam);
}

LRESULT TWinControl::WmCtlColor(UINT message, WPARAM wparam, LPARAM lparam) {
  if (TWinControl* child = FindControl(reinterpret_cast<HWND>(lparam))) {
    if (HBRUSH brush = child->CtlColor(reinterpret_cast<HDC>(wparam))) {
      return reinterpret_cast<LRESULT>(brush);
    }
  }
  return DefaultHandler(message, wparam, lparam);
}

// Our own classes paint their colour; the system's controls erase as they always do.
LRESULT TWinControl::WmEraseBkgnd(WPARAM wparam, LPARAM lparam) {
  if (base_proc_) return DefaultHandler(WM_ERASEBKGND, wparam, lparam);
  RECT rc;
  GetClientRect(handle_, &rc);
  FillRect(reinterpret_cast<HDC>(wparam), &rc, Brush());
  return 1;
}

// The system's controls report their own clicks; ours are clicked where released.
LRESULT TWinControl::WmLButtonUp(WPARAM wparam, LPARAM lparam) {
  // Without the test a system button would click twice, here and again through BN_CLICKED.
  if (!base_proc_) Click();
  return DefaultHandler(WM_LBUTTONUP, wparam, lparam);
}

// Our own classes answer as the system's controls do.
LRESULT TWinControl::WmGetFont(WPARAM wparam, LPARAM lparam) {
  if (base_proc_) return DefaultHandler(WM_GETFONT, wparam, lparam);
  return reinterpret_cast<LRESULT>(Font().Handle());
}

LRESULT TWinControl::WmSetFocus(WPARAM wparam, LPARAM lparam) {
  // Begins with this control's own ChildFocused, so an override there hears of it before any
  // parent.
  ChildFocused(this);
  return DefaultHandler(WM_SETFOCUS, wparam, lparam);
}

LRESULT TWinControl::WmMoveOrSize(UINT message, WPARAM wparam, LPARAM lparam) {
  UpdateBoundsFromWindow();
  return DefaultHandler(message, wparam, lparam);
}

// Keeps what the user typed for a window created again later.
LRESULT TWinControl::WmDestroy(WPARAM wparam, LPARAM lparam) {
  // Must come before the window is gone, as Text() still reads from it; StoreText changes the
  // field alone.
  StoreText(Text());
  return DefaultHandler(WM_DESTROY, wparam, lparam);
}

LRESULT TWinControl::DefaultHandler(UINT message, WPARAM wparam, LPARAM lparam) {
  if (base_proc_) return CallWindowProcW(base_proc_, handle_, message, wparam, lparam);
  return DefWindowProcW(handle_, message, wparam, lparam);
}

}  // namespace forms
