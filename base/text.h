#pragma once
// Text helpers shared by every module.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zr::base {

// Trims Unicode White_Space (not just ASCII isspace) from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
std::string trim_copy(std::string_view text);

// True when the text is empty after trimming.
bool is_blank(std::string_view text);

// Compares fixed words ignoring ASCII letter case only.
bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of one code point (a scalar value: no surrogates).
void append_utf8(std::string& out, char32_t cp);

// A path as UTF-8 text, undecodable bytes replaced with U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path that UTF-8 text names. On Linux its bytes as they are; on Windows
// its UTF-16 form (a path made from a narrow string there takes each byte as
// one character), invalid sequences as U+FFFD.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The display text of an OS error: "<system message> (os error N)".
std::string os_error_text(const std::error_code& ec);
std::string os_error_text(int errno_value);

}  // namespace zr::base
