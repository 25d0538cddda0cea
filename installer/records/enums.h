#pragma once
// The two enumerations of the command interface, travelling as lower-case words.
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/json/reader.h"

namespace zr::records {

enum class LauncherKind { official, prism, multimc, modrinth, other };
enum class InstallAction { install, uninstall };

// The word of each value ("official", "install", ...).
std::string_view launcher_kind_word(LauncherKind kind);
std::string_view install_action_word(InstallAction action);

// Writes the value as a JSON string holding its word.
void launcher_kind_to_json(std::string& out, LauncherKind kind);
void install_action_to_json(std::string& out, InstallAction action);

// Reads a word (exact, case-sensitive) or a single-key map {"word": null}.
Result<LauncherKind> launcher_kind_from_json(const json::Value& value);
Result<InstallAction> install_action_from_value(const json::Value& value);

}  // namespace zr::records
