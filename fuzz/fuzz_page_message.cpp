// links: zr_shell_common
// Feeds arbitrary bytes to what the page can send the shell: the command
// envelope (through the whole routing with the grant check) and an asset
// request path (percent-decoding, fallbacks, brotli of a corrupt entry).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/common/assets.h"
#include "shell/common/page_messages.h"

namespace {

class NullWindow : public zr::shell::WindowControl {
 public:
  bool is_maximized() override { return false; }
  void toggle_maximize() override {}
  void minimize() override {}
  void close() override {}
  zr::Status start_dragging() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zr::config::AppContext kContext = zr::config::build_app_context();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  NullWindow window;
  zr::shell::EventSubscriptions events;
  const zr::shell::ProgramHandler program = [](std::string_view name, const nlohmann::json&,
                                               const std::function<void(zr::shell::Answer)>& respond) {
    if (name != "get_launch_options") return false;
    respond({true, R"({"action":null,"autoRun":false})"});
    return true;
  };
  int replies = 0;
  zr::shell::handle_page_message(kContext, input, {"main", true, true}, window, events, program,
                                 [&replies](const std::string&) { ++replies; });
  if (replies > 1) __builtin_trap();  // every message is answered at most once

  // A table whose first entry is the input itself as a "compressed" stream.
  const std::string index = "\x0b\x01\x80index\x03";  // not necessarily valid: falls through
  const zr::config::AssetEntry entries[] = {{"/index.html", index, 5}, {"/x.js", input, 16}};
  (void)zr::shell::resolve_asset(entries, input);
  (void)zr::shell::resolve_asset(entries, "/x.js");
  return 0;
}
