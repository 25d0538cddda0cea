#pragma once
// Helpers shared by the C++ test suites. Every test process starts with its own
// HOME, TMPDIR, XDG_* and APPDATA/LOCALAPPDATA (see test_main.cpp), so tests
// that run in parallel never share a settings file, cache or work folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zr::testing {

inline constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// The checkout and the build tree, for fixtures and helper programs.
std::filesystem::path source_dir();
std::filesystem::path build_dir();

// The private root of this test process (holds home/, tmp/, appdata/ ...).
std::filesystem::path process_root();

// A fresh empty folder, removed when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// Runs argv (no shell) and returns its exit status; stdout+stderr go to *output when given.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

// Sets (value) or removes (nullptr) an environment variable of this process.
void set_env(const std::string& name, const char* value);

#ifdef _WIN32
// UTF-8 and the system's UTF-16, both ways.
std::string utf8_of_wide(const wchar_t* text);
std::wstring wide_of_utf8(const std::string& text);
#endif

// Sets or unsets an environment variable for the rest of the test, restoring it at scope end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
#ifdef _WIN32
  // A path's c_str() is wide on Windows: set as its UTF-8 text. A template, so
  // that nullptr still means "unset".
  template <class C, class = std::enable_if_t<std::is_same_v<C, wchar_t>>>
  ScopedEnv(std::string name, const C* value) : ScopedEnv(std::move(name), utf8_of_wide(value).c_str()) {}
#endif
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace zr::testing
