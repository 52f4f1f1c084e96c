// A panel: a plain window of the library's own class that groups controls, with a raised bevel
// and its caption centred.
#pragma once

#include "forms/control.h"

namespace forms {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  std::u16string ClassName() const override { return u"TPanel"; }

  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut bevel);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut bevel);

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void TextChanged() override { Invalidate(); }

 private:
  LRESULT WmPaint();
  void Paint(HDC dc);

  TBevelCut bevel_outer_ = bvRaised;
  TBevelCut bevel_inner_ = bvNone;
};

}  // namespace forms
