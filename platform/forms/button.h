// A push button: the system's BUTTON; a click fires OnClick.
#pragma once

#include "forms/control.h"

namespace forms {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  std::u16string ClassName() const override { return u"TButton"; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CommandNotify(WORD code) override;
};

}  // namespace forms
