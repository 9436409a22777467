/*
 * Defines a GObject paintable that draws an SVG from a texture made for the pixels it covers. A
 * draw picks the texture read, a kept render of the right size or, when neither fits, stretches
 * the texture read and asks start_render for a new one. At most one render runs at a time, on a
 * GTask thread that works from its own request. render_done takes the result back, keeps it and
 * has the picture drawn again, which then finds it.
 */
#include "ravu/native/linux/kinds/svg_picture.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/kinds/picture_read.hpp"

namespace {

using Size = std::pair<int, int>;

// What one picture keeps: the texture it was read as, its document, and the renders of the
// device sizes it was drawn at lately.
struct SvgData {
  ravu::gtk::Ref<GdkTexture> read;
  std::shared_ptr<const std::string> document;
  double scale = 1;
  std::list<std::pair<Size, ravu::gtk::Ref<GdkTexture>>> renders;
  std::optional<Size> rendering;  // The one render in progress.
  std::optional<Size> wanted;     // The size last drawn without a render of its own.
  ravu::gtk::Ref<GCancellable> cancellable;
  int render_count = 0;
};

}  // namespace

extern "C" {

// GObject allocates the instance without running C++ constructors, so the C++ members live behind
// a pointer made in init and deleted in finalize.
struct RavuSvgPicture {
  GObject parent;
  SvgData* data;
};
struct RavuSvgPictureClass {
  GObjectClass parent;
};

static void ravu_svg_picture_paintable_init(GdkPaintableInterface* iface);

G_DEFINE_TYPE_WITH_CODE(RavuSvgPicture, ravu_svg_picture, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, ravu_svg_picture_paintable_init))

}  // extern "C"

namespace ravu::native::kinds {
namespace {

SvgData& data_of(gpointer picture) { return *static_cast<RavuSvgPicture*>(picture)->data; }

Size size_of(GdkTexture* texture) {
  return {gdk_texture_get_width(texture), gdk_texture_get_height(texture)};
}

// The device size a drawing of width by height takes at the scale, its longer side bounded like
// the drawing read from the file, so that a huge box never asks for a huge render.
Size device_size(double width, double height, double scale) {
  // A 10.5 by 20 box at scale 1.5 gives 16 by 30. Past the bound both sides shrink by one factor,
  // so the proportions stay; rounding up and the floor of 1 keep a thin box from reaching 0.
  double longest = std::max(width, height) * scale;
  double bound = 2.0 * PictureLimits{}.max_svg_side;
  double factor = longest > bound ? scale * bound / longest : scale;
  return {std::max(1, static_cast<int>(std::ceil(width * factor))),
          std::max(1, static_cast<int>(std::ceil(height * factor)))};
}

// What the worker reads: the shared pointer keeps the document alive on its own, and the picture's
// data is left to the main thread.
struct RenderRequest {
  std::shared_ptr<const std::string> document;
  Size size;
};

void render_in_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  if (g_task_return_error_if_cancelled(task)) return;
  auto* request = static_cast<RenderRequest*>(task_data);
  auto paintable =
      gtk::svg_paintable(*request->document, request->size.first, request->size.second);
  if (!paintable) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the drawing does not render");
    return;
  }
  // The local reference ends with this function, so the task gets its own, with g_object_unref to
  // drop it if the result is not collected.
  g_task_return_pointer(task, g_object_ref(paintable.get()), g_object_unref);
}

void keep(SvgData& self, Size size, gtk::Ref<GdkTexture> texture) {
  self.renders.emplace_front(size, std::move(texture));
  if (self.renders.size() > kSvgRendersKept) self.renders.pop_back();
}

void start_render(GdkPaintable* picture, Size size);

bool kept(const SvgData& self, Size size) {
  return std::ranges::any_of(self.renders, [&](const auto& entry) { return entry.first == size; });
}

void render_done(GObject* source, GAsyncResult* result, gpointer) {
  auto* task = G_TASK(result);
  auto& self = data_of(source);
  auto size = static_cast<RenderRequest*>(g_task_get_task_data(task))->size;
  auto* made = static_cast<GdkTexture*>(g_task_propagate_pointer(task, nullptr));
  // Dispose has cancelled the renders and dropped those kept, so a late result is let go rather
  // than stored.
  if (g_cancellable_is_cancelled(g_task_get_cancellable(task))) {
    if (made != nullptr) g_object_unref(made);
    return;
  }
  // Cleared before the next start_render, which would otherwise take this render as still running
  // and only note the size.
  self.rendering.reset();
  // A document that does not render at this size keeps being drawn from the texture read, and
  // is not tried again for it.
  keep(self, size,
       made != nullptr ? gtk::Ref<GdkTexture>::adopt(made) : gtk::Ref<GdkTexture>(self.read));
  if (made != nullptr) ++self.render_count;
  // While the size changes (a window resized), only the last size asked for is rendered next.
  if (self.wanted && !kept(self, *self.wanted)) start_render(GDK_PAINTABLE(source), *self.wanted);
  self.wanted.reset();
  gdk_paintable_invalidate_contents(GDK_PAINTABLE(source));
}

void start_render(GdkPaintable* picture, Size size) {
  auto& self = data_of(picture);
  if (self.rendering) {
    // A later size overwrites an earlier one: if widths 110 and 120 are drawn while 100 renders,
    // only 120 follows. Being drawn again at the size in progress asks for nothing.
    if (*self.rendering != size) self.wanted = size;
    return;
  }
  if (!self.cancellable) self.cancellable = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  self.rendering = size;
  auto* task = g_task_new(picture, self.cancellable.get(), render_done, nullptr);
  g_task_set_task_data(task, new RenderRequest{self.document, size},
                       [](gpointer data) { delete static_cast<RenderRequest*>(data); });
  g_task_run_in_thread(task, render_in_worker);
  g_object_unref(task);
}

void picture_snapshot(GdkPaintable* picture, GdkSnapshot* snapshot, double width, double height) {
  if (width <= 0 || height <= 0) return;
  auto& self = data_of(picture);
  auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto size = device_size(width, height, self.scale);
  GdkTexture* shown = self.read.get();
  if (size != size_of(self.read.get())) {
    auto kept =
        std::ranges::find(self.renders, size, [](const auto& entry) { return entry.first; });
    if (kept != self.renders.end()) {
      // Moving the entry to the front makes it the last that keep would drop. A size that failed
      // to render is found here too, with the texture read, so it starts no new render.
      self.renders.splice(self.renders.begin(), self.renders, kept);
      shown = self.renders.front().second.get();
    } else {
      start_render(picture, size);
    }
  }
  // The texture is stretched to the bounds, so the one read can stand in until a render of this
  // size is done.
  gtk_snapshot_append_texture(GTK_SNAPSHOT(snapshot), shown, &bounds);
}

int picture_width(GdkPaintable* picture) {
  return gdk_texture_get_width(data_of(picture).read.get());
}
int picture_height(GdkPaintable* picture) {
  return gdk_texture_get_height(data_of(picture).read.get());
}
// Only the size is promised to stay, as it comes from the texture read; the contents change when a
// render is finished.
GdkPaintableFlags picture_flags(GdkPaintable*) { return GDK_PAINTABLE_STATIC_SIZE; }

}  // namespace

gtk::Ref<GdkPaintable> svg_picture_new(GdkTexture* read,
                                       std::shared_ptr<const std::string> document) {
  auto* picture = static_cast<RavuSvgPicture*>(g_object_new(ravu_svg_picture_get_type(), nullptr));
  picture->data->read = gtk::Ref<GdkTexture>::share(read);
  picture->data->document = std::move(document);
  return gtk::Ref<GdkPaintable>::adopt(GDK_PAINTABLE(picture));
}

bool is_svg_picture(GdkPaintable* paintable) {
  return paintable != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(paintable, ravu_svg_picture_get_type());
}

void svg_picture_set_scale(GdkPaintable* picture, double scale) {
  // Starts no render and asks for no redraw: the scale counts from the next draw on.
  if (is_svg_picture(picture)) data_of(picture).scale = scale > 0 ? scale : 1;
}

int svg_picture_renders(GdkPaintable* picture) {
  return is_svg_picture(picture) ? data_of(picture).render_count : 0;
}

}  // namespace ravu::native::kinds

extern "C" {

static void ravu_svg_picture_init(RavuSvgPicture* self) { self->data = new SvgData(); }

static void ravu_svg_picture_dispose(GObject* object) {
  // Dispose can run more than once, and the picture may still be asked for its size afterwards, so
  // the data itself stays until finalize.
  auto& self = ravu::native::kinds::data_of(object);
  if (self.cancellable) g_cancellable_cancel(self.cancellable.get());
  self.renders.clear();
  G_OBJECT_CLASS(ravu_svg_picture_parent_class)->dispose(object);
}

static void ravu_svg_picture_finalize(GObject* object) {
  delete static_cast<RavuSvgPicture*>(static_cast<void*>(object))->data;
  G_OBJECT_CLASS(ravu_svg_picture_parent_class)->finalize(object);
}

static void ravu_svg_picture_class_init(RavuSvgPictureClass* type) {
  G_OBJECT_CLASS(type)->dispose = ravu_svg_picture_dispose;
  G_OBJECT_CLASS(type)->finalize = ravu_svg_picture_finalize;
}

static void ravu_svg_picture_paintable_init(GdkPaintableInterface* iface) {
  using namespace ravu::native::kinds;
  iface->snapshot = picture_snapshot;
  iface->get_intrinsic_width = picture_width;
  iface->get_intrinsic_height = picture_height;
  iface->get_flags = picture_flags;
}

}  // extern "C"
