/*
 * Tests the file in two stages, so that a failure to open it carries the system's error text while
 * a file that opens but is no zip, or has no entries, gets the payload messages.
 */
#include "installer/download/archive_payload.h"

#include <fmt/format.h>

#include <cerrno>

#include "base/text.h"
#include "installer/download/messages.h"
#include "installer/zip/zip_reader.h"
#include "platform/fd_io.h"

namespace zr::download {

Status validate_archive_payload(const std::filesystem::path& path) {
  int fd = platform::open_fd(path, O_RDONLY);
  if (fd < 0) return fail(fmt::format(fmt::runtime(msg::kOpenArchiveFailed), base::os_error_text(errno)));
  platform::close_fd(fd);
  auto archive = zip::Archive::open(path);
  if (!archive.ok()) return fail(fmt::format(fmt::runtime(msg::kInvalidPayload), archive.error()));
  if (archive->size() == 0) return fail(std::string(msg::kEmptyPayload));
  return {};
}

}  // namespace zr::download
