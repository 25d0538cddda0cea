#pragma once
// What the player is told when the window cannot show the interface because
// the WebView2 Runtime is missing or does not start.
#include <string>
#include <string_view>

namespace zr::shell::windows {

inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The runtime was not found on this computer.
std::string runtime_missing_message();

// The runtime is there but failed to start, for `cause`.
std::string runtime_failed_message(std::string_view cause);

// Shows the text in a message box titled `title` (waits until the player
// closes it).
void show_runtime_message_box(const std::string& title, const std::string& text);

}  // namespace zr::shell::windows
