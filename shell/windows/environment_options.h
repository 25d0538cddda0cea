#pragma once
// The options the environment is created with: the SDK's defaults, with the
// browser version the SDK was built for as the compatible one.
#include "shell/windows/com_ptr.h"
#include "shell/windows/webview2_sdk.h"

namespace zr::shell::windows {

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace zr::shell::windows
