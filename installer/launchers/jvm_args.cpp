#include "installer/launchers/jvm_args.h"

#include "installer/text/text.h"

namespace zr::launchers {
namespace {

// Byte length of the UTF-8 character starting at text[i] (1 for a stray byte).
std::size_t char_length(std::string_view text, std::size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  std::size_t len = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 1;
  return len <= text.size() - i ? len : 1;
}

// Length of the white-space character at text[i], 0 when it is none.
std::size_t blank_at(std::string_view text, std::size_t i) {
  std::size_t len = char_length(text, i);
  return trim(text.substr(i, len)).empty() ? len : 0;
}

bool flag_prefix_at(std::string_view text, std::size_t i) {
  return text.size() - i >= 4 && ascii_iequals(text.substr(i, 4), "-xmx");
}

// End of the flag "-Xmx\S+" starting at i, or 0 when there is none.
std::size_t flag_end(std::string_view text, std::size_t i) {
  if (!flag_prefix_at(text, i)) return 0;
  std::size_t end = i + 4;
  while (end < text.size() && blank_at(text, end) == 0) end += char_length(text, end);
  return end > i + 4 ? end : 0;
}

}  // namespace

std::string heap_flag(std::uint32_t memory_mib) { return "-Xmx" + std::to_string(memory_mib) + "M"; }

std::string apply_heap_flag(std::string_view java_args, std::uint32_t memory_mib) {
  std::string flag = heap_flag(memory_mib);
  std::string out;
  bool replaced = false;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < java_args.size()) {
    std::size_t blanks_end = i;
    while (blanks_end < java_args.size()) {
      std::size_t len = blank_at(java_args, blanks_end);
      if (len == 0) break;
      blanks_end += len;
    }
    if (i == 0 || blanks_end > i) {
      if (std::size_t end = flag_end(java_args, blanks_end)) {
        out.append(java_args.substr(copied, i - copied));
        if (!replaced) out.append(java_args.substr(i, blanks_end - i)).append(flag);
        replaced = true;
        copied = i = end;
        continue;
      }
    }
    // No flag after this run of blanks, nor after any blank inside it.
    i = blanks_end > i ? blanks_end : i + char_length(java_args, i);
  }
  if (replaced) return out.append(java_args.substr(copied));

  std::string_view kept = trim(java_args);
  if (kept.empty()) return flag;
  std::size_t end = static_cast<std::size_t>(kept.data() - java_args.data()) + kept.size();
  return std::string(java_args.substr(0, end)) + " " + flag;
}

}  // namespace zr::launchers
