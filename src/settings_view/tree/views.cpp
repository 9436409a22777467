#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// A space's and a view's controls are alike on every row; a screen reader says, after each one's
// name, the label of the space or view it acts on.
ravu::ui::Prop of_row() { return prop("description", field("label")); }

Node plain_icon_button(std::string id, std::string label, ravu::ui::Icon icon, std::string emphasis,
                       Action action) {
  return pressed(
      button(std::move(label), prop("icon", std::move(icon)), prop("presentation", "icon"),
             prop("emphasis", std::move(emphasis)), prop("enabled", input::online_idle), of_row())
          .id(std::move(id)),
      action);
}

Node space_heading() {
  return when_field(
      "heading",
      by(field("renaming"),
         {{"false",
           row(gap("control"),
               text(field("label"), prop("grow", 1), prop("style", "heading")).id("space-label"),
               when_field("editable",
                          plain_icon_button("space-rename", "Rename",
                                            glyph("pencil", "document-edit-symbolic"), "plain",
                                            Action::rename_space),
                          plain_icon_button("space-remove", "Remove",
                                            glyph("trash-2", "user-trash-symbolic"), "plain",
                                            Action::remove_space)))},
          // The field's label stays unseen, as on the new-view row: above the field it would
          // set the field's middle below the buttons', and Tab, which goes down the row by
          // where its controls' middles lie, would then leave the field past Cancel and Save.
          {"true",
           row(gap("control"),
               fires(fires(text_field(prop("label", "Space name"),
                                      prop("placeholder", "Space name"), prop("label-hidden", true),
                                      prop("text", field("draft")), prop("grow", 1))
                               .id("space-draft")
                               .autofocus(),
                           "change", Action::space_label_changed),
                     "submit", Action::save_space),
               pressed(button("Cancel").id("space-rename-cancel"), Action::cancel_rename_space),
               pressed(button("Save", prop("emphasis", "primary"),
                              prop("enabled", input::online_idle), prop("busy", input::busy))
                           .id("space-rename-save"),
                       Action::save_space))}}),
      error_line("space-error", field("error")));
}

Node view_row() {
  return row(gap("control"), tint_tile("ViewGlyph", "view-tile-", std::nullopt),
             text(field("label"), prop("grow", 1)).id("view-label-phone"),
             when_field("editable",
                        plain_icon_button("view-rename-phone", "Rename",
                                          glyph("pencil", "document-edit-symbolic"), "plain",
                                          Action::rename_view),
                        plain_icon_button("view-remove-phone", "Remove",
                                          glyph("trash-2", "user-trash-symbolic"), "inline-danger",
                                          Action::remove_view)),
             error_line("view-error-phone", field("error")));
}

Node space_card() {
  return card(
      {space_heading(),
       repeat(view_row())
           .id("views")
           .rows(field("views"), "name", {"edge", "label", "glyph", "tint", "editable", "error"}),
       row(gap("control"),
           // Enter in the field adds the view, as its button does.
           fires(fires(text_field(prop("label", "New view"), prop("placeholder", "New view"),
                                  prop("label-hidden", true), prop("text", field("new-view")),
                                  prop("grow", 1), of_row())
                           .id("new-view"),
                       "change", Action::new_view_changed),
                 "submit", Action::add_view),
           pressed(button("Add view", prop("icon", glyph("plus", "list-add-symbolic")),
                          prop("presentation", "icon"), prop("emphasis", "round"),
                          prop("enabled", field("can-add")), of_row())
                       .id("add-view"),
                   Action::add_view)),
       error_line("new-view-error", field("add-error"))});
}

}  // namespace

Node views_page() {
  // The controls rest while the server is away; the page says why before one is tried.
  return scrolling(
      away_line(input::server_away, "spaces and views can't be changed", "views-offline"),
      {intro("views-about", input::page_about),
       when(input::workspace_admin,
            repeat(space_card())
                .id("spaces")
                .rows(input::spaces, "name",
                      {"label", "heading", "editable", "renaming", "draft", "error", "views",
                       "new-view", "add-error", "can-add"}),
            card({row(gap("control"),
                      fires(fires(text_field(prop("label", "New space"),
                                             prop("placeholder", "New space"),
                                             prop("label-hidden", true),
                                             prop("text", input::new_space), prop("grow", 1))
                                      .id("new-space-phone"),
                                  "change", Action::new_space_changed),
                            "submit", Action::add_space),
                      pressed(button("Add space", prop("icon", glyph("plus", "list-add-symbolic")),
                                     prop("presentation", "icon"), prop("emphasis", "round"),
                                     prop("enabled", input::can_add_space))
                                  .id("add-space-phone"),
                              Action::add_space)),
                  error_line("new-space-error-phone", input::new_space_error)})),
       // The choice keeps the keyboard while the server is away and while a pick saves, so
       // that what is typed for it stays there: a space picked offline is refused beside it, with
       // the reason, and one picked while another saves is let go (the choice shows the saved one).
       when(input::start_space_shown,
            card({text("Start in", prop("style", "heading")).id("start-space-title"),
                  text("The space Zarno opens on.", prop("tone", "muted")).id("start-space-about"),
                  fires(dropdown(prop("label", "Start in"), prop("selected", input::start_space),
                                 ravu::ui::entries("entries", input::start_spaces, "key", "label"))
                            .id("start-space"),
                        "select", Action::start_space_selected),
                  error_line("start-space-error", input::start_space_error)}))});
}

}  // namespace zarno::settings_view::tree
