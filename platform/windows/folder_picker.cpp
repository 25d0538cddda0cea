#include "platform/folder_picker.h"

#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <objbase.h>
#include <shobjidl.h>

#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

// Releases a COM interface on scope exit.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  void** out() { return reinterpret_cast<void**>(&p); }
};

std::optional<std::string> run_dialog(const std::string& start_folder) {
  Com<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              dialog.out()))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog.p->GetOptions(&options)) ||
      FAILED(dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return std::nullopt;
  }
  if (!start_folder.empty()) {
    // A start folder the shell cannot resolve is skipped: the dialog then
    // opens where the system chooses.
    Com<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(win::widen(start_folder).c_str(), nullptr, IID_IShellItem,
                                              folder.out()))) {
      dialog.p->SetFolder(folder.p);
    }
  }
  // Cancelling is a failure of Show too (ERROR_CANCELLED).
  if (FAILED(dialog.p->Show(nullptr))) return std::nullopt;
  Com<IShellItem> chosen;
  if (FAILED(dialog.p->GetResult(&chosen.p)) || !chosen.p) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string text = win::narrow(path);
  CoTaskMemFree(path);
  return text;
}

}  // namespace

std::optional<std::string> show_folder_picker(const std::string& start_folder) {
  // Fails with RPC_E_CHANGED_MODE on a thread that is multithreaded already;
  // S_FALSE (already apartment-threaded) counts and is balanced below.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return std::nullopt;
  std::optional<std::string> chosen = run_dialog(start_folder);
  CoUninitialize();
  return chosen;
}

}  // namespace zr::platform
