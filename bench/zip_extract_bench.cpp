// Extraction of a modpack-sized archive, side by side with unzip and bsdtar:
// 300 incompressible 1 MB jars and 20,000 small config files, all deflate,
// warm cache, median of 3 runs each. Prints the times and our ratios.
// With "aes", the same files again as a 7z-made AES-256 archive (every entry
// encrypted, the costly case), against bsdtar and 7z.
//   zip_extract_bench [work folder] [threads] [aes]
// links: zr_extract zr_engine zr_zip zr_host
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/extract/extract_archive.h"
#include "installer/host/host.h"
#include "installer/run/run_context.h"

// posix_spawnp takes this so that the tools inherit the benchmark's own environment; POSIX leaves
// the declaration to the program.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Together the constants give 20,300 entries, which must stay below 65,535 because Writer stores
// the count in 16 bits. An existing pack.zip is reused, so a changed constant takes effect only
// once that file is deleted.
constexpr int kJars = 300;
constexpr size_t kJarSize = 1 << 20;
constexpr int kConfigs = 20000;

// Lets the extractor run without a window: events are discarded and the other requests report
// success or an empty answer.
class NullHost : public zr::host::Host {
 public:
  void emit(std::string_view, std::string) override {}
  // Runs the work at once on the calling thread, since there is no UI loop here that could pick it
  // up later.
  void post_to_ui(std::function<void()> work) override { work(); }
  zr::Result<std::optional<zr::host::MonitorInfo>> current_monitor() override {
    return std::optional<zr::host::MonitorInfo>{};
  }
  zr::Status set_window_size(double, double) override { return {}; }
  zr::Status maximize_window() override { return {}; }
  zr::Status set_always_on_top(bool) override { return {}; }
  std::optional<std::string> pick_folder(const std::string&) override { return std::nullopt; }
  zr::Status open_with_default_handler(const std::string&) override { return {}; }
  zr::Status start_program(const std::vector<std::string>&) override { return {}; }
};

// Writes a plain zip in one forward pass: add() for each file, then finish() once, which also
// closes the stream. Sizes and offsets are 32-bit with no zip64 records, so the archive must stay
// under 4 GB.
struct Writer {
  FILE* out;
  // Directory records gather in memory because they can be written only after the last file's
  // data.
  std::string central;
  uint32_t count = 0;
  // Bytes written so far, which is where the next local header starts and, in finish(), where the
  // directory starts.
  uint64_t offset = 0;

  // Zip fields are little-endian, so the low byte goes first on any machine: 0x6A21 is stored as
  // 21 6A. Bits above the sixteenth are dropped.
  static void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
  static void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  }

  // Compresses the whole entry in memory first, so its checksum and both sizes are known when the
  // header is written and nothing has to be patched afterwards.
  void add(const std::string& name, const std::string& data, int level) {
    z_stream z{};
    // Negative window bits select raw deflate; zip entries carry no zlib header or trailer.
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so a single Z_FINISH call can
    // complete without an output loop. It needs the initialised stream.
    std::string packed(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::string head;
    put32(head, 0x04034b50);
    for (uint32_t v : {20u, 0u, 8u, 0x6A21u, 0x5A8Fu}) put16(head, v);
    put32(head, crc);
    put32(head, static_cast<uint32_t>(packed.size()));
    put32(head, static_cast<uint32_t>(data.size()));
    put16(head, static_cast<uint32_t>(name.size()));
    put16(head, 0);
    head += name;
    fwrite(head.data(), 1, head.size(), out);
    fwrite(packed.data(), 1, packed.size(), out);

    put32(central, 0x02014b50);
    // The high byte 3 of the first field marks the entry as made on Unix, which is what lets
    // readers take the mode from the external attributes below.
    for (uint32_t v : {0x031Eu, 20u, 0u, 8u, 0x6A21u, 0x5A8Fu}) put16(central, v);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(packed.size()));
    put32(central, static_cast<uint32_t>(data.size()));
    for (uint32_t v : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) put16(central, v);
    // The Unix mode sits in the upper 16 bits: a regular file, rw-r--r--.
    put32(central, 0100644u << 16);
    // Must be stored before offset advances, as it points to this entry's own local header. For
    // "mods/mod-0.jar" it is 0; the next entry starts at 30 + 14 bytes of header plus the packed
    // size.
    put32(central, static_cast<uint32_t>(offset));
    central += name;
    offset += head.size() + packed.size();
    ++count;
  }

  void finish() {
    fwrite(central.data(), 1, central.size(), out);
    std::string end;
    put32(end, 0x06054b50);
    for (uint32_t v : {0u, 0u, count, count}) put16(end, v);
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(offset));
    put16(end, 0);
    fwrite(end.data(), 1, end.size(), out);
    fclose(out);
  }
};

void make_pack(const fs::path& path) {
  // A fixed seed makes every generated pack hold the same data. It must not be zero, because
  // xorshift would then return zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // main() takes an existing pack.zip as complete, so the data goes to a side file that is renamed
  // only after finish(). An interrupted run leaves just the .part file.
  fs::path partial = path.string() + ".part";
  Writer w{fopen(partial.c_str(), "wb")};
  std::string jar(kJarSize, '\0');
  for (int i = 0; i < kJars; ++i) {
    for (size_t k = 0; k + 8 <= jar.size(); k += 8) {
      uint64_t v = next();
      std::memcpy(jar.data() + k, &v, 8);
    }
    // Random bytes do not shrink, so a higher level would only slow down the writing.
    w.add("mods/mod-" + std::to_string(i) + ".jar", jar, 1);
  }
  for (int i = 0; i < kConfigs; ++i) {
    std::string text;
    size_t size = 200 + next() % 3000;
    while (text.size() < size)
      text += "setting_" + std::to_string(next() % 100000) + " = " + std::to_string(next() % 7) + "\n";
    // 150 and 7 share no factor, so the files spread over 1,050 different folders, about 19 in
    // each. File 160, for example, lands in config/group10/sub6.
    w.add("config/group" + std::to_string(i % 150) + "/sub" + std::to_string(i % 7) + "/file" +
              std::to_string(i) + ".toml",
          text, 6);
  }
  w.finish();
  fs::rename(partial, path);
}

// Runs a tool in `cwd`, emptied first unless `keep`; returns its wall time.
double run_tool(const std::vector<std::string>& argv, const fs::path& cwd, bool keep = false) {
  if (!keep) fs::remove_all(cwd);
  fs::create_directories(cwd);
  // The pointers refer to the strings in argv, which outlive the call; the list must end with a
  // null pointer.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only. The tools unpack into their current folder, so they need
  // no output option.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero exit or death by signal ends the whole benchmark, since the time of a failed run
  // would distort the median.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
    std::exit(1);
  }
  return seconds;
}

double run_ours(const fs::path& pack, const fs::path& dest, unsigned threads,
                const std::string& password = "unused") {
  fs::remove_all(dest);
  fs::create_directories(dest);
  NullHost host;
  zr::records::InstallerSettings settings;
  settings.archive_password = password;
  zr::run::RunContext ctx(host, zr::records::InstallAction::install, settings, zr::host::CancelToken{});
  // Emptying the folder and building the context happen before the clock starts, so only the
  // extraction call is measured.
  auto start = Clock::now();
  auto result = zr::extract::extract_archive_with(ctx, pack, dest, zr::extract::ExtractOptions{threads});
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.ok()) {
    std::fprintf(stderr, "extraction failed: %s\n", result.error().message.c_str());
    std::exit(1);
  }
  return seconds;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; {0.9, 0.5,
// 0.7} gives 0.7.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void aes_section(const fs::path& work, const fs::path& pack, unsigned threads) {
  fs::path aes = work / "aes.zip";
  fs::path out = work / "out";
  if (!fs::exists(aes)) {
    std::printf("writing %s with 7z ...\n", aes.c_str());
    // Unpacks the plain pack to provide 7z's input. The next call passes keep = true, as emptying
    // the folder would leave nothing to archive.
    run_ours(pack, out, threads);
    run_tool({"7z", "a", "-bd", "-bso0", "-tzip", "-ppw", "-mem=AES256", "-mx=1", aes.string(), "."}, out,
             true);
  }
  run_ours(aes, out, threads, "pw");
  std::vector<double> ours, bsdtar, sevenzip;
  // The tools take turns within each round, so a slow spell of the machine does not fall on one of
  // them alone.
  for (int round = 0; round < 3; ++round) {
    ours.push_back(run_ours(aes, out, threads, "pw"));
    bsdtar.push_back(run_tool({"bsdtar", "-xf", aes.string(), "--passphrase", "pw"}, out));
    sevenzip.push_back(run_tool({"7z", "x", "-bd", "-bso0", "-ppw", aes.string()}, out));
  }
  fs::remove_all(out);
  double o = median(ours), b = median(bsdtar), z = median(sevenzip);
  std::printf("AES-256, median of 3: ours %.3f s, bsdtar -xf %.3f s, 7z x %.3f s\n", o, b, z);
  std::printf("ours / bsdtar = %.2f\nours / 7z = %.2f\n", o / b, o / z);
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute: the tools run inside the output folder, where a relative path
  // to the archive would name nothing.
  fs::path work = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "zr-zip-bench");
  // Zero means automatic, and atoi also yields zero for text that is no number. To reach "aes" in
  // third place, pass 0 here.
  unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
  fs::create_directories(work);
  fs::path pack = work / "pack.zip";
  if (!fs::exists(pack)) {
    std::printf("writing %s ...\n", pack.c_str());
    make_pack(pack);
  }
  std::printf("pack: %.1f MB, %d entries\n", static_cast<double>(fs::file_size(pack)) / 1e6,
              kJars + kConfigs);
  fs::path out = work / "out";
  // Warm the page cache with one untimed read.
  run_ours(pack, out, threads);

  std::vector<double> ours, unzip, bsdtar;
  for (int round = 0; round < 3; ++round) {
    ours.push_back(run_ours(pack, out, threads));
    // The folder is emptied before each run, so unzip finds no existing file to ask about
    // overwriting.
    unzip.push_back(run_tool({"unzip", "-q", pack.string()}, out));
    bsdtar.push_back(run_tool({"bsdtar", "-xf", pack.string()}, out));
  }
  fs::remove_all(out);
  double o = median(ours), u = median(unzip), b = median(bsdtar);
  std::printf("median of 3 (threads %s): ours %.3f s, unzip -q %.3f s, bsdtar -xf %.3f s\n",
              threads ? std::to_string(threads).c_str() : "auto", o, u, b);
  std::printf("ours / unzip = %.2f (aim <= 0.60)\nours / bsdtar = %.2f\n", o / u, o / b);
  if (argc > 3 && std::string(argv[3]) == "aes") aes_section(work, pack, threads);
  return 0;
}
