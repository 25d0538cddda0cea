#pragma once
// The Content-Security-Policy the window serves its page with. The page holds
// the command channel, so only its own scripts may run: no inline script, no
// eval, nothing from elsewhere. Styles allow inline ones, since the interface's
// motion and select components add style elements at run time; images allow
// data: URLs, which the built style sheet uses.
#include <string_view>

namespace zr::shell {

inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace zr::shell
