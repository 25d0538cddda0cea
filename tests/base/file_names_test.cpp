/*
 * Checks two rules about file names on Windows, each with a list that must match and a list of
 * near misses that must not: names reserved for devices, and names that end in a dot or space.
 */
#include "base/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace zr::base {
namespace {

TEST(ReservedWindowsName, DevicesInEveryDisguise) {
  // Letter case, an extension and trailing dots or spaces do not hide a device. The escaped bytes
  // are the superscript digits one to three, which count as port numbers.
  const char* reserved[] = {
      "CON",         "con",       "Prn",   "AUX",     "nul",         "NUL.txt",     "nul.tar.gz",
      "Con.",        "CON...",    "con  ", "AUX . .", "COM1",        "com9",        "LPT1",
      "lpt5.log",    "COM1 .log", "NUL ",  "CONIN$",  "conout$.txt", "COM\xC2\xB9", "lpt\xC2\xB2.txt",
      "COM\xC2\xB3",
  };
  for (const char* name : reserved) EXPECT_TRUE(is_reserved_windows_name(name)) << name;
  const char* allowed[] = {
      "",
      ".",
      "..",
      "CONFIG",
      "config.txt",
      "console",
      "NULL",
      "nul_",
      "_nul",
      "AUXILIARY",
      "prn2",
      "COM",
      "COM0",
      "COM10",
      "LPT0",
      "lpt10.log",
      "COMA",
      ("COM\xC2\xB9"
       "0"),  // split so the escape ends before the digit
      "COM\xC2\xB4",
      ".nul",
      "a.CON",
      "my con",
      "CON\xC2\xA0",
      "mods",
      "servers.dat",
      "\xD0\xA1ON",  // a Cyrillic Es, not a C
  };
  for (const char* name : allowed) EXPECT_FALSE(is_reserved_windows_name(name)) << name;
}

TEST(WindowsNameChanges, TrailingDotOrSpace) {
  // "." and ".." are exempt although they end in a dot, but "..." and ".. " are not.
  for (const char* name : {"a.jar.", "a.jar ", ".. ", "...", "... ", " ", "a. ", "mods."})
    EXPECT_TRUE(ends_in_dot_or_space(name)) << name;
  for (const char* name : {"", ".", "..", "a.jar", ".hidden", " lead", "a .jar", "a\xC2\xA0"})
    EXPECT_FALSE(ends_in_dot_or_space(name)) << name;
}

}  // namespace
}  // namespace zr::base
