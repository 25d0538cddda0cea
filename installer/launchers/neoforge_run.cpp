/*
 * Runs the NeoForge installer as a child process and then edits the launcher profile files.
 * configure_official_launcher finds Java, starts the installer and hands the child to
 * watch_installer, which loops until the installer ends, polling fails or the run is cancelled.
 * Only an exit reported as success leads on to update_profiles, because the profile to edit must
 * already be in the file by then. Each file's text goes through configure_official_profile and
 * comes back whole for writing. Progress, log lines, settings and the cancel token all come from
 * the shared RunContext.
 */
#include "installer/launchers/neoforge_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "installer/launchers/config_writer.h"
#include "installer/launchers/file_read.h"
#include "installer/launchers/messages.h"
#include "installer/launchers/official_profile.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "installer/run/step_services.h"
#include "platform/path_arg.h"
#include "platform/process.h"

namespace zr::launchers {
namespace fs = std::filesystem;
namespace {

// Also bounds how long a cancel can go unnoticed: the token is read once per pass, so about 100
// ms.
constexpr std::chrono::milliseconds kPollInterval{100};
constexpr std::uint8_t kStep = 6;
constexpr std::array<std::string_view, 2> kProfileFiles{"launcher_profiles.json",
                                                        "launcher_profiles_microsoft_store.json"};

// Waits for the installer, reporting progress and honouring the cancel token.
run::RunResult<platform::ExitStatus> watch_installer(run::RunContext& ctx, platform::ChildProcess& child) {
  // The installer gives no progress of its own, so this figure only shows that time passes. It
  // goes up by one per pass: the first report is 26, and after 71 passes (about 7 seconds) it
  // stays at 96, since min(96, 95) + 1 is 96 again.
  std::uint8_t percent = 25;
  while (true) {
    // Checked before the poll, so a cancel wins even when the installer has just ended. The wait
    // after the kill keeps the step from returning while the process still runs.
    if (ctx.inputs.cancel_token.is_cancelled()) {
      (void)child.kill();
      (void)child.wait();
      return run::RunError::cancelled();
    }
    auto ended = child.poll();
    if (!ended.ok()) {
      return run::run_failed(
          fmt::format(fmt::runtime(msg::kNeoForgeWaitFailed), fmt::arg("err", ended.error())));
    }
    // The poll result holds an empty optional while the installer is still running.
    if (const std::optional<platform::ExitStatus>& status = *ended; status) return *status;
    percent = static_cast<std::uint8_t>(std::min<std::uint8_t>(percent, 95) + 1);
    run::emit_progress(ctx, "progress", kStep, msg::kInstallingNeoForge, percent,
                       run::overall_progress(ctx.total_steps, kStep, percent));
    // Returns early when the installer ends, so a quick one costs no full pass.
    (void)child.wait_for(kPollInterval);
  }
}

// Sets the memory on each profile file present under `root`.
run::StepResult update_profiles(run::RunContext& ctx, const fs::path& root,
                                const records::NeoForgeTarget& target) {
  // One updated file is enough for success. Read, UTF-8 and edit failures are collected so that
  // the other file still gets its turn, and they are reported only when no file was updated.
  std::uint8_t updated = 0;
  std::vector<std::string> failures;
  for (auto name : kProfileFiles) {
    const fs::path path = root / std::string(name);
    std::error_code ec;
    // An absent file is no failure and adds no text. With both absent, the error is the general
    // message alone.
    if (!fs::is_regular_file(path, ec)) continue;
    std::string content;
    if (auto err = read_file_bytes(path, content, kDocumentFileLimit)) {
      failures.push_back(std::string(name) + ": " + base::os_error_text(err));
      continue;
    }
    if (!base::is_valid_utf8(content)) {
      failures.push_back(std::string(name) + ": " + std::string(msg::kNotUtf8));
      continue;
    }
    auto edited = configure_official_profile(content, target, ctx.inputs.settings.minecraft_memory_mib);
    if (!edited) {
      failures.push_back(std::string(name) + ": " + edited.error());
      continue;
    }
    // Unlike the failures above, a failed write ends the step at once, even if the other file was
    // already updated.
    if (auto written = write_launcher_config(path, *edited); !written) return written;
    if (updated < UINT8_MAX) ++updated;
  }
  if (updated > 0) return {};
  std::string message(msg::kOfficialProfileNotUpdated);
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) message += ' ';
    message += failures[i];
  }
  return run::run_failed(message);
}

}  // namespace

fs::path windowless_java(const fs::path& java) {
  const std::string name = platform::path_arg(java.filename());
  // The length test lets only names as long as "java.exe" (8 bytes) reach the comparison; a plain
  // "java" comes back unchanged.
  if (name.size() == 8 && base::is_valid_utf8(name) && base::ascii_iequals(name, "java.exe")) {
    fs::path windowless = java.parent_path() / "javaw.exe";
    std::error_code ec;
    if (fs::is_regular_file(windowless, ec)) return windowless;
  }
  return java;
}

run::StepResult configure_official_launcher(run::RunContext& ctx, const fs::path& installer_jar,
                                            const records::NeoForgeTarget& target) {
  const std::string java = ctx.step_services().detect_java(ctx.inputs.settings.java_path);
  if (java.empty()) return run::run_failed(msg::kJavaRequired);
  const fs::path game = ctx.game_dir();

  platform::ProcessOptions options;
  options.working_dir = game;
  options.discard_output = true;
  run::log_line(ctx, fmt::format(fmt::runtime(msg::kInstallingNeoForgeLog),
                                 fmt::arg("neoforge", target.neoforge_version),
                                 fmt::arg("minecraft", target.minecraft_version)));
  auto child = platform::ChildProcess::start(
      {platform::path_arg(windowless_java(java)), "-jar", platform::path_arg(installer_jar),
       "--installClient", platform::path_arg(game)},
      options);
  if (!child) {
    return run::run_failed(
        fmt::format(fmt::runtime(msg::kNeoForgeStartFailed), fmt::arg("err", child.error())));
  }
  auto status = watch_installer(ctx, *child);
  // Passes the failure on as it is, so a cancelled run stays Cancelled instead of turning into a
  // failed step.
  if (!status) return std::move(status).take_failure();
  if (!status.value().success()) return run::run_failed(msg::kNeoForgeInstallerFailed);

  const std::string& data_root = ctx.inputs.settings.launcher_data_root;
  // The installer was pointed at the game folder, so its profile file is looked for there when no
  // data root is set.
  const fs::path root = base::is_blank(data_root) ? game : base::path_from_utf8(data_root);
  return update_profiles(ctx, root, target);
}

}  // namespace zr::launchers
