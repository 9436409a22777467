/*
 * Builds and maintains a window node: a box holding a toast overlay, which in turn holds the
 * content overlay where children land. The callbacks gathered in `window_kind` share that overlay
 * through `WindowState`, while `UiState` receives borrowed pointers to the same widgets that
 * destroying the node clears again. After each painted frame the window's width is turned into a
 * size class, and a change is emitted as an event. The remaining functions fit the header bar to
 * the node's props and to what the toplevel surface can do, including hiding the window where it
 * cannot be minimized.
 */
#include "ravu/native/linux/kinds/window.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <format>
#include <vector>

#include "platform/src/text.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;
using nodes::UiState;

// The window node's own widgets and its size class watch.
struct WindowState : nodes::KindState {
  GtkWidget* content_overlay = nullptr;  // Owned by the root box's tree.
  gtk::Connection realized;
  gtk::Connection after_paint;
  std::string size_class;  // Last reported; empty before the first paint.
};

using style::rounded_metric;

// Empty pieces are kept: "a,,b" gives three views, and an empty text gives one empty view, so
// callers must cope with empty tokens. The views point into `text`, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // `<=` lets a separator at the very end yield a last empty piece; the loop ends once `start` is
  // `size() + 1`.
  while (start <= text.size()) {
    auto end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  return platform::text::trim_bytes(text, " \t\n\r");
}

// Which sides keep the window's insets: top, end, bottom, start.
std::array<bool, 4> padded_sides(const nodes::json::Object& props) {
  // The fallback is fully padded: it answers a missing or empty prop, an unknown token and a count
  // other than 1, 2 or 4. Two spaces in a row produce an empty token, which counts as unknown.
  std::array<bool, 4> all{true, true, true, true};
  auto padding = get_string(props, "padding");
  if (!padding || padding->empty()) return all;
  auto tokens = split(*padding, " ");
  for (auto token : tokens) {
    if (token != "window" && token != "none") return all;
  }
  auto padded = [&](std::size_t i) { return tokens[i] == "window"; };
  switch (tokens.size()) {
    case 1: return {padded(0), padded(0), padded(0), padded(0)};
    // Two tokens read as vertical then horizontal, so "none window" drops the insets at top and
    // bottom and keeps them at end and start.
    case 2: return {padded(0), padded(1), padded(0), padded(1)};
    case 4: return {padded(0), padded(1), padded(2), padded(3)};
    default: return all;
  }
}

// Runs after every painted frame, so it must stay cheap and quiet: the stored class lets an event
// out only when the class differs from the last one reported. A width of 0 means the window has no
// allocation yet and reports nothing.
void report_size_class(Node& node, WindowState& state) {
  int width = gtk_widget_get_width(GTK_WIDGET(node.window->window));
  if (width <= 0) return;
  auto size_class = size_class_at(node.props, width);
  if (size_class == state.size_class) return;
  state.size_class = size_class;
  nodes::emit(nodes::EventRecord::of(node), "size-class-change", nodes::quoted_json(size_class));
}

// The frame clock is available only while the box is realized, so the paint handler is connected
// from the "realize" handler. Both handlers hold references to the node and its state, which must
// stay at the same address while the connections live.
void watch_size_class(Node& node, WindowState& state) {
  state.realized =
      gtk::Connection::connect(node.outer.get(), "realize", [&node, &state](GtkWidget* box) {
        // The box can be realized more than once, possibly with another clock, so the earlier
        // connection goes first; otherwise frames could be reported through a stale one.
        state.after_paint.disconnect();
        auto* clock = gtk_widget_get_frame_clock(box);
        if (clock == nullptr) return;
        state.after_paint = gtk::Connection::connect(
            clock, "after-paint",
            [&node, &state](GdkFrameClock*) { report_size_class(node, state); });
      });
}

bool window_create(Node& node) {
  auto& ui = *node.window;
  auto& state = node.state_as<WindowState>();
  auto* root_box = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  node.outer = gtk::Ref<GtkWidget>::share(root_box);
  node.inner = node.outer;
  ui.window_node_box = root_box;
  if (auto* host_overlay = gtk_widget_get_parent(GTK_WIDGET(ui.content_view))) {
    gtk_widget_add_css_class(host_overlay, "ravu-native-root");
  }
  // Connected before the box enters the toolbar view below, because a box placed in a realized
  // parent can be realized at once and the signal would be missed.
  if (nodes::emits(node, "size-class-change")) watch_size_class(node, state);
  auto* toast_overlay = adw_toast_overlay_new();
  auto* content_overlay = gtk_overlay_new();
  gtk_widget_set_vexpand(content_overlay, true);
  adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toast_overlay), content_overlay);
  gtk_box_append(GTK_BOX(root_box), toast_overlay);
  state.content_overlay = content_overlay;
  ui.toast_overlay = toast_overlay;
  ui.overlay = content_overlay;
  ui.content_parent = content_overlay;
  gtk_widget_add_css_class(root_box, "ravu-native-root");
  gtk_widget_add_css_class(GTK_WIDGET(ui.header_bar), "ravu-native-root");
  adw_toolbar_view_set_content(ui.content_view, root_box);
  return true;
}

// Can run repeatedly on the same node: classes are removed before they are added and margins are
// set to absolute values, so nothing accumulates. A missing title leaves the window's current one
// in place.
void window_update(Node& node) {
  auto& ui = *node.window;
  auto* state = node.state_if<WindowState>();
  if (auto title = get_string(node.props, "title")) {
    gtk_window_set_title(ui.window, std::string(*title).c_str());
  }
  auto sides = padded_sides(node.props);
  auto* root_box = node.outer.get();
  for (const auto* name :
       {"ravu-unpadded-top", "ravu-unpadded-left", "ravu-unpadded-right", "ravu-unpadded-bottom"}) {
    gtk_widget_remove_css_class(root_box, name);
  }
  // The class names are physical sides while `sides` is logical, so end maps to left and start to
  // right in a right-to-left layout.
  bool rtl = gtk_widget_get_direction(root_box) == GTK_TEXT_DIR_RTL;
  if (!sides[0]) gtk_widget_add_css_class(root_box, "ravu-unpadded-top");
  if (!sides[1])
    gtk_widget_add_css_class(root_box, rtl ? "ravu-unpadded-left" : "ravu-unpadded-right");
  if (!sides[2]) gtk_widget_add_css_class(root_box, "ravu-unpadded-bottom");
  if (!sides[3])
    gtk_widget_add_css_class(root_box, rtl ? "ravu-unpadded-right" : "ravu-unpadded-left");
  if (state != nullptr && state->content_overlay != nullptr) {
    auto* overlay = state->content_overlay;
    int inset_x = rounded_metric("window.inset-x");
    gtk_widget_set_margin_top(overlay, sides[0] ? rounded_metric("window.inset-top") : 0);
    gtk_widget_set_margin_bottom(overlay, sides[2] ? rounded_metric("window.inset-bottom") : 0);
    // GTK's start and end margins follow the text direction already.
    gtk_widget_set_margin_end(overlay, sides[1] ? inset_x : 0);
    gtk_widget_set_margin_start(overlay, sides[3] ? inset_x : 0);
  }
  // Every root widget carries the design's classes, so that a custom palette reaches the
  // window's own background and its header bar.
  for (auto* root : {GTK_WIDGET(ui.window), root_box, GTK_WIDGET(ui.header_bar),
                     gtk_widget_get_parent(GTK_WIDGET(ui.content_view))}) {
    if (root != nullptr) style::apply_design_classes(root);
  }
  nodes::apply_style(node, std::nullopt);
}

void window_destroy(Node& node) {
  // The pointers are cleared only while they still belong to this node. If another window node has
  // been created in the meantime, they name its widgets and must survive.
  if (node.window->window_node_box == node.outer.get()) {
    node.window->window_node_box = nullptr;
    node.window->overlay = nullptr;
    node.window->toast_overlay = nullptr;
    node.window->content_parent = nullptr;
  }
}

void window_append(Node& node, Node& child) {
  auto* state = node.state_if<WindowState>();
  if (state == nullptr || state->content_overlay == nullptr) return;
  const auto& kind = child.kind_name;
  // These kinds are not placed in the content overlay.
  if (kind == "toast" || kind == "dialog" || kind == "popover") return;
  auto* overlay = GTK_OVERLAY(state->content_overlay);
  if (kind == "spinner") {
    // A spinner floats above the content. Any other child becomes the overlay's single main child
    // and replaces the one before it.
    gtk_overlay_add_overlay(overlay, child.outer.get());
  } else {
    gtk_overlay_set_child(overlay, child.outer.get());
  }
}

std::string decoration_setting(GtkWidget* widget) {
  char* layout = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-decoration-layout", &layout, nullptr);
  std::string text = layout == nullptr ? "" : layout;
  // `g_object_get` hands over a copy of the string, which has to be freed here; `g_free` accepts
  // null.
  g_free(layout);
  return text;
}

}  // namespace

const nodes::Kind window_kind{
    .name = "window",
    .role = "generic",
    .create = window_create,
    .update = window_update,
    .destroy = window_destroy,
    .append = window_append,
};

// Entries are tried in the order written and the first limit above the width wins, so limits
// should ascend. With "compact:600 medium:840", 599 gives compact, 600 gives medium and 840 gives
// "regular".
std::string size_class_at(const nodes::json::Object& props, int width) {
  auto table = get_string(props, "size-classes").value_or("compact:720");
  for (auto token : split(table, " \t\n")) {
    auto colon = token.find(':');
    if (colon == std::string_view::npos) continue;
    auto limit_text = token.substr(colon + 1);
    long long limit = 0;
    const char* begin = limit_text.data();
    // `std::from_chars` does not accept a leading plus sign, so it is skipped by hand.
    if (!limit_text.empty() && limit_text[0] == '+') ++begin;
    // On unreadable or overflowing digits `limit` stays 0, so the entry matches no width of 0 or
    // more.
    std::from_chars(begin, limit_text.data() + limit_text.size(), limit);
    if (limit > width) return std::string(token.substr(0, colon));
  }
  return "regular";
}

// Depends on the name "compact" in the size class table; a table without that name makes this
// false at every width. It is also false before the window has a width or a root.
bool window_compact(const nodes::UiState& state) {
  int width = gtk_widget_get_width(GTK_WIDGET(state.window));
  if (width <= 0 || !state.root) return false;
  return size_class_at(state.root->props, width) == "compact";
}

// Edits a GTK layout string of the form "start:end" and keeps the order of the remaining items.
// Dropping the icon and maximize from "icon:minimize,maximize,close" gives ":minimize,close".
std::string rewrite_decoration_layout(std::string_view layout, const LayoutEdits& edits) {
  auto colon = layout.find(':');
  bool has_end = colon != std::string_view::npos;
  // `has_minimize` is shared by both sides, so a minimize button at the start also prevents adding
  // a second one at the end. A dropped item does not set it.
  auto keep_side = [&](std::string_view side, bool& has_minimize) {
    std::string out;
    for (auto item : split(side, ",")) {
      item = trimmed(item);
      if (item.empty() || (edits.drop_icon && item == "icon") ||
          (edits.drop_maximize && item == "maximize") ||
          (edits.drop_minimize && item == "minimize")) {
        continue;
      }
      if (item == "minimize") has_minimize = true;
      if (!out.empty()) out += ',';
      out += item;
    }
    return out;
  };
  bool has_minimize = false;
  auto start = keep_side(layout.substr(0, colon), has_minimize);
  auto end = has_end ? keep_side(layout.substr(colon + 1), has_minimize) : std::string();
  if (edits.add_minimize && !has_minimize) {
    // Without a colon the whole text is the start side, so "icon" becomes "icon:minimize". With
    // one, the button goes first on the end side: "icon:close" becomes "icon:minimize,close".
    if (!has_end) return start + ":minimize";
    end = end.empty() ? "minimize" : "minimize," + end;
  }
  return has_end ? start + ":" + end : start;
}

void sync_bars(UiState& state) {
  auto* window = GTK_WIDGET(state.window);
  bool decorated = gtk_window_get_decorated(state.window);
  LayoutEdits edits;
  edits.drop_icon = state.root && !get_bool(state.root->props, "window-icon", true);
  auto* surface = gtk_native_get_surface(GTK_NATIVE(state.window));
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface) && gdk_surface_get_mapped(surface)) {
    auto minimize = gtk::toplevel_can(GDK_TOPLEVEL(surface), gtk::Capability::minimize);
    auto maximize = gtk::toplevel_can(GDK_TOPLEVEL(surface), gtk::Capability::maximize);
    // Unknown capabilities leave the layout as the desktop has it.
    if (minimize && maximize) {
      // When neither capability is offered, no button is dropped. Minimize is added only when the
      // surface cannot do it and hiding stands in for it, so dropping and adding it exclude each
      // other.
      bool any = *minimize || *maximize;
      edits.drop_maximize = any && !*maximize;
      edits.drop_minimize = any && !*minimize && !state.hide_on_minimize;
      edits.add_minimize = !*minimize && state.hide_on_minimize;
    }
  }
  auto setting = decoration_setting(window);
  std::optional<std::string> layout;
  if (edits.drop_icon || edits.drop_maximize || edits.drop_minimize || edits.add_minimize) {
    layout = rewrite_decoration_layout(setting, edits);
  }
  std::optional<std::string> icon_width;
  if (state.root) {
    auto width = get_string(state.root->props, "icon-width");
    std::string_view in_force = layout ? *layout : setting;
    // The slot applies only when the icon is the very first item of the layout in force, after any
    // edits: "icon:close" qualifies, ":icon,close" does not.
    auto first = trimmed(in_force.substr(0, in_force.find_first_of(",:")));
    if (width && first == "icon") icon_width = std::string(*width);
  }
  // Null removes an override set by an earlier call, and the bar follows the desktop's setting
  // again.
  adw_header_bar_set_decoration_layout(state.header_bar, layout ? layout->c_str() : nullptr);
  auto* bar = GTK_WIDGET(state.header_bar);
  // A bar that no longer starts with the icon loses the slot classes an earlier sync gave it.
  nodes::remove_class_prefix(bar, "ravu-icon-slot");
  if (icon_width) {
    gtk_widget_add_css_class(bar, "ravu-icon-slot");
    gtk_widget_add_css_class(bar, std::format("ravu-icon-slot-{}", *icon_width).c_str());
  }
  gtk_widget_set_visible(bar, decorated);
}

// Sets the flag that `sync_bars` reads, so the header bar shows the added button from the next
// sync on.
void enable_hide_on_minimize(UiState& state) {
  auto group = gtk::Ref<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  auto action = gtk::Ref<GSimpleAction>::adopt(g_simple_action_new("minimize", nullptr));
  state.window_signals.push_back(gtk::Connection::connect(
      action.get(), "activate", [window = state.window](GSimpleAction*, GVariant*) {
        auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
        auto can = surface != nullptr && GDK_IS_TOPLEVEL(surface)
                       ? gtk::toplevel_can(GDK_TOPLEVEL(surface), gtk::Capability::minimize)
                       : std::nullopt;
        // The capability is asked at each activation, not once at setup. An unknown answer counts
        // as no, and the window is hidden instead.
        if (can.value_or(false)) {
          gtk_window_minimize(window);
        } else {
          gtk_widget_set_visible(GTK_WIDGET(window), false);
        }
      }));
  g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  // GTK looks actions up from a widget towards its ancestors, so inside the content view this
  // "window.minimize" is found before the window's own. The widget keeps its own reference to the
  // group, so the local ones may end here.
  gtk_widget_insert_action_group(GTK_WIDGET(state.content_view), "window",
                                 G_ACTION_GROUP(group.get()));
  state.hide_on_minimize = true;
}

}  // namespace ravu::native::kinds
