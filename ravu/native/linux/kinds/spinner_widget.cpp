/*
 * Implements a widget that shows either a platform spinner child or a figure painted from the
 * design's glyphs. spinner_sync() picks between the two and empties the caches; a tick callback
 * then queues redraws, and each snapshot works out its phase from the frame time, so no animation
 * state is carried from frame to frame. The glyph depends on the widget's smaller side and is
 * looked up again wherever it matters. Polygons are rasterised once and then only blended at
 * changing opacity. Mapping, allocation, sync and the animation setting all go through follow(),
 * which decides whether the tick runs.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <adwaita.h>
#include <cairo.h>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/rings.hpp"
#include "ravu/native/linux/kinds/spinner.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

namespace json = platform::json;

// The least time between two redraws, in microseconds: about 62 a second at most, and about 30 for
// the pulsing dot.
constexpr std::int64_t kFrameMicros = 16'000;
constexpr std::int64_t kDotFrameMicros = 33'000;

// One polygon, its points in view box units. The texture holds it at full strength; `opacity` is
// applied when it is drawn. A fill whose colour did not parse is not the same as no fill: see
// shape_colour().
struct Shape {
  std::vector<graphene_point_t> points;
  bool has_fill = false;
  bool light_parsed = false, dark_parsed = false;
  GdkRGBA light{}, dark{};
  double opacity = 1;
  gtk::Ref<GdkTexture> texture;
};

// Everything the shape textures depend on; a difference in any of it renders them again. `renders`
// only counts those rounds and is no part of the comparison.
struct RasterKey {
  int width = 0, height = 0, device_width = 0, device_height = 0;
  bool dark = false;
  GdkRGBA colour{};
  bool valid = false;
  int renders = 0;
};

// The widget's state. A zero `tick_id` means no callback is installed, and a zero `drawn_at` lets
// the next tick redraw at once.
struct Spinner {
  GtkWidget* self = nullptr;
  GtkWidget* platform = nullptr;     // Owned child.
  GtkWidget* ring_colour = nullptr;  // Owned hidden child.
  guint tick_id = 0;
  std::int64_t drawn_at = 0;
  int redraws = 0;
  // Borrowed from the design and only ever compared. The restyle count beside it is needed because
  // a new design could place a different glyph at the same address.
  const json::Value* cached_glyph = nullptr;
  std::uint32_t cached_restyles = 0;
  std::array<double, 4> view_box{};
  double period = 1;
  double rest_opacity = 1;
  std::vector<Shape> shapes;
  RasterKey raster;
  gtk::Ref<GdkTexture> still;
  RingCache rings;
  gtk::Connection animations;

  // `self` is null until spinner_new() sets it, and then there is nothing to undo. GTK expects a
  // widget to have unparented its children by the time it is finalized.
  ~Spinner() {
    if (self == nullptr) return;
    if (tick_id != 0) gtk_widget_remove_tick_callback(self, tick_id);
    while (auto* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
  }
};

Spinner& spinner_of(GtkWidget* widget);

bool animations_on(GtkWidget* widget) {
  gboolean enabled = true;
  g_object_get(gtk_widget_get_settings(widget), "gtk-enable-animations", &enabled, nullptr);
  return enabled;
}

const json::Array* glyphs() { return style::spinner_glyphs(); }

double number(const json::Object& object, std::string_view name, double fallback) {
  return nodes::get_number(object, name, fallback);
}

// The last glyph whose "minSize" the smaller side reaches; the first when none does.
const json::Value* glyph_for(double side) {
  const auto* all = glyphs();
  if (all == nullptr) return nullptr;
  const json::Value* chosen = nullptr;
  // The search runs to the end, so the list has to be in rising order for the largest fitting
  // glyph to win: with minimums 0, 20 and 40, a side of 32 takes the second. An entry that is not
  // an object counts as minimum 0. The fallback to the front needs a list with at least one entry.
  for (const auto& glyph : *all) {
    double min = glyph.is_object() ? number(glyph.get_object(), "minSize", 0) : 0;
    if (min <= side) chosen = &glyph;
  }
  return chosen != nullptr ? chosen : &all->front();
}

bool flag(const json::Value* glyph, std::string_view name) {
  return glyph != nullptr && glyph->is_object() &&
         nodes::get_bool(glyph->get_object(), name, false);
}

enum class Figure { none, pulse, breathing, working, shapes };

// The first flag set wins, in this order. A glyph without flags counts as shapes, even a malformed
// one, for which read_glyph() leaves nothing to draw.
Figure figure_of(const json::Value* glyph) {
  if (glyph == nullptr) return Figure::none;
  if (flag(glyph, "pulseDot")) return Figure::pulse;
  if (flag(glyph, "breathingRing")) return Figure::breathing;
  if (flag(glyph, "workingRing")) return Figure::working;
  return Figure::shapes;
}

double side_of(GtkWidget* widget) {
  return std::min(gtk_widget_get_width(widget), gtk_widget_get_height(widget));
}

// With animations off the dot and the breathing ring are drawn without a phase and need no ticks.
// The other figures still fade slowly, so they go on ticking.
bool stands_still(GtkWidget* widget) {
  if (animations_on(widget)) return false;
  auto figure = figure_of(glyph_for(side_of(widget)));
  return figure == Figure::breathing || figure == Figure::pulse;
}

bool may_tick(GtkWidget* widget) {
  return gtk_widget_get_mapped(widget) && glyphs() != nullptr && !stands_still(widget);
}

gboolean spinner_step(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  auto& self = spinner_of(widget);
  auto now = gdk_frame_clock_get_frame_time(clock);
  auto spacing =
      figure_of(glyph_for(side_of(widget))) == Figure::pulse ? kDotFrameMicros : kFrameMicros;
  // Frames that come too soon are skipped. At 144 Hz a frame lasts about 6,944 µs, so two frames
  // (13,888) fall short of 16,000 and every third one draws. A remembered time later than the
  // clock's would otherwise hold up drawing until the clock caught up.
  if (self.drawn_at == 0 || self.drawn_at > now || now - self.drawn_at >= spacing) {
    self.drawn_at = now;
    ++self.redraws;
    gtk_widget_queue_draw(widget);
  }
  return G_SOURCE_CONTINUE;
}

void stop(Spinner& self) {
  if (self.tick_id == 0) return;
  gtk_widget_remove_tick_callback(self.self, self.tick_id);
  self.tick_id = 0;
}

// Brings the tick callback in line with may_tick(). It can be called at any time: the id check
// keeps a second callback from being added beside the first.
void follow(Spinner& self) {
  if (!may_tick(self.self)) {
    stop(self);
  } else if (self.tick_id == 0) {
    self.tick_id = gtk_widget_add_tick_callback(self.self, spinner_step, nullptr, nullptr);
  }
}

void drop_caches(Spinner& self) {
  self.shapes.clear();
  self.still.reset();
  self.rings = {};
  self.raster.valid = false;
}

void spinner_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                     int* natural, int* minimum_baseline, int* natural_baseline) {
  auto& self = spinner_of(widget);
  *minimum_baseline = *natural_baseline = -1;
  if (gtk_widget_get_visible(self.platform)) {
    gtk_widget_measure(self.platform, orientation, for_size, minimum, natural, nullptr, nullptr);
    return;
  }
  // Not yet allocated, the widget can judge its glyph only by the size request. GTK raises the
  // measured size to the request but never lowers it, so a dot requested at 8 pixels must measure
  // 0 here; with 16 it would grow to 16.
  int width = -1, height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  int size = 16;
  if (width >= 1 && height >= 1 && figure_of(glyph_for(std::min(width, height))) == Figure::pulse)
    size = 0;
  *minimum = *natural = size;
}

void spinner_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto& self = spinner_of(widget);
  if (gtk_widget_get_visible(self.platform)) {
    gtk_widget_allocate(self.platform, width, height, baseline, nullptr);
    return;
  }
  // A new size can select another glyph, which may tick at another pace or not at all, so the next
  // tick redraws at once and the need for ticks is judged again.
  self.drawn_at = 0;
  follow(self);
}

// The frame clock gives the same time to everything drawn in one frame. Without a clock, the time
// is 0.
double now_seconds(GtkWidget* widget) {
  auto* clock = gtk_widget_get_frame_clock(widget);
  return clock != nullptr ? static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6 : 0;
}

// Always in 0 to 1, for negative values too: -0.25 gives 0.75. The later shapes of a glyph rely on
// this when their delay exceeds the elapsed time.
double fraction(double value) { return value - std::floor(value); }

// A triangle wave between 0 and 1 with a period of 3.2 s: the reduced motion of a spinner.
double triangle(double t) {
  // At 0.8 s this gives 0.5, at 1.6 s the peak of 1, and at 2.4 s 0.5 again on the way down.
  double u = std::fmod(t / 1.6, 2.0);
  return u >= 1 ? 2 - u : u;
}

void draw_rings(Spinner& self, GtkSnapshot* snapshot, Figure figure, double side, double t,
                bool on) {
  auto* widget = self.self;
  if (side <= 0) return;
  auto w = static_cast<float>(gtk_widget_get_width(widget));
  auto h = static_cast<float>(gtk_widget_get_height(widget));
  auto s = static_cast<float>(side);
  auto rect = GRAPHENE_RECT_INIT((w - s) / 2, (h - s) / 2, s, s);
  GdkRGBA colour;
  // The hidden child is there for its style class alone: its resolved colour is the one the rings
  // are drawn in.
  gtk_widget_get_color(self.ring_colour, &colour);
  switch (figure) {
    case Figure::pulse: {
      auto diameter = static_cast<float>(std::min(side, style::metric("unread.size", 8)));
      auto centre = GRAPHENE_POINT_INIT(w / 2, h / 2);
      // With animations off, -1 is passed in place of a phase between 0 and 1, here and for the
      // breathing ring.
      pulse_dot(snapshot, centre, colour, diameter,
                on ? static_cast<float>(fraction(t / 1.4)) : -1.0F);
      return;
    }
    case Figure::breathing:
      ring_breathing(self.rings, widget, snapshot, rect, colour,
                     on ? static_cast<float>(fraction(t / 2.4)) : -1.0F);
      return;
    default: break;
  }
  if (on) {
    ring_sweep(self.rings, widget, snapshot, rect, colour, static_cast<float>(fraction(t / 1.1)));
    return;
  }
  // Reduced motion for the remaining ring: a full circle, made by a corner radius of half the
  // side, that fades between opacity 1 and 0.45 instead of turning.
  auto line = static_cast<float>(ring_width());
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &rect, s / 2);
  std::array<float, 4> widths{line, line, line, line};
  std::array<GdkRGBA, 4> colours{colour, colour, colour, colour};
  gtk_snapshot_push_opacity(snapshot, 1 - 0.55 * triangle(t));
  gtk_snapshot_append_border(snapshot, &rounded, widths.data(), colours.data());
  gtk_snapshot_pop(snapshot);
}

// Parses the glyph into the state. The cache marks are set before the early returns, so a glyph
// that cannot be used is not parsed again on every frame; its empty view box or shape list makes
// draw_shapes() return.
void read_glyph(Spinner& self, const json::Value* glyph) {
  self.still.reset();
  self.shapes.clear();
  self.rings = {};
  self.raster.valid = false;
  self.cached_glyph = glyph;
  self.cached_restyles = nodes::restyles();
  self.view_box = {};
  if (glyph == nullptr || !glyph->is_object()) return;
  const auto& object = glyph->get_object();
  if (const auto* box = nodes::member(object, "viewBox"); box != nullptr && box->is_array()) {
    for (std::size_t i = 0; i < 4 && i < box->get_array().size(); ++i)
      self.view_box[i] = nodes::number_of(box->get_array()[i]).value_or(0);
  }
  const auto* shapes = nodes::member(object, "shapes");
  if (self.view_box[2] <= 0 || self.view_box[3] <= 0 || shapes == nullptr || !shapes->is_array())
    return;
  self.period = number(object, "period", 1);
  self.rest_opacity = number(object, "restOpacity", 1);
  for (const auto& entry : shapes->get_array()) {
    if (!entry.is_object()) continue;
    const auto& source = entry.get_object();
    Shape shape;
    if (const auto* points = nodes::member(source, "points");
        points != nullptr && points->is_array()) {
      const auto& flat = points->get_array();
      // Points come as a flat list of x and y, and an odd number at the end is dropped: seven
      // numbers make three points. An entry that is not a number counts as 0.
      for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
        shape.points.push_back(
            GRAPHENE_POINT_INIT(static_cast<float>(nodes::number_of(flat[i]).value_or(0)),
                                static_cast<float>(nodes::number_of(flat[i + 1]).value_or(0))));
      }
    }
    if (const auto* fill = nodes::member(source, "fill"); fill != nullptr && fill->is_object()) {
      shape.has_fill = true;
      auto parse = [&](std::string_view scheme, GdkRGBA& out) {
        auto text = nodes::get_string(fill->get_object(), scheme);
        return text && gdk_rgba_parse(&out, std::string(*text).c_str());
      };
      shape.light_parsed = parse("light", shape.light);
      shape.dark_parsed = parse("dark", shape.dark);
    }
    shape.opacity = number(source, "opacity", 1);
    self.shapes.push_back(std::move(shape));
  }
}

// The view box fitted whole and centred in the logical size, drawn at the device size.
void apply_viewbox(cairo_t* cr, const Spinner& self, double width, double height, int pw, int ph) {
  // Cairo applies the last transform to a point first, so this reads from the bottom up. A 24 by
  // 24 box in a 32 by 16 widget at scale 2 gives g = 16 / 24 and a shift of 8 across: the point
  // (12, 12) lands at (16, 8), the middle, and at (32, 16) in device pixels.
  cairo_scale(cr, pw / width, ph / height);
  double g = std::min(width, height) / std::max(self.view_box[2], self.view_box[3]);
  cairo_translate(cr, (width - g * self.view_box[2]) / 2, (height - g * self.view_box[3]) / 2);
  cairo_scale(cr, g, g);
  cairo_translate(cr, -self.view_box[0], -self.view_box[1]);
}

// Fills the shapes (each with its colour and an alpha factor) into one premultiplied texture.
template <class Colour>
gtk::Ref<GdkTexture> rasterise(const Spinner& self, std::span<const Shape* const> shapes,
                               double width, double height, int pw, int ph, Colour colour_of) {
  // Cairo may pad its rows, so the texture below has to be given this same stride.
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw);
  std::vector<guchar> pixels(static_cast<std::size_t>(stride) * ph, 0);
  auto* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, pw, ph, stride);
  auto* cr = cairo_create(surface);
  apply_viewbox(cr, self, width, height, pw, ph);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const auto* shape : shapes) {
    auto [colour, alpha] = colour_of(*shape);
    cairo_new_path(cr);
    // Needs at least one point; both callers pass only shapes with three or more and a usable
    // colour.
    cairo_move_to(cr, shape->points[0].x, shape->points[0].y);
    for (std::size_t i = 1; i < shape->points.size(); ++i)
      cairo_line_to(cr, shape->points[i].x, shape->points[i].y);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha * alpha);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // Copies the pixels, so the texture does not depend on the buffer, which goes when this returns.
  // The surface draws straight into that buffer and therefore has to be finished with first.
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = gtk::Ref<GdkTexture>::adopt(
      gdk_memory_texture_new(pw, ph, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
  g_bytes_unref(bytes);
  return texture;
}

// Null means the shape is not drawn: it names a fill, but no readable colour for the scheme in
// force. The other scheme's colour is not borrowed. Only a shape without a fill takes the widget's
// own colour.
const GdkRGBA* shape_colour(const Shape& shape, bool dark, const GdkRGBA& own) {
  if (!shape.has_fill) return &own;
  if (dark) return shape.dark_parsed ? &shape.dark : nullptr;
  return shape.light_parsed ? &shape.light : nullptr;
}

void draw_shapes(Spinner& self, GtkSnapshot* snapshot, double t, bool on) {
  auto* widget = self.self;
  double width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  if (self.view_box[2] <= 0 || self.view_box[3] <= 0 || self.shapes.empty()) return;
  GdkRGBA own;
  gtk_widget_get_color(widget, &own);
  bool dark = style::dark();
  double scale = device_scale(widget);
  // Rounded up to whole device pixels: 17 at a scale of 1.5 is 25.5 and becomes 26. The lower
  // bound of 1 keeps the surface from being empty.
  int pw = std::max(1, static_cast<int>(std::ceil(width * scale)));
  int ph = std::max(1, static_cast<int>(std::ceil(height * scale)));
  auto& key = self.raster;
  if (!key.valid || key.width != static_cast<int>(width) ||
      key.height != static_cast<int>(height) || key.device_width != pw || key.device_height != ph ||
      key.dark != dark || !gdk_rgba_equal(&key.colour, &own)) {
    // The flattened still picture depends on the same key, so it goes too; it is made again only
    // if animations are off. Each shape's old texture is dropped before the checks, so a shape
    // skipped now cannot show an outdated one.
    self.still.reset();
    for (auto& shape : self.shapes) {
      shape.texture.reset();
      const auto* colour = shape_colour(shape, dark, own);
      if (colour == nullptr || shape.points.size() < 3) continue;
      const Shape* one[] = {&shape};
      shape.texture = rasterise(self, one, width, height, pw, ph,
                                [&](const Shape&) { return std::pair{*colour, 1.0}; });
    }
    key = {static_cast<int>(width), static_cast<int>(height), pw, ph, dark, own, true,
           key.renders + 1};
  }
  // Every texture covers the whole widget, however small its shape, so one rectangle places them
  // all.
  auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  if (!on) {
    // Reduced motion needs one picture, not one per shape: the shapes are flattened with their own
    // opacity and fade together.
    if (!self.still) {
      std::vector<const Shape*> drawable;
      for (const auto& shape : self.shapes) {
        if (shape.points.size() >= 3 && shape_colour(shape, dark, own) != nullptr)
          drawable.push_back(&shape);
      }
      self.still = rasterise(self, drawable, width, height, pw, ph, [&](const Shape& shape) {
        return std::pair{*shape_colour(shape, dark, own), shape.opacity};
      });
    }
    gtk_snapshot_push_opacity(snapshot, 1 - 0.55 * triangle(t));
    gtk_snapshot_append_texture(snapshot, self.still.get(), &bounds);
    gtk_snapshot_pop(snapshot);
    return;
  }
  double n = static_cast<double>(self.shapes.size());
  double rest = self.rest_opacity;
  for (std::size_t i = 0; i < self.shapes.size(); ++i) {
    const auto& shape = self.shapes[i];
    if (!shape.texture) continue;
    // Each shape runs the same cycle, shape i starting i/n of a period later. It rises from rest
    // to full by 0.14, falls back by 0.58 and then rests. With four shapes, a period of 1 and a
    // rest of 0.3, at t = 1.1 the first has p = 0.1 and k = 0.3 + 0.1 * 0.7 / 0.14 = 0.8, while
    // the second has p = 0.85 and rests at 0.3.
    double p = fraction(t / self.period - static_cast<double>(i) / n);
    double k = p < 0.14   ? rest + p * (1 - rest) / 0.14
               : p < 0.58 ? 1 - (p - 0.14) * (1 - rest) / 0.44
                          : rest;
    double opacity = shape.opacity * k;
    if (opacity <= 0) continue;
    // An opacity group is pushed only when it would change something; the margin below 1 absorbs
    // rounding.
    bool group = opacity < 0.999999;
    if (group) gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_append_texture(snapshot, shape.texture.get(), &bounds);
    if (group) gtk_snapshot_pop(snapshot);
  }
}

void spinner_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& self = spinner_of(widget);
  if (gtk_widget_get_visible(self.platform)) {
    gtk_widget_snapshot_child(widget, self.platform, snapshot);
    return;
  }
  double side = side_of(widget);
  const auto* glyph = glyph_for(side);
  auto figure = figure_of(glyph);
  double t = now_seconds(widget);
  bool on = animations_on(widget);
  if (figure == Figure::shapes) {
    if (side <= 0) return;
    // Parsing waits until the glyph is drawn, and happens again when a resize selects another
    // glyph or the style has changed.
    if (glyph != self.cached_glyph || nodes::restyles() != self.cached_restyles)
      read_glyph(self, glyph);
    draw_shapes(self, snapshot, t, on);
  } else if (figure != Figure::none) {
    draw_rings(self, snapshot, figure, side, t, on);
  }
}

// The base class, for chaining up from the map and unmap overrides; it has to match the parent
// given in spinner_type().
GtkWidgetClass* widget_class() { return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET)); }

void spinner_map(GtkWidget* widget) {
  // The base class marks the widget as mapped, which follow() checks, so it has to run first.
  widget_class()->map(widget);
  follow(spinner_of(widget));
}

void spinner_unmap(GtkWidget* widget) {
  widget_class()->unmap(widget);
  stop(spinner_of(widget));
}

void spinner_class_init(GtkWidgetClass* type) {
  type->measure = spinner_measure;
  type->size_allocate = spinner_allocate;
  type->snapshot = spinner_snapshot;
  type->map = spinner_map;
  type->unmap = spinner_unmap;
  gtk_widget_class_set_css_name(type, "ravu-spinner");
  gtk_widget_class_set_accessible_role(type, GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
}

GType spinner_type() {
  return gtk::widget_type<Spinner>("RavuSpinner", GTK_TYPE_WIDGET, spinner_class_init);
}

Spinner& spinner_of(GtkWidget* widget) { return gtk::state_of<Spinner>(widget); }

}  // namespace

GtkWidget* spinner_new() {
  auto* widget = GTK_WIDGET(g_object_new(spinner_type(), nullptr));
  auto& self = spinner_of(widget);
  // Set before anything else, as starting and stopping ticks and the destructor all work through
  // it.
  self.self = widget;
  self.platform = adw_spinner_new();
  gtk_accessible_update_state(GTK_ACCESSIBLE(self.platform), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_widget_set_parent(self.platform, widget);
  self.ring_colour = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(self.ring_colour, "ravu-ring-working");
  gtk_widget_set_visible(self.ring_colour, false);
  gtk_widget_set_parent(self.ring_colour, widget);
  // The connection lives in the widget's state, so the plain pointer it captures is not used after
  // the widget has gone. The redraw is asked for explicitly because a figure that now stands still
  // gets no tick to bring it.
  self.animations =
      gtk::Connection::connect(gtk_widget_get_settings(widget), "notify::gtk-enable-animations",
                               [widget](GtkSettings*, GParamSpec*) {
                                 auto& spinner = spinner_of(widget);
                                 stop(spinner);
                                 follow(spinner);
                                 gtk_widget_queue_draw(widget);
                               });
  spinner_sync(widget);
  return widget;
}

void spinner_sync(GtkWidget* widget) {
  auto& self = spinner_of(widget);
  drop_caches(self);
  // A null mark differs from every real glyph, so the next snapshot parses its glyph again.
  self.cached_glyph = nullptr;
  self.cached_restyles = 0;
  bool platform = glyphs() == nullptr;
  // The two forms measure differently, so a swap needs a new layout and not just a redraw.
  if (gtk_widget_get_visible(self.platform) != platform) {
    gtk_widget_set_visible(self.platform, platform);
    gtk_widget_queue_resize(widget);
  }
  if (!platform) self.drawn_at = 0;
  follow(self);
}

bool spinner_platform(GtkWidget* spinner) {
  return gtk_widget_get_visible(spinner_of(spinner).platform);
}

bool spinner_ticking(GtkWidget* spinner) { return spinner_of(spinner).tick_id != 0; }

}  // namespace ravu::native::kinds
