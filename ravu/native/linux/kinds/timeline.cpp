/*
 * Draws a timeline widget in a GTK snapshot and turns pointer and key input into press events. An
 * update parses the node's props into a set, `current`; when the widget is mapped, animations are
 * on and an earlier set exists, that one becomes `from` and a tick callback redraws each frame
 * until the time is up. The snapshot then blends the two sets by key. Hover and focus are indexes
 * into `current`, so they must be cleared or remapped whenever it is replaced. Text layouts, name
 * placement and pictures are cached in the widget's state and dropped on style changes, width
 * changes or new data.
 */
#include "ravu/native/linux/kinds/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <optional>
#include <string>
#include <unordered_map>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/kinds/picture_read.hpp"
#include "ravu/native/linux/kinds/rings.hpp"
#include "ravu/native/linux/kinds/svg_picture.hpp"
#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A horizontal time axis with marks standing on it, names above them, labels below and a tip card
// on hover; pressable marks take clicks and the keyboard. New props animate from the marks shown,
// matched by key.
namespace ravu::native::kinds {
namespace {

namespace tl = ui::timeline;
using nodes::get_string;
using nodes::Node;

// Times here are in microseconds, as the GTK frame clock gives them: 240'000 is 0.24 seconds, and
// a pulse cycle is 1.4 seconds.
constexpr std::int64_t kTransition = 240'000;
constexpr std::int64_t kReducedTransition = 160'000;
constexpr double kPulseCycle = 1'400'000;

// A mark's picture: being read, drawn, or missing (the file could not be shown as a drawing).
struct MarkPicture {
  // Both references empty means the read ended without a drawing. The entry then stays as a
  // marker, so the same path isn't read again until it is pruned.
  gtk::Ref<GdkPaintable> picture;
  gtk::Ref<GCancellable> loading;

  MarkPicture() = default;
  MarkPicture(MarkPicture&&) = default;
  MarkPicture& operator=(MarkPicture&&) = default;
  // Erasing an entry from the map is enough to cancel a read still running for it.
  ~MarkPicture() {
    if (loading) g_cancellable_cancel(loading.get());
  }
};

// Per-widget state. `from` holds a value exactly while a transition runs, and the rest of the code
// tests it for that. A tick id of 0 means no callback is installed.
struct Timeline {
  Node* node = nullptr;
  // `current` is the set last received and `from` the one being left. Every index kept in this
  // state refers to `current`.
  std::optional<tl::Set> current, from;
  // Stays 0 until the first animation frame sets it, so time lost between the update and that
  // frame does not shorten the transition.
  std::int64_t transition_start = 0;
  std::int64_t transition_length = kTransition;
  bool reduced = false;
  guint transition_tick = 0;
  guint pulse_tick = 0;
  std::unordered_map<std::string, MarkPicture> pictures;
  // Keyed by role and text together, because the same words take a different layout in another
  // role.
  std::unordered_map<std::string, gtk::Ref<PangoLayout>> layouts;
  // Index of the mark under the pointer, -1 for none. `focused` uses the same convention for the
  // keyboard.
  int hovered = -1;
  int focused = -1;
  GtkWidget* self = nullptr;

  ~Timeline() {
    // `self` is set by `timeline_create`; before that no tick callback can have been installed.
    if (self == nullptr) return;
    if (transition_tick != 0) gtk_widget_remove_tick_callback(self, transition_tick);
    if (pulse_tick != 0) gtk_widget_remove_tick_callback(self, pulse_tick);
  }
};

Timeline& timeline_of(GtkWidget* widget) { return gtk::state_of<Timeline>(widget); }

std::optional<std::string_view> string_prop(const Node* node, std::string_view name) {
  return node != nullptr ? get_string(node->props, name) : std::nullopt;
}

// Built afresh from the props and the current size for each draw and hit test, so both work with
// the same geometry. Where a prop names a metric the style lacks, the line falls back to 60% of
// the height: 120 in a widget 200 high.
tl::Axis axis_of(GtkWidget* widget, const Timeline& timeline) {
  tl::AxisMetrics metrics;
  double height = gtk_widget_get_height(widget);
  if (auto inset = string_prop(timeline.node, "inset")) {
    metrics.inset = style::metric(std::format("width.{}", *inset), 24);
  }
  if (auto room = string_prop(timeline.node, "room")) {
    metrics.room = style::metric(std::format("width.{}", *room), 0);
  }
  if (auto line = string_prop(timeline.node, "line")) {
    metrics.line = style::metric(std::format("height.{}", *line), 0.6 * height);
  }
  return tl::axis(gtk_widget_get_width(widget), height, metrics);
}

// Returns a borrowed layout that lives until `layouts` is cleared, so callers use it at once and
// do not store it. Text for which the role gives no layout gets a plain one in the widget's own
// font.
PangoLayout* layout(GtkWidget* widget, Timeline& timeline, std::string_view role,
                    std::string_view text) {
  // The unit separator keeps role and text apart in the key, so that two different pairs don't run
  // together into one string.
  auto key = std::format("{}\x1f{}", role, text);
  auto found = timeline.layouts.find(key);
  if (found != timeline.layouts.end()) return found->second.get();
  auto made = style::role_layout(role, text);
  if (!made) {
    made = gtk::Ref<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(widget, std::string(text).c_str()));
  }
  return timeline.layouts.emplace(key, std::move(made)).first->second.get();
}

// A text line's pixel size, and its height as the role's line height makes it.
struct Line {
  int width = 0, height = 0;
  double box = 0;
};
Line line_of(GtkWidget* widget, Timeline& timeline, std::string_view role, std::string_view text) {
  Line line;
  pango_layout_get_pixel_size(layout(widget, timeline, role, text), &line.width, &line.height);
  double factor = style::line_height(role);
  line.box = factor > 0 ? std::round(line.height * factor) : line.height;
  return line;
}

struct Block {
  double name = 0, note = 0, width = 0;
  // The gap of 2 counts only when both lines are there: a name and a note of 18 each make 38, a
  // name alone makes 18.
  double height() const { return name + note + (name > 0 && note > 0 ? 2 : 0); }
};
Block block_of(GtkWidget* widget, Timeline& timeline, const tl::Mark& mark) {
  Block block;
  if (mark.name) {
    auto line = line_of(widget, timeline, "caption", *mark.name);
    block.name = line.box;
    block.width = line.width;
  }
  if (mark.note) {
    auto line = line_of(widget, timeline, "caption", *mark.note);
    block.note = line.box;
    block.width = std::max<double>(block.width, line.width);
  }
  return block;
}

// The block stands on a point `lift` above the middle of the one-pixel axis line, hence the half
// pixel. `lift` is passed apart from the mark, so a transition can give a value between two marks'
// lifts.
double block_top(GtkWidget* widget, Timeline& timeline, const tl::Mark& mark, double lift,
                 const tl::Axis& axis) {
  return axis.y + 0.5 - lift - block_of(widget, timeline, mark).height();
}

// The space a mark claims when names are placed. Text gets 4 pixels of room at each side and 2
// above and below, so a block 40 by 18 claims 48 by 22. A mark without text still claims a small 8
// by 4 box around its lift point.
tl::Box name_box(GtkWidget* widget, Timeline& timeline, const tl::Mark& mark, double x,
                 const tl::Axis& axis) {
  if (!mark.has_text()) return {x - 4, axis.y + 0.5 - mark.lift - 2, 8, 4};
  auto block = block_of(widget, timeline, mark);
  double top = block_top(widget, timeline, mark, mark.lift, axis);
  return {x - block.width / 2 - 4, top - 2, block.width + 8, block.height() + 4};
}

// Decides which marks show their names and keeps the answer in the set, as one flag per mark in
// the same order. The result is reused while the width stays the same; anything else that changes
// text sizes must reset `name_flags`, as the CSS handler does.
void lay_names(GtkWidget* widget, Timeline& timeline, tl::Set& set, const tl::Axis& axis) {
  double width = gtk_widget_get_width(widget);
  if (set.name_flags && set.names_width == width) return;
  set.name_flags = tl::lay_names(set, axis, [&](const tl::Mark& mark, double x) {
    return name_box(widget, timeline, mark, x, axis);
  });
  set.names_width = width;
}

// Colours: the design's role when its palette has one, else the text colour of the fallback.
GdkRGBA colour(const Node& node, std::string_view role, std::string_view fallback) {
  if (auto found = design_color(role)) return *found;
  return text_color(node, fallback);
}

// The tone of a name or note, `fallback` when the mark gives none.
std::string_view tone_of(const std::optional<std::string>& tone, std::string_view fallback) {
  return tone ? std::string_view(*tone) : fallback;
}

void draw_text(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline, std::string_view role,
               const std::optional<std::string>& text, double x, double y, double anchor,
               GdkRGBA ink, double alpha) {
  if (!text || text->empty() || alpha <= 0) return;
  auto* made = layout(widget, timeline, role, *text);
  auto line = line_of(widget, timeline, role, *text);
  ink.alpha *= static_cast<float>(alpha);
  gtk_snapshot_save(snapshot);
  auto at = GRAPHENE_POINT_INIT(
      static_cast<float>(std::round(x - line.width * anchor)),
      static_cast<float>(std::round(y + std::floor((line.box - line.height) / 2))));
  gtk_snapshot_translate(snapshot, &at);
  gtk_snapshot_append_layout(snapshot, made, &ink);
  gtk_snapshot_restore(snapshot);
}

// The drawing of the path, read on a worker thread (through the cache that image frames share)
// the first time it is asked for; none while it is read or when it cannot be shown.
GdkPaintable* picture(GtkWidget* widget, Timeline& timeline, const std::string& path) {
  auto found = timeline.pictures.find(path);
  if (found != timeline.pictures.end()) return found->second.picture.get();
  // The entry goes in before the read starts. Later frames find it and return its empty picture
  // instead of starting another read of the same path.
  auto& entry = timeline.pictures[path];
  entry.loading = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  read_kept_picture(G_OBJECT(widget), path, entry.loading.get(),
                    [widget, path](Result<gtk::Ref<GdkTexture>> read) {
                      auto& timeline = timeline_of(widget);
                      // Looked up again by path, since pruning may have erased the entry while the
                      // read was running. A reference kept from the outer call could be dangling
                      // by now.
                      auto entry = timeline.pictures.find(path);
                      if (entry == timeline.pictures.end()) return;
                      entry->second.loading.reset();
                      auto document = read ? svg_document_of(read->get()) : nullptr;
                      if (document) {
                        entry->second.picture = svg_picture_new(read->get(), std::move(document));
                        // A drawing that changes its contents asks the widget to redraw. The
                        // swapped connection passes the widget as the first argument, and tying it
                        // to the widget ends it when the widget goes.
                        g_signal_connect_object(entry->second.picture.get(), "invalidate-contents",
                                                G_CALLBACK(gtk_widget_queue_draw), widget,
                                                G_CONNECT_SWAPPED);
                      }
                      gtk_widget_queue_draw(widget);
                    });
  return nullptr;
}

// `x` is the picture's middle and `bottom` its lower edge, so pictures of different heights stand
// on the same level. The checks come first, so a picture that would be invisible doesn't start a
// read.
void paint(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline,
           const std::optional<std::string>& path, double x, double bottom, double width,
           double height, double opacity) {
  if (!path || width <= 0 || height <= 0 || opacity <= 0) return;
  auto* drawing = picture(widget, timeline, *path);
  if (drawing == nullptr) return;
  svg_picture_set_scale(drawing, device_scale(widget));
  gtk_snapshot_push_opacity(snapshot, opacity);
  gtk_snapshot_save(snapshot);
  auto at =
      GRAPHENE_POINT_INIT(static_cast<float>(x - width / 2), static_cast<float>(bottom - height));
  gtk_snapshot_translate(snapshot, &at);
  gdk_paintable_snapshot(drawing, GDK_SNAPSHOT(snapshot), width, height);
  gtk_snapshot_restore(snapshot);
  gtk_snapshot_pop(snapshot);
}

// Drops the pictures no mark in `current` uses, or all of them when there is no set. Marks in
// `from` are not looked at, so this must not run between the start of a transition and its end, or
// the leaving pictures would vanish early.
void prune_pictures(Timeline& timeline) {
  std::erase_if(timeline.pictures, [&](const auto& entry) {
    return !timeline.current ||
           std::ranges::none_of(timeline.current->marks,
                                [&](const tl::Mark& mark) { return mark.picture == entry.first; });
  });
}

double transition_progress(GtkWidget* widget, Timeline& timeline) {
  // No transition counts as finished, which lets the drawing code use one formula for both cases.
  if (!timeline.from) return 1;
  auto* clock = gtk_widget_get_frame_clock(widget);
  std::int64_t now = clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : 0;
  double p = tl::progress(now, timeline.transition_start, timeline.transition_length);
  // Reduced motion is a plain cross-fade and keeps linear progress; the full transition is eased.
  return timeline.reduced ? p : style::motion_ease_in_out(p);
}

graphene_rect_t rect(double x, double y, double width, double height) {
  return GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height));
}

GskRoundedRect rounded(const graphene_rect_t& bounds, float radius) {
  GskRoundedRect out;
  gsk_rounded_rect_init_from_rect(&out, &bounds, radius);
  return out;
}

// Draws name over note, centred on `x`. A note without a name moves up to the top of the block,
// which `block_of` has measured without the gap.
void draw_names(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline, const Node& node,
                const tl::Mark& mark, double x, double lift, const tl::Axis& axis, double alpha) {
  if (!mark.has_text() || alpha <= 0) return;
  auto block = block_of(widget, timeline, mark);
  double top = block_top(widget, timeline, mark, lift, axis);
  draw_text(widget, snapshot, timeline, "caption", mark.name, x, top, 0.5,
            tone_color(node, tone_of(mark.name_tone, "secondary")), alpha);
  double note_y = mark.name ? top + block.name + 2 : top;
  draw_text(widget, snapshot, timeline, "caption", mark.note, x, note_y, 0.5,
            tone_color(node, tone_of(mark.note_tone, "warn")), alpha);
}

// Draws one mark in a state already blended by the caller. `alpha` fades the whole mark, while
// `drawn` carries its own opacity and the progress of its picture and text. The old names are
// drawn in the same place with the opposite fade.
void draw_mark(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline, const Node& node,
               const tl::Drawn& drawn, bool show_names, bool show_old_names, const tl::Axis& axis,
               double alpha) {
  const auto& mark = *drawn.mark;
  double centre = axis.y + 0.5;
  // A negative phase means no pulse. It is tested again below to choose between a pulsing and a
  // still dot.
  double phase = -1, f = 0;
  auto* clock = gtk_widget_get_frame_clock(widget);
  if (mark.pulse && gtk::animations_enabled(widget) && clock != nullptr) {
    // Taken from the frame clock and not from a stored start, so all pulsing marks beat together
    // and a redraw for another reason doesn't disturb the rhythm.
    phase = std::fmod(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / kPulseCycle, 1);
    // Rises to 1 in the first half of the cycle and falls back in the second: phases 0.25 and 0.75
    // both put 0.5 into the easing, so the loop has no jump.
    f = style::motion_ease_in_out(phase < 0.5 ? 2 * phase : 2 - 2 * phase);
  }
  if (mark.picture || drawn.previous_picture) {
    // The clip reaches far above the widget and ends at the picture's base. Its height is the base
    // plus 10000 because it starts at -10000, so only what falls below the base is cut.
    auto clip = rect(0, -10000, gtk_widget_get_width(widget), centre + drawn.drop + 10000);
    gtk_snapshot_push_clip(snapshot, &clip);
    // At the peak of the pulse a picture is dimmed to 0.45 of its opacity.
    double v = alpha * drawn.opacity * (1 - 0.55 * f);
    double bottom = centre + drawn.drop;
    // The old picture fades out while the new one fades in at the same size and base, and their
    // shares add up to `v`. An absent path draws nothing, so a picture that is added or removed
    // simply fades.
    paint(widget, snapshot, timeline, drawn.previous_picture, drawn.x, bottom, drawn.width,
          drawn.height, (1 - drawn.picture_progress) * v);
    paint(widget, snapshot, timeline, mark.picture, drawn.x, bottom, drawn.width, drawn.height,
          drawn.picture_progress * v);
    gtk_snapshot_pop(snapshot);
  } else {
    // A mark with neither a new nor an old picture is a dot. It is centred on the line and, unlike
    // a picture, takes no drop.
    auto dot = role_tone_color(node, mark.tone ? std::string_view(*mark.tone) : "fg.default");
    dot.alpha *= static_cast<float>(alpha * drawn.opacity);
    auto point = GRAPHENE_POINT_INIT(static_cast<float>(drawn.x), static_cast<float>(centre));
    if (phase >= 0) {
      pulse_dot(snapshot, point, dot, static_cast<float>(drawn.width), static_cast<float>(phase));
    } else if (drawn.width > 0 && dot.alpha > 0) {
      auto circle = rounded(
          rect(drawn.x - drawn.width / 2, centre - drawn.width / 2, drawn.width, drawn.width),
          static_cast<float>(drawn.width / 2));
      if (mark.glow) {
        auto halo = dot;
        halo.alpha *= 0.6F;
        gtk_snapshot_append_outset_shadow(snapshot, &circle, &halo, 0, 0, 0, 8);
      }
      gtk_snapshot_push_rounded_clip(snapshot, &circle);
      gtk_snapshot_append_color(snapshot, &dot, &circle.bounds);
      gtk_snapshot_pop(snapshot);
    }
  }
  if (show_names) {
    draw_names(widget, snapshot, timeline, node, mark, drawn.x, drawn.lift, axis,
               alpha * drawn.text_progress);
  }
  if (drawn.previous != nullptr && show_old_names) {
    draw_names(widget, snapshot, timeline, node, *drawn.previous, drawn.x, drawn.previous->lift,
               axis, (1 - drawn.text_progress) * alpha);
  }
}

void draw_label(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline, const Node& node,
                const tl::Label& label, double at, double anchor, const tl::Axis& axis,
                double alpha) {
  if (alpha <= 0) return;
  double x = axis.x_of(at);
  if (label.tick) {
    auto tick = colour(node, "timeline.tick", "fg.faint");
    tick.alpha *= static_cast<float>(alpha);
    // One pixel wide and seven high, from 3 above the line to 3 below it. Rounding `x` keeps it
    // sharp.
    auto bounds = rect(std::round(x), axis.y - 3, 1, 7);
    gtk_snapshot_append_color(snapshot, &tick, &bounds);
  }
  draw_text(widget, snapshot, timeline, "caption", label.text, x, axis.y + 18, anchor,
            text_color(node, label.lit ? "fg.secondary" : "fg.muted"), alpha);
}

// Draws a single card for all marks that share the hovered mark's tip text. The caller must have
// checked that `hovered` is in range and has a tip; the hovered mark then matches itself, so
// `count` is at least 1.
void draw_tip(GtkWidget* widget, GtkSnapshot* snapshot, Timeline& timeline, const Node& node,
              const tl::Axis& axis) {
  const auto& set = *timeline.current;
  const auto& hovered = set.marks[static_cast<std::size_t>(timeline.hovered)];
  double sum = 0, reach = 0;
  int count = 0;
  for (const auto& mark : set.marks) {
    if (mark.tip != hovered.tip) continue;
    // The card is placed by the mean of the sharing marks: marks at 100 and 140 give a centre of
    // 120.
    sum += axis.x_of(mark.at);
    ++count;
    // How far the tallest of them rises above the line. A picture's drop lowers it, so it is taken
    // off; a dot has half its width above.
    reach = std::max(reach, mark.picture ? mark.height - mark.drop : mark.width / 2);
  }
  double centre = sum / count;
  std::vector<std::string> lines;
  std::string_view rest = *hovered.tip;
  while (true) {
    // The last piece has no newline after it: `cut` is then `npos` and `substr` takes all that is
    // left. A newline at the very end adds an empty line, which still takes up height.
    auto cut = rest.find('\n');
    lines.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  // The 19 is the padding, 9 above the first line and 10 below the last. Two lines with boxes of
  // 17 make 19 + 17 + 3 + 17 = 56.
  double content = 0, height = 19;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto line = line_of(widget, timeline, "small", lines[i]);
    content = std::max<double>(content, line.width);
    height += line.box + (i > 0 ? 3 : 0);
  }
  if (hovered.tip_note) {
    auto line = line_of(widget, timeline, "caption", *hovered.tip_note);
    content = std::max<double>(content, line.width);
    height += line.box + 3;
  }
  double card_width = content + 24;
  // The card starts 20 pixels left of the centre and is pushed back in at the right edge. In a
  // widget 300 wide, a card of 124 with its centre at 280 would start at 260 and is moved to 168.
  // The outer `max` comes last, so a card too wide to fit keeps its left margin and runs over on
  // the right.
  double x = std::max(8.0, std::min(centre - 20, gtk_widget_get_width(widget) - card_width - 8));
  // Sits 10 pixels above the highest mark, or at the widget's top edge when there is less room.
  double y = std::max(0.0, axis.y - reach - 10 - height);
  auto card = rounded(rect(x, y, card_width, height), 10);
  if (auto shadow = design_color("shadow.raised")) {
    gtk_snapshot_append_outset_shadow(snapshot, &card, &*shadow, 0, 1, 0, 2);
    gtk_snapshot_append_outset_shadow(snapshot, &card, &*shadow, 0, 2, 2, 16);
  }
  // Stays transparent when neither the design nor the theme names a background.
  GdkRGBA background{0, 0, 0, 0};
  if (auto panel = design_color("bg.panel-2")) {
    background = *panel;
  } else if (auto popover = theme_color(widget, "popover_bg_color")) {
    background = *popover;
  } else if (auto window = theme_color(widget, "window_bg_color")) {
    background = *window;
  }
  gtk_snapshot_push_rounded_clip(snapshot, &card);
  gtk_snapshot_append_color(snapshot, &background, &card.bounds);
  gtk_snapshot_pop(snapshot);
  auto border = colour(node, "line.strong", "fg.faint");
  std::array<float, 4> widths{1, 1, 1, 1};
  std::array<GdkRGBA, 4> colours{border, border, border, border};
  gtk_snapshot_append_border(snapshot, &card, widths.data(), colours.data());
  double line_y = y + 9;
  for (const auto& text : lines) {
    draw_text(widget, snapshot, timeline, "small", text, x + 12, line_y, 0,
              text_color(node, "fg.default"), 1);
    line_y += line_of(widget, timeline, "small", text).box + 3;
  }
  draw_text(widget, snapshot, timeline, "caption", hovered.tip_note, x + 12, line_y, 0,
            text_color(node, "fg.muted"), 1);
}

// Paints from back to front: line, labels, leaving marks, current marks, the dot at the axis end,
// then the tip. With no transition running `t` is 1 and everything sits in its final place.
void timeline_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& timeline = timeline_of(widget);
  if (timeline.node == nullptr || !timeline.current) return;
  const auto& node = *timeline.node;
  auto& current = *timeline.current;
  auto axis = axis_of(widget, timeline);
  bool moving = timeline.from.has_value();
  double t = transition_progress(widget, timeline);
  bool reduced = timeline.reduced;

  auto line = colour(node, "timeline.line", "fg.faint");
  auto clear = line;
  // The same colour with zero alpha, so the line fades in without a shift of hue. It is at full
  // strength after 18% of its length, 90 pixels on an axis of 500.
  clear.alpha = 0;
  std::array<GskColorStop, 3> stops{{{0, clear}, {0.18F, line}, {1, line}}};
  auto bounds = rect(axis.start, axis.y, axis.end - axis.start, 1);
  auto from_point = GRAPHENE_POINT_INIT(static_cast<float>(axis.start), static_cast<float>(axis.y));
  auto to_point = GRAPHENE_POINT_INIT(static_cast<float>(axis.end), static_cast<float>(axis.y));
  gtk_snapshot_append_linear_gradient(snapshot, &bounds, &from_point, &to_point, stops.data(),
                                      stops.size());

  // Labels swap in two halves so that old and new texts do not overlap. At `t` 0.25 a leaving
  // label is at half strength and an entering one still hidden; at 0.75 the old is gone and the
  // new is at half.
  double s = 2 * t;
  for (const auto& label : current.labels) {
    // A label found in both sets slides to its new place at full strength. Under reduced motion no
    // old label is looked up, so nothing slides and each label fades.
    const auto* old = moving && !reduced ? timeline.from->label(label.key) : nullptr;
    if (!moving) {
      draw_label(widget, snapshot, timeline, node, label, label.at, label.anchor, axis, 1);
    } else if (old != nullptr) {
      draw_label(widget, snapshot, timeline, node, label, old->at + (label.at - old->at) * t,
                 old->anchor + (label.anchor - old->anchor) * t, axis, 1);
    } else {
      draw_label(widget, snapshot, timeline, node, label, label.at, label.anchor, axis,
                 std::clamp(s - 1, 0.0, 1.0));
    }
  }
  if (moving) {
    for (const auto& label : timeline.from->labels) {
      if (!reduced && current.label(label.key) != nullptr) continue;
      draw_label(widget, snapshot, timeline, node, label, label.at, label.anchor, axis,
                 std::clamp(1 - s, 0.0, 1.0));
    }
  }

  // Must run before the marks are drawn, since it fills the `name_flags` that are dereferenced
  // below. The old set needs its own pass, as the width may have changed since it was last laid
  // out.
  lay_names(widget, timeline, current, axis);
  if (moving) {
    lay_names(widget, timeline, *timeline.from, axis);
    const auto& from = *timeline.from;
    for (std::size_t i = 0; i < from.marks.size(); ++i) {
      // Marks that live on are drawn once, in the loop over the current set. Under reduced motion
      // none is carried over, so the whole old set fades out here while the new one fades in.
      if (!reduced && current.mark(from.marks[i].key) != nullptr) continue;
      auto leaving = tl::drawn(from.marks[i], nullptr, true, axis, 1);
      draw_mark(widget, snapshot, timeline, node, leaving, (*from.name_flags)[i], false, axis,
                1 - t);
    }
  }
  for (std::size_t i = 0; i < current.marks.size(); ++i) {
    const auto& mark = current.marks[i];
    const tl::Mark* old = nullptr;
    bool old_flag = false;
    if (moving) {
      auto found = timeline.from->mark_index.find(mark.key);
      if (found != timeline.from->mark_index.end()) {
        old = &timeline.from->marks[found->second];
        old_flag = (*timeline.from->name_flags)[found->second];
      }
    }
    auto drawn = tl::drawn(mark, old, reduced, axis, t);
    // A mark that was there before stays at full alpha and moves; a new one fades in. Under
    // reduced motion all of them fade in.
    double alpha = reduced ? t : (old != nullptr || !moving ? 1 : t);
    bool flag = (*current.name_flags)[i];
    bool old_names = false;
    if (old != nullptr && !reduced) {
      // With no previous text to blend, a name may still appear or disappear because the layout
      // now gives it room or takes it away. Setting `previous` makes that a fade too: a name
      // losing its place is drawn from the old mark at 1 - `t`.
      if (drawn.previous == nullptr && flag != old_flag) {
        drawn.previous = old;
        drawn.text_progress = t;
      }
      old_names = old_flag && drawn.previous != nullptr;
    }
    draw_mark(widget, snapshot, timeline, node, drawn, flag, old_names, axis, alpha);
    auto* root = gtk_widget_get_root(widget);
    // The ring needs both the widget's focus and the window's visible-focus state, so a mark
    // focused by a click does not show it unless GTK has focus made visible.
    if (static_cast<int>(i) == timeline.focused && gtk_widget_has_focus(widget) &&
        root != nullptr && gtk_window_get_focus_visible(GTK_WINDOW(root))) {
      double w = 0, h = 0, centre_y = 0;
      if (mark.picture) {
        // The ring has a least size so that small marks stay easy to see. A dot 8 wide gives 18
        // here and a ring 24 wide and 18 high once the 3 pixels at each side are added.
        w = std::max(drawn.width, 16.0);
        h = drawn.height + 6;
        centre_y = axis.y + drawn.drop - drawn.height / 2;
      } else {
        w = h = std::max(drawn.width + 10, 16.0);
        centre_y = axis.y;
      }
      auto ring = rounded(rect(drawn.x - w / 2 - 3, centre_y - h / 2, w + 6, h), 6);
      auto ink = colour(node, "accent.line", "accent.fill");
      std::array<float, 4> widths{2, 2, 2, 2};
      std::array<GdkRGBA, 4> colours{ink, ink, ink, ink};
      gtk_snapshot_append_border(snapshot, &ring, widths.data(), colours.data());
    }
  }

  auto now = colour(node, "accent.default", "accent.fill");
  // Nine pixels across and centred on the end of the line. It is drawn after the marks, so it
  // covers a mark that stands there.
  auto dot = rounded(rect(axis.end - 4.5, axis.y - 4, 9, 9), 4.5F);
  auto halo = now;
  halo.alpha *= 0.67F;
  gtk_snapshot_append_outset_shadow(snapshot, &dot, &halo, 0, 0, 0, 10);
  gtk_snapshot_push_rounded_clip(snapshot, &dot);
  gtk_snapshot_append_color(snapshot, &now, &dot.bounds);
  gtk_snapshot_pop(snapshot);

  // No tip while marks are moving, as the card is placed from their final positions. The range is
  // checked here because `draw_tip` indexes without a check.
  if (!moving && timeline.hovered >= 0 &&
      timeline.hovered < static_cast<int>(current.marks.size()) &&
      current.marks[static_cast<std::size_t>(timeline.hovered)].tip) {
    draw_tip(widget, snapshot, timeline, node, axis);
  }
}

// Null means there is no such mark, while an empty optional means a mark without a tip. Callers
// have to test for both.
const std::optional<std::string>* tip_of(const Timeline& timeline, int index) {
  if (!timeline.current || index < 0 || index >= static_cast<int>(timeline.current->marks.size()))
    return nullptr;
  return &timeline.current->marks[static_cast<std::size_t>(index)].tip;
}

// Two places without a tip count as the same, so a pointer crossing from empty space to a mark
// without one causes no redraw.
bool same_tip(const Timeline& timeline, int a, int b) {
  const auto* x = tip_of(timeline, a);
  const auto* y = tip_of(timeline, b);
  bool x_has = x != nullptr && x->has_value(), y_has = y != nullptr && y->has_value();
  if (!x_has || !y_has) return x_has == y_has;
  return **x == **y;
}

int hit_test(GtkWidget* widget, Timeline& timeline, double x, double y) {
  // Nothing can be hit during a transition, because `tl::hit` tests the final positions and not
  // those on screen.
  if (!timeline.current || timeline.from) return -1;
  auto axis = axis_of(widget, timeline);
  return tl::hit(*timeline.current, axis, x, y, [&](const tl::Mark& mark) {
    return block_top(widget, timeline, mark, mark.lift, axis);
  });
}

// Must run while `current` is still the set that `hovered` points into, since it looks up the old
// tip to decide on a redraw.
void clear_hover(GtkWidget* widget, Timeline& timeline) {
  if (timeline.hovered == -1) return;
  bool had_tip = tip_of(timeline, timeline.hovered) != nullptr &&
                 tip_of(timeline, timeline.hovered)->has_value();
  timeline.hovered = -1;
  gtk_widget_set_cursor(widget, nullptr);
  if (had_tip) gtk_widget_queue_draw(widget);
}

void on_motion(GtkWidget* widget, double x, double y) {
  auto& timeline = timeline_of(widget);
  int index = hit_test(widget, timeline, x, y);
  // Motion within one mark ends here, before the cursor or the drawing is touched.
  if (index == timeline.hovered) return;
  int old = timeline.hovered;
  timeline.hovered = index;
  // A valid index comes only from a `hit_test` that found a set, so `current` may be dereferenced
  // here.
  bool pressable = index >= 0 && timeline.current->marks[static_cast<std::size_t>(index)].pressable;
  gtk_widget_set_cursor_from_name(widget, pressable ? "pointer" : nullptr);
  if (!same_tip(timeline, old, index)) gtk_widget_queue_draw(widget);
}

// Reads the focused mark to assistive technology. The widget has one accessible role for the whole
// drawing, so the marks are not announced by focus itself. `current` must be set whenever
// `focused` is not negative.
void announce_focused(GtkWidget* widget, Timeline& timeline) {
  if (timeline.focused < 0) return;
  nodes::announce(widget,
                  tl::spoken(timeline.current->marks[static_cast<std::size_t>(timeline.focused)]),
                  GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
}

// The one way out for presses by click, key and agent action. An index out of range, a mark that
// isn't pressable or a node with no "press" listener ends it quietly. The event carries the mark's
// key and not its index, as indexes change with the data.
void press(Timeline& timeline, int index) {
  if (!timeline.current || index < 0 || index >= static_cast<int>(timeline.current->marks.size()))
    return;
  const auto& mark = timeline.current->marks[static_cast<std::size_t>(index)];
  if (!mark.pressable || timeline.node == nullptr || !nodes::emits(*timeline.node, "press")) return;
  nodes::emit(nodes::EventRecord::of(*timeline.node), "press", nodes::quoted_json(mark.key));
}

// Returns TRUE only for keys it has used; the others go on to the rest of the window.
gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, GtkWidget* widget) {
  auto& timeline = timeline_of(widget);
  if (!timeline.current) return FALSE;
  if (keyval == GDK_KEY_Left || keyval == GDK_KEY_Right) {
    int next =
        tl::next_pressable(*timeline.current, timeline.focused, keyval == GDK_KEY_Right ? 1 : -1);
    // With no further mark to go to, the arrow key is passed on, so that it isn't swallowed at the
    // end of the row.
    if (next < 0) return FALSE;
    timeline.focused = next;
    announce_focused(widget, timeline);
    gtk_widget_queue_draw(widget);
    return TRUE;
  }
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_space) {
    if (timeline.focused < 0) return FALSE;
    press(timeline, timeline.focused);
    return TRUE;
  }
  return FALSE;
}

void on_focus_in(GtkWidget* widget) {
  auto& timeline = timeline_of(widget);
  // Coming in with no mark chosen picks the first pressable one. A mark chosen earlier is kept,
  // since losing focus does not reset it.
  if (timeline.current && timeline.focused < 0) {
    timeline.focused = tl::next_pressable(*timeline.current, -1, 1);
  }
  if (timeline.current) announce_focused(widget, timeline);
  gtk_widget_queue_draw(widget);
}

// Stops a transition early and leaves the current set in its final place. Pruning comes after
// `from` is dropped, as the old marks no longer need their pictures.
void end_transition(GtkWidget* widget, Timeline& timeline) {
  if (timeline.transition_tick != 0)
    gtk_widget_remove_tick_callback(widget, timeline.transition_tick);
  timeline.transition_tick = 0;
  timeline.from.reset();
  timeline.transition_start = 0;
  prune_pictures(timeline);
}

gboolean step_frame(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  auto& timeline = timeline_of(widget);
  std::int64_t now = clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : 0;
  // The first frame sets the start, so progress begins at 0 when something is actually drawn.
  if (timeline.transition_start == 0) timeline.transition_start = now;
  gtk_widget_queue_draw(widget);
  // Turned-off animations or an unmapped widget end the transition at once, as does its length
  // running out.
  if (!gtk::animations_enabled(widget) || !gtk_widget_get_mapped(widget) ||
      now - timeline.transition_start >= timeline.transition_length) {
    // GTK removes the callback itself on `G_SOURCE_REMOVE`. The id has to be cleared here, or
    // later code would try to remove a callback that is gone.
    timeline.transition_tick = 0;
    timeline.from.reset();
    timeline.transition_start = 0;
    prune_pictures(timeline);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Brings the pulse callback in line with what is needed now, and does nothing when it already is.
// Call it after anything that changes the marks or the mapping.
void pulse_sync(GtkWidget* widget, Timeline& timeline) {
  bool wanted = timeline.current &&
                std::ranges::any_of(timeline.current->marks,
                                    [](const tl::Mark& mark) { return mark.pulse; }) &&
                gtk::animations_enabled(widget) && gtk_widget_get_mapped(widget);
  if (wanted && timeline.pulse_tick == 0) {
    timeline.pulse_tick = gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget* self, GdkFrameClock*, gpointer) -> gboolean {
          // The tick only asks for a redraw; `draw_mark` works out the phase from the frame clock.
          gtk_widget_queue_draw(self);
          if (gtk::animations_enabled(self)) return G_SOURCE_CONTINUE;
          timeline_of(self).pulse_tick = 0;
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  } else if (!wanted && timeline.pulse_tick != 0) {
    gtk_widget_remove_tick_callback(widget, timeline.pulse_tick);
    timeline.pulse_tick = 0;
  }
}

void timeline_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum,
                      int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  // The width asks for nothing and is left to the parent.
  if (orientation != GTK_ORIENTATION_VERTICAL) return;
  // The line's own height plus 40 for what hangs below it. The 160 without a `line` prop equals
  // the 120 fallback plus the same 40.
  auto line = string_prop(timeline_of(widget).node, "line");
  *minimum = *natural =
      line ? static_cast<int>(style::metric(std::format("height.{}", *line), 120)) + 40 : 160;
}

GtkWidgetClass* parent_class() { return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET)); }

void timeline_map(GtkWidget* widget) {
  // The parent comes first because `pulse_sync` asks whether the widget is mapped.
  parent_class()->map(widget);
  pulse_sync(widget, timeline_of(widget));
}

void timeline_unmap(GtkWidget* widget) {
  auto& timeline = timeline_of(widget);
  end_transition(widget, timeline);
  gtk_widget_queue_draw(widget);
  // Removed directly and not through `pulse_sync`: the widget still counts as mapped until the
  // parent's handler has run, so that function would keep the callback.
  if (timeline.pulse_tick != 0) gtk_widget_remove_tick_callback(widget, timeline.pulse_tick);
  timeline.pulse_tick = 0;
  clear_hover(widget, timeline);
  parent_class()->unmap(widget);
}

void timeline_css_changed(GtkWidget* widget, GtkCssStyleChange* change) {
  auto& timeline = timeline_of(widget);
  // The layouts hold the old font and sizes. The name flags were computed from them and would
  // otherwise be reused, as the width has not changed.
  timeline.layouts.clear();
  if (timeline.current) timeline.current->name_flags.reset();
  parent_class()->css_changed(widget, change);
}

void timeline_class_init(GtkWidgetClass* type) {
  type->measure = timeline_measure;
  type->snapshot = timeline_snapshot;
  type->map = timeline_map;
  type->unmap = timeline_unmap;
  type->css_changed = timeline_css_changed;
  gtk_widget_class_set_css_name(type, "ravu-timeline");
  gtk_widget_class_set_accessible_role(type, GTK_ACCESSIBLE_ROLE_IMG);
}

GType timeline_type() {
  return gtk::widget_type<Timeline>("RavuTimeline", GTK_TYPE_WIDGET, timeline_class_init);
}

bool timeline_create(Node& node) {
  auto* widget = GTK_WIDGET(g_object_new(timeline_type(), nullptr));
  auto& timeline = timeline_of(widget);
  timeline.self = widget;
  // The state keeps a bare pointer to the node and reads its props on every draw, so the node must
  // stay where it is for as long as the widget can be drawn.
  timeline.node = &node;
  auto* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_name(motion, "ravu-hover");
  // Enter and motion pass the same arguments and share one handler. The plus sign turns the lambda
  // into a plain function pointer, as the signal macros need.
  auto moved = +[](GtkEventControllerMotion* self, double x, double y, gpointer) {
    on_motion(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)), x, y);
  };
  g_signal_connect(motion, "enter", G_CALLBACK(moved), nullptr);
  g_signal_connect(motion, "motion", G_CALLBACK(moved), nullptr);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* self, gpointer) {
                     timeline_leave(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                   }),
                   nullptr);
  gtk_widget_add_controller(widget, motion);
  auto* click = gtk_gesture_click_new();
  g_signal_connect(
      click, "released",
      G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer) {
        auto* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
        auto& state = timeline_of(self);
        // The hit is tested again at the release point, so a press that slid off its mark does
        // nothing there.
        int index = hit_test(self, state, x, y);
        if (index < 0 || !state.current->marks[static_cast<std::size_t>(index)].pressable) return;
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        // Focus moves to the clicked mark before the event goes out, so the arrow keys go on from
        // it.
        state.focused = index;
        gtk_widget_queue_draw(self);
        press(state, index);
      }),
      nullptr);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
  auto* keys = gtk_event_controller_key_new();
  // The widget is passed as user data, which is the last parameter of `on_key`.
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), widget);
  gtk_widget_add_controller(widget, keys);
  auto* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus* self, gpointer) {
                     on_focus_in(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                   }),
                   nullptr);
  g_signal_connect(
      focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus* self, gpointer) {
        // Only the ring has to go; the focused index is kept for when focus returns.
        gtk_widget_queue_draw(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
      }),
      nullptr);
  gtk_widget_add_controller(widget, focus);
  node.inner = gtk::Ref<GtkWidget>::share(widget);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, widget));
  return true;
}

// Takes in new props. Data equal to the current set ends early and leaves hover, focus and a
// running transition alone. Otherwise the order matters: what depends on the old set (focus key,
// hover, blended state) is read before `current` is replaced, and focus and pulse are settled
// afterwards.
void timeline_update(Node& node) {
  auto* widget = node.inner.get();
  auto& timeline = timeline_of(widget);
  auto next = tl::read(node.props);
  bool pressable = std::ranges::any_of(next.marks, [](const tl::Mark& m) { return m.pressable; });
  gtk_widget_set_focusable(widget, pressable);
  // With no pressable mark left there is nothing for the keyboard to do, so focus is given up and
  // not left on a widget that can no longer take it.
  if (!pressable && gtk_widget_has_focus(widget)) {
    gtk_root_set_focus(gtk_widget_get_root(widget), nullptr);
  }
  std::string label(get_string(node.props, "label").value_or(""));
  std::string summary(get_string(node.props, "summary").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 summary.c_str(), -1);
  if (timeline.current && tl::same_data(*timeline.current, next)) {
    for (std::size_t i = 0; i < next.marks.size(); ++i) {
      // The pulse can change without the data counting as different, so it is copied over mark by
      // mark. This relies on equal data having the same marks in the same order.
      timeline.current->marks[i].pulse = next.marks[i].pulse;
    }
    pulse_sync(widget, timeline);
    gtk_widget_queue_draw(widget);
    return;
  }
  // Kept by key, as the mark may have another index in the new set.
  std::optional<std::string> focused_key;
  if (timeline.current && timeline.focused >= 0 &&
      timeline.focused < static_cast<int>(timeline.current->marks.size())) {
    focused_key = timeline.current->marks[static_cast<std::size_t>(timeline.focused)].key;
  }
  clear_hover(widget, timeline);
  timeline.layouts.clear();
  // A first set, or one that arrives while the widget is unmapped, is shown at once, without a
  // transition.
  bool animated = gtk::animations_enabled(widget) && timeline.current.has_value() &&
                  gtk_widget_get_mapped(widget);
  if (animated && timeline.from && !timeline.reduced) {
    // An update in the middle of a transition first works the progress so far into `current`, so
    // the next one starts from what is on screen. This needs `from`, which is dropped just below.
    tl::bake(*timeline.current, *timeline.from, transition_progress(widget, timeline));
  }
  if (timeline.transition_tick != 0) {
    gtk_widget_remove_tick_callback(widget, timeline.transition_tick);
  }
  timeline.transition_tick = 0;
  timeline.from.reset();
  timeline.transition_start = 0;
  // `current` is still the old set here, so its pictures stay for the fade to come. Only those
  // used solely by an earlier `from` go.
  prune_pictures(timeline);
  gtk_widget_queue_draw(widget);
  if (animated) {
    timeline.reduced = gtk::reduced_motion();
    timeline.transition_length = timeline.reduced ? kReducedTransition : kTransition;
    timeline.from = std::move(timeline.current);
    timeline.transition_tick = gtk_widget_add_tick_callback(widget, step_frame, nullptr, nullptr);
    timeline.current = std::move(next);
  } else {
    timeline.current = std::move(next);
    // Without a transition nothing shows the old set any more, so its pictures can go at once. In
    // the other branch this waits until the transition ends.
    prune_pictures(timeline);
  }
  const auto* kept = focused_key ? timeline.current->mark(*focused_key) : nullptr;
  // Focus follows the mark: one that moves from index 2 to 0 stays focused at 0. If it is gone or
  // no longer pressable, a focused widget falls back to the first pressable mark and announces it.
  if (kept != nullptr && kept->pressable) {
    timeline.focused = static_cast<int>(timeline.current->mark_index.at(*focused_key));
  } else {
    timeline.focused = -1;
    if (gtk_widget_has_focus(widget)) {
      timeline.focused = tl::next_pressable(*timeline.current, -1, 1);
      announce_focused(widget, timeline);
    }
  }
  // Comes after `current` is in place, since it looks for pulsing marks there.
  pulse_sync(widget, timeline);
  gtk_widget_queue_resize(widget);
}

void timeline_state(Node& node, nodes::AgentState& out) {
  if (auto summary = get_string(node.props, "summary")) out.value = std::string(*summary);
}

// Lets an agent press a mark by key. Any action but "select" leaves `handled` untouched; a
// returned string is an error message, and an empty result with `handled` set means the action was
// accepted.
std::optional<std::string> timeline_act(nodes::Act& act, std::string_view action,
                                        const nodes::json::Object& args, bool& handled) {
  if (action != "select") return std::nullopt;
  handled = true;
  auto& timeline = timeline_of(act.node->inner.get());
  std::string key;
  const auto* values = nodes::member(args, "values");
  // Exactly one string is expected. Anything else leaves the key empty, and the lookup below
  // decides the outcome.
  if (values != nullptr && values->is_array() && values->as_array().size() == 1 &&
      values->as_array()[0].is_string()) {
    key = values->as_array()[0].as_string();
  }
  const auto* mark = timeline.current ? timeline.current->mark(key) : nullptr;
  if (mark == nullptr) return std::format("no mark '{}'", key);
  if (!mark->pressable) return std::format("mark '{}' is not pressable", key);
  press(timeline, static_cast<int>(timeline.current->mark_index.at(key)));
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

}  // namespace

const nodes::Kind timeline_kind{
    .name = "timeline",
    .role = "img",
    .name_prop = "label",
    .create = timeline_create,
    .update = timeline_update,
    .props_only = true,
    .agent_state = timeline_state,
    .act = timeline_act,
};

// The pointer is borrowed from the widget's state, and what it points to changes with the next
// update, so callers shouldn't keep it.
const ui::timeline::Set* timeline_current(GtkWidget* widget) {
  auto& timeline = timeline_of(widget);
  return timeline.current ? &*timeline.current : nullptr;
}
bool timeline_transitioning(GtkWidget* widget) { return timeline_of(widget).from.has_value(); }
int timeline_hovered(GtkWidget* widget) { return timeline_of(widget).hovered; }
int timeline_focused(GtkWidget* widget) { return timeline_of(widget).focused; }
bool timeline_pulsing(GtkWidget* widget) { return timeline_of(widget).pulse_tick != 0; }
// Goes through the same handler as real pointer motion, so the cursor and tip change just as they
// would under a mouse.
void timeline_point(GtkWidget* widget, double x, double y) { on_motion(widget, x, y); }
void timeline_leave(GtkWidget* widget) { clear_hover(widget, timeline_of(widget)); }

}  // namespace ravu::native::kinds
