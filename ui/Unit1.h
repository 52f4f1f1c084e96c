// The main window: a button that runs the child-window search test, an edit box whose window
// the test looks for, and a panel.
#pragma once

#include <string>

#include "forms/button.h"
#include "forms/edit.h"
#include "forms/form.h"
#include "forms/panel.h"
#include "winapi.h"

// The record through which EnumChildProc hands its results back to the caller.
struct TWndInfo {
  HWND hWindow = nullptr;  // the window to look for; ten times its number after a match
  std::u16string Title;    // empty; the callback's text after a match
};

// Called by EnumChildWindows for each descendant window, with the address of a TWndInfo as
// lparam. On the searched window: stores ten times its handle (32-bit, wrapping) and a fixed
// text, and ends the enumeration.
BOOL CALLBACK EnumChildProc(HWND hwnd, LPARAM lparam);

class TForm1 : public forms::TForm {
 public:
  explicit TForm1(forms::TComponent* Owner);

  forms::TButton* Button1 = nullptr;
  forms::TEdit* Edit1 = nullptr;
  forms::TPanel* Panel1 = nullptr;

  void Button1Click(forms::TObject* Sender);

  static const forms::PublishedClass<TForm1> kPublished;
};

inline const forms::PublishedClass<TForm1> TForm1::kPublished = {
    u"TForm1",
    {
        {"Button1", &TForm1::Button1},
        {"Edit1", &TForm1::Edit1},
        {"Panel1", &TForm1::Panel1},
        {"Button1Click", &TForm1::Button1Click},
    }};

extern TForm1* Form1;
