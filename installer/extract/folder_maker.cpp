/*
 * Creates folders and records each success, so later calls for the same path skip the file system.
 */
#include "installer/extract/folder_maker.h"

#include <system_error>

#include "base/text.h"
#include "platform/fd_io.h"

namespace zr::extract {

Status FolderMaker::ensure(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(mutex_);
    if (made_.count(folder.native())) return {};
  }
  // The lock is not held here; two threads may create one folder, as create_directories accepts an
  // existing one.
  std::error_code ec;
  std::filesystem::create_directories(platform::long_form(folder), ec);
  if (ec) return fail(base::os_error_text(ec));
  std::lock_guard lock(mutex_);
  made_.insert(folder.native());
  return {};
}

}  // namespace zr::extract
