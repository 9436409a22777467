/*
 * Shows picture files in a GTK widget that settles its own size, when its file is read and when
 * its picture is let go. An eager frame loads as it is mapped; a lazy one loads when a check after
 * painting finds it near the visible part of its scrolled windows, and lets go when it is far off.
 * Loading tries a process-wide store of recent pictures first, else reads in a worker thread whose
 * result returns to the main thread, into the store and the frame. A source that fails gives way
 * to the fallback, then to a placeholder icon. The node kind turns props into the state that
 * measuring, loading and drawing share.
 */
#include "ravu/native/linux/kinds/image.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <format>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "ravu/native/linux/kinds/avatar.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/picture_read.hpp"
#include "ravu/native/linux/kinds/svg_picture.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace {

// The identity of a file as found before it was read: a kept picture of it is used again only
// while the file is still the same one.
struct FileIdentity {
  // Replacing a file by a rename changes the inode, and writing it in place changes the time or
  // the size, so either makes the identities differ.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Nullopt when the file cannot be examined. The read is still tried then, but its picture is not
// kept.
std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                      info.st_mtim.tv_nsec};
}

// In bytes: 16 MiB. Four textures of 1024 by 1024 at 4 bytes a pixel fill it exactly and all stay;
// a fifth pushes out the one shown longest ago.
constexpr std::size_t kKeptLimit = 16u << 20;

// The pictures kept for showing again, the most recently shown first. Main thread only.
struct KeptPicture {
  std::string path;
  FileIdentity identity;
  ravu::gtk::Ref<GdkTexture> texture;
  std::size_t cost = 0;
};
// `shown` holds the entries in order and `by_path` finds them. List iterators stay valid while
// other entries come, go or move, so the map can keep them. `bytes` is the sum of the entries'
// costs, and the three change together.
struct Kept {
  std::list<KeptPicture> shown;
  std::unordered_map<std::string, std::list<KeptPicture>::iterator> by_path;
  std::size_t bytes = 0;

  void remove(const std::string& path) {
    auto found = by_path.find(path);
    if (found == by_path.end()) return;
    // The cost is read before the erase, since it lives in the entry.
    bytes -= found->second->cost;
    shown.erase(found->second);
    by_path.erase(found);
  }
  // Puts the picture in front and drops entries from the back until the sum fits. The new one is
  // not dropped by this, as a picture costing more than the whole limit is turned away first.
  void add(KeptPicture picture) {
    if (picture.cost > kKeptLimit) return;
    // An older entry of the same path goes first, or its cost would stay in `bytes` after the map
    // points to the new one.
    remove(picture.path);
    bytes += picture.cost;
    shown.push_front(std::move(picture));
    by_path[shown.front().path] = shown.begin();
    while (bytes > kKeptLimit) remove(std::string(shown.back().path));
  }
  // The kept picture if its file is unchanged, moved to the front, else null; an outdated entry is
  // dropped on the way. The pointer holds only until that entry is removed.
  const KeptPicture* find(const std::string& path, const FileIdentity& identity) {
    auto found = by_path.find(path);
    if (found == by_path.end()) return nullptr;
    if (found->second->identity != identity) {
      remove(path);
      return nullptr;
    }
    // Splicing moves the list node itself, so the iterator in `by_path` stays right.
    shown.splice(shown.begin(), shown, found->second);
    return &shown.front();
  }
};

Kept& kept() {
  static Kept* pictures = new Kept();  // Lives with the process, like the textures it holds.
  return *pictures;
}

// One frame's picture and how it is shown.
struct FrameData {
  ravu::gtk::Ref<GtkWidget> picture;
  // Width divided by height; 0 when the frame has no shape of its own.
  double aspect = 0;
  // A lazy frame is loaded and released by `check_frames` according to its place, not loaded by
  // being mapped.
  bool lazy = false;
  bool fade_on = false;
  // With `fade_on`, the distance from the top, in pixels, at which the picture has faded out
  // fully.
  int fade_end = 0;
  // The side of a square that overrides the other ways to measure; 0 for none.
  int fixed_side = 0;
  bool scale_down = false;
  // The height limit that `scaled` applies; -1 for none.
  int room_height = -1;
  GtkContentFit fit = GTK_CONTENT_FIT_CONTAIN;
  std::string source, fallback;
  // How many files have failed: 0 means the source is next, 1 the fallback, 2 that neither is
  // left. It survives `release`, so a frame mapped again does not try the failed source once more.
  int attempt = 0;
  bool failed = false;  // Neither file could be shown: the placeholder is up.
  // Set exactly while a read is awaited, which keeps `load` from starting a second one.
  ravu::gtk::Ref<GCancellable> loading;
  // The clock whose list holds this frame, kept so that the frame leaves that same list whatever
  // clock the widget has by then.
  ravu::gtk::Ref<GdkFrameClock> clock;
  // False under the placeholder too, although the picture widget then has a paintable.
  bool showing() const {
    return !failed && gtk_picture_get_paintable(GTK_PICTURE(picture.get())) != nullptr;
  }
};

}  // namespace

extern "C" {

// GObject hands out zeroed memory and runs no C++ constructors, so the members that need them live
// in a separate object, made in init and deleted in finalize.
struct RavuImageFrame {
  GtkWidget parent;
  FrameData* data;
};
struct RavuImageFrameClass {
  GtkWidgetClass parent;
};

// Defines the type function and `ravu_image_frame_parent_class`, and expects the init and class
// init functions below under these exact names.
G_DEFINE_TYPE(RavuImageFrame, ravu_image_frame, GTK_TYPE_WIDGET)

}  // extern "C"

namespace ravu::native::kinds {
namespace {

// The cast is unchecked: a widget that comes from outside must pass `is_image_frame` first.
FrameData& data_of(GtkWidget* widget) { return *reinterpret_cast<RavuImageFrame*>(widget)->data; }

bool is_image_frame(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, ravu_image_frame_get_type());
}

GtkPicture* picture_of(GtkWidget* frame) { return GTK_PICTURE(data_of(frame).picture.get()); }

// Keeps pictures that come and go while scrolling from queueing a new layout each time.
void queue_resize_unless_lazy(GtkWidget* frame) {
  if (!data_of(frame).lazy) gtk_widget_queue_resize(frame);
}

// Puts a read picture up in place of whatever was there. A texture with an SVG document is wrapped
// in a drawing that can render again at another scale; others are shown as they are.
void show_texture(GtkWidget* frame, GdkTexture* texture) {
  auto& self = data_of(frame);
  self.failed = false;
  gtk_widget_remove_css_class(frame, "ravu-image-failed");
  // The placeholder changes the fit to scale-down, so the frame's own fit is set again here.
  gtk_picture_set_content_fit(picture_of(frame), self.fit);
  if (auto document = svg_document_of(texture)) {
    auto drawing = svg_picture_new(texture, std::move(document));
    svg_picture_set_scale(drawing.get(), device_scale(frame));
    gtk_picture_set_paintable(picture_of(frame), drawing.get());
  } else {
    gtk_picture_set_paintable(picture_of(frame), GDK_PAINTABLE(texture));
  }
  gtk_widget_add_css_class(self.picture.get(), "ravu-image-read");
  queue_resize_unless_lazy(frame);
}

// What stands where neither the source nor the fallback could be shown.
void show_placeholder(GtkWidget* frame) {
  auto& self = data_of(frame);
  self.failed = true;
  gtk_widget_add_css_class(frame, "ravu-image-failed");
  auto* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(frame));
  auto icon = gtk::Ref<GtkIconPaintable>::adopt(gtk_icon_theme_lookup_icon(
      theme, "image-missing-symbolic", nullptr, 32, gtk_widget_get_scale_factor(frame),
      gtk_widget_get_direction(frame), GTK_ICON_LOOKUP_FORCE_SYMBOLIC));
  // Scale-down keeps the small icon from being blown up to fill a large frame.
  gtk_picture_set_content_fit(picture_of(frame), GTK_CONTENT_FIT_SCALE_DOWN);
  gtk_picture_set_paintable(picture_of(frame), GDK_PAINTABLE(icon.get()));
  gtk_widget_queue_resize(frame);
}

// Cancels an awaited read and takes the picture or placeholder down. `attempt` stays, so the next
// load goes on with the file that was due.
void release(GtkWidget* frame) {
  auto& self = data_of(frame);
  if (self.loading) {
    // Cancelling comes before the reset: `read_done` drops a cancelled request, so its callback
    // cannot touch the state of a later load.
    g_cancellable_cancel(self.loading.get());
    self.loading.reset();
  }
  if (gtk_picture_get_paintable(picture_of(frame)) != nullptr) {
    gtk_picture_set_paintable(picture_of(frame), nullptr);
    gtk_widget_remove_css_class(self.picture.get(), "ravu-image-read");
    gtk_widget_remove_css_class(frame, "ravu-image-failed");
    self.failed = false;
    queue_resize_unless_lazy(frame);
  }
}

// What one read needs. The worker uses the path alone; the callback is run on the main thread.
struct ReadRequest {
  std::string path;
  // Taken before the read. If the file changes while it is being read, the kept picture carries
  // the old identity and the next lookup drops it.
  std::optional<FileIdentity> identity;
  PictureDone done;
};

// Carries the texture or the reason for failing through the task as one pointer, so a file that
// cannot be read is still an ordinary task result.
struct ReadResult {
  Result<gtk::Ref<GdkTexture>> texture = fail("not read");
};

// Runs on the main thread after the worker: stores a good picture whose file had an identity, then
// hands the result on unless the request was cancelled.
void read_done(GObject*, GAsyncResult* result, gpointer) {
  auto* task = G_TASK(result);
  auto* request = static_cast<ReadRequest*>(g_task_get_task_data(task));
  // Null when the task returned an error, as a cancelled one does; the unique pointer takes over
  // the result otherwise.
  std::unique_ptr<ReadResult> read(
      static_cast<ReadResult*>(g_task_propagate_pointer(task, nullptr)));
  if (read && read->texture && request->identity) {
    auto* texture = read->texture->get();
    // Four bytes a pixel: a picture of 1000 by 500 costs 2,000,000. Widening before multiplying
    // keeps large sizes from overflowing an int.
    auto cost = static_cast<std::size_t>(gdk_texture_get_width(texture)) *
                static_cast<std::size_t>(gdk_texture_get_height(texture)) * 4;
    // A drawing also keeps its document, to be rendered again at other sizes.
    if (auto document = svg_document_of(texture)) cost += document->size();
    kept().add({request->path, *request->identity, *read->texture, cost});
  }
  if (g_cancellable_is_cancelled(g_task_get_cancellable(task))) return;
  request->done(read ? std::move(read->texture) : fail("not read"));
}

void read_in_worker(GTask* task, gpointer, gpointer task_data, GCancellable* cancellable) {
  // A request cancelled while it waited for a thread costs no file access, which counts when a
  // long list is scrolled quickly.
  if (g_cancellable_is_cancelled(cancellable)) {
    g_task_return_error_if_cancelled(task);
    return;
  }
  auto* request = static_cast<ReadRequest*>(task_data);
  auto* read = new ReadResult{read_picture(request->path)};
  // The function given here frees the result if nobody takes it from the task, as when the request
  // is cancelled during the read.
  g_task_return_pointer(task, read, [](gpointer data) { delete static_cast<ReadResult*>(data); });
}

// Starts reading the file that the frame wants now: the source, then the fallback; when both
// failed, the placeholder shows.
void load(GtkWidget* frame) {
  auto& self = data_of(frame);
  // Makes repeated calls harmless: `check_frames` calls this again for eager frames that already
  // have their picture.
  if (self.loading || self.showing()) return;
  // With no fallback the count goes from 1 straight to 2. Later calls end here as well, and
  // `failed` keeps them from putting the placeholder up again.
  if (self.attempt >= 2 || (self.attempt == 1 && self.fallback.empty())) {
    self.attempt = 2;
    if (!self.failed && !self.source.empty()) show_placeholder(frame);
    return;
  }
  const std::string* path = self.attempt == 0 ? &self.source : &self.fallback;
  if (path->empty()) return;
  // Set before the call, because a kept picture runs the callback before `read_kept_picture`
  // returns, and the callback clears it.
  self.loading = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  read_kept_picture(G_OBJECT(frame), *path, self.loading.get(),
                    [frame](Result<gtk::Ref<GdkTexture>> texture) {
                      auto& self = data_of(frame);
                      self.loading.reset();
                      // The picture widget is gone once the frame has been disposed of.
                      if (!self.picture) return;
                      if (texture) {
                        show_texture(frame, texture->get());
                      } else {
                        // The failure moves on to the next file: a bad source gives 1 and tries
                        // the fallback, a bad fallback gives 2 and brings the placeholder.
                        ++self.attempt;
                        load(frame);
                      }
                    });
}

// Whether the frame lies within `margin` viewports of what each enclosing scrolled window shows.
bool within(GtkWidget* frame, double margin) {
  // A frame without a parent, or with no scrolled window around it, counts as near.
  if (gtk_widget_get_parent(frame) == nullptr) return true;
  for (auto* at = gtk_widget_get_parent(frame); at != nullptr; at = gtk_widget_get_parent(at)) {
    if (!GTK_IS_SCROLLED_WINDOW(at)) continue;
    graphene_rect_t bounds;
    // Without a common coordinate space the place is unknown, and the frame counts as far.
    if (!gtk_widget_compute_bounds(frame, at, &bounds)) return false;
    double width = gtk_widget_get_width(at), height = gtk_widget_get_height(at);
    // For a window 400 high, a margin of 0.25 accepts frames that touch the range from -100 to
    // 500, and 0.75 the range from -300 to 700.
    double left = -margin * width, right = width + margin * width;
    double top = -margin * height, bottom = height + margin * height;
    if (bounds.origin.x > right || bounds.origin.x + bounds.size.width < left ||
        bounds.origin.y > bottom || bounds.origin.y + bounds.size.height < top)
      return false;
  }
  return true;
}

constexpr const char* kFramesKey = "ravu-image-frames";

// The mapped frames of one frame clock and the placement count they were last checked at.
struct ClockFrames {
  std::vector<GtkWidget*> frames;
  unsigned seen = 0;
};

// Runs after each paint of the clock, but looks at the frames only when the placement count has
// moved since the last time, so a paint that moves nothing costs one comparison.
void check_frames(GdkFrameClock* clock, ClockFrames* list) {
  auto count = nodes::placements(clock);
  if (count == list->seen) return;
  list->seen = count;
  auto frames = list->frames;  // Loading may change the list.
  for (auto* frame : frames) {
    auto& self = data_of(frame);
    bool held = self.loading || self.showing();
    // Loading starts within 0.25 viewports and release waits until 0.75. The gap keeps a frame
    // near the edge from being loaded and released in turn by small scrolls.
    if (self.lazy && held) {
      if (!within(frame, 0.75)) release(frame);
    } else if (!self.lazy || within(frame, 0.25)) {
      load(frame);
    }
  }
}

// The first frame of a clock creates the list and the one signal handler that all its frames
// share; the list is deleted with the clock.
void register_frame(GtkWidget* frame, GdkFrameClock* clock) {
  auto* list = static_cast<ClockFrames*>(g_object_get_data(G_OBJECT(clock), kFramesKey));
  if (list == nullptr) {
    // One less than the present count, so that the first check after painting sees a difference
    // and runs.
    list = new ClockFrames{{}, nodes::placements(clock) - 1};
    g_object_set_data_full(G_OBJECT(clock), kFramesKey, list,
                           [](gpointer data) { delete static_cast<ClockFrames*>(data); });
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                       check_frames(clock, static_cast<ClockFrames*>(data));
                     }),
                     list);
  }
  list->frames.push_back(frame);
}

// Does nothing for a frame that is in no list, so that unmapping and disposing can both call it.
void unregister_frame(GtkWidget* frame) {
  auto& self = data_of(frame);
  if (!self.clock) return;
  if (auto* list =
          static_cast<ClockFrames*>(g_object_get_data(G_OBJECT(self.clock.get()), kFramesKey)))
    std::erase(list->frames, frame);
  self.clock.reset();
}

void frame_map(GtkWidget* widget) {
  auto& self = data_of(widget);
  // An eager frame loads before the parent's map, so a kept picture is in place when the frame
  // first appears. A lazy one waits for `check_frames`.
  if (!self.lazy) load(widget);
  GTK_WIDGET_CLASS(ravu_image_frame_parent_class)->map(widget);
  if (auto* clock = gtk_widget_get_frame_clock(widget)) {
    self.clock = gtk::Ref<GdkFrameClock>::share(clock);
    register_frame(widget, clock);
    nodes::placement_watch(widget);
  }
}

// Leaves the clock's list and drops the picture, so hidden frames hold no texture. Mapped again
// soon, the frame may still find it in the store.
void frame_unmap(GtkWidget* widget) {
  unregister_frame(widget);
  release(widget);
  GTK_WIDGET_CLASS(ravu_image_frame_parent_class)->unmap(widget);
}

// The picture's size scaled down to fit the width limit (-1: none) and the room; never enlarged.
std::pair<int, int> scaled(GtkWidget* frame, int limit) {
  auto& self = data_of(frame);
  auto* paintable = gtk_picture_get_paintable(picture_of(frame));
  int width = paintable ? gdk_paintable_get_intrinsic_width(paintable) : 0;
  int height = paintable ? gdk_paintable_get_intrinsic_height(paintable) : 0;
  if (width < 1 || height < 1) return {0, 0};
  // The smaller factor wins: 800 by 600 with a width limit of 400 gives 0.5, a room of 150 then
  // gives 0.25, and the result is 200 by 150.
  double factor = 1;
  if (limit >= 0 && static_cast<double>(limit) / width < 1)
    factor = static_cast<double>(limit) / width;
  if (self.room_height >= 0 && static_cast<double>(self.room_height) / height < factor)
    factor = static_cast<double>(self.room_height) / height;
  return {static_cast<int>(std::lround(width * factor)),
          static_cast<int>(std::lround(height * factor))};
}

constexpr int kPlaceholderSide = 48;

// The first case that fits decides: a fixed side, a placeholder without an aspect, scale-down, the
// aspect, then the picture's own proportions. In the last two the width is reported as 0, so it is
// up to the parent.
void frame_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural, int* minimum_baseline, int* natural_baseline) {
  auto& self = data_of(widget);
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  bool vertical = orientation == GTK_ORIENTATION_VERTICAL;
  if (self.fixed_side > 0) {
    *minimum = *natural = self.fixed_side;
  } else if (self.failed && self.aspect <= 0) {
    // The placeholder takes a modest strip of its own, never the whole width's square.
    *minimum = *natural = vertical ? kPlaceholderSide : 0;
    if (!vertical) *natural = kPlaceholderSide;
  } else if (self.scale_down) {
    // The width is asked for without a width limit, but the room still counts: 800 by 600 in a
    // room of 150 asks for a natural width of 200. The minimum width stays 0 so that the frame can
    // shrink.
    auto [width, height] = scaled(widget, vertical ? for_size : -1);
    if (vertical) {
      *natural = height;
      *minimum = for_size >= 0 ? height : 0;
    } else {
      *natural = width;
    }
  } else if (vertical && for_size >= 0) {
    // With an aspect the height is known before any file is read: 16:9 at a width of 320 gives
    // 180, as minimum and natural alike.
    if (self.aspect > 0) {
      *minimum = *natural = static_cast<int>(std::lround(for_size / self.aspect));
    } else if (auto* paintable = gtk_picture_get_paintable(picture_of(widget))) {
      int width = gdk_paintable_get_intrinsic_width(paintable);
      int height = gdk_paintable_get_intrinsic_height(paintable);
      // Only the natural height follows the picture: 400 by 300 at a width of 200 gives 150 and
      // leaves the minimum at 0.
      if (width > 0 && height > 0)
        *natural = static_cast<int>(std::lround(static_cast<double>(for_size) * height / width));
    }
  }
}

GtkSizeRequestMode frame_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// Places the picture at the top left, smaller than the frame when a fixed side or scale-down asks
// for it. A side of 48 in a box of 40 by 60 shows as 40 by 40.
void frame_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto& self = data_of(widget);
  int shown_width = width, shown_height = height;
  if (self.fixed_side > 0) {
    shown_width = shown_height = std::min({self.fixed_side, width, height});
  } else if (self.scale_down && !self.failed) {
    std::tie(shown_width, shown_height) = scaled(widget, width);
  }
  GtkAllocation box{0, 0, shown_width, shown_height};
  gtk_widget_size_allocate(self.picture.get(), &box, baseline);
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // GTK leaves it to the widget a popover is attached to to present it on allocation; without
    // this an open popover would not follow the frame.
    if (GTK_IS_POPOVER(child)) gtk_popover_present(GTK_POPOVER(child));
  }
}

void frame_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& self = data_of(widget);
  // A drawing is rendered for the scale of the screen it is shown on.
  svg_picture_set_scale(gtk_picture_get_paintable(picture_of(widget)), device_scale(widget));
  if (!self.fade_on) {
    GTK_WIDGET_CLASS(ravu_image_frame_parent_class)->snapshot(widget, snapshot);
    return;
  }
  // The fade ends at or above the top edge, so nothing of the picture is left to draw.
  if (self.fade_end < 1) return;
  float width = static_cast<float>(gtk_widget_get_width(widget));
  float height = static_cast<float>(gtk_widget_get_height(widget));
  auto bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
  float end = static_cast<float>(self.fade_end);
  // The fade takes up to 45% of the height. At a height of 200 and an end of 180 it starts at 90,
  // so the first stop is 0.5: opaque down to 90, clear at 180 and clear below.
  float start = std::max(end - 0.45f * height, 0.0f);
  // What is drawn up to the first pop is the mask, what follows up to the second pop is the masked
  // content. Both pops are needed, in this order.
  gtk_snapshot_push_mask(snapshot, GSK_MASK_MODE_ALPHA);
  GskColorStop stops[] = {{start / std::max(end, 1.0f), {0, 0, 0, 1}}, {1, {0, 0, 0, 0}}};
  auto from = GRAPHENE_POINT_INIT(0, 0);
  auto to = GRAPHENE_POINT_INIT(0, end);
  gtk_snapshot_append_linear_gradient(snapshot, &bounds, &from, &to, stops, 2);
  gtk_snapshot_pop(snapshot);
  GTK_WIDGET_CLASS(ravu_image_frame_parent_class)->snapshot(widget, snapshot);
  gtk_snapshot_pop(snapshot);
}

}  // namespace
}  // namespace ravu::native::kinds

extern "C" {

static void ravu_image_frame_init(RavuImageFrame* self) {
  self->data = new FrameData();
  auto* picture = gtk_picture_new();
  // Lets the picture be allocated less than its own size, which `frame_allocate` relies on.
  gtk_picture_set_can_shrink(GTK_PICTURE(picture), true);
  gtk_widget_set_overflow(picture, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_parent(picture, GTK_WIDGET(self));
  self->data->picture = ravu::gtk::Ref<GtkWidget>::share(picture);
}

// GObject may dispose of an object more than once, so each step checks what is left. The data
// itself stays until finalize, since a late callback still looks at `picture`.
static void ravu_image_frame_dispose(GObject* object) {
  auto* widget = GTK_WIDGET(object);
  auto& self = ravu::native::kinds::data_of(widget);
  ravu::native::kinds::unregister_frame(widget);
  if (self.loading) g_cancellable_cancel(self.loading.get());
  self.loading.reset();
  if (self.picture) {
    gtk_widget_unparent(self.picture.get());
    self.picture.reset();
  }
  G_OBJECT_CLASS(ravu_image_frame_parent_class)->dispose(object);
}

static void ravu_image_frame_finalize(GObject* object) {
  delete reinterpret_cast<RavuImageFrame*>(object)->data;
  G_OBJECT_CLASS(ravu_image_frame_parent_class)->finalize(object);
}

static void ravu_image_frame_class_init(RavuImageFrameClass* type) {
  using namespace ravu::native::kinds;
  G_OBJECT_CLASS(type)->dispose = ravu_image_frame_dispose;
  G_OBJECT_CLASS(type)->finalize = ravu_image_frame_finalize;
  auto* widget = GTK_WIDGET_CLASS(type);
  widget->measure = frame_measure;
  widget->get_request_mode = frame_request_mode;
  widget->size_allocate = frame_allocate;
  widget->snapshot = frame_snapshot;
  widget->map = frame_map;
  widget->unmap = frame_unmap;
  gtk_widget_class_set_css_name(widget, "ravu-image");
}

}  // extern "C"

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// GTK fixes an accessible role at construction, so whether the frame is an image or mere
// decoration has to be known here.
GtkWidget* image_frame_new(bool labelled) {
  return GTK_WIDGET(
      g_object_new(ravu_image_frame_get_type(), "accessible-role",
                   labelled ? GTK_ACCESSIBLE_ROLE_IMG : GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
}

// Starts over with a new source; an empty path just clears the frame. An eager frame that is not
// mapped yet is left to `frame_map`.
void set_source(GtkWidget* frame, std::string_view path) {
  auto& self = data_of(frame);
  self.source = std::string(path);
  // A new source gets a fresh start, even after the old one and its fallback failed.
  self.attempt = 0;
  release(frame);
  if (!self.lazy) {
    gtk_widget_queue_resize(frame);
    if (!path.empty() && gtk_widget_get_mapped(frame)) load(frame);
  } else if (!path.empty()) {
    // A lazy frame is loaded by `check_frames`, which runs after a paint and only when placements
    // moved, so both are asked for here.
    nodes::placement_moved(frame);
    gtk_widget_queue_draw(frame);
  }
}

// Giving a frame an aspect also makes it lazy: its space can be reserved without the picture.
// Taking the aspect away makes it eager again.
void set_aspect(GtkWidget* frame, double aspect) {
  auto& self = data_of(frame);
  if (aspect == self.aspect) return;
  self.aspect = aspect;
  self.lazy = aspect > 0;
  nodes::set_class(frame, "square", aspect == 1);
  nodes::set_class(frame, "ravu-shaped", aspect > 0);
  gtk_widget_queue_resize(frame);
}

void set_side(GtkWidget* frame, int side) {
  auto& self = data_of(frame);
  if (side == self.fixed_side) return;
  self.fixed_side = side;
  gtk_widget_queue_resize(frame);
}

// The kind keeps the ring frame, when it has one, for the node's whole life.
struct ImageKept : nodes::KindState {
  GtkWidget* ring = nullptr;  // Owned by the node's widgets.
};

// In microseconds: one turn takes 1.1 seconds.
constexpr std::int64_t kRingCycle = 1'100'000;

// Builds the frame and, when the node has a "ring" prop at this moment, a second frame around it.
// `inner` stays the image frame in both cases, as `image_update` reads its data through it.
bool image_create(Node& node) {
  auto* frame = image_frame_new(node.props.contains("label"));
  GtkWidget* shown = frame;
  if (node.props.contains("ring")) {
    auto& kept = node.kept_as<ImageKept>();
    kept.ring = kinds::frame_new(frame, 0, avatar_ring_draw, kRingCycle);
    auto* carrier = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(carrier, "ravu-image-ring");
    // The box is there for its style alone and takes no part in what is shown.
    gtk_widget_set_visible(carrier, false);
    gtk_widget_set_parent(carrier, kept.ring);
    frame_set_data_widget(kept.ring, carrier);
    shown = kept.ring;
  }
  node.inner = gtk::Ref<GtkWidget>::share(frame);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, shown));
  return true;
}

// Brings the frame in line with the props. Setters and comparisons skip values that are unchanged,
// so an update that leaves the files alone does not read them again.
void image_update(Node& node) {
  auto* frame = node.inner.get();
  auto& self = data_of(frame);
  auto size = get_string(node.props, "size");
  double aspect = aspect_of(get_string(node.props, "aspect").value_or(""));
  if (size) {
    double side = style::metric(std::format("image.{}", *size), 0);
    // The measure found above is the fallback when the style has none for large images on this
    // platform.
    if (*size == "large") side = style::metric("native.image-large", side);
    set_side(frame, static_cast<int>(std::lround(side)));
    // A fixed side is square whatever the "aspect" prop says, and so makes the frame lazy. A size
    // with no metric gives 0 and leaves the prop in force.
    if (self.fixed_side != 0) aspect = 1;
    nodes::set_class(frame, "ravu-thumbnail", *size != "large");
  } else {
    set_side(frame, 0);
    nodes::set_class(frame, "ravu-thumbnail", false);
  }
  set_aspect(frame, aspect);
  nodes::set_class(frame, "ravu-circle", style::prop_is(node.props, "shape", "circle"));
  auto fit = get_string(node.props, "fit").value_or("");
  self.fit = fit == "cover" ? GTK_CONTENT_FIT_COVER : GTK_CONTENT_FIT_CONTAIN;
  // While the placeholder is up its own fit stays; `show_texture` applies the new one later.
  if (!self.failed) gtk_picture_set_content_fit(picture_of(frame), self.fit);
  bool scale_down = fit == "scale-down";
  if (scale_down != self.scale_down) {
    self.scale_down = scale_down;
    gtk_widget_queue_resize(frame);
  }
  std::string label(get_string(node.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(frame), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  auto fallback = get_string(node.props, "fallback").value_or("");
  if (fallback != self.fallback) {
    self.fallback = std::string(fallback);
    // Before the source has failed, a new fallback only needs storing. Afterwards the load resumes
    // at 1, so the new file is tried without reading the failed source again.
    if (self.attempt > 0) {
      self.attempt = 1;
      release(frame);
      if (self.lazy) {
        nodes::placement_moved(frame);
        gtk_widget_queue_draw(frame);
      } else if (gtk_widget_get_mapped(frame)) {
        load(frame);
      }
    }
  }
  auto source = get_string(node.props, "source").value_or("");
  // Comes after the fallback, so that a load started here already has the new one to turn to. If
  // both changed, this also cancels the read begun above.
  if (source != self.source) set_source(frame, source);
  if (auto* kept = static_cast<ImageKept*>(node.kept.get());
      kept != nullptr && kept->ring != nullptr)
    ring_update(node, kept->ring);
}

std::string_view image_describe(Node& node) {
  auto label = get_string(node.props, "label");
  return label && !label->empty() ? "img" : "";
}

}  // namespace

// Lazy without an aspect, so it asks for no width and no minimum height of its own, and covers the
// space its owner gives it.
GtkWidget* picture_new() {
  auto* frame = image_frame_new(false);
  auto& self = data_of(frame);
  self.lazy = true;
  self.fit = GTK_CONTENT_FIT_COVER;
  gtk_picture_set_content_fit(picture_of(frame), self.fit);
  return frame;
}

GtkWidget* mark_new() {
  auto* frame = picture_new();
  data_of(frame).fit = GTK_CONTENT_FIT_CONTAIN;
  gtk_picture_set_content_fit(picture_of(frame), GTK_CONTENT_FIT_CONTAIN);
  return frame;
}

void mark_set_side(GtkWidget* frame, int side) {
  if (is_image_frame(frame)) set_side(frame, side);
}

// The same path again is ignored, so repeated calls neither flicker nor retry a file that failed.
void picture_show(GtkWidget* frame, std::string_view path) {
  if (is_image_frame(frame) && path != data_of(frame).source) set_source(frame, path);
}

void picture_set_fade(GtkWidget* frame, bool on, int fade_end) {
  if (!is_image_frame(frame)) return;
  auto& self = data_of(frame);
  if (self.fade_on == on && self.fade_end == fade_end) return;
  self.fade_on = on;
  self.fade_end = fade_end;
  gtk_widget_queue_draw(frame);
}

// The room matters to scale-down frames, whose size comes from `scaled`; a room of -1 lifts the
// limit.
void image_set_room(GtkWidget* frame, int room) {
  if (!is_image_frame(frame) || data_of(frame).room_height == room) return;
  data_of(frame).room_height = room;
  gtk_widget_queue_resize(frame);
}

// "square" gives 1, "16:9" about 1.78 and "3:4" 0.75. Text without a colon, or with a side that is
// not a positive number, gives 0, which means no aspect.
double aspect_of(std::string_view text) {
  if (text == "square") return 1;
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  auto number = [](std::string_view part) {
    double value = 0;
    auto [end, fault] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be a number: "4px", an empty part and a part with a leading space all
    // count as 0.
    return fault == std::errc{} && end == part.data() + part.size() ? value : 0.0;
  };
  double width = number(text.substr(0, colon));
  double height = number(text.substr(colon + 1));
  return width > 0 && height > 0 ? width / height : 0;
}

// Calls `done` at once when an unchanged picture is kept, so callers must have their state ready
// before calling. Otherwise `done` runs later on the main thread, or not at all once cancelled.
// The task holds a reference to the owner until then.
void read_kept_picture(GObject* owner, const std::string& path, GCancellable* cancellable,
                       PictureDone done) {
  auto identity = identity_of(path);
  if (identity) {
    if (const auto* picture = kept().find(path, *identity)) {
      done(picture->texture);
      return;
    }
  }
  auto* task = g_task_new(owner, cancellable, read_done, nullptr);
  g_task_set_task_data(task, new ReadRequest{path, identity, std::move(done)},
                       [](gpointer data) { delete static_cast<ReadRequest*>(data); });
  // The callback waits for the worker to finish even after a cancel, so it does not run while the
  // worker is still busy with the request.
  g_task_set_return_on_cancel(task, false);
  g_task_run_in_thread(task, read_in_worker);
  // The running task keeps its own reference.
  g_object_unref(task);
}

KeptPictures kept_pictures() { return {kept().shown.size(), kept().bytes}; }

// Frames that show one of these pictures keep it, since their picture widgets hold references of
// their own.
void forget_kept_pictures() {
  while (!kept().shown.empty()) kept().remove(std::string(kept().shown.back().path));
}

const Kind image_kind{.name = "image",
                      .role = "img",
                      .name_prop = "label",
                      .create = image_create,
                      .update = image_update,
                      .props_only = true,
                      .describe = image_describe};

}  // namespace ravu::native::kinds
