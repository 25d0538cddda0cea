#pragma once
// A WebView2 runtime of the tests' own: the COM objects the window host asks
// for (environment, controller, web view, settings, event arguments, requests
// and responses), which record what the host asks of them as the real runtime
// would see it, and raise the events the host listens to. It renders nothing.
// Put in at the host's loader seam (WindowsShellOptions::environment).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/windows_api.h"

namespace zr::test {

struct FakeResponse {
  bool answered = false;  // the host set a response
  int status = 0;
  std::wstring reason;
  std::wstring headers;  // as given: "Name: value" lines joined by CRLF
  std::string body;
  // One header's value; empty when absent.
  std::wstring header(const std::wstring& name) const;
};

struct PostedMessage {
  std::wstring json;
  DWORD thread = 0;  // the thread that posted it
};

class FakeWebView2 {
 public:
  FakeWebView2();
  ~FakeWebView2();
  FakeWebView2(const FakeWebView2&) = delete;
  FakeWebView2& operator=(const FakeWebView2&) = delete;

  // The seam: creates the environment and answers `done` (an
  // ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) later from the
  // calling thread's message loop, as the runtime does.
  HRESULT create_environment(const std::wstring& user_data_dir, void* options, void* done);
  // The environment's completion reports this failure instead.
  void fail_environment_with(HRESULT result);

  // What the host asked (any thread).
  std::wstring user_data_dir() const;
  std::wstring target_browser_version() const;         // from the options it passed
  std::vector<std::wstring> resource_filters() const;  // "uri context" each
  std::map<std::string, BOOL> settings() const;        // put_* by name
  std::vector<std::wstring> scripts() const;           // run on each new document
  std::vector<std::wstring> navigations() const;       // Navigate()
  std::vector<PostedMessage> posted() const;           // PostWebMessageAsJson()
  RECT bounds() const;
  HWND parent_window() const;
  bool controller_closed() const;
  // Calls of methods the fake does not model ("Interface slot N"): none
  // unless the host called something the real runtime was not asked here.
  std::vector<std::string> unexpected_calls() const;
  // Blocks until the host navigated, or `posted` grew to `count`.
  bool wait_for_navigation(std::chrono::seconds limit) const;
  bool wait_for_posted(std::size_t count, std::chrono::seconds limit) const;

  // Events, raised on the UI thread as the runtime raises them.
  FakeResponse request(const std::wstring& uri);
  // True when the host cancelled the navigation.
  bool navigation_starting(const std::wstring& uri, bool user_initiated);
  // True when the host marked the request handled (no window of the runtime's own).
  bool new_window_requested(const std::wstring& uri, bool user_initiated);
  // A message the page posted: a string (as the interface sends), or JSON that is not a string.
  void web_message(const std::wstring& source, const std::wstring& text);
  void web_message_not_a_string(const std::wstring& source, const std::wstring& json);
  void content_loading();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zr::test
