#pragma once
// Child processes of the engine tests. On Linux they are sleep and true;
// Windows has neither, so there the test program itself is the child, in the
// roles "sleep" and "exit" of stand_in_programs.h.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/stand_in_programs.h"
#include "tests/support/test_support.h"

namespace zr::engine::testing {

#ifdef _WIN32
// Starts the test program in `role`.
inline Result<platform::ChildProcess> start_in_role(const char* role,
                                                    std::vector<std::string> arguments = {}) {
  auto start = zr::testing::role_start(role, std::move(arguments));
  platform::ProcessOptions options;
  options.environment.push_back(start.variable);
  return platform::ChildProcess::start(start.argv, options);
}
#endif

// A child that runs until it is killed (or ten minutes pass).
inline Result<platform::ChildProcess> start_sleeping_child() {
#ifdef _WIN32
  return start_in_role("sleep");
#else
  return platform::ChildProcess::start({"sleep", "60"});
#endif
}

// A child that ends at once, successfully.
inline Result<platform::ChildProcess> start_ending_child() {
#ifdef _WIN32
  return start_in_role("exit");
#else
  return platform::ChildProcess::start({"true"});
#endif
}

}  // namespace zr::engine::testing
