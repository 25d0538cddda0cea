/*
 * Runs step 2: creates the work folder, then fills it from a local file or, failing that, from the
 * candidate URLs in turn. A usable local file settles the step, whether its copy succeeds or
 * fails, so the URL and proxy settings are not even looked at then. The work folder goes into the
 * resume data before any copying starts, the archive path of a local copy once it is in place. All
 * URLs share one client, one target path and one error text.
 */
#include "installer/download/download_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "installer/download/buffered_file.h"
#include "installer/download/client_from_settings.h"
#include "installer/download/messages.h"
#include "installer/download/url_download.h"
#include "installer/run/reporting.h"
#include "installer/run/run_context.h"
#include "installer/settings/file_ops.h"
#include "installer/settings/paths.h"
#include "platform/fd_io.h"
#include "platform/files.h"

namespace zr::download {

namespace fs = std::filesystem;
using run::RunError;
using run::StepResult;

namespace {

// The main URL comes first, then the list in its own order. Blanks and exact repeats after
// trimming are dropped: "a", " a " and "b" give "a" and "b".
std::vector<std::string> archive_candidate_urls(const records::InstallerSettings& settings) {
  std::vector<std::string> urls;
  auto add = [&](std::string_view raw) {
    std::string url = base::trim_copy(raw);
    if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end())
      urls.push_back(std::move(url));
  };
  add(settings.modpack_url);
  for (const auto& url : settings.modpack_urls) add(url);
  return urls;
}

fs::path release_note_path(const fs::path& archive) {
  fs::path note = archive;
  // Appends to the whole name instead of replacing the extension: modpack.zip gives
  // modpack.zip.version.
  note += ".version";
  return note;
}

// The release a stopped run downloaded, when the local archive is that run's
// copy in the program's own work folder: a retry after a password stop installs
// those files, whatever the version file says by now.
std::optional<std::string> release_of_earlier_copy(const fs::path& local) {
  const fs::path dir = local.lexically_normal().parent_path();
  // The file must lie exactly one folder below the work root: root/run/modpack.zip passes,
  // root/modpack.zip and root/run/sub/modpack.zip do not.
  if (dir.parent_path() != settings::work_root_dir().lexically_normal()) return std::nullopt;
  auto note = platform::read_whole_file(release_note_path(local));
  if (!note.ok()) return std::nullopt;
  return std::move(note).value();
}

// An empty optional means there is no local file and the URLs should be tried; a filled one,
// success or failure, is the step's result.
std::optional<run::StepResult> copy_local_archive(run::RunContext& ctx, const fs::path& work) {
  std::string local = base::trim_copy(ctx.inputs.settings.local_archive_path);
  std::error_code ec;
  // A path that is missing or names a folder counts as no local file, not as an error.
  if (local.empty() || !fs::is_regular_file(platform::long_form(base::path_from_utf8(local)), ec))
    return std::nullopt;
  // The copy keeps the chosen file's extension: the extraction refuses what is
  // not named .zip, and must see the name the player chose, not ours.
  fs::path target = work / "modpack";
  target += base::path_from_utf8(local).extension();
  if (auto s = settings::copy_file_replace(base::path_from_utf8(local), target); !s.ok())
    return run::StepResult(run::RunError::failed(s.error()));
  if (auto release = release_of_earlier_copy(base::path_from_utf8(local))) {
    // Set before note_release, which writes ctx.online_version beside the new copy, so that a
    // further retry from that copy finds the release again. The resume entry must likewise be in
    // place before record_archive_path saves.
    ctx.online_version = *release;
    ctx.resume["online_version"] = *release;
    note_release(ctx, target);
  }
  record_archive_path(ctx, target);
  run::log_line(ctx, fmt::format(fmt::runtime(msg::kCopiedLocal), base::path_text(target)));
  run::emit_progress(ctx, "progress", 2, msg::kArchiveReady, 100,
                     run::overall_progress(ctx.total_steps, 2, 100));
  return run::StepResult();
}

}  // namespace

void note_release(const run::RunContext& ctx, const fs::path& archive) {
  // Only a retry reads it back; without it the retry keeps the version it found.
  (void)platform::replace_file_contents(release_note_path(archive), ctx.online_version, {.sync = false});
}

void record_archive_path(run::RunContext& ctx, const fs::path& target) {
  ctx.archive_path = target;
  ctx.resume["archive_path"] = base::path_text(target);
  run::save_resume_progress(ctx);
}

run::StepResult download_archive_step(run::RunContext& ctx) {
  return download_archive_step(ctx, DownloadOptions{});
}

run::StepResult download_archive_step(run::RunContext& ctx, const DownloadOptions& options) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  run::begin_step(ctx, 2, msg::kStepName);
  // A skipped step is still begun and logged, and returns success without creating a work folder.
  if (ctx.is_skipped(2)) {
    run::log_line(ctx, msg::kSkipping);
    return {};
  }
  auto work = settings::create_run_work_dir();
  if (!work.ok()) return run::RunError::failed(work.error());
  ctx.work_dir = *work;
  ctx.resume["work_dir"] = base::path_text(*work);
  run::save_resume_progress(ctx);
  if (auto copied = copy_local_archive(ctx, *work)) return std::move(*copied);
  const fs::path target = *work / "modpack.zip";

  auto urls = archive_candidate_urls(ctx.inputs.settings);
  if (urls.empty()) return run::RunError::failed(std::string(msg::kNoSource));
  // Refusing a bad proxy keeps the download from silently taking another route than the one the
  // player set.
  auto client_options = http_options_from_settings(ctx.inputs.settings, BadProxy::refuse);
  if (!client_options.ok()) return run::RunError::failed(client_options.error());
  if (options.ca_file) client_options->ca_file = options.ca_file;
  auto client = HttpClient::create(std::move(client_options).value());
  if (!client.ok()) return run::RunError::failed(client.error());

  std::string last_error(msg::kUnknownFailure);
  for (const auto& url : urls) {
    UrlDownload download(ctx, client.value(), url, target, options);
    // A filled result ends the step at once; an empty one moves on to the next URL.
    if (auto ended = download.run(last_error)) return std::move(*ended);
  }
  return run::RunError::failed(fmt::format(fmt::runtime(msg::kAllFailed), last_error));
}

}  // namespace zr::download
