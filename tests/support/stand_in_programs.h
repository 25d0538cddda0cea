#pragma once
// Stand-ins for programs of another system (explorer.exe, cmd.exe,
// powershell, the launchers): small shell scripts on a private PATH that
// record their argument vectors and answer as told. On Windows the stand-in is
// the test program itself, copied to the program's name, with its
// part written beside it (see run_as_stand_in).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace zr::testing {

#ifdef _WIN32
// What a stand-in program does, in this order: appends its arguments (one per
// line, then "--") to `record`; writes "<pid>\n<folder>\n<argument count>\n"
// to `note` (whole, through a rename); writes `output` and `error_output`;
// runs until the file `wait_for` exists (closing its streams first, giving up
// after two minutes); exits with `exit_code`.
struct StandIn {
  std::filesystem::path record;
  std::filesystem::path note;
  std::string output;
  std::string error_output;
  std::filesystem::path wait_for;
  int exit_code = 0;
};

// Puts a copy of the running test program at `program` ("<program>.exe" when it has no
// extension: Windows finds programs by theirs) acting as `behaviour`; answers
// the path written.
std::filesystem::path write_stand_in(const std::filesystem::path& program, const StandIn& behaviour);

// Called first by every test program: when it runs as a stand-in (its part
// stands beside it), acts that part and answers the exit code.
std::optional<int> run_as_stand_in();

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
