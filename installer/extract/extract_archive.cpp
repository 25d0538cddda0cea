#include "installer/extract/extract_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "installer/run/reporting.h"
#include "installer/extract/enclosed_name.h"
#include "installer/extract/extraction_progress.h"
#include "installer/extract/file_writer.h"
#include "installer/extract/folder_maker.h"
#include "installer/extract/messages.h"
#include "installer/extract/ordered_work.h"
#include "installer/text/text.h"
#include "installer/zip/zip_reader.h"

namespace zr::extract {

using engine::RunError;

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr unsigned kMaxThreads = 4;

using MaybeError = std::optional<RunError>;

// One thread's buffers, reused for every entry it writes.
struct WorkerBuffers {
  std::vector<unsigned char> read = std::vector<unsigned char>(kBufferSize, 0);
  FileWriter writer{kBufferSize};
};

struct Extraction {
  const zip::Archive& archive;
  std::filesystem::path extracted_dir;
  std::string password;
  ExtractionProgress& progress;
  CancelToken cancel;
  FolderMaker folders;
  std::vector<std::unique_ptr<WorkerBuffers>> buffers;
};

unsigned pick_threads(const ExtractOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// Opens entry `index` without the password, and with it where the entry needs it.
Result<zip::EntryReader> open_with_rule(const zip::Archive& archive, size_t index, const std::string& password,
                                        MaybeError& error) {
  auto plain = archive.open_entry(index);
  if (plain && !plain->info().encrypted()) return plain;
  if (!plain && !is_password_error(plain.error())) {
    error = RunError::Failed(plain.error());
    return std::move(plain).take_failure();
  }
  if (password.empty()) {
    error = RunError::Failed(msg::kPasswordRequired);
    return fail(msg::kPasswordRequired);
  }
  auto keyed = archive.open_entry(index, password);
  if (!keyed) error = invalid_password_error(keyed.error());
  return keyed;
}

MaybeError measure_entry(const zip::Archive& archive, size_t index, const std::string& password,
                         std::vector<uint64_t>& sizes) {
  MaybeError error;
  auto reader = open_with_rule(archive, index, password, error);
  if (!reader) return error;
  sizes[index] = reader->info().uncompressed_size;
  return std::nullopt;
}

// Copies one opened entry to its place below the folder.
MaybeError extract_zip_entry(Extraction& x, zip::EntryReader& entry, WorkerBuffers& buf) {
  const zip::EntryInfo& info = entry.info();
  auto relative = enclosed_name(info.name);
  if (!relative) return RunError::Failed(fmt::format(fmt::runtime(msg::kBlockedTraversal), info.name));
  std::filesystem::path target = x.extracted_dir / *relative;
  if (info.is_directory()) {
    if (auto st = x.folders.ensure(target); !st) return RunError::Failed(st.error());
    return std::nullopt;
  }
  if (auto st = x.folders.ensure(target.parent_path()); !st) return RunError::Failed(st.error());
  if (auto st = buf.writer.open(target); !st) return RunError::Failed(st.error());
  while (true) {
    auto n = entry.read(buf.read.data(), buf.read.size());
    if (!n) {
      // A wrong password can pass the 1- or 2-byte check; it shows in the data.
      if (info.encrypted()) return invalid_password_error(n.error());
      return RunError::Failed(n.error());
    }
    if (*n == 0) break;
    if (auto st = buf.writer.write(buf.read.data(), *n); !st) return engine::run_error_from_io(st.error());
    x.progress.add(*n);
  }
  if (auto st = buf.writer.finish(); !st) return RunError::Failed(st.error());
  return std::nullopt;
}

MaybeError write_entry(Extraction& x, size_t index, unsigned worker) {
  if (x.cancel.is_cancelled()) return RunError::Cancelled(msg::kCancelled);
  MaybeError error;
  auto reader = open_with_rule(x.archive, index, x.password, error);
  if (!reader) return error;
  return extract_zip_entry(x, *reader, *x.buffers[worker]);
}

// Two entries writing one file must not run side by side.
bool has_duplicate_targets(const zip::Archive& archive) {
  std::unordered_set<std::string> seen;
  for (const auto& e : archive.entries()) {
    auto relative = enclosed_name(e.name);
    if (relative && !seen.insert(*relative).second) return true;
  }
  return false;
}

}  // namespace

bool is_password_error(std::string_view text) {
  std::string lower = ascii_lower(trim(text));
  return lower.find("password required") != std::string::npos || lower.find("encrypted") != std::string::npos ||
         lower.find("unable to decrypt") != std::string::npos;
}

RunError invalid_password_error(std::string_view zip_error) {
  return RunError::Failed(fmt::format(fmt::runtime(msg::kInvalidPassword), zip_error));
}

engine::StepResult extract_archive(engine::RunContext& ctx, const std::filesystem::path& archive_path,
                                   const std::filesystem::path& extracted_dir) {
  return extract_archive_with(ctx, archive_path, extracted_dir, ExtractOptions{});
}

engine::StepResult extract_archive_with(engine::RunContext& ctx, const std::filesystem::path& archive_path,
                                        const std::filesystem::path& extracted_dir, const ExtractOptions& options) {
  if (ctx.cancel_token.is_cancelled()) return RunError::Cancelled(msg::kCancelled);
  auto source = zip::open_file_source(archive_path);
  if (!source) return RunError::Failed(source.error());
  auto opened = zip::Archive::open(std::move(source.value()));
  if (!opened) return RunError::Failed(fmt::format(fmt::runtime(msg::kOpenFailed), opened.error()));
  const zip::Archive& archive = opened.value();
  const std::string password = trim_copy(ctx.settings.archive_password);
  const unsigned threads = pick_threads(options);

  // Pass 1: every entry opens (with the password where needed), and its size counts.
  std::vector<uint64_t> sizes(archive.size(), 0);
  if (auto error = run_in_order(archive.size(), threads, [&](size_t i, unsigned) {
        return measure_entry(archive, i, password, sizes);
      })) {
    return std::move(*error);
  }
  uint64_t total = 0;
  for (uint64_t s : sizes) {
    total = s > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max() : total + s;
  }

  // Pass 2: writing.
  ExtractionProgress progress(ctx, total);
  Extraction x{archive, extracted_dir, password, progress, ctx.cancel_token, {}, {}};
  const unsigned writers = has_duplicate_targets(archive) ? 1 : threads;
  for (unsigned w = 0; w < std::min<size_t>(writers, std::max<size_t>(archive.size(), 1)); ++w) {
    x.buffers.push_back(std::make_unique<WorkerBuffers>());
  }
  progress.start();
  if (auto error = run_in_order(archive.size(), writers, [&](size_t i, unsigned worker) {
        return write_entry(x, i, worker);
      })) {
    return std::move(*error);
  }
  return {};
}

}  // namespace zr::extract
