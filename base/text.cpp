#include "base/text.h"

#include <cstring>

namespace zr::base {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
size_t decode_utf8(std::string_view text, size_t i, char32_t& cp) {
  auto b0 = static_cast<unsigned char>(text[i]);
  size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Length of the white-space character ending at position end, 0 if none.
size_t white_space_before(std::string_view text, size_t end) {
  for (size_t len = 1; len <= 4 && len <= end; ++len) {
    char32_t cp = 0;
    if (decode_utf8(text, end - len, cp) == len) return is_white_space(cp) ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    size_t len = decode_utf8(text, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::string trim_copy(std::string_view text) { return std::string(trim(text)); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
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
    char32_t cp = 0;
    size_t len = decode_utf8(bytes, i, cp);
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
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
    return text + " (os error " + std::to_string(ec.value()) + ")";
  }
  if (ec.category() == std::generic_category()) return os_error_text(ec.value());
  return ec.message();
}
#else
std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string os_error_text(int errno_value) {
  char buf[256];
  const char* msg = strerror_r(errno_value, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}
#endif

}  // namespace zr::base
