// The application: owns the forms, runs the message loop, and reports exceptions that escape
// the handling of a message.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/component.h"
#include "forms/window_proc.h"
#include "winapi.h"

namespace forms {

class TForm;

class TApplication : public TComponent, public detail::MessageTarget {
 public:
  TApplication();
  ~TApplication() override;

  std::u16string ClassName() const override { return u"TApplication"; }

  // Creates the application's hidden window; a failure ends the program (see StartupFailed).
  void Initialize();

  // True: the main form has the taskbar button itself and the application's window carries
  // none. False: the main form belongs to the hidden application window, and (the application
  // window never being shown) no taskbar button appears. Read when the main form's window is
  // created.
  bool MainFormOnTaskBar = false;

  // Creates a form owned by the application and stores it in *reference (which is cleared
  // again when the form is destroyed). The first form created is the main form. A form that
  // cannot be created is reported through HandleException; before Run, that ends the program
  // (see StartupFailed).
  template <class F>
  void CreateForm(F** reference) {
    try {
      F* form = new F(this);
      *reference = form;
      FormCreated(form, [reference] { *reference = nullptr; });
    } catch (...) {
      CreationFailed();
    }
  }

  // Shows the main form as the process's starter asked (STARTF_USESHOWWINDOW: 3 maximised,
  // 7 minimised and not active, anything else normal), runs the message loop until the
  // application terminates, then destroys the forms. Returns at once without a main form.
  void Run();
  // Ends the message loop (posts WM_QUIT).
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return main_form_; }
  // The caption of error boxes: the title set, else the main form's caption.
  std::u16string Title() const;
  void SetTitle(std::u16string title) { title_ = std::move(title); }
  // The hidden application window, created on first use.
  HWND Handle();
  // The executable's main icon (the icon group MAINICON), shown by every form; null when the
  // executable carries none, and the window system's default icon shows instead.
  HICON Icon();

  // The default handling of an exception; call it from inside a catch block. Shows the
  // exception's message in an error box owned by the active form and returns.
  void HandleException(TObject* sender);
  // An error box (MB_ICONERROR) with this message, captioned with Title().
  void ShowException(const std::u16string& message);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AttachHandle(HWND hwnd) override { handle_ = hwnd; }
  void DetachHandle() override { handle_ = nullptr; }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  void FormCreated(TForm* form, std::function<void()> clear_reference);
  void CreationFailed();
  // A failure before the message loop runs: reported in an error box; then the forms and the
  // application's window go and the process ends with exit code 1, for a program that cannot
  // start must not look as if it had run and ended well.
  [[noreturn]] void StartupFailed();
  void ShowMainForm();
  bool IsDialogKey(const MSG& msg);

  HWND handle_ = nullptr;
  HICON icon_ = nullptr;
  bool icon_loaded_ = false;
  TForm* main_form_ = nullptr;
  std::u16string title_;
  bool terminated_ = false;
  bool running_ = false;  // the message loop has started
  std::vector<std::pair<TComponent*, std::function<void()>>> references_;
};

// The one application object, created before the program's first statement.
extern TApplication* Application;

}  // namespace forms
