// Controls: TControl (a rectangle on a parent, with text, colour, font and a click event) and
// TWinControl (a control with a window of its own, created on demand).
#pragma once

#include <string>
#include <vector>

#include "forms/component.h"
#include "forms/graphics.h"
#include "forms/window_proc.h"
#include "winapi.h"

namespace forms {

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  std::u16string ClassName() const override { return u"TControl"; }

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  // Position relative to the parent's client area (the screen for a form), and outer size.
  virtual void SetBounds(int left, int top, int width, int height);

  // Caption and Text are one text: a button's or panel's caption, an edit box's contents.
  std::u16string Caption() const { return Text(); }
  void SetCaption(std::u16string caption) { SetText(std::move(caption)); }
  virtual std::u16string Text() const { return text_; }
  virtual void SetText(std::u16string text);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // A control follows its parent's font until its own font is changed.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool parent_font);

  const TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent handler) { on_click_ = std::move(handler); }
  // Fires OnClick.
  virtual void Click();

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 protected:
  virtual void BoundsChanged() {}
  virtual void TextChanged() {}
  virtual void ColorChanged() {}
  virtual void FontChanged() {}
  virtual void VisibleChanged() {}
  virtual void EnabledChanged() {}

  // Lets TWinControl keep its fields when the window reports new ones.
  void StoreBounds(int left, int top, int width, int height);
  void StoreText(std::u16string text) { text_ = std::move(text); }
  void ParentFontFrom(const TFont& font);

  TWinControl* parent_ = nullptr;

 private:
  friend class TWinControl;
  void OnFontChange();

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::u16string text_;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parent_font_ = true;
  bool following_parent_font_ = false;
  TNotifyEvent on_click_;
};

// What a windowed control asks of CreateWindowExW.
struct TCreateParams {
  detail::WindowClass window_class;
  DWORD style = 0;
  DWORD ex_style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;  // the parent's window, or a top-level window's owner
};

class TWinControl : public TControl, public detail::MessageTarget {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  std::u16string ClassName() const override { return u"TWinControl"; }

  // The control's window, created (parents first, then this control's children) if it does not
  // exist yet. Throws EOSError, with the system's message and code, if it cannot be created.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  // Destroys the window (and its children's); the next Handle() creates it again with the same
  // properties.
  void DestroyHandle();

  // Child controls in creation order.
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }
  // Windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return tab_list_; }

  // Position among the parent's windowed children in tab order; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop);

  bool Focused() const;
  void SetFocus();
  void Invalidate();

  std::u16string Text() const override;
  void SetText(std::u16string text) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

  // The windowed control of one of our windows, or nullptr.
  static TWinControl* FindControl(HWND hwnd);

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Called once the window exists, before the children's windows are created.
  virtual void HandleCreated() {}

  // One handler per message; what a control does not handle goes to DefaultHandler.
  virtual LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultHandler(UINT message, WPARAM wparam, LPARAM lparam);

  // A notification code of WM_COMMAND from this control's own window, passed on by its parent.
  virtual void CommandNotify(WORD code) { (void)code; }
  // The brush (and text colours on `dc`) of WM_CTLCOLOR* for this control; nullptr for the
  // system's choice.
  virtual HBRUSH CtlColor(HDC dc) {
    (void)dc;
    return nullptr;
  }
  // A descendant took the focus, or is leaving the tree; forms keep track of both.
  virtual void ChildFocused(TWinControl* control);
  virtual void ControlRemoved(TControl* control);

  // The brush of Color, kept while the colour stays.
  HBRUSH Brush();

  void ColorChanged() override;
  void FontChanged() override;

  HWND handle_ = nullptr;

 private:
  friend class TControl;
  void AttachHandle(HWND hwnd) override { handle_ = hwnd; }
  void DetachHandle() override { handle_ = nullptr; }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  // WndProc's handlers, one per message (or family of messages).
  LRESULT WmCommand(WPARAM wparam, LPARAM lparam);
  LRESULT WmCtlColor(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WmEraseBkgnd(WPARAM wparam, LPARAM lparam);
  LRESULT WmLButtonUp(WPARAM wparam, LPARAM lparam);
  LRESULT WmGetFont(WPARAM wparam, LPARAM lparam);
  LRESULT WmSetFocus(WPARAM wparam, LPARAM lparam);
  LRESULT WmMoveOrSize(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WmDestroy(WPARAM wparam, LPARAM lparam);

  void CreateHandle();
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void PlaceInZOrder();
  void UpdateBoundsFromWindow();
  void ReleaseBrush();

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tab_list_;
  bool tab_stop_ = false;
  WNDPROC base_proc_ = nullptr;
  HBRUSH brush_ = nullptr;
  bool brush_owned_ = false;
};

}  // namespace forms
