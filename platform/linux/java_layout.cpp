/*
 * Supplies the Linux constants for locating Java as one shared object, built on first use.
 */
#include "platform/java_layout.h"

namespace zr::platform {

const JavaLayout& java_layout() {
  static const JavaLayout kLayout{
      std::filesystem::path("/usr/lib/jvm"),
      "java",
      {"java", "javaw"},
      "/bin/java",
  };
  return kLayout;
}

}  // namespace zr::platform
