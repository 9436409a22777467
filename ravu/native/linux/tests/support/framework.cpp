/*
 * Defines the callbacks through which the GTK layer reaches its host, all working on one
 * process-wide Framework object. Callbacks that report something append a Call to its list in
 * arrival order, and those that ask something read the answers a test has set there. A native UI
 * event that carries a hold is also answered from the main loop, with an empty batch sent back
 * through GtkNativeUIApply. A test sets the answers, drives the host and then reads the calls,
 * directly or through the two filters. State carries over from one test to the next until
 * reset_framework runs.
 */
#include "ravu/native/linux/tests/support/framework.hpp"

#include <cstdlib>
#include <cstring>
#include <format>

#include <glib.h>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/nodes/apply.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::testing {

// Returns copies, so the result stays valid when later callbacks grow the list.
std::vector<Call> Framework::of(const std::string& function) const {
  std::vector<Call> found;
  for (const auto& call : calls) {
    if (call.function == function) found.push_back(call);
  }
  return found;
}

// A negative window matches all windows. Zero is a real filter: it picks the calls recorded
// without a window, such as lifecycle and tray ones.
std::vector<std::string> Framework::names(const std::string& function, int window) const {
  std::vector<std::string> found;
  for (const auto& call : calls) {
    if (call.function == function && (window < 0 || call.window == window)) {
      found.push_back(call.name);
    }
  }
  return found;
}

Framework& framework() {
  static Framework instance;
  return instance;
}

// Assigns in place, so a reference from framework() stays valid, while iterators and references
// into its lists and maps do not. Pending answer sources are dropped along with the recorded
// calls.
void reset_framework() { framework() = Framework{}; }

namespace {

// Null text is stored as an empty string, so a recorded call cannot tell the two apart.
void record(std::string function, int window, const char* name, const char* payload) {
  framework().calls.push_back({std::move(function), window, name != nullptr ? name : "",
                               payload != nullptr ? payload : ""});
}

// Answers the event's key hold, if it has one, with the window's next batch.
void answer_hold(int window, const char* text) {
  // Text that is not a JSON object, or lacks a hold, a generation or a window label, gets no
  // answer.
  auto parsed = platform::json::parse(text != nullptr ? text : "");
  if (!parsed || !parsed->is_object()) return;
  const auto& record = parsed->get_object();
  auto hold = nodes::as_whole(nodes::member(record, "hold"));
  auto generation = nodes::as_whole(nodes::member(record, "generation"));
  auto label = nodes::get_string(record, "window");
  if (!hold || !generation || !label) return;
  // The answer waits for the main loop, so the host is not called back while it is still sending
  // the event. The closure owns its values because the parsed record is gone by the time it runs.
  framework().answers.push_back(gtk::Source::idle(
      G_PRIORITY_DEFAULT,
      [window, generation = *generation, label = std::string(*label), hold = *hold] {
        // Looked up when the answer is due, not when the event came: by then the window may have
        // no state for that generation, and nothing is sent.
        auto* state = static_cast<nodes::UiState*>(ravu_linux_native_ui_state(window, generation));
        if (state == nullptr) return;
        // The number is read at sending time, so it follows any batch applied since the event.
        // With last_batch 4 and hold 7 the text has "batch":5 and "answered":7. Doubled braces are
        // literal ones in std::format.
        auto batch =
            std::format(R"({{"window":"{}","generation":{},"batch":{},"ops":[],"answered":{}}})",
                        label, generation, state->last_batch + 1, hold);
        GtkNativeUIApply(window, batch.c_str());
      }));
}

// Allocates with GLib to match the g_free in ravu_free_asset, and keeps an absent value as null
// rather than as empty text.
char* copy(const std::optional<std::string>& text) {
  return text ? g_strdup(text->c_str()) : nullptr;
}

}  // namespace
}  // namespace ravu::native::testing

using ravu::native::testing::framework;
using ravu::native::testing::record;

void ravu_emit_lifecycle_event(const char* name, const char* payload) {
  record("lifecycle", 0, name, payload);
}
void ravu_emit_window_event(int window, const char* name, const char* payload) {
  record("emit", window, name, payload);
}
void ravu_on_window_event(int window, const char* name, const char* payload) {
  record("window", window, name, payload);
}
bool ravu_should_keep_alive_when_all_windows_closed() { return framework().keep_alive; }
void ravu_on_deferred_window_created(int window) { record("deferred", window, "", ""); }
bool ravu_should_prevent_close(int window) { return framework().prevent_close.contains(window); }
bool ravu_window_hides_on_close(int window) { return framework().hide_on_close.contains(window); }
void ravu_on_js_message(int window, const char* message) { record("js", window, "", message); }
// A null URI is refused without asking the test's function, which takes a string.
bool ravu_is_ipc_origin_allowed(const char* uri) {
  return uri != nullptr && framework().ipc_origin_allowed(uri);
}
bool ravu_is_navigation_allowed(const char* uri) {
  return uri != nullptr && framework().navigation_allowed(uri);
}

// Matches the whole URI exactly. For an unknown one it returns null and leaves the output
// parameters untouched.
unsigned char* ravu_resolve_asset_url(const char* uri, int* length, char** mime_type,
                                      char** security_policy, int* status, int* no_store) {
  auto found = framework().assets.find(uri != nullptr ? uri : "");
  if (found == framework().assets.end()) return nullptr;
  const auto& asset = found->second;
  *length = static_cast<int>(asset.bytes.size());
  *mime_type = ravu::native::testing::copy(asset.mime_type);
  *security_policy = ravu::native::testing::copy(asset.policy);
  *status = asset.status;
  *no_store = asset.no_store ? 1 : 0;
  // The extra byte holds a terminating zero that the length does not count. It also makes an empty
  // asset a non-null pointer, distinct from one not found.
  auto* bytes = static_cast<unsigned char*>(g_malloc(asset.bytes.size() + 1));
  std::memcpy(bytes, asset.bytes.data(), asset.bytes.size());
  bytes[asset.bytes.size()] = 0;
  return bytes;
}

void ravu_free_asset(unsigned char* bytes, char* mime_type, char* security_policy) {
  g_free(bytes);
  g_free(mime_type);
  g_free(security_policy);
}

// Uses the C allocator, unlike ravu_free_asset, because ravu_resolve_app_page_url returns strdup
// memory.
void ravu_free_string(char* text) { std::free(text); }
char* ravu_resolve_app_page_url(const char* path) {
  return path != nullptr && *path != '\0' ? strdup(std::format("ravu://app/{}", path).c_str())
                                          : nullptr;
}

// Recorded before the hold is looked at, so a test sees the event whether or not it is answered.
void ravu_on_native_ui_event(int window, const char* text) {
  record("native-ui", window, "", text);
  if (framework().answer_holds) ravu::native::testing::answer_hold(window, text);
}
void ravu_on_menu_event(int window, const char* item) { record("menu", window, item, ""); }
// The key is kept as decimal text in the name field, so key 7 is found as "7".
void ravu_on_context_menu_closed(int window, std::uint64_t menu_key) {
  record("menu-closed", window, std::to_string(menu_key).c_str(), "");
}
void ravu_on_tray_event(const char* name, const char* payload) { record("tray", 0, name, payload); }
void ravu_on_notification_interaction(const char* payload) {
  record("interaction", 0, "", payload);
}
// The notification's payload goes in the name field and the typed reply in the payload field.
void ravu_on_notification_reply(const char* payload, const char* reply) {
  record("reply", 0, payload, reply);
}
// std::to_string writes six decimals, so 11 points are recorded as "11.000000".
void ravu_on_system_monospace_font_changed(const char* family, double points) {
  record("font", 0, family, std::to_string(points).c_str());
}
