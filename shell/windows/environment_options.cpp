/*
 * Implements the options object that the WebView2 runtime queries when it creates an environment.
 * Setters copy the given text into the object and getters return a fresh allocation, so neither
 * side depends on the other's buffer. The object counts its own references and deletes itself at
 * zero; the function at the end hands the first reference to a ComPtr.
 */
#include "shell/windows/environment_options.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

namespace zr::shell::windows {

namespace {

// The runtime reads each text with get_, which hands out a copy it frees.
HRESULT copy_out(const std::wstring& text, bool set, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // An option that was never set, or was set to null, reads as success with a null text, distinct
  // from an empty string.
  if (!set) return S_OK;
  // The terminator is counted in: with a 2-byte wchar_t, "en" takes (2 + 1) * 2 = 6 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

// Destroyed by its own Release only: the interface has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because refs_ is gone once the object is deleted.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(arguments_, has_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    has_arguments_ = value != nullptr;
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return copy_out(language_, has_language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    has_language_ = value != nullptr;
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  // Passing true means a successful read never gives null: after a null put, the text reads back
  // as an empty string.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_, true, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = sso_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    sso_ = allow;
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;
  // Starts at 1 for the creator; adopt takes over that reference without AddRef, so the count
  // reaches zero when the last holder releases.
  std::atomic<ULONG> refs_{1};
  std::wstring arguments_;
  bool has_arguments_ = false;
  std::wstring language_;
  bool has_language_ = false;
  // The SDK's own default (its CORE_WEBVIEW_TARGET_PRODUCT_VERSION), passed in by the build.
  std::wstring target_ = ZR_WEBVIEW2_TARGET_VERSION;
  BOOL sso_ = FALSE;
};
#pragma GCC diagnostic pop

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace zr::shell::windows
