// The process and environment helpers of the test support on Windows.
#include <cstdlib>

#include "platform/windows/windows_api.h"
#include "tests/support/test_support.h"

namespace zr::testing {

namespace {

std::wstring widen(const std::string& text) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // This call only measures. The length is passed explicitly, so n counts no terminator and the
  // string needs no trimming.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// One argument quoted the way the C runtime's command-line parser reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument still needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (size_t i = 0;; ++i) {
    // Backslashes are special to the parser only in front of a quote, so each run is counted
    // before deciding how to write it.
    size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++slashes;
    if (i == arg.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    // The run is doubled and one more backslash escapes the quote itself: \" is written with 2 * 1
    // + 1 = 3 backslashes before the quote.
    if (arg[i] == L'"')
      line.append(slashes * 2 + 1, L'\\');
    else
      line.append(slashes, L'\\');
    line += arg[i];
  }
  line += L'"';
}

}  // namespace

std::string utf8_of_wide(const wchar_t* text) { return narrow(text); }
std::wstring wide_of_utf8(const std::string& text) { return widen(text); }

void set_env(const std::string& name, const char* value) {
  // Copied first: a value that getenv gave may be freed by _putenv_s.
  const std::string copy = value ? value : "";
  // An empty value removes the variable, as the runtime does for "NAME=".
  _putenv_s(name.c_str(), copy.c_str());
  // Set again through the wide call, which gets the text decoded from UTF-8 whatever code page the
  // runtime uses. Here only null deletes the variable.
  SetEnvironmentVariableW(widen(name).c_str(), value ? widen(copy).c_str() : nullptr);
}

int run_program(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  std::wstring line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, widen(arg));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  // The pipe was made with both ends inheritable; the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  // The command line goes in as a writable buffer, which CreateProcessW may modify. Handle
  // inheritance has to be on for the child to get the pipe.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &si, &pi);
  // The child has its own copy by now; keeping this one open would leave ReadFile waiting forever.
  CloseHandle(write_end);
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (started && ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(read_end);
  if (!started) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  if (output) *output = out;
  // Codes above the int range turn negative: 0xC0000005 comes back as -1073741819.
  return static_cast<int>(code);
}

}  // namespace zr::testing
