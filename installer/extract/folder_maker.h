#pragma once
// Creates folders with their missing parents, remembering what exists so that
// thousands of files in a few folders cost a few system calls. Thread-safe.
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>

#include "base/result.h"

namespace zr::extract {

class FolderMaker {
 public:
  // Failure texts are the operating system's.
  Status ensure(const std::filesystem::path& folder);

 private:
  std::mutex mutex_;
  std::unordered_set<std::filesystem::path::string_type> made_;
};

}  // namespace zr::extract
