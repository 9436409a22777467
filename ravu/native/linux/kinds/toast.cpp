#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include <adwaita.h>

#include "ravu/native/linux/kinds/button_variant.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A short notice with an optional action: libadwaita's own toast, or, under a custom design with a
// toast host in the window, a toast of the design's own drawn over the window's content. A new
// text brings a new toast; a dismissed one stays away until the text changes.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

constexpr const char* kHostedKey = "ravu-hosted-toast";

using style::rounded_metric;

// The design's own toast: a box over the content overlay with a title, an action and a close
// button. Dropping it takes the box away and stops its timeout.
struct HostedToast {
  gtk::Ref<GtkWidget> box;
  GtkWidget* action = nullptr;  // Owned by the box.
  gtk::Source timeout;
  gtk::Connection action_clicked, close_clicked, placement;
  GdkRectangle placed{};  // Where the overlay last put it.

  ~HostedToast() {
    timeout.cancel();
    if (auto* overlay = gtk_widget_get_parent(box.get()); overlay && GTK_IS_OVERLAY(overlay)) {
      gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), box.get());
    }
  }
};

struct ToastState : nodes::KindState {
  std::unique_ptr<HostedToast> hosted;
  gtk::Ref<AdwToast> platform;
  gtk::Connection dismissed, button_clicked, title_mapped;
  bool has_title = false;
  // The window's keys, followed while the node lives: where they were last before they came onto
  // the toast in force, whether they are on it while the window has the keyboard, whether they
  // have been on it yet, whether they came with the focus shown, and whether they are walking on
  // with Tab from where they went on out of it.
  gtk::Connection focus_moved, window_left, focus_shown, tab_moved, tab_moved_after;
  gtk::Connection frames;  // The window's frames, after which the toast keeps clear of the keys.
  gtk::WeakRef<GtkWidget> before;
  bool held = false;
  bool reached = false;
  bool ring = false;
  bool walking_on = false;
  bool tabbing = false;    // The window is making a Tab move that walks on past the toast.
  bool timed_out = false;  // The hosted toast's time ran out while it held the keys.
  bool ending = false;     // The hosted toast is going: their leaving is told once it has gone.

  // Forgets the platform toast without dismissing it: its end is no longer reported.
  void release_platform() {
    dismissed.disconnect();
    button_clicked.disconnect();
    title_mapped.disconnect();
    platform = nullptr;
    has_title = false;
  }
  ~ToastState() override { release_platform(); }
};

// The first mounted column of the window's tree that hosts toasts.
Node* toast_host(Node& from) {
  std::function<Node*(Node&)> search = [&](Node& node) -> Node* {
    if (node.mounted && node.kind_name == "column" &&
        nodes::get_bool(node.props, "toasts", false)) {
      return &node;
    }
    for (auto& child : node.children) {
      if (auto* found = search(*child)) return found;
    }
    return nullptr;
  };
  return from.window->root ? search(*from.window->root) : nullptr;
}

GtkWidget* clamped(GtkWidget* child) {
  auto* clamp = adw_clamp_new();
  adw_clamp_set_unit(ADW_CLAMP(clamp), ADW_LENGTH_UNIT_PX);
  adw_clamp_set_maximum_size(ADW_CLAMP(clamp), rounded_metric("toast.max-width"));
  adw_clamp_set_child(ADW_CLAMP(clamp), child);
  return clamp;
}

// The title with the icon before the text; none when the platform toast's own title will do.
GtkWidget* toast_title(Node& node, const std::string& text) {
  const auto* icon = nodes::icon_value(node, "icon");
  bool custom = style::custom_design();
  if (!custom && icon == nullptr) return nullptr;
  auto* label = gtk_label_new(text.c_str());
  auto strings = nodes::icon_strings(icon);
  GtkWidget* glyph = nullptr;
  if (custom) {
    // It wraps only when the toast cannot be as wide as its text.
    gtk_label_set_wrap(GTK_LABEL(label), true);
    gtk_label_set_natural_wrap_mode(GTK_LABEL(label), GTK_NATURAL_WRAP_NONE);
    gtk_widget_add_css_class(label, "ravu-type-small");
    if (icon != nullptr) glyph = nodes::glyph_label(strings.glyph);
  } else {
    gtk_label_set_single_line_mode(GTK_LABEL(label), true);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(label, "heading");
    if (strings.platform) {
      glyph = gtk_image_new_from_icon_name(strings.platform->c_str());
      g_object_set(glyph, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    } else {
      glyph = nodes::glyph_label(strings.glyph);
    }
  }
  if (glyph == nullptr) return clamped(label);
  if (auto name = get_string(node.props, "icon")) {
    const auto* choice = nodes::choice(node, *name);
    if (choice != nullptr && style::prop_is(*choice, "tone", "danger")) {
      gtk_widget_add_css_class(glyph, "ravu-tone-danger");
    }
  }
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, rounded_metric("control.gap"));
  gtk_box_append(GTK_BOX(row), glyph);
  gtk_box_append(GTK_BOX(row), label);
  return custom ? clamped(row) : row;
}

void emit_if_listened(const std::weak_ptr<Node>& weak, std::string_view event) {
  auto node = weak.lock();
  if (node && nodes::emits(*node, event)) nodes::emit(nodes::EventRecord::of(*node), event);
}

void pointer_cursors(GtkWidget* widget) {
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_BUTTON(child)) style::press_cursor(child, true, false);
    pointer_cursors(child);
  }
}

GtkWidget* find_toast_widget(Node& node);
GtkWidget* find_button(GtkWidget* widget, std::string_view label);
void end_hosted(const std::weak_ptr<Node>& weak, bool acted);

bool holds_focus(GtkWidget* toast, GtkWidget* focus) {
  return toast != nullptr && nodes::contains_focus(toast, focus);
}

// The action button of the toast in force, when it shows one.
GtkWidget* action_button(Node& node, ToastState& state) {
  if (state.hosted) {
    return gtk_widget_get_visible(state.hosted->action) ? state.hosted->action : nullptr;
  }
  const char* label = state.platform ? adw_toast_get_button_label(state.platform.get()) : nullptr;
  auto* toast = find_toast_widget(node);
  return label != nullptr && *label != '\0' && toast != nullptr ? find_button(toast, label)
                                                                : nullptr;
}

// Where the keys were before the toast took them, when they can go back there.
GtkWidget* way_back(Node& node, ToastState& state) {
  auto before = state.before.lock();
  auto* widget = before.get();
  if (widget == nullptr || gtk_widget_get_root(widget) != GTK_ROOT(node.window->window) ||
      !gtk_widget_is_sensitive(widget) || !gtk_widget_get_mapped(widget)) {
    return nullptr;
  }
  return widget;
}

// The keys came onto the toast or left it, the window's or another's: "hold" tells the window,
// so that what the toast offers waits for keys that may be about to take it; a focus anywhere
// else is where they go back to.
void keys_moved(Node& node, ToastState& state, GtkWidget* focus) {
  const bool held =
      gtk_window_is_active(node.window->window) && holds_focus(find_toast_widget(node), focus);
  if (!held && focus != nullptr) {
    state.before.set(focus);
    // Any move but the Tab walk on past the toast brings it one Tab away again.
    if (!state.tabbing) state.walking_on = false;
  }
  if (held == state.held) return;
  state.held = held;
  if (held) {
    state.reached = true;
    state.ring = gtk_window_get_focus_visible(node.window->window);
  }
  if (state.ending) return;
  if (nodes::emits(node, "hold")) {
    nodes::emit(nodes::EventRecord::of(node), "hold", held ? "true" : "false");
  }
  if (!held && std::exchange(state.timed_out, false)) end_hosted(node.weak_from_this(), false);
}

// Tab in the window, before the window's own move. A toast with an action is the next Tab stop
// from wherever the keys are in the window's content, so that it can be reached before it goes,
// and the next Shift+Tab stop too until they have been on it. Tab on out of it goes to the stop
// after the place they came from, and from there Tab walks on through the window as if it were
// not there, until the keys move some other way. A popover or a dialog keeps its own Tab.
bool tab_moves(Node& node, ToastState& state, GtkDirectionType direction) {
  auto* window = node.window->window;
  auto* toast = find_toast_widget(node);
  auto* action = toast != nullptr ? action_button(node, state) : nullptr;
  if (action == nullptr || !gtk_widget_get_mapped(action)) return false;
  auto* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (!holds_focus(toast, focus)) {
    if (focus != nullptr && nodes::surface_of(focus) != nullptr) return false;
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    if ((forward ? !state.walking_on : !state.reached) && gtk_widget_grab_focus(action)) {
      return true;
    }
    state.tabbing = forward && state.walking_on;
    return false;
  }
  if (gtk_widget_child_focus(toast, direction)) return true;
  auto* back = way_back(node, state);
  if (back == nullptr) return false;
  gtk_widget_grab_focus(back);
  // The toast sits out the move, so that it does not take the keys again on the way.
  gtk_widget_set_can_focus(toast, false);
  if (direction == GTK_DIR_TAB_FORWARD && !gtk_widget_child_focus(GTK_WIDGET(window), direction)) {
    gtk_root_set_focus(GTK_ROOT(window), nullptr);
    if (!gtk_widget_child_focus(GTK_WIDGET(window), direction)) gtk_widget_grab_focus(back);
  }
  gtk_widget_set_can_focus(toast, true);
  state.walking_on = direction == GTK_DIR_TAB_FORWARD;
  return true;
}

// Follows the window's focus for the node's toasts, once per node.
void watch_keys(Node& node, ToastState& state) {
  auto* window = node.window->window;
  if (window == nullptr || state.focus_moved.connected()) return;
  std::weak_ptr<Node> weak = node.weak_from_this();
  auto with_state = [weak](auto use) {
    auto node = weak.lock();
    auto* state = node ? node->state_if<ToastState>() : nullptr;
    return state != nullptr ? use(*node, *state) : false;
  };
  const auto moved = [with_state](GtkWindow* at, GParamSpec*) {
    with_state([at](Node& node, ToastState& state) {
      keys_moved(node, state, gtk_root_get_focus(GTK_ROOT(at)));
      return true;
    });
  };
  state.focus_moved = gtk::Connection::connect(window, "notify::focus-widget", moved);
  state.window_left = gtk::Connection::connect(window, "notify::is-active", moved);
  // The toolkit takes the ring away a while after the last key that moved the focus; a toast's
  // button that the keys came to keeps it for as long as they stay, since Undo is all there is
  // to read there.
  state.focus_shown = gtk::Connection::connect(
      window, "notify::focus-visible", [with_state](GtkWindow* at, GParamSpec*) {
        with_state([at](Node&, ToastState& state) {
          if (state.held && state.ring && !gtk_window_get_focus_visible(at)) {
            gtk_window_set_focus_visible(at, true);
          }
          return true;
        });
      });
  state.tab_moved = gtk::Connection::connect(
      window, "move-focus", [with_state](GtkWindow* at, GtkDirectionType direction) {
        if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return;
        if (with_state([direction](Node& node, ToastState& state) {
              return tab_moves(node, state, direction);
            })) {
          g_signal_stop_emission_by_name(at, "move-focus");
        }
      });
  state.tab_moved_after = gtk::Connection::connect(
      window, "move-focus",
      [with_state](GtkWindow*, GtkDirectionType) {
        with_state([](Node&, ToastState& state) { return std::exchange(state.tabbing, false); });
      },
      true);
  if (auto* focus = gtk_root_get_focus(GTK_ROOT(window))) state.before.set(focus);
}

// The toast in force is going: keys that are on it go back to where they were before, rather
// than falling to wherever the toolkit puts them once it has gone.
void give_keys_back(Node& node, ToastState& state) {
  auto* window = node.window->window;
  if (window == nullptr ||
      !holds_focus(find_toast_widget(node), gtk_root_get_focus(GTK_ROOT(window)))) {
    return;
  }
  if (auto* back = way_back(node, state)) gtk_widget_grab_focus(back);
}

void end_hosted(const std::weak_ptr<Node>& weak, bool acted) {
  auto node = weak.lock();
  if (!node) return;
  auto* state = node->state_if<ToastState>();
  if (state == nullptr || !state->hosted) return;
  // The keys go back before the action is told of, so that the window knows where they are when
  // it answers it (an undo draws the rows they go back to). That they left is told after it: a
  // change that they kept waiting past its time would go ahead on hearing it, ahead of its Undo.
  const bool held = state->held;
  state->ending = true;
  give_keys_back(*node, *state);
  state->ending = false;
  state->timed_out = false;
  if (acted) emit_if_listened(weak, "action");
  if (held && !state->held && nodes::emits(*node, "hold")) {
    nodes::emit(nodes::EventRecord::of(*node), "hold", "false");
  }
  // The handler that runs this belongs to the toast: let it return before the toast goes.
  auto gone = std::move(state->hosted);
  gtk_widget_set_visible(gone->box.get(), false);
  g_idle_add_once([](gpointer data) { delete static_cast<HostedToast*>(data); }, gone.release());
  emit_if_listened(weak, "dismiss");
}

// Where the hosted toast sits over the content by itself: at the top of the toast host column,
// centred on it, or, without a drawable host, centred "toast.bottom" above the overlay's bottom
// edge.
bool find_place(Node& node, GtkWidget* overlay, GtkWidget* box, GdkRectangle* out) {
  int minimum = 0, natural = 0;
  gtk_widget_measure(box, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  auto fit = [&](int room) { return std::max(minimum, std::min(natural, room)); };
  auto height_for = [&](int width) {
    int h = 0;
    gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, width, nullptr, &h, nullptr, nullptr);
    return h;
  };
  auto* host = toast_host(node);
  if (host != nullptr && host->outer && gtk_widget_is_drawable(host->outer.get())) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(host->outer.get(), overlay, &bounds)) return false;
    int width = fit(static_cast<int>(bounds.size.width));
    *out = {static_cast<int>(std::lround((bounds.size.width - width) * 0.5 + bounds.origin.x)),
            static_cast<int>(std::lround(bounds.origin.y + style::metric("gap.control", 0))), width,
            height_for(width)};
    return true;
  }
  int overlay_width = gtk_widget_get_width(overlay);
  int width = fit(overlay_width);
  int height = height_for(width);
  *out = {static_cast<int>(std::lround((overlay_width - width) * 0.5)),
          static_cast<int>(std::lround(gtk_widget_get_height(overlay) -
                                       style::metric("toast.bottom", 0) - height)),
          width, height};
  return true;
}

// The place of the widget with the window's keys in the overlay, with room for its focus ring
// around it; none when the keys are on the toast or nowhere in the overlay.
std::optional<graphene_rect_t> keys_place(Node& node, GtkWidget* overlay, GtkWidget* box) {
  auto* window = node.window->window;
  auto* focus = window != nullptr ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  if (focus == nullptr || holds_focus(box, focus) || !gtk_widget_is_ancestor(focus, overlay)) {
    return std::nullopt;
  }
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(focus, overlay, &bounds)) return std::nullopt;
  const auto ring = static_cast<float>(style::metric("gap.control", 0));
  graphene_rect_inset(&bounds, -ring, -ring);
  return bounds;
}

// The toast stays clear of the widget with the keys: where it would stand over it, it goes just
// above it, or else just below it, so long as it stays within the overlay; when neither fits, it
// stays where it was.
void clear_of_keys(Node& node, GtkWidget* overlay, GtkWidget* box, GdkRectangle& place) {
  const auto keys = keys_place(node, overlay, box);
  if (!keys) return;
  graphene_rect_t toast =
      GRAPHENE_RECT_INIT(static_cast<float>(place.x), static_cast<float>(place.y),
                         static_cast<float>(place.width), static_cast<float>(place.height));
  if (!graphene_rect_intersection(&toast, &*keys, nullptr)) return;
  const int above = static_cast<int>(std::floor(graphene_rect_get_y(&*keys))) - place.height;
  const int below =
      static_cast<int>(std::ceil(graphene_rect_get_y(&*keys) + graphene_rect_get_height(&*keys)));
  if (above >= 0) {
    place.y = above;
  } else if (below + place.height <= gtk_widget_get_height(overlay)) {
    place.y = below;
  }
}

// Where the hosted toast sits over the content: its own place, clear of the widget with the keys.
bool place_hosted(const std::weak_ptr<Node>& weak, GtkWidget* overlay, GtkWidget* box,
                  GdkRectangle* out) {
  auto node = weak.lock();
  if (node == nullptr) return false;
  if (!find_place(*node, overlay, box, out)) return false;
  clear_of_keys(*node, overlay, box, *out);
  if (auto* state = node->state_if<ToastState>(); state != nullptr && state->hosted) {
    state->hosted->placed = *out;
  }
  return true;
}

// The platform toast stands at the overlay's foot; where it would stand over the widget with
// the keys, it is lifted to just above it, when the overlay has the room.
void lift_platform(Node& node) {
  auto* overlay = node.window->toast_overlay;
  auto* toast = find_toast_widget(node);
  if (overlay == nullptr || toast == nullptr) return;
  int lift = 0;
  if (const auto keys = keys_place(node, overlay, toast)) {
    int width = 0, height = 0;
    gtk_widget_measure(toast, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    width = std::min(width, gtk_widget_get_width(overlay));
    gtk_widget_measure(toast, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    height -= gtk_widget_get_margin_bottom(toast);
    const int foot = gtk_widget_get_height(overlay);
    GdkRectangle place{(gtk_widget_get_width(overlay) - width) / 2, foot - height, width, height};
    clear_of_keys(node, overlay, toast, place);
    lift = foot - height - place.y;
  }
  lift = std::max(lift, 0);
  if (gtk_widget_get_margin_bottom(toast) != lift) gtk_widget_set_margin_bottom(toast, lift);
}

// After each frame of the window, the toast in force moves clear of where the keys are now: a
// focus that moved, or rows that moved under it. It asks for no frame of its own.
void follow_keys(Node& node, ToastState& state) {
  auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(node.window->window));
  if (clock == nullptr || state.frames.connected()) return;
  std::weak_ptr<Node> weak = node.weak_from_this();
  state.frames = gtk::Connection::connect(clock, "after-paint", [weak](GdkFrameClock*) {
    auto node = weak.lock();
    auto* state = node ? node->state_if<ToastState>() : nullptr;
    if (state == nullptr) return;
    if (state->platform) lift_platform(*node);
    if (!state->hosted) return;
    auto* box = state->hosted->box.get();
    auto* overlay = gtk_widget_get_parent(box);
    const auto placed = state->hosted->placed;
    GdkRectangle place;
    if (overlay != nullptr && place_hosted(weak, overlay, box, &place) &&
        !gdk_rectangle_equal(&place, &placed)) {
      gtk_widget_queue_allocate(overlay);
    }
  });
}

void show_hosted(Node& node, ToastState& state, const std::string& text, GtkWidget* overlay) {
  auto hosted = std::make_unique<HostedToast>();
  auto gap = style::component_metric(style::component("surface", "toast"), "", "gap");
  auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, static_cast<int>(std::lround(gap)));
  hosted->box = gtk::Ref<GtkWidget>::share(box);
  g_object_set_data(G_OBJECT(box), kHostedKey, &node);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_END);
  gtk_widget_add_css_class(box, "toast");
  auto* title = toast_title(node, text);
  gtk_widget_set_valign(title, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(box), title);
  hosted->action = gtk_button_new();
  gtk_widget_set_valign(hosted->action, GTK_ALIGN_CENTER);
  style::press_cursor(hosted->action, true, false);
  gtk_box_append(GTK_BOX(box), hosted->action);
  auto* close = gtk_button_new_from_icon_name("window-close-symbolic");
  gtk_widget_add_css_class(close, "flat");
  gtk_widget_add_css_class(close, "circular");
  gtk_widget_set_tooltip_text(close, "Dismiss");
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  style::press_cursor(close, true, false);
  gtk_box_append(GTK_BOX(box), close);
  std::weak_ptr<Node> weak = node.weak_from_this();
  hosted->action_clicked = gtk::Connection::connect(hosted->action, "clicked",
                                                    [weak](GtkButton*) { end_hosted(weak, true); });
  hosted->close_clicked =
      gtk::Connection::connect(close, "clicked", [weak](GtkButton*) { end_hosted(weak, false); });
  auto seconds = nodes::get_number(node.props, "timeout", 0);
  if (seconds >= 1 && seconds < 1e6) {
    // A toast that holds the keys when its time runs out stays until they leave it.
    hosted->timeout = gtk::Source::timeout(static_cast<unsigned>(seconds) * 1000, [weak] {
      auto node = weak.lock();
      auto* state = node ? node->state_if<ToastState>() : nullptr;
      if (state != nullptr && state->held) {
        state->timed_out = true;
        return;
      }
      end_hosted(weak, false);
    });
  }
  hosted->placement = gtk::Connection::connect(
      overlay, "get-child-position",
      [weak, box](GtkOverlay* at, GtkWidget* child, GdkRectangle* out) -> gboolean {
        return child == box && place_hosted(weak, GTK_WIDGET(at), box, out);
      });
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
  state.hosted = std::move(hosted);
}

void show_platform(Node& node, ToastState& state, const std::string& text) {
  auto* toast = adw_toast_new(text.c_str());
  state.platform = gtk::Ref<AdwToast>::share(toast);
  std::weak_ptr<Node> weak = node.weak_from_this();
  state.dismissed = gtk::Connection::connect(toast, "dismissed", [weak](AdwToast*) {
    auto node = weak.lock();
    if (!node) return;
    if (auto* state = node->state_if<ToastState>()) {
      give_keys_back(*node, *state);
      state->release_platform();
    }
    emit_if_listened(weak, "dismiss");
  });
  if (nodes::emits(node, "action")) {
    state.button_clicked = gtk::Connection::connect(
        toast, "button-clicked",
        [record = nodes::EventRecord::of(node)](AdwToast*) { nodes::emit(record, "action"); });
  }
  auto seconds = nodes::get_number(node.props, "timeout", 0);
  adw_toast_set_timeout(toast, seconds >= 1 && seconds < 1e6 ? static_cast<guint>(seconds) : 0);
  adw_toast_set_use_markup(toast, false);
  if (auto* title = toast_title(node, text)) {
    adw_toast_set_custom_title(toast, title);
    state.has_title = true;
    state.title_mapped = gtk::Connection::connect(title, "map", [](GtkWidget* mapped) {
      for (auto* at = mapped; at != nullptr; at = gtk_widget_get_parent(at)) {
        if (std::string_view(gtk_widget_get_css_name(at)) == "toast") {
          pointer_cursors(at);
          break;
        }
      }
    });
  }
  // The overlay takes the creation reference; the state keeps its own.
  adw_toast_overlay_add_toast(ADW_TOAST_OVERLAY(node.window->toast_overlay), toast);
}

void style_action(GtkWidget* button) {
  const auto* link = style::component("button", "link");
  nodes::set_class(button, "flat", link != nullptr);
  nodes::set_class(button, "ravu-link", link != nullptr);
  nodes::set_class(button, "ravu-small", link != nullptr);
  set_button_variant(button,
                     link != nullptr ? std::optional<std::string_view>("link") : std::nullopt);
  if (link == nullptr) {
    nodes::set_type_class(button, std::nullopt);
    return;
  }
  const auto* small = nodes::member(*link, "small");
  const auto* type = small != nullptr ? nodes::member(*small, "type") : nullptr;
  if (type == nullptr || !type->is_string()) type = nodes::member(*link, "type");
  nodes::set_type_class(button, type != nullptr && type->is_string()
                                    ? std::optional<std::string_view>(type->get_string())
                                    : std::nullopt);
}

bool toast_create(Node& node) {
  node.state_as<ToastState>();
  return true;
}

void toast_update(Node& node) {
  auto& state = node.state_as<ToastState>();
  std::string text(get_string(node.props, "text").value_or(""));
  auto* host = style::custom_design() ? toast_host(node) : nullptr;
  auto* overlay = node.window->overlay;
  bool want_hosted = host != nullptr && overlay != nullptr;
  bool need_title = style::custom_design() || nodes::icon_value(node, "icon") != nullptr;
  bool in_force = state.hosted || state.platform;
  bool form_changed = in_force && (static_cast<bool>(state.hosted) != want_hosted ||
                                   (!state.hosted && need_title != state.has_title));
  // A dismissed toast stays dismissed until its text changes.
  if (text != node.kind_text.value_or("") || form_changed) {
    give_keys_back(node, state);
    state.timed_out = false;
    state.reached = false;
    state.walking_on = false;
    state.hosted.reset();
    if (state.platform) {
      auto toast = state.platform;
      state.release_platform();
      adw_toast_dismiss(toast.get());
    }
    node.kind_text = text;
    if (text.empty()) return;
    if (want_hosted) {
      show_hosted(node, state, text, overlay);
    } else if (node.window->toast_overlay != nullptr) {
      show_platform(node, state, text);
    }
    watch_keys(node, state);
    follow_keys(node, state);
    if (auto* root = GTK_WIDGET(node.window->window)) {
      nodes::announce(root, text, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_LOW);
    }
  } else if (state.platform && nodes::icon_value(node, "icon") != nullptr) {
    if (auto* title = toast_title(node, text))
      adw_toast_set_custom_title(state.platform.get(), title);
  }
  auto label = get_string(node.props, "action-label").value_or("");
  if (state.platform) {
    adw_toast_set_button_label(state.platform.get(),
                               label.empty() ? nullptr : std::string(label).c_str());
  }
  if (state.hosted) {
    gtk_button_set_label(GTK_BUTTON(state.hosted->action), std::string(label).c_str());
    gtk_widget_set_visible(state.hosted->action, !label.empty());
    style_action(state.hosted->action);
  }
}

GtkWidget* find_toast_widget(Node& node) {
  auto* state = node.state_if<ToastState>();
  if (state == nullptr) return nullptr;
  if (state->hosted) return state->hosted->box.get();
  if (!state->platform || node.window->toast_overlay == nullptr) return nullptr;
  for (auto* child = gtk_widget_get_last_child(node.window->toast_overlay); child != nullptr;
       child = gtk_widget_get_prev_sibling(child)) {
    if (!gtk_widget_get_mapped(child) || !gtk_widget_get_can_target(child)) continue;
    if (std::string_view(gtk_widget_get_css_name(child)) != "toast") continue;
    auto* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(child), "toast");
    if (spec == nullptr || !(spec->flags & G_PARAM_READABLE)) continue;
    AdwToast* shown = nullptr;
    g_object_get(child, "toast", &shown, nullptr);
    bool ours = shown == state->platform.get();
    if (shown != nullptr) g_object_unref(shown);
    if (ours) return child;
  }
  return nullptr;
}

GtkWidget* find_button(GtkWidget* widget, std::string_view label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && label == text) return widget;
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = find_button(child, label)) return found;
  }
  return nullptr;
}

GtkWidget* toast_agent_entry(Node& node, int index, std::string& name, std::string& label,
                             std::string& role) {
  auto* state = node.state_if<ToastState>();
  if (index != 0 || state == nullptr) return nullptr;
  std::string shown;
  if (state->hosted && gtk_widget_get_visible(state->hosted->action)) {
    shown = gtk_button_get_label(GTK_BUTTON(state->hosted->action));
  } else if (state->platform) {
    const char* text = adw_toast_get_button_label(state->platform.get());
    shown = text != nullptr ? text : "";
  }
  auto* toast = find_toast_widget(node);
  if (shown.empty() || toast == nullptr) return nullptr;
  name = "action";
  label = shown;
  role = "button";
  return find_button(toast, shown);
}

std::optional<std::string> toast_act(nodes::Act& act, std::string_view action,
                                     const nodes::json::Object& args, bool& handled) {
  if (!act.entry) return std::nullopt;
  return nodes::activate_act(act, action, args, handled);
}

}  // namespace

const nodes::Kind toast_kind{
    .name = "toast",
    .role = "status",
    .name_prop = "text",
    .create = toast_create,
    .update = toast_update,
    .agent_widget = find_toast_widget,
    .agent_entry = toast_agent_entry,
    .entry_role = "button",
    .act = toast_act,
};

}  // namespace ravu::native::kinds
