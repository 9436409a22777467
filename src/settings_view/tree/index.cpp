/*
 * Builds the first page of the settings: a row for the person, then the groups of sections. Each
 * group gets its rows, its shown flag and its action from the call in index_page(), so
 * index_group() holds the layout and knows nothing of the sections themselves. Activating a row
 * fires the group's action, the same one for each row in that group.
 */
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// One group of the index: its heading over the list of its sections.
Node index_group(const std::string& name, std::string heading, InputSlot rows, InputSlot shown,
                 std::string label, Action action) {
  // All ids in the group grow from its name: "mail" gives the list "index-mail", its labels
  // "index-mail-label" and the heading "index-heading-mail". Two groups with one name would clash.
  // Heading and list sit under the same `shown` slot, so a hidden group leaves no heading behind.
  auto id = "index-" + name;
  return when(
      shown,
      text(std::move(heading), prop("tone", "muted"), prop("style", "label"))
          .id("index-heading-" + name),
      list(prop("label", std::move(label)), prop("click-activates", true), prop("scrolls", false),
           fires(item(row(gap("control"), tint_tile("SectionGlyph", id + "-tile-", action),
                          text(field("label"), prop("grow", 1)).id(id + "-label"),
                          text(field("count"), prop("tone", "muted")).id(id + "-count"),
                          icon(prop("name", glyph("chevron-right", "go-next-symbolic"))))),
                 "activate", action))
          .id(id)
          .rows(rows, "id", {"edge", "label", "glyph", "count", "group", "tint"}));
}

}  // namespace

// In the person's row, input::me_empty picks the face: a mail icon for "true", a button with the
// initials for "false". That button lies inside a row that is itself pressable, and both fire
// Action::open_me, so pressing either leads to the same place. Keep the two actions alike if one
// changes.
Node index_page() {
  return scrolling(
      {text("Settings", prop("style", "title-large")).id("index-title"),
       pressed(row(gap("control"), prop("label", "Accounts"),
                   prop("description", input::me_description),
                   by(input::me_empty,
                      {{"true", icon(prop("name", glyph("at-sign", "mail-unread-symbolic")))},
                       {"false", pressed(button(input::me_initials, prop("emphasis", "profile"))
                                             .id("me-face-phone"),
                                         Action::open_me)}}),
                   column(gap("tight"), prop("grow", 1), text(input::me_name).id("me-name-phone"),
                          text(input::me_line, prop("tone", "muted")).id("me-line-phone")),
                   icon(prop("name", glyph("chevron-right", "go-next-symbolic"))))
                   .id("me-row-phone"),
               Action::open_me),
       index_group("mail", "Mail", input::sections_mail, input::sections_mail_shown,
                   "Mail settings", Action::open_section_mail),
       index_group("workspace", "Workspace", input::sections_workspace,
                   input::sections_workspace_shown, "Workspace settings",
                   Action::open_section_workspace),
       index_group("device", "This device", input::sections_device, input::sections_device_shown,
                   "This device settings", Action::open_section_device),
       text(input::about_line, prop("tone", "muted")).id("about-line")});
}

}  // namespace zarno::settings_view::tree
