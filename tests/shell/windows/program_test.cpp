// The real program under wine, where no WebView2 Runtime is installed: the
// player is told in a message box, standard error gets the same text, and the
// process ends with 101.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/text.h"
#include "shell/windows/runtime_message.h"
#include "shell/windows/win32.h"

namespace zr::shell::windows {
namespace {

using namespace std::chrono_literals;

struct Finished {
  DWORD exit_code = 0;
  std::string standard_error;
  std::string message_box;  // the box's text; empty when none was shown
};

// Starts the program with its standard error on a pipe and closes the
// message box it shows, as a player would.
Finished run_without_runtime(bool expect_box) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  // The environment as it is, less a runtime folder named for the process.
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring line = L"\"" + widen(ZR_PROGRAM) + L"\"";
  PROCESS_INFORMATION process{};
  Finished out;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start " << ZR_PROGRAM;
    return out;
  }
  CloseHandle(write_end);
  // Read by polling, never by a read that waits for the pipe's end: a wine
  // process the program started (its desktop, started again) can inherit the
  // pipe and hold it open long after the program ended.
  const auto drain = [&] {
    DWORD available = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!ReadFile(read_end, buffer, std::min<DWORD>(sizeof(buffer), available), &got, nullptr) || got == 0)
        break;
      out.standard_error.append(buffer, got);
    }
  };
  bool box_seen = !expect_box;
  for (int i = 0; i < 2400 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i) {
    drain();
    HWND box = box_seen ? nullptr : FindWindowW(L"#32770", L"ZiduravaduRER Setup");
    if (box != nullptr) {
      wchar_t text[2048] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the box's message
      out.message_box = base::path_text(std::filesystem::path(text));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      box_seen = true;
    }
    std::this_thread::sleep_for(100ms);
  }
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << "the program did not end";
  }
  // What it wrote before it ended is in the pipe now.
  drain();
  GetExitCodeProcess(process.hProcess, &out.exit_code);
  CloseHandle(read_end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return out;
}

TEST(Program, WithoutTheRuntimeSaysHowToGetItAndEndsWith101) {
  // A message box needs a display; without one only standard error is checked.
  const bool display = GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
  const Finished finished = run_without_runtime(display);
  EXPECT_EQ(finished.exit_code, 101u) << finished.standard_error;
  EXPECT_NE(finished.standard_error.find(runtime_missing_message()), std::string::npos)
      << finished.standard_error;
  if (display) {
    EXPECT_EQ(finished.message_box, runtime_missing_message());
  }
}

}  // namespace
}  // namespace zr::shell::windows
