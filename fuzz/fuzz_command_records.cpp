// links: zr_app
// Feeds arbitrary bytes as a command's arguments to the argument readers the
// dispatcher uses (texts, paths, the settings record in both forms, the
// install and system-profile requests). A refused record's error never
// repeats the archive password or a proxy setting the page sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_args.h"
#include "installer/records/install_records.h"
#include "installer/records/system_records.h"

namespace {

bool is_secret_key(const std::string& key) {
  return key == "archivePassword" || key == "archive_password" || key == "httpProxy" || key == "httpsProxy";
}

// Secret texts of the input's settings (wherever they sit), long enough to
// be told apart from the readers' own words.
void collect_secrets(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (is_secret_key(key) && item.is_string() && item.get_ref<const std::string&>().size() >= 8) {
        out.push_back(item.get<std::string>());
      }
      collect_secrets(item, out);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) collect_secrets(item, out);
  }
}

// Every secret field holding `secret` set to `other`.
void replace_secret(nlohmann::json& value, const std::string& secret, const std::string& other) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (is_secret_key(key) && item.is_string() && item.get_ref<const std::string&>() == secret) {
        item = other;
      } else {
        replace_secret(item, secret, other);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) replace_secret(item, secret, other);
  }
}

// The same text with its letters and digits turned by `by` places (case and
// kind kept, so the readers take the same path); without any, all 'Q'.
std::string turned(const std::string& text, int by) {
  std::string out = text;
  bool changed = false;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + by) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + by) % 26);
    else if (c >= '0' && c <= '9')
      c = static_cast<char>('0' + (c - '0' + by) % 10);
    else
      continue;
    changed = true;
  }
  return changed ? out : std::string(text.size(), 'Q');
}

using Reader = zr::Status (*)(const nlohmann::json& args);

// A refused record's error holds a secret only by coincidence (a password that
// is a piece of the reader's fixed text, or of another field it names) when
// the same input with that secret changed gives an error without the change.
void check(Reader read, const nlohmann::json& args, const std::vector<std::string>& secrets) {
  const zr::Status status = read(args);
  if (status.ok()) return;
  for (const auto& secret : secrets) {
    if (status.error().find(secret) == std::string::npos) continue;
    bool echoed = true;
    for (int by : {13, 7}) {
      const std::string other = turned(secret, by);
      nlohmann::json changed = args;
      replace_secret(changed, secret, other);
      const zr::Status again = read(changed);
      echoed = echoed && !again.ok() && again.error().find(other) != std::string::npos;
    }
    if (echoed) std::abort();
  }
}

template <class T>
zr::Status status_of(const zr::Result<T>& result) {
  if (result.ok()) return {};
  return zr::fail(result.error());
}

zr::Status read_settings(const nlohmann::json& args) {
  return status_of(zr::app::CommandArgs("fuzz", args).settings("settings"));
}

zr::Status read_install_request(const nlohmann::json& args) {
  return status_of(
      zr::app::CommandArgs("fuzz", args)
          .record<zr::records::InstallRequest>("request", zr::records::install_request_from_json));
}

zr::Status read_profile_request(const nlohmann::json& args) {
  return status_of(zr::app::CommandArgs("fuzz", args)
                       .record<zr::records::SystemProfileRequest>(
                           "request", zr::records::system_profile_request_from_json));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json args = nlohmann::json::parse(data, data + size, nullptr, false);
  if (args.is_discarded() || !args.is_object()) return 0;
  std::vector<std::string> secrets;
  collect_secrets(args, secrets);

  check(read_settings, args, secrets);
  check(read_install_request, args, secrets);
  check(read_profile_request, args, secrets);
  const zr::app::CommandArgs reader("fuzz", args);
  (void)reader.text("id");
  (void)reader.optional_text("path");
  (void)reader.path_text("userSelectedDir");
  (void)reader.optional_path_text("initialDir");
  return 0;
}
