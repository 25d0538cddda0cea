#include "platform/folder_picker.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/windows/windows_api.h"
// After windows.h: it needs its types.
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/text.h"
#include "tests/support/test_support.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine without a display (and a Windows session without a desktop) cannot
// make windows at all; the dialog cases need one.
constexpr const char* kNoDisplay =
    "no display: wine's desktop was started without one (tools/windows-test starts the run under an Xvfb "
    "display)";

bool can_show_windows() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

HWND visible_window_of(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM out) -> BOOL {
        if (!IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND first_edit_box(HWND dialog) {
  HWND found = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[32];
        if (GetClassNameW(window, name, 32) == 0 || lstrcmpiW(name, L"Edit") != 0) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the player does once the dialog shows: cancel it, or type a folder
// name into its name box and press its button.
struct Player {
  bool cancel = true;
  std::wstring typed;
};

struct Outcome {
  std::optional<std::string> answer;
  bool shown = false;
  bool closed_by_force = false;  // the player's action did not close it
};

// Runs the picker on a thread of its own (prepared by `before` and looked at
// by `after`, both on that thread) while this thread plays the player.
Outcome run_picker(const std::string& start, const Player& player, const std::function<void()>& before = {},
                   const std::function<void()>& after = {}) {
  Outcome out;
  std::atomic<DWORD> thread_id{0};
  std::atomic<bool> done{false};
  std::optional<std::string> answer;
  std::thread picker([&] {
    if (before) before();
    thread_id = GetCurrentThreadId();
    answer = show_folder_picker(start);
    if (after) after();
    done = true;
  });
  std::chrono::steady_clock::time_point acted;
  while (!done) {
    std::this_thread::sleep_for(50ms);
    const DWORD id = thread_id;
    HWND dialog = id ? visible_window_of(id) : nullptr;
    if (!dialog) continue;
    if (!out.shown) {
      out.shown = true;
      acted = std::chrono::steady_clock::now();
      if (player.cancel) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else {
        SendMessageW(first_edit_box(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(player.typed.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      }
    } else if (std::chrono::steady_clock::now() - acted > 20s) {
      // Whatever the dialog shows now (a message box, say), end it so the test fails instead of hanging.
      out.closed_by_force = true;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  }
  picker.join();
  out.answer = std::move(answer);
  return out;
}

std::wstring wide(const fs::path& path) { return path.native(); }

// Wine's shell view keeps one COM initialisation of its own on a thread that
// has shown the dialog (the dialog itself is fully released), so there the
// thread's COM state after a shown dialog says nothing about ours.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The thread's apartment, or none when COM is not initialised on it.
std::optional<APTTYPE> apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (CoGetApartmentType(&type, &qualifier) != S_OK) return std::nullopt;
  if (qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) return std::nullopt;
  return type;
}

TEST(FolderPicker, AThreadAlreadyMultithreadedGetsNoneAndKeepsItsApartment) {
  HRESULT init = E_FAIL;
  std::optional<APTTYPE> after_call;
  HRESULT reinit = E_FAIL;
  auto outcome = run_picker(
      "", Player{}, [&] { init = CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
      [&] {
        after_call = apartment();
        CoUninitialize();
        // Our one initialisation was the only one: the thread is free for another mode.
        reinit = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(reinit)) CoUninitialize();
      });
  ASSERT_EQ(init, S_OK);
  EXPECT_EQ(outcome.answer, std::nullopt);
  EXPECT_FALSE(outcome.shown);
  EXPECT_EQ(after_call, APTTYPE_MTA);
  EXPECT_EQ(reinit, S_OK);
}

TEST(FolderPicker, AThreadAlreadyApartmentThreadedKeepsItsOwnInitialisation) {
  const bool windows = can_show_windows();
  HRESULT init = E_FAIL;
  std::optional<APTTYPE> after_call;
  HRESULT other_mode = E_FAIL;
  auto outcome = run_picker(
      "", Player{}, [&] { init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); },
      [&] {
        after_call = apartment();
        CoUninitialize();
        // Balanced: after our own uninitialisation nothing is left, so another mode is taken.
        other_mode = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(other_mode)) CoUninitialize();
      });
  ASSERT_EQ(init, S_OK);
  EXPECT_EQ(outcome.answer, std::nullopt);  // cancelled, or no dialog without a display
  EXPECT_EQ(outcome.shown, windows);
  EXPECT_FALSE(outcome.closed_by_force);
  // The first apartment-threaded thread of a process is its main one.
  EXPECT_TRUE(after_call == APTTYPE_STA || after_call == APTTYPE_MAINSTA);
  if (!(outcome.shown && under_wine())) {
    EXPECT_EQ(other_mode, S_OK);
  }
}

TEST(FolderPicker, CancelAnswersNoneAndLeavesComUninitialised) {
  if (!can_show_windows()) GTEST_SKIP() << kNoDisplay;
  std::optional<APTTYPE> after_call{APTTYPE_NA};
  auto outcome = run_picker(" ", Player{}, {}, [&] { after_call = apartment(); });
  EXPECT_TRUE(outcome.shown);
  EXPECT_FALSE(outcome.closed_by_force);
  EXPECT_EQ(outcome.answer, std::nullopt);
  if (!under_wine()) {
    EXPECT_EQ(after_call, std::nullopt);
  }
}

TEST(FolderPicker, OpensInTheStartFolderAndAnswersTheChosenFolder) {
  if (!can_show_windows()) GTEST_SKIP() << kNoDisplay;
  zr::testing::ScratchDir dir;
  const fs::path chosen = dir.path() / base::path_from_utf8(
                                           "Gr\xC3\xBC\xC3\x9F"
                                           "e \xD0\x96");
  fs::create_directories(chosen);
  // A bare name is taken in the folder the dialog shows, so this lands in the start folder only if it was
  // set.
  auto outcome = run_picker(base::path_text(dir.path()), Player{false, chosen.filename().native()});
  EXPECT_TRUE(outcome.shown);
  EXPECT_FALSE(outcome.closed_by_force);
  ASSERT_TRUE(outcome.answer.has_value());
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(base::path_from_utf8(*outcome.answer), chosen, ec)) << *outcome.answer;
  EXPECT_TRUE(
      outcome.answer->ends_with("\\Gr\xC3\xBC\xC3\x9F"
                                "e \xD0\x96"))
      << *outcome.answer;
}

TEST(FolderPicker, AStartFolderThatDoesNotResolveStillOpensTheDialog) {
  if (!can_show_windows()) GTEST_SKIP() << kNoDisplay;
  zr::testing::ScratchDir dir;
  fs::create_directories(dir / "games");
  std::string missing_drive = "Q:\\games";
  for (char letter = 'Y'; letter >= 'D'; --letter) {
    if (!(GetLogicalDrives() & (1u << (letter - 'A')))) missing_drive[0] = letter;
  }
  for (const std::string& start :
       {base::path_text(dir / "no" / "such"), missing_drive, std::string("\\\\no-such-server-zr\\share")}) {
    SCOPED_TRACE(start);
    auto outcome = run_picker(start, Player{false, wide(dir / "games")});
    EXPECT_TRUE(outcome.shown);
    EXPECT_FALSE(outcome.closed_by_force);
    ASSERT_TRUE(outcome.answer.has_value());
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(base::path_from_utf8(*outcome.answer), dir / "games", ec)) << *outcome.answer;
  }
}

}  // namespace
}  // namespace zr::platform
#endif
