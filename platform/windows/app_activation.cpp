/*
 * Starts a packaged app by its id through the COM activation manager, setting up COM for the call
 * and turning a failed HRESULT into a message.
 */
#include "platform/app_activation.h"

#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <objbase.h>
#include <shobjidl.h>

#include "platform/windows/wide.h"

namespace zr::platform {

Status activate_packaged_app(std::string_view app_id) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Only a successful init, S_FALSE included, may be balanced by CoUninitialize. It fails when the
  // thread already runs COM in another mode, which still serves the calls below.
  const bool uninit = SUCCEEDED(init);
  IApplicationActivationManager* manager = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ApplicationActivationManager, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IApplicationActivationManager, reinterpret_cast<void**>(&manager));
  if (SUCCEEDED(hr)) {
    const std::wstring id = win::widen(app_id);
    DWORD pid = 0;
    hr = manager->ActivateApplication(id.c_str(), nullptr, AO_NONE, &pid);
    manager->Release();
  }
  if (uninit) CoUninitialize();
  if (FAILED(hr))
    return fail("The packaged app could not be started: " + win::last_error_text(static_cast<DWORD>(hr)));
  return {};
}

}  // namespace zr::platform
