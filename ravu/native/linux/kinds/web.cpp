#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <format>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <webkit/webkit.h>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/surface.hpp"
#include "ravu/native/linux/kinds/web_height.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"

// The web node: a WebKit view of its own inside a native window. In document mode it shows an
// HTML document from its props with no script, no prefetching and a throw-away network session,
// turns link clicks into "link" events and grows to the height of its content. In app mode it
// loads one of the application's pages and exchanges values with it over the "ravuWeb" channel,
// over which it also hands the page an image pasted from the desktop's clipboard; Tab leaves such
// a page for the window's next control.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

constexpr const char* kWebKey = "ravu-web";
constexpr const char* kChannel = "ravuWeb";
constexpr const char* kBlank = "about:blank";

// Prefetching and tracking features that would let a document reach the network on its own.
constexpr std::string_view kQuietFeatures[] = {
    "LinkPreconnect", "LinkDNSPrefetch",          "LinkPreconnectEarlyHints",
    "LinkPrefetch",   "SpeculationRulesPrefetch", "PrivateClickMeasurement"};

// The page's width and the height of what it holds: the bottom of its contents, and below it the
// bottom margin of the last block, which collapses through every block that ends with it (no
// padding or border below) and with the body's own margin when the body has none either.
constexpr std::string_view kMeasureScript =
    "(()=>{const root=document.documentElement,body=document.body,range=document.createRange();"
    "body.style.zoom='';const zoom=Math.min(1,root.clientWidth/root.scrollWidth);if(zoom<1)"
    "body.style.zoom=zoom;range.selectNodeContents(body);"
    "const px=(el,p)=>parseFloat(getComputedStyle(el)[p])||0;let margin=0;"
    "for(let el=body.lastElementChild;el;el=el.lastElementChild){"
    "margin=Math.max(margin,px(el,'marginBottom'));"
    "if(px(el,'paddingBottom')||px(el,'borderBottomWidth'))break}"
    "const edge=px(body,'paddingBottom')+px(body,'borderBottomWidth');"
    "const tail=edge?margin+edge+px(body,'marginBottom'):Math.max(margin,px(body,'marginBottom'));"
    "return [innerWidth,Math.ceil(range.getBoundingClientRect().bottom+scrollY+tail*zoom)]})()";

struct WebState : nodes::KindState {
  gtk::Ref<GtkWidget> outer;
  WebKitWebView* view = nullptr;  // Owned by `outer`.
  nodes::EventRecord record;
  gtk::Ref<GCancellable> cancellable;
  std::string page_uri;
  bool app = false;
  int allocated_width = 0;
  int measured_width = 0;
  int height = 0;
  bool loaded = false;
  bool loaded_once = false;
  std::uint32_t generation = 0;
  std::optional<std::string> document_text;
  // The key hold started by a submitting key that the page has still to answer with its submit,
  // and the window system's time of that key, which the submit carries as a key's press does.
  std::optional<std::uint64_t> submit_hold;
  std::optional<std::uint32_t> submit_time;
  std::vector<gtk::Connection> signals;

  ~WebState() override {
    if (cancellable) g_cancellable_cancel(cancellable.get());
  }
};

bool app_mode(const Node& node) { return nodes::get_string(node.props, "mode") == "app"; }
bool fills(const Node& node) { return nodes::get_string(node.props, "fit") == "fill"; }

// What an asynchronous call needs when it returns: the node, held weakly, and the measurement
// generation it was started under.
struct Pending {
  std::weak_ptr<Node> node;
  std::uint32_t generation = 0;
};

// The node's web state when the node is alive and still shows this view (any view, when none is
// named).
WebState* live_state(const Pending& pending, GObject* view, Node** out = nullptr) {
  auto node = pending.node.lock();
  if (!node || !node->mounted) return nullptr;
  auto* state = dynamic_cast<WebState*>(node->state.get());
  if (state == nullptr || (view != nullptr && G_OBJECT(state->view) != view)) return nullptr;
  if (gtk_widget_get_parent(GTK_WIDGET(state->view)) == nullptr) return nullptr;
  if (out != nullptr) *out = node.get();
  return state;
}

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void measure(Node& node, WebState& state);

void measured(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::ErrorPtr error;
  GError* raw = nullptr;
  auto value = gtk::Ref<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  error.reset(raw);
  if (error && cancelled(error.get())) return;
  Node* node = nullptr;
  auto* state = live_state(*pending, source, &node);
  if (state == nullptr || state->generation != pending->generation) return;
  if (!value || !jsc_value_is_array(value.get())) {
    g_warning("[ravu] could not measure web node %u: %s", node->id,
              error ? error->message : "no height returned");
    return;
  }
  auto at = [&](unsigned index) {
    auto item =
        gtk::Ref<JSCValue>::adopt(jsc_value_object_get_property_at_index(value.get(), index));
    return item ? jsc_value_to_int32(item.get()) : 0;
  };
  auto next = next_web_height({.allocated_width = state->allocated_width,
                               .measured_width = state->measured_width,
                               .page_width = at(0),
                               .content_height = at(1),
                               .scale = gtk_widget_get_scale_factor(state->outer.get())});
  state->measured_width = at(0);
  if (!next) {
    measure(*node, *state);
    return;
  }
  if (*next != state->height) {
    state->height = *next;
    gtk_widget_queue_resize(state->outer.get());
  }
}

void measure(Node& node, WebState& state) {
  state.generation += 1;
  auto pending = std::make_unique<Pending>(Pending{node.weak_from_this(), state.generation});
  webkit_web_view_evaluate_javascript(state.view, kMeasureScript.data(),
                                      static_cast<gssize>(kMeasureScript.size()), nullptr, nullptr,
                                      state.cancellable.get(), measured, pending.release());
}

void text_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  auto value = gtk::Ref<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  gtk::ErrorPtr error(raw);
  gtk::Text json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
  if (!json) {
    g_warning("[ravu] could not read web document: %s",
              error ? error->message : "web script returned no JSON result");
    return;
  }
  Node* node = nullptr;
  auto* state = live_state(*pending, source, &node);
  if (state == nullptr) return;
  if (!jsc_value_is_string(value.get())) {
    g_warning("[ravu] web node %u text script returned a non-string", node->id);
    return;
  }
  gtk::Text text(jsc_value_to_string(value.get()));
  state->document_text = text ? text.get() : "";
}

// The arguments of a function called in the page. The call reads them at once and takes no
// reference of its own, so the floating one is taken here and dropped after the call.
class PageArguments {
 public:
  explicit PageArguments(GVariantDict& dict)
      : value_(g_variant_ref_sink(g_variant_dict_end(&dict))) {}
  PageArguments(const PageArguments&) = delete;
  PageArguments& operator=(const PageArguments&) = delete;
  ~PageArguments() { g_variant_unref(value_); }
  GVariant* get() const { return value_; }

 private:
  GVariant* value_;
};

void run_text_script(Node& node, WebState& state, std::string_view script) {
  auto body = std::format("const args=JSON.parse(__ravuArguments);\n{}", script);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "__ravuArguments", "s", "{}");
  auto pending = std::make_unique<Pending>(Pending{node.weak_from_this(), state.generation});
  webkit_web_view_call_async_javascript_function(
      state.view, body.c_str(), static_cast<gssize>(body.size()), PageArguments(arguments).get(),
      "ravu-agent", nullptr, state.cancellable.get(), text_script_done, pending.release());
}

void delivered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  auto value = gtk::Ref<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  gtk::ErrorPtr error(raw);
  if (!error || cancelled(error.get())) return;
  auto node = pending->node.lock();
  g_warning("[ravu] web node %u could not deliver its value: %s", node ? node->id : 0u,
            error->message);
}

void deliver(Node& node, WebState& state) {
  std::string value(nodes::get_string(node.props, "value").value_or(""));
  node.kind_text = value;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "value", "s", value.c_str());
  auto pending = std::make_unique<Pending>(Pending{node.weak_from_this(), state.generation});
  webkit_web_view_call_async_javascript_function(
      state.view, "window.ravuWeb?._deliver(value)", -1, PageArguments(arguments).get(), nullptr,
      nullptr, state.cancellable.get(), delivered, pending.release());
}

void on_load(Node& node, WebState& state, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (state.app) {
    deliver(node, state);
    return;
  }
  if (webkit_web_view_is_loading(state.view)) return;
  state.loaded = true;
  if (auto script = nodes::get_string(node.props, "__ravuTextScript")) {
    run_text_script(node, state, *script);
  }
  if (!fills(node) && state.allocated_width >= 1) measure(node, state);
}

// Decides every navigation: the node's own page loads, anchors of an application page move within
// it, and every other link click goes to the runtime as "link" instead of leaving the page.
bool on_policy(Node& node, WebState& state, WebKitPolicyDecision* decision,
               WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return true;
  }
  WebKitNavigationType navigation = WEBKIT_NAVIGATION_TYPE_OTHER;
  const char* uri = ravu_linux_navigation_request(decision, &navigation);
  std::string_view target = uri != nullptr ? uri : "";
  if (navigation == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    auto hash = target.find('#');
    if (hash != std::string_view::npos && target.substr(0, hash) == state.page_uri) {
      webkit_policy_decision_use(decision);
      return true;
    }
    webkit_policy_decision_ignore(decision);
    if (uri != nullptr && nodes::emits(node, "link")) {
      nodes::emit(state.record, "link", nodes::quoted_json(target));
    }
    return true;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      navigation == WEBKIT_NAVIGATION_TYPE_OTHER && uri != nullptr && target == state.page_uri) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

void on_message(Node& node, WebState& state, JSCValue* value) {
  if (jsc_value_is_null(value)) {
    auto hold = std::exchange(state.submit_hold, std::nullopt);
    auto time = std::exchange(state.submit_time, std::nullopt);
    if (nodes::emits(node, "submit")) {
      nodes::emit(state.record, "submit", std::nullopt, std::nullopt, hold, time);
    }
    return;
  }
  if (!jsc_value_is_string(value)) {
    if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
      gtk::Text json(jsc_value_to_json(value, 0));
      nodes::emit(state.record, "agent-web-error", json ? json.get() : "null");
      return;
    }
    g_warning("[ravu] web node %u rejected a non-string ravuWeb message", node.id);
    return;
  }
  gtk::Bytes bytes(jsc_value_to_string_as_bytes(value));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  std::string text(data != nullptr ? data : "", size);
  if (text.find('\0') != std::string::npos) {
    g_warning("[ravu] web node %u rejected an ravuWeb string containing NUL", node.id);
    return;
  }
  node.kind_text = text;
  json::Value posted(text);
  if (nodes::emits(node, "change")) {
    nodes::emit_echo(state.record, "change", posted, true);
  } else {
    nodes::set_prop(node.props, "value", posted);
  }
}

// An image that another program copied reaches a page as nothing: WebKit hands the page no file
// for it. So an app page is given the image's own bytes, read from the desktop's clipboard, through
// its channel's file handler; the key is then the page's no more. With the prop "paste-limit" (in
// bytes) no more than that is read: a larger image reaches the page as its name, type and a size
// over the limit, without its bytes.
const char* kImageTypes[] = {"image/png", "image/jpeg", "image/gif", "image/webp", nullptr};
constexpr gsize kImageChunk = 64 * 1024;

struct ImageRead {
  Pending pending;
  std::string type;
  std::optional<std::uint64_t> limit;
  gtk::Ref<GInputStream> stream;
  std::string bytes;
};

std::string_view image_extension(std::string_view type) {
  if (type == "image/jpeg") return "jpg";
  return type.substr(type.find('/') + 1);
}

bool over_limit(const ImageRead& read) { return read.limit && read.bytes.size() > *read.limit; }

void hand_image(WebState& state, const ImageRead& read) {
  json::Object file;
  file["name"] = std::format("Pasted image.{}", image_extension(read.type));
  file["type"] = read.type;
  if (over_limit(read)) {
    file["size"] = static_cast<std::uint64_t>(read.bytes.size());
  } else {
    gtk::Text encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(read.bytes.data()), read.bytes.size()));
    file["base64"] = encoded.get();
  }
  const auto files = json::write(json::Value(json::Array{json::Value(std::move(file))}));
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "files", "s", files.c_str());
  webkit_web_view_call_async_javascript_function(
      state.view, "window.ravuWeb?._files(JSON.parse(files))", -1, PageArguments(arguments).get(),
      nullptr, nullptr, state.cancellable.get(), nullptr, nullptr);
}

void read_image_chunk(std::unique_ptr<ImageRead> read, GCancellable* cancellable);

void image_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ImageRead> read(static_cast<ImageRead*>(data));
  GError* raw = nullptr;
  gtk::Bytes chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw));
  gtk::ErrorPtr error(raw);
  auto* state = live_state(read->pending, nullptr);
  if (!chunk || state == nullptr) {
    if (error && !cancelled(error.get())) {
      g_warning("[ravu] web node could not read the pasted image: %s", error->message);
    }
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
  read->bytes.append(bytes != nullptr ? bytes : "", size);
  if (size == 0 || over_limit(*read)) {
    g_input_stream_close_async(read->stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    hand_image(*state, *read);
    return;
  }
  read_image_chunk(std::move(read), state->cancellable.get());
}

void read_image_chunk(std::unique_ptr<ImageRead> read, GCancellable* cancellable) {
  auto* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, kImageChunk, G_PRIORITY_DEFAULT, cancellable,
                                  image_chunk_read, read.release());
}

void image_opened(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ImageRead> read(static_cast<ImageRead*>(data));
  const char* type = nullptr;
  GError* raw = nullptr;
  auto stream = gtk::Ref<GInputStream>::adopt(
      gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, &type, &raw));
  gtk::ErrorPtr error(raw);
  auto* state = live_state(read->pending, nullptr);
  if (!stream || state == nullptr) {
    if (error && !cancelled(error.get())) {
      g_warning("[ravu] web node could not read the pasted image: %s", error->message);
    }
    return;
  }
  read->type = type != nullptr ? type : "image/png";
  read->stream = std::move(stream);
  read_image_chunk(std::move(read), state->cancellable.get());
}

// Whether the clipboard holds an image and nothing the page reads itself.
bool holds_image_only(GdkClipboard* clipboard) {
  auto* formats = gdk_clipboard_get_formats(clipboard);
  if (gdk_content_formats_contain_mime_type(formats, "text/plain") ||
      gdk_content_formats_contain_mime_type(formats, "text/html") ||
      gdk_content_formats_contain_mime_type(formats, "text/uri-list")) {
    return false;
  }
  for (const char* const* type = kImageTypes; *type != nullptr; ++type) {
    if (gdk_content_formats_contain_mime_type(formats, *type)) return true;
  }
  return false;
}

// Moves the keyboard focus to the first control after (or before) the widget in the window, in
// the order of the widget tree; false when there is none.
bool focus_beyond(GtkWidget* from, GtkDirectionType direction) {
  const bool forward = direction == GTK_DIR_TAB_FORWARD;
  auto step = [forward](GtkWidget* widget) {
    return forward ? gtk_widget_get_next_sibling(widget) : gtk_widget_get_prev_sibling(widget);
  };
  for (auto* at = from; at != nullptr; at = gtk_widget_get_parent(at)) {
    for (auto* next = step(at); next != nullptr; next = step(next)) {
      if (gtk_widget_get_visible(next) && gtk_widget_child_focus(next, direction)) return true;
    }
  }
  return false;
}

gboolean on_app_key(Node& node, WebState& state, guint key, GdkModifierType modifiers,
                    std::optional<std::uint32_t> time) {
  const auto held = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_META_MASK);
  // WebKit keeps Tab within its page, so a page that has the focus would hold it for good: Tab and
  // Shift+Tab go on to the window's next and previous controls instead.
  if ((key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab) && (held & ~GDK_SHIFT_MASK) == 0) {
    const auto direction = held == GDK_SHIFT_MASK ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD;
    return focus_beyond(state.outer.get(), direction);
  }
  // Ctrl or Meta with Enter goes on to the page, after the keys typed before it, and the page
  // submits; the keys typed after it wait here for that submit to be answered and go where the
  // answer sends them (a message sent goes with its window, and they belong to the window it
  // leaves), instead of reaching the page on its way out.
  const bool submit = (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) &&
                      (held == GDK_CONTROL_MASK || held == GDK_META_MASK);
  if (submit && nodes::emits(node, "submit") && node.window != nullptr) {
    state.submit_hold = nodes::hold_keys(*node.window);
    state.submit_time = time;
    return false;
  }
  const bool paste = (held == GDK_CONTROL_MASK && (key == GDK_KEY_v || key == GDK_KEY_V)) ||
                     (held == GDK_SHIFT_MASK && key == GDK_KEY_Insert);
  if (!paste) return false;
  auto* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(state.view));
  if (!holds_image_only(clipboard)) return false;
  auto read = std::make_unique<ImageRead>();
  read->pending = Pending{node.weak_from_this(), state.generation};
  read->limit = nodes::as_whole(nodes::member(node.props, "paste-limit"));
  gdk_clipboard_read_async(clipboard, kImageTypes, G_PRIORITY_DEFAULT, state.cancellable.get(),
                           image_opened, read.release());
  return true;
}

WebState* state_of_outer(GtkWidget* outer) {
  auto* node = static_cast<Node*>(g_object_get_data(G_OBJECT(outer), kWebKey));
  return node != nullptr ? dynamic_cast<WebState*>(node->state.get()) : nullptr;
}

void outer_measure(GtkWidget* outer, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural) {
  auto* view = gtk_widget_get_first_child(outer);
  *minimum = *natural = 0;
  if (view == nullptr) return;
  gtk_widget_measure(view, orientation, for_size, minimum, natural, nullptr, nullptr);
  auto* node = static_cast<Node*>(g_object_get_data(G_OBJECT(outer), kWebKey));
  auto* state = state_of_outer(outer);
  if (orientation == GTK_ORIENTATION_VERTICAL && state != nullptr && !app_mode(*node) &&
      !fills(*node)) {
    *minimum = *natural = state->height;
  }
  // A page that fills its place asks for no more than its least height: it grows into the room
  // left once its neighbours stand at their natural height, instead of sharing that room with
  // them.
  if (orientation == GTK_ORIENTATION_VERTICAL && node != nullptr && fills(*node)) {
    *natural = *minimum;
  }
}

void outer_allocate(GtkWidget* outer, int width, int height, int baseline) {
  auto* view = gtk_widget_get_first_child(outer);
  if (view == nullptr) return;
  GtkAllocation at{0, 0, width, std::max(1, height)};
  gtk_widget_size_allocate(view, &at, baseline);
  auto* node = static_cast<Node*>(g_object_get_data(G_OBJECT(outer), kWebKey));
  auto* state = state_of_outer(outer);
  if (state == nullptr || app_mode(*node) || width == state->allocated_width) return;
  state->allocated_width = width;
  // A page still loading is measured once it has loaded (on_load): measured now, the answer would
  // be the blank page before it, a few pixels tall.
  if (width > 0 && !fills(*node) && state->loaded) measure(*node, *state);
}

gtk::Ref<WebKitSettings> document_settings() {
  auto settings = gtk::Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript_markup(settings.get(), false);
  auto* features = webkit_settings_get_all_features();
  for (auto wanted : kQuietFeatures) {
    WebKitFeature* found = nullptr;
    for (gsize i = 0; i < webkit_feature_list_get_length(features) && found == nullptr; ++i) {
      auto* feature = webkit_feature_list_get(features, i);
      if (wanted == webkit_feature_get_identifier(feature)) found = feature;
    }
    if (found == nullptr) {
      g_warning("[ravu] WebKit feature '%.*s' is unavailable; web node cannot disable it",
                static_cast<int>(wanted.size()), wanted.data());
      continue;
    }
    webkit_settings_set_feature_enabled(settings.get(), found, false);
  }
  webkit_feature_list_unref(features);
  return settings;
}

// The view of an application page, with the channel script in its top frame; null when the page
// does not resolve or has no channel.
WebKitWebView* app_view(Node& node, WebState& state) {
  auto source = nodes::get_string(node.props, "source");
  auto channel = nodes::get_string(node.props, "__ravuChannelScript");
  if (!source) return nullptr;
  std::string path(*source);
  std::unique_ptr<char, decltype(&ravu_free_string)> url(ravu_resolve_app_page_url(path.c_str()),
                                                         ravu_free_string);
  if (!url || !channel || !ravu_linux_prepare_web_views()) return nullptr;
  state.page_uri = url.get();
  auto settings = gtk::Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript_markup(settings.get(), true);
  auto content = gtk::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler(content.get(), kChannel, nullptr);
  std::string script(*channel);
  auto* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), user_script);
  webkit_user_script_unref(user_script);
  auto* weak = &node;
  state.signals.push_back(
      gtk::Connection::connect(content.get(), "script-message-received::ravuWeb",
                               [weak, &state](WebKitUserContentManager*, JSCValue* value) {
                                 on_message(*weak, state, value);
                               }));
  // The view keeps the engine's own role: a screen reader finds the page's controls inside it, a
  // message's editor among them as the text box that holds the words. Read out as a text box
  // itself, the view would be a second one of the same name with no words and no focus of its own.
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                      "user-content-manager", content.get(), "network-session",
                                      webkit_network_session_get_default(), nullptr));
}

WebKitWebView* document_view(WebState& state) {
  if (!ravu_linux_prepare_web_views()) return nullptr;
  state.page_uri = kBlank;
  auto settings = document_settings();
  auto content = gtk::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto session = gtk::Ref<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                      "user-content-manager", content.get(), "network-session",
                                      session.get(), nullptr));
}

bool web_create(Node& node) {
  auto state = std::make_unique<WebState>();
  state->app = app_mode(node);
  auto* view = state->app ? app_view(node, *state) : document_view(*state);
  if (view == nullptr) return false;
  state->view = view;
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  auto* outer = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(outer), GTK_WIDGET(view));
  gtk_widget_set_layout_manager(outer, gtk::lambda_layout(outer_measure, outer_allocate).release());
  gtk_widget_set_overflow(outer, GTK_OVERFLOW_HIDDEN);
  g_object_set_data(G_OBJECT(outer), kWebKey, &node);
  state->outer = gtk::Ref<GtkWidget>::share(outer);
  state->record = nodes::EventRecord::of(node);
  state->cancellable = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  auto* raw = state.get();
  auto* self = &node;
  raw->signals.push_back(gtk::Connection::connect(
      view, "decide-policy",
      [self, raw](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
          -> gboolean { return on_policy(*self, *raw, decision, type); }));
  raw->signals.push_back(gtk::Connection::connect(
      view, "load-changed",
      [self, raw](WebKitWebView*, WebKitLoadEvent event) { on_load(*self, *raw, event); }));
  if (raw->app) {
    raw->signals.push_back(nodes::hear_keys_first(
        GTK_WIDGET(view),
        [self, raw](guint key, GdkModifierType modifiers, std::optional<std::uint32_t> time) {
          return on_app_key(*self, *raw, key, modifiers, time);
        }));
  }
  node.outer = raw->outer;
  node.inner = gtk::Ref<GtkWidget>::share(GTK_WIDGET(view));
  node.state = std::move(state);
  if (raw->app) webkit_web_view_load_uri(view, raw->page_uri.c_str());
  return true;
}

void web_update(Node& node) {
  auto* state = node.state_if<WebState>();
  if (state == nullptr) return;
  std::string label(nodes::get_string(node.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(state->view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  // The view stands for its page: the widgets the engine keeps inside it for its own use, such as
  // a text box of no size that reads its key bindings, are nothing a screen reader should find,
  // and no focus either. Shift+Tab tries a widget's children before the widget itself, and would
  // give that text box the keyboard: the ring drawn round the page, every key after it lost.
  for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(state->view)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_widget_set_can_focus(child, false);
  }
  // A page takes the paint of rows and columns; the outer box clips it to the corners asked for.
  paint_update(node, false);
  if (state->app) {
    if (nodes::get_string(node.props, "value").value_or("") != node.kind_text) {
      deliver(node, *state);
    }
    return;
  }
  auto document = nodes::get_string(node.props, "document").value_or("");
  if (state->loaded_once && document == node.kind_text) return;
  state->loaded_once = true;
  state->generation += 1;
  state->loaded = false;
  state->document_text.reset();
  node.kind_text = std::string(document);
  webkit_web_view_load_html(state->view, node.kind_text->c_str(), kBlank);
}

void web_destroy(Node& node) {
  auto* state = node.state_if<WebState>();
  if (state == nullptr) return;
  g_cancellable_cancel(state->cancellable.get());
  state->signals.clear();
  // Each view has a page process of its own. Left to end by itself once the view goes, the
  // process races its sandbox's bus proxy, which is taken down at once, and loses now and then
  // with a warning on the program's output; nothing in it is wanted any more, so it is ended here.
  webkit_web_view_terminate_web_process(state->view);
  g_object_set_data(G_OBJECT(state->outer.get()), kWebKey, nullptr);
  node.state.reset();
}

void web_state(Node& node, nodes::AgentState& out) {
  auto* state = node.state_if<WebState>();
  if (state != nullptr && !state->app) {
    out.value = state->document_text.value_or("");
  } else {
    out.value = node.kind_text.value_or("");
  }
}

}  // namespace

const nodes::Kind web_kind{
    .name = "web",
    .role = "document",
    .name_prop = "label",
    .create = web_create,
    .update = web_update,
    .destroy = web_destroy,
    .agent_state = web_state,
};

}  // namespace ravu::native::kinds
