#pragma once
// The maximum-heap flag inside a launcher profile's JVM argument text.
#include <cstdint>
#include <string>
#include <string_view>

namespace zr::launchers {

// "-Xmx<memory_mib>M".
std::string heap_flag(std::uint32_t memory_mib);

// Sets the heap flag in `java_args`. A flag is "-Xmx" (any letter case) with at
// least one more non-blank character, at the start of the text or after blanks
// (Unicode white space). The first flag becomes the new one (its leading blanks
// kept), later ones are removed with their leading blanks. Without a flag the
// new one is appended after one space (trailing blanks dropped), or stands alone
// when the text is blank. So that the JVM still starts with the new maximum,
// an -Xms above it is lowered to it, and an -XX:MaxHeapSize other than it or
// an -XX:InitialHeapSize / -XX:MinHeapSize above it is removed.
std::string apply_heap_flag(std::string_view java_args, std::uint32_t memory_mib);

}  // namespace zr::launchers
