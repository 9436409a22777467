/*
 * Turns a node's style props into CSS classes on its widgets and lays out the card, a surface with
 * an optional badge at a top corner. paint_classes works out the wanted classes without touching a
 * widget; paint_update compares them with the list stored on the widget and changes only those.
 * make_card wraps a column's box once, and surface_update then keeps the card's classes in step
 * and ends in paint_update. The layout callbacks hold no state: they find surface and badge by
 * child order and read what corner_update set on the badge.
 */
#include "ravu/native/linux/kinds/surface.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <string_view>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/box.hpp"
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

// Object data holding the null-terminated list of paint classes that paint_update put on a widget,
// so that the next update takes off exactly those and leaves classes set elsewhere.
constexpr const char* kPaintKey = "ravu-paint-classes";
constexpr const char* kVariantKey = "ravu-surface-variant";

using style::rounded_metric;

// Splits at every single space, so doubled, leading or trailing spaces give empty tokens and an
// empty text gives one empty token. The views point into the text, which must outlive them.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at <= text.size();) {
    auto space = text.find(' ', at);
    if (space == std::string_view::npos) space = text.size();
    out.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return out;
}

bool slug(std::string_view text) { return style::category_name(text); }

bool style_member(std::string_view group, std::string_view name) {
  const auto* style = style::design_style();
  const auto* members = style != nullptr ? nodes::member(*style, group) : nullptr;
  return members != nullptr && nodes::member(*members, name) != nullptr;
}

bool one_of(std::string_view token, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, token) != names.end();
}

// The edge tokens, or none when any token is unknown.
std::optional<std::vector<std::string_view>> edges_of(const Node& node) {
  auto edge = get_string(node.props, "edge");
  if (!edge) return std::nullopt;
  auto list = tokens(*edge);
  for (auto token : list) {
    if (!one_of(token, {"all", "none", "top", "bottom", "start", "end"})) return std::nullopt;
  }
  return list;
}

// With a custom design the shadow must be one of its "elevations", and "none" gets no special
// treatment there. Otherwise "none" gives no shadow, "above" stays, and whatever else is given
// counts as "raised".
std::optional<std::string> shadow_of(const Node& node) {
  auto shadow = get_string(node.props, "shadow");
  if (!shadow) return std::nullopt;
  if (style::custom_design()) {
    if (slug(*shadow) && style_member("elevations", *shadow)) return std::string(*shadow);
    return std::nullopt;
  }
  if (*shadow == "none") return std::nullopt;
  return *shadow == "above" ? "above" : "raised";
}

void add_radius(const Node& node, std::vector<std::string>& out) {
  auto radius = get_string(node.props, "radius");
  if (!radius) return;
  auto list = tokens(*radius);
  for (auto token : list) {
    bool named = slug(token) && style_member("radius", token);
    if (!named && !one_of(token, {"control", "row", "surface", "tail", "full", "none"})) return;
  }
  if (list.size() != 1 && list.size() != 4) return;
  constexpr std::array<std::string_view, 4> kCorners{"ts", "te", "be", "bs"};
  for (std::size_t i = 0; i < 4; ++i) {
    // One token serves all four corners; four are taken in the order of kCorners, so "row none
    // none row" gives ts and bs "row", te and be "none".
    out.push_back(std::format("ravu-radius-{}-{}", kCorners[i], list[list.size() == 1 ? 0 : i]));
  }
  out.emplace_back("ravu-rounded");
}

void add_padding(const Node& node, std::vector<std::string>& out) {
  auto padding = get_string(node.props, "padding");
  if (!padding) return;
  auto list = tokens(*padding);
  for (auto token : list) {
    bool listed = one_of(token, {"none", "tight", "header", "row", "control", "section", "window"});
    // A name outside the fixed list is accepted when the style has a "gap." metric for it; the
    // default of -1 marks a missing one, since 0 is a valid gap.
    if (!listed && !(slug(token) && style::metric(std::format("gap.{}", token), -1) >= 0)) return;
  }
  // Maps each side of kSides to a token. With two tokens the first goes to top and bottom, the
  // second to end and start: "row section" gives ravu-pad-top-row, ravu-pad-end-section,
  // ravu-pad-bottom-row and ravu-pad-start-section. Three tokens add nothing.
  std::array<std::size_t, 4> take{};
  if (list.size() == 1) {
    take = {0, 0, 0, 0};
  } else if (list.size() == 2) {
    take = {0, 1, 0, 1};
  } else if (list.size() == 4) {
    take = {0, 1, 2, 3};
  } else {
    return;
  }
  constexpr std::array<std::string_view, 4> kSides{"top", "end", "bottom", "start"};
  for (std::size_t i = 0; i < 4; ++i) {
    out.push_back(std::format("ravu-pad-{}-{}", kSides[i], list[take[i]]));
  }
  out.emplace_back("ravu-padded");
}

GtkWidget* paint_widget(Node& node, bool card) {
  return card ? node.inner.get() : node.outer.get();
}

// The classes last put on the widget as paint.
std::vector<std::string> painted(GtkWidget* widget) {
  std::vector<std::string> out;
  auto* list = static_cast<char**>(g_object_get_data(G_OBJECT(widget), kPaintKey));
  for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
  return out;
}

// g_strdupv only reads its argument, hence the cast, and copies up to the null pushed last.
// Setting the data again frees the former list.
void remember(GtkWidget* widget, const std::vector<std::string>& classes) {
  std::vector<const char*> list;
  list.reserve(classes.size() + 1);
  for (const auto& name : classes) list.push_back(name.c_str());
  list.push_back(nullptr);
  g_object_set_data_full(G_OBJECT(widget), kPaintKey,
                         static_cast<gpointer>(g_strdupv(const_cast<char**>(list.data()))),
                         reinterpret_cast<GDestroyNotify>(g_strfreev));
}

// The card lays its surface out under a corner badge that straddles a top corner.
struct CardGeometry {
  GtkWidget* surface = nullptr;
  GtkWidget* corner = nullptr;  // Null when absent or inside.
  // cw is the badge's natural width and ch its height at that width; half is how far the surface
  // is set in from the top and from the badge's side.
  int cw = 0, ch = 0, half = 0;
  bool left = false;
};

CardGeometry card_geometry(GtkWidget* box) {
  CardGeometry g;
  g.surface = gtk_widget_get_first_child(box);
  auto* corner = g.surface != nullptr ? gtk_widget_get_next_sibling(g.surface) : nullptr;
  if (corner == nullptr || !gtk_widget_should_layout(corner)) return g;
  gtk_widget_measure(corner, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &g.cw, nullptr, nullptr);
  gtk_widget_measure(corner, GTK_ORIENTATION_VERTICAL, g.cw, nullptr, &g.ch, nullptr, nullptr);
  if (g.cw < 1 || g.ch < 1) return g;
  g.corner = corner;
  g.half = g.ch / 2;
  bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
  auto align = gtk_widget_get_halign(corner);
  // START and END follow the text direction, so in right-to-left text a badge aligned to END is
  // the one on the left.
  g.left = rtl ? align == GTK_ALIGN_END : align == GTK_ALIGN_START;
  return g;
}

// An inside badge is set in the geometry too, so measuring and allocating both ask here before
// they reserve room around the surface.
bool inside(GtkWidget* corner) {
  return corner != nullptr && gtk_widget_has_css_class(corner, "ravu-corner-inside");
}

// The surface's width within a card of the given width: normally the width less half, but when a
// wide badge makes the card's natural width larger than the surface needs, the surface gives up
// that excess too. With snat 100, half 10 and a width of 200, a badge of 60 leaves 190 and one of
// 140 leaves 160. The result never falls below the surface's minimum.
int surface_width(const CardGeometry& g, int width) {
  int smin = 0, snat = 0;
  gtk_widget_measure(g.surface, GTK_ORIENTATION_HORIZONTAL, -1, &smin, &snat, nullptr, nullptr);
  return std::max(smin, std::min(width + snat - std::max(snat + g.half, g.cw), width - g.half));
}

void card_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural) {
  *minimum = *natural = 0;
  auto g = card_geometry(box);
  if (g.surface == nullptr) return;
  if (g.corner == nullptr || inside(g.corner)) {
    gtk_widget_measure(g.surface, orientation, for_size, minimum, natural, nullptr, nullptr);
    return;
  }
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    // The height is asked for the same surface width that card_allocate will give, or wrapped text
    // would be measured at one width and drawn at another.
    int width = for_size < 0 ? -1 : surface_width(g, for_size);
    gtk_widget_measure(g.surface, orientation, width, minimum, natural, nullptr, nullptr);
    *minimum = std::max(*minimum + g.half, g.ch);
    *natural = std::max(*natural + g.half, g.ch);
    return;
  }
  gtk_widget_measure(g.surface, orientation, for_size < 0 ? -1 : std::max(0, for_size - g.half),
                     minimum, natural, nullptr, nullptr);
  int corner_minimum = 0;
  gtk_widget_measure(g.corner, orientation, -1, &corner_minimum, nullptr, nullptr, nullptr);
  *minimum = std::max(*minimum + g.half, corner_minimum);
  *natural = std::max(*natural + g.half, g.cw);
}

void card_allocate(GtkWidget* box, int width, int height, int) {
  auto g = card_geometry(box);
  if (g.surface == nullptr) return;
  if (g.corner == nullptr || inside(g.corner)) {
    GtkAllocation whole{0, 0, width, height};
    gtk_widget_size_allocate(g.surface, &whole, -1);
    if (g.corner == nullptr) return;
    int gap = rounded_metric("gap.tight");
    // The badge is cut to the room between the two gaps: with a gap of 8 and a width of 70, a
    // badge of 60 gets 54 and starts at 8.
    int w = std::min(g.cw, std::max(0, width - 2 * gap));
    int h = std::min(g.ch, std::max(0, height - 2 * gap));
    GtkAllocation at{g.left ? gap : width - gap - w, gap, w, h};
    gtk_widget_size_allocate(g.corner, &at, -1);
    return;
  }
  // For a width of 200, half 10 and a badge of 60 by 20 on the right, a surface 190 wide covers 0
  // to 190 from y 10 down and the badge 140 to 200 from y 0 to 20, so the badge's middle sits on
  // the surface's top edge.
  int sw = surface_width(g, width);
  GtkAllocation surface{g.left ? width - sw : 0, g.half, sw, height - g.half};
  gtk_widget_size_allocate(g.surface, &surface, -1);
  int cw = std::min(g.cw, width);
  GtkAllocation corner{g.left ? 0 : width - cw, 0, cw, g.ch};
  gtk_widget_size_allocate(g.corner, &corner, -1);
}

bool corner_create(Node& node) {
  create_box(node, GTK_ORIENTATION_VERTICAL);
  gtk_widget_add_css_class(node.outer.get(), "ravu-corner");
  return true;
}

void corner_update(Node& node) {
  auto* outer = node.outer.get();
  gtk_widget_set_halign(
      outer, get_string(node.props, "align") == "start" ? GTK_ALIGN_START : GTK_ALIGN_END);
  if (get_string(node.props, "placement") == "inside") {
    gtk_widget_add_css_class(outer, "ravu-corner-inside");
  } else {
    gtk_widget_remove_css_class(outer, "ravu-corner-inside");
  }
  update_box(node);
  gtk_widget_queue_resize(outer);
}

}  // namespace

std::vector<std::string> paint_classes(const Node& node, bool card) {
  std::vector<std::string> out;
  if (auto fill = get_string(node.props, "fill")) {
    if (auto name = style::color_class("ravu-fill", *fill, true)) {
      out.push_back(*name);
      out.emplace_back("ravu-filled");
    }
  }
  auto edges = edges_of(node);
  // An edge of "none" also counts as edged: it adds the box class but no edge class, and keeps a
  // shadowed card from getting ravu-edge-card.
  bool edged = edges && !edges->empty();
  std::optional<std::string> edge_colour;
  if (auto colour = get_string(node.props, "edge-color")) {
    edge_colour = style::color_class("ravu-edge-color", *colour, true);
  }
  if (auto shadow = shadow_of(node)) {
    out.emplace_back("ravu-box");
    if (edged && edge_colour) out.push_back(*edge_colour);
    out.push_back(std::format("ravu-shadow-{}", *shadow));
    out.emplace_back("ravu-shaded");
    if (!edged && card) out.emplace_back("ravu-edge-card");
  } else if (edged) {
    out.emplace_back("ravu-box");
    if (edge_colour) out.push_back(*edge_colour);
  }
  if (edged) {
    for (auto token : *edges) {
      if (token != "none") out.push_back(std::format("ravu-edge-{}", token));
    }
  }
  add_radius(node, out);
  add_padding(node, out);
  return out;
}

void paint_update(Node& node, bool card) {
  if (!node.outer) return;
  auto* paint = paint_widget(node, card);
  if (nodes::emits(node, "press")) {
    style::press_cursor(paint, node.enabled, get_string(node.props, "hover") == "none");
  }
  auto wanted = paint_classes(node, card);
  for (const auto& old : painted(paint)) {
    if (std::ranges::find(wanted, old) == wanted.end())
      gtk_widget_remove_css_class(paint, old.c_str());
  }
  auto* other = card ? node.outer.get() : node.inner.get();
  if (other != nullptr && other != paint) {
    for (const auto& old : painted(other)) gtk_widget_remove_css_class(other, old.c_str());
    g_object_set_data(G_OBJECT(other), kPaintKey, nullptr);
  }
  for (const auto& name : wanted) gtk_widget_add_css_class(paint, name.c_str());
  remember(paint, wanted);
  if (auto size = get_string(node.props, "size")) {
    int side = rounded_metric(std::format("width.{}", *size));
    gtk_widget_set_size_request(paint, side, side);
  }
}

// Must run while the column's outer widget has no parent yet, since gtk_box_append takes only a
// widget without one. The surface goes in first, because card_geometry takes the first child for
// it.
void make_card(Node& column) {
  if (!get_bool(column.props, "card", false)) return;
  auto surface = column.outer;
  auto* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(outer), surface.get());
  gtk_widget_set_layout_manager(
      outer,
      gtk::lambda_layout(card_measure, card_allocate, GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH).release());
  column.inner = surface;
  column.outer = gtk::Ref<GtkWidget>::share(outer);
}

void surface_update(Node& column) {
  bool card = get_bool(column.props, "card", false);
  auto* surface = column.inner.get();
  if (surface == nullptr) return;
  for (const char* name : {"card", "ravu-card"}) {
    if (card) {
      gtk_widget_add_css_class(surface, name);
    } else {
      gtk_widget_remove_css_class(surface, name);
    }
  }
  // The old class must come off before the data is cleared, because clearing frees the string it
  // points to.
  if (const auto* old = static_cast<const char*>(g_object_get_data(G_OBJECT(surface), kVariantKey)))
    gtk_widget_remove_css_class(surface, old);
  g_object_set_data(G_OBJECT(surface), kVariantKey, nullptr);
  if (card) {
    std::optional<std::string> variant;
    auto emphasis = get_string(column.props, "emphasis");
    // An emphasis that the style does not define as a surface falls back to the "card" surface,
    // and to no variant class when that is missing too.
    if (emphasis && style::component("surface", *emphasis) != nullptr) {
      variant = std::string(*emphasis);
    } else if (style::component("surface", "card") != nullptr) {
      variant = "card";
    }
    if (variant && slug(*variant)) {
      auto name = std::format("ravu-surface-{}", *variant);
      gtk_widget_add_css_class(surface, name.c_str());
      g_object_set_data_full(G_OBJECT(surface), kVariantKey, g_strdup(name.c_str()), g_free);
    }
  }
  if (card && get_bool(column.props, "focus-ring", false)) {
    gtk_widget_add_css_class(surface, "ravu-focus-ring");
  } else {
    gtk_widget_remove_css_class(surface, "ravu-focus-ring");
  }
  paint_update(column, card);
}

const nodes::Kind corner_kind{
    .name = "corner",
    .create = corner_create,
    .update = corner_update,
    .props_only = true,
};

}  // namespace ravu::native::kinds
