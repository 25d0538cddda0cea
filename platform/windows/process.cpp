#include "platform/process.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/exec_lookup.h"
#include "platform/windows/wide.h"
#include "platform/windows_command_line.h"

// After windows.h, which wide.h includes.
#include <objbase.h>
#include <shellapi.h>

namespace zr::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// ERROR_ELEVATION_REQUIRED: the program's manifest asks for administrator rights.
constexpr DWORD kElevationRequired = 740;

// Windows names are case-insensitive: PATH and Path are one variable.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_LESS_THAN;
  }
};

// The child's environment block: ours with the options' changes applied.
std::wstring environment_block(const ProcessOptions& options) {
  std::map<std::wstring, std::wstring, NoCase> vars;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = env; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\dir" start with '=' and keep the drives' folders.
      const auto eq = text.find(L'=', 1);
      if (eq == std::wstring_view::npos) continue;
      vars.emplace(std::wstring(text.substr(0, eq)), std::wstring(text.substr(eq + 1)));
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : options.environment) {
    if (value)
      vars.insert_or_assign(win::widen(name), win::widen(*value));
    else
      vars.erase(win::widen(name));
  }
  std::wstring block;
  for (const auto& [name, value] : vars) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE open_null(bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

HANDLE inheritable_copy(HANDLE source) {
  HANDLE out = nullptr;
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &out, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return out;
}

// Our own standard handles are handed to a child only as the copies made for
// it: a program started for a query, or one it starts (a console host, wine's
// powershell), never holds the stream our caller reads to its end.
void keep_own_streams_private() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE h = GetStdHandle(which);
      if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
  });
}

// Inheritable handles exist only while one child is being started, so a child
// started at the same time on another thread never inherits another's pipe,
// also where the handle list below is not honoured (wine).
std::mutex& start_lock() {
  static std::mutex lock;
  return lock;
}

// A job that ends its processes when its last handle closes: a query child's,
// so nothing it starts outlives it, or us.
HANDLE make_query_job() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                         const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return fail(win::last_error_text(ERROR_FILE_NOT_FOUND));
  std::filesystem::path program = base::path_from_utf8(argv[0]);
  if (argv[0].find_first_of("/\\:") == std::string::npos) {
    auto found = find_executable(argv[0]);
    if (!found) return fail(win::last_error_text(ERROR_FILE_NOT_FOUND));
    program = *found;
  }
  if (program.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(program, ec);
    if (!ec) program = absolute;
  }
  // Windows would run a batch file through cmd.exe on a line cmd reads with its
  // own rules, where an argument could add a command: cmd.exe is started here
  // on a line quoted for it, or the start is refused.
  std::wstring command_line;
  if (is_batch_program(base::path_text(program))) {
    std::vector<std::string> batch_argv(argv);
    batch_argv[0] = base::path_text(program);
    auto batch_line = batch_command_line(batch_argv);
    if (!batch_line.ok()) return std::move(batch_line).take_failure();
    wchar_t system_dir[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return fail(win::last_error_text());
    program = std::filesystem::path(std::wstring(system_dir, length)) / L"cmd.exe";
    command_line = win::widen(quote_windows_argument(base::path_text(program)) + " " + batch_line.value());
  } else {
    command_line = win::widen(windows_command_line(argv));
  }

  // The child gets exactly its three standard handles and nothing else we
  // hold, so a pipe of a child started at the same time never leaks into it.
  keep_own_streams_private();
  std::lock_guard started_alone(start_lock());
  win::Handle in(open_null(false));
  win::Handle out, err, read_end;
  if (options.capture_output) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 0)) return fail(win::last_error_text());
    SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    read_end.reset(r);
    out.reset(w);
    err.reset(options.discard_stderr ? open_null(true) : inheritable_copy(w));
  } else if (options.discard_output) {
    out.reset(open_null(true));
    err.reset(open_null(true));
  } else {
    out.reset(inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE)));
    err.reset(options.discard_stderr ? open_null(true) : inheritable_copy(GetStdHandle(STD_ERROR_HANDLE)));
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.valid() ? in.h : nullptr;
  si.StartupInfo.hStdOutput = out.valid() ? out.h : nullptr;
  si.StartupInfo.hStdError = err.valid() ? err.h : nullptr;
  std::vector<HANDLE> handles;
  for (HANDLE h : {si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError}) {
    if (h != nullptr && std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
  }
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  bool have_list = !handles.empty() && InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  if (have_list && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                              handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    have_list = false;
  }
  if (have_list) si.lpAttributeList = list;

  std::wstring environment = environment_block(options);
  // Console programs (java, the launchers' helpers) open no window of their own;
  // a program meant to outlive us is started detached from our console.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
  flags |= options.new_session ? (DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP) : CREATE_NO_WINDOW;
  // A query child starts suspended, to be in its job before it can start anything.
  win::Handle job(options.capture_output && !options.new_session ? make_query_job() : nullptr);
  if (job.valid()) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(
      program.c_str(), command_line.data(), nullptr, nullptr, !handles.empty(), flags, environment.data(),
      options.working_dir.empty() ? nullptr : options.working_dir.c_str(), &si.StartupInfo, &pi);
  const DWORD start_error = GetLastError();
  if (have_list) DeleteProcThreadAttributeList(list);
  if (!started && start_error == kElevationRequired && options.elevate_when_required) {
    std::vector<std::string> elevated(argv);
    elevated[0] = base::path_text(program);
    return start_elevated(elevated, options);
  }
  if (!started) return fail(win::last_error_text(start_error));
  if (job.valid()) {
    // Outside a job (a system that refuses nesting) the child still runs, as before.
    if (!AssignProcessToJobObject(job.h, pi.hProcess)) job.reset(nullptr);
    ResumeThread(pi.hThread);
  }
  CloseHandle(pi.hThread);
  ChildProcess child;
  child.group_ = job.valid() ? static_cast<int>(reinterpret_cast<std::intptr_t>(job.release())) : -1;
  child.pid_ = static_cast<pid_t>(pi.dwProcessId);
  child.pid_fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(pi.hProcess));
  child.output_fd_ =
      read_end.valid() ? static_cast<int>(reinterpret_cast<std::intptr_t>(read_end.release())) : -1;
  return child;
}

Result<ChildProcess> ChildProcess::start_elevated(const std::vector<std::string>& argv,
                                                  const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return fail(win::last_error_text(ERROR_FILE_NOT_FOUND));
  const std::wstring file = base::path_from_utf8(argv[0]).native();
  const std::wstring parameters = win::widen(windows_command_line({argv.begin() + 1, argv.end()}));
  const std::wstring folder = options.working_dir.native();
  // The shell may hand the start to its extensions, which want COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&info);
  const DWORD start_error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return fail(win::last_error_text(start_error));  // ERROR_CANCELLED: the prompt was declined
  if (info.hProcess == nullptr) return fail(win::last_error_text(ERROR_INVALID_HANDLE));
  ChildProcess child;
  child.pid_ = static_cast<pid_t>(GetProcessId(info.hProcess));
  child.pid_fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(info.hProcess));
  return child;
}

namespace {

// Handles are kept in the int members of the shared header: Windows handle
// values fit in 32 bits by design, so they travel through an int unharmed.
HANDLE as_handle(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      pid_fd_(std::exchange(other.pid_fd_, -1)),
      group_(std::exchange(other.group_, -1)),
      status_(other.status_),
      output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess old(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
    output_fd_ = std::exchange(other.output_fd_, -1);
    pid_fd_ = std::exchange(other.pid_fd_, -1);
    group_ = std::exchange(other.group_, -1);
    status_ = other.status_;
    output_ = std::move(other.output_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_fd_ >= 0 && !status_) {
    TerminateProcess(as_handle(pid_fd_), 1);
    WaitForSingleObject(as_handle(pid_fd_), INFINITE);
  }
  close_fds();
}

void ChildProcess::close_fds() {
  if (output_fd_ >= 0) CloseHandle(as_handle(std::exchange(output_fd_, -1)));
  if (pid_fd_ >= 0) CloseHandle(as_handle(std::exchange(pid_fd_, -1)));
  // The last handle of a query's job: what the child left running ends now.
  if (group_ >= 0) CloseHandle(as_handle(std::exchange(group_, -1)));
}

// Reads what the pipe holds now, without blocking; the pipe is closed at its end.
void ChildProcess::drain_output(int) {
  while (output_fd_ >= 0) {
    DWORD available = 0;
    if (!PeekNamedPipe(as_handle(output_fd_), nullptr, 0, nullptr, &available, nullptr)) {
      CloseHandle(as_handle(std::exchange(output_fd_, -1)));
      return;
    }
    if (available == 0) return;
    char buffer[16384];
    DWORD n = 0;
    if (!ReadFile(as_handle(output_fd_), buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) ||
        n == 0) {
      CloseHandle(as_handle(std::exchange(output_fd_, -1)));
      return;
    }
    output_.append(buffer, n);
  }
}

Result<std::optional<ExitStatus>> ChildProcess::poll() { return wait_for(std::chrono::milliseconds(0)); }

Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  if (status_) return std::optional<ExitStatus>(*status_);
  if (pid_fd_ < 0) return fail(win::last_error_text(ERROR_INVALID_HANDLE));
  const auto deadline = SteadyClock::now() + timeout;
  while (true) {
    drain_output(0);
    const auto now = SteadyClock::now();
    const auto left = now >= deadline
                          ? 0
                          : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    // A pipe cannot be waited on together with the process: a short step keeps the pipe from filling.
    const DWORD step = output_fd_ >= 0 ? static_cast<DWORD>(std::min<long long>(left, 10))
                                       : static_cast<DWORD>(std::min<long long>(left, 1000));
    const DWORD waited = WaitForSingleObject(as_handle(pid_fd_), step);
    if (waited == WAIT_FAILED) return fail(win::last_error_text());
    if (waited == WAIT_OBJECT_0) {
      DWORD code = 0;
      if (!GetExitCodeProcess(as_handle(pid_fd_), &code)) return fail(win::last_error_text());
      status_ = ExitStatus{static_cast<int>(code), 0};
      // What the child wrote is in the pipe now; a grandchild that keeps it open must not hold us up.
      drain_output(0);
      if (output_fd_ >= 0) CloseHandle(as_handle(std::exchange(output_fd_, -1)));
      // Nor outlive the query: the job ends whatever the child left running.
      if (group_ >= 0) CloseHandle(as_handle(std::exchange(group_, -1)));
      return std::optional<ExitStatus>(*status_);
    }
    if (left == 0) return std::optional<ExitStatus>();
  }
}

Result<ExitStatus> ChildProcess::wait() {
  while (true) {
    auto done = wait_for(std::chrono::hours(1));
    if (!done.ok()) return std::move(done).take_failure();
    const std::optional<ExitStatus> ended = done.value();
    if (ended) return *ended;
  }
}

Status ChildProcess::kill() {
  if (status_ || pid_fd_ < 0) return {};
  if (!TerminateProcess(as_handle(pid_fd_), 1)) {
    const DWORD err = GetLastError();
    // Access is denied once the process is on its way out.
    if (WaitForSingleObject(as_handle(pid_fd_), 0) != WAIT_OBJECT_0) return fail(win::last_error_text(err));
  }
  return {};
}

// Windows leaves no zombie behind: letting go of the handles is all.
void ChildProcess::detach() {
  close_fds();
  pid_ = -1;
}

Result<pid_t> start_detached(const std::vector<std::string>& argv, ProcessOptions options) {
  options.new_session = true;
  options.capture_output = false;
  auto child = ChildProcess::start(argv, options);
  if (!child.ok()) return fail(child.error());
  ChildProcess started = std::move(child.value());
  const pid_t pid = started.pid();
  started.detach();
  return pid;
}

}  // namespace zr::platform
