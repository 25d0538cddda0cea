// The web view of window `main`: the app:// scheme served from the asset
// table, the shell's page script, the command channel and the navigation rules.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "shell/common/assets.h"
#include "shell/common/navigation.h"
#include "shell/common/page_policy.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/startup_trace.h"

namespace zr::shell::gtk {

// GTK's C signals need plain functions, so these are static and get the GtkShell back through the
// data pointer given when each was connected. The friend declaration in GtkShell lets them reach
// its private state.
struct WebViewCallbacks {
  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedAsset> asset;
    if (uri != nullptr && is_app_uri(uri, kAppOrigin)) {
      asset = resolve_asset(self->context_->assets, path != nullptr ? path : "/");
    }
    if (!asset) {
      // The request keeps its own copy of the error, so this one is freed here.
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    startup_mark("served", asset->key.c_str());
    // The decompressed bytes go to the stream as they are, without a copy.
    auto* owned = new std::string(std::move(asset->bytes));
    // The size is taken while the string is plainly ours. From the next call on, the GBytes owns
    // the string object and points into its buffer, so the free function must delete the whole
    // std::string and not the character pointer. It lives on the heap because WebKit may read the
    // stream after this function has returned.
    const gsize size = owned->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), size, +[](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream now holds its own reference to the bytes, as the response later does to the
    // stream; each unref here gives up just the local one.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    // Every answer carries the policy; the document's is the one that counts.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string policy(kPageContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  static void message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Other JavaScript values are dropped before the conversion, which would otherwise turn an
    // object or a number into text as well. The value belongs to the result and is not released
    // here, while the converted text is ours to free.
    if (value == nullptr || !jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    const std::string raw = text != nullptr ? text : "";
    g_free(text);
    self->on_page_message(raw);
  }

  // Settles response, navigation and new-window decisions. Each path calls use or ignore before
  // returning TRUE, which tells WebKit that the decision is made and its default handling must not
  // run.
  static gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                         gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // Nothing is downloaded or handed to another program from the page.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    // Past the response case, the remaining two types, navigation and new window, both carry a
    // navigation decision, so this cast fits either.
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    // Both tests are needed: a script can click a link by itself, which has the link type but no
    // user gesture, and a gesture can also start navigations that are not links.
    const bool user_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action);
    switch (classify_navigation(uri != nullptr ? uri : "", kAppOrigin, user_link)) {
      case NavigationVerdict::allow:
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
          webkit_policy_decision_ignore(decision);  // one window only
        } else {
          webkit_policy_decision_use(decision);
        }
        break;
      // The navigation is dropped whether or not the handler started, so the interface stays
      // loaded.
      case NavigationVerdict::open_external:
        (void)self->open_with_default_handler(uri);
        webkit_policy_decision_ignore(decision);
        break;
      case NavigationVerdict::refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  }

  // Returning null gives WebKit no view to open a window in.
  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // At commit the new document replaces the old one, whose subscriptions go with it; the new
    // page starts with none and has to subscribe again.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShell*>(data)->events_.clear();
    if (event == WEBKIT_LOAD_COMMITTED) startup_mark("page committed");
    if (event == WEBKIT_LOAD_FINISHED) startup_mark("page loaded");
  }
};

namespace {

// ZR_COMPOSITING=1 gives the engine's GL compositing back, to compare.
WebKitHardwareAccelerationPolicy compositing_policy() {
  // Only the first character counts: "1" and "10" turn compositing on, while "0", an empty value
  // or an unset variable leave it off.
  const gchar* wanted = g_getenv("ZR_COMPOSITING");
  return wanted != nullptr && wanted[0] == '1' ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                               : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// Builds the script that tells the page about its shell and hands it the token. Dumping through
// JSON escapes the values into a valid JavaScript literal, and the frozen, non-writable property
// keeps later page scripts from replacing or changing it.
std::string shell_info_script(bool undecorated, const std::string& token) {
  const nlohmann::json info{
      {"kind", "native"}, {"undecorated", undecorated}, {"platform", "linux"}, {"token", token}};
  return "Object.defineProperty(window, '__ZR_SHELL__', {value: Object.freeze(" + info.dump() +
         "), writable: false, configurable: false});";
}

// Returns a new reference that the caller must release. Storage stays in memory when no window is
// configured, the first one is incognito or no data folder is known.
WebKitWebsiteDataManager* make_data_manager(const config::AppContext& context) {
  const auto dir = website_data_dir(context);
  // The empty test has to come first, because front() on an empty list is undefined.
  if (context.windows.empty() || context.windows.front().incognito || !dir) {
    return webkit_website_data_manager_new_ephemeral();
  }
  // With an error code the calls do not throw, so a folder that cannot be created does not end the
  // start-up here.
  std::error_code ec;
  std::filesystem::create_directories(*dir / "data", ec);
  std::filesystem::create_directories(*dir / "cache", ec);
  ::chmod(dir->c_str(), 0700);
  const std::string data = (*dir / "data").string();
  const std::string cache = (*dir / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                  data.c_str(), "base-cache-directory", cache.c_str(),
                                                  nullptr));
}

}  // namespace

// Expects window_, context_ and page_token_ to be set already. The web context and content manager
// are fully prepared before the view, which takes both at construction.
Status GtkShell::create_web_view(const config::WindowConfig& config) {
  WebKitWebsiteDataManager* data_manager = make_data_manager(*context_);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // One built-in page and no browsing: the page and resource caches only hold
  // memory, and app:// answers come from memory anyway.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_signal_connect(web_context, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { startup_mark("web process launching"); }),
                   nullptr);
  startup_mark("web context");
  // No destroy function is passed, as the shell is only borrowed and must outlive the context's
  // requests.
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, &WebViewCallbacks::serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The configuration says whether decorations are shown, the page is told the opposite, hence the
  // negation.
  const std::string script = shell_info_script(!config.decorations, page_token_);
  // The script carries the token, so it goes only to the top frame of pages under this pattern,
  // and at document start, before the page's own scripts look for it. The null ends the list.
  const gchar* const allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  // The part after the double colon must equal kMessageHandler, or messages would arrive without
  // reaching the callback. Connecting before the handler is registered leaves no gap in which one
  // could be missed.
  g_signal_connect(content, "script-message-received::zr", G_CALLBACK(&WebViewCallbacks::message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content, kMessageHandler)) {
    return fail("cannot register the page's command channel");
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content, nullptr));
  // The view holds its own references to the content manager and the context from here on.
  g_object_unref(content);
  g_object_unref(web_context);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Presence alone decides here, so even an empty value or "0" enables the developer tools.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("ZR_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is a form with light decoration. GL compositing of the whole
  // window costs far more CPU than it saves where there is no GPU (virtual
  // machines, software GL), and it is where blank windows come from on weak
  // drivers; painting without it redraws only what changed.
  webkit_settings_set_hardware_acceleration_policy(settings, compositing_policy());
  // Features the interface never uses: no process or memory spent on them.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);  // no back/forward between documents

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebViewCallbacks::decide), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebViewCallbacks::create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebViewCallbacks::load_changed), this);
  // The new view has a floating reference, which the container takes over; view_ is then a
  // borrowed pointer, valid as long as the window keeps the widget.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  return {};
}

}  // namespace zr::shell::gtk
