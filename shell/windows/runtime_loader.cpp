/*
 * Locates the WebView2 client library on disk and turns its exported function into a callable
 * factory. The search description is built from environment variables and then tried in order: the
 * fixed folder first, then the registry entries, skipping those with an unusable version or no
 * library file. The path found is what load_runtime takes; it keeps the module in memory because
 * the returned factory calls straight into it. A failed search or load comes back as a result
 * text.
 */
#include "shell/windows/runtime_loader.h"

#include <cwctype>

#include "base/text.h"
#include "platform/env.h"

namespace zr::shell::windows {

namespace {

std::optional<std::filesystem::path> env_folder(const char* name) {
  const auto value = platform::env_var_utf8(name);
  // An empty variable counts as unset, so no search folder is built from an empty base.
  if (!value || value->empty()) return std::nullopt;
  return base::path_from_utf8(*value);
}

std::optional<std::wstring> read_text_value(HKEY root, const std::wstring& key, REGSAM view,
                                            const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> text;
  DWORD type = 0;
  DWORD bytes = 0;
  // The first query has no buffer and only asks for type and size, which rules out values that are
  // not text or are empty.
  if (RegQueryValueExW(opened, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0) {
    // One extra zero character, since registry text may be stored without a terminator: 8 bytes
    // give 4 + 1 = 5 characters, and the last stays zero because the second query is still told 8
    // bytes.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
        ERROR_SUCCESS) {
      // Cuts at the first terminator, so neither a stored one nor the padding becomes part of the
      // text.
      value.resize(wcsnlen(value.c_str(), value.size()));
      text = std::move(value);
    }
  }
  RegCloseKey(opened);
  return text;
}

bool is_file(const std::filesystem::path& path) {
  // The error_code overload makes a path that cannot be examined count as no file instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// What the client library exports: the environment with options, for the
// runtime the library belongs to. The first argument asks it to reuse a
// browser process already running on the same folder, the second says the
// runtime is an installed (Evergreen) one.
using CreateInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool reuse_running, int runtime_kind, PCWSTR user_data_dir, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

}  // namespace

RuntimeSearch default_runtime_search() {
  const std::wstring key = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + std::wstring(kRuntimeClientId);
  const std::filesystem::path edge_web_view =
      std::filesystem::path(L"Microsoft") / L"EdgeWebView" / L"Application";
  RuntimeSearch search;
  if (auto folder = env_folder("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")) search.fixed_folder = *folder;
  const auto program_files = env_folder("ProgramFiles(x86)");
  // Without the variable the default folder stays empty, and find_runtime_client then depends on
  // the key's location value alone.
  search.registrations.push_back({HKEY_LOCAL_MACHINE, key, KEY_WOW64_32KEY,
                                  program_files ? *program_files / edge_web_view : std::filesystem::path()});
  const auto local = env_folder("LOCALAPPDATA");
  search.registrations.push_back(
      {HKEY_CURRENT_USER, key, 0, local ? *local / edge_web_view : std::filesystem::path()});
  return search;
}

bool is_usable_runtime_version(std::wstring_view version) {
  int parts = 0;
  bool digits = false;
  bool nonzero = false;
  for (const wchar_t c : version) {
    if (c == L'.') {
      if (!digits) return false;
      ++parts;
      digits = false;
    } else if (c >= L'0' && c <= L'9') {
      digits = true;
      nonzero = nonzero || c != L'0';
    } else {
      return false;
    }
  }
  return digits && parts == 3 && nonzero;
}

std::filesystem::path client_library_in(const std::filesystem::path& versions_folder,
                                        std::wstring_view version) {
  return versions_folder / std::wstring(version) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

Result<std::filesystem::path> find_runtime_client(const RuntimeSearch& search) {
  if (search.fixed_folder) {
    const auto dll = *search.fixed_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    // A fixed folder without the library is not an error; the registrations are still tried.
    if (is_file(dll)) return dll;
  }
  for (const auto& registration : search.registrations) {
    const auto version = read_text_value(registration.root, registration.key, registration.view, L"pv");
    if (!version || !is_usable_runtime_version(*version)) continue;
    std::filesystem::path folder = registration.default_folder;
    if (auto location = read_text_value(registration.root, registration.key, registration.view, L"location");
        location && !location->empty()) {
      folder = *location;
    }
    if (folder.empty()) continue;
    const auto dll = client_library_in(folder, *version);
    // A registration whose files are gone falls through to the next one.
    if (is_file(dll)) return dll;
  }
  return fail("the WebView2 Runtime is not installed");
}

Result<EnvironmentFactory> load_runtime(const std::filesystem::path& client_library) {
  // Its own folder first for the libraries it needs in turn.
  HMODULE module = LoadLibraryExW(client_library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return fail(
        "cannot load " + base::path_text(client_library) + ": " +
        base::os_error_text(std::error_code(static_cast<int>(GetLastError()), std::system_category())));
  }
  // The step through void* avoids GCC's warning about casting between unlike function types.
  auto create = reinterpret_cast<CreateInternal>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (create == nullptr) {
    // Unloading is possible only here, where no factory holds an address inside the module yet.
    FreeLibrary(module);
    return fail(base::path_text(client_library) + " has no environment entry point");
  }
  // The library stays loaded for the life of the process.
  return EnvironmentFactory([create](const std::wstring& user_data_dir,
                                     ICoreWebView2EnvironmentOptions* options,
                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    return create(true, 0, user_data_dir.c_str(), options, done);
  });
}

}  // namespace zr::shell::windows
