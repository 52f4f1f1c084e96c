// A push button: the system's BUTTON; a click, or Enter or Space while it has the focus, fires
// OnClick.
#pragma once

#include "forms/control.h"

namespace forms {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  std::u16string ClassName() const override { return u"TButton"; }

  // The form's Default button takes Enter and its Cancel button Esc while the focus is on a
  // control that is no push button (a focused push button takes Enter itself).
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  // Whether the button wears the default push button's style: the focused button does, or the
  // Default button while no push button has the focus. Kept up by the form.
  bool ActiveDefault() const { return active_default_; }
  void SetActiveDefault(bool active);

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CommandNotify(WORD code) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  bool active_default_ = false;
};

}  // namespace forms
