/*
 * Renders each ring on the CPU into a texture sized in device pixels, keeps it in the caller's
 * RingCache and composites it on later calls. A ring call works out the device size, compares it
 * and the colour with the cached entry, renders again on a mismatch, and applies the phase only as
 * a rotation or an opacity. An animation at constant size and colour therefore redraws no pixels.
 * The dot has no texture and is built from a clip and a colour fill on each call.
 */
#include "ravu/native/linux/kinds/rings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <cairo.h>

#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

struct DeviceSize {
  int width = 1, height = 1;
  float line_width = 0;
};

DeviceSize device_size(GtkWidget* widget, const graphene_rect_t& rect) {
  double scale = device_scale(widget);
  // Rounding up keeps a fractional size from losing its last pixel: 20.5 units at scale 1.5 are
  // 30.75, so 31 pixels. The floor of 1 gives an empty rect a valid texture size.
  return {std::max(1, static_cast<int>(std::ceil(rect.size.width * scale))),
          std::max(1, static_cast<int>(std::ceil(rect.size.height * scale))),
          static_cast<float>(scale * ring_width())};
}

// The phase is not part of the comparison, because it never changes the pixels. An entry without a
// texture, as in a new cache, is never fresh.
bool fresh(const RingTexture& cached, const DeviceSize& size, const GdkRGBA& colour) {
  return cached.texture && cached.width == size.width && cached.height == size.height &&
         std::abs(cached.line_width - size.line_width) <= 0.0001F &&
         gdk_rgba_equal(&cached.colour, &colour);
}

void store(RingTexture& cached, gtk::Ref<GdkTexture> texture, const DeviceSize& size,
           const GdkRGBA& colour) {
  cached.texture = std::move(texture);
  cached.width = size.width;
  cached.height = size.height;
  cached.line_width = size.line_width;
  cached.colour = colour;
}

gtk::Ref<GdkTexture> memory_texture(std::vector<guchar> pixels, int width, int height) {
  // g_bytes_new copies the pixels, so the vector may die on return. The texture holds its own
  // reference to the bytes, which is why the local one is dropped.
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = gtk::Ref<GdkTexture>::adopt(gdk_memory_texture_new(
      width, height, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, static_cast<gsize>(width) * 4));
  g_bytes_unref(bytes);
  return texture;
}

guchar channel(double value) {
  return static_cast<guchar>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

gtk::Ref<GdkTexture> sweep_texture(const DeviceSize& size, const GdkRGBA& colour) {
  std::vector<guchar> pixels(static_cast<std::size_t>(size.width) * size.height * 4, 0);
  double outer = std::min(size.width, size.height) * 0.5;
  double inner = std::max(outer - size.line_width, 0.0);
  for (int row = 0; row < size.height; ++row) {
    for (int column = 0; column < size.width; ++column) {
      double dx = column + 0.5 - size.width / 2.0;
      double dy = row + 0.5 - size.height / 2.0;
      double dist = std::hypot(dx, dy);
      // A ramp one pixel wide smooths the outer edge: coverage is 1 half a pixel inside it, 0.5 on
      // it and 0 half a pixel outside. The next lines do the same at the inner edge.
      double coverage = std::clamp(outer - dist + 0.5, 0.0, 1.0);
      double inside = dist - inner + 0.5;
      if (inside <= 1) coverage *= std::clamp(inside, 0.0, 1.0);
      if (coverage <= 0) continue;
      // With y growing downwards, these arguments measure clockwise from the top: a pixel straight
      // to the right gives 0.25, one to the left gives -0.25 and becomes 0.75.
      double turn = std::atan2(dx, -dy) / (2 * std::numbers::pi);
      if (turn < 0) turn += 1;
      double alpha =
          turn <= 0.25 ? 0 : std::clamp((turn - 0.25) / 0.75 * colour.alpha * coverage, 0.0, 1.0);
      auto* at = &pixels[(static_cast<std::size_t>(row) * size.width + column) * 4];
      // The format wants blue first and colours already multiplied by alpha.
      at[0] = channel(colour.blue * alpha);
      at[1] = channel(colour.green * alpha);
      at[2] = channel(colour.red * alpha);
      at[3] = channel(alpha);
    }
  }
  return memory_texture(std::move(pixels), size.width, size.height);
}

gtk::Ref<GdkTexture> breathing_texture(const DeviceSize& size, const GdkRGBA& colour) {
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size.width);
  std::vector<guchar> pixels(static_cast<std::size_t>(stride) * size.height, 0);
  auto* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                      size.width, size.height, stride);
  auto* cr = cairo_create(surface);
  // Cairo centres a stroke on its path, so half the line width is taken off: 40 pixels with a line
  // of 4 give radius 18 and an outer edge at 20.
  double radius = (std::min(size.width, size.height) - size.line_width) * 0.5;
  double cx = size.width / 2.0, cy = size.height / 2.0;
  cairo_set_line_width(cr, size.line_width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 0.2 * colour.alpha);
  cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  constexpr double kDegree = std::numbers::pi / 180;
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
  // Cairo counts angles from the right, clockwise here, so -90 is the top. The stroke before has
  // cleared the path, so no line joins the circle to this arc.
  cairo_arc(cr, cx, cy, radius, -90 * kDegree, 40 * kDegree);
  cairo_stroke(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the pixels before they are copied. The surface only borrows the
  // vector, so it is destroyed while the vector still lives.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto texture = gtk::Ref<GdkTexture>::adopt(gdk_memory_texture_new(
      size.width, size.height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace

double ring_width() { return style::metric("avatar.ring-width", 2); }

void ring_sweep(RingCache& cache, GtkWidget* widget, GtkSnapshot* snapshot,
                const graphene_rect_t& rect, const GdkRGBA& colour, float phase) {
  auto size = device_size(widget, rect);
  if (!fresh(cache.sweep, size, colour))
    store(cache.sweep, sweep_texture(size, colour), size, colour);
  float angle = std::max(phase, 0.0F) * 360.0F;
  gtk_snapshot_save(snapshot);
  if (angle != 0) {
    auto centre = GRAPHENE_POINT_INIT(rect.origin.x + rect.size.width / 2,
                                      rect.origin.y + rect.size.height / 2);
    // Rotation turns about the origin, so the centre is moved there first and moved back
    // afterwards.
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_rotate(snapshot, angle);
    auto back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    gtk_snapshot_translate(snapshot, &back);
  }
  gtk_snapshot_append_texture(snapshot, cache.sweep.texture.get(), &rect);
  gtk_snapshot_restore(snapshot);
}

void ring_breathing(RingCache& cache, GtkWidget* widget, GtkSnapshot* snapshot,
                    const graphene_rect_t& rect, const GdkRGBA& colour, float phase) {
  auto size = device_size(widget, rect);
  // From this width on, the stroke's radius would be zero or negative, so nothing is drawn.
  if (size.line_width >= std::min(size.width, size.height)) return;
  if (!fresh(cache.breathing, size, colour))
    store(cache.breathing, breathing_texture(size, colour), size, colour);
  // The cosine eases both ends: phase 0 gives 0.6, 0.25 gives 0.8 and 0.5 gives 1.
  double opacity = phase < 0 ? 1 : 0.6 + 0.4 * 0.5 * (1 - std::cos(2 * std::numbers::pi * phase));
  bool group = opacity < 0.999999;
  if (group) gtk_snapshot_push_opacity(snapshot, opacity);
  gtk_snapshot_append_texture(snapshot, cache.breathing.texture.get(), &rect);
  if (group) gtk_snapshot_pop(snapshot);
}

void pulse_dot(GtkSnapshot* snapshot, const graphene_point_t& centre, const GdkRGBA& colour,
               float diameter, float phase) {
  double scale = 1, fade = 1;
  if (phase >= 0) {
    // Rises to 1 at mid-cycle and falls back: 0.25 and 0.75 both give 0.5.
    double t = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    double e = style::motion_ease_in_out(t);
    scale = 1 - 0.25 * e;
    fade = 1 - 0.55 * e;
  }
  auto radius = static_cast<float>(diameter * 0.5 * scale);
  if (radius <= 0) return;
  auto bounds = GRAPHENE_RECT_INIT(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
  GskRoundedRect circle;
  gsk_rounded_rect_init_from_rect(&circle, &bounds, radius);
  auto tinted = colour;
  tinted.alpha = static_cast<float>(colour.alpha * fade);
  gtk_snapshot_push_rounded_clip(snapshot, &circle);
  gtk_snapshot_append_color(snapshot, &tinted, &bounds);
  gtk_snapshot_pop(snapshot);
}

}  // namespace ravu::native::kinds
