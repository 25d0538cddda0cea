#pragma once
// Stand-ins for programs of another system (explorer.exe, cmd.exe,
// powershell, the launchers, Java, an installer) and the other child processes
// the tests need. On Linux they are small shell scripts on a private PATH that
// record their argument vectors and answer as told.
//
// Windows has no shell to write them in, so there the child is the test
// program itself, started in a role: the variable ZR_TEST_ROLE, set to
// "<role>" or "<role>:<argument>", names an entry of the role table
// (stand_in_programs.cpp, and the roles a test program adds with add_role),
// which main() runs instead of the tests, before gtest starts, ending with the
// role's exit code. A variable rather than an argument names the role: the
// program under test chooses the arguments of the programs it starts, and the
// elevation prompt passes on this process's environment but no changes made
// for the child.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace zr::testing {

#ifdef _WIN32
inline constexpr char kRoleVariable[] = "ZR_TEST_ROLE";

// What a role is given.
struct RoleCall {
  std::string argument;                // what follows "<role>:" in the variable, else empty
  std::vector<std::string> arguments;  // the program's arguments after its own path (UTF-8)
};

// A role: its name and the function it runs; the function's answer is the exit code.
struct Role {
  const char* name;
  int (*run)(const RoleCall& call);
};

// Adds a role that needs the test program's own code to the table (the shared
// roles need none: see stand_in_programs.cpp). For a namespace-scope
// initialiser: `const bool kAdded = add_role({"name", function});` answers true.
bool add_role(Role role);

// The test program's own path, as the system started it (no long-path prefix).
std::filesystem::path test_program();

// The value of kRoleVariable that names `role` (with `argument`).
std::string role_value(std::string_view role, std::string_view argument = {});

// How a test starts the test program as its child in `role`: `argv` is the
// program and `arguments`, and `variable` goes into the child's environment.
struct RoleStart {
  std::vector<std::string> argv;
  std::pair<std::string, std::optional<std::string>> variable;
};
RoleStart role_start(std::string_view role, std::vector<std::string> arguments = {},
                     std::string_view argument = {});

// Called first by main(): when kRoleVariable names a role, runs it and answers
// its exit code (an unknown role says so on stderr and answers 97).
std::optional<int> run_role();

// The role "stand-in": what a copy of the test program does in place of
// another program, in this order: appends its arguments (one per line, then
// "--"; with `record_program` its own path first) to `record`; writes
// "<pid>\n<folder>\n<argument count>\n" to `note` (whole, through a rename);
// writes `output` and `error_output`; runs until the file `wait_for` exists
// (closing its streams first, giving up after two minutes); exits with
// `exit_code`.
struct StandIn {
  std::filesystem::path record;
  std::filesystem::path note;
  std::string output;
  std::string error_output;
  std::filesystem::path wait_for;
  int exit_code = 0;
  bool record_program = false;
};

// Puts a copy of the running test program at `program` ("<program>.exe" when
// it has no extension: Windows finds programs by theirs); answers the path written.
std::filesystem::path copy_test_program(const std::filesystem::path& program);

// Puts a copy of the running test program at `program` acting as `behaviour`,
// its part written beside it ("<program>.stand-in"), and names the role
// "stand-in" in this process's environment, which the program under test
// passes on to the copy; answers the path written.
std::filesystem::path write_stand_in(const std::filesystem::path& program, const StandIn& behaviour);

// Writes `behaviour` to the file `part`: a copy with no part beside it, started
// in the role "stand-in:<part>", acts it. For a copy that the program under
// test moves (extracts into its work folder), where a part beside it would be
// one more file the program sees.
void write_stand_in_part(const std::filesystem::path& part, const StandIn& behaviour);

// The Windows form of the recording script below.
inline void write_recording_script(const std::filesystem::path& path, const std::filesystem::path& record,
                                   std::string_view output = "", int exit_code = 0) {
  write_stand_in(path, StandIn{record, {}, std::string(output), {}, {}, exit_code});
}
#else
// Writes an executable /bin/sh script at `path` running `body`, with the
// system's PATH (the tests give the program under test a private one).
inline void write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + std::string(body));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A script that appends its arguments (one per line, then "--") to `record`,
// writes `output` to stdout and exits with `exit_code`.
inline void write_recording_script(const std::filesystem::path& path, const std::filesystem::path& record,
                                   std::string_view output = "", int exit_code = 0) {
  std::string body = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record.string() + "'\n";
  body += "echo -- >> '" + record.string() + "'\n";
  if (!output.empty()) body += "printf '%s' '" + std::string(output) + "'\n";
  body += "exit " + std::to_string(exit_code) + "\n";
  write_script(path, body);
}
#endif

// The recorded calls: each one's argument vector.
inline std::vector<std::vector<std::string>> recorded_calls(const std::filesystem::path& record) {
  std::vector<std::vector<std::string>> calls;
  if (!std::filesystem::exists(record)) return calls;
  std::vector<std::string> current;
  const std::string text = read_file(record);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "--") {
      calls.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(std::move(line));
    }
  }
  return calls;
}

}  // namespace zr::testing
