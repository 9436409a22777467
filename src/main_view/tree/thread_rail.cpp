/*
 * Builds the details of the open thread: its people, account and tags, a private note and its
 * files. The functions return a description of nodes, and the input slots bound in it decide what
 * shows while the window is open. thread_details puts the sections together for each copy of the
 * column, and thread_rail wraps the desk copy. Both copies bind the same inputs, so they show the
 * same thread and differ in their ids and in whether the note is there.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

namespace {

Node rail_section(std::string heading, Node content) {
  return column(gap("tight"),
                text(std::move(heading), prop("style", "caption"), prop("tone", "muted")),
                std::move(content));
}

}  // namespace

// Typing reports note_changed, while submit, leaving the field and the button all report
// save_note, so one edit can ask for a save more than once. The prefix goes in front of both ids:
// "x-" gives "x-note" and "x-save-note".
Node thread_note(const std::string& prefix) {
  return when(
      input::can_write,
      rail_section(
          "Note — only you",
          column(
              gap("control"),
              // Named by the heading above it, which a screen reader reads out, not by the words
              // it shows while empty.
              fires(fires(fires(text_field(prop("label", "Note — only you"),
                                           prop("label-hidden", true), prop("text", input::note),
                                           prop("placeholder",
                                                "A note on this thread — nobody else sees it."),
                                           prop("multiline", true))
                                    .id(prefix + "note"),
                                "change", Action::note_changed),
                          "submit", Action::save_note),
                    "focus-out", Action::save_note),
              // Leaving the field saves the note, and the button goes with the save: Tab goes
              // past it, on to what stays, rather than onto a control about to vanish.
              when(input::note_dirty,
                   pressed(button("Save note", prop("focusable", false)).id(prefix + "save-note"),
                           Action::save_note)))));
}

// The side column of the open thread, and its phone copy in the details popover.
Node thread_details(const std::string& prefix, bool note) {
  // Two copies of this column can be in the window's tree at once, so ids are built from the
  // prefix: "" gives "people", and "x-" gives "x-people".
  auto id = [&](std::string name) { return prefix + name; };
  // The file list does not use the prefix itself, only whether there is one: "" gives
  // "thread-files" and "thread-file-open", and any other prefix gives "details-files" and
  // "details-file-open".
  const std::string list = prefix.empty() ? "thread" : "details";
  return column(
      gap("section"),
      rail_section("People",
                   repeat(row(gap("control"), person_face(),
                              column(gap("none"), prop("grow", 1),
                                     text(field("name"), prop("truncate", true)),
                                     text(field("address"), prop("tone", "muted"),
                                          prop("style", "caption"), prop("truncate", true)))))
                       .id(id("people"))
                       .rows(input::people, "address", {"address", "initials", "color", "name"})),
      when(input::detail_shown,
           rail_section("This thread",
                        column(gap("tight"), text("Account", prop("tone", "muted")),
                               text(input::thread_account).id(id("detail-account")),
                               when(input::tags_shown,
                                    row(gap("tight"), prop("wrap", true),
                                        repeat(badge(field("tag"), prop("style", "monospace")))
                                            .id(id("tags"))
                                            .rows(input::tags, "tag", {"tag"})))))),
      note ? thread_note(prefix) : column(),
      when(input::files_shown,
           column(
               gap("tight"),
               text(input::files_heading, prop("style", "caption"), prop("tone", "muted"))
                   .id(id("files-heading")),
               repeat(
                   row(gap("control"),
                       pressed(button(field("name"), prop("emphasis", "plain"), prop("grow", 1))
                                   .id(list + "-file-open"),
                               Action::open_thread_file),
                       pressed(button("Save…", prop("emphasis", "plain")).id(list + "-file-save"),
                               Action::save_thread_file)))
                   .id(list + "-files")
                   .rows(input::thread_files, "key", {"key", "badge", "name", "size", "from"}))));
}

// The desk form shows the column while rail_shown holds. The phone form has an empty row here,
// since its copy of the details lives in the popover. Passing false leaves the note out of this
// copy.
Node thread_rail() {
  return by(input::form, {{"desk", when(input::rail_shown, column(prop("width", "thread-rail"),
                                                                  prop("padding", "rail"),
                                                                  thread_details("", false)))},
                          {"phone", row()}});
}

}  // namespace zarno::main_view::tree
