#pragma once
// A COM reference owner and event handlers made from lambdas, for the
// WebView2 interfaces (mingw has no __uuidof for them, so IIDs are passed by
// name: the SDK header defines IID_<interface> for each).
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

#include "shell/windows/win32.h"

namespace zr::shell::windows {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller owns.
  static ComPtr adopt(T* p) {
    ComPtr out;
    out.p_ = p;
    return out;
  }
  // Adds a reference of its own.
  static ComPtr share(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: drops what it held first.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

  // The same object as another interface; empty when it has none.
  template <class U>
  ComPtr<U> query(REFIID iid) const {
    ComPtr<U> out;
    if (p_ != nullptr && FAILED(p_->QueryInterface(iid, reinterpret_cast<void**>(out.put())))) out.reset();
    return out;
  }

 private:
  T* p_ = nullptr;
};

template <class I, class Signature>
class Handler;

// A COM object is destroyed by its own Release, never through an interface
// pointer, so the interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// One event or completion handler: IUnknown plus Invoke calling a function.
// The runtime calls Invoke on the thread that registered it (the UI thread).
template <class I, class... A>
class Handler<I, HRESULT(A...)> final : public I {
 public:
  Handler(REFIID iid, std::function<HRESULT(A...)> fn) : iid_(iid), fn_(std::move(fn)) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(A... args) override {
    try {
      return fn_(args...);
    } catch (...) {
      return E_FAIL;  // nothing may unwind into the runtime
    }
  }

 private:
  ~Handler() = default;
  IID iid_;
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(A...)> fn_;
};
#pragma GCC diagnostic pop

template <class M>
struct InvokeSignature;
template <class I, class... A>
struct InvokeSignature<HRESULT (I::*)(A...)> {
  using type = HRESULT(A...);
};

template <class I, class F>
ComPtr<I> make_handler(REFIID iid, F fn) {
  using Signature = typename InvokeSignature<decltype(&I::Invoke)>::type;
  return ComPtr<I>::adopt(new Handler<I, Signature>(iid, std::function<Signature>(std::move(fn))));
}

// A handler of the given WebView2 handler interface.
#define ZR_HANDLER(Interface, ...) ::zr::shell::windows::make_handler<Interface>(IID_##Interface, __VA_ARGS__)

// A text the runtime allocated (CoTaskMemAlloc), freed on scope exit.
struct CoText {
  LPWSTR p = nullptr;
  CoText() = default;
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  ~CoText() { CoTaskMemFree(p); }
  LPWSTR* put() { return &p; }
};

}  // namespace zr::shell::windows
