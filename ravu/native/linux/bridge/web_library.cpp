// The web engine's library is opened at the first web content the process shows, not when the
// process starts: a process that shows native windows only never maps it, nor the dozens of
// libraries it brings. The functions this layer calls are defined here under their own names and
// forward to the library's, which they look up once, on first call.

#include "ravu/native/linux/bridge/web_library.hpp"

#include <mutex>

#include <dlfcn.h>
#include <webkit/webkit.h>

namespace ravu::native {
namespace {

// The engine's library by the name its ABI keeps; its own dependencies (the script engine and
// the HTTP library) come with it.
constexpr const char* kLibrary = "libwebkitgtk-6.0.so.4";

// Null until the open succeeds, and written only inside the call_once body below. The handle is
// not closed again in this file: each forwarder keeps a function address inside this library in a
// static for the rest of the process, and closing the library would leave those addresses pointing
// at nothing.
void* library = nullptr;
// The flag is spent by the first attempt whether or not that attempt succeeds, because the body
// returns normally in both cases. After a failed open each later call skips the body and reports
// false again, without a second try or a second warning.
std::once_flag opened;

}  // namespace

// Cheap to call again, so callers need not remember whether they did. ravu_linux_prepare_web_views
// asks here first and passes a failure on as its own false, while entry() asks again for each
// function it looks up and treats the same failure as fatal.
bool open_web_library() {
  std::call_once(opened, [] {
    // RTLD_NOW resolves the functions the library needs from its dependencies at this point, so a
    // system with a missing or mismatched dependency gets a null handle here and not a crash at
    // some later call. RTLD_GLOBAL also offers the library's symbols to libraries that are loaded
    // after it.
    library = dlopen(kLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      // dlerror gives the text of the latest failure and clears it, so it has to be read before
      // another dl call is made. The warning leaves the process running, which lets a caller go on
      // without web content.
      g_warning("[ravu] could not open the web engine's library: %s", dlerror());
    }
  });
  // The answer comes from the handle and not from call_once, so the first call and all later ones
  // agree.
  return library != nullptr;
}

namespace {

// The library's function of that name. Web content is prepared before any is called, so a
// library that cannot be opened here is a fault.
void* entry(const char* name) {
  // g_error logs and then aborts the process, so the code after it can count on an open library.
  // Where preparing web content may fail softly, a forwarder has no result it could return in
  // place of the real function's.
  if (!open_web_library()) g_error("[ravu] %s was called without the web engine's library", name);
  // The lookup goes through the handle, which searches the library and then its dependencies. That
  // is how the soup_ and jsc_ rows of the table are found too. A lookup in the global scope could
  // instead find the forwarder of the same name defined in this file, which would then call itself
  // without end.
  void* function = dlsym(library, name);
  // Names are looked up one at a time on first use, so an installed library that lacks one of them
  // works until that function is called. The process then stops with the name in the log, where a
  // null address would crash without saying which function was meant.
  if (function == nullptr) g_error("[ravu] the web engine's library has no %s", name);
  return function;
}

}  // namespace
}  // namespace ravu::native

// Each row: the result, the name, the parameters and the arguments that pass them on.
// clang-format off
#define RAVU_WEB_FUNCTIONS(X) \
  X(gboolean, jsc_value_is_array, (JSCValue* value), (value)) \
  X(gboolean, jsc_value_is_null, (JSCValue* value), (value)) \
  X(gboolean, jsc_value_is_object, (JSCValue* value), (value)) \
  X(gboolean, jsc_value_is_string, (JSCValue* value), (value)) \
  X(JSCValue*, jsc_value_object_get_property_at_index, (JSCValue* value, guint index), (value, index)) \
  X(gint32, jsc_value_to_int32, (JSCValue* value), (value)) \
  X(char*, jsc_value_to_json, (JSCValue* value, guint indent), (value, indent)) \
  X(char*, jsc_value_to_string, (JSCValue* value), (value)) \
  X(GBytes*, jsc_value_to_string_as_bytes, (JSCValue* value), (value)) \
  X(const char*, webkit_feature_get_identifier, (WebKitFeature* feature), (feature)) \
  X(WebKitFeature*, webkit_feature_list_get, (WebKitFeatureList* feature_list, gsize index), (feature_list, index)) \
  X(gsize, webkit_feature_list_get_length, (WebKitFeatureList* feature_list), (feature_list)) \
  X(void, webkit_feature_list_unref, (WebKitFeatureList* feature_list), (feature_list)) \
  X(WebKitNavigationType, webkit_navigation_action_get_navigation_type, (WebKitNavigationAction* navigation), (navigation)) \
  X(WebKitURIRequest*, webkit_navigation_action_get_request, (WebKitNavigationAction* navigation), (navigation)) \
  X(WebKitNavigationAction*, webkit_navigation_policy_decision_get_navigation_action, (WebKitNavigationPolicyDecision* decision), (decision)) \
  X(WebKitNetworkSession*, webkit_network_session_get_default, (void), ()) \
  X(WebKitNetworkSession*, webkit_network_session_new_ephemeral, (void), ()) \
  X(void, webkit_policy_decision_ignore, (WebKitPolicyDecision* decision), (decision)) \
  X(void, webkit_policy_decision_use, (WebKitPolicyDecision* decision), (decision)) \
  X(WebKitFeatureList*, webkit_settings_get_all_features, (void), ()) \
  X(gboolean, webkit_settings_get_enable_developer_extras, (WebKitSettings* settings), (settings)) \
  X(WebKitSettings*, webkit_settings_new, (void), ()) \
  X(void, webkit_settings_set_enable_developer_extras, (WebKitSettings* settings, gboolean enabled), (settings, enabled)) \
  X(void, webkit_settings_set_enable_javascript_markup, (WebKitSettings* settings, gboolean enabled), (settings, enabled)) \
  X(void, webkit_settings_set_feature_enabled, (WebKitSettings* settings, WebKitFeature* feature, gboolean enabled), (settings, feature, enabled)) \
  X(void, webkit_settings_set_javascript_can_access_clipboard, (WebKitSettings* settings, gboolean enabled), (settings, enabled)) \
  X(void, webkit_settings_set_javascript_can_open_windows_automatically, (WebKitSettings* settings, gboolean enabled), (settings, enabled)) \
  X(const gchar*, webkit_uri_request_get_uri, (WebKitURIRequest* request), (request)) \
  X(void, webkit_uri_scheme_request_finish_error, (WebKitURISchemeRequest* request, GError* error), (request, error)) \
  X(void, webkit_uri_scheme_request_finish_with_response, (WebKitURISchemeRequest* request, WebKitURISchemeResponse* response), (request, response)) \
  X(const gchar*, webkit_uri_scheme_request_get_uri, (WebKitURISchemeRequest* request), (request)) \
  X(WebKitURISchemeResponse*, webkit_uri_scheme_response_new, (GInputStream* input_stream, gint64 stream_length), (input_stream, stream_length)) \
  X(void, webkit_uri_scheme_response_set_content_type, (WebKitURISchemeResponse* response, const gchar* content_type), (response, content_type)) \
  X(void, webkit_uri_scheme_response_set_http_headers, (WebKitURISchemeResponse* response, SoupMessageHeaders* headers), (response, headers)) \
  X(void, webkit_uri_scheme_response_set_status, (WebKitURISchemeResponse* response, guint status_code, const gchar* reason_phrase), (response, status_code, reason_phrase)) \
  X(void, webkit_user_content_manager_add_script, (WebKitUserContentManager* manager, WebKitUserScript* script), (manager, script)) \
  X(void, webkit_user_content_manager_add_style_sheet, (WebKitUserContentManager* manager, WebKitUserStyleSheet* stylesheet), (manager, stylesheet)) \
  X(WebKitUserContentManager*, webkit_user_content_manager_new, (void), ()) \
  X(gboolean, webkit_user_content_manager_register_script_message_handler, (WebKitUserContentManager* manager, const char* name, const char* world_name), (manager, name, world_name)) \
  X(void, webkit_user_content_manager_remove_style_sheet, (WebKitUserContentManager* manager, WebKitUserStyleSheet* stylesheet), (manager, stylesheet)) \
  X(WebKitUserScript*, webkit_user_script_new, (const gchar* source, WebKitUserContentInjectedFrames injected_frames, WebKitUserScriptInjectionTime injection_time, const gchar* const* allow_list, const gchar* const* block_list), (source, injected_frames, injection_time, allow_list, block_list)) \
  X(void, webkit_user_script_unref, (WebKitUserScript* user_script), (user_script)) \
  X(WebKitUserStyleSheet*, webkit_user_style_sheet_new, (const gchar* source, WebKitUserContentInjectedFrames injected_frames, WebKitUserStyleLevel level, const gchar* const* allow_list, const gchar* const* block_list), (source, injected_frames, level, allow_list, block_list)) \
  X(void, webkit_user_style_sheet_unref, (WebKitUserStyleSheet* user_style_sheet), (user_style_sheet)) \
  X(WebKitWebContext*, webkit_web_context_get_default, (void), ()) \
  X(void, webkit_web_context_register_uri_scheme, (WebKitWebContext* context, const gchar* scheme, WebKitURISchemeRequestCallback callback, gpointer user_data, GDestroyNotify user_data_destroy_func), (context, scheme, callback, user_data, user_data_destroy_func)) \
  X(void, webkit_web_inspector_close, (WebKitWebInspector* inspector), (inspector)) \
  X(gboolean, webkit_web_inspector_is_attached, (WebKitWebInspector* inspector), (inspector)) \
  X(void, webkit_web_inspector_show, (WebKitWebInspector* inspector), (inspector)) \
  X(void, webkit_web_view_call_async_javascript_function, (WebKitWebView* web_view, const char* body, gssize length, GVariant* arguments, const char* world_name, const char* source_uri, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data), (web_view, body, length, arguments, world_name, source_uri, cancellable, callback, user_data)) \
  X(JSCValue*, webkit_web_view_call_async_javascript_function_finish, (WebKitWebView* web_view, GAsyncResult* result, GError * *error), (web_view, result, error)) \
  X(void, webkit_web_view_evaluate_javascript, (WebKitWebView* web_view, const char* script, gssize length, const char* world_name, const char* source_uri, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data), (web_view, script, length, world_name, source_uri, cancellable, callback, user_data)) \
  X(JSCValue*, webkit_web_view_evaluate_javascript_finish, (WebKitWebView* web_view, GAsyncResult* result, GError * *error), (web_view, result, error)) \
  X(void, webkit_web_view_execute_editing_command, (WebKitWebView* web_view, const gchar* command), (web_view, command)) \
  X(WebKitWebInspector*, webkit_web_view_get_inspector, (WebKitWebView* web_view), (web_view)) \
  X(WebKitSettings*, webkit_web_view_get_settings, (WebKitWebView* web_view), (web_view)) \
  X(const gchar*, webkit_web_view_get_uri, (WebKitWebView* web_view), (web_view)) \
  X(WebKitUserContentManager*, webkit_web_view_get_user_content_manager, (WebKitWebView* web_view), (web_view)) \
  X(gboolean, webkit_web_view_is_loading, (WebKitWebView* web_view), (web_view)) \
  X(void, webkit_web_view_load_html, (WebKitWebView* web_view, const gchar* content, const gchar* base_uri), (web_view, content, base_uri)) \
  X(void, webkit_web_view_load_uri, (WebKitWebView* web_view, const gchar* uri), (web_view, uri)) \
  X(void, webkit_web_view_set_background_color, (WebKitWebView* web_view, const GdkRGBA* rgba), (web_view, rgba)) \
  X(void, webkit_web_view_terminate_web_process, (WebKitWebView* web_view), (web_view)) \
  X(GType, webkit_navigation_policy_decision_get_type, (void), ()) \
  X(GType, webkit_web_view_get_type, (void), ()) \
  X(SoupMessageHeaders*, soup_message_headers_new, (SoupMessageHeadersType type), (type)) \
  X(void, soup_message_headers_append, (SoupMessageHeaders* hdrs, const char* name, const char* value), (hdrs, name, value))
// clang-format on

#define RAVU_FORWARD(result, name, parameters, arguments)                                      \
  extern "C" result name parameters {                                                          \
    static const auto forward = reinterpret_cast<decltype(&name)>(ravu::native::entry(#name)); \
    return forward arguments;                                                                  \
  }

// The row for jsc_value_to_int32 becomes an extern "C" function taking a JSCValue* named value.
// Its static is filled on the first call with entry("jsc_value_to_int32"), and the body then
// returns forward(value). C++ runs that initialiser once even when threads race, and later calls
// pay only for an indirect call. Rows that return void work as well, since a void expression may
// be returned.
RAVU_WEB_FUNCTIONS(RAVU_FORWARD)
