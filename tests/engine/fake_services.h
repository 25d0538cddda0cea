/*
 * This fake lets the install steps run without network, archive or launcher. A test sets the
 * scripted answers, passes the result of services() to a run, and afterwards reads which
 * operations were called and with what. Both sides share the one FakeServices object, so answers
 * may be changed between steps. The download and extraction really put files on disk, because
 * later steps work on them, while the launcher and server operations only record the call.
 */
#pragma once
// A scripted stand-in for the download, extraction and launcher operations
// behind the install steps' seam, recording how the steps called them.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "installer/run/step_services.h"
#include "installer/settings/file_ops.h"

namespace zr::engine::testing {

// The functions handed out keep a pointer to this object, so it must stay in place and outlive
// each run that uses them.
struct FakeServices {
  // Scripted answers.
  run::OnlineVersionResult online;
  std::filesystem::path archive_source;  // copied to <work>/modpack.zip by the download
  std::filesystem::path work_root;       // where the download makes the run's work folder
  std::string archive_name = "modpack.zip";
  std::filesystem::path pack_tree;  // what the extraction puts in place
  // This and launcher_error are complete run errors and are returned as they are, so a test can
  // script a cancellation too. download_error is only a text and becomes a plain failure.
  std::optional<run::RunError> extract_error;
  std::optional<std::string> download_error;
  std::optional<run::RunError> launcher_error;
  std::function<std::string(std::string_view)> java = [](std::string_view) {
    return std::string("/usr/bin/java");
  };

  // What the steps asked for.
  int version_calls = 0;
  // Entries are in call order. Version checks have their own counter, and Java lookups are not
  // recorded.
  std::vector<std::string> calls;
  std::filesystem::path official_jar;
  std::optional<records::NeoForgeTarget> target;

  run::StepServices services() {
    run::StepServices s;
    s.fetch_online_version = [this](const records::InstallerSettings&) {
      ++version_calls;
      return online;
    };
    // The order is that of a real step: cancellation first, then the step's start, then the skip.
    // A cancelled or skipped download therefore leaves no entry in calls.
    s.download_archive_step = [this](run::RunContext& ctx) -> run::StepResult {
      if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
      run::begin_step(ctx, 2, "Download Archive");
      if (ctx.is_skipped(2)) {
        run::log_line(ctx, "Skipping step 2: Download Archive (user requested)");
        return {};
      }
      calls.push_back("download");
      if (download_error) return run::RunError::failed(*download_error);
      // The folder name is fixed, so a second download under the same root lands in the same
      // folder and replaces the archive.
      const auto work = work_root / "run_20250307_140509";
      if (auto made = settings::ensure_dir(work); !made) return run::RunError::failed(made.error());
      // The work folder is noted before the copy and the archive only after it, so a failed copy
      // leaves a folder to clean up but no archive path.
      ctx.work_dir = work;
      ctx.resume["work_dir"] = base::path_text(work);
      const auto archive = work / archive_name;
      if (auto copied = settings::copy_file_replace(archive_source, archive); !copied)
        return run::RunError::failed(copied.error());
      ctx.archive_path = archive;
      ctx.resume["archive_path"] = base::path_text(archive);
      // Saving comes after both resume entries are set, so the stored progress names the folder
      // and the archive together.
      run::save_resume_progress(ctx);
      run::emit_progress(ctx, "progress", 2, "Archive ready.", 100,
                         run::overall_progress(ctx.total_steps, 2, 100));
      return {};
    };
    // The archive is not opened; only its file name is recorded, as in "extract modpack.zip", and
    // pack_tree supplies the content.
    s.extract_archive = [this](run::RunContext&, const std::filesystem::path& archive,
                               const std::filesystem::path& destination) -> run::StepResult {
      calls.push_back("extract " + archive.filename().string());
      if (extract_error) return *extract_error;
      if (auto copied = settings::copy_dir_recursive(pack_tree, destination); !copied)
        return run::RunError::failed(copied.error());
      return {};
    };
    // The arguments are recorded before the scripted error is returned, so a test can inspect them
    // after a failure as well.
    s.configure_official_launcher = [this](run::RunContext&, const std::filesystem::path& jar,
                                           const records::NeoForgeTarget& t) -> run::StepResult {
      calls.push_back("official");
      official_jar = jar;
      target = t;
      if (launcher_error) return *launcher_error;
      return {};
    };
    s.configure_instance_launcher = [this](run::RunContext&,
                                           const records::NeoForgeTarget& t) -> run::StepResult {
      calls.push_back("instance");
      target = t;
      if (launcher_error) return *launcher_error;
      return {};
    };
    s.configure_modrinth_launcher = [this](run::RunContext&,
                                           const records::NeoForgeTarget& t) -> run::StepResult {
      calls.push_back("modrinth");
      target = t;
      if (launcher_error) return *launcher_error;
      return {};
    };
    // The path is ignored and no file is written; true is the answer to each call.
    s.update_servers_dat = [this](const std::filesystem::path&) -> run::RunResult<bool> {
      calls.push_back("servers");
      return true;
    };
    // The java function is looked up at call time, so a test may replace it after services() has
    // been called.
    s.detect_java = [this](std::string_view configured) { return java(configured); };
    return s;
  }
};

}  // namespace zr::engine::testing
