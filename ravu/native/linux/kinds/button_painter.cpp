/*
 * Draws a button inside its animating frame, with a breathing glow behind it and a shimmer band
 * sweeping over it. A sync decides from the button's classes and style whether the frame animates,
 * and each draw then derives both effects from the phase it is given. The costly parts are
 * rendered once to textures in a cache on the frame, and are dropped when the size, scale, style,
 * state or text direction changes. Where a texture cannot be made, the same effect is drawn live.
 */
#include "ravu/native/linux/kinds/button_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

// The glow extends this far beyond the button on every side, blurred by half of it.
constexpr float kGlowMargin = 16;
constexpr float kGlowBlur = 8;
// The glow's opacity at the height of a breath.
constexpr float kGlowAlpha = 0.45F;
// The band's opacity along its middle line, further multiplied by the alpha of the colour.
constexpr float kBandAlpha = 0.45F;
// Of each shimmer period (an eighth of the cycle), the band sweeps during this part.
constexpr double kSweep = 0.4;

// What the painter rendered for one frame size, scale, style and button state.
struct ButtonCache : FrameCache {
  gtk::Ref<GdkTexture> glow_texture;
  // Where the glow texture goes in the frame's coordinates; it starts at a negative offset because
  // the glow reaches beyond the frame.
  graphene_rect_t glow_rect{};
  GdkRGBA glow_color{};
  gtk::Ref<GdkTexture> content_texture;
  graphene_rect_t content_rect{};
  gtk::Ref<GdkTexture> band_texture;
  GdkRGBA band_color{};
  int width = 0, height = 0;
  double scale = 0;
  // The value of nodes::restyles() when the textures were made; a different value now means they
  // may show an old style.
  std::uint32_t restyles = 0;
  GtkStateFlags state_flags = GTK_STATE_FLAG_NORMAL;
  GtkTextDirection direction = GTK_TEXT_DIR_NONE;
  bool valid = false;
  // Counts of textures rendered; empty() leaves them alone, so they add up over the cache's life.
  ButtonRenders renders;

  // Clearing `valid` makes the next effect drawn record its size, scale and state afresh.
  void empty() {
    glow_texture.reset();
    content_texture.reset();
    band_texture.reset();
    valid = false;
  }
};

// Answers null if the frame has no cache yet or one of another type, and never creates one.
ButtonCache* cache_if(GtkWidget* frame) {
  return dynamic_cast<ButtonCache*>(frame_cache_slot(frame).get());
}

// The part above the next lower integer, so 1.25 gives 0.25 and -0.25 gives 0.75.
double fraction(double value) { return value - std::floor(value); }

std::string_view state_name(GtkStateFlags flags) {
  // The order is the priority: a button that is both pressed and hovered is "pressed", and a
  // disabled one is "disabled" whatever else holds.
  if ((flags & GTK_STATE_FLAG_INSENSITIVE) != 0) return "disabled";
  if ((flags & GTK_STATE_FLAG_ACTIVE) != 0) return "pressed";
  if ((flags & GTK_STATE_FLAG_CHECKED) != 0) return "selected";
  if ((flags & GTK_STATE_FLAG_PRELIGHT) != 0) return "hover";
  if ((flags & GTK_STATE_FLAG_FOCUS_VISIBLE) != 0) return "focus";
  return "rest";
}

// Turns whatever is drawn inside into a solid shape of the colour with sixteen-fold alpha.
void push_silhouette(GtkSnapshot* snapshot, const GdkRGBA& colour) {
  graphene_matrix_t matrix;
  std::array<float, 16> values{};
  // The matrix drops the drawn red, green and blue, which the offset replaces, and multiplies
  // alpha by 16. An alpha of 0.05 becomes 0.8, and from 0.0625 up it is fully opaque. The colour's
  // own alpha is not used. The caller must pop the snapshot once.
  values[15] = 16;
  graphene_matrix_init_from_float(&matrix, values.data());
  graphene_vec4_t offset;
  graphene_vec4_init(&offset, colour.red, colour.green, colour.blue, 0);
  gtk_snapshot_push_color_matrix(snapshot, &matrix, &offset);
}

gtk::Ref<GdkTexture> render_glow(GtkWidget* frame, GtkWidget* child, int width, int height,
                                 double scale, const GdkRGBA& colour, graphene_rect_t& rect) {
  auto* native = gtk_widget_get_native(frame);
  auto* renderer = native != nullptr ? gtk_native_get_renderer(native) : nullptr;
  if (renderer == nullptr) return nullptr;
  // Sizes are rounded up to whole device pixels. A width of 101 at scale 1.25 gives 133 * 1.25 =
  // 166.25, so 167 pixels, and the rectangle below is 167 / 1.25 = 133.6 wide, which keeps one
  // texture pixel to one device pixel.
  double device_width = std::max(1.0, std::ceil((width + 2 * kGlowMargin) * scale));
  double device_height = std::max(1.0, std::ceil((height + 2 * kGlowMargin) * scale));
  auto* snapshot = gtk_snapshot_new();
  if (scale != 1) {
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  }
  auto margin = GRAPHENE_POINT_INIT(kGlowMargin, kGlowMargin);
  gtk_snapshot_translate(snapshot, &margin);
  // The blur is pushed first and so applies last: the child becomes a solid shape, and that shape
  // is then blurred.
  gtk_snapshot_push_blur(snapshot, kGlowBlur);
  push_silhouette(snapshot, colour);
  gtk_widget_snapshot_child(frame, child, snapshot);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_pop(snapshot);
  auto* node = gtk_snapshot_free_to_node(snapshot);
  // An empty snapshot yields no node, and so no texture.
  if (node == nullptr) return nullptr;
  auto viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(device_width), static_cast<float>(device_height));
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &viewport));
  gsk_render_node_unref(node);
  rect = GRAPHENE_RECT_INIT(-kGlowMargin, -kGlowMargin, static_cast<float>(device_width / scale),
                            static_cast<float>(device_height / scale));
  return texture;
}

void draw_glow(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, ButtonCache& cache,
               const GdkRGBA& colour, float phase, int width, int height, double scale) {
  // The glow breathes five times per cycle. At phase 0 the opacity is 0; at phase 0.1 the breath
  // is 0.5, the cosine is -1 and the opacity reaches 0.45.
  double breath = fraction(phase * 5.0);
  double opacity = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * breath)) * kGlowAlpha;
  // The colour is not among the values button_draw compares, so it is checked here, and only the
  // glow is rendered again.
  if (cache.glow_texture && !gdk_rgba_equal(&cache.glow_color, &colour)) cache.glow_texture.reset();
  if (!cache.glow_texture) {
    cache.glow_texture = render_glow(frame, child, width, height, scale, colour, cache.glow_rect);
    cache.glow_color = colour;
    if (cache.glow_texture) ++cache.renders.glows;
  }
  gtk_snapshot_push_opacity(snapshot, opacity);
  if (cache.glow_texture) {
    gtk_snapshot_append_texture(snapshot, cache.glow_texture.get(), &cache.glow_rect);
  } else {
    gtk_snapshot_push_blur(snapshot, kGlowBlur);
    push_silhouette(snapshot, colour);
    gtk_widget_snapshot_child(frame, child, snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
  }
  gtk_snapshot_pop(snapshot);
}

std::uint8_t channel(double value) {
  // Clamping first keeps the rounded value within 0 to 255.
  return static_cast<std::uint8_t>(std::lround(255 * std::clamp(value, 0.0, 1.0)));
}

// The band: a diagonal ridge across a strip of 2a + h by h, clear at both edges and strongest in
// the middle, leaning the way the text runs.
gtk::Ref<GdkTexture> band_texture(double half_width, int height, bool right_to_left,
                                  const GdkRGBA& colour) {
  double strip = 2 * half_width + height;
  int columns = std::max(1, static_cast<int>(std::ceil(strip)));
  int rows = std::max(1, height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns) * rows * 4, 0);
  for (int i = 0; i < rows; ++i) {
    // Rows and columns are sampled at their pixel centres, hence the half.
    double y = (i + 0.5) * height / rows;
    for (int j = 0; j < columns; ++j) {
      double x = (j + 0.5) * strip / columns;
      // `u` runs from 0 to 1 across the band. With half_width 30, height 20 and text running left
      // to right, the strip is 80 wide; the band covers x from 20 to 80 at the top edge and from 0
      // to 60 at the bottom. Right to left, the lean is mirrored.
      double u = right_to_left ? (2 * half_width - x + y) / (2 * half_width)
                               : (x + y - height) / (2 * half_width);
      if (u <= 0 || u >= 1) continue;
      // A tent shape: 0 at both edges, 0.5 at a quarter of the way and 1 in the middle.
      double t = u <= 0.5 ? 2 * u : 2 * (1 - u);
      double alpha = std::clamp(t * kBandAlpha * colour.alpha, 0.0, 1.0);
      auto* pixel = &pixels[(static_cast<std::size_t>(i) * columns + j) * 4];
      // The texture format wants blue, green, red, alpha, with the colours already multiplied by
      // alpha.
      pixel[0] = channel(colour.blue * alpha);
      pixel[1] = channel(colour.green * alpha);
      pixel[2] = channel(colour.red * alpha);
      pixel[3] = channel(alpha);
    }
  }
  // g_bytes_new copies the pixels, so the vector may go when the function returns.
  auto* bytes = g_bytes_new(pixels.data(), pixels.size());
  auto* texture = gdk_memory_texture_new(columns, rows, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes,
                                         static_cast<gsize>(columns) * 4);
  g_bytes_unref(bytes);
  return gtk::Ref<GdkTexture>::adopt(texture);
}

void draw_shimmer(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, ButtonCache& cache,
                  const GdkRGBA& colour, double sweep, int width, int height, double scale) {
  bool right_to_left = gtk_widget_get_direction(frame) == GTK_TEXT_DIR_RTL;
  double half = (width + height) / 4.0;
  // For a button of 100 by 20, half is 30 and the centre runs from -15 to 75 during the sweep.
  // Left to right, the 80-wide strip then moves from x = -80 to x = 100, so it starts and ends
  // just outside the button.
  double centre = (sweep / kSweep) * ((width + height) / 2.0 + half) - half / 2;
  if (!cache.content_texture) {
    cache.content_texture =
        snapshot_child_texture(frame, child, width, height, cache.content_rect, scale);
  }
  if (cache.band_texture && !gdk_rgba_equal(&cache.band_color, &colour)) cache.band_texture.reset();
  if (!cache.band_texture) {
    cache.band_texture = band_texture(half, height, right_to_left, colour);
    cache.band_color = colour;
    if (cache.band_texture) ++cache.renders.bands;
  }
  // What is drawn up to the first pop is the mask and what follows up to the second is the
  // content, so the band shows only where the button itself is opaque.
  gtk_snapshot_push_mask(snapshot, GSK_MASK_MODE_ALPHA);
  if (cache.content_texture && cache.band_texture) {
    gtk_snapshot_append_texture(snapshot, cache.content_texture.get(), &cache.content_rect);
    gtk_snapshot_pop(snapshot);
    double x = right_to_left ? width - 2 * centre - half : 2 * centre - half - height;
    auto band = GRAPHENE_RECT_INIT(static_cast<float>(x), 0, static_cast<float>(2 * half + height),
                                   static_cast<float>(height));
    gtk_snapshot_append_texture(snapshot, cache.band_texture.get(), &band);
  } else {
    gtk_widget_snapshot_child(frame, child, snapshot);
    gtk_snapshot_pop(snapshot);
    // The gradient runs along a diagonal and gives the same band as the texture: both start where
    // x + y is 2 * centre - half, mirrored for right to left.
    double direction = right_to_left ? -1 : 1;
    double base = right_to_left ? width : 0;
    auto start = GRAPHENE_POINT_INIT(static_cast<float>(direction * (centre - half / 2) + base),
                                     static_cast<float>(centre - half / 2));
    auto end = GRAPHENE_POINT_INIT(static_cast<float>(direction * (centre + half / 2) + base),
                                   static_cast<float>(centre + half / 2));
    GdkRGBA clear = colour, peak = colour;
    clear.alpha = 0;
    peak.alpha = kBandAlpha * colour.alpha;
    std::array<GskColorStop, 3> stops{{{0, clear}, {0.5F, peak}, {1, clear}}};
    auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops.data(),
                                        stops.size());
  }
  gtk_snapshot_pop(snapshot);
}

}  // namespace

bool button_glows(GtkWidget* button, GdkRGBA* colour) {
  auto flags = gtk_widget_get_state_flags(button);
  // A disabled button does not glow, whatever its style says.
  if (!gtk_widget_has_css_class(button, "ravu-attention") ||
      (flags & GTK_STATE_FLAG_INSENSITIVE) != 0) {
    return false;
  }
  // If the design has an "attention" component, that decides: an elevation of "none" or a missing
  // edge colour in the current state means no glow. Otherwise the glow takes the button's text
  // colour. `colour` may be null when only the answer matters.
  if (const auto* component = style::component("button", "attention")) {
    auto state = state_name(flags);
    const auto* part = nodes::member(*component, state);
    if (part != nullptr) {
      const auto* elevation = nodes::member(*part, "elevation");
      const auto* name = elevation != nullptr ? elevation->if_string() : nullptr;
      if (name != nullptr && *name == "none") return false;
    }
    auto edge = style::component_rgba(component, state, "edge");
    if (!edge) return false;
    if (colour != nullptr) *colour = *edge;
    return true;
  }
  if (colour != nullptr) gtk_widget_get_color(button, colour);
  return true;
}

void button_frame_sync(GtkWidget* frame, GtkWidget* button) {
  // The button may look different now, so textures of its former look are dropped before the
  // animation is switched on or off.
  if (auto* cache = cache_if(frame)) cache->empty();
  frame_animate(frame, kButtonCycle,
                gtk_widget_has_css_class(button, "ravu-shimmer") || button_glows(button, nullptr));
}

ButtonRenders button_renders(GtkWidget* frame) {
  auto* cache = cache_if(frame);
  return cache != nullptr ? cache->renders : ButtonRenders{};
}

void button_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase) {
  // A negative phase means no animation: the textures are released and the child is drawn alone.
  if (phase < 0) {
    if (auto* cache = cache_if(frame)) cache->empty();
    gtk_widget_snapshot_child(frame, child, snapshot);
    return;
  }
  int width = gtk_widget_get_width(frame);
  int height = gtk_widget_get_height(frame);
  GdkRGBA colour;
  gtk_widget_get_color(child, &colour);
  GdkRGBA glow = colour;
  bool glowing = width >= 1 && height >= 1 && button_glows(child, &glow);
  // There are eight shimmer periods per cycle. Phase 0.025 gives 0.2, the middle of a sweep; phase
  // 0.06 gives 0.48, which is past kSweep, so the band rests.
  double sweep = fraction(phase * 8.0);
  bool shimmering = width >= 1 && height >= 1 && gtk_widget_has_css_class(child, "ravu-shimmer") &&
                    sweep < kSweep;
  if (!glowing && !shimmering) {
    gtk_widget_snapshot_child(frame, child, snapshot);
    return;
  }
  // The cache is first created here, so a frame that never shows an effect has none.
  auto& cache = frame_cache<ButtonCache>(frame);
  double scale = device_scale(frame);
  auto flags = gtk_widget_get_state_flags(child);
  auto direction = gtk_widget_get_direction(frame);
  if (!cache.valid || cache.width != width || cache.height != height || cache.scale != scale ||
      cache.restyles != nodes::restyles() || cache.state_flags != flags ||
      cache.direction != direction) {
    cache.empty();
    cache.width = width;
    cache.height = height;
    cache.scale = scale;
    cache.restyles = nodes::restyles();
    cache.state_flags = flags;
    cache.direction = direction;
    cache.valid = true;
  }
  // The order sets the layers: the glow lies behind the button and the shimmer on top of it.
  if (glowing) draw_glow(frame, child, snapshot, cache, glow, phase, width, height, scale);
  gtk_widget_snapshot_child(frame, child, snapshot);
  if (shimmering) draw_shimmer(frame, child, snapshot, cache, colour, sweep, width, height, scale);
}

}  // namespace ravu::native::kinds
