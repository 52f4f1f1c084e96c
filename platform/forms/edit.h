// A single-line edit box: the system's EDIT. Text() is always what the box shows.
#pragma once

#include "forms/control.h"

namespace forms {

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  std::u16string ClassName() const override { return u"TEdit"; }

  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CommandNotify(WORD code) override;
  HBRUSH CtlColor(HDC dc) override;

 private:
  TNotifyEvent on_change_;
};

}  // namespace forms
