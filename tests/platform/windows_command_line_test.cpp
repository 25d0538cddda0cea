#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace zr::platform {
namespace {

TEST(WindowsCommandLine, QuotesSoTheProgramGetsTheSameArguments) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"back\\slash", "back\\slash"},
      {"shell:AppsFolder\\Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft",
       "shell:AppsFolder\\Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
  EXPECT_EQ(windows_command_line({"cmd.exe", "/c", "start", "", "shell:AppsFolder\\X!Y"}),
            "cmd.exe /c start \"\" shell:AppsFolder\\X!Y");
}

}  // namespace
}  // namespace zr::platform
