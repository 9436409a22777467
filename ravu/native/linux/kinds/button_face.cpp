/*
 * Builds the content of button-like controls and keeps it in step with their node's props. A face
 * is a stack of two pages, and each update picks one of them from the design in use and the icon
 * available. The dot and the count badge are made once, at creation, and remembered as object data
 * on the button, where the update functions find them and move them between the face row and the
 * overlay around it. Run the badge update after the dot update: a shown badge hides the dot, which
 * the dot update would show again. Separately, the recipe turns emphasis, presentation and place
 * in the node tree into CSS classes, a cursor and a design variant.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <adwaita.h>

#include "ravu/native/linux/kinds/button.hpp"
#include "ravu/native/linux/kinds/button_variant.hpp"
#include "ravu/native/linux/kinds/toolbar.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// Object-data keys under which the button remembers its marks. The stored pointers hold no
// reference; the widgets belong to the face row or the overlay.
constexpr const char* kDotKey = "ravu-dot";
constexpr const char* kCountKey = "ravu-count";

using style::rounded_metric;

// Answers null for a row that was never wrapped in an overlay, which tells place_mark that there
// is no corner to move a mark to.
GtkWidget* overlay_of(GtkWidget* row) {
  auto* parent = gtk_widget_get_parent(row);
  return parent != nullptr && GTK_IS_OVERLAY(parent) ? parent : nullptr;
}

// The search starts at the parent, so the node's own kind never counts.
bool any_ancestor(const Node& node, std::initializer_list<std::string_view> kinds) {
  for (const auto* at = node.parent; at != nullptr; at = at->parent) {
    for (auto kind : kinds) {
      if (at->kind_name == kind) return true;
    }
  }
  return false;
}

// A button directly in an item of a horizontal or multi-column list is drawn as a round tile.
bool tile_parent(const Node& node) {
  const auto* item = node.parent;
  if (item == nullptr || item->kind_name != "item") return false;
  // The nearest node at or above the item that has an instance_owner decides alone; lists further
  // out are not consulted.
  for (const auto* at = item; at != nullptr; at = at->parent) {
    const auto* list = at->instance_owner;
    if (list == nullptr) continue;
    return style::prop_is(list->props, "orientation", "horizontal") ||
           nodes::get_number(list->props, "columns", 0) != 0;
  }
  return false;
}

// The badge overhangs the face's corner but stays inside the button, which the button's
// surroundings would otherwise clip or have covered.
void keep_inside_button(GtkWidget* overlay, GdkRectangle& badge) {
  // The badge rectangle is in overlay coordinates, so the button's edges are converted to those
  // first. For an overlay 40 wide at (6, 4) in a button 52 wide, left is -6, top is -4 and right
  // is 46. A badge 16 wide at (32, -8) then moves to (30, -4).
  auto* button = gtk_widget_get_parent(overlay);
  graphene_point_t origin;
  const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
  if (button == nullptr || !gtk_widget_compute_point(overlay, button, &zero, &origin)) return;
  int left = -static_cast<int>(origin.x);
  int top = -static_cast<int>(origin.y);
  int right = left + gtk_widget_get_width(button);
  // The inner max keeps the upper bound from falling below the lower one when the badge is wider
  // than the button, since std::clamp needs ordered bounds. Such a badge starts at the left edge.
  badge.x = std::clamp(badge.x, left, std::max(left, right - badge.width));
  badge.y = std::max(badge.y, top);
}

gboolean place_count_badge(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                           gpointer badge) {
  // Answering false leaves other overlay children, such as the dot, to the overlay's own placement
  // by their alignment.
  if (child != badge) return false;
  // The badge is measured without a size constraint and takes its natural size in both directions.
  int width = 0, height = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
  *allocation =
      count_badge_rectangle(gtk_widget_get_width(GTK_WIDGET(overlay)), width, height,
                            gtk_widget_get_direction(GTK_WIDGET(overlay)) == GTK_TEXT_DIR_RTL);
  keep_inside_button(GTK_WIDGET(overlay), *allocation);
  return true;
}

// How a mark is aligned in one of its two places; place_mark takes one for the corner and one for
// the row.
struct Alignment {
  GtkAlign horizontal, vertical;
};

// Puts a mark of the face on the overlay's corner, or into the face row after `after` (at the
// start for null), aligned as each place wants; whether it is in the row.
bool place_mark(GtkWidget* mark, GtkWidget* row, GtkWidget* after, bool on_corner, Alignment corner,
                Alignment in_row) {
  auto* overlay = overlay_of(row);
  bool was_in_row = gtk_widget_get_parent(mark) == row;
  // A mark already where it belongs is left alone, so repeated updates do not reparent it. Without
  // an overlay it cannot move at all.
  if (overlay == nullptr || on_corner != was_in_row) return was_in_row;
  // Removing the mark drops its parent's reference, which may be the last one; this extra
  // reference keeps it alive until the new parent has taken it.
  g_object_ref(mark);
  if (on_corner) {
    gtk_box_remove(GTK_BOX(row), mark);
  } else {
    gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), mark);
  }
  auto align = on_corner ? corner : in_row;
  gtk_widget_set_halign(mark, align.horizontal);
  gtk_widget_set_valign(mark, align.vertical);
  if (on_corner) {
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), mark);
  } else {
    gtk_box_insert_child_after(GTK_BOX(row), mark, after);
  }
  g_object_unref(mark);
  return !on_corner;
}

// The platform's content of a worded face names the button around it as its label's mnemonic
// target once it is placed in one. Its words carry no mnemonic, and assistive technology would
// read that as an empty key shortcut on the button: the labels under `content` refuse the target.
void refuse_mnemonic_targets(GtkWidget* content) {
  for (auto* child = gtk_widget_get_first_child(content); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LABEL(child)) {
      refuse_mnemonic_targets(child);
      continue;
    }
    g_signal_connect(child, "notify::mnemonic-widget",
                     G_CALLBACK(+[](GtkLabel* label, GParamSpec*, gpointer) {
                       // Clearing the target sends the same notification again; the null test ends
                       // that second round.
                       if (gtk_label_get_mnemonic_widget(label) != nullptr) {
                         gtk_label_set_mnemonic_widget(label, nullptr);
                       }
                     }),
                     nullptr);
  }
}

}  // namespace

GtkWidget* face_new(ButtonFace& face, bool icon_only, bool icon_end) {
  // Resets every field but only_shown_page, which the caller may have set before the face is
  // built.
  face = {.only_shown_page = face.only_shown_page};
  face.icon_end = icon_end && !icon_only;
  auto* stack = gtk_stack_new();
  // Lets the stack's width follow the page shown instead of the wider of the two.
  gtk_stack_set_hhomogeneous(GTK_STACK(stack), false);
  face.stack = GTK_STACK(stack);
  face.glyph = nodes::glyph_label("");
  GtkWidget* custom = nullptr;
  if (icon_only) {
    face.platform = gtk_image_new();
    custom = face.glyph;
  } else {
    face.text_label = gtk_label_new(nullptr);
    custom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(custom, "ravu-face");
    // The platform's button content is used only for a leading icon, so a trailing one gets a
    // plain box. face_update relies on its order, label first and image second.
    if (face.icon_end) {
      face.platform = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_box_append(GTK_BOX(face.platform), gtk_label_new(nullptr));
      gtk_box_append(GTK_BOX(face.platform), gtk_image_new());
      gtk_box_append(GTK_BOX(custom), face.text_label);
      gtk_box_append(GTK_BOX(custom), face.glyph);
    } else {
      face.platform = adw_button_content_new();
      refuse_mnemonic_targets(face.platform);
      gtk_box_append(GTK_BOX(custom), face.glyph);
      gtk_box_append(GTK_BOX(custom), face.text_label);
    }
  }
  gtk_widget_set_halign(custom, GTK_ALIGN_CENTER);
  gtk_stack_add_named(face.stack, face.platform, "platform");
  gtk_stack_add_named(face.stack, custom, "custom");
  // The connection is kept in the face, and must be made after both pages have been added to the
  // stack.
  face.pages = nodes::hide_unseen_pages(face.stack);
  return stack;
}

void face_update(ButtonFace& face, GtkWidget* button, std::string_view text,
                 const nodes::json::Object* icon) {
  auto strings = nodes::icon_strings(icon);
  // A string_view need not end in a null byte, so the text is copied before it goes to GTK as a C
  // string.
  std::string label(text);
  const char* platform = strings.platform ? strings.platform->c_str() : nullptr;
  // The kind of widget that face_new made for the platform page tells which of the three layouts
  // this face has.
  if (ADW_IS_BUTTON_CONTENT(face.platform)) {
    adw_button_content_set_label(ADW_BUTTON_CONTENT(face.platform), label.c_str());
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(face.platform),
                                     platform != nullptr ? platform : "");
  } else if (GTK_IS_IMAGE(face.platform)) {
    gtk_image_set_from_icon_name(GTK_IMAGE(face.platform), platform);
  } else {
    auto* end_label = gtk_widget_get_first_child(face.platform);
    gtk_label_set_text(GTK_LABEL(end_label), label.c_str());
    gtk_image_set_from_icon_name(GTK_IMAGE(gtk_widget_get_next_sibling(end_label)), platform);
    gtk_box_set_spacing(GTK_BOX(face.platform), rounded_metric("control.gap"));
  }
  gtk_label_set_text(GTK_LABEL(face.glyph), strings.glyph.c_str());
  bool custom = style::custom_design();
  if (face.text_label != nullptr) {
    gtk_label_set_text(GTK_LABEL(face.text_label), label.c_str());
    gtk_box_set_spacing(GTK_BOX(gtk_widget_get_parent(face.text_label)),
                        custom ? 0 : rounded_metric("control.gap"));
    // An invisible child takes no spacing in a box, so a face without a glyph keeps its text
    // centred.
    gtk_widget_set_visible(face.glyph, !strings.glyph.empty());
  } else {
    gtk_widget_add_css_class(button, "image-button");
  }
  // Outside a custom design, an icon-only face uses the themed page, while a face with text does
  // so only if the icon has a platform name. A text with no icon, or with just a glyph, therefore
  // shows the custom page.
  bool platform_page = !custom && (face.text_label == nullptr || platform != nullptr);
  const char* page = platform_page ? "platform" : "custom";
  if (face.only_shown_page) {
    auto* shown = gtk_stack_get_child_by_name(face.stack, page);
    // The wanted page is made visible before the switch below because a stack does not switch to a
    // hidden child.
    gtk_widget_set_visible(shown, true);
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(face.stack)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (child != shown) gtk_widget_set_visible(child, false);
    }
  }
  gtk_stack_set_visible_child_name(face.stack, page);
}

GtkWidget* face_with_dot(Node& node, GtkWidget* button, GtkWidget* row, GtkWidget* after) {
  // Only the presence of the props counts here, not their values. A node created without "dot" or
  // "count" gets no such mark, and the matching update function then does nothing for it.
  bool dot = nodes::member(node.props, "dot") != nullptr;
  bool count = nodes::member(node.props, "count") != nullptr;
  if (!dot && !count) return row;
  if (dot) {
    auto* face_dot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    g_object_set(face_dot, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    gtk_widget_add_css_class(face_dot, "ravu-status-dot");
    gtk_widget_set_valign(face_dot, GTK_ALIGN_CENTER);
    // Hidden until face_dot_update finds a tone to show.
    gtk_widget_set_visible(face_dot, false);
    gtk_box_insert_child_after(GTK_BOX(row), face_dot, after);
    g_object_set_data(G_OBJECT(button), kDotKey, face_dot);
  }
  auto* overlay = gtk_overlay_new();
  // Centring keeps the overlay as small as the face, so its corner is the corner of the face and
  // not that of a stretched button.
  gtk_widget_set_halign(overlay, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(overlay, GTK_ALIGN_CENTER);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), row);
  if (count) {
    auto* badge = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    g_object_set(badge, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    gtk_widget_add_css_class(badge, "ravu-count-badge");
    nodes::set_type_class(badge, "label");
    nodes::add_platform_type(badge, "label");
    auto* text = gtk_label_new(nullptr);
    gtk_widget_set_hexpand(text, true);
    gtk_box_append(GTK_BOX(badge), text);
    // Its label fills it, but it asks for no room of the face beyond its own.
    gtk_widget_set_hexpand(badge, false);
    gtk_widget_set_visible(badge, false);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), badge);
    // The overlay owns the badge, so the handler cannot outlive it.
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_count_badge), badge);
    g_object_set_data(G_OBJECT(button), kCountKey, badge);
  }
  return overlay;
}

bool face_dot_update(Node& node, GtkWidget* button, GtkWidget* row, GtkWidget* after,
                     bool icon_only) {
  auto* dot = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), kDotKey));
  if (dot == nullptr) return false;
  // A missing or empty tone hides the dot but keeps the widget, so a later tone can bring it back.
  auto tone = get_string(node.props, "dot");
  bool shown = tone && !tone->empty();
  gtk_widget_set_visible(dot, shown);
  if (shown) {
    int size = rounded_metric("unread.size");
    // The dot has no content to give it a size, so a metric of zero or less still yields one
    // pixel.
    if (size <= 0) size = 1;
    gtk_widget_set_size_request(dot, size, size);
    nodes::retone(dot, tone);
  }
  nodes::set_class(dot, "ravu-dot-pulse", shown && *tone == "working");
  // Placement runs for a hidden dot too, so it is already in the right place when it appears.
  place_mark(dot, row, after, icon_only, {GTK_ALIGN_END, GTK_ALIGN_START},
             {GTK_ALIGN_FILL, GTK_ALIGN_CENTER});
  return shown && !icon_only;
}

bool count_badge_update(Node& node, GtkWidget* button, GtkWidget* row, bool icon_only) {
  auto* badge = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), kCountKey));
  if (badge == nullptr) return false;
  // On an icon the badge overhangs its corner; beside a text it follows the text, which it would
  // otherwise cover.
  auto* last = gtk_widget_get_last_child(row);
  // The badge goes after the row's last child, and a badge already at the end is not passed as its
  // own predecessor. On the corner its alignment is FILL, because place_count_badge sets the exact
  // rectangle.
  bool in_row =
      place_mark(badge, row, last == badge ? gtk_widget_get_prev_sibling(badge) : last, icon_only,
                 {GTK_ALIGN_FILL, GTK_ALIGN_FILL}, {GTK_ALIGN_FILL, GTK_ALIGN_CENTER});
  auto count = get_string(node.props, "count");
  if (!count || count->empty()) {
    gtk_widget_set_visible(badge, false);
    return false;
  }
  gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(badge)), std::string(*count).c_str());
  auto dot = get_string(node.props, "dot");
  // With a count shown, the badge carries the tone that the dot would have had.
  nodes::retone(badge, dot && !dot->empty() ? *dot : "accent");
  gtk_widget_set_visible(badge, true);
  if (auto* face_dot = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), kDotKey))) {
    gtk_widget_set_visible(face_dot, false);
  }
  return in_row;
}

GdkRectangle count_badge_rectangle(int overlay_width, int natural_width, int natural_height,
                                   bool right_to_left) {
  // For an overlay 40 wide and a badge naturally 10 by 16, the width becomes 16 and half is 8.
  // Left to right, x is 40 + 8 - 16 = 32, so the badge spans 32 to 48 and overhangs by 8; right to
  // left it starts at -8. In both cases y is -8.
  int width = std::max(natural_width, natural_height);
  int half = natural_height / 2;
  int x = right_to_left ? -half : overlay_width + half - width;
  return {x, -half, width, natural_height};
}

GtkWidget* recipe_button(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) ? widget : gtk_widget_get_first_child(widget);
}

std::string button_recipe(Node& node) {
  auto* button = recipe_button(node.inner.get());
  // A tile has one fixed look: it returns before emphasis and presentation are read, and has no
  // design variant.
  if (tile_parent(node)) {
    gtk_widget_remove_css_class(button, "flat");
    gtk_widget_remove_css_class(button, "ravu-button");
    gtk_widget_add_css_class(button, "osd");
    gtk_widget_add_css_class(button, "circular");
    set_button_variant(button, std::nullopt);
    style::press_cursor(button, node.enabled, false);
    return "body";
  }
  const auto& props = node.props;
  auto emphasis = get_string(props, "emphasis");
  auto presentation = get_string(props, "presentation");
  auto is = [](std::optional<std::string_view> value, std::string_view text) {
    return value && *value == text;
  };
  // An explicit "default" counts as filled, unlike a missing emphasis. In a toolbar the first
  // keeps its background and the second goes flat.
  bool filled = is(emphasis, "primary") || is(emphasis, "success") || is(emphasis, "attention") ||
                is(emphasis, "default");
  bool toolbar = in_toolbar(node);
  bool heading = any_ancestor(node, {"header", "heading"});
  bool item = node.parent != nullptr && node.parent->kind_name == "item";
  bool line = is(presentation, "line");
  bool plain_context = line || toolbar || heading || item;

  bool flat = false;
  // These emphases and the "line" presentation are flat wherever the button stands, so they are
  // tested before its surroundings.
  if (is(emphasis, "plain") || is(emphasis, "link") || is(emphasis, "danger-plain") || line) {
    flat = true;
  } else if (toolbar || heading) {
    flat = !filled;
  } else {
    flat = item;
  }
  nodes::set_class(button, "flat", flat);
  nodes::set_class(button, "ravu-button", !flat);

  // For the cursor, a plain button passes as a link only if it is a bare text: it has a label, no
  // icon, and neither the "app-icon" nor the "avatar" presentation.
  bool plain_link = (is(emphasis, "plain") || is(emphasis, "danger-plain")) &&
                    !get_string(props, "label").value_or("").empty() &&
                    nodes::icon_value(node, "icon") == nullptr && !is(presentation, "app-icon") &&
                    !is(presentation, "avatar");
  style::press_cursor(button, node.enabled, plain_link || is(emphasis, "link"));

  // A "danger" button in a toolbar, for example, becomes "danger-plain" here, matching the flat
  // class it got above. If the design has no component of that name, "default" is tried, and
  // without that one the variant stays empty.
  std::string variant(emphasis.value_or(plain_context ? "plain" : "default"));
  if (variant == "danger" && plain_context) variant = "danger-plain";
  if (style::component("button", variant) == nullptr) {
    variant = style::component("button", "default") != nullptr ? "default" : "";
  }
  set_button_variant(button,
                     variant.empty() ? std::nullopt : std::optional<std::string_view>(variant));
  if (variant.empty()) return "body";
  // The lookup cannot answer null here, since a name without a component was replaced above.
  const auto* type = nodes::member(*style::component("button", variant), "type");
  return type != nullptr && type->is_string() ? std::string(type->get_string()) : "body";
}

void set_size_class(GtkWidget* widget, const nodes::json::Object& props) {
  auto size = get_string(props, "size");
  // Both classes are set or cleared from the same value, so at most one remains, and a missing or
  // other size clears both.
  nodes::set_class(widget, "ravu-compact", size && *size == "compact");
  nodes::set_class(widget, "ravu-small", size && *size == "small");
}

}  // namespace ravu::native::kinds
