/*
 * Wraps the system's BUTTON window: the flags kept here choose its style at creation and are sent
 * to it when they change later, while clicks come back through the parent as notifications and end
 * in Click().
 */
#include "forms/button.h"

#include "forms/form.h"
#include "forms/property_values.h"

namespace forms {

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool value) {
  default_ = value;
  if (TForm* form = ParentForm(this)) form->UpdateActiveDefault();
}

// Without a window the flag is only stored; CreateParams turns it into the style when the window
// is made.
void TButton::SetActiveDefault(bool active) {
  if (active == active_default_) return;
  active_default_ = active;
  if (handle_) {
    SendMessageW(handle_, BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.window_class.system_base = u"BUTTON";
  params.style |= active_default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CommandNotify(WORD code) {
  // Other notification codes of the system's button are dropped here.
  if (code == BN_CLICKED) Click();
}

bool TButton::ReadProperty(std::string_view name, const stream::Value& value,
                           const ReadContext& context) {
  if (name == "Default") {
    SetDefault(ToBool(value));
  } else if (name == "Cancel") {
    SetCancel(ToBool(value));
  } else {
    return TWinControl::ReadProperty(name, value, context);
  }
  return true;
}

}  // namespace forms
