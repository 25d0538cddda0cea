/*
 * Resolves a path to one directory, the path itself or the parent of whatever else it names, and
 * gives the host that directory alone.
 */
#include "app/open_folder.h"

#include <filesystem>
#include <system_error>

#include "app/messages.h"
#include "base/text.h"

namespace zr::app {

Status open_folder(host::Host& host, const std::string& path) {
  namespace fs = std::filesystem;
  if (base::is_blank(path)) return fail(std::string(msg::kPathEmpty));
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return fail(std::string(msg::kPathMissing));
  // Handing a file to the default handler would open (or run) it.
  std::string target = path;
  if (!fs::is_directory(status)) {
    // Made absolute first because a bare name has no parent: notes.txt seen from /home/u gives
    // /home/u.
    fs::path parent = fs::absolute(base::path_from_utf8(path), ec).parent_path();
    if (ec || parent.empty()) return fail(std::string(msg::kPathMissing));
    target = base::path_text(parent);
  }
  return host.open_with_default_handler(target);
}

}  // namespace zr::app
