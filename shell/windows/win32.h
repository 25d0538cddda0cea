#pragma once
// The Windows headers of the window host, included the same way everywhere.
#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <objbase.h>

#include <string>
#include <string_view>

#include "base/text.h"

namespace zr::shell::windows {

// UTF-8 text for the wide calls of the window and the browser.
inline std::wstring widen(std::string_view text) { return base::path_from_utf8(text).native(); }

}  // namespace zr::shell::windows
