/*
 * Creates the web view of a window and carries traffic between its pages and the host.
 * ravu_linux_prepare_web_views must succeed before setup_web_view runs, because it opens the
 * engine's library and registers the ravu scheme that serves assets. Signal handlers hold only a
 * window id and look the entry up again when they run, so an event for a window that has gone
 * finds nothing. GtkLoadURL and on_load_changed share the entry's navigation_started and
 * content_ready flags to tell when real content has arrived. Script messages pass a token and an
 * origin check before they reach the host.
 */
#include <format>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/json_escape.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/bridge/web_library.hpp"
#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::native {
namespace {

// The start-up script, behind a read-only token that pages of other origins never see.
std::string token_script(std::string_view token, std::string_view script) {
  // The condition wraps everything that follows, the start-up script included. It fails only for
  // ravu: pages whose host is not app; a page with another protocol passes on the first half, and
  // ravu: with host app passes on the second.
  std::string text =
      "if(location.protocol!=='ravu:'||location.hostname==='app'){(function(){Object."
      "defineProperty(window,'__ravu_ipc_token',{value:'";
  // The token goes into the quoted string unescaped, which works because make_ipc_token yields
  // hexadecimal digits only.
  text += token;
  text += "',writable:false,configurable:false});})();\n";
  text += script;
  // The line break before the closing brace matters: a start-up script that ends in a // comment
  // would otherwise swallow the brace and leave the whole text unparsable.
  text += "\n}";
  return text;
}

// Set only after the scheme is registered. The engine refuses to register one scheme twice in a
// context, so this keeps later windows from trying.
bool web_views_prepared = false;

// Four 32-bit numbers, each padded to eight hexadecimal digits, make a text of 32 characters; a
// part of 0x1f is written as 0000001f.
std::string make_ipc_token() {
  return std::format("{:08x}{:08x}{:08x}{:08x}", g_random_int(), g_random_int(), g_random_int(),
                     g_random_int());
}

// A display-wide rule added once for the life of the process.
void add_display_rule(gtk::Ref<GtkCssProvider>& provider, const char* css) {
  // The held provider doubles as the mark that the rule is in place, so each rule needs a provider
  // variable of its own that outlives the call.
  if (provider) return;
  provider = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_string(provider.get(), css);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Answers one request for a ravu: address with what the host resolves. A null buffer means not
// found, so an empty asset must come back as a non-null buffer with length 0. Both ways out hand
// the host's buffers back through ravu_free_asset.
void finish_asset_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  int length = 0, status = 0, no_store = 0;
  char* mime = nullptr;
  char* policy = nullptr;
  auto* bytes = ravu_resolve_asset_url(uri, &length, &mime, &policy, &status, &no_store);
  if (bytes == nullptr) {
    gtk::ErrorPtr error(
        g_error_new(g_quark_from_static_string("ravu"), 404, "Asset not found: %s", uri));
    // The 404 is the code of a GError and not an HTTP status: the load fails, and the page gets no
    // response to read.
    webkit_uri_scheme_request_finish_error(request, error.get());
    ravu_free_asset(nullptr, mime, policy);
    return;
  }
  // g_bytes_new copies the data, since the engine may still be reading the stream after the host's
  // buffer is freed below. The clamp matters because a length of -1 cast to gsize would ask for
  // the largest possible size.
  gtk::Bytes copy(g_bytes_new(bytes, static_cast<gsize>(std::max(length, 0))));
  auto stream = gtk::Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(copy.get()));
  auto response = gtk::Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), std::max(length, 0)));
  const char* content_type = mime != nullptr ? mime : "application/octet-stream";
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                        status == 200 ? "OK" : nullptr);
  // An explicit header set is built only when there is something to put in it. It carries
  // Content-Type of its own beside the one set on the response.
  if (policy != nullptr || no_store == 1) {
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy);
    if (no_store == 1) {
      soup_message_headers_append(headers, "Cache-Control", "no-store");
      soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  ravu_free_asset(bytes, mime, policy);
}

// Returning TRUE keeps the engine's default handler from running, so each branch has to settle the
// decision itself with use or ignore.
gboolean decide_policy(int window, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationType navigation{};
      const char* uri = ravu_linux_navigation_request(decision, &navigation);
      // A link click is the first value of the enum, which is also what the variable starts with.
      // The null check on the address is therefore what keeps a failed lookup from passing for a
      // click.
      if (navigation == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && uri != nullptr) {
        auto payload = std::format(R"({{"url":"{}"}})", escape_json(uri));
        ravu_on_window_event(window, "link-activated", payload.c_str());
      }
      // No request for a new window opens one here. A clicked link is reported to the host as an
      // event, and other requests, such as one made by a script, are dropped.
      webkit_policy_decision_ignore(decision);
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationType navigation{};
      const char* uri = ravu_linux_navigation_request(decision, &navigation);
      // A navigation without a readable address is refused in the same way as one the host does
      // not allow.
      if (uri != nullptr && ravu_is_navigation_allowed(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      break;
    }
    default: webkit_policy_decision_use(decision); break;
  }
  return TRUE;
}

// Marks a window's content as ready once per navigation. A commit is normally the first event to
// get through, and the finish that follows is stopped by content_ready.
void on_load_changed(int window, WebKitWebView* view, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  auto* entry = find_window(window);
  if (entry == nullptr || !entry->navigation_started || entry->content_ready) return;
  const char* uri = webkit_web_view_get_uri(view);
  // The blank page loaded by setup_web_view can still commit after GtkLoadURL has set
  // navigation_started, so the flag alone would not tell it from real content.
  if (uri != nullptr && std::string_view(uri) == "about:blank") return;
  emit_startup_timing(window, "content-ready-signal", "load-changed");
  // A window waiting for its content shows now; without a time-out it would otherwise never
  // show. Its background rule stays until the page paints over it.
  mark_content_ready(*entry);
}

// Chooses between three cases. A transparent window clears both the window and the view; a
// translucent colour such as rgba(0,0,0,0.5) goes on the view; an opaque colour, or white when
// none was asked for, goes on the window.
void apply_background(WindowEntry& entry, const PendingCreation& request) {
  auto* view = entry.web_view.get();
  GdkRGBA transparent{0, 0, 0, 0};
  if (request.transparent) {
    // One rule serves all transparent windows, and the class added below is what ties a window to
    // it.
    static gtk::Ref<GtkCssProvider> rule;
    add_display_rule(rule, ".ravu-transparent { background-color: transparent; }");
    gtk_widget_add_css_class(GTK_WIDGET(entry.window), "ravu-transparent");
    webkit_web_view_set_background_color(view, &transparent);
    return;
  }
  const char* color = request.background_color ? request.background_color->c_str() : "white";
  GdkRGBA rgba{1, 1, 1, 1};
  gdk_rgba_parse(&rgba, color);
  if (request.background_color && rgba.alpha < 1) {
    webkit_web_view_set_background_color(view, &rgba);
    return;
  }
  // The colour sits on the window and the view is left clear above it, so the colour shows through
  // until the page paints.
  install_window_background(entry, color);
  webkit_web_view_set_background_color(view, &transparent);
}

void on_file_drop_motion(int window, const char* name, double x, double y) {
  auto payload =
      std::format(R"({{"position":{{"x":{},"y":{}}}}})", static_cast<int>(x), static_cast<int>(y));
  // The doubled braces in the format are literal ones, and the casts cut fractions off: 12.7 and
  // 30.2 are sent as {"position":{"x":12,"y":30}}.
  ravu_emit_window_event(window, name, payload.c_str());
}

// Reports dropped files as one event with a JSON list of paths. A value of another type is turned
// down with FALSE.
gboolean on_file_drop(int window, const GValue* value, double x, double y) {
  std::string paths;
  auto add = [&](GFile* file) {
    // A file with no local path, such as one on some remote mounts, gives null and is left out.
    // The event is still sent if that leaves the list empty.
    gtk::Text path(g_file_get_path(file));
    if (!path) return;
    if (!paths.empty()) paths += ',';
    paths += '"' + escape_json(path.get()) + '"';
  };
  // The list and its files belong to the value, so nothing is freed here.
  if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
    for (auto* item = static_cast<GSList*>(g_value_get_boxed(value)); item != nullptr;
         item = item->next) {
      add(G_FILE(item->data));
    }
  } else if (G_VALUE_HOLDS(value, G_TYPE_FILE)) {
    add(G_FILE(g_value_get_object(value)));
  } else {
    return FALSE;
  }
  auto payload = std::format(R"({{"paths":[{}],"position":{{"x":{},"y":{}}}}})", paths,
                             static_cast<int>(x), static_cast<int>(y));
  ravu_emit_window_event(window, "file-drop", payload.c_str());
  return TRUE;
}

bool developer_extras(WebKitWebView* view) {
  return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
}

// Null for an unknown id and also for a window that has no web view, so callers need only one
// test.
WebKitWebView* web_view_of(int id) {
  auto* entry = find_window(id);
  return entry != nullptr ? entry->web_view.get() : nullptr;
}

}  // namespace

// Lets a message through only when the window has a view and a token, the value is a string, the
// token is in it, and the host allows the view's address. Each refusal logs its own reason and
// gives nothing back.
std::optional<std::string> authenticated_script_message(int window, JSCValue* value) {
  auto* entry = find_window(window);
  if (entry == nullptr || !entry->web_view || entry->ipc_token.empty()) {
    g_warning("[ravu] IPC message blocked: missing IPC context");
    return std::nullopt;
  }
  if (value == nullptr || !jsc_value_is_string(value)) {
    g_warning("[ravu] IPC message blocked: invalid message payload");
    return std::nullopt;
  }
  gtk::Text text(jsc_value_to_string(value));
  if (!text) {
    g_warning("[ravu] IPC message blocked: invalid message string");
    return std::nullopt;
  }
  std::string_view message(text.get());
  // Two spellings are looked for: the message may be the JSON object itself, or may hold that
  // object as a string inside other JSON, where the quotes are escaped. For a token ab these are
  // "__ravuIpcToken":"ab" and \"__ravuIpcToken\":\"ab\". The match is on text, so a sender that
  // puts a space after the colon is refused.
  auto plain = std::format(R"("__ravuIpcToken":"{}")", entry->ipc_token);
  auto escaped = std::format(R"(\"__ravuIpcToken\":\"{}\")", entry->ipc_token);
  if (!message.contains(plain) && !message.contains(escaped)) {
    g_warning("[ravu] IPC message blocked: missing IPC token");
    return std::nullopt;
  }
  const char* uri = webkit_web_view_get_uri(entry->web_view.get());
  if (uri == nullptr) {
    g_warning("[ravu] IPC message blocked: missing origin");
    return std::nullopt;
  }
  if (!ravu_is_ipc_origin_allowed(uri)) {
    g_warning("[ravu] IPC message blocked from origin: %s", uri);
    return std::nullopt;
  }
  // A copy is needed because message only views the buffer that text frees on return. The token
  // field is still part of it.
  return std::string(message);
}

// Builds the view from the outside in: settings and content manager first, since the manager can
// only be given when the view is constructed, then the signals, the background and the place in
// the window. The entry must already have its id and its window.
bool setup_web_view(WindowEntry& entry, const PendingCreation& request) {
  int id = entry.id;
  auto settings = gtk::Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), request.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), request.clipboard_access);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(),
                                                                request.open_windows);
  auto content = gtk::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler(content.get(), "__ravu__", nullptr);
  // The detail after the two colons must match the handler name registered above, or the messages
  // would arrive at no one.
  entry.connections.push_back(
      gtk::Connection::connect(content.get(), "script-message-received::__ravu__",
                               [id](WebKitUserContentManager*, JSCValue* value) {
                                 if (auto message = authenticated_script_message(id, value)) {
                                   ravu_on_js_message(id, message->c_str());
                                 }
                               }));
  // Must come before token_script, which writes it into the page, and it is what
  // authenticated_script_message later compares with.
  entry.ipc_token = make_ipc_token();
  if (request.startup_script && !request.startup_script->empty()) {
    auto source = token_script(entry.ipc_token, *request.startup_script);
    // Runs at document start, before the page's own scripts, and in the top frame only, so
    // embedded frames do not receive the token this way.
    auto script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The content manager keeps its own reference, so this one can go.
    webkit_user_script_unref(script);
    emit_startup_timing(id, "document-start-script-injection", "registered");
  }
  emit_startup_timing(id, "native-webview-init-start", "");
  entry.web_view = gtk::Ref<WebKitWebView>::share(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                   "user-content-manager", content.get(), nullptr)));
  emit_startup_timing(id, "native-webview-init-end", "");
  auto* view = entry.web_view.get();
  // Connected before the first load, so that even the blank page goes through decide_policy.
  entry.connections.push_back(gtk::Connection::connect(
      view, "decide-policy",
      [id](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        return decide_policy(id, decision, type);
      }));
  apply_background(entry, request);
  webkit_web_view_load_uri(view, "about:blank");
  entry.connections.push_back(gtk::Connection::connect(
      view, "load-changed",
      [id](WebKitWebView* view, WebKitLoadEvent event) { on_load_changed(id, view, event); }));
  if (request.titlebar_overlay) {
    build_titlebar(entry, request.titlebar_height);
  } else {
    gtk_window_set_child(entry.window, GTK_WIDGET(view));
  }
  setup_file_drop(GTK_WIDGET(view), id, GTK_PHASE_BUBBLE);
  setup_drag_regions(entry);
  return true;
}

// Accepts files on a widget and reports enter, motion, leave and drop to the host. The window id
// travels inside the data pointer itself, so there is nothing to free with the handlers.
void setup_file_drop(GtkWidget* widget, int window, GtkPropagationPhase phase) {
  auto* target = gtk_drop_target_new(G_TYPE_INVALID,
                                     static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  GType types[] = {GDK_TYPE_FILE_LIST, G_TYPE_FILE};
  // The target is created without a type because it takes two: a list of files, or a single file.
  gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), phase);
  // These handlers live as long as the drop target, which the widget owns.
  g_signal_connect_data(
      target, "enter",
      G_CALLBACK(+[](GtkDropTarget*, double x, double y, gpointer data) -> GdkDragAction {
        gtk::guarded("file drag",
                     [&] { on_file_drop_motion(GPOINTER_TO_INT(data), "file-drag-enter", x, y); });
        // The answer tells GTK that a drop would be accepted here. Motion has to give it again,
        // since each answer replaces the last.
        return GDK_ACTION_COPY;
      }),
      GINT_TO_POINTER(window), nullptr, GConnectFlags{});
  g_signal_connect_data(
      target, "motion",
      G_CALLBACK(+[](GtkDropTarget*, double x, double y, gpointer data) -> GdkDragAction {
        gtk::guarded("file drag",
                     [&] { on_file_drop_motion(GPOINTER_TO_INT(data), "file-drag-over", x, y); });
        return GDK_ACTION_COPY;
      }),
      GINT_TO_POINTER(window), nullptr, GConnectFlags{});
  g_signal_connect_data(target, "leave", G_CALLBACK(+[](GtkDropTarget*, gpointer data) {
                          gtk::guarded("file drag", [&] {
                            ravu_emit_window_event(GPOINTER_TO_INT(data), "file-drag-leave", "{}");
                          });
                        }),
                        GINT_TO_POINTER(window), nullptr, GConnectFlags{});
  g_signal_connect_data(target, "drop",
                        G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double x, double y,
                                       gpointer data) -> gboolean {
                          return gtk::guarded("file drop", [&] {
                            return on_file_drop(GPOINTER_TO_INT(data), value, x, y);
                          });
                        }),
                        GINT_TO_POINTER(window), nullptr, GConnectFlags{});
  // The widget takes over the only reference to the target, so it is not released here.
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

}  // namespace ravu::native

using namespace ravu::native;

// Needed before any other engine call: forwarders abort the process when the library cannot be
// opened, while this returns false. The scheme goes on the default context, so one registration
// serves all views that use it.
bool ravu_linux_prepare_web_views() {
  if (web_views_prepared) return true;
  if (!open_web_library()) return false;
  webkit_web_context_register_uri_scheme(
      webkit_web_context_get_default(), "ravu",
      [](WebKitURISchemeRequest* request, gpointer) {
        ravu::gtk::guarded("ravu scheme", [&] { finish_asset_request(request); });
      },
      nullptr, nullptr);
  web_views_prepared = true;
  return true;
}

// The text returned belongs to the request inside the decision and must not be freed or kept
// beyond it. The type is written only once an action is found, so callers set a starting value.
const char* ravu_linux_navigation_request(WebKitPolicyDecision* decision,
                                          WebKitNavigationType* type) {
  if (decision == nullptr || !WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) return nullptr;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (action == nullptr) return nullptr;
  if (type != nullptr) *type = webkit_navigation_action_get_navigation_type(action);
  auto* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

void GtkLoadURL(int id, const char* url) {
  auto* entry = find_window(id);
  if (entry == nullptr || !entry->web_view || url == nullptr) return;
  // Both flags change before the load starts, so that its first commit is taken as content.
  // Clearing content_ready lets each navigation report again.
  entry->navigation_started = true;
  entry->content_ready = false;
  emit_startup_timing(id, "navigation-start", "");
  webkit_web_view_load_uri(entry->web_view.get(), url);
}

void GtkEvaluateJavaScript(int id, const char* script) {
  auto* view = web_view_of(id);
  if (view == nullptr || script == nullptr) return;
  // The length -1 means the script ends at its null character. With no callback, its result and
  // its errors are dropped.
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void GtkEvaluateJavaScriptFromAnyThread(int id, const char* script) {
  if (script == nullptr) return;
  struct Evaluation {
    int id;
    std::string script;
  };
  // The script is copied because the caller's buffer may be gone by the time the main thread runs
  // it. The window is looked up only then, too.
  auto evaluation = std::make_unique<Evaluation>(id, script);
  // Runs at once when the calling thread owns the default main context and is queued otherwise.
  // The last argument frees the copy after the run in either case.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* evaluation = static_cast<Evaluation*>(data);
        ravu::gtk::guarded("script evaluation", [&] {
          GtkEvaluateJavaScript(evaluation->id, evaluation->script.c_str());
        });
        return G_SOURCE_REMOVE;
      },
      evaluation.release(), [](gpointer data) { delete static_cast<Evaluation*>(data); });
}

void GtkOpenDevTools(int id) {
  if (auto* view = web_view_of(id); view != nullptr && developer_extras(view)) {
    webkit_web_inspector_show(webkit_web_view_get_inspector(view));
  }
}

void GtkCloseDevTools(int id) {
  if (auto* view = web_view_of(id); view != nullptr && developer_extras(view)) {
    webkit_web_inspector_close(webkit_web_view_get_inspector(view));
  }
}

void GtkToggleDevTools(int id) {
  auto* view = web_view_of(id);
  // The inspector is offered only when the view's settings allow developer tools, which
  // setup_web_view takes from the request.
  if (view == nullptr || !developer_extras(view)) return;
  auto* inspector = webkit_web_view_get_inspector(view);
  if (webkit_web_inspector_is_attached(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}
