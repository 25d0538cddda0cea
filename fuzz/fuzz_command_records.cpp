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

// Secret texts of the input's settings (wherever they sit), long enough to
// be told apart from the readers' own words.
void collect_secrets(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if ((key == "archivePassword" || key == "archive_password" || key == "httpProxy" ||
           key == "httpsProxy") &&
          item.is_string() && item.get_ref<const std::string&>().size() >= 8) {
        out.push_back(item.get<std::string>());
      }
      collect_secrets(item, out);
    }
  } else if (value.is_array()) {
    for (const auto& item : value) collect_secrets(item, out);
  }
}

void check(const zr::Status& status, const std::vector<std::string>& secrets) {
  if (status.ok()) return;
  for (const auto& secret : secrets) {
    if (status.error().find(secret) != std::string::npos) std::abort();
  }
}

template <class T>
zr::Status status_of(const zr::Result<T>& result) {
  if (result.ok()) return {};
  return zr::fail(result.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json args = nlohmann::json::parse(data, data + size, nullptr, false);
  if (args.is_discarded() || !args.is_object()) return 0;
  std::vector<std::string> secrets;
  collect_secrets(args, secrets);

  const zr::app::CommandArgs reader("fuzz", args);
  check(status_of(reader.settings("settings")), secrets);
  check(status_of(
            reader.record<zr::records::InstallRequest>("request", zr::records::install_request_from_json)),
        secrets);
  check(status_of(reader.record<zr::records::SystemProfileRequest>(
            "request", zr::records::system_profile_request_from_json)),
        secrets);
  (void)reader.text("id");
  (void)reader.optional_text("path");
  (void)reader.path_text("userSelectedDir");
  (void)reader.optional_path_text("initialDir");
  return 0;
}
