/*
 * Runs the life of a forms program: it keeps a record of the forms created, shows the main one,
 * pumps window messages and reports exceptions. FormCreated must register a form before Run, which
 * returns at once without a main form. Failures before the loop starts end the process, while
 * later ones are shown in a message box. Terminate ends the loop through a flag and a posted
 * WM_QUIT, after which Run destroys the owned components and then its own window.
 */
#include "forms/application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "forms/exceptions.h"
#include "forms/form.h"
#include "utf.h"

namespace forms {

// Never destroyed: forms outliving Run would otherwise be torn down after the window system.
TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  DestroyComponents();
  if (handle_) {
    detail::ReleaseTarget(handle_);
    DestroyWindow(handle_);
  }
}

void TApplication::Initialize() {
  try {
    Handle();
  } catch (...) {
    StartupFailed();
  }
}

HWND TApplication::Handle() {
  if (!handle_) {
    detail::WindowClass window_class{u"TApplication", nullptr, 0, IDC_ARROW};
    // The result arrives through the this pointer: handle_ is not assigned here, yet it is what
    // gets returned below.
    detail::CreateTargetWindow(this, window_class, WS_EX_TOOLWINDOW, title_,
                               WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU, 0, 0, 0, 0,
                               nullptr);
  }
  return handle_;
}

LRESULT TApplication::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(handle_, message, wparam, lparam);
}

void TApplication::FormCreated(TForm* form, std::function<void()> clear_reference) {
  references_.emplace_back(form, std::move(clear_reference));
  // The first form registered becomes the main form. If it is removed, Notification clears the
  // pointer and the next form registered takes its place.
  if (!main_form_) main_form_ = form;
}

void TApplication::CreationFailed() {
  // StartupFailed exits the process, so the line below is reached only while the message loop is
  // running.
  if (!running_) StartupFailed();
  HandleException(this);
}

// Call this only from a catch block, because HandleException reads the exception in flight. The
// report comes first, while the main form can still supply the owner window and title.
void TApplication::StartupFailed() {
  HandleException(this);
  DestroyComponents();
  if (handle_) DestroyWindow(handle_);
  std::exit(EXIT_FAILURE);
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) {
    if (component == main_form_) main_form_ = nullptr;
    for (auto it = references_.begin(); it != references_.end();) {
      if (it->first == component) {
        it->second();
        it = references_.erase(it);
      } else {
        ++it;
      }
    }
  }
  TComponent::Notification(component, operation);
}

HICON TApplication::Icon() {
  // The flag, not the handle, records the attempt, so a failed load is not repeated on each call.
  if (!icon_loaded_) {
    icon_loaded_ = true;
    icon_ = LoadIconW(GetModuleHandleW(nullptr), AsWide(u"MAINICON"));
  }
  return icon_;
}

std::u16string TApplication::Title() const {
  if (!title_.empty()) return title_;
  if (main_form_) return main_form_->Caption();
  return u"";
}

void TApplication::Run() {
  terminated_ = false;
  if (!main_form_) return;
  try {
    ShowMainForm();
  } catch (...) {
    StartupFailed();
  }
  running_ = true;
  // Until WM_QUIT has been taken from the queue, so that none is left for a later loop.
  MSG msg;
  // If a nested loop has already taken WM_QUIT, terminated_ alone ends this one instead of
  // blocking in GetMessageW.
  while (!terminated_ || PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (IsDialogKey(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  terminated_ = true;
  running_ = false;
  // The forms go while the window system is still running.
  DestroyComponents();
  if (handle_) DestroyWindow(handle_);
}

void TApplication::ShowMainForm() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  int command = SW_SHOWNORMAL;
  // wShowWindow means something only with this flag set. Values other than the two below, such as
  // SW_HIDE, still give SW_SHOWNORMAL.
  if (startup.dwFlags & STARTF_USESHOWWINDOW) {
    if (startup.wShowWindow == SW_SHOWMAXIMIZED) command = SW_SHOWMAXIMIZED;
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE) command = SW_SHOWMINNOACTIVE;
  }
  main_form_->ShowWith(command);
}

// The dialog keys are the library's own, so that both homes' window systems treat them alike;
// a control that asks for a key (WM_GETDLGCODE) keeps it.
bool TApplication::IsDialogKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  WPARAM key = msg.wParam;
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  // A negative state means the key is down, so Ctrl+Tab or Alt+Enter goes through normal dispatch.
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  TWinControl* focused = TWinControl::FindControl(msg.hwnd);
  TForm* form = ParentForm(focused);
  if (!form) return false;
  LRESULT code = SendMessageW(msg.hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg));
  if (code & DLGC_WANTALLKEYS) return false;
  // DLGC_WANTTAB keeps only Tab: a control returning just that still gives up Enter and Escape.
  if (key == VK_TAB && (code & DLGC_WANTTAB)) return false;
  return form->DialogKey(focused, key, GetKeyState(VK_SHIFT) < 0);
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

// Rethrows the current exception to sort it by type; outside a catch block there is none, and
// nothing is shown.
void TApplication::HandleException(TObject*) {
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    ShowException(e.Message());
  } catch (const std::exception& e) {
    ShowException(u"An unexpected error occurred: " + utf::Utf8ToUtf16(e.what()));
  } catch (...) {
    ShowException(u"An unexpected error occurred.");
  }
}

void TApplication::ShowException(const std::u16string& message) {
  // Called from the window procedure's catch block: nothing may escape from here.
  try {
    HWND owner = GetActiveWindow();
    if (!dynamic_cast<TForm*>(TWinControl::FindControl(owner))) {
      owner = main_form_ && main_form_->HandleAllocated() ? main_form_->Handle() : nullptr;
    }
    std::u16string title = Title();
    if (!MessageBoxW(owner, AsWide(message), AsWide(title), MB_OK | MB_ICONERROR)) {
      // No box could be shown (no windows, no display): the message must still reach someone.
      std::fprintf(stderr, "%s\n", utf::Utf16ToUtf8(message).c_str());
    }
  } catch (...) {
    MessageBeep(MB_ICONERROR);
  }
}

}  // namespace forms
