// The role table of the test programs on Windows, and the stand-ins that act
// a part written for them.
#include "tests/support/stand_in_programs.h"

#include "platform/windows/windows_api.h"
// After windows.h: it needs its types.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace zr::testing {

namespace {

constexpr DWORD kTenMinutes = 600000;

// The path the system started this program from, as it gives it.
std::wstring module_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

std::optional<std::wstring> variable(const std::wstring& name) {
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
  return value;
}

void write_handle(HANDLE to, std::string_view bytes) {
  DWORD n = 0;
  if (!bytes.empty()) WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
}

std::string argument(const RoleCall& call, std::size_t i) {
  return i < call.arguments.size() ? call.arguments[i] : std::string();
}

// ---- the stand-in's part: one "<key> <hex of the value>" line per field ----

const wchar_t kPartSuffix[] = L".stand-in";

std::string to_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

constexpr const char* kPartKeys[] = {"record", "note", "out", "err", "wait", "exit", "self"};

std::string part_text(const StandIn& behaviour) {
  const std::string values[] = {utf8_of_wide(behaviour.record.c_str()),
                                utf8_of_wide(behaviour.note.c_str()),
                                behaviour.output,
                                behaviour.error_output,
                                utf8_of_wide(behaviour.wait_for.c_str()),
                                std::to_string(behaviour.exit_code),
                                behaviour.record_program ? "1" : ""};
  std::string text;
  for (std::size_t i = 0; i < std::size(kPartKeys); ++i)
    text += std::string(kPartKeys[i]) + " " + to_hex(values[i]) + "\n";
  return text;
}

int stand_in(const RoleCall& call) {
  std::wstring part = module_path() + kPartSuffix;
  if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) part = wide_of_utf8(call.argument);
  if (part.empty() || GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) {
    write_handle(GetStdHandle(STD_ERROR_HANDLE), "stand-in: no part beside this program, and none named\n");
    return 97;
  }
  std::string fields[std::size(kPartKeys)];
  const std::string text = read_file(std::filesystem::path(part));
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    for (std::size_t i = 0; i < std::size(kPartKeys); ++i) {
      if (line.substr(0, space) == kPartKeys[i]) fields[i] = from_hex(line.substr(space + 1));
    }
  }
  const auto& [record, note, output, error_output, wait, exit_code, record_program] = fields;
  if (!record.empty()) {
    std::string lines;
    if (!record_program.empty()) lines += utf8_of_wide(test_program().c_str()) + "\n";
    for (const auto& arg : call.arguments) lines += arg + "\n";
    lines += "--\n";
    HANDLE file =
        CreateFileW(wide_of_utf8(record).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      write_handle(file, lines);
      CloseHandle(file);
    }
  }
  if (!note.empty()) {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    const std::wstring target = wide_of_utf8(note);
    write_file(target + L".tmp", std::to_string(GetCurrentProcessId()) + "\n" + utf8_of_wide(folder.c_str()) +
                                     "\n" + std::to_string(call.arguments.size()) + "\n");
    MoveFileExW((target + L".tmp").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  write_handle(GetStdHandle(STD_OUTPUT_HANDLE), output);
  write_handle(GetStdHandle(STD_ERROR_HANDLE), error_output);
  if (!wait.empty()) {
    // A long-running stand-in lets go of its streams, so a test that fails
    // before releasing it never holds up whoever reads the test's output; and
    // it gives up after two minutes.
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
    const std::wstring until = wide_of_utf8(wait);
    for (int i = 0; i < 6000 && GetFileAttributesW(until.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
  }
  return std::atoi(exit_code.c_str());
}

// ---- the other shared roles ----

// Runs until it is killed (or ten minutes pass): a live process of another program.
int sleep_for_ten_minutes(const RoleCall&) {
  Sleep(kTenMinutes);
  return 0;
}

// Ends at once with the code its first argument gives (0 without one).
int exit_with_code(const RoleCall& call) { return std::atoi(argument(call, 0).c_str()); }

// Writes each argument followed by '|' to stdout.
int echo_arguments(const RoleCall& call) {
  std::string out;
  for (const auto& arg : call.arguments) out += arg + "|";
  write_handle(GetStdHandle(STD_OUTPUT_HANDLE), out);
  return 0;
}

// Writes its working folder, then the value of each variable its arguments
// name (or "unset"), a line each, to stdout, and "err\n" to stderr.
int echo_environment(const RoleCall& call) {
  std::wstring folder(32768, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  std::string out = utf8_of_wide(folder.c_str()) + "\n";
  for (const auto& name : call.arguments) {
    const auto value = variable(wide_of_utf8(name));
    out += (value ? utf8_of_wide(value->c_str()) : "unset") + "\n";
  }
  write_handle(GetStdHandle(STD_OUTPUT_HANDLE), out);
  write_handle(GetStdHandle(STD_ERROR_HANDLE), "err\n");
  return 0;
}

// Writes as many zero bytes as its first argument says to stdout.
int write_zeros(const RoleCall& call) {
  write_handle(GetStdHandle(STD_OUTPUT_HANDLE), std::string(std::stoul(argument(call, 0)), '\0'));
  return 0;
}

// Keeps the file its first argument names open for reading, sharing only what
// the second (FILE_SHARE_* flags) allows, until it is killed; 2 when it cannot
// open it.
int hold_file(const RoleCall& call) {
  const std::wstring path = wide_of_utf8(argument(call, 0));
  const auto share = static_cast<DWORD>(std::stoul(argument(call, 1)));
  // Retried: the test's own probe may have the file open for writing at that moment.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 1000 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Sleep(5);
  }
  if (file == INVALID_HANDLE_VALUE) return 2;
  Sleep(kTenMinutes);
  return 0;
}

// The role table: the roles every test program has, then those a test
// program adds.
std::vector<Role>& roles() {
  static std::vector<Role> table = {
      {"stand-in", stand_in},
      {"sleep", sleep_for_ten_minutes},
      {"exit", exit_with_code},
      {"echo-arguments", echo_arguments},
      {"echo-environment", echo_environment},
      {"zeros", write_zeros},
      {"hold-file", hold_file},
  };
  return table;
}

}  // namespace

bool add_role(Role role) {
  for (const Role& known : roles()) {
    if (std::string_view(known.name) == role.name) {
      std::fprintf(stderr, "the role %s is in the table twice\n", role.name);
      std::abort();
    }
  }
  roles().push_back(role);
  return true;
}

std::filesystem::path test_program() {
  std::wstring path = module_path();
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return std::filesystem::path(path);
}

std::string role_value(std::string_view role, std::string_view argument) {
  std::string value(role);
  if (!argument.empty()) value += ":" + std::string(argument);
  return value;
}

RoleStart role_start(std::string_view role, std::vector<std::string> arguments, std::string_view argument) {
  RoleStart start;
  start.argv.push_back(utf8_of_wide(test_program().c_str()));
  for (auto& arg : arguments) start.argv.push_back(std::move(arg));
  start.variable = {kRoleVariable, role_value(role, argument)};
  return start;
}

std::optional<int> run_role() {
  const auto value = variable(wide_of_utf8(kRoleVariable));
  if (!value || value->empty()) return std::nullopt;
  const std::string text = utf8_of_wide(value->c_str());
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  RoleCall call;
  if (colon != std::string::npos) call.argument = text.substr(colon + 1);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; i < argc; ++i) call.arguments.push_back(utf8_of_wide(argv[i]));
  LocalFree(argv);
  for (const Role& role : roles()) {
    if (name == role.name) return role.run(call);
  }
  write_handle(GetStdHandle(STD_ERROR_HANDLE), "no role \"" + name + "\" in this test program\n");
  return 97;
}

std::filesystem::path copy_test_program(const std::filesystem::path& program) {
  std::filesystem::path target = program;
  if (!target.has_extension()) target += ".exe";
  std::filesystem::create_directories(target.parent_path());
  // A copy, never a link: a test may write over the stand-in, and a link would
  // write into the test program. The one before may take a moment to let go.
  const std::wstring self = module_path();
  bool placed = false;
  for (int attempt = 0; attempt < 100 && !placed; ++attempt) {
    placed = CopyFileW(self.c_str(), target.c_str(), FALSE);
    if (!placed) Sleep(20);
  }
  if (!placed)
    throw std::runtime_error("cannot place a copy of the test program at " + utf8_of_wide(target.c_str()));
  return target;
}

std::filesystem::path write_stand_in(const std::filesystem::path& program, const StandIn& behaviour) {
  const std::filesystem::path target = copy_test_program(program);
  std::filesystem::path part = target;
  part += kPartSuffix;
  write_stand_in_part(part, behaviour);
  // Kept for the rest of the test program: the stand-in may be started by a
  // program the test starts later. A role named "stand-in:<part>" stays: a
  // part beside a copy comes first.
  const auto now = variable(wide_of_utf8(kRoleVariable));
  if (!now || utf8_of_wide(now->c_str()).rfind("stand-in", 0) != 0) set_env(kRoleVariable, "stand-in");
  return target;
}

void write_stand_in_part(const std::filesystem::path& part, const StandIn& behaviour) {
  write_file(part, part_text(behaviour));
}

}  // namespace zr::testing
