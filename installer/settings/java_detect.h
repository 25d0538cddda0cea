#pragma once
// Finding the Java runtime for the NeoForge installer, and a Java installer
// shipped inside the modpack.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr::settings {

// The ordering key of a Java home, read from its folder name.
struct JavaVersionKey {
  bool jdk = false;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t update = 0;
  std::uint32_t build = 0;

  auto operator<=>(const JavaVersionKey&) const = default;
};

JavaVersionKey java_version_key(std::string_view home_folder_name);

struct JavaSearch {
  std::filesystem::path vendor_root;  // installations walked in step two
};

// The vendor folder of this platform (/usr/lib/jvm here), unless overridden.
JavaSearch default_java_search();

// Replaces the default search for the lifetime of this object (tests; not
// thread-safe against concurrent overrides).
class ScopedJavaSearchOverride {
 public:
  explicit ScopedJavaSearchOverride(JavaSearch search);
  ~ScopedJavaSearchOverride();
  ScopedJavaSearchOverride(const ScopedJavaSearchOverride&) = delete;
  ScopedJavaSearchOverride& operator=(const ScopedJavaSearchOverride&) = delete;

 private:
  JavaSearch search_;
  const JavaSearch* previous_;
};

// The Java executable to use: the configured file or Java home, else the best
// installation under the vendor folder, else `java` on PATH; empty when none.
std::string detect_java(std::string_view configured);
std::string detect_java(std::string_view configured, const JavaSearch& search);

// The first file under `folder` whose name marks it as a Java installer.
std::optional<std::filesystem::path> find_bundled_java_installer(const std::filesystem::path& folder);

}  // namespace zr::settings
