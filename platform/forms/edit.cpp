/*
 * Puts the system's EDIT window class behind a control: it sets the creation flags, stores the
 * typed text and raises the change event on EN_CHANGE, and leaves other properties and parameters
 * to TWinControl.
 */
#include "forms/edit.h"

#include "forms/property_values.h"

namespace forms {

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TEdit::CreateParams(TCreateParams& params) {
  // The base goes first, because the flags below are added to the styles it leaves in params.
  TWinControl::CreateParams(params);
  params.window_class.system_base = u"EDIT";
  params.window_class.cursor = IDC_IBEAM;
  params.style |= ES_AUTOHSCROLL | ES_LEFT;
  params.ex_style |= WS_EX_CLIENTEDGE;
}

void TEdit::CommandNotify(WORD code) {
  if (code != EN_CHANGE) return;
  StoreText(Text());  // survives the window, should it be created again
  if (on_change_) on_change_(this);
}

HBRUSH TEdit::CtlColor(HDC dc) {
  SetTextColor(dc, ColorToRGB(Font().Color()));
  SetBkColor(dc, ColorToRGB(Color()));
  return Brush();
}

bool TEdit::ReadProperty(std::string_view name, const stream::Value& value,
                         const ReadContext& context) {
  if (name == "OnChange") {
    SetOnChange(context.Method(value));
    return true;
  }
  return TWinControl::ReadProperty(name, value, context);
}

}  // namespace forms
