// Download throughput against nginx on loopback, 1 GiB archive, one run each, side by side:
//   (a) no rate limit:                our step / curl single stream
//   (b) limit_rate 40m per connection: our step / aria2c -xN -sN (N = our worker count here)
// links: zr_download zr_engine zr_settings zr_records zr_zip zr_platform zr_host zr_base
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

int run(const std::vector<std::string>& argv, bool wait = true, pid_t* child = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (child) *child = pid;
  if (!wait) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool port_open(uint16_t port) {
  for (int i = 0; i < 400; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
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

struct Nginx {
  pid_t pid = -1;
  uint16_t port = 0;
  Nginx(const fs::path& dir, const std::string& extra) : port(free_port()) {
    std::string d = dir.string();
    std::ofstream conf(dir / "nginx.conf");
    if (geteuid() == 0) conf << "user root;\n";
    conf << "worker_processes 2;\ndaemon off;\nerror_log " << d << "/error.log;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 256; }\nhttp {\n access_log off;\n client_body_temp_path " << d
         << "/tmp;\n proxy_temp_path " << d << "/tmp;\n fastcgi_temp_path " << d << "/tmp;\n uwsgi_temp_path "
         << d << "/tmp;\n scgi_temp_path " << d << "/tmp;\n sendfile on;\n tcp_nopush on;\n"
         << " server {\n  listen 127.0.0.1:" << port << ";\n  root " << d << "/www;\n  " << extra
         << "\n }\n}\n";
    conf.close();
    fs::create_directories(dir / "tmp");
    run({"nginx", "-p", d, "-c", d + "/nginx.conf"}, false, &pid);
    if (!port_open(port)) std::fprintf(stderr, "nginx did not start\n");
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

double time_ours(const fs::path& scratch, const std::string& url) {
  std::error_code ec;
  fs::remove_all(scratch / "local", ec);
  fs::remove_all(scratch / "tmp", ec);
  fs::create_directories(scratch / "tmp");
  fs::create_directories(scratch / "game");
  zr::testing::FakeHost host;
  zr::records::InstallerSettings settings;
  settings.minecraft_dir = (scratch / "game").string();
  settings.modpack_url = url;
  settings.download_timeout = 30;
  settings.connect_timeout = 10;
  zr::run::RunContext ctx(host, zr::records::InstallAction::install, settings, zr::host::CancelToken());
  auto start = Clock::now();
  auto result = zr::download::download_archive_step(ctx);
  double t = seconds_since(start);
  if (!result.ok()) std::fprintf(stderr, "our download failed: %s\n", result.error().message.c_str());
  fs::remove_all(scratch / "tmp", ec);
  return t;
}

double time_tool(const std::vector<std::string>& argv, const fs::path& out) {
  std::error_code ec;
  fs::remove(out, ec);
  auto start = Clock::now();
  int rc = run(argv);
  double t = seconds_since(start);
  if (rc != 0) std::fprintf(stderr, "%s failed (%d)\n", argv[0].c_str(), rc);
  fs::remove(out, ec);
  return t;
}

}  // namespace

int main() {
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
  {
    Nginx nginx(scratch, "");
    time_tool({"curl", "-s", "-o", out.string(), nginx.url()}, out);  // warms the page cache
    double curl = time_tool({"curl", "-s", "-o", out.string(), nginx.url()}, out);
    double ours = time_ours(scratch, nginx.url());
    std::printf("(a) no limit: ours %.2f s, curl %.2f s, ratio %.3f (aim <= 1.1)\n", ours, curl, ours / curl);
  }
  {
    Nginx nginx(scratch, "limit_rate 40m;");
    std::string n = std::to_string(workers);
    double aria = time_tool({"aria2c", "-q", "-x" + n, "-s" + n, "--allow-overwrite=true", "-d",
                             scratch.string(), "-o", "tool.out", nginx.url()},
                            out);
    double ours = time_ours(scratch, nginx.url());
    std::printf("(b) limit_rate 40m: ours %.2f s, aria2c -x%s -s%s %.2f s, ratio %.3f (aim <= 1.0)\n", ours,
                n.c_str(), n.c_str(), aria, ours / aria);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
