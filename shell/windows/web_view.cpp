// The web view of window `main`: the environment and its controller, the
// page served from the asset table under the application's origin, the
// command channel over web messages and the navigation rules.
#include "shell/windows/win32.h"
// After windows.h: it needs its types.
#include <shlwapi.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "shell/common/assets.h"
#include "shell/common/envelope.h"
#include "shell/common/navigation.h"
#include "shell/common/page_messages.h"
#include "shell/common/page_policy.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/runtime_message.h"
#include "shell/windows/windows_shell.h"

namespace zr::shell::windows {

namespace {

// The way back from widen, for strings the browser hands out. A null pointer gives an empty
// string, because a path cannot be built from null.
std::string narrow(const wchar_t* text) {
  return text != nullptr ? base::path_text(std::filesystem::path(text)) : std::string();
}

// The cast keeps the sign of the HRESULT out of the format: E_POINTER reads "error 0x80004003".
// The code takes ten characters and a terminator, so 16 bytes hold it.
std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
  return "error " + std::string(code);
}

// The path of a request under the application's origin, without query or fragment.
std::string request_path(std::string_view uri) {
  // The caller must have checked that the address is under kAppOrigin: this cuts by length alone,
  // and substr throws when the text is shorter. The origin followed by "/a/b.js?v=2#x" gives
  // "/a/b.js"; the bare origin, or the origin with only a query, gives "/".
  std::string_view rest = uri.substr(kAppOrigin.size());
  const auto end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return rest.empty() ? std::string("/") : std::string(rest);
}

// What the page finds before its own scripts run: the shell's kind and the
// token of the command channel, in the application's top frame only.
std::string shell_info_script(bool undecorated, const std::string& token) {
  const nlohmann::json info{
      {"kind", "native"}, {"undecorated", undecorated}, {"platform", "windows"}, {"token", token}};
  // Held as JSON so that dump() writes it as a quoted and escaped string literal, ready for the
  // script.
  const nlohmann::json origin = std::string(kAppOrigin);
  // The script runs in every new document, frames included, so the test for top frame and origin
  // has to be in the script itself. Freezing the object and locking the property keep later page
  // scripts from changing either.
  return "if (window === window.top && window.location.origin === " + origin.dump() +
         ") Object.defineProperty(window, '__ZR_SHELL__', {value: Object.freeze(" + info.dump() +
         "), writable: false, configurable: false});";
}

}  // namespace

// Only starts the work: success means the request was accepted, and the outcome reaches
// on_environment later through the message loop. An error returned here is shown by run(), not by
// this method.
Status WindowsShell::start_web_view(const EnvironmentFactory& factory) {
  const std::filesystem::path data = web_view_data_dir(*context_);
  std::error_code ec;
  // The error_code overload keeps a failure from throwing; the start goes on and its outcome
  // depends on the factory call.
  std::filesystem::create_directories(data, ec);
  auto done = ZR_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                         [this](HRESULT result, ICoreWebView2Environment* environment) {
                           return on_environment(result, environment);
                         });
  auto options = make_environment_options();
  const HRESULT started = factory(data.native(), options.get(), done.get());
  if (FAILED(started)) return fail(runtime_failed_message(hresult_text(started)));
  return {};
}

// Second step of the start, called back while the loop runs. No caller is left to take a Status,
// so failures go through fail_runtime, and S_OK is returned in each case.
HRESULT WindowsShell::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  // The window may have closed while the environment was being made; WM_DESTROY has then cleared
  // window_ and there is nothing to attach a view to.
  if (window_ == nullptr) return S_OK;
  if (FAILED(result) || environment == nullptr) {
    // A success code that comes with no object is shown as E_POINTER, since its own number would
    // read as no error.
    fail_runtime(runtime_failed_message(hresult_text(FAILED(result) ? result : E_POINTER)));
    return S_OK;
  }
  // The argument is only lent for the callback. The member keeps the environment for making the
  // controller and, later, for building each response in on_resource_requested.
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  auto done = ZR_HANDLER(
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT made, ICoreWebView2Controller* controller) { return on_controller(made, controller); });
  const HRESULT started = environment_->CreateCoreWebView2Controller(window_, done.get());
  if (FAILED(started)) fail_runtime(runtime_failed_message(hresult_text(started)));
  return S_OK;
}

// Last step of the start. The order matters: the view is configured first, so that the request
// filter, the handlers and the start script are in place when the first navigation begins.
HRESULT WindowsShell::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (window_ == nullptr) return S_OK;
  if (FAILED(result) || controller == nullptr) {
    fail_runtime(runtime_failed_message(hresult_text(FAILED(result) ? result : E_POINTER)));
    return S_OK;
  }
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  if (Status configured = configure_web_view(); !configured.ok()) {
    fail_runtime(runtime_failed_message(configured.error()));
    return S_OK;
  }
  // Earlier WM_SIZE messages found no controller and laid nothing out, so the view gets its first
  // bounds here.
  layout_web_view();
  // "index.html" is served at the origin's root, so the router starts at "/".
  const config::WindowConfig* main = context_->window("main");
  // A main url of "setup.html" starts at the origin plus "/setup.html"; "index.html", or no main
  // window, starts at the origin plus "/".
  const std::string start =
      std::string(kAppOrigin) + "/" + (main == nullptr || main->url == "index.html" ? "" : main->url);
  web_view_->Navigate(widen(start).c_str());
  return S_OK;
}

// Stops with an error at what the page cannot do without: the view, its settings, the request
// filter and the start script. Results of the single settings and of the event registrations are
// not looked at. on_controller turns the error into a runtime failure.
Status WindowsShell::configure_web_view() {
  if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_) return fail("no web view");
  const config::WindowConfig* main = context_->window("main");
  // A runtime without this later interface gives an empty pointer and the colour is skipped. The
  // values are alpha, red, green and blue: opaque 11, 7, 9, the same as kBackground of the window
  // class, so change both together.
  if (auto controller2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    // No white flash before the page paints.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 11, 7, 9});
  }

  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view_->get_Settings(settings.put())) || !settings) return fail("no web view settings");
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_IsStatusBarEnabled(FALSE);
  // The page is an application, not a site: no developer tools, context
  // menu or browser keys (reload, find, print, zoom) unless asked for.
  settings->put_AreDevToolsEnabled(devtools_ ? TRUE : FALSE);
  settings->put_AreDefaultContextMenusEnabled(devtools_ ? TRUE : FALSE);
  // Zoom follows the window's configuration, not devtools_, and stays off when there is no main
  // window.
  settings->put_IsZoomControlEnabled(main != nullptr && main->zoom_hotkeys_enabled ? TRUE : FALSE);
  // The browser keys need a later settings interface; where the runtime lacks it they keep their
  // default.
  if (auto settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(devtools_ ? TRUE : FALSE);
  }

  // One token serves all the registrations below and is overwritten by each: no handler is removed
  // singly, so its value is not needed afterwards.
  EventRegistrationToken token{};
  const std::wstring filter = widen(std::string(kAppOrigin) + "/*");
  // The browser raises WebResourceRequested only for addresses that match a filter. Without this
  // one, on_resource_requested would not be called and the page would not load from the assets.
  if (FAILED(
          web_view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL))) {
    return fail("cannot serve the page");
  }
  web_view_->add_WebResourceRequested(
      ZR_HANDLER(ICoreWebView2WebResourceRequestedEventHandler,
                 [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                   return on_resource_requested(args);
                 })
          .get(),
      &token);
  // The handler object is a temporary that lasts until the end of this statement; the view holds
  // its own reference from then on, as it does for the other handlers.
  web_view_->add_NavigationStarting(
      ZR_HANDLER(ICoreWebView2NavigationStartingEventHandler,
                 [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                   return on_navigation_starting(args);
                 })
          .get(),
      &token);
  web_view_->add_NewWindowRequested(
      ZR_HANDLER(ICoreWebView2NewWindowRequestedEventHandler,
                 [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                   return on_new_window(args);
                 })
          .get(),
      &token);
  web_view_->add_WebMessageReceived(
      ZR_HANDLER(ICoreWebView2WebMessageReceivedEventHandler,
                 [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                   return on_web_message(args);
                 })
          .get(),
      &token);
  web_view_->add_ContentLoading(ZR_HANDLER(ICoreWebView2ContentLoadingEventHandler,
                                           [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                             // A new document: the old page's listeners are gone with it.
                                             events_.clear();
                                             return S_OK;
                                           })
                                    .get(),
                                &token);
  // Without a main window the page is told it is undecorated. The token put in here is the one
  // on_web_message compares with.
  const std::string script = shell_info_script(main == nullptr || !main->decorations, page_token_);
  // Applies to documents created from now on, so it has to come before Navigate. With no
  // completion handler, only a failure of the call itself is noticed.
  if (FAILED(web_view_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr))) {
    return fail("cannot prepare the page");
  }
  return {};
}

// Answers a request from the asset table. Returning without put_Response leaves the request to the
// browser's own handling, which is what happens to addresses outside the application's origin.
HRESULT WindowsShell::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request || !environment_) return S_OK;
  CoText uri;
  if (FAILED(request->get_Uri(uri.put()))) return S_OK;
  const std::string address = narrow(uri.p);
  // Also the precondition of request_path, which cuts the origin off by its length.
  if (!is_app_uri(address, kAppOrigin)) return S_OK;

  const auto asset = resolve_asset(context_->assets, request_path(address));
  // Every answer carries the policy; the document's is the one that counts.
  std::string headers = "Content-Security-Policy: " + std::string(kPageContentSecurityPolicy);
  ComPtr<IStream> body;
  // The answer starts out as a 404 with an empty body; a found asset replaces the status, the
  // reason and the body, and adds its type to the headers.
  int status = 404;
  const wchar_t* reason = L"Not Found";
  if (asset) {
    status = 200;
    reason = L"OK";
    // Header lines are parted by CRLF, with none needed after the last.
    headers = "Content-Type: " + asset->mime_type + "\r\n" + headers;
    // SHCreateMemStream copies the bytes, so the response does not depend on the asset's memory.
    // It returns a reference that is already ours, hence adopt and not share.
    body = ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                                    static_cast<UINT>(asset->bytes.size())));
  } else {
    body = ComPtr<IStream>::adopt(SHCreateMemStream(nullptr, 0));
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), status, reason, widen(headers).c_str(),
                                                        response.put()))) {
    args->put_Response(response.get());
  }
  return S_OK;
}

// Leaving args alone lets the navigation go on; the other verdicts cancel it, so the view stays on
// the page it shows.
HRESULT WindowsShell::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoText uri;
  if (FAILED(args->get_Uri(uri.put()))) {
    // An address that cannot be read cannot be judged, so the navigation is refused.
    args->put_Cancel(TRUE);
    return S_OK;
  }
  BOOL user = FALSE;
  // When the flag cannot be read, the navigation counts as not started by the user.
  if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;
  const std::string address = narrow(uri.p);
  switch (classify_navigation(address, kAppOrigin, user != FALSE)) {
    case NavigationVerdict::allow:
      break;
    case NavigationVerdict::open_external:
      args->put_Cancel(TRUE);
      (void)open_with_default_handler(address);
      break;
    case NavigationVerdict::refuse:
      args->put_Cancel(TRUE);
      break;
  }
  return S_OK;
}

HRESULT WindowsShell::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // One window only: a new-window request never gets a web view.
  args->put_Handled(TRUE);
  CoText uri;
  if (FAILED(args->get_Uri(uri.put()))) return S_OK;
  const std::string address = narrow(uri.p);
  // A new-window request is judged as if the user had made it. Any verdict but open_external ends
  // here with nothing opened, even for an address of the application, as the request is already
  // marked handled.
  if (classify_navigation(address, kAppOrigin, true) == NavigationVerdict::open_external) {
    (void)open_with_default_handler(address);
  }
  return S_OK;
}

// Works out who sent the message and passes the raw text on to handle_page_message with that
// caller. Commands for the program go to on_command, and replies come back through the UI queue.
HRESULT WindowsShell::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoText source;
  CoText text;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  // The page sends each envelope as a string; anything else is not ours.
  if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
  const std::string raw = narrow(text.p);
  // The token lives only in the app's top frame (the script defines it there
  // alone), so a message without it came from a page that is not ours.
  bool has_token = false;
  // Parsing runs with exceptions off: malformed text gives a discarded value, which is no object,
  // so has_token stays false. The text is still passed on below.
  if (const auto message = nlohmann::json::parse(raw, nullptr, false); message.is_object()) {
    const auto token = message.find("token");
    // The type is checked first because get would throw on a token that is, say, a number.
    has_token = token != message.end() && token->is_string() && token->get<std::string>() == page_token_;
  }
  // The second value needs both the token and a source under the application's origin; the third
  // stands for the token alone.
  const config::Caller caller{"main", has_token && is_app_uri(narrow(source.p), kAppOrigin), has_token};
  const ProgramHandler program = [this](std::string_view name, const nlohmann::json& command_args,
                                        std::function<void(Answer)> respond) {
    // False tells the caller that no program handler took the command.
    if (!callbacks_.on_command) return false;
    return callbacks_.on_command(name, command_args,
                                 [respond = std::move(respond)](app::CommandAnswer answer) {
                                   respond(Answer{answer.ok, std::move(answer.text)});
                                 });
  };
  // The reply is posted, so it may come from any thread and still touches the view on the UI
  // thread only. Once the queue has stopped, it is dropped.
  handle_page_message(*context_, raw, caller, *this, events_, program, [this](std::string reply) {
    ui_.post([this, reply = std::move(reply)] { deliver_to_page(reply); });
  });
  return S_OK;
}

// Must run on the UI thread; emit and on_web_message both get here through ui_.post. Text that
// arrives before the view exists or after its release is dropped. The view parses the JSON, so the
// page receives a value and not a string.
void WindowsShell::deliver_to_page(const std::string& envelope_json) {
  if (web_view_) web_view_->PostWebMessageAsJson(widen(envelope_json).c_str());
}

// Close needs a live controller, so it comes before the reset. WM_DESTROY and the end of run()
// both call this, and the second call finds empty pointers. It has to happen before
// CoUninitialize.
void WindowsShell::release_web_view() {
  web_view_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  environment_.reset();
}

}  // namespace zr::shell::windows
