/*
 * Swaps two paths with one renameat2 call; relative paths start at the current folder, and
 * failures carry errno's text.
 */
#include "platform/rename_exchange.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "base/text.h"

namespace zr::platform {

Status exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return fail(base::os_error_text(errno));
  return {};
}

}  // namespace zr::platform
