// Download throughput against nginx on loopback, 1 GiB archive, side by side
// with the tool a player would otherwise use, runs interleaved (ours, theirs,
// ours, theirs ...), each with its wall and CPU time:
//   (a) no rate limit:                our step / curl single stream
//   (b) limit_rate 40m per connection: our step / aria2c -xN -sN (N = our worker count here)
//   (c) one connection only (a second one gets 503): our step, whose segmented
//       try gives up and falls back to one stream / curl single stream
// Prints every round and the ratio of the medians.
//   download_bench [a] [b] [c] [--rounds N] [--load K]
// --load K starts K busy loops on the CPUs this process may use (run it under
// taskset to choose them) for the whole run, so the figures show the program
// under load on the cores it shares; without it, the machine's own load is
// printed to judge how quiet the run was.
// links: zr_download zr_engine zr_settings zr_records zr_zip zr_platform zr_host zr_base
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installer/download/download_step.h"
#include "installer/download/segmented_download.h"
#include "installer/run/run_context.h"
#include "tests/support/fake_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSize = 1ull << 30;

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program with its output dropped; `cpu` gets its CPU time when waited for.
// `extra_env` ("NAME=value") is added to this process's environment for it.
int run(const std::vector<std::string>& argv, bool wait = true, pid_t* child = nullptr, double* cpu = nullptr,
        long* sleeps = nullptr, const std::vector<std::string>& extra_env = {}) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.reserve(env.size() + extra_env.size() + 1);
  for (const auto& e : extra_env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (child) *child = pid;
  if (!wait) return 0;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (cpu) *cpu = cpu_seconds(usage);
  if (sleeps) *sleeps = usage.ru_nvcsw;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket listening on a loopback port the system picked (port 0): no other
// server can take the port between our choice and nginx's start. -1 on failure.
int listen_loopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 511) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// A stored zip holding ~1 GiB of incompressible bytes.
void make_archive(const fs::path& dir) {
  fs::path data = dir / "data.bin";
  std::ofstream out(data, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t written = 0; written < kSize - (1 << 16); written += block.size() * 8) {
    for (auto& v : block) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      v = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  out.close();
  run({"zip", "-q", "-0", "-j", (dir / "www" / "pack.zip").string(), data.string()});
  fs::remove(data);
}

// nginx serving <dir>/www on a loopback port. The socket is ours, bound to a
// port the system picked and handed to nginx as an inherited one (the NGINX
// variable of its binary upgrade), so nginx never binds a port itself.
struct Nginx {
  pid_t pid = -1;
  uint16_t port = 0;
  Nginx(const fs::path& dir, const std::string& extra, const std::string& http_extra = "") {
    const int listener = listen_loopback(port);
    if (listener < 0) {
      std::fprintf(stderr, "no loopback socket for nginx\n");
      std::exit(1);
    }
    std::string d = dir.string();
    std::ofstream conf(dir / "nginx.conf");
    if (geteuid() == 0) conf << "user root;\n";
    conf << "worker_processes 2;\ndaemon off;\nerror_log " << d << "/error.log;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 256; }\nhttp {\n access_log off;\n " << http_extra
         << "\n client_body_temp_path " << d << "/tmp;\n proxy_temp_path " << d
         << "/tmp;\n fastcgi_temp_path " << d << "/tmp;\n uwsgi_temp_path " << d << "/tmp;\n scgi_temp_path "
         << d << "/tmp;\n sendfile on;\n tcp_nopush on;\n"
         << " server {\n  listen 127.0.0.1:" << port << ";\n  root " << d << "/www;\n  " << extra
         << "\n }\n}\n";
    conf.close();
    fs::create_directories(dir / "tmp");
    std::error_code ec;
    fs::remove(dir / "nginx.pid", ec);
    run({"nginx", "-p", d, "-c", d + "/nginx.conf"}, false, &pid, nullptr, nullptr,
        {"NGINX=" + std::to_string(listener) + ";"});
    ::close(listener);  // nginx holds it now; the tools started later must not
    // nginx writes its pid file once it has taken the socket and read its
    // configuration; connections made before it accepts wait in the socket's queue.
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "nginx.pid", ec)) {
      const bool ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (ended || Clock::now() > give_up) {
        if (!ended) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
        std::ifstream log(dir / "error.log");
        std::fprintf(stderr, "nginx did not start:\n%s\n",
                     std::string(std::istreambuf_iterator<char>(log), {}).c_str());
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Nginx() {
    kill(pid, SIGQUIT);
    waitpid(pid, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/pack.zip"; }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Sample {
  double wall = 0, cpu = 0;
  long sleeps = 0;   // voluntary context switches: waits for data or the disk
  std::string note;  // what the run did besides streaming, when anything
};

rusage process_usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// Notes when the step fell back from the segmented mode, and any retry.
class TimingHost : public zr::testing::FakeHost {
 public:
  Clock::time_point start = Clock::now();
  void emit(std::string_view event, std::string payload) override {
    if (payload.find("\"kind\":\"log\"") != std::string::npos) {
      std::lock_guard lock(mutex_);
      if (payload.find("Accelerated download unavailable") != std::string::npos) {
        char text[64];
        std::snprintf(text, sizeof text, "fallback at %.2f s", seconds_since(start));
        add_note(text);
      } else if (payload.find("Retrying") != std::string::npos) {
        add_note("retried");
      }
    }
    FakeHost::emit(event, std::move(payload));
  }
  std::string note() {
    std::lock_guard lock(mutex_);
    return note_;
  }

 private:
  void add_note(const std::string& text) { note_ += (note_.empty() ? "" : ", ") + text; }
  std::mutex mutex_;
  std::string note_;
};

Sample time_ours(const fs::path& scratch, const std::string& url) {
  std::error_code ec;
  fs::remove_all(scratch / "local", ec);
  fs::remove_all(scratch / "tmp", ec);
  fs::create_directories(scratch / "tmp");
  fs::create_directories(scratch / "game");
  TimingHost host;
  zr::records::InstallerSettings settings;
  settings.minecraft_dir = (scratch / "game").string();
  settings.modpack_url = url;
  settings.download_timeout = 30;
  settings.connect_timeout = 10;
  zr::run::RunContext ctx(host, zr::records::InstallAction::install, settings, zr::host::CancelToken());
  rusage before = process_usage();
  host.start = Clock::now();
  auto result = zr::download::download_archive_step(ctx);
  double wall = seconds_since(host.start);
  rusage after = process_usage();
  Sample sample{wall, cpu_seconds(after) - cpu_seconds(before), after.ru_nvcsw - before.ru_nvcsw,
                host.note()};
  if (!result.ok()) std::fprintf(stderr, "our download failed: %s\n", result.error().message.c_str());
  fs::remove_all(scratch / "tmp", ec);
  return sample;
}

Sample time_tool(const std::vector<std::string>& argv, const fs::path& out) {
  std::error_code ec;
  fs::remove(out, ec);
  Sample sample;
  auto start = Clock::now();
  int rc = run(argv, true, nullptr, &sample.cpu, &sample.sleeps);
  sample.wall = seconds_since(start);
  if (rc != 0) std::fprintf(stderr, "%s failed (%d)\n", argv[0].c_str(), rc);
  fs::remove(out, ec);
  return sample;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ours and theirs in turn, `rounds` times each.
void compare(const char* label, int rounds, const std::function<Sample()>& ours, const char* peer_name,
             const std::function<Sample()>& peer, double aim) {
  std::vector<double> our_wall, peer_wall, our_cpu, peer_cpu, ratios;
  std::printf("%s\n", label);
  for (int r = 0; r < rounds; ++r) {
    Sample a = ours();
    Sample b = peer();
    our_wall.push_back(a.wall), our_cpu.push_back(a.cpu), peer_wall.push_back(b.wall),
        peer_cpu.push_back(b.cpu), ratios.push_back(a.wall / b.wall);
    std::printf(
        "  round %d: ours %.2f s (cpu %.2f s, %ld sleeps%s%s), %s %.2f s (cpu %.2f s, %ld sleeps), "
        "ratio %.3f\n",
        r + 1, a.wall, a.cpu, a.sleeps, a.note.empty() ? "" : "; ", a.note.c_str(), peer_name, b.wall, b.cpu,
        b.sleeps, a.wall / b.wall);
    std::fflush(stdout);
  }
  std::printf(
      "  median: ours %.2f s (cpu %.2f s), %s %.2f s (cpu %.2f s), ratio %.3f (aim <= %.1f); "
      "median of the round ratios %.3f\n",
      median(our_wall), median(our_cpu), peer_name, median(peer_wall), median(peer_cpu),
      median(our_wall) / median(peer_wall), aim, median(ratios));
  std::fflush(stdout);
}

// Busy loops on this process's CPUs, each ending by itself after `seconds`.
struct Load {
  std::vector<pid_t> pids;
  Load(int count, unsigned seconds) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        alarm(seconds);
        volatile std::uint64_t spins = 0;
        while (true) spins = spins + 1;
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
};

std::string cpu_list() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &set)) out += (out.empty() ? "" : ",") + std::to_string(i);
  }
  return out;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> cases;
  int rounds = 5, load = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--load" && i + 1 < argc) {
      load = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "a" || arg == "b" || arg == "c") {
      cases.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: download_bench [a] [b] [c] [--rounds N] [--load K]\n");
      return 2;
    }
  }
  if (cases.empty()) cases = {"a", "b", "c"};
  auto wanted = [&](const char* c) { return std::find(cases.begin(), cases.end(), c) != cases.end(); };

  const char* base = std::getenv("TMPDIR");
  fs::path scratch =
      fs::path(base && *base ? base : "/tmp") / ("zr-download-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "www");
  setenv("LOCALAPPDATA", (scratch / "local").c_str(), 1);
  setenv("APPDATA", (scratch / "roaming").c_str(), 1);
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  std::printf("making a 1 GiB archive...\n");
  make_archive(scratch);
  unsigned workers = zr::download::segment_worker_count(fs::file_size(scratch / "www" / "pack.zip"),
                                                        zr::download::logical_processor_count());
  fs::path out = scratch / "tool.out";
  std::printf("cpus %s, machine load %s before the run, %d rounds each\n", cpu_list().c_str(),
              load_average().c_str(), rounds);
  // Bounded by a generous guess of the run's length; stopped when the run ends.
  std::optional<Load> busy;
  if (load > 0) {
    busy.emplace(load, static_cast<unsigned>(60 + 40 * rounds));
    std::printf("under load: %d busy loops on cpus %s\n", load, cpu_list().c_str());
  }
  auto curl = [&](const std::string& url) {
    return [&out, url] { return time_tool({"curl", "-s", "-o", out.string(), url}, out); };
  };
  auto ours = [&](const std::string& url) { return [&scratch, url] { return time_ours(scratch, url); }; };
  if (wanted("a")) {
    Nginx nginx(scratch, "");
    time_tool({"curl", "-s", "-o", out.string(), nginx.url()}, out);  // warms the page cache
    compare("(a) no limit", rounds, ours(nginx.url()), "curl", curl(nginx.url()), 1.1);
  }
  if (wanted("b")) {
    Nginx nginx(scratch, "limit_rate 40m;");
    std::string n = std::to_string(workers);
    std::string label = "(b) limit_rate 40m, aria2c -x" + n + " -s" + n;
    compare(
        label.c_str(), rounds, ours(nginx.url()), "aria2c",
        [&, url = nginx.url()] {
          return time_tool({"aria2c", "-q", "-x" + n, "-s" + n, "--allow-overwrite=true", "-d",
                            scratch.string(), "-o", "tool.out", url},
                           out);
        },
        1.0);
  }
  if (wanted("c")) {
    // A second connection at once is refused with 503, as some hosts do.
    Nginx nginx(scratch, "limit_conn one 1;\n  limit_conn_status 503;",
                "limit_conn_zone $binary_remote_addr zone=one:1m;");
    time_tool({"curl", "-s", "-o", out.string(), nginx.url()}, out);
    compare("(c) one connection only (503 for a second)", rounds, ours(nginx.url()), "curl",
            curl(nginx.url()), 1.2);
  }
  busy.reset();
  std::printf("machine load %s after the run\n", load_average().c_str());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
