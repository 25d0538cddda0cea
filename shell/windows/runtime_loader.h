#pragma once
// Finding and starting the installed Evergreen WebView2 Runtime without the
// SDK's loader library (its static form cannot be linked by mingw, and a
// WebView2Loader.dll beside the program would break the one-file rule). The
// runtime registers its version with EdgeUpdate, per machine or per user; its
// client library, EmbeddedBrowserWebView.dll, sits in that version's folder
// and creates the environment through one exported function.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/windows/webview2_sdk.h"

namespace zr::shell::windows {

// Creates a WebView2 environment for a user data folder; `done` is called
// once with the outcome (by the runtime, on the calling thread's message
// loop). The seam between the window and the runtime: the program's comes
// from load_runtime, the tests put a fake runtime of their own here.
using EnvironmentFactory =
    std::function<HRESULT(const std::wstring& user_data_dir, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// The EdgeUpdate client id of the WebView2 Runtime.
inline constexpr std::wstring_view kRuntimeClientId = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// One place the runtime may be registered: a registry key with its `pv`
// (version) and optional `location` values, and the folder of its versions
// when the key names none.
struct RuntimeRegistration {
  HKEY root = nullptr;
  std::wstring key;
  REGSAM view = 0;  // KEY_WOW64_32KEY for the per-machine key
  std::filesystem::path default_folder;
};

// Where to look, in order: a folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
// (a runtime that is not installed but kept beside a program), then the
// per-machine and the per-user registration.
struct RuntimeSearch {
  std::optional<std::filesystem::path> fixed_folder;
  std::vector<RuntimeRegistration> registrations;
};
RuntimeSearch default_runtime_search();

// A registered version is usable when it is four dot-separated numbers and
// not 0.0.0.0 (what an uninstall leaves behind).
bool is_usable_runtime_version(std::wstring_view version);

// The client library of a version inside a runtime's folder of versions.
std::filesystem::path client_library_in(const std::filesystem::path& versions_folder,
                                        std::wstring_view version);

// The client library of the first registration whose files are there; a
// failure text when none is.
Result<std::filesystem::path> find_runtime_client(const RuntimeSearch& search);

// Loads the client library and gives the factory that calls its export; a
// failure text when it does not load or lacks the export.
Result<EnvironmentFactory> load_runtime(const std::filesystem::path& client_library);

}  // namespace zr::shell::windows
