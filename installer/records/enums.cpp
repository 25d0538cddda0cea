/*
 * Translates the two enumerations to and from their words. Both readers go through read_word,
 * which finds the position of a word in a table and casts it to the enumerator, while the writers
 * look the word up by enumerator. The word tables must therefore follow the order of the enums.
 */
#include "installer/records/enums.h"

#include <array>
#include <optional>

#include "installer/json/writer.h"
#include "installer/records/launcher_kinds.h"

namespace zr::records {
namespace {

// Built at compile time from kLauncherKinds, whose static_assert ties its rows to the order of
// LauncherKind, so a new row brings its word along.
constexpr auto kLauncherWords = [] {
  std::array<std::string_view, kLauncherKinds.size()> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = kLauncherKinds[i].word;
  return words;
}();
// Keep in the order of InstallAction: read_word and install_action_word both convert between
// position and enumerator.
constexpr std::array<std::string_view, 2> kActionWords = {"install", "uninstall"};

// A word, or a map holding exactly one word whose value is null (the externally
// tagged form of a unit variant).
template <class E, std::size_t N>
Result<E> read_word(const json::Value& value, const std::array<std::string_view, N>& words) {
  auto lookup = [&](const std::string& word) -> std::optional<E> {
    for (std::size_t i = 0; i < N; ++i) {
      if (words[i] == word) return static_cast<E>(i);
    }
    return std::nullopt;
  };
  if (value.is_string()) {
    const auto& word = value.get_ref<const std::string&>();
    if (auto found = lookup(word)) return *found;
    return fail(json::unknown_variant(word, words));
  }
  if (value.is_object()) {
    if (value.size() != 1) return fail(json::invalid_value_text("map", "map with a single key"));
    auto member = value.items().begin();
    auto found = lookup(member.key());
    // The word is checked before its value, so {"foo": 1} is reported as an unknown variant and
    // {"prism": 1} as a wrong type.
    if (!found) return fail(json::unknown_variant(member.key(), words));
    if (!member.value().is_null()) return fail(json::invalid_type(member.value(), "unit"));
    return *found;
  }
  return fail(json::invalid_type(value, "string or map"));
}

}  // namespace

std::string_view launcher_kind_word(LauncherKind kind) { return launcher_kind_traits(kind).word; }

std::string_view install_action_word(InstallAction action) {
  // The array access is unchecked, so `action` must be a declared enumerator.
  return kActionWords[static_cast<std::size_t>(action)];
}

void launcher_kind_to_json(std::string& out, LauncherKind kind) {
  json::write_string(out, launcher_kind_word(kind));
}

void install_action_to_json(std::string& out, InstallAction action) {
  json::write_string(out, install_action_word(action));
}

Result<LauncherKind> launcher_kind_from_json(const json::Value& value) {
  return read_word<LauncherKind>(value, kLauncherWords);
}

Result<InstallAction> install_action_from_value(const json::Value& value) {
  return read_word<InstallAction>(value, kActionWords);
}

}  // namespace zr::records
