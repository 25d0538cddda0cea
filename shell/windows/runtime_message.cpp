/*
 * Builds the two runtime error texts around a shared closing instruction and shows a given text in
 * a Windows message box.
 */
#include "shell/windows/runtime_message.h"

#include "base/text.h"
#include "shell/windows/win32.h"

namespace zr::shell::windows {

namespace {

// The verb opens a sentence, so callers pass it capitalised.
std::string how_to_get_it(std::string_view verb) {
  return std::string(verb) + " the Evergreen WebView2 Runtime from its download page, " +
         std::string(kRuntimeDownloadPage) +
         " (Microsoft's free installer), then start ZiduravaduRER Setup again.";
}

}  // namespace

std::string runtime_missing_message() {
  return "ZiduravaduRER Setup needs the Microsoft Edge WebView2 Runtime to show its window, and it is not "
         "installed on this computer. " +
         how_to_get_it("Install");
}

std::string runtime_failed_message(std::string_view cause) {
  return "ZiduravaduRER Setup could not start the Microsoft Edge WebView2 Runtime (" + std::string(cause) +
         "). " + how_to_get_it("Install or repair");
}

void show_runtime_message_box(const std::string& title, const std::string& text) {
  // No owner window is given, so the box needs none to exist. The widened temporaries live until
  // MessageBoxW returns, after the box is closed.
  MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace zr::shell::windows
