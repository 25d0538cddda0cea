/*
 * Follows the way from a registry entry to a loaded client library: the version check, the search
 * through a fixed folder and the registrations, and the load. The fixture writes values under its
 * own key in HKEY_CURRENT_USER and puts stub files in a scratch folder, then hands both to
 * find_runtime_client in a RuntimeSearch. Loading is tried apart from the search, with a file that
 * is no library and with a system library. The last test checks the texts that tell the player
 * what is missing.
 */
#include "shell/windows/runtime_loader.h"

#include <gtest/gtest.h>

#include <random>

#include "shell/windows/runtime_message.h"
#include "tests/support/test_support.h"

namespace zr::shell::windows {
namespace {

TEST(RuntimeLoader, RegisteredVersionMustBeFourNumbersAndNotZero) {
  EXPECT_TRUE(is_usable_runtime_version(L"131.0.2903.40"));
  EXPECT_TRUE(is_usable_runtime_version(L"0.0.0.1"));
  // Each entry breaks one rule: empty, all zeros, three parts, five parts, an empty part in the
  // middle or at the end, a leading space, a letter after the digits.
  for (const wchar_t* bad : {L"", L"0.0.0.0", L"131.0.2903", L"131.0.2903.40.1", L"131..2903.40",
                             L"131.0.2903.", L" 131.0.2903.40", L"131.0.2903.4a"}) {
    EXPECT_FALSE(is_usable_runtime_version(bad)) << std::filesystem::path(bad).string();
  }
}

// A registration under a key of this test's own, with the files where the
// runtime keeps them.
class RegisteredRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device device;
    // The random suffix keeps overlapping runs apart; with a shared key, one run's TearDown would
    // delete the values another still reads.
    key_ = L"Software\\ZiduravaduRERTests\\runtime-" + std::to_wstring(device());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &opened_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // Closed before the delete, because Windows keeps a deleted key until its last handle is
    // closed.
    RegCloseKey(opened_);
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  }
  void set(const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(RegSetValueExW(opened_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // Lists this test's key alone, so a runtime installed on the machine cannot change the result.
  RuntimeSearch search(const std::filesystem::path& default_folder) const {
    return RuntimeSearch{std::nullopt, {{HKEY_CURRENT_USER, key_, 0, default_folder}}};
  }
  // The stub is no loadable library; it is enough because the search tests never load what they
  // find.
  static void place_client(const std::filesystem::path& versions, std::wstring_view version) {
    const auto dll = client_library_in(versions, version);
    std::filesystem::create_directories(dll.parent_path());
    testing::write_file(dll, "MZ");
  }

  testing::ScratchDir dir_;
  std::wstring key_;
  HKEY opened_ = nullptr;
};

TEST_F(RegisteredRuntime, FindsTheClientLibraryOfTheRegisteredVersion) {
  const auto versions = dir_.path() / "EdgeWebView" / "Application";
  place_client(versions, L"131.0.2903.40");
  set(L"pv", L"131.0.2903.40");
  auto found = find_runtime_client(search(versions));
  ASSERT_TRUE(found.ok()) << found.error();
  // Spelled out instead of taken from client_library_in, which also placed the file: a wrong
  // layout there would otherwise go unnoticed.
  EXPECT_EQ(found.value(),
            versions / L"131.0.2903.40" / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll");
}

TEST_F(RegisteredRuntime, LocationValueNamesTheFolderOfVersions) {
  const auto elsewhere = dir_.path() / "moved";
  place_client(elsewhere, L"140.0.3485.54");
  set(L"pv", L"140.0.3485.54");
  set(L"location", elsewhere.native());
  // The default folder does not exist, so only the location value can lead to the library.
  auto found = find_runtime_client(search(dir_.path() / "not-there"));
  ASSERT_TRUE(found.ok()) << found.error();
  // Three steps up drop the file name, x64 and EBWebView, which leaves the version's folder.
  EXPECT_EQ(found.value().parent_path().parent_path().parent_path(), elsewhere / L"140.0.3485.54");
}

TEST_F(RegisteredRuntime, UninstalledOrMissingFilesAreNotARuntime) {
  const auto versions = dir_.path() / "Application";
  // What an uninstall leaves: version 0.0.0.0, files gone.
  set(L"pv", L"0.0.0.0");
  place_client(versions, L"0.0.0.0");
  EXPECT_FALSE(find_runtime_client(search(versions)).ok());
  // A registered version whose folder is not there.
  set(L"pv", L"131.0.2903.40");
  EXPECT_FALSE(find_runtime_client(search(versions)).ok());
  // No registration at all.
  EXPECT_FALSE(find_runtime_client(RuntimeSearch{std::nullopt, {}}).ok());
}

TEST_F(RegisteredRuntime, FixedFolderComesFirst) {
  const auto fixed = dir_.path() / "fixed";
  const auto dll = fixed / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
  std::filesystem::create_directories(dll.parent_path());
  testing::write_file(dll, "MZ");
  const auto versions = dir_.path() / "Application";
  // Both places hold a library, so the result shows which one wins.
  place_client(versions, L"131.0.2903.40");
  set(L"pv", L"131.0.2903.40");
  RuntimeSearch s = search(versions);
  s.fixed_folder = fixed;
  auto found = find_runtime_client(s);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value(), dll);
}

TEST(RuntimeLoader, DefaultSearchLooksPerMachineThenPerUser) {
  testing::ScopedEnv fixed("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  const RuntimeSearch search = default_runtime_search();
  EXPECT_FALSE(search.fixed_folder);
  ASSERT_EQ(search.registrations.size(), 2u);
  const std::wstring key =
      L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  EXPECT_EQ(search.registrations[0].root, HKEY_LOCAL_MACHINE);
  // HKEY_LOCAL_MACHINE\SOFTWARE has separate 32-bit and 64-bit views, and this flag picks the one
  // that is read.
  EXPECT_EQ(search.registrations[0].view, static_cast<REGSAM>(KEY_WOW64_32KEY));
  EXPECT_EQ(search.registrations[0].key, key);
  EXPECT_EQ(search.registrations[1].root, HKEY_CURRENT_USER);
  EXPECT_EQ(search.registrations[1].key, key);
  EXPECT_EQ(search.registrations[1].default_folder.filename(), L"Application");
}

TEST(RuntimeLoader, ClientThatDoesNotLoadOrLacksTheEntryIsAFailure) {
  testing::ScratchDir dir;
  testing::write_file(dir / "EmbeddedBrowserWebView.dll", "not a library");
  auto broken = load_runtime(dir / "EmbeddedBrowserWebView.dll");
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find("cannot load"), std::string::npos) << broken.error();
  // A real library without the runtime's export.
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  // version.dll comes with Windows and does load, so this failure belongs to the later step, the
  // lookup of the export.
  auto other = load_runtime(std::filesystem::path(system) / L"version.dll");
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("no environment entry point"), std::string::npos) << other.error();
}

TEST(RuntimeMessage, NamesTheRuntimeAndItsDownloadPage) {
  for (const std::string& text : {runtime_missing_message(), runtime_failed_message("error 0x80004005")}) {
    EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(kRuntimeDownloadPage)), std::string::npos) << text;
  }
  EXPECT_NE(runtime_failed_message("error 0x80004005").find("error 0x80004005"), std::string::npos);
}

}  // namespace
}  // namespace zr::shell::windows
