/*
 * Builds the storage page: a fixed row for metadata, then one row for each store in
 * `input::stores`, with its size and a Clear button. The button only sends `ask_clear`, so nothing
 * is cleared from here.
 */
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {

using namespace ravu::ui::nodes;

Node storage_page() {
  // The parameter is `auto` because the metadata row passes an input and the store rows pass a row
  // field; both end up as the same muted text.
  auto size = [](auto value, std::string id) {
    return text(value, prop("tone", "muted")).id(std::move(id));
  };
  // This is the one-argument `scrolling`, with no line above it about the server. `clearable` is
  // read per row, so one store's button can rest while another's works.
  return scrolling(
      {intro("storage-about", input::page_about),
       when(input::storage_shown, heading_of("On this device", "storage-heading"),
            card({row(gap("control"),
                      column(gap("tight"), prop("grow", 1),
                             text("Metadata").id("metadata-title-phone"),
                             text("Message details, tags and app state", prop("tone", "muted"))
                                 .id("metadata-about-phone")),
                      size(input::metadata_size, "metadata-size-phone")),
                  repeat(row(gap("control"),
                             column(gap("tight"), prop("grow", 1),
                                    text(field("title")).id("store-title-phone"),
                                    text(field("about"), prop("tone", "muted"))
                                        .id("store-about-phone")),
                             size(field("size"), "store-size-phone"),
                             pressed(button("Clear", prop("emphasis", "soft"),
                                            prop("enabled", field("clearable")),
                                            prop("description", field("title")))
                                         .id("store-clear-phone"),
                                     Action::ask_clear)))
                      .id("stores-phone")
                      .rows(input::stores, "kind", {"title", "about", "size", "clearable"})}))});
}

}  // namespace zarno::settings_view::tree
