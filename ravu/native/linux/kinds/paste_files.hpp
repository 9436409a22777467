#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/node.hpp"

// Pasting files and images into a text field that listens to "paste-files": the clipboard's
// files go to the runtime as their local paths, and a pasted image as a PNG file written to a
// fresh temporary folder, in one "paste-files" event; text is pasted as usual. The host never
// opens the pasted files and leaves the temporary ones to the runtime. Main thread only.
namespace ravu::native::kinds {

// Watches the paste widget (the text view of a multi-line field, the inner text of an entry)
// for pastes and for its context menu opening, keeping the handlers in `signals`.
void paste_files_attach(nodes::Node& node, GtkWidget* paste_widget,
                        std::vector<gtk::Connection>& signals);

// The JSON array of the paths, in order; none when a path is not UTF-8.
std::optional<std::string> paths_json(std::span<const std::string> paths);

// The "paste-files" act: sends the event with the act's "paths", which must be a non-empty
// array of non-empty strings. Not handled on a node that does not emit "paste-files".
std::optional<std::string> paste_files_act(nodes::Node& node, const nodes::json::Object& args,
                                           bool& handled);

}  // namespace ravu::native::kinds
