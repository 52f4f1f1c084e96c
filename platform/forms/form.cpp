/*
 * Turns a form description into a top-level window and then runs that window's frame, placement,
 * focus and dialog keys. ReadFormResource finds the description and hands it to the reader, which
 * calls back into ReadProperty for the form's settings and finally into Loaded, which shows a form
 * described as visible. Style and ExStyle derive the frame from the border settings, and window
 * creation, client size arithmetic and later style changes share them. Activation, child focus
 * reports and removals keep active_control_ current, and the focus is restored from it.
 */
#include "forms/form.h"

#include <algorithm>

#include "forms/application.h"
#include "forms/button.h"
#include "forms/exceptions.h"
#include "forms/form_reader.h"
#include "forms/property_values.h"
#include "forms/stream/form_stream.h"

namespace forms {
namespace {

const EnumName<TBorderIcon> kBorderIconNames[] = {{"biSystemMenu", biSystemMenu},
                                                  {"biMinimize", biMinimize},
                                                  {"biMaximize", biMaximize},
                                                  {"biHelp", biHelp}};
const EnumName<TFormBorderStyle> kBorderStyleNames[] = {
    {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
    {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
const EnumName<TPosition> kPositionNames[] = {{"poDesigned", poDesigned},
                                              {"poDefault", poDefault},
                                              {"poDefaultPosOnly", poDefaultPosOnly},
                                              {"poDefaultSizeOnly", poDefaultSizeOnly},
                                              {"poScreenCenter", poScreenCenter},
                                              {"poDesktopCenter", poDesktopCenter},
                                              {"poMainFormCenter", poMainFormCenter},
                                              {"poOwnerFormCenter", poOwnerFormCenter}};

std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  }
  return text;
}

// rcMonitor is the whole screen, including what the taskbar covers, so forms are centred on the
// full monitor rather than the work area.
RECT PrimaryScreen() {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcMonitor;
}

}  // namespace

bool TControlScrollBar::ReadProperty(std::string_view name, const stream::Value& value,
                                     const ReadContext& context) {
  if (name == "Visible") {
    SetVisible(ToBool(value));
    return true;
  }
  return TPersistent::ReadProperty(name, value, context);
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  TControl::SetVisible(false);  // shown by Show or by the application's Run
  StoreBounds(0, 0, 320, 240);
}

// Once the base destructors run, virtual calls no longer reach ControlRemoved and Notification
// below, and this class's members are gone.
TForm::~TForm() {
  // The controls go while the form is still whole: they report back as they leave.
  DestroyComponents();
}

std::u16string TForm::ClassName() const {
  return class_name_;
}

// Sets class_name_ first, since CreateParams later uses it as the window class name. A failed
// lookup or load leaves a null that passes through each step, so one check of data covers them
// all.
void TForm::ReadFormResource(FormBinder& binder) {
  class_name_ = binder.ClassName();
  std::u16string resource = UpperAscii(class_name_);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, AsWide(resource), RT_RCDATA);
  HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    throw EResNotFound(u"Resource " + resource + u" not found: the executable carries no form " +
                       u"description for " + class_name_ + u".");
  }
  ReadComponents(*this, data, SizeofResource(module, info), binder);
}

// Until the application has a main form, a form owned directly by Application counts as the main
// one, which matters if its window is created that early.
bool TForm::IsMainForm() const {
  TForm* main = Application->MainForm();
  return main ? main == this : Owner() == Application;
}

// Minimise and maximise boxes need both biSystemMenu and a bsSingle or bsSizeable border. With the
// default icons, bsDialog therefore gets just WS_CAPTION and WS_SYSMENU beside the two clipping
// flags.
DWORD TForm::Style() const {
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  switch (border_style_) {
    case bsNone:
      style |= WS_POPUP;
      break;
    case bsSingle:
    case bsToolWindow:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      style |= WS_CAPTION;
      break;
  }
  if (border_style_ != bsNone && (border_icons_ & biSystemMenu)) {
    style |= WS_SYSMENU;
    if (border_style_ == bsSingle || border_style_ == bsSizeable) {
      if (border_icons_ & biMinimize) style |= WS_MINIMIZEBOX;
      if (border_icons_ & biMaximize) style |= WS_MAXIMIZEBOX;
    }
  }
  return style;
}

DWORD TForm::ExStyle() const {
  DWORD ex_style = WS_EX_CONTROLPARENT;
  if (border_style_ == bsDialog) ex_style |= WS_EX_DLGMODALFRAME;
  if (border_style_ == bsToolWindow || border_style_ == bsSizeToolWin) {
    ex_style |= WS_EX_TOOLWINDOW;
  }
  if (IsMainForm() && Application->MainFormOnTaskBar) ex_style |= WS_EX_APPWINDOW;
  return ex_style;
}

// Fills the parameters without calling the base. The styles come before the size, because the
// outer size for a recorded client size depends on the frame they give.
void TForm::CreateParams(TCreateParams& params) {
  params.window_class.name = class_name_;
  params.window_class.style = CS_DBLCLKS;
  params.style = Style();
  params.ex_style = ExStyle();
  if (!Enabled()) params.style |= WS_DISABLED;
  bool default_position = position_ == poDefault || position_ == poDefaultPosOnly;
  params.x = default_position ? CW_USEDEFAULT : Left();
  params.y = default_position ? CW_USEDEFAULT : Top();
  RECT rc = {0, 0, Width(), Height()};
  if (client_width_ >= 0 || client_height_ >= 0) {
    rc = {0, 0, ClientWidth(), ClientHeight()};
    // The rectangle grows outwards, so its left and top turn negative and the size is taken from
    // the differences. With borders of 8 and a top edge of 31, a 300 by 200 client becomes (-8,
    // -31, 308, 208), hence 316 by 239.
    AdjustWindowRectEx(&rc, params.style, FALSE, params.ex_style);
  }
  params.width = rc.right - rc.left;
  params.height = rc.bottom - rc.top;
  // The main form stands alone when it carries the taskbar button; other forms belong to it.
  if (IsMainForm()) {
    params.parent = Application->MainFormOnTaskBar ? nullptr : Application->Handle();
  } else if (TForm* main = Application->MainForm(); main && Application->MainFormOnTaskBar) {
    params.parent = main->Handle();
  } else {
    params.parent = Application->Handle();
  }
}

void TForm::HandleCreated() {
  if (HICON icon = Application->Icon()) {
    SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  // The real rectangle is read back because CW_USEDEFAULT leaves the position to the system; the
  // stored bounds would otherwise keep values the window never had.
  RECT rc;
  GetWindowRect(handle_, &rc);
  StoreBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// Asks the live window first, then the recorded client size, then subtracts the frame from the
// outer size. Adjusting an empty rectangle yields the frame alone: with 8 on each side, a Width of
// 320 gives 320 - 16 = 304.
int TForm::ClientWidth() const {
  if (handle_) {
    RECT rc;
    GetClientRect(handle_, &rc);
    return rc.right;
  }
  if (client_width_ >= 0) return client_width_;
  RECT rc = {0, 0, 0, 0};
  AdjustWindowRectEx(&rc, Style(), FALSE, ExStyle());
  return Width() - (rc.right - rc.left);
}

int TForm::ClientHeight() const {
  if (handle_) {
    RECT rc;
    GetClientRect(handle_, &rc);
    return rc.bottom;
  }
  if (client_height_ >= 0) return client_height_;
  RECT rc = {0, 0, 0, 0};
  AdjustWindowRectEx(&rc, Style(), FALSE, ExStyle());
  return Height() - (rc.bottom - rc.top);
}

// Records both dimensions, freezing the height at its present value. When a description sets
// ClientWidth and then ClientHeight, the second setter replaces the height derived here.
void TForm::SetClientWidth(int width) {
  int height = ClientHeight();
  client_width_ = width;
  client_height_ = height;
  ApplyClientSize();
}

void TForm::SetClientHeight(int height) {
  int width = ClientWidth();
  client_width_ = width;
  client_height_ = height;
  ApplyClientSize();
}

void TForm::ApplyClientSize() {
  RECT rc = {0, 0, client_width_, client_height_};
  AdjustWindowRectEx(&rc, Style(), FALSE, ExStyle());
  // StoreBounds rather than SetBounds, whose override would drop the recorded client size as soon
  // as the outer size changed.
  StoreBounds(Left(), Top(), rc.right - rc.left, rc.bottom - rc.top);
  if (handle_) {
    SetWindowPos(handle_, nullptr, 0, 0, Width(), Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TForm::SetBounds(int left, int top, int width, int height) {
  // An outer size set on purpose wins over an earlier client size.
  if (width != Width()) client_width_ = -1;
  if (height != Height()) client_height_ = -1;
  TWinControl::SetBounds(left, top, width, height);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  ApplyStyle();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  ApplyStyle();
}

void TForm::ApplyStyle() {
  if (client_width_ >= 0 || client_height_ >= 0) ApplyClientSize();
  if (!handle_) return;
  // Style() does not supply these four state bits; written without them, a visible or maximised
  // window would lose its state in the style word.
  LONG keep =
      GetWindowLongW(handle_, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongW(handle_, GWL_STYLE, static_cast<LONG>(Style()) | keep);
  SetWindowLongW(handle_, GWL_EXSTYLE, static_cast<LONG>(ExStyle()));
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Moves the focus only if this form's window is the active one; otherwise the choice is just
// remembered, and FocusActiveControl applies it at the next activation.
void TForm::SetActiveControl(TWinControl* control) {
  active_control_ = control;
  if (control && handle_ && GetActiveWindow() == handle_) control->SetFocus();
}

void TForm::SetVisible(bool visible) {
  if (visible) {
    ShowWith(SW_SHOWNORMAL);
    return;
  }
  TControl::SetVisible(false);
  if (handle_) ShowWindow(handle_, SW_HIDE);
}

void TForm::Show() {
  ShowWith(SW_SHOWNORMAL);
}

// The handle is obtained first because PlaceAtFirstShow works on handle_. shown_ is never reset,
// so a form that is hidden and shown again is not centred anew.
void TForm::ShowWith(int show_command) {
  HWND hwnd = Handle();
  if (!shown_) {
    shown_ = true;
    PlaceAtFirstShow();
  }
  TControl::SetVisible(true);
  ShowWindow(hwnd, show_command);
}

void TForm::PlaceAtFirstShow() {
  RECT area;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      area = PrimaryScreen();
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      // Centred on the main form; the main form itself is centred on the primary screen.
      TForm* main = Application->MainForm();
      if (IsMainForm() || !main || !main->HandleAllocated()) {
        area = PrimaryScreen();
      } else {
        GetWindowRect(main->Handle(), &area);
      }
      break;
    }
    default:
      return;
  }
  RECT frame;
  GetWindowRect(handle_, &frame);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  // On a 1920 pixel wide screen a 320 wide form lands at (1920 - 320) / 2 = 800. A 1200 wide form
  // over an area from 0 to 1000 would start at -100 and is held at 0.
  int x = std::max(0, static_cast<int>(area.left + (area.right - area.left - width) / 2));
  int y = std::max(0, static_cast<int>(area.top + (area.bottom - area.top - height) / 2));
  SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  StoreBounds(x, y, width, height);
}

void TForm::Close() {
  if (IsMainForm()) {
    Application->Terminate();
  } else {
    Hide();
  }
}

namespace {

// The controls that Tab visits, in tab order, depth first: those that can take the focus now.
void CollectTabStops(const TWinControl& container, std::vector<TWinControl*>& stops) {
  for (TWinControl* child : container.TabList()) {
    if (!child->HandleAllocated() || !IsWindowVisible(child->Handle()) ||
        !IsWindowEnabled(child->Handle())) {
      // A child that is hidden or disabled is passed over with everything inside it.
      continue;
    }
    if (child->TabStop()) stops.push_back(child);
    CollectTabStops(*child, stops);
  }
}

void ForEachButton(const TWinControl& container, const std::function<void(TButton&)>& visit) {
  for (int i = 0; i < container.ControlCount(); ++i) {
    TControl* control = container.Controls(i);
    if (auto* button = dynamic_cast<TButton*>(control)) visit(*button);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) ForEachButton(*windowed, visit);
  }
}

bool CanBeClicked(TWinControl& control) {
  return control.HandleAllocated() && IsWindowVisible(control.Handle()) &&
         IsWindowEnabled(control.Handle());
}

}  // namespace

TForm* ParentForm(TControl* control) {
  while (control && !dynamic_cast<TForm*>(control)) control = control->Parent();
  return static_cast<TForm*>(control);
}

void TForm::FocusFirstControl() {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  if (!stops.empty()) {
    stops.front()->SetFocus();
  } else {
    ::SetFocus(handle_);
  }
}

void TForm::SelectNext(TWinControl* from, bool forward) {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  if (stops.empty()) return;
  auto at = std::find(stops.begin(), stops.end(), from);
  int n = static_cast<int>(stops.size());
  int next;
  if (at == stops.end()) {
    next = forward ? 0 : n - 1;
  } else {
    // Stepping back adds n - 1 instead of subtracting 1, which keeps the left side of % from going
    // negative. With three stops, back from 0 is (0 + 2) % 3 = 2, and forward from 2 is 3 % 3 = 0.
    next = (static_cast<int>(at - stops.begin()) + (forward ? 1 : n - 1)) % n;
  }
  stops[static_cast<size_t>(next)]->SetFocus();
}

// The member pointer picks the test, such as TButton::Default or TButton::Cancel. The first match
// that is visible and enabled wins, so a disabled Default button gives way to a later one.
TButton* TForm::FindButton(bool (TButton::*role)() const) const {
  TButton* found = nullptr;
  ForEachButton(*this, [&](TButton& button) {
    if (!found && (button.*role)() && CanBeClicked(button)) found = &button;
  });
  return found;
}

// Tab shows the focus rectangle, as keyboard use does on the platform.
void TForm::ShowKeyboardCues() {
  std::function<void(TWinControl&)> tell = [&](TWinControl& container) {
    for (TWinControl* child : container.TabList()) {
      if (child->HandleAllocated()) {
        SendMessageW(child->Handle(), WM_UPDATEUISTATE,
                     MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
      }
      tell(*child);
    }
  };
  tell(*this);
}

bool TForm::DialogKey(TWinControl* focused, WPARAM key, bool shift) {
  switch (key) {
    case VK_TAB:
      ShowKeyboardCues();
      SelectNext(focused, !shift);
      return true;
    case VK_RETURN: {
      auto* target = dynamic_cast<TButton*>(focused);
      if (!target) target = FindButton(&TButton::Default);
      // A focused button that cannot be clicked ends the matter: Enter does not fall through to
      // the Default button then.
      if (!target || !CanBeClicked(*target)) return false;
      target->Click();
      return true;
    }
    case VK_ESCAPE:
      if (TButton* target = FindButton(&TButton::Cancel)) {
        target->Click();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void TForm::UpdateActiveDefault() {
  TWinControl* focused = FindControl(GetFocus());
  auto* focused_button = dynamic_cast<TButton*>(focused);
  // Focus in another form counts as no focused button here, so the Default button has the style.
  if (focused_button && ParentForm(focused_button) != this) focused_button = nullptr;
  ForEachButton(*this, [&](TButton& button) {
    button.SetActiveDefault(focused_button ? &button == focused_button : button.Default());
  });
}

LRESULT TForm::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      return WmClose();
    case WM_ACTIVATE:
      return WmActivate(wparam, lparam);
    default:
      return TWinControl::WndProc(message, wparam, lparam);
  }
}

// Returns without the default handling, which would destroy the window; Close hides the form or
// ends the application instead.
LRESULT TForm::WmClose() {
  Close();
  return 0;
}

// The focus leaves with the form and comes back to the same control; a form activated while
// minimised is left to the default handling.
LRESULT TForm::WmActivate(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) == WA_INACTIVE) {
    RememberActiveControl();
  } else if (!HIWORD(wparam)) {
    FocusActiveControl();
    // The default handling of WM_ACTIVATE would set the focus to the form itself and undo the
    // choice just made.
    return 0;
  }
  return TWinControl::WndProc(WM_ACTIVATE, wparam, lparam);
}

void TForm::RememberActiveControl() {
  TWinControl* focused = FindControl(GetFocus());
  if (focused && focused != this && IsChild(handle_, focused->Handle())) {
    active_control_ = focused;
  }
}

void TForm::FocusActiveControl() {
  if (active_control_ && active_control_->HandleAllocated() &&
      IsWindowVisible(active_control_->Handle()) && IsWindowEnabled(active_control_->Handle())) {
    active_control_->SetFocus();
  } else {
    FocusFirstControl();
  }
}

// The form's own focus is not recorded, so the last focused child stays the one to return to.
void TForm::ChildFocused(TWinControl* control) {
  if (control != this) active_control_ = control;
  UpdateActiveDefault();
}

// active_control_ is a plain pointer that owns nothing; it is cleared here and in Notification so
// that a later activation does not use a control that has gone.
void TForm::ControlRemoved(TControl* control) {
  if (control == active_control_) active_control_ = nullptr;
}

void TForm::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == active_control_) active_control_ = nullptr;
  TWinControl::Notification(component, operation);
}

bool TForm::ReadProperty(std::string_view name, const stream::Value& value,
                         const ReadContext& context) {
  if (name.starts_with("HorzScrollBar.")) {
    // The prefix with its dot is 14 characters, so "HorzScrollBar.Visible" reaches the scroll bar
    // as "Visible".
    return horz_scroll_bar_.ReadProperty(name.substr(14), value, context);
  }
  if (name.starts_with("VertScrollBar.")) {
    return vert_scroll_bar_.ReadProperty(name.substr(14), value, context);
  }
  if (name == "BorderIcons") {
    SetBorderIcons(ToFlags(value, kBorderIconNames, "a border icon"));
  } else if (name == "BorderStyle") {
    SetBorderStyle(ToEnum(value, kBorderStyleNames, "a border style"));
  } else if (name == "Position") {
    SetPosition(ToEnum(value, kPositionNames, "a position"));
  } else if (name == "ClientWidth") {
    SetClientWidth(ToInt(value));
  } else if (name == "ClientHeight") {
    SetClientHeight(ToInt(value));
  } else if (name == "OldCreateOrder") {
    old_create_order_ = ToBool(value);
  } else if (name == "Scaled") {
    scaled_ = ToBool(value);
  } else if (name == "PixelsPerInch") {
    pixels_per_inch_ = ToInt(value);
  } else if (name == "TextHeight") {
    text_height_ = ToInt(value);
  } else if (name == "Visible") {
    TControl::SetVisible(ToBool(value));  // shown once the whole form has been read
  } else {
    return TWinControl::ReadProperty(name, value, context);
  }
  return true;
}

// ReadProperty only recorded the Visible flag; the reader calls this after the children have been
// created, so the form does not appear half built.
void TForm::Loaded() {
  TWinControl::Loaded();
  if (Visible()) Show();
}

}  // namespace forms
