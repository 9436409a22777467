#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

Node hold() {
  auto options = repeat(pressed(button(field("label"), prop("icon", field("glyph")),
                                       prop("pressed", field("on")), prop("fill", field("fill"))),
                                Action::until_pick))
                     .id("until-options")
                     .rows(input::until_options, "key", {"key", "label", "glyph", "on", "fill"});
  auto phone = fires(dropdown(prop("label", "Until"), prop("selected", input::until))
                         .id("until-phone")
                         .choices("Until"),
                     "select", Action::until_selected);
  return fires(
      fires(dialog(
                prop("open", input::hold_open), prop("title", input::hold_title),
                prop("confirm-label", input::hold_title), prop("message", input::hold_message),
                prop("confirm-enabled", input::hold_can_confirm),
                column(gap("row"),
                       by(input::form, {{"desk", std::move(options)}, {"phone", std::move(phone)}}),
                       when(input::day_shown,
                            fires(date_field(prop("label", "Date"), prop("value", input::day),
                                             prop("minimum", input::today))
                                      .id("day"),
                                  "change", Action::day_changed),
                            text(input::day_warning, prop("tone", "danger")).id("day-warning")),
                       fires(switch_(prop("label", "Clear when they reply"),
                                     prop("checked", input::clear_on_reply))
                                 .id("clear-on-reply"),
                             "toggle", Action::clear_on_reply_toggled)))
                .id("hold"),
            "confirm", Action::commit_hold),
      "cancel", Action::close_hold);
}

Node picker(std::string id, std::string title, ravu::ui::InputSlot open, ravu::ui::InputSlot rows,
            std::string entry, Action pick, Action close) {
  return fires(dialog(prop("open", open), prop("title", std::move(title)),
                      repeat(pressed(button(field("label"), prop("style", "flat")).id(entry), pick))
                          .id(id + "-list")
                          .rows(rows, "key", {"key", "label"}))
                   .id(id),
               "cancel", close);
}

Node purge() {
  return fires(fires(dialog(prop("open", input::purge_open), prop("title", "Delete forever"),
                            prop("message", input::purge_message),
                            prop("confirm-label", "Delete forever"), prop("confirm-tone", "danger"))
                         .id("purge"),
                     "confirm", Action::commit_purge),
               "cancel", Action::close_purge);
}

Node signout() {
  return fires(fires(dialog(prop("open", input::signout_open), prop("title", "Sign out"),
                            prop("message",
                                 "This device forgets your sign-in and the mail it keeps for "
                                 "your workspaces. Your mail stays in your accounts."),
                            prop("confirm-label", "Sign out"), prop("confirm-tone", "danger"))
                         .id("signout"),
                     "confirm", Action::commit_signout),
               "cancel", Action::close_signout);
}

Node approval() {
  return fires(
      dialog(
          prop("open", input::approval_open), prop("title", input::approval_title),
          prop("cancel-label", "Later"),
          column(
              gap("row"),
              when(input::approval_summary_shown,
                   text(input::approval_summary).id("approval-summary")),
              repeat(row(gap("control"), text(field("name"), prop("tone", "muted")),
                         text(field("value"), prop("grow", 1), prop("selectable", true))))
                  .id("approval-facts")
                  .rows(input::approval_facts, "name", {"name", "value"}),
              text(input::approval_wait, prop("tone", "muted")).id("approval-wait"),
              text(input::approval_error, prop("tone", "danger")).id("approval-error"),
              row(gap("control"), prop("align", "end"),
                  pressed(button("Deny", prop("enabled", input::approval_idle)).id("approval-deny"),
                          Action::deny_action),
                  pressed(button("Approve", prop("enabled", input::approval_idle),
                                 prop("style", "primary"))
                              .id("approval-approve"),
                          Action::approve_action))))
          .id("approval"),
      "cancel", Action::close_approval);
}

Node help() {
  return fires(
      dialog(prop("open", input::help_open), prop("title", "Keyboard shortcuts"),
             prop("message", "Press ? from anywhere."), prop("cancel-label", "Close"),
             row(gap("section"), prop("wrap", true),
                 repeat(row(gap("control"), prop("width", "binding"),
                            row(gap("tight"),
                                repeat(row(gap("tight"),
                                           when_field("or", text("or", prop("tone", "muted"),
                                                                 prop("style", "caption"))),
                                           badge(field("key"), prop("style", "key"))))
                                    .rows(field("caps"), "at", {"at", "key", "or"})),
                            text(field("what"), prop("grow", 1))))
                     .id("bindings")
                     .prop("columns", 2)
                     .rows(input::bindings, "at", {"at", "caps", "what"})))
          .id("help"),
      "cancel", Action::close_help);
}

}  // namespace

std::vector<Node> dialogs() {
  std::vector<Node> out;
  out.push_back(hold());
  out.push_back(picker("row-move", "Move to", input::row_move_open, input::row_move_entries,
                       "row-move-entry", Action::row_move_pick, Action::close_row_move));
  out.push_back(picker("row-approve", "Approve to", input::row_approve_open, input::routes,
                       "row-approve-entry", Action::row_approve_pick, Action::close_row_approve));
  out.push_back(purge());
  out.push_back(signout());
  out.push_back(approval());
  out.push_back(help());
  return out;
}

Node notice() {
  return fires(toast(prop("text", input::notice), prop("icon", input::notice_glyph),
                     prop("action-label", input::notice_action))
                   .id("notice"),
               "action", Action::undo);
}

}  // namespace zarno::main_view::tree
