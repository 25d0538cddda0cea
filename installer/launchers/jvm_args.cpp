#include "installer/launchers/jvm_args.h"

#include <cstdint>
#include <optional>

#include "base/text.h"
#include "base/unicode.h"

namespace zr::launchers {
namespace {

// Byte length of the UTF-8 character starting at text[i]: the length its lead
// byte announces even when the sequence is invalid, 1 for a stray byte.
std::size_t char_length(std::string_view text, std::size_t i) {
  const std::size_t len = base::utf8_announced_length(static_cast<unsigned char>(text[i]));
  return len != 0 && len <= text.size() - i ? len : 1;
}

// Length of the white-space character at text[i], 0 when it is none.
std::size_t blank_at(std::string_view text, std::size_t i) {
  std::size_t len = char_length(text, i);
  return base::trim(text.substr(i, len)).empty() ? len : 0;
}

bool flag_prefix_at(std::string_view text, std::size_t i) {
  return text.size() - i >= 4 && base::ascii_iequals(text.substr(i, 4), "-xmx");
}

// End of the flag "-Xmx\S+" starting at i, or 0 when there is none.
std::size_t flag_end(std::string_view text, std::size_t i) {
  if (!flag_prefix_at(text, i)) return 0;
  std::size_t end = i + 4;
  while (end < text.size() && blank_at(text, end) == 0) end += char_length(text, end);
  return end > i + 4 ? end : 0;
}

// A heap size as the JVM reads one: digits and an optional k, m, g or t
// (either case). None for anything else; sizes past 64 bits saturate.
std::optional<std::uint64_t> parse_heap_size(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k':
      case 'K':
        unit = std::uint64_t{1} << 10;
        break;
      case 'm':
      case 'M':
        unit = std::uint64_t{1} << 20;
        break;
      case 'g':
      case 'G':
        unit = std::uint64_t{1} << 30;
        break;
      case 't':
      case 'T':
        unit = std::uint64_t{1} << 40;
        break;
      default:
        break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value > UINT64_MAX / unit ? UINT64_MAX : value * unit;
}

std::optional<std::uint64_t> value_after(std::string_view token, std::string_view prefix) {
  if (token.substr(0, prefix.size()) != prefix) return std::nullopt;
  return parse_heap_size(token.substr(prefix.size()));
}

// What becomes of one argument once the maximum heap is `max_bytes`: kept
// (nullopt), replaced, or dropped (empty text). The JVM refuses to start with
// an initial or minimum heap above the maximum, and a later MaxHeapSize would
// override the new flag.
std::optional<std::string> settle_heap_argument(std::string_view token, std::uint64_t max_bytes,
                                                std::uint32_t memory_mib) {
  if (auto initial = value_after(token, "-Xms"); initial && *initial > max_bytes) {
    return "-Xms" + std::to_string(memory_mib) + "M";
  }
  if (auto size = value_after(token, "-XX:MaxHeapSize="); size && *size != max_bytes) return std::string();
  for (std::string_view option : {"-XX:InitialHeapSize=", "-XX:MinHeapSize="}) {
    if (auto size = value_after(token, option); size && *size > max_bytes) return std::string();
  }
  return std::nullopt;
}

// Applies settle_heap_argument to every argument; a dropped one takes its
// leading blanks along (or the next one's, at the start of the text).
std::string settle_heap_arguments(std::string_view args, std::uint32_t memory_mib) {
  const std::uint64_t max_bytes = std::uint64_t{memory_mib} << 20;
  std::string out;
  std::size_t i = 0;
  bool dropped_first = false;
  while (i < args.size()) {
    std::size_t start = i;
    while (i < args.size() && blank_at(args, i) != 0) i += blank_at(args, i);
    std::size_t token_start = i;
    while (i < args.size() && blank_at(args, i) == 0) i += char_length(args, i);
    std::string_view blanks = args.substr(start, token_start - start);
    std::string_view token = args.substr(token_start, i - token_start);
    if (token.empty()) {
      out.append(blanks);
      break;
    }
    auto settled = settle_heap_argument(token, max_bytes, memory_mib);
    if (settled && settled->empty()) {
      if (start == 0) dropped_first = true;
      continue;
    }
    if (!dropped_first || !out.empty()) out.append(blanks);
    out.append(settled ? std::string_view(*settled) : token);
  }
  return out;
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
  if (replaced) return settle_heap_arguments(out.append(java_args.substr(copied)), memory_mib);

  std::string_view kept = base::trim(java_args);
  if (kept.empty()) return flag;
  std::size_t end = static_cast<std::size_t>(kept.data() - java_args.data()) + kept.size();
  return settle_heap_arguments(std::string(java_args.substr(0, end)) + " " + flag, memory_mib);
}

}  // namespace zr::launchers
