#include "installer/extract/extract_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/saturating.h"
#include "base/text.h"
#include "installer/extract/enclosed_name.h"
#include "installer/extract/extraction_progress.h"
#include "installer/extract/file_writer.h"
#include "installer/extract/folder_maker.h"
#include "installer/extract/messages.h"
#include "installer/extract/ordered_work.h"
#include "installer/run/reporting.h"
#include "installer/settings/disk_space.h"
#include "installer/zip/zip_reader.h"

namespace zr::extract {

using run::RunError;

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr unsigned kMaxThreads = 4;

using MaybeError = std::optional<run::RunError>;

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
  host::CancelToken cancel;
  FolderMaker folders;
  std::vector<std::unique_ptr<WorkerBuffers>> buffers;
  // Traditionally encrypted entries that passed the password's 1-byte check in
  // pass 1, and whether one of them was read whole with a good CRC-32.
  size_t traditional_opened = 0;
  std::atomic<bool> traditional_verified{false};
  // Per entry, written only by the thread that writes the entry.
  std::unique_ptr<bool[]> damaged;
  std::unique_ptr<std::string[]> damage_text;
};

unsigned pick_threads(const ExtractOptions& options) {
  if (options.threads > 0) return options.threads;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// Opens entry `index` without the password, and with it where the entry needs it.
Result<zip::EntryReader> open_with_rule(const zip::Archive& archive, size_t index,
                                        const std::string& password, MaybeError& error) {
  auto plain = archive.open_entry(index);
  if (plain && !plain->info().encrypted()) return plain;
  if (!plain && !is_password_error(plain.error())) {
    error = run::RunError::failed(plain.error());
    return std::move(plain).take_failure();
  }
  if (password.empty()) {
    error = run::RunError::archive_password(msg::kPasswordRequired);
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

// A wrong password passes the traditional 1-byte check once in 256 tries, and
// then shows only in the data. Bad data is damage once the password is
// proven: another entry read whole with it, two entries passing the check (a
// wrong password passes both once in 65,536 tries), or a compressed entry that
// decoded to its very size and failed only its CRC-32 (bytes decrypted with a
// wrong key do not decode that far).
bool traditional_password_proven(const Extraction& x, const zip::EntryReader& entry) {
  return x.traditional_verified.load() || x.traditional_opened >= 2 ||
         (entry.failed_crc() && entry.info().method != zip::kMethodStored);
}

// The failure of a read that stopped inside an entry.
run::RunError read_failure(Extraction& x, size_t index, const zip::EntryReader& entry,
                           const std::string& text) {
  const zip::EntryInfo& info = entry.info();
  bool traditional = info.encryption == zip::Encryption::traditional;
  if (traditional && (!entry.damaged() || !traditional_password_proven(x, entry))) {
    return invalid_password_error(text);
  }
  if (!entry.damaged()) return run::RunError::failed(text);
  x.damaged[index] = true;
  x.damage_text[index] = text;
  // AES checks a 2-byte verifier before any data: past it, bad bytes are damage.
  if (traditional || info.encryption == zip::Encryption::aes) {
    return run::RunError::failed(fmt::format(fmt::runtime(msg::kDamaged), index + 1, x.archive.size()));
  }
  return run::RunError::failed(text);
}

// Copies one opened entry to its place below the folder.
MaybeError extract_zip_entry(Extraction& x, size_t index, zip::EntryReader& entry, WorkerBuffers& buf) {
  const zip::EntryInfo& info = entry.info();
  auto relative = enclosed_name(info.name);
  if (!relative) return run::RunError::failed(fmt::format(fmt::runtime(msg::kBlockedTraversal), info.name));
  std::filesystem::path target = x.extracted_dir / base::path_from_utf8(*relative);
  if (info.is_directory()) {
    if (auto st = x.folders.ensure(target); !st) return run::RunError::failed(st.error());
    return std::nullopt;
  }
  if (auto st = x.folders.ensure(target.parent_path()); !st) return run::RunError::failed(st.error());
  if (auto st = buf.writer.open(target); !st) return run::RunError::failed(st.error());
  while (true) {
    auto n = entry.read(buf.read.data(), buf.read.size());
    if (!n) return read_failure(x, index, entry, n.error());
    if (*n == 0) break;
    if (auto st = buf.writer.write(buf.read.data(), *n); !st) return run::run_error_from_io(st.error());
    x.progress.add(*n);
  }
  if (auto st = buf.writer.finish(); !st) return run::RunError::failed(st.error());
  if (info.encryption == zip::Encryption::traditional) x.traditional_verified = true;
  return std::nullopt;
}

MaybeError write_entry(Extraction& x, size_t index, unsigned worker) {
  if (x.cancel.is_cancelled()) return run::RunError::cancelled();
  MaybeError error;
  auto reader = open_with_rule(x.archive, index, x.password, error);
  if (!reader) return error;
  return extract_zip_entry(x, index, *reader, *x.buffers[worker]);
}

// Takes back the file of an entry that ran beside one that failed before it,
// so the folder holds what a one-by-one extraction would have left.
void take_back(const Extraction& x, size_t index) {
  const zip::EntryInfo& info = x.archive.entry(index);
  auto relative = enclosed_name(info.name);
  if (!relative || info.is_directory()) return;
  std::error_code ec;
  const std::filesystem::path target = x.extracted_dir / base::path_from_utf8(*relative);
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(target, ec))) {
    std::filesystem::remove(target, ec);
  }
}

// Entries whose targets meet must be written one by one, in order: two writing
// one file, or a file standing where another entry needs a folder (which of
// the two fails would depend on which writer came first).
// Names that differ only in letter case are one file on Windows.
std::optional<std::string> target_key(std::string_view stored_name) {
  auto relative = enclosed_name(stored_name);
#ifdef _WIN32
  if (relative) relative = base::ascii_lower(*relative);
#endif
  return relative;
}

bool has_conflicting_targets(const zip::Archive& archive) {
  std::unordered_set<std::string> targets, folders;
  for (const auto& e : archive.entries()) {
    auto relative = target_key(e.name);
    if (!relative) continue;
    if (!targets.insert(*relative).second) return true;
    for (size_t slash = relative->find('/'); slash != std::string::npos;
         slash = relative->find('/', slash + 1)) {
      folders.insert(relative->substr(0, slash));
    }
  }
  for (const auto& e : archive.entries()) {
    auto relative = target_key(e.name);
    if (relative && !e.is_directory() && folders.count(*relative)) return true;
  }
  return false;
}

// The first entry whose name would land outside the folder; the archive's size when none.
size_t first_refused_entry(const zip::Archive& archive) {
  for (size_t i = 0; i < archive.size(); ++i) {
    if (!enclosed_name(archive.entry(i).name)) return i;
  }
  return archive.size();
}

// A damaged download must not be offered again: the password retry and the
// next run would otherwise reuse the run's copy by its path. Only the run's
// own copy in its work folder goes, never a file the player chose.
void discard_damaged_copy(run::RunContext& ctx, const std::filesystem::path& archive_path) {
  if (!ctx.work_dir || archive_path.parent_path() != *ctx.work_dir) return;
  std::error_code ec;
  if (std::filesystem::remove(archive_path, ec)) {
    run::log_line(ctx, fmt::format(fmt::runtime(msg::kDamagedDiscarded), base::path_text(archive_path)));
  }
}

}  // namespace

bool is_password_error(std::string_view text) {
  std::string lower = base::ascii_lower(base::trim(text));
  return lower.find("password required") != std::string::npos ||
         lower.find("encrypted") != std::string::npos || lower.find("unable to decrypt") != std::string::npos;
}

run::RunError invalid_password_error(std::string_view zip_error) {
  return run::RunError::archive_password(fmt::format(fmt::runtime(msg::kInvalidPassword), zip_error));
}

run::StepResult extract_archive(run::RunContext& ctx, const std::filesystem::path& archive_path,
                                const std::filesystem::path& extracted_dir) {
  return extract_archive_with(ctx, archive_path, extracted_dir, ExtractOptions{});
}

run::StepResult extract_archive_with(run::RunContext& ctx, const std::filesystem::path& archive_path,
                                     const std::filesystem::path& extracted_dir,
                                     const ExtractOptions& options) {
  if (ctx.inputs.cancel_token.is_cancelled()) return run::RunError::cancelled();
  auto source = zip::open_file_source(archive_path);
  if (!source) return run::RunError::failed(source.error());
  auto opened = zip::Archive::open(std::move(source.value()));
  if (!opened) return run::RunError::failed(fmt::format(fmt::runtime(msg::kOpenFailed), opened.error()));
  const zip::Archive& archive = opened.value();
  const std::string password = base::trim_copy(ctx.inputs.settings.archive_password);
  const unsigned threads = pick_threads(options);

  // Pass 1: every entry opens (with the password where needed), and its size counts.
  std::vector<uint64_t> sizes(archive.size(), 0);
  if (auto failed = run_in_order(archive.size(), threads, [&](size_t i, unsigned) {
        return measure_entry(archive, i, password, sizes);
      })) {
    return std::move(failed->error);
  }
  // Entries are written up to the first one that would land outside the
  // folder; knowing it now keeps writers beside each other from passing it.
  const size_t refused = first_refused_entry(archive);
  uint64_t total = 0, on_disk = 0;
  for (size_t i = 0; i < refused; ++i) {
    total = base::add_saturating(total, sizes[i]);
    on_disk = base::add_saturating(on_disk, settings::disk_bytes_for(sizes[i]));
  }
  if (auto short_of = settings::space_shortfall(extracted_dir, on_disk)) {
    return run::RunError::failed(fmt::format(fmt::runtime(msg::kNoSpace),
                                             settings::whole_mib(short_of->needed),
                                             short_of->available / (std::uint64_t{1024} * 1024)));
  }

  // Pass 2: writing.
  ExtractionProgress progress(ctx, total);
  Extraction x{archive,
               extracted_dir,
               password,
               progress,
               ctx.inputs.cancel_token,
               {},
               {},
               0,
               {},
               std::make_unique<bool[]>(archive.size()),
               std::make_unique<std::string[]>(archive.size())};
  // Pass 1 opened every entry: each traditional one passed the password's check.
  for (const auto& e : archive.entries())
    x.traditional_opened += e.encryption == zip::Encryption::traditional;
  const unsigned writers = has_conflicting_targets(archive) ? 1 : threads;
  for (unsigned w = 0; w < std::min<size_t>(writers, std::max<size_t>(refused, 1)); ++w) {
    x.buffers.push_back(std::make_unique<WorkerBuffers>());
  }
  progress.start();
  auto failed = run_in_order(
      refused, writers, [&](size_t i, unsigned worker) { return write_entry(x, i, worker); },
      [&](size_t i) { take_back(x, i); });
  if (failed) {
    if (x.damaged[failed->index]) {
      run::log_line(ctx, fmt::format(fmt::runtime(msg::kDamagedEntryLog), x.damage_text[failed->index]));
      discard_damaged_copy(ctx, archive_path);
    }
    return std::move(failed->error);
  }
  if (refused < archive.size()) {
    return run::RunError::failed(
        fmt::format(fmt::runtime(msg::kBlockedTraversal), archive.entry(refused).name));
  }
  return {};
}

}  // namespace zr::extract
