#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// A person's round face, and the status rings of avatars and pictures. Main thread only.
namespace ravu::native::kinds {

// A new round face (floating) with the platform's avatar look; its size comes from its update.
GtkWidget* avatar_face_new();
// Shows on the face the picture of "image", else the "initials", else the default person glyph,
// in the side length of the design metric "avatar.<size name>" and the category of "color".
void avatar_face_update(GtkWidget* face, const nodes::json::Object& props,
                        std::string_view size_name);
// Whether the face's picture file is still being read.
bool avatar_face_reading(GtkWidget* face);

// The initials a face shows for the spaced text: upper-cased, the first character and the one
// after the last space ("J D" shows "JD", "A B C" shows "AC").
std::string shown_initials(std::string_view spaced);
// The text's characters with one space between each two ("ABC" gives "A B C").
std::string spaced_initials(std::string_view initials);
// The face colour of a spaced text: 1 to 14 from its hash, random from 1 to 13 for "".
int face_colour(std::string_view spaced);

// The frame painter of avatar and picture rings: a static ring, a sweeping or breathing ring, or
// a pulse dot cut into the face's lower end corner, in the CSS colour of the ring's classes.
void avatar_ring_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase);
// Applies the node's "ring" style to its ring frame: its class, cycle and animation.
void ring_update(nodes::Node& node, GtkWidget* frame);

}  // namespace ravu::native::kinds
