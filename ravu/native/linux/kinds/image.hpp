#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/src/error.hpp"
#include "ravu/native/linux/gtk/object.hpp"

// Pictures from local files: the "image" kind's frame, and the frames that other kinds place
// themselves (a column's backdrop, a section header's mark). Files are read and decoded on a
// worker thread, within bounds, and kept in a process-wide cache of 16 MiB checked against the
// file's identity and time; a file that cannot be shown gives way to the fallback, then to a
// placeholder. A lazy frame reads only near the visible part of its scrolled windows. Main thread
// only.
namespace ravu::native::kinds {

// A new lazy frame (floating) that covers its box: the backdrop picture of a column.
GtkWidget* picture_new();
// The same, contained in its box: the image of a list section header.
GtkWidget* mark_new();
// Gives the frame a fixed square side in pixels (0 for none).
void mark_set_side(GtkWidget* frame, int side);
// Shows the picture file at the path (empty for none), unless it is the one shown already.
void picture_show(GtkWidget* frame, std::string_view path);
// Fades the bottom of the picture out, ending at `fade_end` pixels from the top.
void picture_set_fade(GtkWidget* frame, bool on, int fade_end);
// Limits the height of a frame that scales its picture down ("fit" "scale-down"); -1 for none.
void image_set_room(GtkWidget* frame, int room);

// The width over height of an aspect text: 1 for "square", w / h for "w:h" with both above 0, and
// 0 for anything else.
double aspect_of(std::string_view text);

// What becomes of one read: the texture, or why the file could not be shown.
using PictureDone = std::function<void(Result<gtk::Ref<GdkTexture>>)>;
// Reads the picture file as the frames do: from the cache while the file is unchanged (then
// `done` runs at once), else on a worker thread within the bounds of `read_picture`, keeping
// what was read. `done` runs on the main thread, and never once `cancellable` is cancelled;
// `owner` is held until the read ends.
void read_kept_picture(GObject* owner, const std::string& path, GCancellable* cancellable,
                       PictureDone done);

// How many pictures the process-wide cache keeps, and their cost in bytes.
struct KeptPictures {
  std::size_t count;
  std::size_t bytes;
};
KeptPictures kept_pictures();
// Forgets every kept picture.
void forget_kept_pictures();

}  // namespace ravu::native::kinds
