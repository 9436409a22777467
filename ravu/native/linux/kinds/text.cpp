#include "ravu/native/linux/kinds/text.hpp"

#include <format>
#include <optional>
#include <utility>

#include <adwaita.h>

#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr std::int64_t kSecond = 1'000'000;

// A text node's label, its handlers and its elapsed-time clock.
struct TextState : nodes::KindState {
  GtkLabel* label = nullptr;     // Owned by the node's widgets.
  GtkWidget* shimmer = nullptr;  // The shimmer frame, when "shimmer" was given at creation.
  gtk::Connection tooltip, press, leave, arrive;
  gtk::Ref<GtkGesture> click;
  gtk::Source arrived;  // Puts back a selectable label's selection once the keyboard has come.
  std::optional<std::string> elapsed_template;
  std::int64_t elapsed_start = 0;
  gtk::Source elapsed_timer;
};

constexpr std::int64_t kShimmerCycle = 2'000'000;

std::int64_t now_micros() { return g_get_real_time(); }

void arm_elapsed(TextState& state) {
  state.elapsed_timer =
      gtk::Source::timeout(next_elapsed_tick(now_micros() - state.elapsed_start), [&state] {
        if (gtk_widget_get_mapped(GTK_WIDGET(state.label))) {
          auto shown = fill_elapsed(*state.elapsed_template, now_micros() - state.elapsed_start);
          gtk_label_set_text(state.label, shown.c_str());
          // The clock's turn may also take a screen reader's question.
          gtk::remake_lost_layouts();
        }
        arm_elapsed(state);
      });
}

std::optional<std::int64_t> parse_instant(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  // No default zone: a time without one does not parse.
  auto* parsed = g_date_time_new_from_iso8601(std::string(*text).c_str(), nullptr);
  if (parsed == nullptr) return std::nullopt;
  auto micros = g_date_time_to_unix_usec(parsed);
  g_date_time_unref(parsed);
  return micros;
}

bool fixed_width_above(const Node& node) {
  for (const auto* at = &node; at != nullptr; at = at->parent) {
    auto width = get_string(at->props, "width");
    if (!width) continue;
    if (at->kind_name != "pane" || *width == "sidebar") return true;
  }
  return false;
}

bool bar_text(const Node& node) {
  auto* slot = nodes::layout_parent(node);
  if (slot == nullptr) return false;
  const auto& kind = slot->kind_name;
  return (kind == "start" || kind == "center" || kind == "end") && slot->parent != nullptr &&
         slot->parent->kind_name == "toolbar";
}

// A bar's text stays on one line: its slot gives it only what the bar can spare, which would break
// a title inside its words.
bool truncates_by_default(const Node& node) {
  if (fixed_width_above(node) || bar_text(node)) return true;
  for (const auto* at = &node; at != nullptr; at = at->parent) {
    if (!at->row_key) continue;
    const auto* owner = at->instance_owner;
    return owner != nullptr && owner->kind_name == "list" &&
           nodes::member(owner->props, "columns") != nullptr;
  }
  return false;
}

std::optional<GdkRGBA> highlight_colour() {
  // Without a design colour for highlights the platform accent shows through, lighter.
  auto* accent = adw_style_manager_get_accent_color_rgba(adw_style_manager_get_default());
  if (accent == nullptr) return std::nullopt;
  GdkRGBA colour = *accent;
  gdk_rgba_free(accent);
  colour.alpha /= 3;
  return colour;
}

void apply_highlight(Node& node, GtkLabel* label, std::string_view text) {
  const auto* terms = nodes::member(node.props, "highlight");
  auto colour = highlight_colour();
  if (terms == nullptr || !terms->is_array() || !colour) {
    gtk_label_set_attributes(label, nullptr);
    return;
  }
  std::vector<std::string> words;
  for (const auto& term : terms->get_array()) {
    if (term.is_string() && !term.get_string().empty()) words.emplace_back(term.get_string());
  }
  auto ranges = highlight_ranges(text, words);
  if (ranges.empty()) {
    gtk_label_set_attributes(label, nullptr);
    return;
  }
  auto* list = pango_attr_list_new();
  auto channel = [](float value) { return static_cast<guint16>(value * 65535); };
  for (auto range : ranges) {
    auto* background = pango_attr_background_new(channel(colour->red), channel(colour->green),
                                                 channel(colour->blue));
    auto* alpha = pango_attr_background_alpha_new(channel(colour->alpha));
    for (auto* attribute : {background, alpha}) {
      attribute->start_index = static_cast<guint>(range.start);
      attribute->end_index = static_cast<guint>(range.end);
      pango_attr_list_insert(list, attribute);
    }
  }
  gtk_label_set_attributes(label, list);
  pango_attr_list_unref(list);
}

// A wrapping label finds its least width by laying its text out at the width it is given as its
// least, none unless told: with a wrap at any character that puts every character on a line of its
// own, which for a body of 10,000 characters takes longer than a frame, at every measure of the
// window. A long text gives a few words' width instead, narrower than any column it is read in.
constexpr std::size_t kLongText = 1000;
constexpr int kLongTextLeast = 20;

void apply_wrapping(Node& node, GtkLabel* label, std::string_view text) {
  auto* outer = node.outer.get();
  gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  if (get_bool(node.props, "whole", false)) {
    gtk_label_set_width_chars(label, -1);
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_NONE);
    gtk_label_set_single_line_mode(label, true);
    gtk_label_set_wrap(label, false);
    gtk_label_set_lines(label, -1);
    gtk_widget_remove_css_class(outer, "ravu-truncate");
    return;
  }
  bool truncate = get_bool(node.props, "truncate", truncates_by_default(node));
  gtk_label_set_width_chars(label, !truncate && text.size() >= kLongText ? kLongTextLeast : -1);
  if (!truncate) {
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_NONE);
    gtk_label_set_single_line_mode(label, false);
    gtk_label_set_wrap(label, true);
    gtk_label_set_lines(label, -1);
    gtk_widget_remove_css_class(outer, "ravu-truncate");
    return;
  }
  auto lines = nodes::as_u32(nodes::member(node.props, "lines"));
  gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
  if (lines && *lines > 0) {
    gtk_label_set_single_line_mode(label, false);
    gtk_label_set_wrap(label, true);
    gtk_label_set_lines(label, static_cast<int>(std::min<std::uint32_t>(*lines, G_MAXINT)));
  } else {
    gtk_label_set_single_line_mode(label, true);
    gtk_label_set_wrap(label, false);
    gtk_label_set_lines(label, -1);
  }
  gtk_widget_add_css_class(outer, "ravu-truncate");
}

void apply_alignment(const Node& node, GtkLabel* label) {
  auto align = get_string(node.props, "align");
  if (align && *align == "center") {
    gtk_label_set_xalign(label, 0.5);
    gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
  } else if (align && *align == "end") {
    gtk_label_set_xalign(label, 1.0);
    gtk_label_set_justify(label, GTK_JUSTIFY_RIGHT);
  } else {
    gtk_label_set_xalign(label, 0);
    gtk_label_set_justify(label, GTK_JUSTIFY_LEFT);
  }
}

bool text_create(Node& node) {
  auto& state = node.state_as<TextState>();
  auto* label = gtk_label_new(nullptr);
  state.label = GTK_LABEL(label);
  node.inner = gtk::Ref<GtkWidget>::share(label);
  // A whole text is shown whole or not at all; a shimmering one marks content still loading.
  // Both are decided once, at creation.
  GtkWidget* shown = label;
  if (get_bool(node.props, "whole", false)) shown = whole_frame_new(shown);
  if (node.props.contains("shimmer")) {
    shown = state.shimmer =
        frame_new(shown, 0, shimmer_draw, kShimmerCycle, FrameRedraw::throttled);
  }
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, shown));
  if (bar_text(node)) gtk_widget_add_css_class(label, "ravu-bar-text");
  if (nodes::emits(node, "press")) {
    state.click = gtk::Ref<GtkGesture>::share(gtk_gesture_click_new());
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(state.click.get()));
    state.press = gtk::Connection::connect(
        state.click.get(), "released",
        [record = nodes::EventRecord::of(node)](GtkGestureClick*, int, double, double) {
          nodes::emit(record, "press");
        });
  }
  state.tooltip = gtk::Connection::connect(
      label, "query-tooltip",
      [](GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip) -> gboolean {
        auto* layout = gtk_label_get_layout(GTK_LABEL(widget));
        if (layout == nullptr || !pango_layout_is_ellipsized(layout)) return false;
        gtk_tooltip_set_text(tooltip, gtk_label_get_text(GTK_LABEL(widget)));
        return true;
      });
  return true;
}

std::optional<std::pair<int, int>> selection_of(GtkLabel* label) {
  int start = 0, end = 0;
  if (!gtk_label_get_selection_bounds(label, &start, &end)) return std::nullopt;
  return std::pair(start, end);
}

// A text that can be selected takes the focus as a place to read from, not as a selection: the
// toolkit selects all of it as the keyboard arrives, unless told not to for every label of the
// display, and that selection stayed, greyed, once the keyboard went on. It makes that selection
// while the focus comes; right after, before the next event or drawing, a whole selection the
// label did not have before is put back as it was. What was selected there is let go when the
// focus moves elsewhere in the window; a window that only steps back behind another keeps it.
void make_selectable(TextState& state, bool selectable) {
  gtk_label_set_selectable(state.label, selectable);
  if (!selectable || state.leave.connected()) return;
  auto* label = GTK_WIDGET(state.label);
  auto* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(label, focus);
  state.arrive = gtk::Connection::connect(focus, "enter", [&state](GtkEventControllerFocus*) {
    state.arrived =
        gtk::Source::idle(G_PRIORITY_HIGH, [&state, before = selection_of(state.label)] {
          auto* label = state.label;
          auto whole = static_cast<int>(g_utf8_strlen(gtk_label_get_text(label), -1));
          if (before != std::pair(0, whole) && selection_of(label) == std::pair(0, whole)) {
            auto [start, end] = before.value_or(std::pair(0, 0));
            gtk_label_select_region(label, start, end);
          }
          return false;
        });
  });
  state.leave = gtk::Connection::connect(focus, "leave", [label](GtkEventControllerFocus*) {
    auto* root = gtk_widget_get_root(label);
    if (root != nullptr && GTK_IS_WINDOW(root) && gtk_window_is_active(GTK_WINDOW(root)) &&
        gtk_label_get_selectable(GTK_LABEL(label)))
      gtk_label_select_region(GTK_LABEL(label), 0, 0);
  });
}

void text_update(Node& node) {
  auto& state = node.state_as<TextState>();
  auto* label = state.label;
  std::string text(get_string(node.props, "text").value_or(""));
  std::string shown = text;
  if (auto start = parse_instant(get_string(node.props, "elapsed-from"))) {
    state.elapsed_template = text;
    state.elapsed_start = *start;
    shown = fill_elapsed(text, now_micros() - *start);
    arm_elapsed(state);
  } else {
    state.elapsed_template.reset();
    state.elapsed_timer.cancel();
  }
  gtk_label_set_text(label, shown.c_str());
  gtk_widget_set_visible(node.outer.get(), !shown.empty());
  apply_wrapping(node, label, shown);
  apply_alignment(node, label);
  if (nodes::emits(node, "press")) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(label), node.enabled ? "pointer" : nullptr);
  }
  if (get_bool(node.props, "numeric", false)) {
    gtk_widget_add_css_class(GTK_WIDGET(label), "ravu-numeric");
  } else {
    gtk_widget_remove_css_class(GTK_WIDGET(label), "ravu-numeric");
  }
  auto tooltip = get_string(node.props, "tooltip");
  bool own_tooltip = tooltip && !tooltip->empty();
  if (!own_tooltip) {
    gtk_widget_set_has_tooltip(GTK_WIDGET(label),
                               gtk_label_get_ellipsize(label) != PANGO_ELLIPSIZE_NONE);
  }
  make_selectable(state, get_bool(node.props, "selectable", false));
  apply_highlight(node, label, shown);
  auto announce = get_string(node.props, "announce");
  if (announce && *announce == "polite" && node.kind_text && !shown.empty() &&
      *node.kind_text != shown) {
    nodes::announce(GTK_WIDGET(label), shown, GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_LOW);
  }
  node.kind_text = shown;
  if (state.shimmer != nullptr)
    frame_animate(state.shimmer, kShimmerCycle, get_bool(node.props, "shimmer", false));
  nodes::apply_style(node, "body");
}

std::string_view text_describe(Node& node) {
  auto style = get_string(node.props, "style");
  if (style && (*style == "display" || *style == "title-large" || *style == "title")) {
    return "heading";
  }
  return "text";
}

}  // namespace

const nodes::Kind text_kind{
    .name = "text",
    .role = "text",
    .name_prop = "text",
    .create = text_create,
    .update = text_update,
    .describe = text_describe,
};

std::string elapsed_text(std::int64_t micros) {
  if (micros < 0) return "0s";
  auto seconds = micros / kSecond;
  if (micros < 60 * kSecond) return std::format("{}s", seconds);
  if (micros < 3600 * kSecond) return std::format("{}m {:02}s", seconds / 60, seconds % 60);
  return std::format("{}h {:02}m", micros / (3600 * kSecond), (seconds / 60) % 60);
}

std::string fill_elapsed(std::string_view text, std::int64_t micros) {
  constexpr std::string_view placeholder = "{elapsed}";
  auto elapsed = elapsed_text(micros);
  std::string out;
  while (true) {
    auto at = text.find(placeholder);
    if (at == std::string_view::npos) break;
    out += text.substr(0, at);
    out += elapsed;
    text.remove_prefix(at + placeholder.size());
  }
  out += text;
  return out;
}

unsigned next_elapsed_tick(std::int64_t micros) {
  auto rest = micros % kSecond;
  auto wait = rest >= 0 ? (kSecond - rest) / 1000 + 1 : -rest / 1000 + 1;
  return static_cast<unsigned>(wait);
}

std::vector<Range> highlight_ranges(std::string_view text, const std::vector<std::string>& terms) {
  std::vector<Range> out;
  auto matches_at = [&](std::size_t at, std::string_view term) -> std::optional<std::size_t> {
    std::size_t i = at, j = 0;
    while (j < term.size()) {
      if (i >= text.size()) return std::nullopt;
      auto a = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
      auto b = g_utf8_get_char_validated(term.data() + j, static_cast<gssize>(term.size() - j));
      if (static_cast<gint32>(a) < 0 || static_cast<gint32>(b) < 0) return std::nullopt;
      if (g_unichar_tolower(a) != g_unichar_tolower(b)) return std::nullopt;
      i = static_cast<std::size_t>(g_utf8_next_char(text.data() + i) - text.data());
      j = static_cast<std::size_t>(g_utf8_next_char(term.data() + j) - term.data());
    }
    return i;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::optional<std::size_t> end;
    for (const auto& term : terms) {
      end = matches_at(at, term);
      if (end) break;
    }
    if (end) {
      out.push_back({at, *end});
      at = *end;
    } else {
      at = static_cast<std::size_t>(g_utf8_next_char(text.data() + at) - text.data());
    }
  }
  return out;
}

}  // namespace ravu::native::kinds
