/*
 * Places the folders tests work in, reads and writes whole files as raw bytes, and puts
 * environment variables back at scope end. Scratch folders sit under the root that ZR_TEST_ROOT
 * names, so it has to be set before the first one is made; without it they land in the system's
 * temp folder.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zr::testing {

std::filesystem::path source_dir() { return ZR_SOURCE_DIR; }
std::filesystem::path build_dir() { return ZR_BUILD_DIR; }

std::filesystem::path process_root() {
  const char* root = std::getenv("ZR_TEST_ROOT");
  return root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  auto base = process_root() / "scratch";
  std::filesystem::create_directories(base);
  path_ = base / ("d" + std::to_string(counter.fetch_add(1)));
  // Without a private root, a d0 left by an earlier process may still be here.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    // Tells a variable that was set but empty from one that was unset.
    had_ = true;
    old_ = old;
  }
  set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, had_ ? old_.c_str() : nullptr); }

}  // namespace zr::testing
