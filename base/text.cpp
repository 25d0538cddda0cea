/*
 * Trims and compares text, repairs invalid UTF-8, and converts paths and system errors to text.
 * Trimming and repair both walk the bytes with decode_utf8, where a length of 0 means that no
 * valid character starts there. Paths come in as UTF-8 and go out repaired, through append_utf8 on
 * Windows and lossy_utf8 elsewhere.
 */
#include "base/text.h"

#include <cstring>

#include "base/unicode.h"

namespace zr::base {
namespace {

// Length of the white-space character ending at position end, 0 if none.
size_t white_space_before(std::string_view text, size_t end) {
  // Tries starts 1 to 4 bytes back until a character ends exactly at end. For a no-break space, C2
  // A0, the lone A0 does not decode, then two bytes do and give 2.
  for (size_t len = 1; len <= 4 && len <= end; ++len) {
    const Utf8Char c = decode_utf8(text, end - len);
    if (c.length == len) return is_white_space(c.code_point) ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8(text, begin);
    // Stopping on length 0 also keeps the loop from standing still on an invalid byte.
    if (c.length == 0 || !is_white_space(c.code_point)) break;
    begin += c.length;
  }
  size_t end = text.size();
  // For blank text begin has already reached the end, so this loop is skipped and the result is
  // empty.
  while (end > begin) {
    size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  // The result is a view into the caller's text and must not outlive it.
  return text.substr(begin, end - begin);
}

std::string trim_copy(std::string_view text) { return std::string(trim(text)); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only A-Z are folded, 'A' (65) to 'a' (97); bytes of non-ASCII letters must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = decode_utf8(bytes, i).length;
    // Each undecodable byte becomes one U+FFFD, so "a", FF, "b" turns into "a", U+FFFD, "b". That
    // mark takes three bytes, so the output can outgrow the reserved size.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

// The first byte carries the length and the top bits, each later byte six more: U+20AC becomes E2
// 82 AC. Surrogates and values above U+10FFFF are not checked, so the caller has to keep them out.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

#ifdef _WIN32
std::filesystem::path path_from_utf8(std::string_view utf8) {
  // char8_t text is decoded as UTF-8; valid input only, or the conversion throws.
  const std::string valid = lossy_utf8(utf8);
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(valid.data()), valid.size()));
}

std::string path_text(const std::filesystem::path& path) {
  // Windows names are UTF-16; an unpaired surrogate becomes U+FFFD.
  const std::wstring& wide = path.native();
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // step of i skips the low half, which would otherwise be read as unpaired.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

std::string os_error_text(int errno_value) {
  char buf[256];
  if (strerror_s(buf, sizeof buf, errno_value) != 0) buf[0] = '\0';
  return std::string(buf) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  // The system category holds Windows error codes; their text comes from the system.
  if (ec.category() == std::system_category()) {
    std::string text = ec.message();
    // Strips the closing period and line break, so that the error number follows the sentence
    // directly.
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
    return text + " (os error " + std::to_string(ec.value()) + ")";
  }
  if (ec.category() == std::generic_category()) return os_error_text(ec.value());
  return ec.message();
}
#else
// The bytes are kept unrepaired, so a file whose name is not valid UTF-8 can still be reached.
// Text from path_text may not lead back to such a file.
std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string os_error_text(int errno_value) {
  char buf[256];
  // This is the GNU strerror_r, which may return a fixed string and leave buf untouched, so the
  // returned pointer is what must be read.
  const char* msg = strerror_r(errno_value, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  // Both categories hold errno values here, so they share one text form; other categories bring
  // their own message, without a number.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}
#endif

}  // namespace zr::base
