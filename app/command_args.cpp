/*
 * Looks up one key of a command's JSON arguments, converts its value and wraps a failure in a text
 * naming the command and the key. The lookup gives a pointer into the caller's JSON, so that JSON
 * must outlive the reader. The path readers call the plain text readers first and add only the NUL
 * check to a successful read.
 */
#include "app/command_args.h"

#include "installer/json/reader.h"
#include "installer/settings/messages.h"

namespace zr::app {

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string CommandArgs::missing(std::string_view key) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: command " +
         std::string(command_) + " missing required key " + std::string(key);
}

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  // Null counts as missing here, while a value of another type gets the JSON reader's error
  // through invalid().
  if (!value || value->is_null()) return fail(missing(key));
  auto read = json::read_string(*value);
  if (!read.ok()) return fail(invalid(key, read.error()));
  return read;
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (!value) return std::optional<std::string>();
  auto read = json::read_optional_string(*value);
  if (!read.ok()) return fail(invalid(key, read.error()));
  return read;
}

Result<std::string> CommandArgs::path_text(std::string_view key) const {
  auto read = text(key);
  // The search covers the string's full length, so a NUL in the middle is found too.
  if (read.ok() && read.value().find('\0') != std::string::npos) {
    return fail(invalid(key, settings::msg::kPathHasNul));
  }
  return read;
}

Result<std::optional<std::string>> CommandArgs::optional_path_text(std::string_view key) const {
  auto read = optional_text(key);
  if (read.ok()) {
    const std::optional<std::string>& text = read.value();
    if (text.has_value() && text->find('\0') != std::string::npos)
      return fail(invalid(key, settings::msg::kPathHasNul));
  }
  return read;
}

}  // namespace zr::app
