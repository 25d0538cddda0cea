#pragma once
// Reading the named arguments of one command. Every error names the command
// and the key; a record's error carries its reader's text. Argument values
// never appear in an error (they may hold the archive password).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "installer/records/installer_settings.h"

namespace zr::app {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }

  // A JSON string under `key`; absent, null or another type is an error.
  Result<std::string> text(std::string_view key) const;
  // Absent or null gives none; a string gives the text; anything else is an error.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;

  // As text() and optional_text(), for a path: a U+0000 in it is refused (the
  // system calls would cut the path there and act on another one).
  Result<std::string> path_text(std::string_view key) const;
  Result<std::optional<std::string>> optional_path_text(std::string_view key) const;

  // The settings record under `key`, in either of its forms (object or array),
  // so every command reads its settings argument alike.
  Result<records::InstallerSettings> settings(std::string_view key) const {
    return record<records::InstallerSettings>(key, records::installer_settings_from_value);
  }

  // A record read from the value under `key` by `reader` (json -> Result<T>).
  template <class T, class Reader>
  Result<T> record(std::string_view key, Reader&& reader) const {
    const nlohmann::json* value = find(key);
    if (!value) return fail(missing(key));
    Result<T> read = reader(*value);
    if (!read.ok()) return fail(invalid(key, read.error()));
    return read;
  }

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace zr::app
