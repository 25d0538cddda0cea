#pragma once
// Where Java installations live on this platform and how their files are named.
#include <filesystem>
#include <string_view>
#include <vector>

namespace zr::platform {

struct JavaLayout {
  std::filesystem::path vendor_root;               // folder of the vendor's installations
  std::string_view executable;                     // the console launcher inside <home>/bin
  std::vector<std::string_view> executable_names;  // names that count as a Java launcher
  std::string_view bin_marker;                     // lowercased path text that a launcher path contains
};

// /usr/lib/jvm with bin/java (and javaw) on Linux; C:\Program Files\Eclipse
// Adoptium with bin\java.exe (and javaw.exe) on Windows.
const JavaLayout& java_layout();

}  // namespace zr::platform
