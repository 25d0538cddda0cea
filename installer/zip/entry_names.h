#pragma once
// Entry names as UTF-8, read as unzip, 7-Zip, bsdtar and jar read them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr::zip {

std::string cp437_to_utf8(std::string_view bytes);

// The name of an entry, from the first of these that applies: the Info-ZIP
// Unicode Path extra field (given only when its CRC-32 matched the stored
// name); the stored bytes as UTF-8 when the entry is flagged so (general
// purpose bit 11); the stored bytes as UTF-8 when the entry was made on Unix
// and they are valid UTF-8 (Info-ZIP zip and others write the locale's UTF-8
// there without the flag); else the stored bytes as code page 437.
std::string entry_name(std::string_view raw_name, uint16_t flags, uint16_t version_made_by,
                       const std::optional<std::string>& unicode_path);

}  // namespace zr::zip
