#include "shell/common/navigation.h"

#include "base/text.h"

namespace zr::shell {

bool is_app_uri(std::string_view uri, std::string_view app_origin) {
  if (app_origin.empty() || !uri.starts_with(app_origin)) return false;
  const std::string_view rest = uri.substr(app_origin.size());
  // "app://localhost.evil/" or "app://localhost:81/" are other origins.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict classify_navigation(std::string_view uri, std::string_view app_origin,
                                      bool from_user_link) {
  if (is_app_uri(uri, app_origin)) return NavigationVerdict::allow;
  // Scheme names are case-insensitive; the host must follow "https://".
  if (from_user_link && uri.size() > 8 && base::ascii_iequals(uri.substr(0, 8), "https://")) {
    return NavigationVerdict::open_external;
  }
  return NavigationVerdict::refuse;
}

}  // namespace zr::shell
