/*
 * Pins how argument lists become Windows command lines. Programs that split their own command line
 * get backslash quoting; batch files get text for cmd, and an error where quoting can't keep a
 * part intact.
 */
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace zr::platform {
namespace {

TEST(WindowsCommandLine, QuotesSoTheProgramGetsTheSameArguments) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  // Backslashes double only where they run up to a quote, the closing one included: the last
  // backslash of `C:\Program Files\` becomes two, while `back\slash` stays as it is.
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

TEST(WindowsCommandLine, BatchFilesGetEveryPartQuotedForCmd) {
  // With /s, cmd strips the first and last quote after /c, so the extra outer pair leaves the
  // inner quoting whole.
  auto line = batch_command_line({"C:\\Games\\My Launcher\\start.bat", "a&b", "", "dir\\", "(x) ^ <y>"});
  ASSERT_TRUE(line.ok()) << line.error();
  EXPECT_EQ(
      line.value(),
      "/d /v:off /s /c \"\"C:\\Games\\My Launcher\\start.bat\" \"a&b\" \"\" \"dir\\\\\" \"(x) ^ <y>\"\"");
  // Quotes don't stop cmd from expanding percent signs, so such parts are refused, not escaped.
  for (const char* unsafe : {"%PATH%", "a\"b", "!x!", "a\rb", "a\nb"}) {
    EXPECT_FALSE(batch_command_line({"start.bat", unsafe}).ok()) << unsafe;
  }
  // The explicit length keeps the NUL in the string; a plain literal would end at `a`.
  EXPECT_FALSE(batch_command_line({std::string("start.bat"), std::string("a\0b", 3)}).ok());
  EXPECT_FALSE(batch_command_line({"C:\\100%\\start.bat"}).ok());
  EXPECT_FALSE(batch_command_line({}).ok());
  EXPECT_TRUE(is_batch_program("C:\\x\\RUN.CMD"));
  EXPECT_TRUE(is_batch_program("start.bat"));
  EXPECT_FALSE(is_batch_program("start.exe"));
  EXPECT_FALSE(is_batch_program("bat"));
}

}  // namespace
}  // namespace zr::platform
