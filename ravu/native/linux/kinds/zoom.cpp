/*
 * Animates the change from one page of a column to the next by drawing captured textures in place
 * of the live content. zoom_install moves the content box into a custom widget, and zoom_update
 * notices a new page and has page_changed capture the page being left. From then on a held
 * old-page texture marks a running transition: the tick callback asks for frames and ends it,
 * while zoom_snapshot sets the start time on its first frame, captures the new page on the next
 * and mixes the two. Layout, unmapping and further page changes act on the same Zoom state, so a
 * captured page must stay paired with the marks and body rectangle measured for it.
 */
#include "ravu/native/linux/kinds/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr const char* kZoomKey = "ravu-zoom";
constexpr double kZoomMicroseconds = 240'000;
// Must stay the sum of the two fades below, 75,000 + 150,000 = 225,000: zoom_step ends the
// transition by this total, while draw_through splits it by the parts.
constexpr double kThroughMicroseconds = 225'000;
constexpr double kFadeOutMicroseconds = 75'000;
constexpr double kFadeInMicroseconds = 150'000;

struct RenderNodeFree {
  void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
};
using RenderNode = std::unique_ptr<GskRenderNode, RenderNodeFree>;

// An element tagged with a glide name, where it sits in the zoom widget.
struct Mark {
  std::string name;
  graphene_rect_t bounds;
};

// One captured page: its render node, the same rendered, and its size.
struct Page {
  RenderNode node;
  gtk::Ref<GdkTexture> texture;
  float width = 0, height = 0;
};

// The state of one zoom widget. A set old_page.texture means a transition is running; without it
// the live child is drawn. new_page stays empty until the second frame of a transition and is
// filled again after a relayout.
struct Zoom {
  GtkWidget* child = nullptr;
  std::weak_ptr<Node> node;
  // Set once the live child has been drawn and cleared on unmap. page_changed swaps plainly while
  // it is false, since the user has not yet seen a page to leave.
  bool painted = false;
  std::vector<Mark> marks;
  // Set by each allocation. During a transition it makes the next snapshot measure the marks again
  // and drop the captured new page.
  bool marks_stale = true;
  Page old_page, new_page;
  std::vector<Mark> old_marks;
  gtk::Ref<GdkTexture> warm;
  std::optional<std::string> page;
  bool out = false, reduced = false, through = false;
  // Zero means not begun. start_time is set by the first drawn frame, fallback_start by the first
  // tick that finds neither set, so that a transition which is never drawn still ends.
  gint64 start_time = 0, fallback_start = 0;
  gtk::Tick tick;
  bool ticking = false;
  graphene_rect_t old_body{};

  // GTK needs a child to be unparented before its parent is finalised; zoom_install made this link
  // by hand, so it is undone by hand.
  ~Zoom() {
    if (child != nullptr) gtk_widget_unparent(child);
  }
};

GType zoom_type();

// Null for a null widget or one of another type, which lets zoom_warm try every widget of a tree.
Zoom* zoom_state(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, zoom_type())
             ? &gtk::state_of<Zoom>(widget)
             : nullptr;
}

graphene_rect_t whole(GtkWidget* zoom) {
  return GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(zoom)),
                            static_cast<float>(gtk_widget_get_height(zoom)));
}

// The "match" that picks the column's page: one among its children, else one found level by level
// below the children that grow, lay out nothing of their own, or keep their content.
Node* find_match(Node& column) {
  std::vector<Node*> level;
  for (auto& child : column.children) level.push_back(child.get());
  // Goes breadth first: a whole level is checked before anything below it, so a "match" directly
  // in the column wins over one nested in an earlier sibling.
  while (!level.empty()) {
    for (auto* node : level) {
      if (node->kind_name == "match") return node;
    }
    std::vector<Node*> next;
    for (auto* node : level) {
      if (nodes::grow_weight(*node) > 0 || node->kind->create == nullptr || nodes::is_kept(*node)) {
        for (auto& child : node->children) next.push_back(child.get());
      }
    }
    level = std::move(next);
  }
  return nullptr;
}

// Grows `body` by the bounds of the mounted children. A child with no widget of its own is looked
// through to its children; one with a widget counts as a whole and is not entered. `body` stays
// empty when nothing is visible.
void unite_shown(Node& node, GtkWidget* zoom, std::optional<graphene_rect_t>& body) {
  for (auto& child : node.children) {
    if (!child->mounted) continue;
    auto* outer = child->outer.get();
    if (outer == nullptr) {
      unite_shown(*child, zoom, body);
      continue;
    }
    graphene_rect_t bounds;
    if (!gtk_widget_get_mapped(outer) || !gtk_widget_compute_bounds(outer, zoom, &bounds) ||
        bounds.size.width <= 0 || bounds.size.height <= 0) {
      continue;
    }
    if (body) {
      graphene_rect_union(&*body, &bounds, &*body);
    } else {
      body = bounds;
    }
  }
}

graphene_rect_t body_or_whole(GtkWidget* zoom) { return zoom_body(zoom).value_or(whole(zoom)); }

// Collects marks depth first, also below an element that is itself marked. Names may repeat in the
// result; the pairing in zoom_snapshot then takes the first match on the target side.
void find_marks(GtkWidget* zoom, GtkWidget* widget, std::vector<Mark>& out) {
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_mapped(child)) continue;
    if (const auto* name =
            static_cast<const char*>(g_object_get_data(G_OBJECT(child), "ravu-glide"))) {
      graphene_rect_t bounds;
      // Marks without height are left out because draw_glide divides by the height.
      if (gtk_widget_compute_bounds(child, zoom, &bounds) && bounds.size.height > 0) {
        out.push_back({name, bounds});
      }
    }
    find_marks(zoom, child, out);
  }
}

void refill_marks(GtkWidget* zoom, Zoom& self) {
  self.marks.clear();
  if (self.child != nullptr && gtk_widget_get_mapped(self.child)) {
    find_marks(zoom, self.child, self.marks);
  }
}

// Renders the node with the window's renderer at the surface's scale.
gtk::Ref<GdkTexture> render(GtkWidget* zoom, GskRenderNode* node) {
  auto* native = gtk_widget_get_native(zoom);
  auto* renderer = native != nullptr ? gtk_native_get_renderer(native) : nullptr;
  auto* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  // The empty result reaches page_changed as a page without texture, which turns the transition
  // into a plain swap.
  if (renderer == nullptr || node == nullptr) return {};
  double scale = surface != nullptr ? gdk_surface_get_scale(surface) : 1;
  auto* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  gtk_snapshot_append_node(snapshot, node);
  RenderNode scaled(gtk_snapshot_free_to_node(snapshot));
  if (!scaled) return {};
  // The viewport is in device pixels, rounded up so that no edge is lost: a width of 401 at scale
  // 1.5 gives 601.5, so 602. The drawing functions later lay the texture out over the page's
  // unscaled width and height.
  auto viewport =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(std::ceil(gtk_widget_get_width(zoom) * scale)),
                         static_cast<float>(std::ceil(gtk_widget_get_height(zoom) * scale)));
  return gtk::Ref<GdkTexture>::adopt(
      gsk_renderer_render_texture(renderer, scaled.get(), &viewport));
}

// The page on screen now, as the zoom widget's child draws it.
Page capture(GtkWidget* zoom, Zoom& self) {
  Page page;
  int width = gtk_widget_get_width(zoom), height = gtk_widget_get_height(zoom);
  if (self.child == nullptr || width <= 0 || height <= 0) return page;
  auto* snapshot = gtk_snapshot_new();
  // Draws the live child directly, not through zoom_snapshot, so a running transition never ends
  // up inside the capture.
  gtk_widget_snapshot_child(zoom, self.child, snapshot);
  page.node.reset(gtk_snapshot_free_to_node(snapshot));
  if (!page.node) {
    // Nothing drawn is still a page: an empty one.
    auto* empty = gtk_snapshot_new();
    auto all = whole(zoom);
    GdkRGBA clear{0, 0, 0, 0};
    gtk_snapshot_append_color(empty, &clear, &all);
    page.node.reset(gtk_snapshot_free_to_node(empty));
  }
  page.texture = render(zoom, page.node.get());
  page.width = static_cast<float>(width);
  page.height = static_cast<float>(height);
  return page;
}

// Clearing old_page is what ends the transition for zoom_snapshot. The direction flags, the
// current marks and a waiting warm texture are kept.
void release_pages(Zoom& self) {
  self.old_page = {};
  self.new_page = {};
  self.old_marks.clear();
  self.start_time = self.fallback_start = 0;
}

// Ends a transition from outside the tick. zoom_step resets the same state itself but finishes by
// returning false instead of cancelling the tick it is running in.
void stop(GtkWidget* zoom, Zoom& self) {
  self.tick.cancel();
  self.ticking = false;
  release_pages(self);
  gtk_widget_queue_draw(zoom);
}

// Asks for a redraw on each frame until the time is up, then frees the textures and redraws the
// live child. For a zoom begun at 1,000,000, a frame at 1,239,999 goes on and one at 1,240,000
// ends it. Unmapping or switching animations off ends it early.
bool zoom_step(GtkWidget* zoom, GdkFrameClock* clock) {
  auto& self = gtk::state_of<Zoom>(zoom);
  auto now = gdk_frame_clock_get_frame_time(clock);
  if (self.start_time == 0 && self.fallback_start == 0) self.fallback_start = now;
  auto from = self.start_time != 0 ? self.start_time : self.fallback_start;
  double length = self.through ? kThroughMicroseconds : kZoomMicroseconds;
  if (gtk::animations_enabled(zoom) && gtk_widget_get_mapped(zoom) &&
      static_cast<double>(now - from) < length) {
    gtk_widget_queue_draw(zoom);
    return true;
  }
  self.ticking = false;
  release_pages(self);
  gtk_widget_queue_draw(zoom);
  return false;
}

void start_tick(GtkWidget* zoom, Zoom& self) {
  // A transition that replaces a running one keeps the existing tick; page_changed calls
  // release_pages in that case, which leaves `ticking` alone.
  if (self.ticking) return;
  self.ticking = true;
  self.tick = gtk::Tick::add(zoom, [zoom](GdkFrameClock* clock) { return zoom_step(zoom, clock); });
}

gint64 frame_time(GtkWidget* zoom) {
  auto* clock = gtk_widget_get_frame_clock(zoom);
  // Frame times and g_get_monotonic_time share one time base, so either value can be compared with
  // start_time.
  return clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
}

// Whole pixels covering the rectangle.
cairo_rectangle_int_t cover(const graphene_rect_t& rect) {
  int x = static_cast<int>(std::floor(rect.origin.x));
  int y = static_cast<int>(std::floor(rect.origin.y));
  int right = static_cast<int>(std::ceil(rect.origin.x + rect.size.width));
  int bottom = static_cast<int>(std::ceil(rect.origin.y + rect.size.height));
  return {x, y, right - x, bottom - y};
}

// Points into the mark vectors, so it is valid only while those are unchanged; zoom_snapshot
// builds the pairs anew for each frame.
struct Pair {
  const Mark* from;
  const Mark* to;
};

enum class Side { from, to };

// The texture, moved down by `offset` and under the opacity, inside `rect` (or outside it), with
// the marks of the pairs on one side cut out.
void draw_page(GtkSnapshot* snapshot, GdkTexture* texture, const std::vector<Pair>& pairs,
               Side side, const graphene_rect_t& rect, bool outside, float width, float height,
               float offset, double opacity) {
  if (texture == nullptr) return;
  cairo_rectangle_int_t all{0, 0, static_cast<int>(std::ceil(width)),
                            static_cast<int>(std::ceil(height))};
  // The rectangles of a region do not overlap, so each part of the texture is drawn once even
  // where holes touch or overlap, and nothing is blended twice.
  auto* region = cairo_region_create_rectangle(&all);
  if (outside) {
    auto hole = cover(rect);
    cairo_region_subtract_rectangle(region, &hole);
  }
  for (const auto& pair : pairs) {
    auto hole = cover((side == Side::from ? pair.from : pair.to)->bounds);
    cairo_region_subtract_rectangle(region, &hole);
  }
  // Pushed before the translation, so the clip stays in place while the page slides beneath it.
  // The holes for the marks lie in texture coordinates and move with the page.
  if (!outside) gtk_snapshot_push_clip(snapshot, &rect);
  gtk_snapshot_save(snapshot);
  auto shift = GRAPHENE_POINT_INIT(0, offset);
  gtk_snapshot_translate(snapshot, &shift);
  gtk_snapshot_push_opacity(snapshot, opacity);
  auto bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
  // Each remaining rectangle clips the same full-size texture, which keeps all the parts aligned.
  // The opacity pushed above covers them as one group.
  for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
    cairo_rectangle_int_t part;
    cairo_region_get_rectangle(region, i, &part);
    auto clip = GRAPHENE_RECT_INIT(static_cast<float>(part.x), static_cast<float>(part.y),
                                   static_cast<float>(part.width), static_cast<float>(part.height));
    gtk_snapshot_push_clip(snapshot, &clip);
    gtk_snapshot_append_texture(snapshot, texture, &bounds);
    gtk_snapshot_pop(snapshot);
  }
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
  if (!outside) gtk_snapshot_pop(snapshot);
  cairo_region_destroy(region);
}

// The mark's part of the texture, drawn at `point` scaled to `height`.
void draw_glide(GtkSnapshot* snapshot, GdkTexture* texture, const graphene_rect_t& mark,
                graphene_point_t point, float height, float width_all, float height_all,
                double opacity) {
  if (texture == nullptr || mark.size.height <= 0) return;
  // One factor for both axes keeps the proportions: a mark 20 high drawn at height 30 grows by
  // 1.5, and its width follows.
  float s = height / mark.size.height;
  gtk_snapshot_save(snapshot);
  gtk_snapshot_translate(snapshot, &point);
  gtk_snapshot_scale(snapshot, s, s);
  auto back = GRAPHENE_POINT_INIT(-mark.origin.x, -mark.origin.y);
  // Moves the mark's corner to the origin before the scale applies, so that this corner lands
  // exactly on `point`.
  gtk_snapshot_translate(snapshot, &back);
  gtk_snapshot_push_opacity(snapshot, opacity);
  gtk_snapshot_push_clip(snapshot, &mark);
  auto bounds = GRAPHENE_RECT_INIT(0, 0, width_all, height_all);
  gtk_snapshot_append_texture(snapshot, texture, &bounds);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
}

void draw_texture(GtkSnapshot* snapshot, const Page& page, double opacity, float offset) {
  if (!page.texture) return;
  gtk_snapshot_save(snapshot);
  auto shift = GRAPHENE_POINT_INIT(0, offset);
  gtk_snapshot_translate(snapshot, &shift);
  gtk_snapshot_push_opacity(snapshot, opacity);
  auto bounds = GRAPHENE_RECT_INIT(0, 0, page.width, page.height);
  gtk_snapshot_append_texture(snapshot, page.texture.get(), &bounds);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
}

double cubic_out(double t) { return 1 - std::pow(1 - t, 3); }

// The sequential crossfade at `time`: the old page fades out, then the new one fades in, rising.
void draw_through(Zoom& self, GtkSnapshot* snapshot, gint64 time) {
  // Held at zero because the first frame takes start_time from the monotonic clock, which can be
  // ahead of the frame time passed in later.
  double e = std::max<double>(0, static_cast<double>(time - self.start_time));
  if (e < kFadeOutMicroseconds) {
    draw_texture(snapshot, self.old_page, 1 - style::motion_ease_in_out(e / kFadeOutMicroseconds),
                 0);
    return;
  }
  // At 150,000 microseconds q is 0.5 and the cubic curve gives 0.875, so the new page is drawn at
  // that opacity, 0.75 pixels below its place. At exactly 75,000 it starts at opacity 0 and 6
  // pixels.
  double q = (e - kFadeOutMicroseconds) / kFadeInMicroseconds;
  if (q > 1) {
    draw_texture(snapshot, self.new_page, 1, 0);
    return;
  }
  double f = cubic_out(q);
  draw_texture(snapshot, self.new_page, f, self.reduced ? 0 : static_cast<float>((1 - f) * 6));
}

void draw_warm(GtkWidget* zoom, Zoom& self, GtkSnapshot* snapshot) {
  auto all = whole(zoom);
  float width = all.size.width, height = all.size.height;
  gtk_snapshot_push_clip(snapshot, &all);
  // An invented mark, paired with itself, sends the texture through both the cut-out drawing and
  // the scaled glide. The tiny opacity is above zero so that the drawing is not skipped as
  // invisible.
  Mark made_up{"", GRAPHENE_RECT_INIT(width / 4, height / 4, width / 8, 13.5f)};
  std::vector<Pair> pairs{{&made_up, &made_up}};
  constexpr double kUnseen = 1.0 / 1024;
  draw_page(snapshot, self.warm.get(), pairs, Side::from, all, false, width, height, 0.5f, kUnseen);
  draw_glide(snapshot, self.warm.get(), made_up.bounds, GRAPHENE_POINT_INIT(width / 3, height / 3),
             17.25f, width, height, kUnseen);
  gtk_snapshot_pop(snapshot);
  // Dropped after a single use, so the next snapshot draws the live child alone.
  self.warm.reset();
}

void zoom_snapshot(GtkWidget* zoom, GtkSnapshot* snapshot) {
  auto& self = gtk::state_of<Zoom>(zoom);
  // No transition: the live child is drawn. The marks are not measured here, because page_changed
  // measures them itself when it needs them.
  if (!self.old_page.texture) {
    self.marks_stale = false;
    self.painted = true;
    if (self.child != nullptr) gtk_widget_snapshot_child(zoom, self.child, snapshot);
    if (self.warm) draw_warm(zoom, self, snapshot);
    return;
  }
  bool stale = self.marks_stale;
  if (stale) {
    self.marks_stale = false;
    refill_marks(zoom, self);
  }
  auto now = frame_time(zoom);
  // The first frame shows the old page and starts the clock; the new page is captured by a later
  // snapshot. A "through" also requests an allocation, which marks the marks stale again.
  if (self.start_time == 0) {
    if (self.through) {
      self.start_time = g_get_monotonic_time();
      gtk_widget_queue_allocate(zoom);
      draw_through(self, snapshot, self.start_time);
    } else {
      self.start_time = now;
      gtk_snapshot_append_node(snapshot, self.old_page.node.get());
    }
    return;
  }
  // A relayout during the transition makes the captured new page out of date, so it is taken
  // again; otherwise one capture serves all later frames. The old page cannot be retaken and stays
  // as it is.
  if (self.new_page.node && stale) self.new_page = {};
  if (!self.new_page.node) self.new_page = capture(zoom, self);
  double p = style::motion_ease_in_out(
      std::clamp(static_cast<double>(now - self.start_time) / kZoomMicroseconds, 0.0, 1.0));
  auto all = whole(zoom);
  float width = all.size.width, height = all.size.height;
  gtk_snapshot_push_clip(snapshot, &all);
  if (self.through) {
    draw_through(self, snapshot, now);
  } else {
    auto new_body = body_or_whole(zoom);
    auto* old_texture = self.old_page.texture.get();
    auto* new_texture = self.new_page.texture.get();
    if (self.reduced) {
      if (1 - p > 0) {
        draw_page(snapshot, old_texture, {}, Side::from, self.old_body, false, width, height, 0,
                  1 - p);
      }
      if (p > 0)
        draw_page(snapshot, new_texture, {}, Side::to, new_body, false, width, height, 0, p);
      draw_page(snapshot, new_texture, {}, Side::to, new_body, true, width, height, 0, 1);
    } else {
      // "out" is "in" with the pages exchanged and time reversed. At p 0.25 an "out" has q 0.75:
      // the new page, in the from role, has opacity 0.25 and sits 6 pixels low, while the old one
      // has opacity 0.75.
      auto* from_texture = self.out ? new_texture : old_texture;
      auto* to_texture = self.out ? old_texture : new_texture;
      const auto& from_marks = self.out ? self.marks : self.old_marks;
      const auto& to_marks = self.out ? self.old_marks : self.marks;
      const auto& from_body = self.out ? new_body : self.old_body;
      const auto& to_body = self.out ? self.old_body : new_body;
      double q = self.out ? 1 - p : p;
      std::vector<Pair> pairs;
      for (const auto& from : from_marks) {
        // A mark without a partner of the same name gets no pair, so it is not cut out and simply
        // fades with its page.
        auto found = std::ranges::find(to_marks, from.name, &Mark::name);
        if (found != to_marks.end()) pairs.push_back({&from, &*found});
      }
      draw_page(snapshot, from_texture, pairs, Side::from, from_body, false, width, height,
                static_cast<float>(8 * q), 1 - q);
      if (q > 0) {
        draw_page(snapshot, to_texture, pairs, Side::to, to_body, false, width, height, 0, q);
      }
      // Outside the new body the new page shows at full opacity from this first mixed frame on, in
      // both directions.
      draw_page(snapshot, new_texture, {}, Side::to, new_body, true, width, height, 0, 1);
      for (const auto& pair : pairs) {
        const auto& a = pair.from->bounds;
        const auto& b = pair.to->bounds;
        auto point =
            GRAPHENE_POINT_INIT(static_cast<float>(a.origin.x + (b.origin.x - a.origin.x) * q),
                                static_cast<float>(a.origin.y + (b.origin.y - a.origin.y) * q));
        // Both versions of an element are drawn at the same point and height while they crossfade.
        // Going from height 20 to 30 at q 0.5 gives 25, so the first is scaled by 1.25 and the
        // second by about 0.83.
        auto glide_height = static_cast<float>(a.size.height + (b.size.height - a.size.height) * q);
        if (1 - q > 0) {
          draw_glide(snapshot, from_texture, a, point, glide_height, width, height, 1 - q);
        }
        if (q > 0) draw_glide(snapshot, to_texture, b, point, glide_height, width, height, q);
      }
    }
  }
  gtk_snapshot_pop(snapshot);
}

GtkSizeRequestMode zoom_request_mode(GtkWidget* zoom) {
  auto* child = gtk::state_of<Zoom>(zoom).child;
  return child != nullptr ? gtk_widget_get_request_mode(child) : GTK_SIZE_REQUEST_CONSTANT_SIZE;
}

void zoom_measure(GtkWidget* zoom, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  if (auto* child = gtk::state_of<Zoom>(zoom).child) {
    gtk_widget_measure(child, orientation, for_size, minimum, natural, minimum_baseline,
                       natural_baseline);
  }
}

void zoom_allocate(GtkWidget* zoom, int width, int height, int baseline) {
  auto& self = gtk::state_of<Zoom>(zoom);
  self.marks_stale = true;
  if (self.child != nullptr) gtk_widget_allocate(self.child, width, height, baseline, nullptr);
}

// Passes on the content's wish for spare room, so the outer box treats the zoom widget as it would
// the content itself.
void zoom_compute_expand(GtkWidget* zoom, gboolean* horizontal, gboolean* vertical) {
  auto* child = gtk::state_of<Zoom>(zoom).child;
  *horizontal = child != nullptr && gtk_widget_compute_expand(child, GTK_ORIENTATION_HORIZONTAL);
  *vertical = child != nullptr && gtk_widget_compute_expand(child, GTK_ORIENTATION_VERTICAL);
}

void (*plain_unmap)(GtkWidget*) = nullptr;

void zoom_unmap(GtkWidget* zoom) {
  auto& self = gtk::state_of<Zoom>(zoom);
  // The textures are freed while hidden, and clearing `painted` makes a page change before the
  // next drawing a plain swap.
  stop(zoom, self);
  self.painted = false;
  plain_unmap(zoom);
}

void zoom_class_init(GtkWidgetClass* widget_class) {
  // Kept so that zoom_unmap can chain up; without that call GTK would not complete the unmapping.
  // The parent class already exists when a subclass is initialised, so the peek finds it.
  plain_unmap = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->unmap;
  widget_class->get_request_mode = zoom_request_mode;
  widget_class->measure = zoom_measure;
  widget_class->size_allocate = zoom_allocate;
  widget_class->compute_expand = zoom_compute_expand;
  widget_class->snapshot = zoom_snapshot;
  widget_class->unmap = zoom_unmap;
  gtk_widget_class_set_css_name(widget_class, "ravu-zoom");
}

GType zoom_type() { return gtk::widget_type<Zoom>("RavuZoom", GTK_TYPE_WIDGET, &zoom_class_init); }

// A new "page": the transition that it starts, reverses or restarts, or a plain swap.
void page_changed(GtkWidget* zoom, Zoom& self, const Node& column, bool had_page) {
  auto direction = get_string(column.props, "zoom");
  bool zooms = direction == "in" || direction == "out";
  bool through = get_bool(column.props, "through", false);
  // A first page, a change with no transition asked for, disabled animations or a widget not yet
  // seen all swap at once, also ending whatever was playing.
  if (!had_page || (!zooms && !through) || !gtk::animations_enabled(zoom) || !self.painted ||
      !gtk_widget_get_mapped(zoom)) {
    self.through = through;
    stop(zoom, self);
    return;
  }
  auto now = frame_time(zoom);
  if (through && self.through && self.old_page.texture) {
    // With no frame drawn yet the old page is still fully shown and can be kept; only the page it
    // leads to has changed.
    if (self.start_time != 0) {
      // The frame on screen now becomes the page being left.
      auto* snapshot = gtk_snapshot_new();
      // Must come before the start time is reset and new_page is cleared, since it draws from
      // both. Interrupted at 150,000 microseconds, it yields the middle page at opacity 0.875, and
      // the next fade starts from that picture.
      draw_through(self, snapshot, now);
      Page shown;
      shown.node.reset(gtk_snapshot_free_to_node(snapshot));
      shown.texture = render(zoom, shown.node.get());
      shown.width = static_cast<float>(gtk_widget_get_width(zoom));
      shown.height = static_cast<float>(gtk_widget_get_height(zoom));
      self.old_page = std::move(shown);
      self.old_body = body_or_whole(zoom);
      self.start_time = self.fallback_start = 0;
    }
    self.new_page = {};
    self.marks_stale = true;
    if (!self.old_page.texture) stop(zoom, self);
    return;
  }
  bool out = direction == "out";
  if (zooms && !self.through && self.old_page.texture && out != self.out) {
    // Before the second frame there is no captured page to travel back from, so the live content
    // is shown directly.
    if (self.start_time == 0 || !self.new_page.texture) {
      stop(zoom, self);
      return;
    }
    // Back the way it came, from the mirrored point, counted in whole microseconds so that it is
    // exact.
    constexpr auto whole = static_cast<gint64>(kZoomMicroseconds);
    auto elapsed = std::clamp<gint64>(now - self.start_time, 0, whole);
    // The page being entered becomes the one being left, together with its marks, without a new
    // capture. The tick is still running and carries on.
    self.old_page = std::move(self.new_page);
    self.new_page = {};
    self.old_body = body_or_whole(zoom);
    self.old_marks = std::move(self.marks);
    self.marks = {};
    self.marks_stale = true;
    self.out = out;
    // Turned round after 60,000 microseconds, the transition continues as if 180,000 had passed,
    // leaving 60,000 for the way back.
    self.start_time = now - (whole - elapsed);
    gtk_widget_queue_draw(zoom);
    return;
  }
  // Reached by a fresh transition, but also by one that interrupts another without reversing it.
  // The capture is of the live child, so it then starts from a whole page and not from the mix on
  // screen.
  auto left = capture(zoom, self);
  release_pages(self);
  if (!left.texture) {
    stop(zoom, self);
    return;
  }
  self.old_page = std::move(left);
  // The body and marks are measured along with the capture, because they must describe the page
  // held in old_page and later layout can move the widgets.
  self.old_body = body_or_whole(zoom);
  refill_marks(zoom, self);
  self.old_marks = std::move(self.marks);
  self.marks = {};
  self.marks_stale = true;
  self.out = out;
  self.through = through;
  // Read once here, so a change of the setting does not alter a transition halfway; a reversal or
  // a "through" restart keeps the value.
  self.reduced = gtk::reduced_motion();
  start_tick(zoom, self);
  gtk_widget_queue_draw(zoom);
}

}  // namespace

void zoom_install(Node& column) {
  // Decided at installation: a column without "page" here gets no zoom widget, and zoom_update
  // then does nothing for it.
  if (nodes::member(column.props, "page") == nullptr) return;
  auto* outer = column.outer.get();
  auto* content = column.inner.get();
  auto* zoom = GTK_WIDGET(g_object_new(zoom_type(), nullptr));
  auto& self = gtk::state_of<Zoom>(zoom);
  // Held weakly so that the widget does not keep its node alive; zoom_body returns none once the
  // node is gone.
  self.node = column.weak_from_this();
  // gtk_box_remove drops the box's reference, which could be the last one, so the content is held
  // until the zoom widget has become its parent.
  g_object_ref(content);
  gtk_box_remove(GTK_BOX(outer), content);
  gtk_widget_set_parent(content, zoom);
  g_object_unref(content);
  self.child = content;
  gtk_box_append(GTK_BOX(outer), zoom);
  g_object_set_data(G_OBJECT(outer), kZoomKey, zoom);
}

GtkWidget* zoom_of(const Node& column) {
  if (!column.outer) return nullptr;
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(column.outer.get()), kZoomKey));
}

void zoom_update(Node& column) {
  auto* zoom = zoom_of(column);
  auto* self = zoom_state(zoom);
  if (self == nullptr) return;
  auto page = get_string(column.props, "page");
  std::optional<std::string> wanted = page ? std::optional<std::string>(*page) : std::nullopt;
  // Updates that keep the page leave a running transition alone, and a change of "zoom" or
  // "through" by itself has no effect until the next page change.
  if (wanted == self->page) return;
  bool had_page = self->page.has_value();
  self->page = std::move(wanted);
  page_changed(zoom, *self, column, had_page);
}

std::optional<graphene_rect_t> zoom_body(GtkWidget* zoom) {
  auto* self = zoom_state(zoom);
  auto node = self != nullptr ? self->node.lock() : nullptr;
  auto* match = node ? find_match(*node) : nullptr;
  if (match == nullptr) return std::nullopt;
  std::optional<graphene_rect_t> body;
  unite_shown(*match, zoom, body);
  if (!body) return std::nullopt;
  auto all = whole(zoom);
  graphene_rect_t inside;
  // Limits the body to the widget: content from y -50 to 900 in a widget 600 high gives 0 to 600.
  // Content lying wholly outside counts as no body.
  if (!graphene_rect_intersection(&*body, &all, &inside)) return std::nullopt;
  return inside;
}

void zoom_warm(GtkWidget* widget, GdkTexture* texture) {
  if (auto* self = zoom_state(widget)) {
    self->warm = gtk::Ref<GdkTexture>::share(texture);
    gtk_widget_queue_draw(widget);
  }
  // Goes on below a zoom widget too, so nested ones also get the texture. A second call before the
  // drawing replaces the first texture.
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    zoom_warm(child, texture);
  }
}

ZoomPlay zoom_play(GtkWidget* zoom) {
  auto* self = zoom_state(zoom);
  if (self == nullptr) return {};
  // Playing is true as soon as page_changed holds the old page, so it can be true while start_time
  // is still 0. A widget that is not a zoom widget gives the defaults.
  return {.playing = static_cast<bool>(self->old_page.texture),
          .start_time = self->start_time,
          .out = self->out,
          .through = self->through,
          .warm = static_cast<bool>(self->warm)};
}

}  // namespace ravu::native::kinds
