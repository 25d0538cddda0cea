// The native window against the bare engine (WebKitGTK's own MiniBrowser on a
// small local page), side by side on one Xvfb screen in one run:
//   - first paint, cold (fresh profile) and warm (the same profile again),
//     taken from the screen: the first grab in which a window shows a painted
//     page (not blank, not the engine's white, more than a flat colour);
//   - PSS summed over the process tree 6 s after first paint (smaps_rollup
//     counts shared pages once in proportion, where RSS sums count them in
//     every process);
//   - CPU while the page's decoration moves (seconds 1 to 6 after first paint)
//     and idle CPU over 10 s once the page has settled (from 12 s on: the
//     decoration comes to rest 8 s after the last input), in % of one core.
// Software compositing throughout (LIBGL_ALWAYS_SOFTWARE=1, no GPU under Xvfb).
//   window_startup_bench [program] [rounds] [minibrowser]
// A minibrowser of "-" measures the program alone. ZR_BENCH_SHOT=<file.ppm>
// saves the screen as the program's last warm start stands at rest.
// links: zr_config X11::X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/asset_table.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr double kMovingFromSeconds = 1;
constexpr double kMovingSeconds = 5;
constexpr double kSettleSeconds = 12;
constexpr double kIdleSeconds = 10;
constexpr double kGiveUpSeconds = 60;

fs::path default_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "shell" / "gtk" / "ziduravadurer-setup";
}

fs::path default_minibrowser() {
  for (const char* candidate :
       {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
        "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"}) {
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- the process tree under one pid

std::map<pid_t, std::vector<pid_t>> children_by_parent() {
  std::map<pid_t, std::vector<pid_t>> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = content.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(content.substr(close_paren + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    children[ppid].push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

std::vector<pid_t> tree_of(pid_t root) {
  const auto children = children_by_parent();
  std::vector<pid_t> tree, todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    tree.push_back(pid);
    if (const auto found = children.find(pid); found != children.end()) {
      todo.insert(todo.end(), found->second.begin(), found->second.end());
    }
  }
  return tree;
}

double pss_mib(const std::vector<pid_t>& tree) {
  long kib = 0;
  for (const pid_t pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
      if (line.rfind("Pss:", 0) == 0) kib += std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return static_cast<double>(kib) / 1024.0;
}

// CPU seconds (user + system) spent so far by the processes of the tree.
std::map<pid_t, double> cpu_seconds(const std::vector<pid_t>& tree) {
  std::map<pid_t, double> seconds;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const pid_t pid : tree) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = content.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(content.substr(close_paren + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field && fields.size() < 13;) fields.push_back(field);
    if (fields.size() < 13) continue;  // fields 3.. of stat; utime and stime are 14 and 15
    seconds[pid] = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
  }
  return seconds;
}

// CPU of the tree over the next `seconds`, in % of one core.
double cpu_percent(pid_t root, double seconds) {
  const auto before = cpu_seconds(tree_of(root));
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = cpu_seconds(tree_of(root));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double used = 0;
  for (const auto& [pid, spent] : after) {
    const auto was = before.find(pid);
    used += spent - (was != before.end() ? was->second : 0);
  }
  return 100.0 * used / wall;
}

// ---- the screen

struct VirtualScreen {
  Display* display = nullptr;
  pid_t server = -1;

  bool start(int number) {
    std::fflush(stdout);
    server = ::fork();
    if (server == 0) {
      const std::string name = ":" + std::to_string(number);
      const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", "-br", "-ac",
               static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    const std::string name = ":" + std::to_string(number);
    for (int i = 0; i < 100 && display == nullptr; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      display = XOpenDisplay(name.c_str());
    }
    return display != nullptr;
  }

  // A window shows a painted page: enough of the screen is covered, most of it
  // is not the engine's blank white, and it holds more than a flat colour.
  bool painted() { return covered_share() > 0.1 && page_like; }

  // Waits until the last window has left the screen, so a start never sees
  // the one before it.
  void wait_blank() {
    for (int i = 0; i < 500 && covered_share() > 0.001; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  bool page_like = false;

  double covered_share() {
    page_like = false;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    long covered = 0, white = 0, sampled = 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < kScreenHeight; y += 4) {
      for (int x = 0; x < kScreenWidth; x += 4) {
        ++sampled;
        const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
        if (pixel == 0) continue;  // the bare root
        ++covered;
        const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (r > 240 && g > 240 && b > 240) ++white;
        colours.insert(((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      }
    }
    XDestroyImage(image);
    page_like = white * 2 < covered && colours.size() >= 24;
    return static_cast<double>(covered) / static_cast<double>(sampled);
  }

  // The whole screen as a binary PPM (convert it to PNG to look at it).
  void save(const std::string& path) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kScreenWidth << " " << kScreenHeight << "\n255\n";
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const char rgb[3] = {static_cast<char>((pixel >> 16) & 0xff), static_cast<char>((pixel >> 8) & 0xff),
                             static_cast<char>(pixel & 0xff)};
        out.write(rgb, 3);
      }
    }
    XDestroyImage(image);
  }

  void stop() {
    if (display != nullptr) XCloseDisplay(display);
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
  }
};

// ---- one subject started once

struct Start {
  bool ok = false;
  double first_paint_ms = 0;
  double pss = 0;
  double idle_percent = 0;
  double moving_percent = 0;
};

struct Subject {
  std::string name;
  std::vector<std::string> argv;
  std::string shot;  // where to save the screen at rest, if anywhere
};

void stop_tree(pid_t root) {
  const auto tree = tree_of(root);
  for (const pid_t pid : tree) ::kill(pid, SIGTERM);
  for (int i = 0; i < 40; ++i) {
    if (::waitpid(root, nullptr, WNOHANG) == root) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (const pid_t pid : tree) ::kill(pid, SIGKILL);
  ::waitpid(root, nullptr, WNOHANG);
}

Start run_once(VirtualScreen& screen, int display, const Subject& subject, const fs::path& profile,
               bool measure_idle) {
  fs::create_directories(profile);
  screen.wait_blank();
  std::fflush(stdout);  // the child must not print our buffer again
  const auto t0 = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const std::string home = profile.string();
    ::setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    args.reserve(subject.argv.size() + 1);
    for (const auto& arg : subject.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::_Exit(127);
  }
  Start start;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < kGiveUpSeconds) {
    if (::waitpid(child, nullptr, WNOHANG) == child) return start;  // died before painting
    if (screen.painted()) {
      start.ok = true;
      start.first_paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (start.ok && measure_idle) {
    const auto painted = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kMovingFromSeconds));
    start.moving_percent = cpu_percent(child, kMovingSeconds);
    start.pss = pss_mib(tree_of(child));
    std::this_thread::sleep_until(
        painted + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSettleSeconds)));
    start.idle_percent = cpu_percent(child, kIdleSeconds);
    if (!subject.shot.empty()) screen.save(subject.shot);
  }
  stop_tree(child);
  return start;
}

struct Figures {
  std::vector<double> cold, warm, pss, idle, moving;
};

// One round of one subject: a cold start on a fresh profile, then a warm one.
void measure(VirtualScreen& screen, int display, const Subject& subject, const fs::path& scratch, int round,
             Figures& figures) {
  {
    const fs::path profile = scratch / (subject.name + "-" + std::to_string(round));
    std::error_code ec;
    fs::remove_all(profile, ec);
    const Start cold = run_once(screen, display, subject, profile, false);
    const Start warm = run_once(screen, display, subject, profile, true);
    if (!cold.ok || !warm.ok) {
      std::printf("%s round %d: no painted page within %.0f s\n", subject.name.c_str(), round + 1,
                  kGiveUpSeconds);
      return;
    }
    figures.cold.push_back(cold.first_paint_ms);
    figures.warm.push_back(warm.first_paint_ms);
    figures.pss.push_back(warm.pss);
    figures.idle.push_back(warm.idle_percent);
    figures.moving.push_back(warm.moving_percent);
    std::printf(
        "%s round %d: first paint cold %.0f ms, warm %.0f ms; PSS %.1f MiB; CPU moving %.1f %%, idle %.1f "
        "%%\n",
        subject.name.c_str(), round + 1, cold.first_paint_ms, warm.first_paint_ms, warm.pss,
        warm.moving_percent, warm.idle_percent);
    std::fflush(stdout);
  }
}

void write_page(const fs::path& path) {
  std::ofstream page(path);
  page << "<!doctype html><html><head><meta charset=utf-8><title>bare</title><style>"
          "body{margin:0;background:#140d0b;color:#f4e9e1;font:16px sans-serif}"
          "main{padding:48px;background:linear-gradient(160deg,#3a1a12,#140d0b)}"
          "h1{font-size:40px;color:#ff8a3c}</style></head><body><main><h1>Welcome</h1>"
          "<p>A small local page for the bare engine, with some text to paint.</p>"
          "<p>Second paragraph, a button: <button>Next</button></p></main></body></html>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path program = argc > 1 && argv[1][0] != 0 ? fs::path(argv[1]) : default_program();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path minibrowser = argc > 3 ? fs::path(argv[3]) : default_minibrowser();

  std::size_t stored = 0, served = 0;
  for (const auto& entry : zr::config::builtin_asset_table()) {
    stored += entry.brotli.size();
    served += entry.served_size;
  }
  std::printf("asset table: %zu entries, %zu bytes stored (brotli), %zu bytes served\n",
              zr::config::builtin_asset_table().size(), stored, served);
  if (!fs::exists(program)) {
    std::printf("program %s not built\n", program.c_str());
    return 0;
  }
  const bool alone = minibrowser == "-";
  if (!alone && (minibrowser.empty() || !fs::exists(minibrowser))) {
    std::printf("MiniBrowser not found (it ships with libwebkit2gtk-4.1-0)\n");
    return 0;
  }

  const fs::path scratch = fs::temp_directory_path() / ("zr-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "game");
  write_page(scratch / "page.html");

  const int display = 300 + static_cast<int>(::getpid() % 600);
  VirtualScreen screen;
  if (!screen.start(display)) {
    std::printf("cannot start Xvfb on :%d\n", display);
    return 1;
  }

  const Subject ours{
      "program",
      {program.string(), "--minecraft-dir", (scratch / "game").string(),
       // sources on a closed loopback port: no network wait in the figures
       "--version-url", "http://127.0.0.1:9/version.txt", "--archive-url", "http://127.0.0.1:9/archive.zip"},
      std::getenv("ZR_BENCH_SHOT") != nullptr ? std::getenv("ZR_BENCH_SHOT") : ""};
  const Subject bare{"MiniBrowser", {minibrowser.string(), "file://" + (scratch / "page.html").string()}};
  std::printf(
      "screen %dx%d, %d rounds of a cold and a warm start each, moving over %.0f s after %.0f s, idle over "
      "%.0f s after %.0f s\n",
      kScreenWidth, kScreenHeight, rounds, kMovingSeconds, kMovingFromSeconds, kIdleSeconds, kSettleSeconds);
  // The subjects take turns, so both meet the same load and the same other
  // engine processes sharing the library pages that PSS divides among them.
  Figures a, b;
  for (int round = 0; round < rounds; ++round) {
    measure(screen, display, ours, scratch, round, a);
    if (!alone) measure(screen, display, bare, scratch, round, b);
  }
  screen.stop();
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (a.cold.empty()) return 1;
  if (alone) {
    std::printf(
        "\nmedians: first paint cold %.0f ms, warm %.0f ms; PSS %.1f MiB; CPU moving %.1f %%, idle %.1f %%\n",
        median(a.cold), median(a.warm), median(a.pss), median(a.moving), median(a.idle));
    return 0;
  }
  if (b.cold.empty()) return 1;

  auto row = [](const char* what, double ours_value, double bare_value, const char* unit, double aim) {
    const double ratio = bare_value > 0 ? ours_value / bare_value : 0;
    std::printf("%-22s %9.1f %-4s %9.1f %-4s ratio %.2f (aim <= %.1f: %s)\n", what, ours_value, unit,
                bare_value, unit, ratio, aim, ratio <= aim ? "met" : "NOT met");
  };
  std::printf("\nmedians                  program             bare engine\n");
  row("first paint, cold", median(a.cold), median(b.cold), "ms", 1.3);
  row("first paint, warm", median(a.warm), median(b.warm), "ms", 1.3);
  row("PSS, process tree", median(a.pss), median(b.pss), "MiB", 1.2);
  const double idle = median(a.idle);
  std::printf("%-22s %9.1f %-4s %9.1f %-4s\n", "CPU, decoration moving", median(a.moving), "%",
              median(b.moving), "%");
  std::printf("%-22s %9.1f %-4s %9.1f %-4s (aim <= 5 %% of a core: %s)\n", "idle CPU", idle, "%",
              median(b.idle), "%", idle <= 5 ? "met" : "NOT met");
  return 0;
}
