// A form: a top-level window built from its description in the executable's resources.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/control.h"
#include "forms/published.h"

namespace forms {

enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;  // TBorderIcon flags

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

// Whether a form shows a scroll bar. Forms here never scroll: the setting is kept so that a
// description that switches the bars off reads as written.
class TControlScrollBar : public TPersistent {
 public:
  std::u16string ClassName() const override { return u"TControlScrollBar"; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 private:
  bool visible_ = true;
};

class TButton;
class TForm;

// The form that `control` sits on (itself for a form), or nullptr.
TForm* ParentForm(TControl* control);

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The form class's name, as its description and its resource are named ("TForm1").
  std::u16string ClassName() const override;

  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }

  // The client area's size; the window's size follows from the frame.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TControlScrollBar& HorzScrollBar() { return horz_scroll_bar_; }
  TControlScrollBar& VertScrollBar() { return vert_scroll_bar_; }

  // Design-time settings. Forms are not rescaled: Scaled, PixelsPerInch and TextHeight are kept
  // as described, and OldCreateOrder only records which creation order the form expects.
  bool OldCreateOrder() const { return old_create_order_; }
  bool Scaled() const { return scaled_; }
  int PixelsPerInch() const { return pixels_per_inch_; }
  int TextHeight() const { return text_height_; }

  // The control that has (or, while the form is inactive, will get back) the focus.
  TWinControl* ActiveControl() const { return active_control_; }
  void SetActiveControl(TWinControl* control);

  // The dialog keys, as the application's loop hands them over when the focused control does
  // not want them: Tab and Shift+Tab (`shift`) move through the tab order; Enter clicks the
  // focused push button, else the Default button; Esc clicks the Cancel button. False when the
  // key does nothing here and is left to the control.
  bool DialogKey(TWinControl* focused, WPARAM key, bool shift);
  // Moves the focus to the next (or previous) tab stop after `from`, around the end.
  void SelectNext(TWinControl* from, bool forward);
  // Gives the default push button's style to the focused push button, or while no push button
  // has the focus to the Default button, and takes it from the others.
  void UpdateActiveDefault();

  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form with a ShowWindow command (SW_SHOWNORMAL, SW_SHOWMAXIMIZED, ...), placing it
  // as Position says at its first showing.
  void ShowWith(int show_command);
  // Asks the form to close, as its close box does. Closing the main form ends the application.
  void Close();

  void SetVisible(bool visible) override;
  void SetBounds(int left, int top, int width, int height) override;

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;
  void Loaded() override;

 protected:
  // Builds the form from the RCDATA resource named after its class (upper case: "TFORM1"),
  // filling the fields and binding the events that `self`'s class publishes. A form class calls
  // it first thing in its constructor; C++ cannot reach a derived class's fields any earlier.
  // Throws EResNotFound without the resource, EReadError/EClassNotFound for a bad description.
  template <class Form>
  void ReadForm(Form* self) {
    PublishedBinder<Form> binder(*self, Form::kPublished);
    ReadFormResource(binder);
  }
  void ReadFormResource(FormBinder& binder);

  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void ChildFocused(TWinControl* control) override;
  void ControlRemoved(TControl* control) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  bool IsMainForm() const;
  void ApplyClientSize();
  void ApplyStyle();
  void PlaceAtFirstShow();
  void FocusFirstControl();
  void ShowKeyboardCues();
  TButton* FindButton(bool (TButton::*role)() const) const;
  void RememberActiveControl();
  void FocusActiveControl();
  LRESULT WmClose();
  LRESULT WmActivate(WPARAM wparam, LPARAM lparam);
  DWORD Style() const;
  DWORD ExStyle() const;

  std::u16string class_name_ = u"TForm";
  TBorderIcons border_icons_ = biSystemMenu | biMinimize | biMaximize;
  TFormBorderStyle border_style_ = bsSizeable;
  TPosition position_ = poDesigned;
  int client_width_ = -1, client_height_ = -1;  // -1: follows Width/Height
  TControlScrollBar horz_scroll_bar_, vert_scroll_bar_;
  bool old_create_order_ = false;
  bool scaled_ = true;
  int pixels_per_inch_ = 96;
  int text_height_ = 13;
  TWinControl* active_control_ = nullptr;
  bool shown_ = false;
};

}  // namespace forms
