/*
 * Puts node widgets into their parents in the right order and turns node props into toolkit state:
 * tooltips, expansion, accessible texts and CSS classes. Placing walks up to the nearest ancestor
 * whose kind makes widgets and corrects the widget's position among that ancestor's layout
 * children. Refreshing applies the shared props first, then the kind's update slot, then the steps
 * that build on both. What was applied before is remembered as object data on the widgets and the
 * frame clock, so a repeated call can compare, skip the work or undo it. Styling clears the
 * classes it owns before it adds the ones now wanted.
 */
#include "ravu/native/linux/nodes/layout.hpp"

#include <array>
#include <cmath>
#include <format>

#include <adwaita.h>

#include "ravu/native/linux/kinds/scroll.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

namespace ravu::native::nodes {
namespace {

// The first key holds the widget's own copy of the tooltip text. The second only marks that the
// query handler is connected; it stays when the text goes, so a later text does not connect the
// handler twice.
constexpr const char* kTooltipKey = "ravu-tooltip";
constexpr const char* kTooltipHandlerKey = "ravu-tooltip-handler";
// The platform type class that the node's "style" put on its inner widget, so that a new style
// takes it away again.
constexpr const char* kPlatformTypeKey = "ravu-platform-type";

// The classes that styling owns, the platform's own tone classes among them: all are removed
// before each styling, so that a recycled widget keeps nothing of its earlier tone, type or
// emphasis.
constexpr std::array<const char*, 24> kStyleClasses{"ravu-toned",
                                                    "ravu-tone-secondary",
                                                    "ravu-tone-muted",
                                                    "ravu-tone-faint",
                                                    "ravu-tone-warn",
                                                    "ravu-tone-danger",
                                                    "ravu-tone-accent",
                                                    "ravu-tone-success",
                                                    "ravu-tone-working",
                                                    "warning",
                                                    "error",
                                                    "ravu-tinted",
                                                    "ravu-attention",
                                                    "ravu-primary",
                                                    "ravu-success",
                                                    "opaque",
                                                    "suggested-action",
                                                    "ravu-danger",
                                                    "destructive-action",
                                                    "ravu-tile",
                                                    "accent",
                                                    "ravu-plain",
                                                    "ravu-link",
                                                    "ravu-danger-plain"};

// The "ravu-tone-" class is built from the tone's name, so a new tone needs that class, and its
// platform class if it has one, in kStyleClasses too. Otherwise a restyled widget would keep them.
struct ToneClasses {
  std::string_view tone;
  const char* platform;  // The platform's own class for the tone, or null.
};
constexpr std::array<ToneClasses, 8> kTones{{{"secondary", nullptr},
                                             {"muted", nullptr},
                                             {"faint", nullptr},
                                             {"warn", "warning"},
                                             {"danger", "error"},
                                             {"accent", "accent"},
                                             {"success", nullptr},
                                             {"working", nullptr}}};

// A null fills the second place when one class is enough, and style_widget() skips it. The classes
// named here must also stand in kStyleClasses, or they would outlive the emphasis.
struct EmphasisClasses {
  std::string_view emphasis;
  std::array<const char*, 2> classes;
};
constexpr std::array<EmphasisClasses, 8> kEmphases{{
    {"primary", {"suggested-action", "ravu-primary"}},
    {"danger", {"destructive-action", "ravu-danger"}},
    {"tinted", {"ravu-tinted", nullptr}},
    {"attention", {"ravu-attention", nullptr}},
    {"success", {"opaque", "ravu-success"}},
    {"plain", {"ravu-plain", nullptr}},
    {"link", {"ravu-link", nullptr}},
    {"danger-plain", {"ravu-danger-plain", nullptr}},
}};

// Several roles share a class ("small", "caption" and "mono-caption" all give "caption"), so a
// role cannot be found again from its class. These classes are not in kStyleClasses; apply_style()
// keeps track of them by itself.
struct PlatformType {
  std::string_view role;
  const char* css_class;
};
constexpr std::array<PlatformType, 9> kPlatformTypes{{{"display", "title-1"},
                                                      {"title-large", "title-2"},
                                                      {"title", "title-4"},
                                                      {"heading", "heading"},
                                                      {"body-strong", "heading"},
                                                      {"label", "caption-heading"},
                                                      {"small", "caption"},
                                                      {"caption", "caption"},
                                                      {"mono-caption", "caption"}}};

// The platform's class for a type role, or null.
const char* platform_type(std::string_view role) {
  auto found = std::ranges::find(kPlatformTypes, role, &PlatformType::role);
  return found != kPlatformTypes.end() ? found->css_class : nullptr;
}

}  // namespace

void remove_class_prefix(GtkWidget* widget, std::string_view prefix) {
  // The toolkit returns a copy of the class list, so removing classes inside the loop does not
  // disturb the walk. The copy belongs to this function and is freed at the end.
  char** classes = gtk_widget_get_css_classes(widget);
  for (char** at = classes; at != nullptr && *at != nullptr; ++at) {
    if (std::string_view(*at).starts_with(prefix)) gtk_widget_remove_css_class(widget, *at);
  }
  g_strfreev(classes);
}

void set_class(GtkWidget* widget, const char* name, bool on) {
  if (on) {
    gtk_widget_add_css_class(widget, name);
  } else {
    gtk_widget_remove_css_class(widget, name);
  }
}

namespace {

// The widget whose tooltip the toolkit asked for last: the pointer or the keyboard is on it, and
// it may be showing its tooltip. Main thread only; cleared when the widget goes.
GtkWidget* tooltip_asked = nullptr;

gboolean query_tooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  if (tooltip_asked != widget) {
    // The old widget's weak pointer has to go first: it writes null into this same variable when
    // that widget is destroyed, which would wipe out the newer widget recorded here.
    if (tooltip_asked != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(tooltip_asked),
                                   reinterpret_cast<gpointer*>(&tooltip_asked));
    }
    tooltip_asked = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&tooltip_asked));
  }
  // The text is read at each query rather than bound to the handler, so a changed text needs no
  // new connection. Without a text, false tells the toolkit to show nothing.
  const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTooltipKey));
  if (text == nullptr) return false;
  gtk_tooltip_set_text(tooltip, text);
  return true;
}

// The widget between the outer and the inner widget that must stretch with a growing node.
GtkWidget* grow_wrapper(const Node& node) {
  // With the inner widget directly in the outer one, this is the inner widget itself; with one
  // widget between them, it is that one. Deeper nesting, or one widget serving as both inner and
  // outer, gives null, and callers then stretch the outer widget alone.
  if (!node.inner || !node.outer) return nullptr;
  auto* inner = node.inner.get();
  if (gtk_widget_get_parent(inner) == node.outer.get()) return inner;
  auto* parent = gtk_widget_get_parent(inner);
  if (parent != nullptr && gtk_widget_get_parent(parent) == node.outer.get()) return parent;
  return nullptr;
}

// A box keeps its orientation in its layout manager; one that lays out its children itself has
// none to give, and lines them up across.
bool horizontal_widget(GtkWidget* widget) {
  if (!GTK_IS_ORIENTABLE(widget)) return false;
  // This has to come before the read below: a GtkBox passes the question on to its layout manager,
  // which must then be orientable.
  if (GTK_IS_BOX(widget) && !GTK_IS_ORIENTABLE(gtk_widget_get_layout_manager(widget))) return true;
  return gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_HORIZONTAL;
}

struct Expansion {
  bool horizontal, vertical;
};

// Picks the axis along which the owner lines up its children. A "column" gives vertical only, a
// plain "row" horizontal only, and a "row" with direction "vertical" gives vertical again. An
// "item" is judged by the real orientation of its inner widget. Without an owner, or under another
// kind, the node grows both ways, except in a "center", where it grows across only.
Expansion grow_directions(const Node* owner) {
  if (owner == nullptr) return {true, true};
  const auto& kind = owner->kind_name;
  if (kind == "column" || kind == "row") {
    return layout_vertical(*owner) ? Expansion{false, true} : Expansion{true, false};
  }
  if (kind == "item" && owner->inner) {
    return horizontal_widget(owner->inner.get()) ? Expansion{true, false} : Expansion{false, true};
  }
  if (kind == "center") return {true, false};
  return {true, true};
}

// Works in mutual recursion with layout_children(): a child whose kind makes no widget is replaced
// by its own layout children at the same position. If the children are a, x and d, and x makes no
// widget but holds b and c, the list becomes a, b, c, d. An unmounted child drops out together
// with everything below it.
void append_layout_child(Node& child, std::vector<Node*>& out) {
  if (!child.mounted) return;
  if (child.kind->create != nullptr) {
    if (child.outer) out.push_back(&child);
  } else {
    auto below = layout_children(child);
    out.insert(out.end(), below.begin(), below.end());
  }
}

// The widget on the way up from `widget` (itself included) whose parent is the container.
GtkWidget* child_of(GtkWidget* container, GtkWidget* widget) {
  // The reorder calls accept only direct children of the container, while a node's outer widget
  // may sit inside a wrapper there. Null comes back when the container is not above the widget.
  while (widget != nullptr && gtk_widget_get_parent(widget) != container) {
    widget = gtk_widget_get_parent(widget);
  }
  return widget;
}

// A null anchor moves the widget to the front. The container must be one of these two box types,
// and the widget and the anchor must be its direct children.
void reorder_after(GtkWidget* container, GtkWidget* widget, GtkWidget* anchor) {
  if (ADW_IS_WRAP_BOX(container)) {
    adw_wrap_box_reorder_child_after(ADW_WRAP_BOX(container), widget, anchor);
  } else {
    gtk_box_reorder_child_after(GTK_BOX(container), widget, anchor);
  }
}

// Needs a node with an outer widget: place() checks for it, and layout_children() lists no node
// without one. First a widget without a parent is added, then its position is corrected.
void place_widget(Node& node) {
  auto* parent = layout_parent(node);
  if (parent == nullptr) return;
  auto* outer = node.outer.get();
  // A widget that already has a parent is not added again, so repeated placing only reorders. The
  // parent kind's own append slot goes before the two plain box cases.
  if (gtk_widget_get_parent(outer) == nullptr) {
    if (parent->kind->append != nullptr) {
      parent->kind->append(*parent, node);
    } else if (parent->container && GTK_IS_BOX(parent->container.get())) {
      gtk_box_append(GTK_BOX(parent->container.get()), outer);
    } else if (parent->inner && GTK_IS_BOX(parent->inner.get())) {
      gtk_box_append(GTK_BOX(parent->inner.get()), outer);
    }
  }
  auto* container = parent->container.get();
  // Only these two box types are reordered here; in any other container the widget stays where it
  // was put.
  if (container == nullptr || !(GTK_IS_BOX(container) || ADW_IS_WRAP_BOX(container))) return;
  auto* placed = child_of(container, outer);
  if (placed == nullptr) return;
  auto siblings = layout_children(*parent);
  auto self = std::ranges::find(siblings, &node);
  // The anchor is the widget that should stand just before this one. With A, C, B in the container
  // and A, B, C wanted, the next sibling of B is C, and A stands before C, so B moves behind A.
  // Later siblings not yet in the container are skipped; with none left, the anchor stays the last
  // child. If the next sibling is already first, the anchor is null and the widget goes to the
  // front.
  GtkWidget* anchor = gtk_widget_get_last_child(container);
  if (self != siblings.end()) {
    for (auto later = std::next(self); later != siblings.end(); ++later) {
      if (auto* next = child_of(container, (*later)->outer.get()); next != nullptr) {
        anchor = gtk_widget_get_prev_sibling(next);
        break;
      }
    }
  }
  // When the widget already stands in the right place, the search ends at the widget itself, and
  // nothing must move.
  if (anchor != placed) reorder_after(container, placed, anchor);
}

void refresh_common(Node& node) {
  auto* outer = node.outer.get();
  auto tooltip = get_string(node.props, "tooltip");
  if (tooltip && tooltip->empty()) tooltip.reset();
  // A tooltip at the end side is the kind's own, drawn beside the node.
  const auto beside = get_string(node.props, "tooltip-side") == "end";
  set_tooltip(outer, beside ? std::nullopt : tooltip);
  // This tests the text and not its side, so a tooltip that the kind draws beside the node still
  // reaches assistive technology as the description.
  if (tooltip) {
    // A string_view need not end in a null byte, which the C call relies on, hence the temporary
    // string.
    gtk_accessible_update_property(GTK_ACCESSIBLE(outer), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   std::string(*tooltip).c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(outer), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
  update_grow(node);
  update_max_width(node);
  auto glide = get_string(node.props, "glide");
  if (glide && !glide->empty()) {
    g_object_set_data_full(G_OBJECT(outer), "ravu-glide", g_strndup(glide->data(), glide->size()),
                           g_free);
  } else {
    g_object_set_data(G_OBJECT(outer), "ravu-glide", nullptr);
  }
  set_class(outer, "ravu-separator-start", get_bool(node.props, "separator-start", false));
}

// Gives the outer widget and the control that is read the key-shortcuts text, or takes it away.
void set_key_shortcuts(Node& node, const std::optional<std::string>& spoken) {
  auto* outer = node.outer.get();
  const auto* held = static_cast<const char*>(g_object_get_data(G_OBJECT(outer), kKeyShortcutsKey));
  // The text held on the outer widget records what both widgets were last given. Nothing is done
  // if it equals the new text, or if there is neither an old nor a new one.
  if (spoken ? held != nullptr && *spoken == held : held == nullptr) return;
  // Both may be the same widget, which then simply gets the same value twice. The read control is
  // null for a node without an inner widget.
  for (auto* widget : {outer, read_control(node)}) {
    if (widget == nullptr) continue;
    if (spoken) {
      gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS,
                                     spoken->c_str(), -1);
    } else {
      gtk_accessible_reset_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS);
    }
  }
  g_object_set_data_full(G_OBJECT(outer), kKeyShortcutsKey,
                         spoken ? g_strdup(spoken->c_str()) : nullptr, g_free);
}

// A node with an "accelerator" names its shortcut in its tooltip and to assistive technology; a
// node without one says no key.
void refresh_accelerator(Node& node) {
  auto accelerator = get_string(node.props, "accelerator");
  auto display = accelerator ? accelerator_label(*accelerator, false) : std::nullopt;
  set_key_shortcuts(node, display ? accelerator_label(*accelerator, true) : std::nullopt);
  // Without a display text, the tooltip that refresh_common() set remains.
  if (!display) return;
  auto base = get_string(node.props, "tooltip");
  if (!base || base->empty()) base = get_string(node.props, "label");
  // With the tooltip "Save" and the display text "Ctrl+S", this gives "Save (Ctrl+S)". The label
  // stands in for a missing or empty tooltip, and with neither, the display text stands alone.
  auto tooltip = base && !base->empty() ? std::format("{} ({})", *base, *display) : *display;
  set_tooltip(node.outer.get(), tooltip);
}

}  // namespace

GtkWidget* read_control(Node& node) {
  auto* control = node.kind->agent_widget != nullptr ? node.kind->agent_widget(node) : nullptr;
  return control != nullptr ? control : node.inner.get();
}

Node* layout_parent(const Node& node) {
  for (auto* at = node.parent; at != nullptr; at = at->parent) {
    if (at->kind->create != nullptr) return at;
  }
  return nullptr;
}

Node* layout_owner(const Node& node) {
  // A kept "when" node has a widget of its own, but it is passed over here so that its child grows
  // along the axis of the container around it.
  auto* parent = layout_parent(node);
  while (parent != nullptr && is_kept(*parent)) parent = layout_parent(*parent);
  return parent;
}

std::vector<Node*> layout_children(Node& node) {
  std::vector<Node*> out;
  for (auto& child : node.children) append_layout_child(*child, out);
  // Instances go through the same filter as ordinary children, so those of a kind without widgets
  // are also replaced by what lies below them.
  if (!node.is_definition) {
    for (auto* instance : instances_of(node)) append_layout_child(*instance, out);
  }
  return out;
}

void place(Node& node) {
  if (node.kind->create == nullptr) {
    // A node without a widget has nothing to place itself, so its layout children are placed one
    // by one. The layout parent is refreshed only afterwards, when its update slot can see them in
    // position.
    for (auto* child : layout_children(node)) place_widget(*child);
    if (auto* parent = layout_parent(node)) refresh(*parent);
  } else if (node.outer) {
    place_widget(node);
  }
}

void refresh(Node& node) {
  if (!node.mounted) return;
  // Set before the update slot runs, so that the slot finds the current value on the node.
  node.enabled = get_bool(node.props, "enabled", true);
  // Has to be read before the steps below, because they may change the widget that holds the
  // keyboard. The answer decides at the end whether the keyboard must be kept in the surface.
  const bool had_keyboard = node.outer && holds_keyboard(node.outer.get());
  if (node.outer) refresh_common(node);
  if (node.kind->update != nullptr) node.kind->update(node);
  // For this prop and the next, being present is what counts: a value of false also leads to the
  // call.
  if (member(node.props, "in-view") != nullptr) kinds::keep_in_view(node);
  if (member(node.props, "keeps-top") != nullptr) kinds::keep_top(node);
  // Must follow refresh_common(), which sets the tooltip without the shortcut and would otherwise
  // overwrite the combined text.
  if (node.outer) refresh_accelerator(node);
  if (had_keyboard) keep_keyboard_in_surface(node.outer.get());
}

void update_grow(Node& node) {
  if (!node.outer || GTK_IS_POPOVER(node.outer.get())) return;
  // A kept node hands the work to the child it keeps, whose grow_weight() takes the kept node's
  // own weight into account. If there is no such child, kept_inner() returns the node itself, and
  // the test stops an endless recursion.
  if (is_kept(node)) {
    auto& inner = kept_inner(node);
    if (&inner != &node) update_grow(inner);
    return;
  }
  auto* outer = node.outer.get();
  auto* wrapper = grow_wrapper(node);
  if (grow_weight(node) > 0) {
    auto expand = grow_directions(layout_owner(node));
    // Setting an expand flag, even to false, also marks it as explicitly set, so the children's
    // own wish to expand no longer decides on that axis.
    gtk_widget_set_hexpand(outer, expand.horizontal);
    gtk_widget_set_vexpand(outer, expand.vertical);
    if (wrapper != nullptr) gtk_widget_set_vexpand(wrapper, expand.vertical);
    // The class doubles as a record that the flags were set here. The branch below therefore
    // leaves alone the expansion of a widget that never grew through this function.
    gtk_widget_add_css_class(outer, "ravu-grow");
  } else if (gtk_widget_has_css_class(outer, "ravu-grow")) {
    // Clearing the "set" marks, rather than setting the flags to false, lets the toolkit work out
    // the expansion from the children again.
    gtk_widget_set_hexpand_set(outer, false);
    gtk_widget_set_vexpand_set(outer, false);
    if (wrapper != nullptr) gtk_widget_set_vexpand_set(wrapper, false);
    gtk_widget_remove_css_class(outer, "ravu-grow");
  }
}

bool is_kept(const Node& node) {
  // "reveal" wins over "keep": a node with both set to true is not kept.
  return node.kind_name == "when" && !get_bool(node.props, "reveal", false) &&
         get_bool(node.props, "keep", false);
}

Node& kept_inner(Node& node) {
  if (!is_kept(node) || node.children.empty()) return node;
  auto& first = *node.children.front();
  return first.mounted && first.outer ? first : node;
}

double grow_weight(const Node& node) {
  double weight = 0;
  if (const auto* grow = member(node.props, "grow")) {
    // Zero, negative, infinite and NaN values fail here and are no bool either, so the weight
    // stays 0.
    if (auto number = number_of(*grow); number && std::isfinite(*number) && *number > 0) {
      weight = *number;
    } else if (grow->is_bool() && grow->get_bool()) {
      weight = 1;
    }
  }
  // Looks at the direct parent node only, but climbs through kept nodes nested in each other. A
  // child with weight 1 in a kept node with weight 3 gets 3.
  if (node.parent != nullptr && is_kept(*node.parent)) {
    weight = std::max(weight, grow_weight(*node.parent));
  }
  return weight;
}

bool layout_vertical(const Node& node) {
  if (node.kind_name == "column") return true;
  if (node.kind_name != "row") return false;
  auto direction = get_string(node.props, "direction");
  return direction && (*direction == "vertical" || *direction == "vertical-reverse");
}

void update_max_width(Node& node) {
  if (!node.outer) return;
  auto* parent = gtk_widget_get_parent(node.outer.get());
  if (parent == nullptr) return;
  const auto* role =
      static_cast<const char*>(g_object_get_data(G_OBJECT(parent), "ravu-max-width-role"));
  auto wanted = get_string(node.props, "max-width");
  // Only a parent widget that already carries a role takes part. Without a "max-width" prop, the
  // role it holds stays as it is.
  if (role == nullptr || !wanted || *wanted == role) return;
  g_object_set_data_full(G_OBJECT(parent), "ravu-max-width-role",
                         g_strndup(wanted->data(), wanted->size()), g_free);
  // Changing object data does not make the toolkit measure again, so the resize has to be asked
  // for.
  gtk_widget_queue_resize(parent);
}

bool window_title(const Node& node) {
  if (node.kind_name != "column") return false;
  auto* slot = layout_parent(node);
  if (slot == nullptr) return false;
  const auto& kind = slot->kind_name;
  // The slot is found through layout_parent(), which skips nodes without widgets, but the
  // "toolbar" must be the slot's direct parent node.
  return (kind == "start" || kind == "center" || kind == "end") && slot->parent != nullptr &&
         slot->parent->kind_name == "toolbar";
}

void placement_moved(GtkWidget* widget) {
  auto* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return;
  // The number is stored in the data pointer itself, so nothing is allocated or freed. A clock
  // without the data reads as 0, and its first move makes the count 1.
  auto count = placements(clock) + 1;
  g_object_set_data(G_OBJECT(clock), "ravu-placements", GUINT_TO_POINTER(count));
}

unsigned placements(GdkFrameClock* clock) {
  return clock == nullptr ? 0
                          : GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(clock), "ravu-placements"));
}

void placement_watch(GtkWidget* widget) {
  for (auto* at = gtk_widget_get_parent(widget); at != nullptr; at = gtk_widget_get_parent(at)) {
    // A marked scrolled window is passed over, but the walk goes on to the top, since scrolling in
    // any outer one moves the widget as well.
    if (!GTK_IS_SCROLLED_WINDOW(at) || g_object_get_data(G_OBJECT(at), "ravu-placement-scroll")) {
      continue;
    }
    g_object_set_data(G_OBJECT(at), "ravu-placement-scroll", at);
    auto* scrolled = GTK_SCROLLED_WINDOW(at);
    for (auto* adjustment : {gtk_scrolled_window_get_hadjustment(scrolled),
                             gtk_scrolled_window_get_vadjustment(scrolled)}) {
      for (const char* signal : {"value-changed", "changed"}) {
        // Swapped, so that the scrolled window arrives as the handler's first argument, the widget
        // that placement_moved() expects. The connection ends when the scrolled window is
        // destroyed, even if the adjustment lives on.
        g_signal_connect_object(adjustment, signal, G_CALLBACK(placement_moved), at,
                                G_CONNECT_SWAPPED);
      }
    }
  }
  // Raising the count does not by itself bring a new frame; the queued draw asks for one.
  gtk_widget_queue_draw(widget);
  placement_moved(widget);
}

void describe(GtkWidget* control, const json::Object& props) {
  if (member(props, "description") == nullptr) return;
  auto text = get_string(props, "description");
  if (text && !text->empty()) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   std::string(*text).c_str(), -1);
  } else {
    gtk_accessible_reset_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  }
}

void set_tooltip(GtkWidget* widget, std::optional<std::string_view> text) {
  if (text && text->empty()) text.reset();
  const auto* current = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kTooltipKey));
  if (!text && current == nullptr) return;
  // Since an unchanged text ends here, repeated refreshes neither copy it nor trigger a new
  // tooltip query.
  if (text && current != nullptr && *text == current) return;
  if (text) {
    if (g_object_get_data(G_OBJECT(widget), kTooltipHandlerKey) == nullptr) {
      // Lives with the widget and reads only the widget's own data.
      g_signal_connect(widget, "query-tooltip", G_CALLBACK(query_tooltip), nullptr);
      g_object_set_data(G_OBJECT(widget), kTooltipHandlerKey, GINT_TO_POINTER(1));
    }
    // The data owns this copy; storing it frees the one before, so the caller's text need not
    // outlive the call.
    g_object_set_data_full(G_OBJECT(widget), kTooltipKey, g_strndup(text->data(), text->size()),
                           g_free);
    // The toolkit sends "query-tooltip" only to widgets with this flag, so the handler alone would
    // show nothing.
    gtk_widget_set_has_tooltip(widget, true);
  } else {
    g_object_set_data(G_OBJECT(widget), kTooltipKey, nullptr);
    gtk_widget_set_has_tooltip(widget, false);
  }
  // A tooltip on screen shows the new text at once. Only the widget asked last may be showing
  // one: the toolkit finds the pointer's place with the X server grabbed, which holds every other
  // program of the desktop still (the window manager and a person's keys sent by another program
  // among them) for as long as this one takes, and a window being built changes many tooltips.
  if (widget == tooltip_asked && gtk_widget_get_mapped(widget)) {
    gtk_widget_trigger_tooltip_query(widget);
  }
}

// The result points into the node's own choices and is valid only while they stay unchanged.
// Entries that are not objects are skipped without ending the search.
const json::Object* choice(const Node& node, std::string_view name) {
  const auto* choices = node.choices.if_array();
  if (choices == nullptr) return nullptr;
  for (const auto& entry : *choices) {
    const auto* fields = entry.if_object();
    if (fields == nullptr) continue;
    if (auto name_of = get_string(*fields, "case"); name_of && *name_of == name) return fields;
  }
  return nullptr;
}

const json::Object* icon_value(const Node& node, std::string_view prop) {
  const auto* value = member(node.props, prop);
  if (value == nullptr) return nullptr;
  if (const auto* icon = value->if_object()) {
    // An icon object given directly counts only if it has a "platform" string, while one reached
    // through a choice below is returned without that check.
    return get_string(*icon, "platform") ? icon : nullptr;
  }
  if (value->is_string()) {
    const auto* chosen = choice(node, value->get_string());
    const auto* icon = chosen == nullptr ? nullptr : member(*chosen, "icon");
    return icon == nullptr ? nullptr : icon->if_object();
  }
  return nullptr;
}

IconStrings icon_strings(const json::Object* icon) {
  IconStrings out;
  if (icon == nullptr) return out;
  if (auto platform = get_string(*icon, "platform")) out.platform = std::string(*platform);
  auto codepoint = as_u32(member(*icon, "codepoint"));
  if (codepoint && g_unichar_validate(*codepoint)) {
    // The conversion writes at most six bytes and no terminating null, so the zeroed seventh byte
    // ends the string. The code point U+E001, for example, becomes the three bytes EE 80 81. Code
    // point 0 passes the validation but yields an empty glyph.
    char buffer[7] = {};
    g_unichar_to_utf8(*codepoint, buffer);
    out.glyph = buffer;
  }
  return out;
}

IconStrings icon_strings(const json::Object& fields, std::string_view name) {
  const auto* icon = member(fields, name);
  return icon_strings(icon != nullptr ? icon->if_object() : nullptr);
}

GtkWidget* glyph_label(std::string_view text) {
  std::string owned(text);
  // The accessible role cannot be changed after construction, so the label is built with
  // g_object_new() and its properties. It is returned with a floating reference, which the
  // container that takes it will own.
  auto* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", owned.c_str(), "accessible-role",
                                        GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(label, "ravu-lucide");
  return label;
}

namespace {

// The state goes on the stack's page objects, not on the child widgets. Each run covers every
// page, so pages added since the last change are marked as well, and the page now shown loses its
// earlier mark.
void mark_unseen_pages(GtkStack* stack) {
  auto* shown = gtk_stack_get_visible_child(stack);
  for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(stack)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    auto* page = GTK_ACCESSIBLE(gtk_stack_get_page(stack, child));
    if (child == shown) {
      gtk_accessible_reset_state(page, GTK_ACCESSIBLE_STATE_HIDDEN);
    } else {
      gtk_accessible_update_state(page, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
  }
}

}  // namespace

gtk::Connection hide_unseen_pages(GtkStack* stack) {
  // The signal reports only later changes, so the present state must be marked once by hand.
  mark_unseen_pages(stack);
  return gtk::Connection::connect(stack, "notify::visible-child",
                                  [](GtkStack* shown, GParamSpec*) { mark_unseen_pages(shown); });
}

void style_widget(GtkWidget* widget, const json::Object& props,
                  std::optional<std::string_view> default_role) {
  remove_class_prefix(widget, "ravu-type-");
  // Clearing comes first because the steps below only add classes. With the tone "danger" and the
  // emphasis "primary", the widget ends up with "ravu-tone-danger", "ravu-toned", "error",
  // "suggested-action" and "ravu-primary". An unknown emphasis adds nothing.
  for (const auto* name : kStyleClasses) gtk_widget_remove_css_class(widget, name);
  auto role = get_string(props, "style");
  // The default counts only when the "style" prop is missing; a style that is present but unknown
  // does not fall back to it.
  if (!role) role = default_role;
  if (role) {
    set_type_class(widget, role);
    if (*role == "tile") {
      gtk_widget_add_css_class(widget, "ravu-tile");
      gtk_widget_add_css_class(widget, "accent");
    }
  }
  tone_widget(widget, get_string(props, "tone"));
  if (auto emphasis = get_string(props, "emphasis")) {
    auto found = std::ranges::find(kEmphases, *emphasis, &EmphasisClasses::emphasis);
    if (found != kEmphases.end()) {
      for (const auto* name : found->classes) {
        if (name != nullptr) gtk_widget_add_css_class(widget, name);
      }
    }
  }
}

void apply_style(Node& node, std::optional<std::string_view> default_role) {
  if (!node.inner) return;
  auto* widget = node.inner.get();
  style_widget(widget, node.props, default_role);
  const char* wanted = nullptr;
  // Only the node's own "style" leads to a platform class; the default role does not. Text
  // directly in a window title column gets none either, and loses one it was given earlier.
  if (auto role = get_string(node.props, "style")) {
    auto* parent = layout_parent(node);
    if (parent == nullptr || !window_title(*parent)) wanted = platform_type(*role);
  }
  auto* data = G_OBJECT(widget);
  const auto* added = static_cast<const char*>(g_object_get_data(data, kPlatformTypeKey));
  // Comparing pointers is enough, as both come from kPlatformTypes. Should two roles hold equal
  // text at different addresses, the class is merely taken off and put on again.
  if (added == wanted) return;
  if (added != nullptr) {
    gtk_widget_remove_css_class(widget, added);
    g_object_set_data(data, kPlatformTypeKey, nullptr);
  }
  // A class the kind gave the widget itself stays the kind's.
  if (wanted == nullptr || gtk_widget_has_css_class(widget, wanted)) return;
  gtk_widget_add_css_class(widget, wanted);
  // The class name is a string literal that lives as long as the program, so the data needs no
  // free function. The cast only satisfies the C signature.
  g_object_set_data(data, kPlatformTypeKey, const_cast<char*>(wanted));
}

void set_type_class(GtkWidget* widget, std::optional<std::string_view> role) {
  // The old type class goes even if the new role is missing or refused below, which leaves the
  // widget without one.
  remove_class_prefix(widget, "ravu-type-");
  if (role && style::category_name(*role)) {
    gtk_widget_add_css_class(widget, std::format("ravu-type-{}", *role).c_str());
  }
}

// The class is not recorded under kPlatformTypeKey, so apply_style() treats it as the kind's own
// and does not remove it later.
void add_platform_type(GtkWidget* widget, std::string_view role) {
  if (const auto* css_class = platform_type(role)) gtk_widget_add_css_class(widget, css_class);
}

void tone_widget(GtkWidget* widget, std::optional<std::string_view> tone) {
  if (!tone) return;
  auto found = std::ranges::find(kTones, *tone, &ToneClasses::tone);
  if (found == kTones.end()) return;
  gtk_widget_add_css_class(widget, std::format("ravu-tone-{}", found->tone).c_str());
  gtk_widget_add_css_class(widget, "ravu-toned");
  if (found->platform != nullptr) gtk_widget_add_css_class(widget, found->platform);
}

// Unlike style_widget(), this leaves the emphasis and "ravu-type-" classes in place. Without a
// tone, or with an unknown one, the widget simply ends up with no tone.
void retone(GtkWidget* widget, std::optional<std::string_view> tone) {
  for (const auto& known : kTones) {
    gtk_widget_remove_css_class(widget, std::format("ravu-tone-{}", known.tone).c_str());
    if (known.platform != nullptr) gtk_widget_remove_css_class(widget, known.platform);
  }
  gtk_widget_remove_css_class(widget, "ravu-toned");
  tone_widget(widget, tone);
}

std::string role_slug(std::string_view role) {
  std::string slug(role);
  // In a CSS selector a dot begins a new class name, so it cannot stand unescaped inside one:
  // "a.b.c" becomes "a-b-c".
  std::ranges::replace(slug, '.', '-');
  return slug;
}

}  // namespace ravu::native::nodes
