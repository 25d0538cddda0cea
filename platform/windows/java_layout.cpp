#include "platform/java_layout.h"

namespace zr::platform {

const JavaLayout& java_layout() {
  // The vendor's installer always uses this folder; ProgramFiles is not
  // consulted (a 32-bit process would see the x86 folder there).
  static const JavaLayout kLayout{
      std::filesystem::path(L"C:\\Program Files\\Eclipse Adoptium"),
      "java.exe",
      {"java.exe", "javaw.exe"},
      "\\bin\\java",
  };
  return kLayout;
}

}  // namespace zr::platform
