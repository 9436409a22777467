#include <string>
#include <utility>
#include <vector>

#include "ravu/core/ui/icon_font.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/tree/command_surfaces.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::gap;
using ravu::ui::Node;
using ravu::ui::prop;
namespace payload = ravu::ui::payload;

ravu::ui::Prop dialog_icon(std::string_view name, std::string_view symbolic) {
  return prop("icon", *ravu::ui::font_icon(name, symbolic));
}

// One option of the hold-until dialog on the desk form: its glyph, label and radio mark, read out
// by its label and checked while chosen. The dialog opens with the keyboard on the chosen option,
// and the arrows choose as they move.
Node until_option() {
  // The sides keep the glyph and the radio mark clear of the focus ring drawn on the row's edge.
  return row(gap("control"), prop("padding", "none opt-x"), prop("fill", field("fill")),
             prop("autofocus", field("on")), prop("arrows", "choose"),
             prop("label", field("label")), prop("checked", field("on")),
             match(prop("value", field("on")),
                   case_(prop("case", "true"),
                         icon(field("glyph"))
                             .choices("UntilGlyph")
                             .prop("size", "small")
                             .prop("tone", "accent"),
                         text(field("label")).id("until-label-on").prop("grow", true),
                         status_dot(prop("fill", "accent.default"), prop("ring", "bg.panel"))),
                   case_(prop("case", "false"),
                         icon(field("glyph"))
                             .choices("UntilGlyph")
                             .prop("size", "small")
                             .prop("tone", "muted"),
                         text(field("label")).id("until-label").prop("grow", true),
                         status_dot(prop("edge-color", "line.strong")))))
      .id("until-option")
      .on_press(Action::until_pick);
}

Node hold() {
  return dialog(
             prop("open", input::hold_open), prop("title", input::hold_title),
             prop("confirm-label", input::hold_title), prop("message", input::hold_message),
             prop("confirm-enabled", input::hold_can_confirm),
             column(
                 gap("row"),
                 match(prop("value", input::form),
                       case_(prop("case", "desk"),
                             column(prop("card", true), gap("tight"),
                                    // Made anew at each opening: the toolkit sets a widget's
                                    // role again each time it goes back into a window, and
                                    // refuses with a critical once a screen reader has read it.
                                    when(prop("shown", input::hold_open),
                                         repeat(until_option())
                                             .id("until-options")
                                             .rows(input::until_options, "key",
                                                   {"label", "glyph", "on", "fill"})))),
                       case_(prop("case", "phone"),
                             dropdown(prop("label", "Until"), prop("selected", input::until))
                                 .id("until-phone")
                                 .choices("Until")
                                 .on("select", Action::until_selected, payload::choice("Until")))),
                 when(prop("shown", input::day_shown),
                      date_field(prop("label", "Date"), prop("value", input::day),
                                 prop("min", input::today))
                          .id("day")
                          .autofocus()
                          .on("change", Action::day_changed, payload::text),
                      text(input::day_warning).id("day-warning").prop("tone", "warn")),
                 switch_(prop("label", "Clear when they reply"),
                         prop("checked", input::clear_on_reply))
                     .id("clear-on-reply")
                     .on("toggle", Action::clear_on_reply_toggled, payload::flag)))
      .id("hold")
      .on("confirm", Action::commit_hold)
      .on("cancel", Action::close_hold);
}

Node row_move() {
  return dialog(prop("open", input::row_move_open), prop("title", "Move to"),
                repeat(button(field("label")).id("row-move-entry").on_press(Action::row_move_pick))
                    .id("row-move-list")
                    .rows(input::row_move_entries, "key", {"label", "group"}))
      .id("row-move")
      .on("cancel", Action::close_row_move);
}

Node row_approve() {
  return dialog(
             prop("open", input::row_approve_open), prop("title", "Approve to"),
             repeat(
                 button(field("label")).id("row-approve-entry").on_press(Action::row_approve_pick))
                 .id("row-approve-list")
                 .rows(input::routes, "key", {"label"}))
      .id("row-approve")
      .on("cancel", Action::close_row_approve);
}

Node purge() {
  return dialog(prop("open", input::purge_open), prop("title", "Delete forever"),
                dialog_icon("trash-2", "user-trash-symbolic"),
                prop("message", input::purge_message), prop("confirm-label", "Delete forever"),
                prop("confirm-tone", "danger"))
      .id("purge")
      .on("confirm", Action::commit_purge)
      .on("cancel", Action::close_purge);
}

Node discard_rename() {
  return dialog(prop("open", input::rename_discard_open), prop("title", "Discard changes?"),
                prop("message", "The thread's new name is not saved."),
                prop("confirm-label", "Discard"), prop("confirm-tone", "danger"),
                prop("cancel-label", "Keep editing"))
      .id("rename-discard")
      .on("confirm", Action::discard_rename)
      .on("cancel", Action::keep_renaming);
}

Node signout() {
  return dialog(prop("open", input::signout_open), prop("title", "Sign out"),
                dialog_icon("log-out", "system-log-out-symbolic"),
                prop("message",
                     "This device forgets your sign-in and the mail it keeps for your "
                     "workspaces. Your mail stays in your accounts."),
                prop("confirm-label", "Sign out"), prop("confirm-tone", "danger"))
      .id("signout")
      .on("confirm", Action::commit_signout)
      .on("cancel", Action::close_signout);
}

// One line of the key help: its caps, an alternative's separator drawn as a faint dot, and what
// the keys do.
Node binding() {
  return row(
      gap("row"), prop("align", "start"),
      // Keys too many for their column go on to a second line under the first.
      row(gap("tight"), prop("width", "help-keys"), prop("wrap", true),
          repeat(match(prop("value", field("or")),
                       case_(prop("case", "true"), text("·").id("cap-or").prop("tone", "faint")),
                       case_(prop("case", "false"),
                             badge(field("key")).id("cap").prop("monospace", true))))
              .id("caps")
              .rows(field("caps"), "at", {"key", "or"})),
      text(field("what"))
          .id("binding-what")
          .style("help-what")
          .prop("truncate", false)
          .prop("grow", true));
}

Node help() {
  return dialog(prop("open", input::help_open), prop("title", "Keyboard shortcuts"),
                prop("message", "Press ? from anywhere."), prop("cancel-label", "Close"),
                prop("width", "help"),
                // In a short window the keys scroll, so that the title and Close stay in sight,
                // and their scrollbar stays drawn beside them to say that more lies below.
                scroll(prop("label", "Keyboard shortcuts"), prop("fit", "content"), prop("grow", 1),
                       prop("gutter", "auto"),
                       column(prop("columns", input::help_columns), gap("row"),
                              repeat(binding())
                                  .id("bindings")
                                  .rows(input::bindings, "at", {"caps", "what"}))))
      .id("help")
      .on("cancel", Action::close_help);
}

}  // namespace

std::vector<Node> command_dialogs() {
  std::vector<Node> dialogs;
  dialogs.push_back(hold());
  dialogs.push_back(row_move());
  dialogs.push_back(row_approve());
  dialogs.push_back(purge());
  dialogs.push_back(signout());
  dialogs.push_back(discard_rename());
  dialogs.push_back(help());
  return dialogs;
}

}  // namespace zarno::main_view::tree
