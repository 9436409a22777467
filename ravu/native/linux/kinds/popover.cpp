/*
 * Implements two node kinds on top of GtkPopover: one opened, closed and placed from its node's
 * props, and a context popover that is only built, styled and closed by Escape here. An update
 * first settles the parent, since all placing is measured against it, then picks the side and
 * opens or closes. While the popover is mapped, a frame clock handler fits it again after each
 * paint, so the fitting steps avoid setting values that have not changed. node.syncing is true
 * while the host itself opens or closes, which keeps the "closed" handler from reporting the
 * host's own changes as a "close" event.
 */
#include "ravu/native/linux/kinds/popover.hpp"

#include <algorithm>
#include <cmath>
#include <format>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/press.hpp"
#include "ravu/native/linux/kinds/shortcut.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr const char* kContextPopoverKey = "ravu-context-popover";

// A popover node's widgets and handlers. The popover is the node's widget; its parent is held
// while it is parented.
struct PopoverState : nodes::KindState {
  // Borrowed: node.outer and node.inner hold the references.
  GtkPopover* popover = nullptr;
  GtkWidget* scroller = nullptr;  // Only for "side" "auto" at creation.
  // Null unless "scrim" was set at creation; otherwise a child of the window's overlay.
  gtk::Ref<GtkWidget> scrim;
  gtk::Ref<GtkWidget> parent;
  gtk::Connection map, unmap, closed, after_paint, keys, tab;
  gtk::Connection parent_mapped;  // Opens the popover once an unmapped parent shows.
  // The natural height for which regrow last reopened the popover; -1 when it has not done so
  // since the popover opened.
  int regrow_height = -1;

  ~PopoverState() override {
    // These three are disconnected before the widgets are taken apart, so that none of them runs
    // in the middle of it.
    parent_mapped.disconnect();
    after_paint.disconnect();
    closed.disconnect();
    if (scrim) {
      if (auto* overlay = gtk_widget_get_parent(scrim.get()); overlay && GTK_IS_OVERLAY(overlay)) {
        gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), scrim.get());
      }
    }
    // A popover attached with gtk_widget_set_parent has to be unparented by hand; GTK does not do
    // it for the parent.
    if (popover != nullptr && gtk_widget_get_parent(GTK_WIDGET(popover)) != nullptr) {
      gtk_widget_unparent(GTK_WIDGET(popover));
    }
  }
};

// The popover of a row or column's context menu.
struct ContextState : nodes::KindState {
  GtkPopover* popover = nullptr;

  ~ContextState() override {
    if (popover == nullptr) return;
    auto* parent = gtk_widget_get_parent(GTK_WIDGET(popover));
    if (parent == nullptr) return;
    // The entry is cleared only while it still names this popover, so that a newer one set on the
    // same parent keeps its place.
    if (g_object_get_data(G_OBJECT(parent), kContextPopoverKey) == popover) {
      g_object_set_data(G_OBJECT(parent), kContextPopoverKey, nullptr);
    }
    gtk_popover_popdown(popover);
    gtk_widget_unparent(GTK_WIDGET(popover));
  }
};

GtkWidget* content_widget(GtkPopover* popover) { return gtk_popover_get_child(popover); }

GtkWidget* native_root(Node& node) { return node.window->overlay; }

Node* anchor_node(Node& node) {
  auto id = nodes::as_u32(nodes::member(node.props, "anchor"));
  if (!id) return nullptr;
  // With a key, the anchor is looked up by id and key together, otherwise by id alone. A node that
  // is found but not mounted counts as no anchor.
  auto key = get_string(node.props, "anchor-key");
  auto* found =
      key ? nodes::find_live_node(*node.window, *id, key) : nodes::find_node(*node.window, *id);
  return found != nullptr && found->mounted ? found : nullptr;
}

GtkWidget* wanted_parent(Node& node) {
  // There are three outcomes: no "anchor" prop gives the window's overlay, a found anchor gives
  // its inner widget, and an anchor that is named but not found gives null, which popover_update
  // treats as closed.
  if (nodes::member(node.props, "anchor") == nullptr) return native_root(node);
  auto* anchor = anchor_node(node);
  return anchor != nullptr ? anchor->inner.get() : nullptr;
}

// The first list within `widget`, depth first; null when it holds none.
GtkListView* first_list(GtkWidget* widget) {
  if (GTK_IS_LIST_VIEW(widget)) return GTK_LIST_VIEW(widget);
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = first_list(child)) return found;
  }
  return nullptr;
}

// A popover opens on its first entry, as a menu does, rather than on the one the keys last left;
// a list of choices opens on the one in use, so that Enter or Escape keeps it.
void focus_first_entry(PopoverState& state) {
  auto* content = content_widget(state.popover);
  auto* list = content != nullptr ? first_list(content) : nullptr;
  if (list == nullptr) return;
  auto* model = gtk_list_view_get_model(list);
  // An empty list has no row to scroll to or focus.
  if (model == nullptr || g_list_model_get_n_items(G_LIST_MODEL(model)) == 0) return;
  // The flag moves the keyboard focus to the row without selecting it.
  gtk_list_view_scroll_to(list, checked_row(GTK_WIDGET(list)), GTK_LIST_SCROLL_FOCUS, nullptr);
}

// The control of the anchor that takes the keyboard: a pressable row's or column's press widget,
// else the node's control.
GtkWidget* anchor_control(Node& anchor) {
  if (anchor.kind_name == "row" || anchor.kind_name == "column") {
    if (auto* pressed = press_widget(anchor); pressed != nullptr) return pressed;
  }
  return nodes::read_control(anchor);
}

// A popover with "tab": "onward" is a list of choices that stands in the Tab order at its anchor,
// as a menu of a field does: Tab and Shift+Tab in it close it and take the keyboard on from the
// anchor to the next or the previous control, so that what is typed next goes where the focus
// ring shows, never into the popover's own frame. True when the key was taken so.
bool tab_onward(Node& node, PopoverState& state, guint key, GdkModifierType modifiers) {
  // Shift+Tab often arrives as ISO_Left_Tab, so both key values count, and that one means backward
  // even without the Shift bit.
  const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_ISO_Left_Tab;
  // The mask drops locks such as Caps Lock, so Tab still works with them on, while Ctrl+Tab and
  // Alt+Tab are refused below.
  const auto held = modifiers & gtk_accelerator_get_default_mod_mask();
  if (!tab || (held & ~GDK_SHIFT_MASK) != 0 || get_string(node.props, "tab") != "onward") {
    return false;
  }
  const bool back = (held & GDK_SHIFT_MASK) != 0 || key == GDK_KEY_ISO_Left_Tab;
  auto* anchor = node.window != nullptr ? anchor_node(node) : nullptr;
  auto* control = anchor != nullptr ? anchor_control(*anchor) : nullptr;
  auto* root = control != nullptr ? gtk_widget_get_root(control) : nullptr;
  // Decided before anything is closed: without an anchor in a window, the popover stays open and
  // the key goes on to GTK.
  if (root == nullptr) return false;
  // The order matters: the focus is first put on the anchor's control, because the move that
  // follows starts from whatever has the focus. node.syncing is not set, so this closing is
  // reported as a "close".
  gtk_popover_popdown(state.popover);
  gtk_widget_grab_focus(control);
  gtk_widget_child_focus(GTK_WIDGET(root), back ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
  return true;
}

// The control the popover hangs from says that it opens a popup, the popover, and whether it is
// open, as a menu button does.
void tell_anchor(Node& node, PopoverState& state, bool open) {
  auto* anchor = node.window != nullptr ? anchor_node(node) : nullptr;
  auto* control = anchor != nullptr ? nodes::read_control(*anchor) : nullptr;
  if (control == nullptr) return;
  gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, TRUE,
                                 -1);
  gtk_accessible_update_state(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_STATE_EXPANDED,
                              open ? TRUE : FALSE, -1);
  // The null ends the list of controlled widgets, the -1 the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_RELATION_CONTROLS,
                                 state.popover, nullptr, -1);
}

void pop(Node& node, PopoverState& state, bool up) {
  // "closed" is emitted within the popdown call, so the flag has to span the call for the handler
  // to see it.
  node.syncing = true;
  if (up) {
    // An opening popover hands the focus back on closing to what had it, so something must.
    auto* parent = gtk_widget_get_parent(GTK_WIDGET(state.popover));
    auto* root = parent != nullptr ? gtk_widget_get_root(parent) : nullptr;
    if (root != nullptr && gtk_root_get_focus(root) == nullptr) gtk_widget_grab_focus(parent);
    gtk_popover_popup(state.popover);
    // Done after the popup, as rows that are not on screen cannot take the focus.
    focus_first_entry(state);
  } else {
    gtk_popover_popdown(state.popover);
  }
  node.syncing = false;
}

void reparent(Node& node, PopoverState& state, GtkWidget* wanted) {
  auto* widget = GTK_WIDGET(state.popover);
  auto* current = gtk_widget_get_parent(widget);
  // An unchanged parent leaves an open popover alone, so an ordinary update does not make it close
  // and open again.
  if (current == wanted) return;
  if (current != nullptr) {
    // Moving to a new anchor is the host's doing; losing the anchor is reported as a close.
    node.syncing = wanted != nullptr;
    gtk_popover_popdown(state.popover);
    node.syncing = false;
    // GTK accepts a new parent only for a widget that has none, so the old link goes first, and
    // the reference to the old parent is dropped after it.
    gtk_widget_unparent(widget);
    state.parent = nullptr;
  }
  if (wanted != nullptr) {
    gtk_widget_set_parent(widget, wanted);
    state.parent = gtk::Ref<GtkWidget>::share(wanted);
  }
}

void set_pointing(GtkPopover* popover, const GdkRectangle& wanted) {
  GdkRectangle current;
  // Skips an equal rectangle, as this runs after each paint and setting it would ask GTK to place
  // the popover again every time.
  if (gtk_popover_get_pointing_to(popover, &current) && current.x == wanted.x &&
      current.y == wanted.y && current.width == wanted.width && current.height == wanted.height) {
    return;
  }
  gtk_popover_set_pointing_to(popover, &wanted);
}

void point_at_anchor(Node& node, PopoverState& state) {
  auto* anchor = anchor_node(node);
  auto* parent = gtk_widget_get_parent(GTK_WIDGET(state.popover));
  if (anchor == nullptr || parent == nullptr) return;
  GtkWidget* target = nullptr;
  // For other kinds of anchor the target stays null, and the popover points at the whole of its
  // parent.
  if (anchor->kind_name == "row" || anchor->kind_name == "column") target = press_widget(*anchor);
  if (target == nullptr) return;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(target, parent, &bounds)) return;
  // Fractions are rounded outward to whole pixels: an origin of 10.4 and a width of 99.2 become 10
  // and 100.
  set_pointing(state.popover, {static_cast<int>(std::floor(bounds.origin.x)),
                               static_cast<int>(std::floor(bounds.origin.y)),
                               static_cast<int>(std::ceil(bounds.size.width)),
                               static_cast<int>(std::ceil(bounds.size.height))});
}

// Closes and reopens a popover whose content has outgrown the height it was given, so that GTK
// sizes it anew.
void regrow(Node& node, PopoverState& state) {
  auto* widget = GTK_WIDGET(state.popover);
  if (!gtk_widget_get_mapped(widget)) return;
  int height = gtk_widget_get_height(widget);
  int natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  // Each natural height gets one attempt. At 200 px with a natural 300 it reopens and stores 300;
  // if it still gets only 200, the next frame stops here, until the content asks for, say, 340.
  // Without this it would reopen on every frame. A height of 0 means that it has no size yet.
  if (height == 0 || height >= natural || natural == state.regrow_height) return;
  state.regrow_height = natural;
  // Remembered because the "closed" handler hides the scrim even when the host does the closing.
  bool scrim = state.scrim && gtk_widget_get_visible(state.scrim.get());
  pop(node, state, false);
  pop(node, state, true);
  if (scrim) gtk_widget_set_visible(state.scrim.get(), true);
}

// Visits the mounted nodes below the node, children and row instances alike.
template <class Visit>
void each_mounted_below(Node& node, const Visit& visit) {
  // An unmounted node ends the descent, so nothing below it is visited either.
  auto step = [&](Node& below) {
    if (!below.mounted) return;
    visit(below);
    each_mounted_below(below, visit);
  };
  for (auto& child : node.children) step(*child);
  for (auto* instance : nodes::instances_of(node)) step(*instance);
}

// Caps the content at the room on the chosen side and scrolls only when it cannot fit.
void fit_room(Node& node, PopoverState& state) {
  if (state.scroller == nullptr) return;
  auto* widget = GTK_WIDGET(state.popover);
  auto* parent = gtk_widget_get_parent(widget);
  auto* root = parent != nullptr ? GTK_WIDGET(gtk_widget_get_root(parent)) : nullptr;
  graphene_rect_t bounds;
  if (root == nullptr || !gtk_widget_compute_bounds(parent, root, &bounds)) return;
  int natural = 0, child = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  gtk_widget_measure(state.scroller, GTK_ORIENTATION_VERTICAL, -1, nullptr, &child, nullptr,
                     nullptr);
  // The height the popover adds around its scroller, to be taken off the space beside the anchor.
  int chrome = natural - child;
  if (style::custom_design()) {
    // A custom design draws the popover's frame itself: the sideways padding measured in the
    // frame is not part of its height, and the design's shadow takes 46 px when the display
    // composites, its 1 px border each way when it does not.
    int wide = 0, content = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &wide, nullptr, nullptr);
    gtk_widget_measure(content_widget(state.popover), GTK_ORIENTATION_HORIZONTAL, -1, nullptr,
                       &content, nullptr, nullptr);
    // With a natural height of 330, a scroller of 260, and widths of 400 and 376, the chrome goes
    // from 70 to 46, then to 92 when composited or 48 when not.
    chrome -= wide - content;
    chrome += gdk_display_is_composited(gtk_widget_get_display(widget)) ? 46 : 2;
  }
  // Measured from the anchor's edge to the root's edge on the chosen side. In a root 800 px tall,
  // a parent at 600 that is 30 px tall has 600 above it and 170 below.
  double space =
      gtk_popover_get_position(state.popover) == GTK_POS_TOP
          ? std::floor(bounds.origin.y)
          : gtk_widget_get_height(root) - std::ceil(bounds.origin.y + bounds.size.height);
  int room = std::max(0, static_cast<int>(space) - chrome);
  int minimum = 0;
  gtk_widget_measure(node.container.get(), GTK_ORIENTATION_VERTICAL, -1, &minimum, nullptr, nullptr,
                     nullptr);
  int content = gtk_widget_get_height(node.container.get());
  // Images that scale down give way before the content has to scroll: each gets the room less
  // everything else at its present height. With a room of 500 and content of 620, an image of 400
  // leaves 220 for the rest and is given 280.
  each_mounted_below(node, [&](Node& below) {
    if (below.kind_name != "image" || !below.inner ||
        !style::prop_is(below.props, "fit", "scale-down")) {
      return;
    }
    int height = gtk_widget_get_height(below.inner.get());
    if (height > 0) image_set_room(below.inner.get(), std::max(0, room - (content - height)));
  });
  // While the content's minimum height fits, no scrollbar is shown; once it does not, one appears
  // as needed.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(state.scroller), GTK_POLICY_NEVER,
                                 minimum <= room ? GTK_POLICY_EXTERNAL : GTK_POLICY_AUTOMATIC);
  // An unchanged cap ends the pass, so the size requests below are set only when the room changes.
  if (gtk_scrolled_window_get_max_content_height(GTK_SCROLLED_WINDOW(state.scroller)) == room) {
    return;
  }
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(state.scroller), room);
  // Rows and columns of a fixed height take no more than the room.
  each_mounted_below(node, [&](Node& below) {
    auto height = get_string(below.props, "height");
    if ((below.kind_name != "row" && below.kind_name != "column") || !height || !below.outer) {
      return;
    }
    int wanted = style::rounded_metric(std::format("height.{}", *height), -1);
    // The room is never below 0, so a height of -1 passes through unchanged and means no size
    // request.
    gtk_widget_set_size_request(below.outer.get(), -1, std::min(wanted, room));
  });
}

// Centres an unanchored popover's content on the window, "popover.window-top" below its top.
void place_floating(Node& node, PopoverState& state) {
  auto* widget = GTK_WIDGET(state.popover);
  auto* parent = gtk_widget_get_parent(widget);
  auto* window = GTK_WIDGET(node.window->window);
  if (parent == nullptr) return;
  // The wanted spot is the middle of the content's top edge, in window coordinates; GTK needs the
  // pointing rectangle in the parent's coordinates, hence the conversion.
  graphene_point_t target =
      GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(window)) / 2,
                          static_cast<float>(style::metric("popover.window-top", 0)));
  graphene_point_t in_parent;
  if (!gtk_widget_compute_point(window, parent, &target, &in_parent)) return;
  GdkRectangle pointing{static_cast<int>(std::lround(in_parent.x)),
                        static_cast<int>(std::lround(in_parent.y)), 1, 1};
  GdkRectangle current;
  bool same = gtk_popover_get_pointing_to(state.popover, &current) && current.x == pointing.x &&
              current.y == pointing.y && current.width == 1 && current.height == 1;
  if (!same) {
    gtk_popover_set_pointing_to(state.popover, &pointing);
    // The bounds read now would still be those of the old position, so the offset is corrected
    // after a later paint.
    if (gtk_widget_get_mapped(widget)) return;
  }
  // Nothing can be measured before the popover is on screen, so it opens with no offset and is
  // corrected once mapped.
  if (!gtk_widget_get_mapped(widget)) {
    gtk_popover_set_offset(state.popover, 0, 0);
    return;
  }
  graphene_rect_t content;
  if (!gtk_widget_compute_bounds(content_widget(state.popover), window, &content)) return;
  int x = 0, y = 0;
  gtk_popover_get_offset(state.popover, &x, &y);
  // Adds the distance still missing to the present offset. In a window 1000 px wide, content of
  // 300 belongs at 350; if it stands at 362, x drops by 12. Once it is in place the difference is
  // 0 and the offset stays.
  x += static_cast<int>(std::lround(target.x - content.size.width / 2)) -
       static_cast<int>(std::lround(content.origin.x));
  y += static_cast<int>(std::lround(target.y)) - static_cast<int>(std::lround(content.origin.y));
  gtk_popover_set_offset(state.popover, x, y);
}

void popover_fit(Node& node) {
  auto* state = node.state_if<PopoverState>();
  if (state == nullptr) return;
  if (nodes::member(node.props, "anchor") == nullptr) {
    place_floating(node, *state);
    return;
  }
  // The rectangle is set first because popover_fit_width works from it.
  point_at_anchor(node, *state);
  regrow(node, *state);
  popover_fit_width(state->popover);
  if (style::prop_is(node.props, "side", "auto")) fit_room(node, *state);
}

bool popover_create(Node& node) {
  auto& state = node.state_as<PopoverState>();
  auto* widget = gtk_popover_new();
  state.popover = GTK_POPOVER(widget);
  node.outer = node.inner = gtk::Ref<GtkWidget>::share(widget);
  gtk_widget_set_hexpand(widget, false);
  gtk_widget_set_vexpand(widget, false);
  gtk_popover_set_autohide(state.popover, get_bool(node.props, "modal", true));
  auto* content = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  node.container = gtk::Ref<GtkWidget>::share(content);
  if (style::prop_is(node.props, "side", "auto")) {
    state.scroller = gtk_scrolled_window_new();
    // Vertical scrolling is possible from the start, but without a visible scrollbar until
    // fit_room decides that one is needed.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(state.scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_EXTERNAL);
    // By itself a scrolled window does not ask for its child's natural size; with these two the
    // popover grows with its content up to the cap that fit_room sets.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(state.scroller), true);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(state.scroller), true);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(state.scroller), content);
    gtk_popover_set_child(state.popover, state.scroller);
  } else {
    gtk_popover_set_child(state.popover, content);
  }
  if (get_bool(node.props, "scrim", false) && native_root(node) != nullptr) {
    auto* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(scrim, "ravu-window-scrim");
    // Pointer events pass through the scrim to the widgets beneath it.
    gtk_widget_set_can_target(scrim, false);
    gtk_widget_set_visible(scrim, false);
    state.scrim = gtk::Ref<GtkWidget>::share(scrim);
    gtk_overlay_add_overlay(GTK_OVERLAY(native_root(node)), scrim);
  }
  auto* raw = &node;
  // A widget's frame clock can be relied on only while it is on screen, so the paint handler is
  // connected on each map and dropped on unmap.
  state.map = gtk::Connection::connect(widget, "map", [raw, &state](GtkWidget* mapped) {
    state.after_paint = gtk::Connection::connect(gtk_widget_get_frame_clock(mapped), "after-paint",
                                                 [raw](GdkFrameClock*) { popover_fit(*raw); });
    popover_fit(*raw);
    tell_anchor(*raw, state, true);
  });
  state.unmap = gtk::Connection::connect(widget, "unmap", [raw, &state](GtkWidget*) {
    state.after_paint.disconnect();
    tell_anchor(*raw, state, false);
  });
  state.closed = gtk::Connection::connect(
      widget, "closed", [record = nodes::EventRecord::of(node), &state](GtkPopover*) {
        // The scrim goes on every closing, whoever caused it; only the event below is kept for
        // closings that the host did not start.
        if (state.scrim) gtk_widget_set_visible(state.scrim.get(), false);
        auto node = record.node.lock();
        if (!node || node->syncing) return;
        nodes::emit_echo(record, "close", nodes::json::Value(false), false);
      });
  // The window's shortcuts with Ctrl or Alt still work while the popover has the keyboard.
  auto* keys = gtk_event_controller_key_new();
  gtk_widget_add_controller(widget, keys);
  state.keys = gtk::Connection::connect(
      keys, "key-pressed",
      [record = nodes::EventRecord::of(node)](GtkEventControllerKey* keys, guint key, guint keycode,
                                              GdkModifierType modifiers) -> gboolean {
        auto node = record.node.lock();
        return node && node->window != nullptr &&
               popover_shortcut(*node->window, GTK_EVENT_CONTROLLER(keys), key, keycode, modifiers);
      });
  // Tab is seen before the popover's content moves the focus within it.
  auto* tab = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(tab, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(widget, tab);
  // Returning true keeps GTK from moving the focus a second time; false leaves Tab to its usual
  // work within the popover.
  state.tab = gtk::Connection::connect(
      tab, "key-pressed",
      [record = nodes::EventRecord::of(node), &state](GtkEventControllerKey*, guint key, guint,
                                                      GdkModifierType modifiers) -> gboolean {
        auto node = record.node.lock();
        return node && tab_onward(*node, state, key, modifiers);
      });
  gtk_widget_add_css_class(widget, "ravu-surface");
  mark_uncomposited(widget);
  return true;
}

void apply_surface_style(Node& node) {
  style::apply_design_classes(node.inner.get());
  nodes::apply_style(node, std::nullopt);
}

void popover_update(Node& node) {
  auto& state = node.state_as<PopoverState>();
  auto* widget = GTK_WIDGET(state.popover);
  auto* parent = wanted_parent(node);
  // May close the popover when its anchor has changed or gone, so its visibility is read only
  // after this.
  reparent(node, state, parent);

  auto align = get_string(node.props, "align");
  bool edge = align && (*align == "start" || *align == "end");
  gtk_widget_set_halign(widget, !edge               ? GTK_ALIGN_FILL
                                : *align == "start" ? GTK_ALIGN_START
                                                    : GTK_ALIGN_END);
  // The arrow is kept for a centred popover that has an anchor, on a display that composites; one
  // aligned to an edge goes without.
  gtk_popover_set_has_arrow(state.popover, !edge && !is_uncomposited(widget) &&
                                               nodes::member(node.props, "anchor") != nullptr);
  if (edge) {
    gtk_widget_add_css_class(widget, "ravu-popover-aligned");
  } else {
    gtk_widget_remove_css_class(widget, "ravu-popover-aligned");
  }

  // "open" alone is not enough: without a parent there is nothing to open from.
  bool show = get_bool(node.props, "open", false) && parent != nullptr;
  if (!style::prop_is(node.props, "side", "auto")) {
    // A fixed side is applied at every update, while the automatic one is chosen only as the
    // popover opens, so it does not jump across its anchor while in use.
    gtk_popover_set_position(
        state.popover, style::prop_is(node.props, "side", "top") ? GTK_POS_TOP : GTK_POS_BOTTOM);
  } else if (show && !gtk_widget_get_visible(widget)) {
    auto* root = GTK_WIDGET(gtk_widget_get_root(parent));
    graphene_rect_t bounds;
    if (root != nullptr && gtk_widget_compute_bounds(parent, root, &bounds)) {
      double above = std::floor(bounds.origin.y);
      double below = gtk_widget_get_height(root) - std::ceil(bounds.origin.y + bounds.size.height);
      // The roomier side wins, and a tie goes below. In a root 800 px tall, an anchor from 300 to
      // 330 has 300 above and 470 below and opens downward; one from 600 to 630 opens upward.
      gtk_popover_set_position(state.popover, above <= below ? GTK_POS_BOTTOM : GTK_POS_TOP);
      fit_room(node, state);
    }
  }
  if (!show) {
    if (state.scrim) gtk_widget_set_visible(state.scrim.get(), false);
    if (gtk_widget_get_parent(widget) != nullptr) pop(node, state, false);
  } else if (!gtk_widget_get_mapped(parent)) {
    // A popover can only open from a parent on screen.
    auto* raw = &node;
    // Runs the whole update again once the parent shows, so props that changed in the meantime are
    // respected.
    state.parent_mapped =
        gtk::Connection::connect(parent, "map", [raw](GtkWidget*) { popover_update(*raw); });
  } else {
    state.parent_mapped.disconnect();
    if (!gtk_widget_get_visible(widget)) {
      // A fresh opening may regrow again, and it is fitted beforehand so that its first frame is
      // already near its place.
      state.regrow_height = -1;
      popover_fit(node);
    }
    if (state.scrim) gtk_widget_set_visible(state.scrim.get(), true);
    pop(node, state, true);
  }
  // Reports whether the popover is really on screen, which can differ from the "open" prop while
  // its parent is unmapped.
  tell_anchor(node, state, gtk_widget_get_mapped(widget));
  apply_surface_style(node);
}

// The popover is neither parented nor opened here, and no handlers are connected to it.
bool context_popover_create(Node& node) {
  auto& state = node.state_as<ContextState>();
  auto* widget = gtk_popover_new();
  state.popover = GTK_POPOVER(widget);
  node.outer = node.inner = gtk::Ref<GtkWidget>::share(widget);
  gtk_widget_set_hexpand(widget, false);
  gtk_widget_set_vexpand(widget, false);
  gtk_popover_set_position(state.popover, GTK_POS_TOP);
  auto* content = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  node.container = gtk::Ref<GtkWidget>::share(content);
  gtk_popover_set_child(state.popover, content);
  gtk_widget_add_css_class(widget, "ravu-surface");
  mark_uncomposited(widget);
  return true;
}

GtkWidget* popover_agent_widget(Node& node) {
  return node.inner ? gtk_popover_get_child(GTK_POPOVER(node.inner.get())) : nullptr;
}

std::optional<std::string> popover_act(nodes::Act& act, std::string_view action,
                                       const nodes::json::Object& args, bool& handled) {
  // Other keys and actions return with `handled` untouched, which marks them as not dealt with
  // here.
  if (action != "key" || get_string(args, "key") != "Escape") return std::nullopt;
  handled = true;
  auto* popover = act.node->inner.get();
  // Registered before the popdown, because "closed" can be emitted while that call is still
  // running.
  nodes::act_after(act, popover, "closed");
  gtk_popover_popdown(GTK_POPOVER(popover));
  return std::nullopt;
}

}  // namespace

void mark_uncomposited(GtkWidget* popover) {
  if (!gdk_display_is_composited(gtk_widget_get_display(popover))) {
    gtk_widget_add_css_class(popover, "ravu-uncomposited");
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), false);
  }
}

bool is_uncomposited(GtkWidget* popover) {
  // Reads the class left by mark_uncomposited and does not ask the display again, so the answer
  // stays as it was when the popover was created.
  return gtk_widget_has_css_class(popover, "ravu-uncomposited");
}

int fit_offset(double left, double content, double root, double gap) {
  // How far the right edge and its gap stick out. With left 700, content 320, root 1000 and gap 8
  // this is 28, so the content moves to 672 and ends at 992.
  double over = left + content + gap - root;
  int offset = over > 0 ? -static_cast<int>(std::ceil(over)) : 0;
  // The left edge wins when both cannot be kept. With left -50 and content 1100 in the same root,
  // the first step gives -58, and this one replaces it with 58: the content starts at 8 and runs
  // past the right.
  if (gap > left + offset) offset = static_cast<int>(std::ceil(gap - left));
  return offset;
}

void popover_fit_width(GtkPopover* popover) {
  auto* parent = gtk_widget_get_parent(GTK_WIDGET(popover));
  auto* root = parent != nullptr ? GTK_WIDGET(gtk_widget_get_root(parent)) : nullptr;
  graphene_rect_t bounds;
  if (root == nullptr || !gtk_widget_compute_bounds(parent, root, &bounds)) return;
  double x = bounds.origin.x, width = bounds.size.width;
  GdkRectangle pointing;
  // When a rectangle is set, the popover hangs from that part of the parent; otherwise from its
  // full width.
  if (gtk_popover_get_pointing_to(popover, &pointing)) {
    x += pointing.x;
    width = pointing.width;
  }
  int content = 0;
  gtk_widget_measure(content_widget(popover), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &content,
                     nullptr, nullptr);
  auto halign = gtk_widget_get_halign(GTK_WIDGET(popover));
  double left = x + (width - content) / 2;
  if (halign == GTK_ALIGN_START || halign == GTK_ALIGN_END) {
    bool rtl = gtk_widget_get_direction(GTK_WIDGET(popover)) == GTK_TEXT_DIR_RTL;
    // The right edges line up for END in left-to-right text and for START in right-to-left. With x
    // 100, width 200 and content 320, that gives left -20, the other case 100, and centring 40.
    left = ((halign == GTK_ALIGN_END) != rtl) ? x + width - content : x;
  }
  int offset =
      fit_offset(left, content, gtk_widget_get_width(root), style::metric("gap.control", 0));
  int current_x = 0, current_y = 0;
  gtk_popover_get_offset(popover, &current_x, &current_y);
  // The offset is worked out from the unshifted position, so repeated calls give the same value
  // and do not add up.
  if (current_x != offset || current_y != 0) gtk_popover_set_offset(popover, offset, 0);
}

const nodes::Kind popover_kind{
    .name = "popover",
    .role = "dialog",
    .create = popover_create,
    .update = popover_update,
    .agent_widget = popover_agent_widget,
    .act = popover_act,
};

// Its update only restyles: unlike the popover above, no prop opens, closes or places it.
const nodes::Kind context_popover_kind{
    .name = "context-popover",
    .role = "dialog",
    .create = context_popover_create,
    .update = apply_surface_style,
    .agent_widget = popover_agent_widget,
    .act = popover_act,
};

}  // namespace ravu::native::kinds
