// The process and environment helpers of the test support on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::testing {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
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
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (size_t i = 0;; ++i) {
    size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++slashes;
    if (i == arg.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"')
      line.append(slashes * 2 + 1, L'\\');
    else
      line.append(slashes, L'\\');
    line += arg[i];
  }
  line += L'"';
}

std::wstring self_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

// A stand-in's part: one "<key> <hex of the value>" line per field.
const wchar_t kPartSuffix[] = L".stand-in";

std::string to_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

void write_handle(HANDLE to, const std::string& bytes) {
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

}  // namespace

std::filesystem::path write_stand_in(const std::filesystem::path& program, const StandIn& behaviour) {
  std::filesystem::path target = program;
  if (!target.has_extension()) target += ".exe";
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::path part = target;
  part += kPartSuffix;
  // A copy, never a link: a test may write over the stand-in, and a link would
  // write into the test program. The one before may take a moment to let go.
  const std::wstring self = self_path();
  bool placed = false;
  for (int attempt = 0; attempt < 100 && !placed; ++attempt) {
    placed = CopyFileW(self.c_str(), target.c_str(), FALSE);
    if (!placed) Sleep(20);
  }
  if (!placed) throw std::runtime_error("cannot place a stand-in at " + narrow(target.wstring()));
  std::string text;
  auto field = [&](const char* key, const std::string& value) {
    text += std::string(key) + " " + to_hex(value) + "\n";
  };
  field("record", narrow(behaviour.record.wstring()));
  field("note", narrow(behaviour.note.wstring()));
  field("out", behaviour.output);
  field("err", behaviour.error_output);
  field("wait", narrow(behaviour.wait_for.wstring()));
  field("exit", std::to_string(behaviour.exit_code));
  write_file(part, text);
  return target;
}

std::optional<int> run_as_stand_in() {
  const std::wstring part = self_path() + kPartSuffix;
  if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  std::string fields[6];
  const char* keys[6] = {"record", "note", "out", "err", "wait", "exit"};
  const std::string text = read_file(part);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    for (int i = 0; i < 6; ++i) {
      if (line.substr(0, space) == keys[i]) fields[i] = from_hex(line.substr(space + 1));
    }
  }
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!fields[0].empty()) {
    std::string lines;
    for (int i = 1; i < argc; ++i) lines += narrow(argv[i]) + "\n";
    lines += "--\n";
    HANDLE record =
        CreateFileW(widen(fields[0]).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record != INVALID_HANDLE_VALUE) {
      write_handle(record, lines);
      CloseHandle(record);
    }
  }
  if (!fields[1].empty()) {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    const std::wstring note = widen(fields[1]);
    write_file(note + L".tmp", std::to_string(GetCurrentProcessId()) + "\n" + narrow(folder) + "\n" +
                                   std::to_string(argc - 1) + "\n");
    MoveFileExW((note + L".tmp").c_str(), note.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  write_handle(GetStdHandle(STD_OUTPUT_HANDLE), fields[2]);
  write_handle(GetStdHandle(STD_ERROR_HANDLE), fields[3]);
  if (!fields[4].empty()) {
    // A long-running stand-in lets go of its streams, so a test that fails
    // before releasing it never holds up whoever reads the test's output; and
    // it gives up after two minutes.
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
    const std::wstring wait = widen(fields[4]);
    for (int i = 0; i < 6000 && GetFileAttributesW(wait.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  }
  LocalFree(argv);
  return std::atoi(fields[5].c_str());
}

std::string utf8_of_wide(const wchar_t* text) { return narrow(text); }

void set_env(const std::string& name, const char* value) {
  // Copied first: a value that getenv gave may be freed by _putenv_s.
  const std::string copy = value ? value : "";
  // An empty value removes the variable, as the runtime does for "NAME=".
  _putenv_s(name.c_str(), copy.c_str());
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
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &si, &pi);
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
  return static_cast<int>(code);
}

}  // namespace zr::testing
