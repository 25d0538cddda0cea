// The fake runtime's objects are written against the SDK's C form of the
// interfaces (CINTERFACE): each vtable is filled slot by slot, every slot the
// host is not expected to call answers E_NOTIMPL and is recorded, so the
// fake stays as strict as the interfaces are long. Only this file sees the C
// form; the host is compiled against the C++ form of the same header, and the
// two share one binary layout.
#define CINTERFACE
#define COBJMACROS
#include "platform/windows/windows_api.h"
// windows.h first.
#include <WebView2.h>
#include <objbase.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "tests/shell/windows/fake_runtime.h"

namespace zr::test {

// Everything the fake remembers, shared by all its COM objects through a raw pointer in each
// object's head. Method calls from the host write here under the mutex, the public readers copy
// out under the same mutex, and the event raisers call the handlers stored here. The objects hold
// no reference that keeps this alive, so the fake has to outlive both the host's calls and any
// timer work still pending.
struct FakeWebView2::State {
  mutable std::mutex mutex;
  // Signalled by note() after each recorded change; wait_for_navigation and wait_for_posted sleep
  // on it.
  mutable std::condition_variable changed;
  std::wstring user_data_dir;
  std::wstring target;
  // Read when the environment's completion fires, not when the environment is requested.
  HRESULT environment_result = S_OK;
  std::vector<std::wstring> filters;
  std::map<std::string, BOOL> settings;
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> navigations;
  std::vector<PostedMessage> posted;
  // Filled by unmodelled(), one entry per call, so a repeated call shows up repeatedly.
  std::vector<std::string> unexpected;
  RECT bounds{};
  HWND parent = nullptr;
  bool closed = false;
  // At most one handler per event. A non-null pointer here owns one reference, taken by keep() and
  // given back in the destructor.
  ICoreWebView2WebResourceRequestedEventHandler* on_resource = nullptr;
  ICoreWebView2NavigationStartingEventHandler* on_navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* on_message = nullptr;
  ICoreWebView2ContentLoadingEventHandler* on_content = nullptr;
  // The four long-lived objects. The constructor makes them with one reference each, owned by this
  // state; whatever a getter hands to the host gets a reference of its own.
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* web_view = nullptr;
  ICoreWebView2Settings3* settings_object = nullptr;

  // Runs the change under the lock and wakes the waiters after letting it go, so a woken thread
  // does not run straight into a held mutex. The mutex is not recursive: a change must not call
  // note() or one of the public readers.
  void note(std::function<void(State&)> change) {
    {
      std::lock_guard lock(mutex);
      change(*this);
    }
    changed.notify_all();
  }
};

namespace {

using State = FakeWebView2::State;

// ---- objects

// The common head of every fake object; an interface pointer points at it.
struct Object {
  // Has to stay the first member. COM callers find the vtable pointer at the address the interface
  // pointer holds.
  const void* vtbl;
  std::atomic<ULONG> refs;
  State* state;
  const char* name;
  // The interfaces object_query answers to, besides IUnknown, which it accepts for each object.
  std::vector<const IID*> iids;
  // Set by make() to destroy_as for the concrete type. Object has no virtual destructor, so
  // deleting through Object would skip the strings the concrete struct adds after its head.
  void (*destroy)(Object*);
};

template <class T>
void destroy_as(Object* object) {
  delete reinterpret_cast<T*>(object);
}

Object* object_of(void* self) { return static_cast<Object*>(self); }

// One pointer serves all of an object's interfaces: a derived COM interface starts with its base's
// slots, so self can be returned unchanged for each listed IID. As COM requires, a refused query
// sets the out pointer to null and a granted one adds a reference for the caller.
HRESULT STDMETHODCALLTYPE object_query(void* self, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  Object* object = object_of(self);
  bool known = IsEqualIID(riid, IID_IUnknown);
  for (const IID* iid : object->iids) known = known || IsEqualIID(riid, *iid);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ++object->refs;
  *out = self;
  return S_OK;
}
ULONG STDMETHODCALLTYPE object_add_ref(void* self) { return ++object_of(self)->refs; }
// Touches only the head, never the state. The value is taken from the atomic decrement itself, so
// when two threads release at once just one of them sees zero and destroys the object.
ULONG STDMETHODCALLTYPE object_release(void* self) {
  Object* object = object_of(self);
  const ULONG left = --object->refs;
  if (left == 0) object->destroy(object);
  return left;
}

// The filler for a slot that nobody overrides. The slot number is a template argument because a
// vtable entry gets no other hint of which method was called. Counting starts at QueryInterface as
// 0, so the first method after IUnknown's three is slot 3. It declares only self and leaves
// further arguments unread, which relies on a calling convention where the caller cleans the
// stack, as on x64 Windows.
template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE unmodelled(void* self) {
  Object* object = object_of(self);
  object->state->note(
      [&](State& s) { s.unexpected.push_back(std::string(object->name) + " slot " + std::to_string(Slot)); });
  return E_NOTIMPL;
}

// Expands to the addresses of unmodelled<0>, unmodelled<1> and so on. The table is static per
// length, so two interfaces with equally many slots share one; that works because the recorded
// name comes from the object, not from the table.
template <std::size_t... I>
const std::array<void*, sizeof...(I)>& unmodelled_slots(std::index_sequence<I...>) {
  static const std::array<void*, sizeof...(I)> slots{reinterpret_cast<void*>(&unmodelled<I>)...};
  return slots;
}

// A vtable with every slot recording itself, then IUnknown.
template <class Vtbl>
Vtbl base_vtable() {
  // A C-form vtable is a plain struct of function pointers, so its size gives the slot count: 80
  // bytes with 8-byte pointers make 10 slots.
  constexpr std::size_t count = sizeof(Vtbl) / sizeof(void*);
  const auto& slots = unmodelled_slots(std::make_index_sequence<count>());
  Vtbl vtbl;
  std::memcpy(&vtbl, slots.data(), sizeof(Vtbl));
  // These three must replace the fillers in each vtable, or reference counting would answer
  // E_NOTIMPL. The cast is needed because each interface types its own self parameter, while the
  // shared functions take void*.
  vtbl.QueryInterface = reinterpret_cast<decltype(vtbl.QueryInterface)>(&object_query);
  vtbl.AddRef = reinterpret_cast<decltype(vtbl.AddRef)>(&object_add_ref);
  vtbl.Release = reinterpret_cast<decltype(vtbl.Release)>(&object_release);
  return vtbl;
}

// Creates an object with one reference, which belongs to the caller. T must have an Object named
// head as its first member, since the result is the object's address seen as an interface pointer.
// The vtable must outlive the object, hence the function-local statics that supply it.
template <class T, class Interface>
Interface* make(const void* vtbl, State* state, const char* name, std::vector<const IID*> iids) {
  auto* object = new T{};
  object->head.vtbl = vtbl;
  object->head.refs = 1;
  object->head.state = state;
  object->head.name = name;
  object->head.iids = std::move(iids);
  object->head.destroy = &destroy_as<T>;
  return reinterpret_cast<Interface*>(object);
}

// The way back from an interface pointer to the struct make() allocated. Nothing checks the type:
// it holds because each vtable is only paired with the struct its methods expect.
template <class T>
T* self_as(void* self) {
  return reinterpret_cast<T*>(self);
}

// Building a std::wstring from a null pointer is undefined, so a null argument is recorded as an
// empty string.
std::wstring text_of(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Returns text by COM's rule for out strings: allocated with CoTaskMemAlloc and freed by the
// caller with CoTaskMemFree. The extra element is the terminator, so "GET" takes 4 wide
// characters, or 8 bytes on Windows.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// Replaces the reference held in a slot. The new one is added before the old one is released, so
// storing the same object again cannot drop its count to zero in between. A null handler just
// empties the slot.
template <class Handler>
void keep(Handler*& slot, Handler* handler) {
  if (handler != nullptr) handler->lpVtbl->AddRef(handler);
  if (slot != nullptr) slot->lpVtbl->Release(slot);
  slot = handler;
}

// Runs work later from the calling thread's message loop, as the runtime
// answers its asynchronous calls.
std::mutex later_mutex;
// Work waiting for its timer, keyed by the id SetTimer returned; guarded by later_mutex.
std::map<UINT_PTR, std::function<void()>> later_work;

void CALLBACK run_later(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer set with SetTimer keeps firing until it is killed, and each piece of work must run
  // once.
  KillTimer(nullptr, id);
  std::function<void()> work;
  {
    std::lock_guard lock(later_mutex);
    const auto it = later_work.find(id);
    // A tick whose work was already taken finds no entry and does nothing.
    if (it == later_work.end()) return;
    work = std::move(it->second);
    later_work.erase(it);
  }
  // Runs after the lock is gone, because the work may queue more: the environment's completion can
  // ask for a controller, which calls later() again and would block on the same mutex.
  work();
}

// With no window given, the timer belongs to the calling thread, and its callback runs when that
// thread dispatches messages. Work therefore never runs inside the call that queued it, and does
// not run at all on a thread without a message loop.
void later(std::function<void()> work) {
  std::lock_guard lock(later_mutex);
  const UINT_PTR id = SetTimer(nullptr, 0, 1, &run_later);
  later_work[id] = std::move(work);
}

// ---- the response the host makes

struct Response {
  Object head;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

const ICoreWebView2WebResourceResponseVtbl& response_vtable() {
  static const auto vtbl = base_vtable<ICoreWebView2WebResourceResponseVtbl>();
  return vtbl;
}

// ---- the environment

struct Environment {
  Object head;
};

struct Controller {
  Object head;
};

HRESULT STDMETHODCALLTYPE
environment_create_controller(ICoreWebView2Environment* self, HWND parent,
                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  State* state = self_as<Environment>(self)->head.state;
  if (done == nullptr) return E_POINTER;
  state->note([&](State& s) { s.parent = parent; });
  // The call returns before the timer fires, so the handler needs a reference of its own until
  // then; the queued work releases it after Invoke.
  done->lpVtbl->AddRef(done);
  later([state, done] {
    // The controller is passed without an added reference, as COM does for in parameters: a
    // handler that wants to keep it must call AddRef.
    done->lpVtbl->Invoke(done, S_OK, state->controller);
    done->lpVtbl->Release(done);
  });
  return S_OK;
}

// Copies status, texts and the whole stream at once, so the response does not depend on the host's
// buffers or stream after the call.
HRESULT STDMETHODCALLTYPE environment_create_response(ICoreWebView2Environment* self, IStream* content,
                                                      int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) {
  if (out == nullptr) return E_POINTER;
  auto* response = make<Response, ICoreWebView2WebResourceResponse>(
      &response_vtable(), self_as<Environment>(self)->head.state, "ICoreWebView2WebResourceResponse",
      {&IID_ICoreWebView2WebResourceResponse});
  auto* r = self_as<Response>(response);
  r->status = status;
  r->reason = text_of(reason);
  r->headers = text_of(headers);
  if (content != nullptr) {
    // Read from the start, as the runtime reads the stream it is given.
    LARGE_INTEGER zero{};
    content->lpVtbl->Seek(content, zero, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG read = 0;
    // Reaching the end of a stream is not a failure code, so the zero count is what ends the loop.
    // A body of 10000 bytes arrives as 4096, 4096 and 1808, and the next read gives 0.
    while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof(buffer), &read)) && read > 0) {
      r->body.append(buffer, read);
    }
  }
  *out = response;
  return S_OK;
}

const ICoreWebView2EnvironmentVtbl& environment_vtable() {
  // Built once, on first use: the recording fillers first, then the modelled methods over them.
  // The methods left out here keep reporting themselves as unexpected.
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2EnvironmentVtbl>();
    v.CreateCoreWebView2Controller = &environment_create_controller;
    v.CreateWebResourceResponse = &environment_create_response;
    return v;
  }();
  return vtbl;
}

// ---- the controller

HRESULT STDMETHODCALLTYPE controller_get_web_view(ICoreWebView2Controller* self, ICoreWebView2** out) {
  if (out == nullptr) return E_POINTER;
  State* state = self_as<Controller>(self)->head.state;
  state->web_view->lpVtbl->AddRef(state->web_view);
  *out = state->web_view;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_bounds(ICoreWebView2Controller* self, RECT bounds) {
  self_as<Controller>(self)->head.state->note([&](State& s) { s.bounds = bounds; });
  return S_OK;
}
// This and MoveFocus are accepted without a record. They are modelled only so that the host's
// calls do not end up among the unexpected ones.
HRESULT STDMETHODCALLTYPE controller_notify_moved(ICoreWebView2Controller*) { return S_OK; }
HRESULT STDMETHODCALLTYPE controller_move_focus(ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON) {
  return S_OK;
}
// Only sets the flag. The controller object and the web view live on until their references are
// released, and still answer calls.
HRESULT STDMETHODCALLTYPE controller_close(ICoreWebView2Controller* self) {
  self_as<Controller>(self)->head.state->note([](State& s) { s.closed = true; });
  return S_OK;
}

const ICoreWebView2ControllerVtbl& controller_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2ControllerVtbl>();
    v.get_CoreWebView2 = &controller_get_web_view;
    v.put_Bounds = &controller_put_bounds;
    v.NotifyParentWindowPositionChanged = &controller_notify_moved;
    v.MoveFocus = &controller_move_focus;
    v.Close = &controller_close;
    return v;
  }();
  return vtbl;
}

// ---- the settings

struct Settings {
  Object head;
};

// Makes one setter per setting. The map key is the bare name, such as "IsScriptEnabled" without
// the put_ prefix, and setting it twice keeps the last value. A setting the host never touched has
// no key at all, which differs from one set to FALSE.
#define ZR_FAKE_SETTING(Name)                                                                \
  HRESULT STDMETHODCALLTYPE set_##Name(ICoreWebView2Settings3* self, BOOL value) {           \
    self_as<Settings>(self)->head.state->note([&](State& s) { s.settings[#Name] = value; }); \
    return S_OK;                                                                             \
  }
ZR_FAKE_SETTING(IsScriptEnabled)
ZR_FAKE_SETTING(IsWebMessageEnabled)
ZR_FAKE_SETTING(AreDefaultScriptDialogsEnabled)
ZR_FAKE_SETTING(IsStatusBarEnabled)
ZR_FAKE_SETTING(AreDevToolsEnabled)
ZR_FAKE_SETTING(AreDefaultContextMenusEnabled)
ZR_FAKE_SETTING(AreHostObjectsAllowed)
ZR_FAKE_SETTING(IsZoomControlEnabled)
ZR_FAKE_SETTING(IsBuiltInErrorPageEnabled)
ZR_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef ZR_FAKE_SETTING

const ICoreWebView2Settings3Vtbl& settings_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2Settings3Vtbl>();
    v.put_IsScriptEnabled = &set_IsScriptEnabled;
    v.put_IsWebMessageEnabled = &set_IsWebMessageEnabled;
    v.put_AreDefaultScriptDialogsEnabled = &set_AreDefaultScriptDialogsEnabled;
    v.put_IsStatusBarEnabled = &set_IsStatusBarEnabled;
    v.put_AreDevToolsEnabled = &set_AreDevToolsEnabled;
    v.put_AreDefaultContextMenusEnabled = &set_AreDefaultContextMenusEnabled;
    v.put_AreHostObjectsAllowed = &set_AreHostObjectsAllowed;
    v.put_IsZoomControlEnabled = &set_IsZoomControlEnabled;
    v.put_IsBuiltInErrorPageEnabled = &set_IsBuiltInErrorPageEnabled;
    v.put_AreBrowserAcceleratorKeysEnabled = &set_AreBrowserAcceleratorKeysEnabled;
    return v;
  }();
  return vtbl;
}

// ---- the web view

struct WebView {
  Object head;
};

State* state_of(ICoreWebView2* self) { return self_as<WebView>(self)->head.state; }

// Hands out the Settings3 object as the base interface, whose slots are the first ones of the
// longer vtable. The host can query it for the later versions and gets the same object back.
HRESULT STDMETHODCALLTYPE web_view_get_settings(ICoreWebView2* self, ICoreWebView2Settings** out) {
  if (out == nullptr) return E_POINTER;
  ICoreWebView2Settings3* settings = state_of(self)->settings_object;
  settings->lpVtbl->AddRef(settings);
  *out = reinterpret_cast<ICoreWebView2Settings*>(settings);
  return S_OK;
}
// Records the address and nothing else: no NavigationStarting or ContentLoading follows by itself.
// A test raises those through navigation_starting() and content_loading().
HRESULT STDMETHODCALLTYPE web_view_navigate(ICoreWebView2* self, LPCWSTR uri) {
  state_of(self)->note([&](State& s) { s.navigations.push_back(text_of(uri)); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE web_view_add_filter(ICoreWebView2* self, LPCWSTR uri,
                                              COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // The context is written as its number, so a filter "app*" for all contexts, whose value is 0,
  // is stored as "app* 0".
  state_of(self)->note(
      [&](State& s) { s.filters.push_back(text_of(uri) + L" " + std::to_wstring(context)); });
  return S_OK;
}
HRESULT STDMETHODCALLTYPE
web_view_add_script(ICoreWebView2* self, LPCWSTR script,
                    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  state_of(self)->note([&](State& s) { s.scripts.push_back(text_of(script)); });
  // The completion handler is optional here, unlike in the calls that create the environment and
  // the controller. Each script is given the same id.
  if (done != nullptr) {
    done->lpVtbl->AddRef(done);
    later([done] {
      done->lpVtbl->Invoke(done, S_OK, L"script-1");
      done->lpVtbl->Release(done);
    });
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE web_view_post_json(ICoreWebView2* self, LPCWSTR json) {
  // The change runs synchronously inside note(), so the thread id is that of the host thread
  // making the call.
  state_of(self)->note([&](State& s) { s.posted.push_back({text_of(json), GetCurrentThreadId()}); });
  return S_OK;
}

// Makes one add_ method per event. A second registration replaces the first, and the token is
// always 1. It locks directly instead of using note() because neither wait depends on a handler.
// The matching remove_ methods are not modelled and would be recorded as unexpected.
#define ZR_FAKE_EVENT(Event, Handler, Slot)                                    \
  HRESULT STDMETHODCALLTYPE add_##Event(ICoreWebView2* self, Handler* handler, \
                                        EventRegistrationToken* token) {       \
    if (handler == nullptr || token == nullptr) return E_POINTER;              \
    State* state = state_of(self);                                             \
    std::lock_guard lock(state->mutex);                                        \
    keep(state->Slot, handler);                                                \
    token->value = 1;                                                          \
    return S_OK;                                                               \
  }
ZR_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
ZR_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
ZR_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
ZR_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
ZR_FAKE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, on_content)
#undef ZR_FAKE_EVENT

const ICoreWebView2Vtbl& web_view_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2Vtbl>();
    v.get_Settings = &web_view_get_settings;
    v.Navigate = &web_view_navigate;
    v.AddWebResourceRequestedFilter = &web_view_add_filter;
    v.AddScriptToExecuteOnDocumentCreated = &web_view_add_script;
    v.PostWebMessageAsJson = &web_view_post_json;
    v.add_WebResourceRequested = &add_WebResourceRequested;
    v.add_NavigationStarting = &add_NavigationStarting;
    v.add_NewWindowRequested = &add_NewWindowRequested;
    v.add_WebMessageReceived = &add_WebMessageReceived;
    v.add_ContentLoading = &add_ContentLoading;
    return v;
  }();
  return vtbl;
}

// ---- event arguments

struct Request {
  Object head;
  std::wstring uri;
};
HRESULT STDMETHODCALLTYPE request_get_uri(ICoreWebView2WebResourceRequest* self, LPWSTR* out) {
  return copy_out(self_as<Request>(self)->uri, out);
}
HRESULT STDMETHODCALLTYPE request_get_method(ICoreWebView2WebResourceRequest*, LPWSTR* out) {
  return copy_out(L"GET", out);
}
const ICoreWebView2WebResourceRequestVtbl& request_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2WebResourceRequestVtbl>();
    v.get_Uri = &request_get_uri;
    v.get_Method = &request_get_method;
    return v;
  }();
  return vtbl;
}

// The response stays null until the host calls put_Response, which is how request() tells an
// unanswered request from an answered one.
struct ResourceArgs {
  Object head;
  ICoreWebView2WebResourceRequest* request = nullptr;
  ICoreWebView2WebResourceResponse* response = nullptr;
};
HRESULT STDMETHODCALLTYPE resource_get_request(ICoreWebView2WebResourceRequestedEventArgs* self,
                                               ICoreWebView2WebResourceRequest** out) {
  if (out == nullptr) return E_POINTER;
  auto* args = self_as<ResourceArgs>(self);
  args->request->lpVtbl->AddRef(args->request);
  *out = args->request;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE resource_put_response(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                ICoreWebView2WebResourceResponse* response) {
  // Takes a reference, so the host may release its own right after the call. If it sets a response
  // twice, the last one counts.
  keep(self_as<ResourceArgs>(self)->response, response);
  return S_OK;
}
// Each raised request claims to be a document load, whatever its address.
HRESULT STDMETHODCALLTYPE resource_get_context(ICoreWebView2WebResourceRequestedEventArgs*,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
  if (out == nullptr) return E_POINTER;
  *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  return S_OK;
}
const ICoreWebView2WebResourceRequestedEventArgsVtbl& resource_args_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    v.get_Request = &resource_get_request;
    v.put_Response = &resource_put_response;
    v.get_ResourceContext = &resource_get_context;
    return v;
  }();
  return vtbl;
}

// One raised navigation. cancel starts as FALSE, so a handler that does nothing, or no handler at
// all, lets the navigation through.
struct NavigationArgs {
  Object head;
  std::wstring uri;
  BOOL user = FALSE;
  BOOL cancel = FALSE;
};
HRESULT STDMETHODCALLTYPE navigation_get_uri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) {
  return copy_out(self_as<NavigationArgs>(self)->uri, out);
}
HRESULT STDMETHODCALLTYPE navigation_get_user(ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = self_as<NavigationArgs>(self)->user;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_put_cancel(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
  self_as<NavigationArgs>(self)->cancel = cancel;
  return S_OK;
}
const ICoreWebView2NavigationStartingEventArgsVtbl& navigation_args_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2NavigationStartingEventArgsVtbl>();
    v.get_Uri = &navigation_get_uri;
    v.get_IsUserInitiated = &navigation_get_user;
    v.put_Cancel = &navigation_put_cancel;
    return v;
  }();
  return vtbl;
}

// One raised window request. handled starts as FALSE, so the host has to claim the request
// explicitly.
struct NewWindowArgs {
  Object head;
  std::wstring uri;
  BOOL user = FALSE;
  BOOL handled = FALSE;
};
HRESULT STDMETHODCALLTYPE new_window_get_uri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) {
  return copy_out(self_as<NewWindowArgs>(self)->uri, out);
}
HRESULT STDMETHODCALLTYPE new_window_get_user(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = self_as<NewWindowArgs>(self)->user;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(ICoreWebView2NewWindowRequestedEventArgs* self,
                                                 BOOL handled) {
  self_as<NewWindowArgs>(self)->handled = handled;
  return S_OK;
}
const ICoreWebView2NewWindowRequestedEventArgsVtbl& new_window_args_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    v.get_Uri = &new_window_get_uri;
    v.get_IsUserInitiated = &new_window_get_user;
    v.put_Handled = &new_window_put_handled;
    return v;
  }();
  return vtbl;
}

struct MessageArgs {
  Object head;
  std::wstring source;
  std::wstring json;
  std::optional<std::wstring> text;  // none: the message is no string
};
HRESULT STDMETHODCALLTYPE message_get_source(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
  return copy_out(self_as<MessageArgs>(self)->source, out);
}
HRESULT STDMETHODCALLTYPE message_get_json(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
  return copy_out(self_as<MessageArgs>(self)->json, out);
}
HRESULT STDMETHODCALLTYPE message_try_string(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
  auto* args = self_as<MessageArgs>(self);
  // An empty string is still a string: only a missing optional takes this path, while an empty
  // text is copied out with S_OK.
  if (!args->text) {
    if (out != nullptr) *out = nullptr;
    return E_INVALIDARG;  // what the runtime answers for a message that is no string
  }
  return copy_out(*args->text, out);
}
const ICoreWebView2WebMessageReceivedEventArgsVtbl& message_args_vtable() {
  static const auto vtbl = [] {
    auto v = base_vtable<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    v.get_Source = &message_get_source;
    v.get_WebMessageAsJson = &message_get_json;
    v.TryGetWebMessageAsString = &message_try_string;
    return v;
  }();
  return vtbl;
}

struct ContentArgs {
  Object head;
};
// Nothing beyond IUnknown is modelled, so a host that reads any property of this event leaves an
// unexpected call behind.
const ICoreWebView2ContentLoadingEventArgsVtbl& content_args_vtable() {
  static const auto vtbl = base_vtable<ICoreWebView2ContentLoadingEventArgsVtbl>();
  return vtbl;
}

// Gives back one reference and clears the pointer, so releasing the same variable twice is
// harmless.
template <class Interface>
void release(Interface*& p) {
  if (p != nullptr) p->lpVtbl->Release(p);
  p = nullptr;
}

}  // namespace

// ---- FakeWebView2

std::wstring FakeResponse::header(const std::wstring& name) const {
  std::size_t at = 0;
  while (at <= headers.size()) {
    // find() returns npos on the last line, which min() turns into the end of the text. The step
    // of 2 below then lands past the end and stops the loop.
    const std::size_t end = std::min(headers.find(L"\r\n", at), headers.size());
    const std::wstring line = headers.substr(at, end - at);
    // The colon must come straight after the name, so looking for "Content" does not match a
    // "Content-Type" line. At least one character must follow the colon.
    if (line.size() > name.size() + 1 && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == L':') {
      std::wstring value = line.substr(name.size() + 1);
      while (!value.empty() && value.front() == L' ') value.erase(0, 1);
      return value;
    }
    at = end + 2;
  }
  return {};
}

// The objects point back at the state, so it exists before they are made. It lives on the heap
// behind state_, and its address stays fixed.
FakeWebView2::FakeWebView2() : state_(std::make_unique<State>()) {
  State* s = state_.get();
  s->environment = make<Environment, ICoreWebView2Environment>(
      &environment_vtable(), s, "ICoreWebView2Environment", {&IID_ICoreWebView2Environment});
  s->controller = make<Controller, ICoreWebView2Controller>(
      &controller_vtable(), s, "ICoreWebView2Controller", {&IID_ICoreWebView2Controller});
  s->web_view = make<WebView, ICoreWebView2>(&web_view_vtable(), s, "ICoreWebView2", {&IID_ICoreWebView2});
  // Lists all three versions, since object_query accepts only listed IIDs and does not know that
  // Settings3 derives from the others.
  s->settings_object = make<Settings, ICoreWebView2Settings3>(
      &settings_vtable(), s, "ICoreWebView2Settings3",
      {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3});
}

// Drops the fake's own references while the state still exists; state_ is destroyed after this
// body. An object the host still holds survives and can be released later, but its other methods
// must not be called, as most of them use the state.
FakeWebView2::~FakeWebView2() {
  State* s = state_.get();
  release(s->on_resource);
  release(s->on_navigation);
  release(s->on_new_window);
  release(s->on_message);
  release(s->on_content);
  release(s->environment);
  release(s->controller);
  release(s->web_view);
  release(s->settings_object);
}

// The header does not include WebView2.h, so options and done travel as void*. They must point at
// exactly the interfaces cast to here. Null options leave the target version empty, and a null
// done is refused before anything is recorded.
HRESULT FakeWebView2::create_environment(const std::wstring& user_data_dir, void* options, void* done) {
  auto* handler = static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(done);
  if (handler == nullptr) return E_POINTER;
  std::wstring target;
  if (auto* o = static_cast<ICoreWebView2EnvironmentOptions*>(options)) {
    LPWSTR value = nullptr;
    if (SUCCEEDED(o->lpVtbl->get_TargetCompatibleBrowserVersion(o, &value)) && value != nullptr)
      target = value;
    // The getter allocated the string and its caller frees it; CoTaskMemFree accepts null, so a
    // failed or empty answer needs no extra check.
    CoTaskMemFree(value);
  }
  State* s = state_.get();
  s->note([&](State& st) {
    st.user_data_dir = user_data_dir;
    st.target = target;
  });
  handler->lpVtbl->AddRef(handler);
  // The result is looked up when the timer fires, so fail_environment_with still takes effect
  // after this call as long as the message loop has not yet run the work.
  later([s, handler] {
    HRESULT result = S_OK;
    {
      std::lock_guard lock(s->mutex);
      result = s->environment_result;
    }
    // Invoked with the mutex free, because the handler calls back into the fake and those calls
    // lock it. On failure the environment is null.
    handler->lpVtbl->Invoke(handler, result, SUCCEEDED(result) ? s->environment : nullptr);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}

void FakeWebView2::fail_environment_with(HRESULT result) {
  state_->note([&](State& s) { s.environment_result = result; });
}

// Lets a type with a comma pass as one macro argument. The preprocessor splits arguments at commas
// even inside angle brackets, so the map type below would otherwise count as two.
#define COMMA ,
// Makes one reader that returns a copy. The copy is finished before the lock is released, so the
// caller can inspect it while the host goes on recording.
#define ZR_FAKE_READ(type, name, member) \
  type FakeWebView2::name() const {      \
    std::lock_guard lock(state_->mutex); \
    return state_->member;               \
  }
ZR_FAKE_READ(std::wstring, user_data_dir, user_data_dir)
ZR_FAKE_READ(std::wstring, target_browser_version, target)
ZR_FAKE_READ(std::vector<std::wstring>, resource_filters, filters)
ZR_FAKE_READ(std::map<std::string COMMA BOOL>, settings, settings)
ZR_FAKE_READ(std::vector<std::wstring>, scripts, scripts)
ZR_FAKE_READ(std::vector<std::wstring>, navigations, navigations)
ZR_FAKE_READ(std::vector<PostedMessage>, posted, posted)
ZR_FAKE_READ(RECT, bounds, bounds)
ZR_FAKE_READ(HWND, parent_window, parent)
ZR_FAKE_READ(bool, controller_closed, closed)
ZR_FAKE_READ(std::vector<std::string>, unexpected_calls, unexpected)
#undef ZR_FAKE_READ

bool FakeWebView2::wait_for_navigation(std::chrono::seconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return !state_->navigations.empty(); });
}

// The count is the total since the fake was made, not the number of new messages: with 2 already
// posted, waiting for 3 needs just one more.
bool FakeWebView2::wait_for_posted(std::size_t count, std::chrono::seconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->posted.size() >= count; });
}

// Raises the event synchronously and reads what the host left in the arguments when Invoke
// returns. Only a response set by then is seen; without a handler or a response, the result keeps
// answered as false.
FakeResponse FakeWebView2::request(const std::wstring& uri) {
  State* s = state_.get();
  auto* request = make<Request, ICoreWebView2WebResourceRequest>(
      &request_vtable(), s, "ICoreWebView2WebResourceRequest", {&IID_ICoreWebView2WebResourceRequest});
  self_as<Request>(request)->uri = uri;
  auto* args = make<ResourceArgs, ICoreWebView2WebResourceRequestedEventArgs>(
      &resource_args_vtable(), s, "ICoreWebView2WebResourceRequestedEventArgs",
      {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  self_as<ResourceArgs>(args)->request = request;
  FakeResponse out;
  if (s->on_resource != nullptr) s->on_resource->lpVtbl->Invoke(s->on_resource, s->web_view, args);
  if (auto* response = self_as<ResourceArgs>(args)->response) {
    auto* r = self_as<Response>(response);
    // Copied before the releases below, which may free the response and its strings.
    out = {true, r->status, r->reason, r->headers, r->body};
  }
  release(self_as<ResourceArgs>(args)->response);
  release(args);
  return out;
}

// Asks the host's handler and returns its verdict. It does not add to navigations(), which lists
// only the host's own Navigate calls.
bool FakeWebView2::navigation_starting(const std::wstring& uri, bool user_initiated) {
  State* s = state_.get();
  auto* args = make<NavigationArgs, ICoreWebView2NavigationStartingEventArgs>(
      &navigation_args_vtable(), s, "ICoreWebView2NavigationStartingEventArgs",
      {&IID_ICoreWebView2NavigationStartingEventArgs});
  self_as<NavigationArgs>(args)->uri = uri;
  self_as<NavigationArgs>(args)->user = user_initiated ? TRUE : FALSE;
  if (s->on_navigation != nullptr) s->on_navigation->lpVtbl->Invoke(s->on_navigation, s->web_view, args);
  const bool cancelled = self_as<NavigationArgs>(args)->cancel != FALSE;
  release(args);
  return cancelled;
}

bool FakeWebView2::new_window_requested(const std::wstring& uri, bool user_initiated) {
  State* s = state_.get();
  auto* args = make<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs>(
      &new_window_args_vtable(), s, "ICoreWebView2NewWindowRequestedEventArgs",
      {&IID_ICoreWebView2NewWindowRequestedEventArgs});
  self_as<NewWindowArgs>(args)->uri = uri;
  self_as<NewWindowArgs>(args)->user = user_initiated ? TRUE : FALSE;
  if (s->on_new_window != nullptr) s->on_new_window->lpVtbl->Invoke(s->on_new_window, s->web_view, args);
  const bool handled = self_as<NewWindowArgs>(args)->handled != FALSE;
  release(args);
  return handled;
}

namespace {

// Shared by both kinds of page message; an empty optional marks one that is not a string. The
// handler runs before this returns, with the mutex free, so it can post a reply from inside the
// event.
void raise_message(State* s, const std::wstring& source, const std::wstring& json,
                   std::optional<std::wstring> text) {
  auto* args = make<MessageArgs, ICoreWebView2WebMessageReceivedEventArgs>(
      &message_args_vtable(), s, "ICoreWebView2WebMessageReceivedEventArgs",
      {&IID_ICoreWebView2WebMessageReceivedEventArgs});
  self_as<MessageArgs>(args)->source = source;
  self_as<MessageArgs>(args)->json = json;
  self_as<MessageArgs>(args)->text = std::move(text);
  if (s->on_message != nullptr) s->on_message->lpVtbl->Invoke(s->on_message, s->web_view, args);
  release(args);
}

}  // namespace

void FakeWebView2::web_message(const std::wstring& source, const std::wstring& text) {
  // The JSON form of a string message is the quoted text; the host reads the string.
  raise_message(state_.get(), source, L"\"\"", text);
}

void FakeWebView2::web_message_not_a_string(const std::wstring& source, const std::wstring& json) {
  raise_message(state_.get(), source, json, std::nullopt);
}

void FakeWebView2::content_loading() {
  State* s = state_.get();
  auto* args = make<ContentArgs, ICoreWebView2ContentLoadingEventArgs>(
      &content_args_vtable(), s, "ICoreWebView2ContentLoadingEventArgs",
      {&IID_ICoreWebView2ContentLoadingEventArgs});
  if (s->on_content != nullptr) s->on_content->lpVtbl->Invoke(s->on_content, s->web_view, args);
  release(args);
}

}  // namespace zr::test
