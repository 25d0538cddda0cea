/*
 * Checks the decision on where the window may navigate, given the target address, the app's own
 * origin and whether a link caused it. The app's pages are allowed, https links open externally,
 * and the other tested targets are refused.
 */
#include "shell/common/navigation.h"

#include <gtest/gtest.h>

namespace zr::shell {
namespace {

TEST(Navigation, Verdicts) {
  using V = NavigationVerdict;
  constexpr std::string_view kApp = "app://localhost";
  struct Case {
    const char* uri;
    // Matters for https: the same address opens externally with true and is refused with false.
    bool link;
    V verdict;
  } cases[] = {
      {"app://localhost/", false, V::allow},
      {"app://localhost", false, V::allow},
      {"app://localhost/install?x=1", false, V::allow},
      {"app://localhost/#top", true, V::allow},
      {"app://localhost.evil/", false, V::refuse},
      {"app://localhost:8080/", false, V::refuse},
      {"https://example.org/page", true, V::open_external},
      {"HTTPS://example.org/", true, V::open_external},
      {"https://example.org/page", false, V::refuse},  // a script redirect, not a link
      {"https://", true, V::refuse},
      {"http://example.org/", true, V::refuse},
      {"file:///home/player/modpack.zip", false, V::refuse},  // a dropped file
      {"file:///home/player/modpack.zip", true, V::refuse},
      {"javascript:alert(1)", true, V::refuse},
      {"data:text/html,hi", true, V::refuse},
      {"about:blank", false, V::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_navigation(c.uri, kApp, c.link), c.verdict) << c.uri;
  }
}

}  // namespace
}  // namespace zr::shell
