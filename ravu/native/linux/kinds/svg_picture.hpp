#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"

// An SVG picture that stays sharp at whatever size and device scale it is drawn: it shows the
// texture read from its file at once, renders its document again on a worker thread for the
// device size it is drawn at, and keeps the last few renders, so that a picture moved between
// sizes or screens of another scale is rendered only for the sizes it has not kept. Main thread
// only, but for the renders.
namespace ravu::native::kinds {

// How many renders of other sizes a picture keeps, the most recently drawn first.
inline constexpr std::size_t kSvgRendersKept = 4;

// A new picture of the SVG document, first drawn from `read` (its texture at the document's own
// size, which also gives the picture its intrinsic size).
gtk::Ref<GdkPaintable> svg_picture_new(GdkTexture* read,
                                       std::shared_ptr<const std::string> document);

// Whether the paintable is such a picture.
bool is_svg_picture(GdkPaintable* paintable);

// The device scale of the surface it is drawn on next; 0 or less counts as 1.
void svg_picture_set_scale(GdkPaintable* picture, double scale);

// How many renders the picture has made so far.
int svg_picture_renders(GdkPaintable* picture);

}  // namespace ravu::native::kinds
