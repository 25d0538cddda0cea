#pragma once
// What a shell does with a navigation of its web view: the application's own
// pages load, https links go to the system browser, everything else (other
// origins, dropped files, data and javascript URLs) is refused.
#include <string_view>

namespace zr::shell {

enum class NavigationVerdict { allow, open_external, refuse };

// `app_origin` is scheme and host without a trailing slash ("app://localhost").
// `from_user_link` is true for a link the user followed or a new-window request
// of the top frame; only those may open outside.
NavigationVerdict classify_navigation(std::string_view uri, std::string_view app_origin, bool from_user_link);

// True when `uri` lies under `app_origin` (same scheme, host and port).
bool is_app_uri(std::string_view uri, std::string_view app_origin);

}  // namespace zr::shell
