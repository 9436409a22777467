#include "ravu/native/linux/kinds/text_colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ravu/native/linux/kinds/mentions.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::Node;

// The named colour of the toolkit's style that stands in for a role without a design colour; an
// empty name means the widget's own colour.
struct NamedColor {
  std::string_view role;
  std::string_view name;
};
constexpr std::array<NamedColor, 13> kNamedColors{{
    {"fg.faint", "dimmed_fg_color"},
    {"fg.muted", "dimmed_fg_color"},
    {"syntax.comment", "dimmed_fg_color"},
    {"syntax.punctuation", "dimmed_fg_color"},
    {"diff.gutter", "dimmed_fg_color"},
    {"syntax.string", "success_color"},
    {"syntax.number", "warning_color"},
    {"syntax.constant", "warning_color"},
    {"warn.text", "warning_color"},
    {"syntax.keyword", "accent_color"},
    {"syntax.type", "accent_color"},
    {"syntax.function", "accent_color"},
    {"link", "accent_color"},
}};

// The tones that kinds drawing their own text and dots know, with the design role of each and the
// named colour of the toolkit's style that stands in for it without a design.
struct Tone {
  std::string_view tone;
  std::string_view role;
  std::string_view theme;
};
constexpr std::array<Tone, 8> kTones{{
    {"faint", "fg.faint", ""},
    {"muted", "fg.muted", ""},
    {"secondary", "fg.secondary", ""},
    {"warn", "warn.text", "warning_color"},
    {"danger", "danger.text", "error_color"},
    {"accent", "accent.default", "accent_color"},
    {"success", "success.text", "success_color"},
    {"working", "working.text", "success_color"},
}};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view named_color(std::string_view role) {
  for (const auto& row : kNamedColors) {
    if (row.role == role) return row.name;
  }
  bool background = contains(role, "background");
  if (contains(role, "remove")) return background ? "error_bg_color" : "error_color";
  if (contains(role, "add")) return background ? "success_bg_color" : "success_color";
  if (role == "accent.fill") return "accent_bg_color";
  if (role == "accent.on") return "accent_fg_color";
  if (background || role == "code") return "view_bg_color";
  return {};
}

bool dimmed(std::string_view role) {
  return role == "fg.faint" || role == "fg.muted" || role == "syntax.comment" ||
         role == "syntax.punctuation" || role == "diff.gutter";
}

GdkRGBA widget_color(GtkWidget* widget) {
  GdkRGBA color{0, 0, 0, 1};
  if (widget != nullptr) gtk_widget_get_color(widget, &color);
  return color;
}

GtkWidget* widget_of(const Node& node) {
  return node.inner ? node.inner.get() : node.outer ? node.outer.get() : nullptr;
}

// The pixel width of the text in the view's font with the font description's changes.
int pixel_width(GtkTextView* view, std::string_view text, const PangoFontDescription* font,
                int letter_spacing) {
  auto layout = gtk::Ref<PangoLayout>::adopt(
      gtk_widget_create_pango_layout(GTK_WIDGET(view), std::string(text).c_str()));
  if (font != nullptr) pango_layout_set_font_description(layout.get(), font);
  if (letter_spacing != 0) {
    auto* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(letter_spacing));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
  }
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  return width;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    auto at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// Tab stops that line the cells of a table up in columns, each aligned as its header says.
void table_tabs(GtkTextView* view, GtkTextTag* tag) {
  auto* range =
      static_cast<const std::int32_t*>(g_object_get_data(G_OBJECT(tag), "ravu-table-range"));
  if (range == nullptr) return;
  auto* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_offset(buffer, &start, range[0]);
  gtk_text_buffer_get_iter_at_offset(buffer, &end, range[1]);
  g_autofree char* text = gtk_text_buffer_get_slice(buffer, &start, &end, TRUE);
  PangoFontDescription* font = nullptr;
  int spacing = 0;
  g_object_get(tag, "font-desc", &font, "letter-spacing", &spacing, nullptr);
  if (font == nullptr) font = pango_font_description_new();
  pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  int gap = pixel_width(view, "  ", font, spacing);
  std::vector<int> widths;
  for (auto line : split(text, '\n')) {
    auto cells = split(line, '\t');
    for (std::size_t i = 1; i < cells.size(); ++i) {
      if (widths.size() < i) widths.resize(i, 0);
      widths[i - 1] = std::max(widths[i - 1], pixel_width(view, cells[i], font, spacing));
    }
  }
  pango_font_description_free(font);
  auto* alignments_text =
      static_cast<const char*>(g_object_get_data(G_OBJECT(tag), "ravu-table-alignments"));
  auto alignments = split(alignments_text == nullptr ? "" : alignments_text, ',');
  auto count = std::max<std::size_t>(1, widths.size());
  auto* tabs = pango_tab_array_new(static_cast<int>(count), TRUE);
  int x = std::max(1, gap);
  for (std::size_t i = 0; i < count; ++i) {
    int width = i < widths.size() ? widths[i] : 0;
    std::string_view align = i < alignments.size() ? alignments[i] : "";
    if (align == "right") {
      pango_tab_array_set_tab(tabs, static_cast<int>(i), PANGO_TAB_RIGHT, x + width);
    } else if (align == "center") {
      pango_tab_array_set_tab(tabs, static_cast<int>(i), PANGO_TAB_CENTER, x + width / 2);
    } else {
      pango_tab_array_set_tab(tabs, static_cast<int>(i), PANGO_TAB_LEFT, x);
    }
    x += width + gap;
  }
  g_object_set(tag, "tabs", tabs, nullptr);
  pango_tab_array_free(tabs);
}

gtk::Ref<PangoLayout> layout_in_role(GtkTextView* view, std::string_view role,
                                     std::string_view text) {
  auto layout = style::role_layout(role, text);
  if (layout) return layout;
  return gtk::Ref<PangoLayout>::adopt(
      gtk_widget_create_pango_layout(GTK_WIDGET(view), std::string(text).c_str()));
}

// A list item hangs: its marker takes a column of its own and wrapped lines start after it.
void hang_list_item(GtkTextView* view, GtkTextTag* tag, std::string_view role) {
  auto* marker_text =
      static_cast<const char*>(g_object_get_data(G_OBJECT(tag), "ravu-list-marker"));
  if (marker_text == nullptr) return;
  std::string_view marker(marker_text);
  int full_width = 0;
  pango_layout_get_pixel_size(layout_in_role(view, role, marker).get(), &full_width, nullptr);
  std::size_t blanks = marker.find_first_not_of(' ');
  if (blanks == std::string_view::npos) blanks = marker.size();
  PangoRectangle logical{};
  pango_layout_get_extents(layout_in_role(view, role, marker.substr(blanks)).get(), nullptr,
                           &logical);
  int units = logical.width;
  int pixels = (units + PANGO_SCALE - 1) / PANGO_SCALE;
  int indent = static_cast<int>(blanks / 2) * 18;
  int column = std::max(pixels, 20);
  if (auto* room = static_cast<GtkTextTag*>(g_object_get_data(G_OBJECT(tag), "ravu-list-room")))
    g_object_set(room, "letter-spacing", column * PANGO_SCALE - units, nullptr);
  auto* lead = static_cast<GtkTextTag*>(g_object_get_data(G_OBJECT(tag), "ravu-list-lead"));
  if (blanks > 0 && lead != nullptr) {
    int spread = std::max(0, pixels + indent - full_width) * PANGO_SCALE / static_cast<int>(blanks);
    g_object_set(lead, "letter-spacing", spread, nullptr);
  }
  bool followed = g_object_get_data(G_OBJECT(tag), "ravu-list-followed") != nullptr;
  g_object_set(tag, "left-margin", 0, "indent", -(indent + column), "pixels-below-lines",
               followed ? 5 : 0, nullptr);
}

// An empty line between blocks takes about half a line of text.
void shrink_blank_line(GtkTextView* view, GtkTextTag* tag, std::string_view role) {
  int height = 0;
  pango_layout_get_pixel_size(layout_in_role(view, role, "M").get(), nullptr, &height);
  double factor = style::line_height(role);
  if (factor > 0) height = static_cast<int>(std::lround(factor * height));
  g_object_set(tag, "size", PANGO_SCALE, "line-height", 1.0f, "pixels-below-lines",
               height < 4 ? 0 : height / 2 - 1, nullptr);
}

void set_data_color(GtkTextTag* tag, const char* key, const GdkRGBA& color) {
  g_object_set_data_full(G_OBJECT(tag), key, gdk_rgba_copy(&color),
                         reinterpret_cast<GDestroyNotify>(gdk_rgba_free));
}

// Inline code chips and code blocks take the colour of the role "code" when the design gives one
// (its panel colour). The role's own fallback, the view's background at 45 %, is drawn on that
// very view and vanishes there in both schemes, so without a design they take a faint tint of the
// text colour instead, which stands out on light and dark alike.
GdkRGBA code_fill(const Node& node) {
  if (auto color = design_color("bg.panel-2")) return *color;
  auto color = widget_color(widget_of(node));
  color.alpha *= 0.12f;
  return color;
}

}  // namespace

bool in_primary_card(const Node& node) {
  for (const auto* at = node.parent; at != nullptr; at = at->parent) {
    if (!nodes::get_bool(at->props, "card", false) ||
        !style::prop_is(at->props, "emphasis", "primary"))
      continue;
    // Only a surface filled with the accent writes in the accent's own text colour; a primary
    // card that the design draws as a wash, or that no design draws at all, is as light as the
    // pill would be.
    auto text = style::component_rgba(style::component("surface", "primary"), "rest", "text");
    if (!text) return false;
    auto on = text_color(node, "accent.on");
    auto near = [](float a, float b) { return std::abs(a - b) < 1.5F / 255; };
    return near(text->red, on.red) && near(text->green, on.green) && near(text->blue, on.blue);
  }
  return false;
}

std::optional<GdkRGBA> theme_color(GtkWidget* widget, std::string_view name) {
  if (widget == nullptr) return std::nullopt;
  GdkRGBA color;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(widget),
                                              std::string(name).c_str(), &color);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!found) return std::nullopt;
  return color;
}

std::optional<GdkRGBA> design_color(std::string_view role) {
  // A role that the palette lacks would read as transparent: it has no design colour.
  const auto* palette = style::custom_design() ? style::current_palette() : nullptr;
  if (palette == nullptr || nodes::member(*palette, role) == nullptr) return std::nullopt;
  auto text = style::role_color(role);
  GdkRGBA color;
  if (!text || !gdk_rgba_parse(&color, text->c_str())) return std::nullopt;
  return color;
}

GdkRGBA text_color(const Node& node, std::string_view role) {
  std::string_view design_role = role == "code"   ? "bg.panel-2"
                                 : role == "link" ? "accent.default"
                                                  : role;
  if (auto color = design_color(design_role)) return *color;
  auto* widget = widget_of(node);
  GdkRGBA color = widget_color(widget);
  auto name = named_color(role);
  if (!name.empty()) {
    if (auto found = theme_color(widget, name)) {
      color = *found;
    } else if (dimmed(role)) {
      color.alpha *= 0.55f;
    }
  }
  if (contains(role, "background")) color.alpha *= 0.14f;
  if (role == "code") color.alpha *= 0.45f;
  return color;
}

std::optional<GdkRGBA> role_theme_color(const Node& node, std::string_view role) {
  for (const auto& row : kTones) {
    if (row.role == role && !row.theme.empty()) return theme_color(widget_of(node), row.theme);
  }
  return std::nullopt;
}

GdkRGBA role_tone_color(const Node& node, std::string_view role) {
  if (auto color = design_color(role)) return *color;
  if (auto color = role_theme_color(node, role)) return *color;
  return text_color(node, role);
}

GdkRGBA tone_color(const Node& node, std::optional<std::string_view> tone) {
  for (const auto& row : kTones) {
    if (tone && row.tone == *tone) return role_tone_color(node, row.role);
  }
  return text_color(node, "fg.default");
}

void style_text_tag(const Node& node, GtkTextView* view, GtkTextTag* tag) {
  g_autofree char* owned_name = nullptr;
  g_object_get(tag, "name", &owned_name, nullptr);
  std::string_view name = owned_name == nullptr ? "" : owned_name;
  if (name.starts_with("syntax.") && name.size() >= 7) {
    auto color = text_color(node, name);
    g_object_set(tag, "foreground-rgba", &color, nullptr);
  } else if (name.starts_with("diff.") && name.size() >= 5) {
    auto foreground = text_color(node, std::string(name) + ".text");
    auto background = text_color(node, std::string(name) + ".background");
    g_object_set(tag, "foreground-rgba", &foreground, "paragraph-background-rgba", &background,
                 nullptr);
  } else if (name.starts_with("table-") && name.size() > 6 && g_ascii_isdigit(name[6])) {
    style::style_code_tag(tag);
    table_tabs(view, tag);
  } else if (name == "code") {
    // A block's tint spans its lines whole, not just the glyphs on them.
    auto background = code_fill(node);
    g_object_set(tag, "paragraph-background-rgba", &background, nullptr);
    style::style_code_tag(tag);
  } else if (name == "inline-code") {
    style::style_code_tag(tag);
    set_data_color(tag, "ravu-code-fill", code_fill(node));
    double size = style::role_size("mono-small");
    if (size <= 0) size = style::role_size("body");
    if (size <= 0) size = 18;
    g_object_set_data(G_OBJECT(tag), "ravu-code-height",
                      GINT_TO_POINTER(static_cast<int>(std::lround(size * 1.3 + 2))));
  } else if (name.starts_with("link-") && name.size() >= 5) {
    auto color = text_color(node, "link");
    g_object_set(tag, "foreground-rgba", &color, "underline", PANGO_UNDERLINE_SINGLE, nullptr);
  } else if (name == "mention") {
    bool primary = in_primary_card(node);
    auto foreground = text_color(node, primary ? "accent.fill" : "link");
    // The same tint as the pills of a text field, so a mention looks alike wherever it is.
    GdkRGBA fill = primary ? text_color(node, "accent.on") : mention_tint(node);
    g_object_set(tag, "foreground-rgba", &foreground, nullptr);
    set_data_color(tag, "ravu-mention-fill", fill);
    g_object_set_data(G_OBJECT(tag), "ravu-mention-primary", GINT_TO_POINTER(primary ? 1 : 0));
  }
  std::string role(nodes::get_string(node.props, "style").value_or("body"));
  if (name == "ravu-blank-line") {
    shrink_blank_line(view, tag, role);
  } else {
    hang_list_item(view, tag, role);
  }
}

}  // namespace ravu::native::kinds
