/*
 * Looks up and replaces named entries of a compound and compares whole trees by value. Comparing
 * lists or compounds compares their elements, which leads back to the Tag operator until plain
 * values are reached. A lookup scans the entries in order and hands out a pointer into their
 * vector, so adding an entry can leave earlier pointers dangling.
 */
#include "installer/nbt/nbt.h"

#include <cstring>

namespace zr::nbt {
namespace {

template <class Bits, class F>
Bits bits_of(F value) {
  Bits bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Floating values compare by their bits, so a NaN read from a file equals itself.
template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, float>) {
    return bits_of<std::uint32_t>(a) == bits_of<std::uint32_t>(b);
  } else if constexpr (std::is_same_v<T, double>) {
    return bits_of<std::uint64_t>(a) == bits_of<std::uint64_t>(b);
  } else {
    return a == b;
  }
}

}  // namespace

Tag* Compound::find(std::string_view name) {
  for (auto& entry : entries)
    if (entry.name == name) return &entry.tag;
  return nullptr;
}

const Tag* Compound::find(std::string_view name) const {
  for (const auto& entry : entries)
    if (entry.name == name) return &entry.tag;
  return nullptr;
}

void Compound::set(std::string_view name, Tag value) {
  if (Tag* existing = find(name)) {
    *existing = std::move(value);
  } else {
    entries.push_back(NamedTag{std::string(name), std::move(value)});
  }
}

bool operator==(const Tag& a, const Tag& b) {
  // This test must come first, since std::get throws on another alternative. It also makes a byte
  // 1 differ from an int32 1.
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return same_value(x, std::get<T>(b.value));
      },
      a.value);
}

bool operator==(const List& a, const List& b) {
  return a.element_type == b.element_type && a.items == b.items;
}

// Order counts: the same names and values in another order are unequal.
bool operator==(const Compound& a, const Compound& b) { return a.entries == b.entries; }

bool operator==(const NamedTag& a, const NamedTag& b) { return a.name == b.name && a.tag == b.tag; }

}  // namespace zr::nbt
