#include "tests/shell/gtk/smoke/gtk_smoke.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "shell/gtk/gtk_shell.h"

namespace zr::shell::gtk {

namespace {

std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// Waits for the frame and one painted frame; gives what the page shows.
constexpr const char* kProbe = R"JS(
const bar = document.querySelector('[data-testid=title-bar]');
const painted = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
if (!bar) {
  if (!document.querySelector('[data-testid=plain-header]')) return null;
  await painted();
  return 'painted';
}
await painted();
// The channel's checks as the page meets them: a message without the
// page token, a shell command outside the grants, and granted ones.
const replies = {};
const deliver = window.__zrDeliver;
window.__zrDeliver = (m) => (m && m.id >= 900100 ? (replies[m.id] = m) : deliver(m));
const post = (o) => window.webkit.messageHandlers.zr.postMessage(JSON.stringify(o));
const token = window.__ZR_SHELL__.token;
post({id: 900101, cmd: 'get_launch_options', args: {}});
post({id: 900102, cmd: 'plugin:window|set_size', args: {}, token});
post({id: 900103, cmd: 'plugin:app|version', args: {}, token});
post({id: 900104, cmd: 'get_launch_options', args: {}, token});
await new Promise((done) => {
  const poll = setInterval(() => Object.keys(replies).length === 4 && (clearInterval(poll), done()), 20);
});
window.__zrDeliver = deliver;
// The page's policy as a page meets it: a remote script, an inline one and
// eval are refused, each with a violation report.
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective || e.violatedDirective));
window.__zrPolicyProbe = 0;
const remote = document.createElement('script');
remote.src = 'http://127.0.0.1:9/remote.js';
document.head.appendChild(remote);
const inline = document.createElement('script');
inline.textContent = 'window.__zrPolicyProbe = 1;';
document.head.appendChild(inline);
let evalRan = false;
try { evalRan = (0, eval)('true'); } catch (e) { evalRan = false; }
// Reports arrive as events after the refusals; a loaded machine is slow.
for (let waited = 0; violations.length < 3 && waited < 10000; waited += 50) {
  await new Promise((done) => setTimeout(done, 50));
}
const policy = {inlineRan: window.__zrPolicyProbe === 1, evalRan, violations};
const runs = Number(localStorage.getItem('zr-smoke-runs') || '0') + 1;
localStorage.setItem('zr-smoke-runs', String(runs));
// The window's own buttons, not the stepper's that ride in the bar below them.
const windowButtons = bar.querySelectorAll('[data-testid=window-buttons] button[aria-label]');
return JSON.stringify({
  launchOptions: JSON.stringify(replies[900104].value),
  titleBar: bar.textContent,
  windowButtons: [...windowButtons].map((b) => b.getAttribute('aria-label')),
  // Where to press, from the middle of the window's top edge: the column is
  // centred, so these hold whatever the window's width.
  targets: Object.fromEntries(
    [...windowButtons, bar.querySelector('[data-testid=title-bar-space]')]
      .filter(Boolean)
      .map((el) => {
        const r = el.getBoundingClientRect();
        const name = el.getAttribute('aria-label') || 'drag';
        return [name, {dx: Math.round(r.left + r.width / 2 - innerWidth / 2), y: Math.round(r.top + r.height / 2)}];
      })),
  rawJson: /[{]"/.test(document.body.innerText),
  title: document.title,
  route: location.pathname,
  origin: location.origin,
  storedRuns: runs,
  replies,
  policy,
});
)JS";

// Once the frame shows: while the version source drips, a plan is asked for,
// then the launch options; how long those took, whether the plan was still
// waiting when they came, and how many frames the page painted meanwhile.
constexpr const char* kDripProbe = R"JS(
const bar = document.querySelector('[data-testid=title-bar]');
if (!bar) return null;
const replies = {};
const sent = {};
const deliver = window.__zrDeliver;
window.__zrDeliver = (m) => (m && m.id >= 900200 ? (replies[m.id] = {m, at: performance.now()}) : deliver(m));
const token = window.__ZR_SHELL__.token;
const post = (o) => {
  sent[o.id] = performance.now();
  window.webkit.messageHandlers.zr.postMessage(JSON.stringify({...o, token}));
};
const until = (done) => new Promise((ok) => {
  const poll = setInterval(() => done() && (clearInterval(poll), ok()), 5);
});
post({id: 900201, cmd: 'load_settings', args: {}});
await until(() => replies[900201]);
const settings = replies[900201].m.value;
post({id: 900202, cmd: 'plan_install', args: {request: {action: 'install', settings}}});
post({id: 900203, cmd: 'get_launch_options', args: {}});
await until(() => replies[900203]);
const planPendingAtAnswer = !replies[900202];
let frames = 0;
const start = performance.now();
await new Promise((done) => {
  const frame = () => (++frames, performance.now() - start < 500 ? requestAnimationFrame(frame) : done());
  requestAnimationFrame(frame);
});
window.__zrDeliver = deliver;
return JSON.stringify({
  versionUrl: settings.remoteVersionUrl,
  answerMs: Math.round(replies[900203].at - sent[900203]),
  answerOk: replies[900203].m.ok === true,
  planPendingAtAnswer,
  planPendingAfterFrames: !replies[900202],
  framesIn500Ms: frames,
});
)JS";

constexpr const char* kCloseThroughPage = R"JS(
window.webkit.messageHandlers.zr.postMessage(JSON.stringify(
  {id: 900001, cmd: 'plugin:window|close', args: {label: 'main'}, token: window.__ZR_SHELL__.token}));
)JS";

constexpr int kPollMs = 50;
constexpr int kGiveUpMs = 120000;  // a loaded machine paints slowly
constexpr int kShrinkWaitMs = 400;

long rss_kib_of(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

struct SmokeRun {
  GtkShell* shell = nullptr;
  std::filesystem::path report_path;
  nlohmann::json milestones = nlohmann::json::object();  // ms since start

  void mark(const char* name) {
    milestones[name] = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - process_start())
                           .count();
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* run = static_cast<SmokeRun*>(data);
    if (event == WEBKIT_LOAD_STARTED) run->mark("loadStarted");
    if (event == WEBKIT_LOAD_COMMITTED) run->mark("loadCommitted");
    if (event == WEBKIT_LOAD_FINISHED) run->mark("loadFinished");
  }

  bool in_flight = false;
  bool done = false;
  int waited_ms = 0;

  static gboolean tick(gpointer data) {
    auto* run = static_cast<SmokeRun*>(data);
    if (run->done) return G_SOURCE_REMOVE;
    run->waited_ms += kPollMs;
    if (run->waited_ms > kGiveUpMs) {
      run->finish_failed("the page did not show its frame in time");
      return G_SOURCE_REMOVE;
    }
    if (run->in_flight || run->shell->view_ == nullptr) return G_SOURCE_CONTINUE;
    run->in_flight = true;
    webkit_web_view_call_async_javascript_function(run->shell->view_, run->drip ? kDripProbe : kProbe, -1,
                                                   nullptr, nullptr, nullptr, nullptr, &SmokeRun::probed,
                                                   run);
    return G_SOURCE_CONTINUE;
  }

  static void probed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<SmokeRun*>(data);
    run->in_flight = false;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error != nullptr) {
      g_error_free(error);  // the page is not there yet
      return;
    }
    if (value == nullptr || !jsc_value_is_string(value) || run->done) {
      if (value != nullptr) g_object_unref(value);
      return;
    }
    gchar* text = jsc_value_to_string(value);
    g_object_unref(value);
    const std::string answer = text != nullptr ? text : "{}";
    g_free(text);
    if (!run->milestones.contains("firstPaint")) run->mark("firstPaint");
    if (answer != "painted") run->finish(answer);
  }

  void finish(const std::string& page_json) {
    if (hold) return finish_holding(page_json);
    if (drip) return finish_drip(page_json);
    done = true;
    const auto elapsed = std::chrono::steady_clock::now() - process_start();
    nlohmann::json report;
    report["page"] = nlohmann::json::parse(page_json, nullptr, false);
    report["msToLaunchOptions"] = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    report["msToFirstPaint"] = milestones["firstPaint"];
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(shell->window_), &width, &height);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(shell->window_), &x, &y);
    report["window"] = {
        {"width", width},
        {"height", height},
        {"x", x},
        {"y", y},
        {"decorated", static_cast<bool>(gtk_window_get_decorated(GTK_WINDOW(shell->window_)))}};
    if (const auto area = shell->work_area_now()) {
      report["workArea"] = {{"x", area->x}, {"y", area->y}, {"width", area->width}, {"height", area->height}};
    }
    if (const auto monitor = shell->monitor_now()) {
      report["monitor"] = {
          {"width", monitor->width}, {"height", monitor->height}, {"scale", monitor->scale_factor}};
    }
    report["rssKib"] = process_tree_rss_kib();
    report["milestones"] = milestones;
    pending = std::move(report);
    // The smallest the window goes: ask for 1 x 1 and see where it stops.
    gtk_window_resize(GTK_WINDOW(shell->window_), 1, 1);
    g_timeout_add(kShrinkWaitMs, &SmokeRun::shrunk, this);
  }

  nlohmann::json pending;
  bool hold = false;
  bool drip = false;

  // The drip probe's report, then the window closes through the page.
  void finish_drip(const std::string& page_json) {
    done = true;
    write(nlohmann::json{{"page", nlohmann::json::parse(page_json, nullptr, false)}});
    webkit_web_view_evaluate_javascript(shell->view_, kCloseThroughPage, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // The report only; the window stays as it is for the test to drive.
  void finish_holding(const std::string& page_json) {
    done = true;
    nlohmann::json report;
    report["page"] = nlohmann::json::parse(page_json, nullptr, false);
    // Beside it, one "name dx y" line per control, for a shell script to read.
    std::ofstream targets(report_path.string() + ".targets", std::ios::trunc);
    if (report["page"].is_object() && report["page"]["targets"].is_object()) {
      for (const auto& [name, at] : report["page"]["targets"].items()) {
        targets << name << ' ' << at.value("dx", 0) << ' ' << at.value("y", 0) << '\n';
      }
    }
    targets.close();
    write(report);
  }

  static gboolean shrunk(gpointer data) {
    auto* run = static_cast<SmokeRun*>(data);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(run->shell->window_), &width, &height);
    run->pending["window"]["smallest"] = {{"width", width}, {"height", height}};
    run->write(run->pending);
    webkit_web_view_evaluate_javascript(run->shell->view_, kCloseThroughPage, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return G_SOURCE_REMOVE;
  }

  void finish_failed(const std::string& why) {
    done = true;
    write(nlohmann::json{{"error", why}});
    shell->run_failed_ = true;
    shell->run_error_ = why;
    shell->close();
  }

  void start(GtkShell& target, std::filesystem::path report, SmokeMode mode) {
    shell = &target;
    hold = mode == SmokeMode::hold;
    drip = mode == SmokeMode::drip;
    report_path = std::move(report);
    mark("windowShown");
    g_signal_connect(shell->view_, "load-changed", G_CALLBACK(&SmokeRun::load_changed), this);
    g_timeout_add(kPollMs, &SmokeRun::tick, this);
  }

  void write(const nlohmann::json& report) const {
    std::ofstream out(report_path, std::ios::trunc);
    out << report.dump(2) << "\n";
  }
};

void mark_process_start() { g_start = std::chrono::steady_clock::now(); }
std::chrono::steady_clock::time_point process_start() { return g_start; }

void start_smoke_run(GtkShell& shell, const std::filesystem::path& report, SmokeMode mode) {
  static SmokeRun run;  // lives until the process ends, as the timer may
  run.start(shell, report, mode);
}

long process_tree_rss_kib() {
  std::map<std::string, std::vector<std::string>> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = content.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(content.substr(close_paren + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    children[ppid].push_back(pid);
  }
  long total = 0;
  std::vector<std::string> todo{std::to_string(::getpid())};
  while (!todo.empty()) {
    const std::string pid = todo.back();
    todo.pop_back();
    total += rss_kib_of(pid);
    for (const auto& child : children[pid]) todo.push_back(child);
  }
  return total;
}

}  // namespace zr::shell::gtk
