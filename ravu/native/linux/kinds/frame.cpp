/*
 * Provides two wrapper widgets and a painter. A frame insets its child and lets a painter draw it,
 * with a tick callback that queues redraws while it animates; the painter then receives the phase
 * computed at snapshot time. A whole frame shows its child only when it fits at full width. The
 * shimmer painter sweeps a soft band over the child and keeps a label's rendered texture in the
 * frame's cache slot, so that a tick need not render the text again.
 */
#include "ravu/native/linux/kinds/frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::kinds {
namespace {

// In microseconds, like the frame clock. At 120 Hz ticks come about 8,300 apart, so a throttled
// frame draws on every second one.
constexpr std::int64_t kThrottleMicros = 16'000;

// The state behind each frame widget, reached through frame_of.
struct Frame {
  FramePainter painter = nullptr;
  // Length of one animation round in microseconds; zero or less never ticks.
  std::int64_t cycle = 0;
  int inset = 0;
  bool animating = false;
  FrameRedraw redraw = FrameRedraw::every_tick;
  guint tick_id = 0;
  // Counts the redraws queued by ticks, not the ticks themselves, so throttled ticks are left out.
  int ticks = 0;
  // Zero means not started; the first phase_of call while ticking sets it.
  std::int64_t started_at = 0;
  std::int64_t drawn_at = 0;
  gtk::WeakRef<GtkWidget> data;
  std::unique_ptr<FrameCache> cache;
  gtk::Connection animations;
  // Set by frame_new; the destructor needs it to reach the widget.
  GtkWidget* self = nullptr;

  // Runs at dispose: the tick must not outlive the state, and the children go with the frame.
  ~Frame() {
    // Goes first, because the handler holds a bare widget pointer and must not run on a frame
    // being torn down.
    animations.disconnect();
    if (self == nullptr) return;
    if (tick_id != 0) gtk_widget_remove_tick_callback(self, tick_id);
    while (auto* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
  }
};

GType frame_type();

Frame& frame_of(GtkWidget* widget) { return gtk::state_of<Frame>(widget); }

void redraw(GtkWidget* widget, Frame& frame) {
  ++frame.ticks;
  gtk_widget_queue_draw(widget);
}

gboolean frame_step(GtkWidget* widget, GdkFrameClock* clock, gpointer) {
  auto& frame = frame_of(widget);
  if (clock == nullptr || frame.redraw == FrameRedraw::every_tick) {
    redraw(widget, frame);
    return G_SOURCE_CONTINUE;
  }
  auto now = gdk_frame_clock_get_frame_time(clock);
  // Draws on the first tick, after a clock that went backwards, or once the throttle interval has
  // passed.
  if (frame.drawn_at == 0 || frame.drawn_at > now || now - frame.drawn_at >= kThrottleMicros) {
    frame.drawn_at = now;
    redraw(widget, frame);
  }
  return G_SOURCE_CONTINUE;
}

void stop_ticking(GtkWidget* widget, Frame& frame) {
  if (frame.tick_id == 0) return;
  gtk_widget_remove_tick_callback(widget, frame.tick_id);
  frame.tick_id = 0;
}

// The one place that starts or stops the tick. It is called after a change to the animating flag,
// the cycle, the animation setting or the mapped state, and calling it again without a change does
// nothing.
void frame_sync(GtkWidget* widget) {
  auto& frame = frame_of(widget);
  if (frame.animating && frame.cycle > 0 && gtk::animations_enabled(widget) &&
      gtk_widget_get_mapped(widget)) {
    if (frame.tick_id != 0) return;
    // A restarted animation begins at phase 0 instead of jumping to where the clock would have put
    // it.
    frame.started_at = frame.drawn_at = 0;
    frame.tick_id = gtk_widget_add_tick_callback(widget, frame_step, nullptr, nullptr);
    gtk_widget_queue_draw(widget);
  } else if (frame.tick_id != 0) {
    frame.drawn_at = 0;
    stop_ticking(widget, frame);
    // With the tick gone, phase_of gives -1, so this last redraw lets the painter show the still
    // state.
    gtk_widget_queue_draw(widget);
  }
}

// The position within the cycle as a fraction, or -1 when nothing is animating. With a cycle of
// 2,000,000 and 2,500,000 elapsed, the remainder of 500,000 gives 0.25.
float phase_of(GtkWidget* widget, Frame& frame) {
  if (frame.tick_id == 0 || frame.cycle <= 0) return -1;
  auto* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return -1;
  auto now = gdk_frame_clock_get_frame_time(clock);
  if (frame.started_at == 0) frame.started_at = now;
  auto elapsed = std::max<std::int64_t>(now - frame.started_at, 0);
  return static_cast<float>(static_cast<double>(elapsed % frame.cycle) /
                            static_cast<double>(frame.cycle));
}

// The painter is responsible for drawing the child as well; without a painter nothing is drawn.
void frame_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& frame = frame_of(widget);
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr || frame.painter == nullptr) return;
  frame.painter(widget, child, snapshot, phase_of(widget, frame));
}

void frame_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural, int* minimum_baseline, int* natural_baseline) {
  auto& frame = frame_of(widget);
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  // A given cross size loses both insets before the child sees it, and -1 stays unconstrained.
  // With an inset of 4, a size of 100 becomes 92, and a natural size of 50 is reported as 58.
  int size = for_size < 0 ? -1 : std::max(for_size - 2 * frame.inset, 0);
  gtk_widget_measure(child, orientation, size, minimum, natural, minimum_baseline,
                     natural_baseline);
  *minimum += 2 * frame.inset;
  *natural += 2 * frame.inset;
  // Baselines count from the top, so they move by one inset only; -1 means there is none and must
  // stay -1.
  if (*minimum_baseline != -1) *minimum_baseline += frame.inset;
  if (*natural_baseline != -1) *natural_baseline += frame.inset;
}

void frame_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto& frame = frame_of(widget);
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  int inner_width = std::max(width - 2 * frame.inset, 0);
  int inner_height = std::max(height - 2 * frame.inset, 0);
  int inner_baseline = baseline == -1 ? -1 : baseline - frame.inset;
  // A null transform places the child at the origin. gtk_widget_allocate takes ownership of the
  // transform, so it is not released here.
  GskTransform* at = nullptr;
  if (frame.inset != 0) {
    auto point =
        GRAPHENE_POINT_INIT(static_cast<float>(frame.inset), static_cast<float>(frame.inset));
    at = gsk_transform_translate(nullptr, &point);
  }
  gtk_widget_allocate(child, inner_width, inner_height, inner_baseline, at);
}

GtkSizeRequestMode frame_request_mode(GtkWidget* widget) {
  auto* child = gtk_widget_get_first_child(widget);
  return child == nullptr ? GTK_SIZE_REQUEST_CONSTANT_SIZE : gtk_widget_get_request_mode(child);
}

GtkWidgetClass* frame_parent_class() {
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET));
}

// The parent's map must run first, since it sets the mapped flag that frame_sync reads.
void frame_map(GtkWidget* widget) {
  frame_parent_class()->map(widget);
  frame_sync(widget);
}

// Likewise, the parent clears the mapped flag first, so that frame_sync stops the tick.
void frame_unmap(GtkWidget* widget) {
  frame_parent_class()->unmap(widget);
  frame_sync(widget);
}

void frame_class_init(GtkWidgetClass* type) {
  type->measure = frame_measure;
  type->size_allocate = frame_allocate;
  type->get_request_mode = frame_request_mode;
  type->snapshot = frame_snapshot;
  type->map = frame_map;
  type->unmap = frame_unmap;
  gtk_widget_class_set_css_name(type, "ravu-frame");
}

GType frame_type() {
  return gtk::widget_type<Frame>("RavuUiFrame", GTK_TYPE_WIDGET, frame_class_init);
}

// State of a widget that shows its child in full or not at all, so a label is never cut off.
struct WholeFrame {
  GtkWidget* self = nullptr;
  ~WholeFrame() {
    if (self == nullptr) return;
    while (auto* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
  }
};

void whole_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                   int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  gtk_widget_measure(child, orientation, -1, minimum, natural, minimum_baseline, natural_baseline);
  // A zero minimum lets the parent make this widget narrower than its child; the natural width
  // still asks for all of it.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) *minimum = 0;
}

void whole_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  int natural = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  // A child with a natural width of 80 is shown at 80 and hidden at 79. A hidden child gets no
  // allocation.
  bool fits = width >= natural;
  gtk_widget_set_child_visible(child, fits);
  if (fits) gtk_widget_allocate(child, width, height, baseline, nullptr);
}

void whole_class_init(GtkWidgetClass* type) {
  type->measure = whole_measure;
  type->size_allocate = whole_allocate;
  gtk_widget_class_set_css_name(type, "ravu-whole");
}

GType whole_frame_type() {
  return gtk::widget_type<WholeFrame>("RavuWholeFrame", GTK_TYPE_WIDGET, whole_class_init);
}

}  // namespace

// The frame starts still, even with a cycle, until frame_animate turns it on.
GtkWidget* frame_new(GtkWidget* child, int inset, FramePainter painter, std::int64_t cycle,
                     FrameRedraw redraw) {
  auto* widget = GTK_WIDGET(g_object_new(frame_type(), nullptr));
  auto& frame = frame_of(widget);
  frame.self = widget;
  frame.painter = painter;
  frame.inset = inset;
  frame.cycle = cycle;
  frame.redraw = redraw;
  if (child != nullptr) gtk_widget_set_parent(child, widget);
  // Only a frame created with a cycle listens to the desktop's animation setting.
  if (cycle != 0) {
    frame.animations =
        gtk::Connection::connect(gtk_widget_get_settings(widget), "notify::gtk-enable-animations",
                                 [widget](GtkSettings*, GParamSpec*) { frame_sync(widget); });
  }
  return widget;
}

bool is_frame(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, frame_type());
}

void frame_set_inset(GtkWidget* frame, int inset) {
  auto& self = frame_of(frame);
  if (self.inset == inset) return;
  self.inset = inset;
  gtk_widget_queue_resize(frame);
}

// A new cycle restarts the phase, while repeating the same one leaves a running animation
// undisturbed.
void frame_animate(GtkWidget* frame, std::int64_t cycle, bool animating) {
  auto& self = frame_of(frame);
  if (self.cycle != cycle) {
    self.cycle = cycle;
    self.started_at = 0;
  }
  self.animating = animating;
  frame_sync(frame);
}

bool frame_animating(GtkWidget* frame) { return frame_of(frame).animating; }

// Tells whether the tick really runs; frame_animating only tells what was asked for, which an
// unmapped frame may not be doing.
bool frame_ticking(GtkWidget* frame) { return frame_of(frame).tick_id != 0; }

int frame_redraws(GtkWidget* frame) { return frame_of(frame).ticks; }

void frame_set_data_widget(GtkWidget* frame, GtkWidget* data) { frame_of(frame).data.set(data); }

// The painter serves as a tag for the kind of frame, so a frame with another painter gives null.
GtkWidget* frame_data_widget(GtkWidget* widget, FramePainter painter) {
  if (!is_frame(widget) || frame_of(widget).painter != painter) return nullptr;
  // The data widget is a child of the frame or of its owner, so it lives as long as the frame.
  return frame_of(widget).data.lock().get();
}

std::unique_ptr<FrameCache>& frame_cache_slot(GtkWidget* frame) { return frame_of(frame).cache; }

// Prefers the surface's scale, which can be fractional, then the widget's whole-number factor,
// then 1.
double device_scale(GtkWidget* widget) {
  double scale = 0;
  if (auto* native = gtk_widget_get_native(widget)) {
    if (auto* surface = gtk_native_get_surface(native)) scale = gdk_surface_get_scale(surface);
  }
  if (scale <= 0) scale = gtk_widget_get_scale_factor(widget);
  return scale <= 0 ? 1 : scale;
}

// Renders the child off screen at device resolution, or gives null without a renderer, a size or
// any content. The pixel size is rounded up and rect is derived from it, so texels match device
// pixels: 101 wide at scale 1.25 needs 127 pixels, and rect becomes 101.6 wide.
gtk::Ref<GdkTexture> snapshot_child_texture(GtkWidget* frame, GtkWidget* child, int width,
                                            int height, graphene_rect_t& rect, double scale) {
  auto* native = gtk_widget_get_native(frame);
  if (native == nullptr || width <= 0 || height <= 0) return nullptr;
  auto* renderer = gtk_native_get_renderer(native);
  if (renderer == nullptr) return nullptr;
  if (scale <= 0) scale = 1;
  double device_width = std::max(1.0, std::ceil(width * scale));
  double device_height = std::max(1.0, std::ceil(height * scale));
  auto* snapshot = gtk_snapshot_new();
  if (scale != 1)
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  gtk_widget_snapshot_child(frame, child, snapshot);
  auto* node = gtk_snapshot_free_to_node(snapshot);
  rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(device_width / scale),
                            static_cast<float>(device_height / scale));
  if (node == nullptr) return nullptr;
  auto viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(device_width), static_cast<float>(device_height));
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &viewport));
  gsk_render_node_unref(node);
  return texture;
}

namespace {

// A 3 × 1 texture, clear, white, clear: stretched with linear filtering it is a soft peak.
GdkTexture* bell() {
  // Made once and kept for the life of the process. The bytes are not copied, which is why the
  // pixels are static too.
  static GdkTexture* texture = [] {
    static constexpr std::array<guchar, 12> kPixels{0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
    auto* bytes = g_bytes_new_static(kPixels.data(), kPixels.size());
    auto* made = gdk_memory_texture_new(3, 1, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, 12);
    g_bytes_unref(bytes);
    return made;
  }();
  return texture;
}

// What the shimmer's texture of a label was rendered for.
struct ShimmerKey {
  int width = 0, height = 0;
  double scale = 0;
  std::uint32_t restyles = 0;
  GtkTextDirection direction = GTK_TEXT_DIR_NONE;
  GtkStateFlags flags = GTK_STATE_FLAG_NORMAL;
  GdkRGBA colour{};
  PangoLayout* layout = nullptr;
  guint serial = 0;
  bool selected = false;
  int selection_start = 0, selection_end = 0;
  std::string text;

  // Selection bounds count only while something is selected. The stored layout pointer is compared
  // but not followed; the serial catches changes made within the same layout.
  bool operator==(const ShimmerKey& other) const {
    return width == other.width && height == other.height && scale == other.scale &&
           restyles == other.restyles && direction == other.direction && flags == other.flags &&
           gdk_rgba_equal(&colour, &other.colour) && layout == other.layout &&
           serial == other.serial && selected == other.selected &&
           (!selected ||
            (selection_start == other.selection_start && selection_end == other.selection_end)) &&
           text == other.text;
  }
};

struct ShimmerCache : FrameCache {
  gtk::Ref<GdkTexture> texture;
  graphene_rect_t rect{};
  bool valid = false;
  ShimmerKey key;
  int renders = 0;

  // Frees the texture and forces a new render next time; the render count is kept.
  void drop() {
    texture.reset();
    key.text.clear();
    valid = false;
  }
};

// Finds a label that is the child itself or sits directly inside a whole frame; other children
// give null.
GtkLabel* shimmer_label(GtkWidget* child) {
  if (GTK_IS_LABEL(child)) return GTK_LABEL(child);
  if (G_TYPE_CHECK_INSTANCE_TYPE(child, whole_frame_type())) {
    auto* inner = gtk_widget_get_first_child(child);
    if (inner != nullptr && GTK_IS_LABEL(inner)) return GTK_LABEL(inner);
  }
  return nullptr;
}

ShimmerKey shimmer_key(GtkWidget* frame, GtkLabel* label, int width, int height, double scale) {
  ShimmerKey key;
  auto* widget = GTK_WIDGET(label);
  key.width = width;
  key.height = height;
  key.scale = scale;
  key.restyles = nodes::restyles();
  key.direction = gtk_widget_get_direction(frame);
  key.flags = gtk_widget_get_state_flags(widget);
  gtk_widget_get_color(widget, &key.colour);
  key.layout = gtk_label_get_layout(label);
  key.serial = key.layout != nullptr ? pango_layout_get_serial(key.layout) : 0;
  key.selected = gtk_label_get_selection_bounds(label, &key.selection_start, &key.selection_end);
  key.text = gtk_label_get_text(label);
  return key;
}

// Draws the content twice: at half opacity, then in full through the band as an alpha mask. Opaque
// content thus ranges from 0.5 outside the band to 1 at its peak.
void draw_banded(GtkSnapshot* snapshot, const graphene_rect_t& band, auto&& draw) {
  gtk_snapshot_push_opacity(snapshot, 0.5);
  draw();
  gtk_snapshot_pop(snapshot);
  // The first pop after this ends the mask, the second ends the content it applies to.
  gtk_snapshot_push_mask(snapshot, GSK_MASK_MODE_ALPHA);
  gtk_snapshot_append_scaled_texture(snapshot, bell(), GSK_SCALING_FILTER_LINEAR, &band);
  gtk_snapshot_pop(snapshot);
  draw();
  gtk_snapshot_pop(snapshot);
}

}  // namespace

void shimmer_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase) {
  if (phase < 0) {
    // The cast relies on this painter being the one that filled the frame's slot. A still frame
    // needs no texture, so it is released and the child drawn directly.
    if (auto& slot = frame_cache_slot(frame); slot) static_cast<ShimmerCache&>(*slot).drop();
    gtk_widget_snapshot_child(frame, child, snapshot);
    return;
  }
  int width = gtk_widget_get_width(frame);
  int height = gtk_widget_get_height(frame);
  if (width < 1 || height < 1) return;
  double band_width = 3.0 * height;
  // The centre starts and ends half a band outside the frame, so the loop has no visible jump. At
  // 200 by 20 the band is 60 wide and its centre runs from -30 to 230, passing 100 at phase 0.5.
  double centre = -0.5 * band_width + (width + band_width) * phase;
  if (gtk_widget_get_direction(frame) == GTK_TEXT_DIR_RTL) centre = width - centre;
  // The rectangle is half as wide again as the band because the outer sixths of the stretched
  // texture stay clear: 90 wide with 15 clear on each side leaves the 60 of the band.
  auto band = GRAPHENE_RECT_INIT(static_cast<float>(centre - 0.75 * band_width), 0,
                                 static_cast<float>(1.5 * band_width), static_cast<float>(height));
  auto* label = shimmer_label(child);
  // Other widgets have no key to tell when they change, so they are snapshotted afresh on each
  // draw.
  if (label == nullptr) {
    draw_banded(snapshot, band, [&] { gtk_widget_snapshot_child(frame, child, snapshot); });
    return;
  }
  auto& cache = frame_cache<ShimmerCache>(frame);
  // A whole frame hides a label that does not fit, so there is nothing to draw.
  if (!gtk_widget_get_child_visible(GTK_WIDGET(label))) {
    cache.drop();
    return;
  }
  double scale = device_scale(frame);
  auto key = shimmer_key(frame, label, width, height, scale);
  // If rendering fails, the old key stays, so the next draw tries again.
  if (!cache.valid || !(cache.key == key)) {
    graphene_rect_t rect;
    if (auto texture = snapshot_child_texture(frame, child, width, height, rect, scale)) {
      cache.texture = std::move(texture);
      cache.rect = rect;
      cache.key = std::move(key);
      ++cache.renders;
      cache.valid = true;
    }
  }
  if (!cache.texture) return;
  draw_banded(snapshot, band,
              [&] { gtk_snapshot_append_texture(snapshot, cache.texture.get(), &cache.rect); });
}

GtkWidget* whole_frame_new(GtkWidget* child) {
  auto* widget = GTK_WIDGET(g_object_new(whole_frame_type(), nullptr));
  // The destructor finds the child through this pointer and unparents it.
  gtk::state_of<WholeFrame>(widget).self = widget;
  if (child != nullptr) gtk_widget_set_parent(child, widget);
  return widget;
}

}  // namespace ravu::native::kinds
