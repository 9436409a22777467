/*
 * Builds the file view: a heading with filter chips above a grid of file tiles. files_list()
 * stacks files_head() on a list whose item template is tile(), repeated for each row of file_rows.
 * Selection, refresh state and rows come in from inputs, and the user's gestures go back as
 * actions.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

// The scope chips and type chips are shown independently and fire different actions. chips() sets
// no id, so the type chips are given theirs here.
Node files_head() {
  return when(
      input::files_header_shown,
      column(gap("row"), prop("padding", "list-head"),
             when(input::head_chips_shown, chips(input::scope_chips, Action::scope_chip)),
             when(input::types_shown,
                  row(gap("tight"), prop("wrap", true),
                      std::move(chips(input::type_chips, Action::type_chip)).id("type-chips"))),
             row(gap("control"), prop("align", "baseline"),
                 text(input::head_title, prop("style", "title-large")).id("files-title"),
                 text(input::title_count, prop("tone", "muted"), prop("numeric", true))
                     .id("files-count"))));
}

// A tile asks for the design's tile width at least, so that the grid shows as many columns as
// its width holds, up to four, and a file's name has room to read whole.
Node tile() {
  // The image field picks the badge's style and id; either badge opens the file. Each field read
  // here is listed in the rows() call of files_list(), so a new one has to be added there too.
  return column(
      gap("tight"), prop("padding", "tile"), prop("width", "tile"),
      by(field("image"),
         {{"true",
           pressed(badge(field("badge"), prop("style", "file-image")).id("file-badge-image"),
                   Action::open_file_row)},
          {"false", pressed(badge(field("badge"), prop("style", "file")).id("file-badge"),
                            Action::open_file_row)}}),
      row(gap("tight"),
          text(field("name"), prop("tooltip", field("subject")), prop("style", "row-name"),
               prop("truncate", true), prop("grow", 1))
              .id("file-name"),
          fires(menu(prop("label", "Actions"), prop("items", field("commands")),
                     prop("presentation", "icon"),
                     prop("icon", glyph("ellipsis", "view-more-symbolic")))
                    .id("file-more")
                    .choices("FileCommand"),
                "choose", Action::file_command)),
      text(field("byline"), prop("tooltip", field("when-full")), prop("style", "row-snippet"),
           prop("truncate", true))
          .id("file-byline"));
}

}  // namespace

// A file opens from its badge or from the list's "activate", both through open_file_row. The
// selection is a loop: files_selected reports a change and file_selection says what is drawn as
// selected. A pull to refresh works likewise, with pull_check_mail going out and pulling coming
// back.
Node files_list() {
  return column(
      gap("none"), prop("grow", 1), files_head(),
      fires(fires(list(prop("columns", 4), prop("select", "multiple"),
                       prop("selection", input::file_selection), prop("label", input::title),
                       prop("refreshing", input::pulling), prop("grow", 1),
                       fires(item(tile()), "activate", Action::open_file_row))
                      .id("files")
                      .rows(input::file_rows, "id",
                            {"id", "badge", "image", "name", "subject", "when-full", "byline",
                             "commands"})
                      .autofocus(),
                  "select", Action::files_selected),
            "refresh", Action::pull_check_mail));
}

}  // namespace zarno::main_view::tree
