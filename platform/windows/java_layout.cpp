#include "platform/java_layout.h"

#include <shlobj.h>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

std::filesystem::path program_files() {
  if (auto dir = env_var_utf8("ProgramFiles"); dir && !dir->empty()) return path_from_utf8(*dir);
  PWSTR raw = nullptr;
  std::filesystem::path out(L"C:\\Program Files");
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
    out = std::filesystem::path(std::wstring(raw));
  }
  CoTaskMemFree(raw);
  return out;
}

}  // namespace

const JavaLayout& java_layout() {
  static const JavaLayout layout{
      program_files() / "Java",
      "java.exe",
      {"java.exe", "javaw.exe"},
      "\\bin\\java",
  };
  return layout;
}

}  // namespace zr::platform
