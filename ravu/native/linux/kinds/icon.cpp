#include "ravu/native/linux/kinds/icon.hpp"

#include <cmath>
#include <format>
#include <optional>
#include <string>

#include <adwaita.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// Four small leaf kinds that decorate rows, bars and headers: an icon (a themed icon, or a glyph of
// the design's icon font under a custom design), the application's own icon, a status dot the
// size of the unread marker, and a badge: a short caption in a pill coloured by its tone.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

constexpr const char* kBadgeVariantKey = "ravu-badge-variant";
constexpr const char* kFallbackAppIcon = "application-x-executable-symbolic";

using style::rounded_metric;

// An icon keeps its themed image and its glyph label as the two pages of a stack.
struct IconState : nodes::KindState {
  GtkWidget* image = nullptr;  // Owned by the stack.
  GtkWidget* glyph = nullptr;  // Owned by the stack.
  gtk::Connection pages;
};

bool holds_icon_image(const Node& node) {
  if (node.kind_name == "image" && get_string(node.props, "size") == "icon") return true;
  for (const auto& child : node.children) {
    if (holds_icon_image(*child)) return true;
  }
  return false;
}

// Icons in a list whose rows show icon-sized images reserve the images' width, so that the icon
// column lines up.
int icon_slot(const Node& node) {
  const Node* list = node.instance_owner;
  while (list != nullptr && list->kind_name != "list") list = list->instance_owner;
  if (list == nullptr) return 0;
  const Node* templated = list->definition != nullptr ? list->definition : list;
  for (const auto& item : templated->definitions) {
    if (holds_icon_image(*item)) return rounded_metric("image.icon");
  }
  return 0;
}

bool icon_create(Node& node) {
  auto& state = node.state_as<IconState>();
  auto* stack = gtk_stack_new();
  gtk_stack_set_hhomogeneous(GTK_STACK(stack), false);
  state.image = gtk_image_new();
  state.glyph = nodes::glyph_label("");
  gtk_stack_add_named(GTK_STACK(stack), state.image, "platform");
  gtk_stack_add_named(GTK_STACK(stack), state.glyph, "custom");
  state.pages = nodes::hide_unseen_pages(GTK_STACK(stack));
  node.inner = gtk::Ref<GtkWidget>::share(stack);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, stack));
  return true;
}

// The pixel size of a named icon size, and whether the style sheet sizes it instead.
struct IconSize {
  int pixels = 16;
  bool styled = true;
};

IconSize icon_size(const Node& node) {
  auto size = get_string(node.props, "size");
  IconSize out;
  if (size) {
    bool known = *size == "small" || *size == "medium";
    out.pixels = rounded_metric(std::format("{}.{}", known ? "icon" : "icon-size", *size), 16);
    out.styled = known;
  }
  if (get_string(node.props, "style") == "tile") {
    out.pixels = rounded_metric("tile.size");
    out.styled = true;
  }
  return out;
}

// Colours the icon with a categorical hue ("blue", "coral", ...) in place of the text colour;
// "none", an unknown word or no tint leaves it the text colour.
void tint_icon(GtkWidget* widget, std::optional<std::string_view> tint) {
  nodes::remove_class_prefix(widget, "ravu-tint-");
  if (!tint || *tint == "none" || !style::category_name(*tint)) return;
  gtk_widget_add_css_class(widget, std::format("ravu-tint-{}", *tint).c_str());
}

void icon_update(Node& node) {
  auto& state = node.state_as<IconState>();
  auto strings = nodes::icon_strings(nodes::icon_value(node, "name"));
  gtk_image_set_from_icon_name(GTK_IMAGE(state.image),
                               strings.platform ? strings.platform->c_str() : nullptr);
  gtk_label_set_text(GTK_LABEL(state.glyph), strings.glyph.c_str());
  gtk_stack_set_visible_child_name(GTK_STACK(node.inner.get()),
                                   style::custom_design() ? "custom" : "platform");
  auto size = icon_size(node);
  if (size.styled) {
    gtk_image_set_pixel_size(GTK_IMAGE(state.image), -1);
    gtk_label_set_attributes(GTK_LABEL(state.glyph), nullptr);
  } else {
    gtk_image_set_pixel_size(GTK_IMAGE(state.image), size.pixels);
    auto* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(size.pixels * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(state.glyph), attributes);
    pango_attr_list_unref(attributes);
  }
  gtk_widget_set_size_request(node.inner.get(), std::max(icon_slot(node), size.pixels),
                              size.pixels);
  nodes::apply_style(node, std::nullopt);
  tint_icon(node.inner.get(), get_string(node.props, "tint"));
}

bool app_icon_create(Node& node) {
  auto* image = app_icon_image(node.window);
  node.inner = gtk::Ref<GtkWidget>::share(image);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, image));
  return true;
}

void app_icon_update(Node& node) {
  auto size = get_string(node.props, "size").value_or("logo");
  const char* family = size == "logo"                        ? "app-icon"
                       : size == "small" || size == "medium" ? "icon"
                                                             : "icon-size";
  auto* image = node.inner.get();
  gtk_image_set_pixel_size(GTK_IMAGE(image), rounded_metric(std::format("{}.{}", family, size)));
  nodes::apply_style(node, std::nullopt);
  if (nodes::get_bool(node.props, "ring", false)) {
    gtk_widget_add_css_class(image, "ravu-ring");
  } else {
    gtk_widget_remove_css_class(image, "ravu-ring");
  }
}

bool status_dot_create(Node& node) {
  bool named = get_string(node.props, "label").has_value();
  auto* dot = GTK_WIDGET(
      g_object_new(GTK_TYPE_BOX, "accessible-role",
                   named ? GTK_ACCESSIBLE_ROLE_IMG : GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(dot, "ravu-status-dot");
  gtk_widget_set_halign(dot, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(dot, GTK_ALIGN_CENTER);
  node.inner = gtk::Ref<GtkWidget>::share(dot);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, dot));
  return true;
}

constexpr const char* kDotFillKey = "ravu-dot-fill";
constexpr const char* kDotEdgeKey = "ravu-dot-edge";

// Gives the dot the colour class `name` kept under `key` in place of the one kept there before;
// none takes the old one away.
void swap_colour_class(GtkWidget* dot, const char* key, const std::optional<std::string>& name) {
  if (const auto* old = static_cast<const char*>(g_object_get_data(G_OBJECT(dot), key))) {
    gtk_widget_remove_css_class(dot, old);
  }
  g_object_set_data(G_OBJECT(dot), key, nullptr);
  if (!name) return;
  gtk_widget_add_css_class(dot, name->c_str());
  g_object_set_data_full(G_OBJECT(dot), key, g_strdup(name->c_str()), g_free);
}

// Gives the dot its "fill" colour in place of the text colour it takes without one.
void fill_dot(GtkWidget* dot, const Node& node) {
  auto fill = get_string(node.props, "fill");
  auto name = fill ? style::color_class("ravu-fill", *fill, true) : std::nullopt;
  if (name) {
    gtk_widget_add_css_class(dot, "ravu-filled");
  } else {
    gtk_widget_remove_css_class(dot, "ravu-filled");
  }
  swap_colour_class(dot, kDotFillKey, name);
}

// A dot without a fill but with an "edge-color" is an empty ring of that colour: the options not
// chosen beside the one chosen, say, which a filled dot of the text's colour would look like.
void ring_dot(GtkWidget* dot, const Node& node) {
  auto edge = get_string(node.props, "edge-color");
  auto name = edge && !get_string(node.props, "fill")
                  ? style::color_class("ravu-edge-color", *edge, true)
                  : std::nullopt;
  for (const auto* ring : {"ravu-box", "ravu-edge-all", "ravu-dot-ring"}) {
    if (name) {
      gtk_widget_add_css_class(dot, ring);
    } else {
      gtk_widget_remove_css_class(dot, ring);
    }
  }
  swap_colour_class(dot, kDotEdgeKey, name);
}

void status_dot_update(Node& node) {
  int side = rounded_metric("unread.size");
  if (side <= 0) side = 1;
  gtk_widget_set_size_request(node.inner.get(), side, side);
  std::string label(get_string(node.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  nodes::apply_style(node, std::nullopt);
  fill_dot(node.inner.get(), node);
  ring_dot(node.inner.get(), node);
}

bool badge_create(Node& node) {
  auto* label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(label, "ravu-badge");
  gtk_widget_add_css_class(label, "caption");
  node.inner = gtk::Ref<GtkWidget>::share(label);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, label));
  return true;
}

void badge_update(Node& node) {
  auto* label = node.inner.get();
  std::string text(get_string(node.props, "text").value_or(""));
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_set_visible(node.outer.get(), !text.empty());

  auto asked = get_string(node.props, "tone");
  const json::Value* part = asked ? style::component("badge", *asked) : nullptr;
  std::string tone(part != nullptr ? *asked : "default");
  if (part == nullptr) part = style::component("badge", tone);
  if (const auto* old =
          static_cast<const char*>(g_object_get_data(G_OBJECT(label), kBadgeVariantKey)))
    gtk_widget_remove_css_class(label, old);
  if (part != nullptr && style::category_name(tone)) {
    auto name = std::format("ravu-badge-{}", tone);
    gtk_widget_add_css_class(label, name.c_str());
    g_object_set_data_full(G_OBJECT(label), kBadgeVariantKey, g_strdup(name.c_str()), g_free);
  } else {
    g_object_set_data(G_OBJECT(label), kBadgeVariantKey, nullptr);
  }

  std::string role = "label";
  if (nodes::get_bool(node.props, "monospace", false)) {
    role = "mono-caption";
  } else if (const auto* type = part != nullptr ? nodes::member(*part, "type") : nullptr;
             type != nullptr && type->is_string()) {
    role = type->get_string();
  }
  nodes::apply_style(node, role);
}

}  // namespace

GtkWidget* app_icon_image(const nodes::UiState* window) {
  if (window != nullptr && !window->host.empty()) {
    gtk::ErrorPtr error;
    auto texture = gtk::Ref<GdkTexture>::adopt(
        gdk_texture_new_from_filename(window->host.c_str(), gtk::out(error)));
    if (texture) return gtk_image_new_from_paintable(GDK_PAINTABLE(texture.get()));
  }
  GtkWindow* gtk_window = window != nullptr ? window->window : nullptr;
  auto* application = gtk_window != nullptr ? gtk_window_get_application(gtk_window) : nullptr;
  const char* id = application != nullptr
                       ? g_application_get_application_id(G_APPLICATION(application))
                       : nullptr;
  if (id == nullptr) return gtk_image_new_from_icon_name(kFallbackAppIcon);
  auto* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(gtk_window)));
  return gtk_image_new_from_icon_name(gtk_icon_theme_has_icon(theme, id) ? id : kFallbackAppIcon);
}

// Icons and dots are images for assistive technology only when something names them.
std::string_view icon_describe(nodes::Node& node) {
  auto name = get_string(node.props, node.kind->name_prop);
  bool named = name && !name->empty();
  return named || nodes::accessible_id(node) ? "img" : "";
}

const nodes::Kind icon_kind{
    .name = "icon",
    .role = "img",
    .name_prop = "tooltip",
    .create = icon_create,
    .update = icon_update,
    .props_only = true,
    .describe = icon_describe,
};

const nodes::Kind app_icon_kind{
    .name = "app-icon",
    .create = app_icon_create,
    .update = app_icon_update,
    .props_only = true,
};

const nodes::Kind status_dot_kind{
    .name = "status-dot",
    .role = "img",
    .name_prop = "label",
    .create = status_dot_create,
    .update = status_dot_update,
    .props_only = true,
    .describe = icon_describe,
};

const nodes::Kind badge_kind{
    .name = "badge",
    .role = "text",
    .name_prop = "text",
    .create = badge_create,
    .update = badge_update,
    .props_only = true,
};

}  // namespace ravu::native::kinds
