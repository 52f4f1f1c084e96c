// Bad input fails cleanly: NULL and stale handles, unknown classes, and the error texts.
#include <functional>
#include <string>

#include "core_fixture.h"

namespace core_test {
namespace {

using ErrorsTest = CoreTest;

// Checks that calls given bad input report failure through both their return value and the
// last-error code. A table of small lambdas reduces the different failure results of the window
// functions to one bool, and a double loop runs it against three kinds of bad handle. Further
// tests cover the root windows, window creation, class registration and window-long indexes, and
// the last ones look at message texts and module handles. Where a code is left by an earlier call
// it could satisfy a later check, so many tests reset it with SetLastError(0) first.
struct HandleCall {
  const char* name;
  std::function<bool(HWND)> fails;  // calls the function, true if it reported failure
};

// The table is built once, on the first call, and handed out by reference. For several rows the
// failure value is also a normal answer, such as a null GetWindow result for a window without
// children, so the bool alone proves little and the caller has to check the last error as well.
const std::vector<HandleCall>& Calls() {
  static const std::vector<HandleCall> calls = {
      {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
      {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
      {"SetWindowPos", [](HWND h) { return !SetWindowPos(h, nullptr, 0, 0, 1, 1, 0); }},
      {"MoveWindow", [](HWND h) { return !MoveWindow(h, 0, 0, 1, 1, TRUE); }},
      {"GetWindowRect",
       [](HWND h) {
         RECT r;
         return !GetWindowRect(h, &r);
       }},
      {"GetClientRect",
       [](HWND h) {
         RECT r;
         return !GetClientRect(h, &r);
       }},
      {"ClientToScreen",
       [](HWND h) {
         POINT p{};
         return !ClientToScreen(h, &p);
       }},
      {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, AsWide(u"x")); }},
      {"GetWindowTextW",
       [](HWND h) {
         WCHAR b[4];
         return GetWindowTextW(h, b, 4) == 0;
       }},
      {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWL_STYLE) == 0; }},
      {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 1) == 0; }},
      {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }},
      {"GetWindow", [](HWND h) { return GetWindow(h, GW_CHILD) == nullptr; }},
      {"GetDlgCtrlID", [](HWND h) { return GetDlgCtrlID(h) == 0; }},
      {"GetClassNameW",
       [](HWND h) {
         WCHAR b[8];
         return GetClassNameW(h, b, 8) == 0;
       }},
      {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_USER, 0, 0) == 0; }},
      {"PostMessageW", [](HWND h) { return !PostMessageW(h, WM_USER, 0, 0); }},
      {"InvalidateRect", [](HWND h) { return h && !InvalidateRect(h, nullptr, TRUE); }},
      {"UpdateWindow", [](HWND h) { return !UpdateWindow(h); }},
      {"BeginPaint",
       [](HWND h) {
         PAINTSTRUCT ps;
         return BeginPaint(h, &ps) == nullptr;
       }},
      {"GetDC", [](HWND h) { return h && GetDC(h) == nullptr; }},
      {"EnableWindow", [](HWND h) { return !EnableWindow(h, FALSE); }},
      {"IsWindowEnabled", [](HWND h) { return !IsWindowEnabled(h); }},
      {"SetFocus", [](HWND h) { return h && SetFocus(h) == nullptr; }},
      {"SetActiveWindow", [](HWND h) { return h && SetActiveWindow(h) == nullptr; }},
      {"SetCapture", [](HWND h) { return SetCapture(h) == nullptr; }},
      {"SetTimer", [](HWND h) { return h && SetTimer(h, 1, 10, nullptr) == 0; }},
      {"EnumChildWindows",
       [](HWND h) {
         // The leading test of h makes the row answer "not failed" for NULL without calling at
         // all, since a NULL parent means the top-level windows here. The loop below then skips
         // that row.
         return h && !EnumChildWindows(
                         h, [](HWND, LPARAM) { return TRUE; }, 0);
       }},
      {"MonitorFromWindow", [](HWND h) { return MonitorFromWindow(h, 0) == nullptr; }},
  };
  return calls;
}

// Every call on a NULL, a stale or a made-up handle fails with ERROR_INVALID_WINDOW_HANDLE.
// (Where NULL means something else, such as the desktop, the NULL row is skipped.)
TEST_F(ErrorsTest, BadHandlesFailWithInvalidWindowHandle) {
  HWND stale = TopLevel(0, 0, 10, 10);
  DestroyWindow(stale);
  // Made from a plain number instead of a creation, to cover a value that was never a window, as
  // opposed to the stale one that used to be.
  HWND made_up = static_cast<HWND>(ULongToHandle(0x7654321));
  struct Bad {
    const char* what;
    HWND hwnd;
  };
  for (Bad bad : {Bad{"null", nullptr}, Bad{"stale", stale}, Bad{"made-up", made_up}}) {
    for (const HandleCall& call : Calls()) {
      // Every row expects the same code, so without this reset a function that forgot to set it
      // would pass on what the previous row left behind.
      SetLastError(0);
      bool failed = call.fails(bad.hwnd);
      if (!bad.hwnd && !failed) continue;  // NULL is valid here and the call did something else
      // A NULL row gets here only when it has failed, so this check can fire for the stale and
      // made-up handles alone; for NULL it is the code below that counts.
      EXPECT_TRUE(failed) << call.name << " with a " << bad.what << " handle";
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE))
          << call.name << " with a " << bad.what << " handle";
    }
  }
  EXPECT_FALSE(IsWindow(stale));
  EXPECT_FALSE(IsWindow(nullptr));
}

// The two roots (the desktop and the parent of message-only windows) belong to the window
// system: a program may not destroy, show or move them.
TEST_F(ErrorsTest, RootsRefuseToBeChangedWithAccessDenied) {
  // Serves only as a way to reach the message root, which GetAncestor with GA_PARENT returns for
  // it below.
  HWND message_only = CreateWindowExW(0, kRecording, AsWide(u""), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, nullptr, nullptr);
  ASSERT_NE(message_only, nullptr);
  struct Root {
    const char* what;
    HWND hwnd;
  };
  const struct {
    const char* name;
    std::function<BOOL(HWND)> call;
  } calls[] = {
      {"DestroyWindow", [](HWND h) { return DestroyWindow(h); }},
      {"ShowWindow", [](HWND h) { return ShowWindow(h, SW_HIDE); }},
      {"SetWindowPos", [](HWND h) { return SetWindowPos(h, nullptr, 0, 0, 1, 1, 0); }},
  };
  for (Root root : {Root{"desktop", GetDesktopWindow()},
                    Root{"message root", GetAncestor(message_only, GA_PARENT)}}) {
    ASSERT_NE(root.hwnd, nullptr) << root.what;
    for (const auto& c : calls) {
      SetLastError(0);
      EXPECT_FALSE(c.call(root.hwnd)) << c.name << " on the " << root.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED))
          << c.name << " on the " << root.what;
      // Asked after each call, so a root that was destroyed in spite of the reported failure would
      // show up.
      EXPECT_TRUE(IsWindow(root.hwnd)) << root.what;
    }
  }
  DestroyWindow(message_only);
}

TEST_F(ErrorsTest, CreationFailuresSayWhy) {
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, AsWide(u"NoSuchClass"), nullptr, WS_POPUP, 0, 0, 1, 1, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0);
  // The class exists this time, so what stops the creation is the WS_CHILD style without a parent.
  EXPECT_EQ(CreateWindowExW(0, kRecording, nullptr, WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  HWND stale = TopLevel(0, 0, 10, 10);
  DestroyWindow(stale);
  // Creating and destroying the stale window may have left messages in the log. Clearing it lets
  // the last check show that the refused creation sent nothing to the window procedure.
  Log().clear();
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, kRecording, nullptr, WS_CHILD, 0, 0, 1, 1, stale, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_TRUE(Log().empty());
}

TEST_F(ErrorsTest, ClassRegistrationErrors) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kRecording;
  SetLastError(0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  wc.lpszClassName = AsWide(u"coretestrecording");  // names ignore case
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  // The size is now wrong while the name below is a new one, so the refusal cannot be put down to
  // a duplicate class.
  wc.cbSize = 0;
  wc.lpszClassName = AsWide(u"Other");
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A living window of the class is what makes the next call fail; once it is destroyed further
  // down, the same call succeeds.
  HWND h = TopLevel(0, 0, 10, 10);
  EXPECT_FALSE(UnregisterClassW(kRecording, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  WNDCLASSEXW info{};
  EXPECT_NE(GetClassInfoExW(GetModuleHandleW(nullptr), kRecording, &info), 0);
  EXPECT_EQ(info.lpfnWndProc, RecordingProc);
  WCHAR name[64];
  // The count leaves out the terminator: "CoreTestRecording" is 4 + 4 + 9 = 17 characters.
  EXPECT_EQ(GetClassNameW(h, name, 64), 17);
  EXPECT_EQ(std::u16string(AsUtf16(name)), u"CoreTestRecording");
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(kRecording, nullptr));
  EXPECT_FALSE(UnregisterClassW(kRecording, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

// A program started again and again in one process registers its classes each time.
TEST_F(ErrorsTest, ClassAtomsAreReusedOnceUnregistered) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = AsWide(u"Again");
  // String atoms run from 0xC000 to 0xFFFF, which is 0x4000 or 16384 values. These 16394 rounds go
  // ten past that, so registration would run out if unregistering did not give the atom back.
  for (int i = 0; i < 0x4000 + 10; ++i) {
    ATOM atom = RegisterClassExW(&wc);
    ASSERT_GE(atom, 0xC000) << "registration " << i;
    ASSERT_TRUE(UnregisterClassW(wc.lpszClassName, nullptr));
  }
}

TEST_F(ErrorsTest, WindowLongIndexOutOfRange) {
  HWND h = TopLevel(0, 0, 10, 10);
  SetLastError(0);
  // Zero is also what a valid slot may hold, so only the error code tells a bad index from an
  // empty value.
  EXPECT_EQ(GetWindowLongPtrW(h, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << "no extra bytes";
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, -1000), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
}

// The text is stored without its line break; the test appends "\r\n" before comparing.
struct TextCase {
  DWORD code;
  const char16_t* text;
};

class FormatMessageTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatMessageTest, SystemTextEndsWithALineBreak) {
  WCHAR buffer[256];
  // No arguments are passed, so FORMAT_MESSAGE_IGNORE_INSERTS is there to keep any insert sequence
  // in a text from being expanded.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           GetParam().code, 0, buffer, 256, nullptr);
  std::u16string expected = std::u16string(GetParam().text) + u"\r\n";
  // Has to stop the test on a mismatch, because after a failed call the buffer may never have been
  // written. For "Invalid window handle." the length is 22 + 2 = 24.
  ASSERT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(AsUtf16(buffer)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FormatMessageTest,
    ::testing::Values(TextCase{ERROR_SUCCESS, u"The operation completed successfully."},
                      TextCase{ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
                      TextCase{ERROR_CANNOT_FIND_WND_CLASS, u"Cannot find window class."},
                      TextCase{ERROR_CLASS_ALREADY_EXISTS, u"Class already exists."},
                      TextCase{ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
                      TextCase{ERROR_RESOURCE_NAME_NOT_FOUND,
                               u"The specified resource name cannot be found in the image file."}));

TEST(FormatMessage, UnknownCodesAndSmallBuffersFail) {
  WCHAR buffer[8];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 424242, 0, buffer, 8, nullptr), 0u);
  // The code is known this time, but its 24 characters and the terminator do not fit into 8.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INVALID_WINDOW_HANDLE, 0,
                           buffer, 8, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WCHAR wide[64];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                           ERROR_ACCESS_DENIED, 0, wide, 64, nullptr);
  // Building the string from n checks the returned length together with the text. With the width
  // mask no line break is expected at the end, unlike in the cases above.
  EXPECT_EQ(std::u16string(AsUtf16(wide), n), u"Access is denied.");
}

TEST(Module, ExecutableHandleIsFixedAndNonNull) {
  HMODULE a = GetModuleHandleW(nullptr);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), a);
  // A name that matches no loaded module gives null and must not fall back to the executable's
  // handle.
  EXPECT_EQ(GetModuleHandleW(AsWide(u"nosuch.dll")), nullptr);
}

}  // namespace
}  // namespace core_test
