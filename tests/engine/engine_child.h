#pragma once
// Child processes of the engine tests. On Linux they are sleep, true and small
// shell scripts; Windows has none of these, so there the test program itself
// is the child, and ZR_ENGINE_CHILD (read before any test runs) says what it
// does:
//   sleep              waits for ten minutes
//   exit               ends at once with code 0
//   installer          writes its own path and arguments (one a line) to
//                      ZR_ENGINE_RECORD, creates the file ZR_ENGINE_INSTALLED
//                      and ends with the code in ZR_ENGINE_EXIT
//   hold:<file>        takes <file>'s lock through the platform, creates
//                      <file>.held, and waits
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "base/text.h"
#include "platform/file_lock.h"
#endif

namespace zr::engine::testing {

#ifdef _WIN32
namespace child_detail {

inline std::wstring env_wide(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

// The program's own path as the system started it, without the long-path prefix.
inline std::filesystem::path own_path() {
  wchar_t buffer[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
  std::wstring path(buffer, n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return std::filesystem::path(path);
}

inline void run_installer() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string record = base::path_text(own_path()) + "\n";
  for (int i = 1; i < argc; ++i) record += base::path_text(std::filesystem::path(argv[i])) + "\n";
  zr::testing::write_file(std::filesystem::path(env_wide(L"ZR_ENGINE_RECORD")), record);
  zr::testing::write_file(std::filesystem::path(env_wide(L"ZR_ENGINE_INSTALLED")), "");
  ExitProcess(static_cast<UINT>(_wtoi(env_wide(L"ZR_ENGINE_EXIT").c_str())));
}

inline bool run_child() {
  const std::wstring mode = env_wide(L"ZR_ENGINE_CHILD");
  if (mode.empty()) return false;
  if (mode == L"sleep") {
    Sleep(600000);
  } else if (mode == L"installer") {
    run_installer();
  } else if (mode.rfind(L"hold:", 0) == 0) {
    const std::filesystem::path file(mode.substr(5));
    auto lock = platform::lock_file(file);
    if (lock.outcome != platform::LockAttempt::Outcome::taken) ExitProcess(3);
    zr::testing::write_file(std::filesystem::path(file.native() + L".held"), "");
    Sleep(600000);
  }
  ExitProcess(0);
}

inline const bool kIsChild = run_child();

}  // namespace child_detail

inline std::string own_program() { return base::path_text(child_detail::own_path()); }
#endif

// A child that runs until it is killed (or ten minutes pass).
inline Result<platform::ChildProcess> start_sleeping_child() {
#ifdef _WIN32
  platform::ProcessOptions options;
  options.environment.emplace_back("ZR_ENGINE_CHILD", std::string("sleep"));
  return platform::ChildProcess::start({own_program()}, options);
#else
  return platform::ChildProcess::start({"sleep", "60"});
#endif
}

// A child that ends at once, successfully.
inline Result<platform::ChildProcess> start_ending_child() {
#ifdef _WIN32
  platform::ProcessOptions options;
  options.environment.emplace_back("ZR_ENGINE_CHILD", std::string("exit"));
  return platform::ChildProcess::start({own_program()}, options);
#else
  return platform::ChildProcess::start({"true"});
#endif
}

}  // namespace zr::engine::testing
