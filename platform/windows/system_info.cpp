/*
 * Answers hardware questions from Windows itself: the processor's name from the registry, graphics
 * adapters from DXGI, memory size and processor count from system calls. The functions share no
 * state and can be called in any order. Failures come back as the system's error text, except for
 * the processor count, which is a bare number.
 */
#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <dxgi.h>

#include "platform/windows/wide.h"
#include "platform/windows_system_info.h"

namespace zr::platform {

Result<std::string> registry_processor_name() {
  const wchar_t* key = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
  DWORD size = 0;
  LSTATUS rc =
      RegGetValueW(HKEY_LOCAL_MACHINE, key, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (rc != ERROR_SUCCESS) return fail(win::last_error_text(static_cast<DWORD>(rc)));
  // The first call only measured, in bytes: 40 bytes make 20 characters, so 21 are allocated and
  // 42 bytes offered to the second call.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  rc = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, value.data(),
                    &size);
  if (rc != ERROR_SUCCESS) return fail(win::last_error_text(static_cast<DWORD>(rc)));
  // Cuts at the first null, or the spare characters would end up in the name.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return win::narrow(value);
}

Result<std::vector<WindowsAdapter>> dxgi_adapters() {
  // Loaded when asked for, so a program using the platform layer starts on a
  // machine whose graphics stack is missing or broken.
  HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
  if (dxgi == nullptr) return fail(win::last_error_text());
  using Create = HRESULT(WINAPI*)(REFIID, void**);
  auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
  if (create == nullptr) return fail(win::last_error_text());
  IDXGIFactory1* factory = nullptr;
  HRESULT hr = create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || factory == nullptr) return fail(win::last_error_text(static_cast<DWORD>(hr)));
  std::vector<WindowsAdapter> out;
  for (UINT i = 0;; ++i) {
    IDXGIAdapter1* adapter = nullptr;
    // The null test also ends the loop when another error yields no adapter.
    if (factory->EnumAdapters1(i, &adapter) == DXGI_ERROR_NOT_FOUND || adapter == nullptr) break;
    DXGI_ADAPTER_DESC1 desc{};
    // An adapter that can't be described is left out of the list but still released.
    if (SUCCEEDED(adapter->GetDesc1(&desc))) {
      WindowsAdapter a;
      a.name = win::narrow(std::wstring_view(desc.Description, wcsnlen(desc.Description, 128)));
      a.dedicated_video_memory = desc.DedicatedVideoMemory;
      a.vendor_id = desc.VendorId;
      a.device_id = desc.DeviceId;
      a.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
      out.push_back(std::move(a));
    }
    adapter->Release();
  }
  factory->Release();
  return out;
}

Result<std::uint64_t> total_physical_memory() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return fail(win::last_error_text());
  return static_cast<std::uint64_t>(status.ullTotalPhys);
}

// Counts across processor groups, since a single group holds at most 64.
std::uint64_t logical_processor_count() { return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); }

}  // namespace zr::platform
