#include "platform/files.h"

#include "base/text.h"
#include "platform/common/replace_sibling.h"

namespace zr::platform {

namespace fs = std::filesystem;

Status replace_file_contents(const fs::path& path, std::string_view bytes, const ReplaceOptions& options) {
  if (auto failure = replace_file(path, bytes, options)) return fail(base::os_error_text(failure->error));
  return {};
}

fs::path write_destination(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return path;
  // Only a file (or a file still to be made) is written through the link: the
  // replacement must never be renamed over a device or a pipe it points at.
  const fs::file_status target = fs::status(resolved, ec);
  if (!fs::is_regular_file(target) && fs::exists(target)) return path;
  return resolved;
}

fs::path fixed_sibling_cleared(const fs::path& path) {
  fs::path temp = path;
  temp += ".tmp";
  // A sibling left by a cut run is ours; a folder there is not.
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(temp, ec);
  if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(temp, ec);
  return temp;
}

}  // namespace zr::platform
