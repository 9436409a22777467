/*
 * Shows an avatar with a custom widget whose Face record holds a picture, initials and a glyph.
 * avatar_create builds the face once, and avatar_update hands its props to avatar_face_update,
 * which sets colour, size and picture and lets update_children choose what is visible. A picture
 * comes later through a callback. Changes only mark the font fit or the rendered picture as stale;
 * the next allocation or snapshot makes them again. The ring functions choose a style class on the
 * frame and draw from that class.
 */
#include "ravu/native/linux/kinds/avatar.hpp"

#include <array>
#include <cmath>
#include <format>
#include <random>

#include "platform/src/text.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/icon.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/kinds/picture_read.hpp"
#include "ravu/native/linux/kinds/rings.hpp"
#include "ravu/native/linux/kinds/svg_picture.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The avatar kind: a picture from a file, else up to two initials on a colour chosen from them,
// else the default person glyph, in a face that takes the platform's avatar look. Created with a
// "ring", it sits in a frame that draws its status ring.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// The classes run from color1 to color14; index 0 means that none is set yet.
constexpr int kColours = 14;
constexpr std::int64_t kRingCycle = 1'100'000;
// Holds the name of the category class added last, so that the next update can remove it.
constexpr const char* kColourKey = "ravu-avatar-color";

struct Face {
  GtkWidget* self = nullptr;
  GtkWidget* initials_label = nullptr;  // Owned child.
  GtkWidget* fallback_icon = nullptr;   // Owned child, made on first need.
  std::string spaced_initials;
  std::string image_path;
  gtk::Ref<GdkTexture> image_texture;
  gtk::Ref<GdkPaintable> drawing;  // The SVG document of `image_texture`, when it has one.
  gtk::Ref<GCancellable> loading;  // The read of `image_path` under way.
  // The picture rendered for the current size and cache_scale; empty when it must be rendered
  // again.
  gtk::Ref<GdkPaintable> picture_cache;
  int cache_scale = 0;
  // Not a real size, so the first update_size sees a change and sets up the widget.
  int face_size = -1;
  int color_index = 0;
  bool font_fitted = false;
  // Height and scale for which ink_offset was worked out; -1 forces it to be worked out again.
  int fitted_height = -1;
  double fitted_scale = 0;
  // How far the label is moved down, in logical pixels.
  float ink_offset = 0;

  // Runs when the widget is disposed. GTK wants children unparented before their parent is
  // finalised; self is null if the face was never set up, and then there are none.
  ~Face() {
    if (loading) g_cancellable_cancel(loading.get());
    if (self == nullptr) return;
    while (auto* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
  }
};

Face& face_of(GtkWidget* widget);

void set_colour(Face& face, int index) {
  if (face.color_index != 0)
    gtk_widget_remove_css_class(face.self, std::format("color{}", face.color_index).c_str());
  face.color_index = index;
  gtk_widget_add_css_class(face.self, std::format("color{}", index).c_str());
}

// Fits the initials into the circle: the square inscribed in it, less a margin that grows with
// the face.
void fit_font(Face& face) {
  auto* label = GTK_LABEL(face.initials_label);
  // Drops the size of the last fit first, so the text is measured at its style size and fits do
  // not build on each other. The label keeps its own reference to the list.
  auto* empty = pango_attr_list_new();
  gtk_label_set_attributes(label, empty);
  pango_attr_list_unref(empty);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(label), &width, &height);
  double side = face.face_size;
  double square = side / 1.4142;
  double margin = std::max(0.4 * side - 5, 0.0);
  double largest = square - margin;
  // Scales the line height by the room over the text's width. A face of 40 has a square of 28.3
  // and a margin of 11, leaving 17.3; text 20 wide and 17 high gets 17 × 17.3 / 20, about 14.7.
  // Empty text gets 0. The upper bound is kept at 0 or more because clamp needs its bounds in
  // order, and a face of size -1 leaves less than nothing.
  double size = width > 0 ? std::clamp(height * largest / width, 0.0, std::max(largest, 0.0)) : 0;
  auto* attributes = pango_attr_list_new();
  // An absolute size counts in pixels and not in points, so the display's font resolution does not
  // scale it again.
  pango_attr_list_insert(attributes,
                         pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  gtk_label_set_attributes(label, attributes);
  pango_attr_list_unref(attributes);
  face.font_fitted = true;
  // Another font size moves the ink, so the offset is stale too.
  face.fitted_height = -1;
}

// Gives 0 while the widget has no surface; place_initials then leaves the text uncorrected.
double surface_scale(GtkWidget* widget) {
  auto* native = gtk_widget_get_native(widget);
  auto* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  return surface != nullptr ? gdk_surface_get_scale(surface) : 0;
}

// Centres the inked initials rather than the line box, in whole device pixels.
void place_initials(Face& face, int width, int height) {
  auto* label = face.initials_label;
  if (!face.font_fitted) fit_font(face);
  // GTK expects a widget to be measured before it is allocated; the numbers are not needed.
  gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, nullptr, nullptr, nullptr);
  double scale = surface_scale(face.self);
  // Width is left out because only the vertical offset is kept.
  if (height != face.fitted_height || scale != face.fitted_scale) {
    // Allocated without a shift first, so that label_ink reads where the text falls by itself.
    gtk_widget_allocate(label, width, height, -1, nullptr);
    face.fitted_height = height;
    face.fitted_scale = scale;
    face.ink_offset = 0;
    if (scale > 0) {
      if (auto ink = nodes::label_ink(GTK_LABEL(label))) {
        double y = ink->origin.y, h = ink->size.height;
        // Half the difference between the gap below the ink and the gap above it. At scale 1 with
        // height 32, ink from 9 to 21 leaves 11 below and 9 above, so it moves down by 1. Each
        // edge is rounded to device pixels first, and an odd difference loses its half.
        auto device = static_cast<long>(std::lround(height * scale) - std::lround((y + h) * scale) -
                                        std::lround(y * scale)) /
                      2;
        face.ink_offset = static_cast<float>(static_cast<double>(device) / scale);
      }
    }
  }
  GskTransform* at = nullptr;
  if (face.ink_offset != 0) {
    auto point = GRAPHENE_POINT_INIT(0, face.ink_offset);
    at = gsk_transform_translate(nullptr, &point);
  }
  // The allocation takes over the transform, so it is not released here; null means no shift.
  gtk_widget_allocate(label, width, height, -1, at);
}

void face_allocate(GtkWidget* widget, int width, int height, int) {
  auto& face = face_of(widget);
  if (face.fallback_icon != nullptr && gtk_widget_get_visible(face.fallback_icon)) {
    gtk_widget_measure(face.fallback_icon, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, nullptr,
                       nullptr, nullptr);
    gtk_widget_allocate(face.fallback_icon, width, height, -1, nullptr);
  }
  if (gtk_widget_get_visible(face.initials_label)) place_initials(face, width, height);
}

// Renders the picture cover-cropped onto the face's square, never stretched.
void render_picture(Face& face, int scale) {
  auto* texture = face.image_texture.get();
  float side = static_cast<float>(face.face_size * scale);
  float tw = static_cast<float>(gdk_texture_get_width(texture));
  float th = static_cast<float>(gdk_texture_get_height(texture));
  float w = side, h = side;
  // The shorter side fills the square and the longer one sticks out. A 200 by 100 picture on a
  // side of 48 becomes 96 by 48, drawn from x = -24, and the clip cuts 24 from either end.
  if (tw > th) w = side * tw / th;
  if (tw < th) h = side * th / tw;
  // Enlarged pictures keep hard pixels; shrunk ones are smoothed across mipmaps.
  auto filter = w > tw || h > th ? GSK_SCALING_FILTER_NEAREST : GSK_SCALING_FILTER_TRILINEAR;
  auto* snapshot = gtk_snapshot_new();
  auto square = GRAPHENE_RECT_INIT(0, 0, side, side);
  gtk_snapshot_push_clip(snapshot, &square);
  auto drawn = GRAPHENE_RECT_INIT((side - w) / 2, (side - h) / 2, w, h);
  if (face.drawing) {
    // Drawn in device pixels, the document renders for this very size.
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &drawn.origin);
    gdk_paintable_snapshot(face.drawing.get(), GDK_SNAPSHOT(snapshot), w, h);
    gtk_snapshot_restore(snapshot);
  } else {
    gtk_snapshot_append_scaled_texture(snapshot, texture, filter, &drawn);
  }
  gtk_snapshot_pop(snapshot);
  auto size = GRAPHENE_SIZE_INIT(side, side);
  // This call frees the snapshot and returns a reference that the cache adopts.
  face.picture_cache =
      gtk::Ref<GdkPaintable>::adopt(gtk_snapshot_free_to_paintable(snapshot, &size));
  face.cache_scale = scale;
}

void face_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& face = face_of(widget);
  if (face.image_texture && face.face_size > 0) {
    int scale = gtk_widget_get_scale_factor(widget);
    // The cache is made in device pixels and drawn at logical size, so a face of 48 at scale
    // factor 2 is rendered at 96 and stays sharp.
    if (!face.picture_cache || scale != face.cache_scale) render_picture(face, scale);
    if (face.picture_cache)
      gdk_paintable_snapshot(face.picture_cache.get(), snapshot, face.face_size, face.face_size);
  }
  // This function replaces the default snapshot, so the label and the glyph have to be drawn here,
  // over the picture.
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    gtk_widget_snapshot_child(widget, child, snapshot);
  }
}

void face_css_changed(GtkWidget* widget, GtkCssStyleChange* change) {
  // The base class has to see the change as well, since it queues the resize or redraw that the
  // new style needs.
  GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->css_changed(widget, change);
  face_of(widget).font_fitted = false;
}

void face_class_init(GtkWidgetClass* type) {
  type->size_allocate = face_allocate;
  type->snapshot = face_snapshot;
  type->css_changed = face_css_changed;
  // The CSS name makes the platform's avatar rules, with their numbered colour classes, apply to
  // this widget.
  gtk_widget_class_set_css_name(type, "avatar");
  gtk_widget_class_set_accessible_role(type, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

GType face_type() {
  return gtk::widget_type<Face>("RavuAvatarFace", GTK_TYPE_WIDGET, face_class_init);
}

Face& face_of(GtkWidget* widget) { return gtk::state_of<Face>(widget); }

void update_category(GtkWidget* widget, const nodes::json::Object& props) {
  auto* old = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kColourKey));
  // The old name lives in the object's data and is freed when that is replaced below, so its class
  // has to go first.
  if (old != nullptr) gtk_widget_remove_css_class(widget, old);
  auto colour = get_string(props, "color");
  // A colour that is absent or not a known category leaves the widget without a category class.
  if (colour && style::category_name(*colour)) {
    auto name = std::format("ravu-category-{}", *colour);
    gtk_widget_add_css_class(widget, name.c_str());
    g_object_set_data_full(G_OBJECT(widget), kColourKey, g_strdup(name.c_str()), g_free);
  } else {
    g_object_set_data(G_OBJECT(widget), kColourKey, nullptr);
  }
}

void update_size(Face& face, std::string_view size_name) {
  int side = static_cast<int>(std::lround(style::metric(std::format("avatar.{}", size_name))));
  // Updates come for other props too; an unchanged size keeps the fit and the rendered picture.
  if (side == face.face_size) return;
  face.face_size = side;
  gtk_widget_set_size_request(face.self, side, side);
  if (face.fallback_icon != nullptr)
    gtk_image_set_pixel_size(GTK_IMAGE(face.fallback_icon), side / 2);
  if (side <= 24) {
    gtk_widget_add_css_class(face.self, "contrasted");
  } else {
    gtk_widget_remove_css_class(face.self, "contrasted");
  }
  // Both were made for the old side.
  face.font_fitted = false;
  face.picture_cache.reset();
}

void update_children(Face& face);

// A render of the drawing for a new size has come: the face is drawn again from it.
void drawing_rendered(GtkWidget* widget) {
  // Reached through a swapped connection, so the first argument is the face and not the drawing.
  face_of(widget).picture_cache.reset();
  gtk_widget_queue_draw(widget);
}

// An empty texture takes the picture away and brings back the initials or the glyph.
void show_picture(Face& face, gtk::Ref<GdkTexture> texture) {
  face.image_texture = std::move(texture);
  face.picture_cache.reset();
  face.drawing.reset();
  if (auto document = face.image_texture ? svg_document_of(face.image_texture.get()) : nullptr) {
    face.drawing = svg_picture_new(face.image_texture.get(), std::move(document));
    // Tied to the face's life: once the widget is gone, the drawing no longer calls it.
    g_signal_connect_object(face.drawing.get(), "invalidate-contents", G_CALLBACK(drawing_rendered),
                            face.self, G_CONNECT_SWAPPED);
  }
  nodes::set_class(face.self, "image", static_cast<bool>(face.image_texture));
  update_children(face);
  gtk_widget_queue_draw(face.self);
}

// The picture is read off the main thread within the bounds of every picture; until it is shown,
// and when it cannot be (missing, hostile or broken), the face keeps its initials or its glyph.
void update_picture(Face& face, std::string_view path) {
  // The path is stored before the read, so one that failed is not read again until it changes.
  if (path == face.image_path) return;
  face.image_path = path;
  if (face.loading) g_cancellable_cancel(face.loading.get());
  face.loading.reset();
  // The old picture goes at once, so the face never shows it under the new path.
  show_picture(face, {});
  if (path.empty()) return;
  face.loading = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  auto* widget = face.self;
  // The cancellable is stored before this call, so the callback clears the right one whenever it
  // comes. A failed read only clears it and leaves the face as it is.
  read_kept_picture(G_OBJECT(widget), face.image_path, face.loading.get(),
                    [widget](Result<gtk::Ref<GdkTexture>> texture) {
                      auto& face = face_of(widget);
                      face.loading.reset();
                      if (texture) show_picture(face, std::move(*texture));
                    });
}

// The picture comes before the initials and these before the glyph; each branch hides what it does
// not show.
void update_children(Face& face) {
  if (face.image_texture) {
    gtk_widget_set_visible(face.initials_label, false);
    if (face.fallback_icon != nullptr) gtk_widget_set_visible(face.fallback_icon, false);
    return;
  }
  if (!face.spaced_initials.empty()) {
    auto shown = shown_initials(face.spaced_initials);
    // Setting the same text again would throw away the fit for nothing.
    if (shown != gtk_label_get_text(GTK_LABEL(face.initials_label))) {
      gtk_label_set_text(GTK_LABEL(face.initials_label), shown.c_str());
      face.font_fitted = false;
    }
    gtk_widget_set_visible(face.initials_label, true);
    if (face.fallback_icon != nullptr) gtk_widget_set_visible(face.fallback_icon, false);
    return;
  }
  gtk_widget_set_visible(face.initials_label, false);
  // Made on first need, as many faces have a picture or initials. update_size only resizes a glyph
  // that exists, so the same half of the side is set here.
  if (face.fallback_icon == nullptr) {
    face.fallback_icon =
        GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                "icon-name", "adw-avatar-default-symbolic", nullptr));
    gtk_image_set_pixel_size(GTK_IMAGE(face.fallback_icon), face.face_size / 2);
    gtk_widget_set_parent(face.fallback_icon, face.self);
  }
  gtk_widget_set_visible(face.fallback_icon, true);
}

int ring_inset() {
  auto width = static_cast<float>(ring_width());
  // Room on each side for the gap and the line: a gap of 2 and a line of 1.5 make 3.5, rounded to
  // 4.
  return static_cast<int>(std::lround(style::metric("avatar.ring-gap", 2) + width));
}

struct AvatarState : nodes::KindState {
  // Null for an avatar created without a ring.
  GtkWidget* ring = nullptr;  // Owned by the node's widgets.
};

bool avatar_create(Node& node) {
  auto* face = avatar_face_new();
  GtkWidget* shown = face;
  auto& state = node.state_as<AvatarState>();
  // Whether an avatar has a ring is decided once: a later "ring" restyles it, it adds none.
  if (node.props.contains("ring")) {
    state.ring =
        frame_new(face, ring_inset(), avatar_ring_draw, kRingCycle, FrameRedraw::throttled);
    gtk_widget_add_css_class(state.ring, "ravu-avatar-ring");
    gtk_widget_set_halign(state.ring, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(state.ring, GTK_ALIGN_CENTER);
    shown = state.ring;
  }
  // inner is the face, which updates write to; outer is what the parent places, with the ring and
  // any wrapper around it.
  node.inner = gtk::Ref<GtkWidget>::share(face);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, shown));
  return true;
}

void avatar_update(Node& node) {
  auto& state = node.state_as<AvatarState>();
  if (state.ring != nullptr) {
    // Set on each update because the inset comes from style metrics, which may have changed since.
    frame_set_inset(state.ring, ring_inset());
    ring_update(node, state.ring);
  }
  avatar_face_update(node.inner.get(), node.props,
                     get_string(node.props, "size").value_or("small"));
}

struct RingStyle {
  // Both the value of the "ring" prop and the ending of the ravu-ring- class.
  std::string_view name;
  std::int64_t cycle;
  bool animated;
};
constexpr std::array<RingStyle, 6> kRingStyles{{{"warn", kRingCycle, false},
                                                {"accent", kRingCycle, false},
                                                {"working", kRingCycle, true},
                                                {"waiting", kRingCycle, false},
                                                {"breathing", 2'400'000, true},
                                                {"pulse", 1'400'000, true}}};

// The widget that carries the ring's class and colour. ring_update writes the class here and
// avatar_ring_draw reads it, so both must go through this function.
GtkWidget* ring_target(GtkWidget* frame) {
  auto* data = frame_data_widget(frame, avatar_ring_draw);
  return data != nullptr ? data : frame;
}

}  // namespace

GtkWidget* avatar_face_new() {
  auto* widget = GTK_WIDGET(g_object_new(face_type(), nullptr));
  auto& face = face_of(widget);
  // Set before anything else, since the helpers and the destructor reach the widget through it.
  face.self = widget;
  face.initials_label = GTK_WIDGET(
      g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_set_visible(face.initials_label, false);
  gtk_widget_set_parent(face.initials_label, widget);
  // A random colour, kept for as long as there are no initials: the first update compares empty
  // with empty and leaves it alone.
  set_colour(face, face_colour(""));
  gtk_widget_add_css_class(widget, "ravu-avatar");
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  return widget;
}

void avatar_face_update(GtkWidget* widget, const nodes::json::Object& props,
                        std::string_view size_name) {
  auto& face = face_of(widget);
  update_category(widget, props);
  auto spaced = spaced_initials(get_string(props, "initials").value_or(""));
  // Compared first because the colour of empty initials is random and would change with every
  // update.
  if (spaced != face.spaced_initials) {
    face.spaced_initials = std::move(spaced);
    set_colour(face, face_colour(face.spaced_initials));
    face.font_fitted = false;
  }
  update_size(face, size_name);
  update_picture(face, get_string(props, "image").value_or(""));
  // Needed even after update_picture, which returns early on an unchanged path while the initials
  // may be new.
  update_children(face);
}

// The cancellable exists only from the start of a read until its callback, so it doubles as the
// flag.
bool avatar_face_reading(GtkWidget* widget) { return static_cast<bool>(face_of(widget).loading); }

// Puts a space between characters, "JD" becoming "J D", because shown_initials finds the last
// initial by the last space.
std::string spaced_initials(std::string_view initials) {
  std::string out;
  const char* at = initials.data();
  const char* end = at + initials.size();
  while (at < end) {
    const char* next = g_utf8_find_next_char(at, end);
    // Null means that no further character starts before the end, so the rest is taken whole.
    if (next == nullptr) next = end;
    if (!out.empty()) out += ' ';
    out.append(at, next);
    at = next;
  }
  return out;
}

// Takes the first character and the one after the last space, in upper case: "a b c" gives "AC",
// and "j" alone gives "J".
std::string shown_initials(std::string_view spaced) {
  gtk::Text upper(g_utf8_strup(spaced.data(), static_cast<gssize>(spaced.size())));
  std::string_view text(upper.get());
  text = platform::text::trim_bytes(text, " \t\n\r\f\v");
  if (text.empty()) return {};
  gtk::Text composed(
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC));
  // Normalising returns null for text that is not valid UTF-8; nothing is shown then.
  if (!composed) return {};
  std::string_view all(composed.get());
  const char* second = g_utf8_find_next_char(all.data(), all.data() + all.size());
  std::string out(all.data(), second != nullptr ? second : all.data() + all.size());
  auto space = all.rfind(' ');
  if (space != std::string_view::npos && space + 1 < all.size()) {
    const char* start = all.data() + space + 1;
    const char* stop = g_utf8_find_next_char(start, all.data() + all.size());
    out.append(start, stop != nullptr ? stop : all.data() + all.size());
  }
  return out;
}

// The same initials give the same colour in every run, since the hash depends on the text alone.
// The remainder runs from 0 to 13 and the added 1 makes it a class number.
int face_colour(std::string_view spaced) {
  if (spaced.empty()) {
    static std::minstd_rand random(std::random_device{}());
    return std::uniform_int_distribution<int>(1, kColours - 1)(random);
  }
  // g_str_hash reads up to a NUL, which a string_view does not promise, hence the copy.
  std::string text(spaced);
  return static_cast<int>(g_str_hash(text.c_str()) % kColours) + 1;
}

void ring_update(Node& node, GtkWidget* frame) {
  auto ring = get_string(node.props, "ring");
  auto* target = ring_target(frame);
  const RingStyle* chosen = nullptr;
  // Goes through the whole table, so the class of the previous style is removed wherever the new
  // one stands.
  for (const auto& style : kRingStyles) {
    auto name = std::format("ravu-ring-{}", style.name);
    if (ring == style.name) {
      gtk_widget_add_css_class(target, name.c_str());
      chosen = &style;
    } else {
      gtk_widget_remove_css_class(target, name.c_str());
    }
  }
  // An absent or unknown ring stops the animation.
  frame_animate(frame, chosen != nullptr ? chosen->cycle : kRingCycle,
                chosen != nullptr && chosen->animated);
  gtk_widget_queue_draw(frame);
}

void avatar_ring_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase) {
  auto* styled = ring_target(frame);
  GdkRGBA colour;
  gtk_widget_get_color(styled, &colour);
  auto width = static_cast<float>(gtk_widget_get_width(frame));
  auto height = static_cast<float>(gtk_widget_get_height(frame));
  auto whole = GRAPHENE_RECT_INIT(0, 0, width, height);
  if (gtk_widget_has_css_class(styled, "ravu-ring-pulse")) {
    // The dot takes at most half the shorter side: on a frame of 40 with a metric of 8 it is 8
    // across, on one of 12 it is 6.
    float diameter = std::min(std::min(width, height) * 0.5F,
                              static_cast<float>(style::metric("unread.size", 8)));
    float radius = diameter / 2;
    bool rtl = gtk_widget_get_direction(frame) == GTK_TEXT_DIR_RTL;
    // The bottom corner at the end of the reading direction: with a frame of 40 and a radius of 4,
    // (36, 36), or (4, 36) from right to left.
    auto centre = GRAPHENE_POINT_INIT(rtl ? radius : width - radius, height - radius);
    // The hole is wider than the dot by the gap, which keeps a clear rim between dot and picture.
    float notch = radius + static_cast<float>(style::metric("avatar.ring-gap", 2));
    auto bounds = GRAPHENE_RECT_INIT(centre.x - notch, centre.y - notch, 2 * notch, 2 * notch);
    GskRoundedRect circle;
    gsk_rounded_rect_init_from_rect(&circle, &bounds, notch);
    GdkRGBA opaque{0, 0, 0, 1};
    // What is drawn up to the second pop is the mask, and what follows up to the third is the
    // masked content. Inverted, the opaque circle cuts a hole into the child. The pops must match
    // the pushes in this order.
    gtk_snapshot_push_mask(snapshot, GSK_MASK_MODE_INVERTED_ALPHA);
    gtk_snapshot_push_rounded_clip(snapshot, &circle);
    gtk_snapshot_append_color(snapshot, &opaque, &bounds);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_widget_snapshot_child(frame, child, snapshot);
    gtk_snapshot_pop(snapshot);
    // Drawn after the mask has ended, or the hole would swallow the dot.
    pulse_dot(snapshot, centre, colour, diameter, phase);
    return;
  }
  bool breathing = gtk_widget_has_css_class(styled, "ravu-ring-breathing");
  // A breathing ring keeps its own drawing even while the frame does not animate; the sweep is
  // only for a moving frame.
  if (breathing || frame_animating(frame)) {
    auto& cache = frame_cache<RingCache>(frame);
    if (breathing) {
      ring_breathing(cache, frame, snapshot, whole, colour, phase);
    } else {
      ring_sweep(cache, frame, snapshot, whole, colour, phase);
    }
  } else if (colour.alpha > 0) {
    auto line = static_cast<float>(ring_width());
    GskRoundedRect rounded;
    // Half the shorter side as the corner radius turns a square frame into a full circle.
    gsk_rounded_rect_init_from_rect(&rounded, &whole, std::min(width, height) / 2);
    std::array<float, 4> widths{line, line, line, line};
    std::array<GdkRGBA, 4> colours{colour, colour, colour, colour};
    gtk_snapshot_append_border(snapshot, &rounded, widths.data(), colours.data());
  }
  gtk_widget_snapshot_child(frame, child, snapshot);
}

const nodes::Kind avatar_kind{
    .name = "avatar",
    .create = avatar_create,
    .update = avatar_update,
    .props_only = true,
    .describe = icon_describe,
};

}  // namespace ravu::native::kinds
