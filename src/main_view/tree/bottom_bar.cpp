/*
 * Builds the floating bar at the window's bottom, whose controls follow what the user is doing:
 * browsing, acting on a selection or reading a thread. Choices nest: app_shown decides whether
 * anything is drawn, dock picks the set, and for a batch batch_kind picks the controls. The home,
 * batch and thread sets are all built up front whichever one is showing, so live values come in
 * through input slots and each control has an id of its own. Presses and menu choices go out as
 * actions; nothing is stored here.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

// A batch control: enabled while no batch runs.
Node batch_button(std::string id, std::string label, Action action) {
  // Drafts' Delete does not come through here, because it follows batch_delete_enabled instead of
  // batch_idle.
  return keyed(button(std::move(label), prop("enabled", input::batch_idle)).id(std::move(id)),
               action);
}

// Choosing an entry fires batch_pick, the same action as the senders' Approve menu, so the action
// alone does not tell which menu was used.
Node move_menu(std::string id, std::string label) {
  return fires(
      menu(prop("label", std::move(label)), prop("enabled", input::batch_idle),
           ravu::ui::entries("entries", input::batch_move_entries, "key", "label", "group"))
          .id(std::move(id)),
      "choose", Action::batch_pick);
}

// The screener button has two forms with separate ids: while screener_waiting is "true" it is
// labelled with the count and explains itself in a tooltip, otherwise it reads "Requests" with an
// icon. Both fire open_screener and show as pressed while in_screener holds, so a change to one
// usually belongs in the other too.
Node home_dock() {
  return row(
      gap("control"),
      when(
          input::screener_button_shown,
          by(input::screener_waiting,
             {{"true", pressed(button(input::screener_count, prop("tooltip", input::screener_label),
                                      prop("pressed", input::in_screener), prop("accelerator", "s"))
                                   .id("dock-screener"),
                               Action::open_screener)},
              {"false", pressed(button("Requests", prop("pressed", input::in_screener),
                                       prop("icon", glyph("user-plus", "contact-new-symbolic")),
                                       prop("accelerator", "s"))
                                    .id("dock-screener-icon"),
                                Action::open_screener)}})),
      icon_button("dock-search", "Search", glyph("search", "edit-find-symbolic"),
                  Action::toggle_filter),
      pressed(button("Mailboxes", prop("pressed", input::palette_open),
                     prop("icon", glyph("inbox", "mail-unread-symbolic")))
                  .id("dock-places"),
              Action::toggle_palette));
}

// Senders show how the choices combine: with can_write set and approve_routes "true", Approve is a
// menu that fires batch_pick; with "false" it is a plain button that fires approve_key.
// Screened-out mail is gated piece by piece: with can_screen but no can_write, "Back to Requests"
// stands alone. Opening and saving files need no write access, so that row is not wrapped.
Node batch_dock() {
  // Without write access the wrapped controls are left out altogether, not shown disabled.
  auto writes = [](Node node) { return when(input::can_write, std::move(node)); };
  return by(
      input::batch_kind,
      {{"drafts",
        writes(keyed(
            button("Delete", prop("enabled", input::batch_delete_enabled)).id("dock-delete-drafts"),
            Action::trash_key))},
       {"senders",
        writes(row(
            gap("control"),
            by(input::approve_routes,
               {{"true", fires(menu(prop("label", "Approve"), prop("enabled", input::batch_idle),
                                    ravu::ui::entries("entries", input::approve_entries, "key",
                                                      "label", "group"))
                                   .id("dock-approve"),
                               "choose", Action::batch_pick)},
                {"false", batch_button("dock-approve-plain", "Approve", Action::approve_key)}}),
            move_menu("dock-senders-move", "Move"),
            batch_button("dock-deny", "Decline", Action::deny_key)))},
       {"screened-out",
        row(gap("control"),
            when(input::can_screen,
                 batch_button("dock-undeny", "Back to Requests", Action::undeny_key)),
            writes(move_menu("dock-out-move", "Move")),
            writes(keyed(button(input::delete_label, prop("enabled", input::batch_idle))
                             .id("dock-out-trash"),
                         Action::trash_key)))},
       {"files", row(gap("control"), batch_button("dock-open", "Open", Action::open_files_key),
                     batch_button("dock-save", "Save…", Action::shift_s))},
       {"mail",
        writes(row(gap("control"),
                   batch_button("dock-batch-mark-read", "Mark read", Action::batch_mark_read),
                   when(input::batch_move_shown,
                        batch_button("dock-open-batch-move", "Move", Action::open_batch_move)),
                   batch_button("dock-batch-later", "Later", Action::batch_later),
                   batch_button("dock-trash-key", "Trash", Action::trash_key)))},
       {"none", row()}});
}

// A thread under screening offers a decision in place of replies. The plain Approve fires
// approve_key and names no route, while the menu fires approve_thread_view with an entry of
// routes. Unlike the batch controls, none of these is tied to batch_idle.
Node thread_dock() {
  return when(
      input::can_write,
      by(input::screening,
         {{"true", row(gap("control"),
                       keyed(button("Approve").id("dock-approve-thread-now"), Action::approve_key),
                       fires(menu(prop("label", "Approve to"),
                                  ravu::ui::entries("entries", input::routes, "key", "label"))
                                 .id("dock-approve-thread"),
                             "choose", Action::approve_thread_view),
                       pressed(button("Decline").id("dock-deny-thread"), Action::deny_key))},
          {"false", row(gap("control"), keyed(button("Reply").id("dock-reply"), Action::reply_key),
                        pressed(button("Reply All").id("dock-reply-all"), Action::reply_all_key),
                        pressed(button("Forward").id("dock-forward"), Action::forward_key))}}));
}

}  // namespace

// The "search" and "none" docks are empty rows, so the bar holds no controls in them. The "batch"
// dock can be empty as well, when batch_kind is "none".
Node bottom_bar() {
  return bottom(prop("floating", true),
                center(when(input::app_shown, by(input::dock, {{"home", home_dock()},
                                                               {"batch", batch_dock()},
                                                               {"thread", thread_dock()},
                                                               {"search", row()},
                                                               {"none", row()}}))));
}

}  // namespace zarno::main_view::tree
