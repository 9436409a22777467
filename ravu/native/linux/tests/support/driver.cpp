/*
 * Drives one native window the way the framework would: it sends batches of JSON operations, then
 * reads the answers back from the calls the test framework recorded for that window's id. Node
 * lookups, reads and acts go straight to the live UI tree, while key presses go through the X
 * server and pictures through GTK's own renderer. Batch numbers and the generation given at
 * construction tie each message to the window. The light and dark check at the end builds on all
 * of this, with a fresh window for each colour scheme.
 */
#include "ravu/native/linux/tests/support/driver.hpp"

#include <cstdlib>
#include <format>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include <adwaita.h>
#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include "platform/tests/support/child.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/nodes/apply.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

// A bad payload fails the test but still yields an empty object, so the list of events keeps one
// entry per call and positions in it stay comparable.
json::Object record_of(const Call& call) {
  auto parsed = json::parse(call.payload);
  if (!parsed || !parsed->is_object()) {
    ADD_FAILURE() << "an event record that is no JSON object: " << call.payload;
    return {};
  }
  return parsed->get_object();
}

// Searches depth first and returns the first match: the node itself, then its children, then its
// instances. A node without an accessible id is passed over, but what lies below it is still
// searched.
nodes::Node* find_in(nodes::Node& node, std::string_view ref) {
  if (auto id = nodes::accessible_id(node); id && *id == ref) return &node;
  for (auto& child : node.children) {
    if (auto* found = find_in(*child, ref)) return found;
  }
  for (auto* instance : nodes::instances_of(node)) {
    if (auto* found = find_in(*instance, ref)) return found;
  }
  return nullptr;
}

}  // namespace

WindowDriver::WindowDriver(int width, int height, std::uint64_t generation, bool shown,
                           std::string label, std::string icon)
    : generation_(generation), label_(std::move(label)) {
  id_ = GtkCreateNativeWindow(0, 0, width, height, "driven", true, true, false, nullptr,
                              icon.empty() ? nullptr : icon.c_str(), generation);
  EXPECT_GT(id_, 0) << "the native window was not made";
  // A failed creation leaves an id that is not positive; here and in the destructor such an id is
  // never handed to the host.
  if (shown && id_ > 0) GtkShowWindow(id_);
}

WindowDriver::~WindowDriver() {
  if (id_ > 0) GtkCloseWindow(id_);
}

GtkWindow* WindowDriver::window() const {
  // Stays null unless the host fills it in, which is why callers test the result.
  GtkWindow* window = nullptr;
  ravu_linux_native_ui_host(id_, generation_, &window, nullptr, nullptr, nullptr);
  return window;
}

nodes::UiState* WindowDriver::state() const {
  return static_cast<nodes::UiState*>(ravu_linux_native_ui_state(id_, generation_));
}

void WindowDriver::send(std::string_view text) { GtkNativeUIApply(id_, std::string(text).c_str()); }

std::uint64_t WindowDriver::next_batch() {
  // The framework's answers to key holds take batch numbers of their own.
  if (auto* ui = state()) next_batch_ = std::max(next_batch_, ui->last_batch + 1);
  return next_batch_++;
}

json::Object WindowDriver::apply(std::string_view ops) {
  auto batch = next_batch();
  // The count taken before sending marks where new records begin, so answers to earlier batches
  // are not mistaken for this one.
  auto before = events().size();
  // Doubled braces come out as single ones. The operations are pasted in as they are, so they must
  // already be JSON text, and the label is not escaped. Label main, generation 1, batch 2 and no
  // operations give {"window":"main","generation":1,"batch":2,"ops":[]}.
  send(std::format(R"({{"window":"{}","generation":{},"batch":{},"ops":{}}})", label_, generation_,
                   batch, ops));
  auto all = events();
  // No main loop runs between sending and this search, so the answer must have been recorded
  // before send returned. Other events recorded in between are skipped.
  for (auto i = before; i < all.size(); ++i) {
    const auto* event = nodes::member(all[i], "event");
    if (event == nullptr || !event->is_string()) continue;
    if (event->get_string() != "applied" && event->get_string() != "error") continue;
    if (event->get_string() == "error") {
      ADD_FAILURE() << "batch " << batch << " failed: " << json::write(all[i]);
    }
    return all[i];
  }
  ADD_FAILURE() << "batch " << batch << " has no answer";
  return {};
}

// The mirror of apply: an error is the expected answer and its message is the result, while an
// applied event fails the test.
std::string WindowDriver::apply_failing(std::string_view ops) {
  auto batch = next_batch();
  auto before = events().size();
  send(std::format(R"({{"window":"{}","generation":{},"batch":{},"ops":{}}})", label_, generation_,
                   batch, ops));
  auto all = events();
  for (auto i = before; i < all.size(); ++i) {
    auto event = nodes::get_string(all[i], "event");
    if (event == "applied") ADD_FAILURE() << "batch " << batch << " was applied";
    if (event != "error") continue;
    const auto* value = nodes::member(all[i], "value");
    auto message =
        value == nullptr ? std::nullopt : nodes::get_string(value->get_object(), "message");
    return std::string(message.value_or(""));
  }
  ADD_FAILURE() << "batch " << batch << " has no answer";
  return {};
}

std::vector<json::Object> WindowDriver::events() const {
  std::vector<json::Object> out;
  for (const auto& call : framework().of("native-ui")) {
    if (call.window == id_) out.push_back(record_of(call));
  }
  return out;
}

std::vector<json::Object> WindowDriver::events(std::string_view name) const {
  std::vector<json::Object> out;
  // Moving the records out is fine because events() built this list afresh from the recorded
  // calls.
  for (auto& record : events()) {
    if (nodes::get_string(record, "event") == name) out.push_back(std::move(record));
  }
  return out;
}

void WindowDriver::clear_events() {
  // Drops only this window's records, leaving other functions and other windows in the shared log.
  // Positions counted earlier no longer hold afterwards.
  std::erase_if(framework().calls, [this](const Call& call) {
    return call.function == "native-ui" && call.window == id_;
  });
}

nodes::Node* WindowDriver::find(std::string_view ref) const {
  auto* ui = state();
  return ui == nullptr || !ui->root ? nullptr : find_in(*ui->root, ref);
}

nodes::AgentState WindowDriver::read(std::string_view ref) const {
  nodes::AgentState out;
  auto* node = find(ref);
  if (node == nullptr) {
    ADD_FAILURE() << "no node " << ref;
  } else if (node->kind->agent_state != nullptr) {
    node->kind->agent_state(*node, out);
  }
  return out;
}

// Returns nothing on success and otherwise the reason. A kind can refuse at once through its
// return value, leave the act unhandled, or take it and answer later through reply.
std::optional<std::string> WindowDriver::act(std::string_view ref, std::string_view action,
                                             const json::Object& args) {
  auto* node = find(ref);
  if (node == nullptr) return std::format("no node {}", ref);
  if (node->kind->act == nullptr) return std::format("{} takes no acts", ref);
  std::optional<std::pair<bool, std::string>> answer;
  // The act aims at the widget the kind names for agents, or at the node's inner widget when it
  // names none.
  nodes::Act act{.ref = std::string(ref),
                 .node = node,
                 .target = node->kind->agent_widget != nullptr
                               ? gtk::Ref<GtkWidget>::share(node->kind->agent_widget(*node))
                               : node->inner,
                 .reply = [&answer](bool success, std::string text) {
                   answer.emplace(success, std::move(text));
                 }};
  bool handled = false;
  if (auto failed = node->kind->act(act, action, args, handled)) return failed;
  if (!handled) return std::format("{} does not know the act {}", ref, action);
  // The reply may come from a later turn of the main loop, so the loop is run until it arrives.
  if (!wait_for([&] { return answer.has_value(); })) return "the act was never answered";
  if (!answer->first) return answer->second;
  return std::nullopt;
}

bool WindowDriver::wait_for(const std::function<bool()>& condition,
                            std::chrono::milliseconds limit) {
  return wait_until(condition, limit);
}

bool WindowDriver::wait_shown() {
  auto* gtk_window = window();
  if (gtk_window == nullptr) return false;
  gtk_window_present(gtk_window);
  bool painted = false;
  auto* widget = GTK_WIDGET(gtk_window);
  // Mapped and active come first, so that the paint awaited below is one made after the window
  // took focus.
  if (!wait_for(
          [&] { return gtk_widget_get_mapped(widget) && gtk_window_is_active(gtk_window); })) {
    return false;
  }
  auto* clock = gtk_widget_get_frame_clock(widget);
  auto connection = gtk::Connection::connect(clock, "after-paint",
                                             [&painted](GdkFrameClock*) { painted = true; });
  // An idle window may have no frame due, so a redraw is requested after the handler is connected;
  // otherwise the wait could run out.
  gtk_widget_queue_draw(widget);
  return wait_for([&] { return painted; });
}

// Success means that xdotool exited with status 0, not that GTK has handled the keys, so callers
// still need to wait for the effect.
bool WindowDriver::press_keys(std::string_view keys) {
  auto* gtk_window = window();
  auto* surface = gtk_window == nullptr ? nullptr : gtk_native_get_surface(GTK_NATIVE(gtk_window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return false;
  // The X11 backend is deprecated as a whole; the private X server of the tests needs it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::vector<std::string> command{"xdotool",           "windowfocus", "--sync",
                                   std::to_string(xid), "key",         "--clearmodifiers"};
  // Spaces separate keystrokes, which are sent in order: "Tab ctrl+a" becomes two arguments.
  for (auto key : keys | std::views::split(' ')) command.emplace_back(key.begin(), key.end());
  auto ran = platform::run_collecting(command, {}, {2});
  return ran && ran->status == 0;
}

bool WindowDriver::screenshot(const std::string& path) {
  auto* widget = GTK_WIDGET(window());
  auto* renderer = widget == nullptr ? nullptr : gtk_native_get_renderer(GTK_NATIVE(widget));
  int width = widget == nullptr ? 0 : gtk_widget_get_width(widget);
  int height = widget == nullptr ? 0 : gtk_widget_get_height(widget);
  if (renderer == nullptr || width <= 0 || height <= 0) return false;
  auto paintable = gtk::Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  auto* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
  auto* scene = gtk_snapshot_free_to_node(snapshot);
  if (scene == nullptr) return false;
  // Fixed bounds make the picture exactly the widget's size, whatever the drawing's own extent.
  graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto texture = gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, scene, &bounds));
  gsk_render_node_unref(scene);
  return texture && gdk_texture_save_to_png(texture.get(), path.c_str());
}

ScreenshotFolder::ScreenshotFolder() {
  const char* kept = std::getenv("RAVU_TEST_SCREENSHOTS");
  // The environment variable picks the folder; without it the pictures go to the scratch
  // directory.
  path_ = kept != nullptr ? std::string(kept) : scratch_.path().string();
}

std::string ScreenshotFolder::operator/(std::string_view name) const {
  return std::format("{}/{}", path_, name);
}

void expect_light_and_dark(std::string_view name, int width, int height, const std::string& ops,
                           const std::function<bool(WindowDriver&)>& ready) {
  const ScreenshotFolder folder;
  auto* manager = adw_style_manager_get_default();
  for (bool dark : {false, true}) {
    // Set before the window is made, so its first frame already has the scheme.
    adw_style_manager_set_color_scheme(
        manager, dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
    WindowDriver driver(width, height);
    driver.apply(ops);
    ASSERT_TRUE(driver.wait_shown());
    if (ready) ASSERT_TRUE(ready(driver));
    // The condition never holds, so this simply runs the main loop for 300 milliseconds before the
    // picture is taken.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(
        driver.screenshot(folder / std::format("{}-{}.png", name, dark ? "dark" : "light")));
    auto luminance = mean_luminance(GTK_WIDGET(driver.window()));
    if (dark) {
      EXPECT_LT(luminance, 0.5);
    } else {
      EXPECT_GT(luminance, 0.5);
    }
  }
  // The style manager is shared by the whole process, and the last pass left it forced to dark.
  adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

}  // namespace ravu::native::testing
