#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

const std::vector<std::string> kMessageFields{
    "id",           "edge",         "in-fold",      "fold-edge",    "loose",       "headers-shown",
    "headers",      "name",         "summary",      "expanded",     "collapsible", "initials",
    "color",        "address",      "to-line",      "when",         "when-short",  "when-full",
    "remote-offer", "remote-label", "always-offer", "always-label", "offer",       "body",
    "html",         "remote",       "text",         "quote",        "has-quote",   "quote-label",
    "files",        "has-files"};

const std::vector<std::string> kFileFields{"key", "badge", "name", "size", "from"};

// The verbs of the open thread, on one line: narrow (the controller's "vertical" verbs row), the
// wordy ones give up their words for their icons, which keep the words as their names and
// tooltips, and the row stays at its start rather than stretching the trash to its end. The row
// still wraps rather than grow past the window, should a long word of a Later button ask for it.
Node verbs_line(bool narrow) {
  const std::string twin = narrow ? "-narrow" : "";
  const auto verb = [&](auto label, ravu::ui::Icon icon, const std::string& id) {
    auto shown = button(std::move(label), prop("icon", std::move(icon)));
    if (narrow) shown = std::move(shown).prop("presentation", "icon");
    return std::move(shown).id(id + twin);
  };
  auto move_to = menu(prop("label", "Move to"),
                      ravu::ui::entries("entries", input::state_entries, "key", "label"));
  if (narrow) {
    move_to = std::move(move_to)
                  .prop("icon", glyph("folder-input", "folder-symbolic"))
                  .prop("presentation", "icon");
  }
  return row(
      gap(narrow ? "tight" : "control"), prop("wrap", true),
      keyed(verb("Reply", glyph("reply", "mail-reply-sender-symbolic"), "reply"),
            Action::reply_key),
      pressed(verb("Forward", glyph("forward", "mail-forward-symbolic"), "forward"),
              Action::forward_key),
      fires(std::move(move_to).id("thread-move-to" + twin), "choose", Action::thread_move_to),
      repeat(row(gap("tight"), prop("direction", input::states_direction),
                 pressed(verb(field("label"), glyph("clock", "alarm-symbolic"), "state-now")
                             .prop("tooltip", field("tip")),
                         Action::state_now),
                 pressed(verb(field("pick-label"),
                              glyph("calendar-clock", "x-office-calendar-symbolic"), "state-until"),
                         Action::state_pick)))
          .id("thread-states" + twin)
          .rows(input::thread_states, "name", {"name", "label", "tip", "pick-label"}),
      pressed(verb(input::pin_label, glyph("pin", "view-pin-symbolic"), "pin")
                  .prop("tooltip", input::pin_tip),
              Action::pin_thread));
}

Node verbs() {
  auto menu_of = [](std::string id, std::string label, ravu::ui::InputSlot entries, Action action) {
    return fires(
        menu(prop("label", std::move(label)), ravu::ui::entries("entries", entries, "key", "label"))
            .id(std::move(id)),
        "choose", action);
  };
  const auto trash = [](bool narrow) {
    return keyed(button(input::delete_label, prop("enabled", input::can_delete),
                        prop("icon", glyph("trash-2", "user-trash-symbolic")),
                        prop("tone", "danger"), prop("presentation", narrow ? "icon" : "label"))
                     .id(narrow ? "trash-narrow" : "trash"),
                 Action::trash_key);
  };
  return row(row(
      gap("control"), prop("wrap", true), prop("align", input::verbs_align),
      prop("grow", input::verbs_grow),
      by(input::screening,
         {{"true",
           row(gap("control"), prop("wrap", true),
               keyed(button("Approve", prop("emphasis", "primary")).id("approve-now"),
                     Action::approve_key),
               menu_of("approve-thread", "Approve to", input::routes, Action::approve_thread_view),
               pressed(button("Decline").id("deny"), Action::deny_key))},
          {"false", row(gap("control"),
                        by(input::verbs_direction,
                           {{"horizontal", verbs_line(false)}, {"vertical", verbs_line(true)}}),
                        fires(menu(prop("label", "More"), prop("items", input::thread_commands),
                                   prop("presentation", "icon"),
                                   prop("icon", glyph("ellipsis", "view-more-symbolic")),
                                   submenu_of("route", input::routes, Action::route_thread),
                                   submenu_of("rule", input::rule_scopes, Action::thread_rule))
                                  .id("thread-more")
                                  .choices("ThreadCommand"),
                              "choose", Action::thread_command))}}),
      spacer(),
      by(input::verbs_direction, {{"horizontal", trash(false)}, {"vertical", trash(true)}})));
}

// The back arrow of a thread read as a page, above the messages that scroll: in sight whether the
// thread opens at its end or not, as it takes the focus when the page opens. Beside it, offline,
// the words that the list hidden by the page would say above its rows. The strip ends in a line
// a little below the arrow, so that what has scrolled up is plainly cut at the strip's edge and
// never looks as if it ran on behind the arrow.
Node back_row() {
  return when(input::reader_back_shown,
              row(gap("control"), prop("align", "center"), prop("max-width", "reader"),
                  prop("padding", "content content inset content"), prop("edge", "bottom"),
                  pressed(button(input::reader_back_label, prop("tooltip", input::reader_back_tip),
                                 prop("presentation", input::reader_back_presentation),
                                 prop("icon", glyph("arrow-left", "go-previous-symbolic")))
                              .id("reader-back")
                              // Shown only while the thread is a page in place of the list: the
                              // keys that were on the list's row come to the page, not to the bar
                              // above it.
                              .autofocus(),
                          Action::back),
                  when(input::offline_shown, text(input::offline_words, prop("tone", "muted"),
                                                  prop("style", "caption"), prop("grow", 1))
                                                 .id("offline-thread"))));
}

Node title_block(const std::string& twin) {
  return column(
      gap("tight"),
      by(input::renaming,
         {{"true", fires(fires(fires(text_field(prop("text", input::thread_name),
                                                prop("placeholder", "Thread name"),
                                                prop("select-on-focus", input::thread_name_chosen))
                                         .id("thread-name" + twin)
                                         .autofocus(),
                                     "change", Action::thread_name_changed),
                               "submit", Action::submit_rename),
                         "focus-out", Action::commit_rename)},
          {"false",
           by(input::title_holds_keys,
              {{"false", text(input::thread_title, prop("style", "title-large"), prop("lines", 3))
                             .id("thread-title" + twin)},
               // The conversation left the list while it was read: its title holds the keys that
               // act on it, named as the conversation for a screen reader.
               {"true",
                column(prop("focusable", true), prop("label", input::thread_title),
                       text(input::thread_title, prop("style", "title-large"), prop("lines", 3)))
                    .id("thread-held" + twin)}})}}),
      row(gap("control"),
          avatar_stack(
              repeat(person_face().prop("tooltip", field("name")))
                  .rows(input::people, "address", {"address", "initials", "color", "name"})),
          text(input::thread_people, prop("tone", "muted"), prop("truncate", true))
              .id("thread-people" + twin),
          text(input::thread_account, prop("tone", "muted"), prop("style", "caption"))
              .id("thread-account" + twin),
          text(input::thread_count, prop("tone", "muted"), prop("numeric", true))
              .id("thread-count" + twin),
          badge(input::thread_until, prop("style", "until"), prop("tone", "accent"))
              .id("thread-until" + twin)));
}

// A message shown as one line, in the fold or among the cards: who sent it, the start of its
// words and its date, padded alike in both places so that the lines stand evenly apart and the
// date keeps clear of the line's end.
Node one_line(ravu::ui::RowField edge) {
  return row(gap("row"), prop("press", true), prop("label", field("name")),
             prop("padding", "inset fold-x"), prop("edge", std::move(edge)),
             text(field("name"), prop("style", "row-name")),
             text(field("summary"), prop("tone", "muted"), prop("truncate", true), prop("grow", 1)),
             text(field("when-short"), prop("style", "row-when")));
}

Node folds(const std::string& twin) {
  return when(
      input::folds_shown,
      column(gap("none"), prop("fill", input::fold_fill), prop("edge", input::fold_edge),
             when(input::earlier_shown,
                  row(gap("control"), prop("edge", input::earlier_edge),
                      pressed(button("Show earlier messages", prop("emphasis", "link"),
                                     prop("style", "earlier"))
                                  .id("show-earlier" + twin),
                              Action::show_earlier),
                      text(input::earlier_label, prop("tone", "muted"), prop("numeric", true))
                          .id("show-earlier-label" + twin))),
             repeat(when_field("in-fold",
                               pressed(one_line(field("fold-edge")).id("folded-line" + twin),
                                       Action::open_message)))
                 .id("folded" + twin)
                 .rows(input::messages, "id", kMessageFields)));
}

Node body(const std::string& twin) {
  return by(
      field("body"),
      // The mail's HTML goes on a page of its own (a light paper, as mail that sets its own
      // colours expects, in either scheme) that lets remote images in only once they are shown.
      // The page is framed as a card is, so that on the dark ground it is a sheet set in the
      // reader rather than a white box cut out of it.
      {{"html",
        fires(web(prop("mode", "html"), prop("radius", "card"), prop("edge", "all"),
                  prop("document",
                       ravu::ui::property::HtmlDocument{ravu::ui::property::Field{"html"},
                                                        ravu::ui::property::Field{"remote"}}),
                  prop("label", "Message"))
                  .id("body" + twin),
              "link", Action::open_link)},
       {"text",
        column(
            gap("row"), text(field("text"), prop("selectable", true), prop("style", "body")),
            when_field("has-quote", pressed(button(field("quote-label"), prop("emphasis", "link"),
                                                   prop("style", "earlier"))
                                                .id("toggle-quote" + twin),
                                            Action::toggle_quote)),
            text(field("quote"), prop("selectable", true), prop("tone", "muted")))},
       {"loading", text("Loading the message…", prop("tone", "muted"))},
       {"offline", text("Not downloaded on this device.", prop("tone", "muted"))},
       {"unavailable",
        text("Message content isn’t available from the mail server.", prop("tone", "muted"))}});
}

// The files of one message, inside its card: a file belongs to the message whose part it is.
Node attachments(const std::string& twin) {
  return when_field(
      "has-files",
      column(
          gap("tight"), prop("edge", input::att_edge), prop("fill", input::att_fill),
          repeat(
              row(gap("control"),
                  pressed(row(gap("control"), prop("press", true), prop("label", field("name")),
                              badge(field("badge"), prop("style", "file")),
                              text(field("name"), prop("truncate", true), prop("grow", 1)),
                              text(field("size"), prop("tone", "muted"), prop("numeric", true)))
                              .id("reader-file-open" + twin),
                          Action::open_thread_file),
                  pressed(button("Save", prop("emphasis", "plain")).id("reader-file-save" + twin),
                          Action::save_thread_file)))
              .id("reader-files" + twin)
              .rows(field("files"), "key", kFileFields)));
}

Node message_card(const std::string& twin) {
  auto expanded = fires(
      expander(
          prop("title", field("name")), prop("subtitle", field("summary")),
          prop("expanded", field("expanded")), prop("collapsible", field("collapsible")),
          prop("padding", "inset none"),
          column(
              gap("row"),
              row(gap("control"), person_face(),
                  // Pressing who sent it or when shows the e-mail headers, as the button does;
                  // their rings stand clear of their words.
                  pressed(column(gap("none"), prop("grow", 1), prop("press", true),
                                 prop("label", field("name")),
                                 column(gap("none"), prop("padding", "ring"),
                                        // A card that folds names the sender in its header
                                        // already. The newest card's head stays in sight as
                                        // the thread opens at its end.
                                        by(field("collapsible"),
                                           {{"false", text(field("name"), prop("style", "row-name"),
                                                           prop("keeps-top", true))
                                                          .id("message-from" + twin)}}),
                                        text(field("address"), prop("tone", "muted"),
                                             prop("style", "caption"))
                                            .id("message-address" + twin)))
                              .id("message-sender" + twin),
                          Action::toggle_headers),
                  pressed(row(prop("press", true), prop("label", field("when-full")),
                              row(prop("padding", "ring"),
                                  text(field("when"), prop("tooltip", field("when-full")),
                                       prop("style", "row-when"), prop("whole", true))))
                              .id("message-when" + twin),
                          Action::toggle_headers),
                  pressed(button("Email headers", prop("emphasis", "plain"),
                                 prop("presentation", "icon"),
                                 prop("icon", glyph("list", "view-list-symbolic")))
                              .id("message-headers-toggle" + twin),
                          Action::toggle_headers)),
              when_field("headers-shown", text(field("headers"), prop("style", "mono-small"),
                                               prop("selectable", true))),
              when_field(
                  "offer",
                  row(gap("control"), prop("fill", "card"), prop("radius", "card"),
                      prop("padding", "card"),
                      when_field("remote-offer",
                                 pressed(button(field("remote-label")).id("load-remote" + twin),
                                         Action::load_remote)),
                      when_field("always-offer",
                                 pressed(button(field("always-label"), prop("emphasis", "plain"))
                                             .id("always-remote" + twin),
                                         Action::always_remote)))),
              body(twin), attachments(twin)))
          .id("message" + twin),
      "toggle", Action::message_toggled);
  // The cards and one-line messages follow each other as the fold's lines do, parted by their
  // edges; an open card keeps the room of a line above and below it.
  return column(
      gap("none"),
      repeat(when_field("loose",
                        by(field("expanded"),
                           {{"true", std::move(expanded)},
                            {"false", pressed(one_line(field("edge")).id("message-line" + twin),
                                              Action::open_message)}})))
          .id("messages" + twin)
          .rows(input::messages, "id", kMessageFields));
}

// The dock under the thread: the whole card, up to its edges and in the room between its
// buttons, starts the reply; its two buttons at the end take their own presses, and name
// themselves in their tooltips rather than show the card's.
Node reply_bar(const std::string& twin) {
  return when(
      input::reply_bar_shown,
      when(
          input::can_write,
          keyed(
              row(gap("control"), prop("press", true), prop("label", "Reply"), prop("fill", "card"),
                  prop("radius", "card"), prop("padding", "none card none none"),
                  row(gap("control"), prop("grow", 1), prop("padding", "card none card card"),
                      text(input::reply_label, prop("tone", "muted")).id("reply-bar-words" + twin)),
                  pressed(
                      button("Reply All", prop("emphasis", "plain"), prop("tooltip", "Reply All"))
                          .id("reply-all-bar" + twin),
                      Action::reply_all_key),
                  pressed(button("Forward", prop("emphasis", "plain"), prop("tooltip", "Forward"))
                              .id("forward-bar" + twin),
                          Action::forward_key))
                  .id("reply-bar" + twin),
              Action::reply_key)));
}

Node thread(const std::string& twin) {
  return column(gap("section"), prop("grow", 1), prop("max-width", "reader"),
                prop("padding", "content"), prop("key", input::thread_id),
                column(gap("section"), prop("keeps-top", input::thread_head_kept),
                       twin.empty() ? verbs() : row(), title_block(twin)),
                folds(twin), message_card(twin),
                // On the phone the note lives in the details popover.
                twin.empty() ? thread_note("") : column(), reply_bar(twin));
}

}  // namespace

Node reader_pane() {
  return by(
      input::reader,
      {{"none", column(gap("row"), ravu::ui::centered(), prop("grow", 1), spacer(),
                       icon(prop("name", glyph("mail", "mail-unread-symbolic")),
                            prop("size", "empty"), prop("tone", "muted")),
                       text("Select a conversation", prop("style", "heading")),
                       text("It opens here, beside the list.", prop("tone", "muted")), spacer())},
       // Waiting or failed, the pane keeps its width: a status takes no more than its words ask.
       {"loading", status(prop("title", "Loading the conversation…"), prop("grow", 1))},
       {"error", status(prop("title", "Could not open the thread"),
                        prop("text", input::reader_error), prop("grow", 1))
                     .id("reader-error")},
       // The thread scrolls within the pane, from its end (the newest message) when it opens. The
       // control with the keyboard, a note being written say, stays in sight as the window or
       // the thread around it changes size.
       {"thread",
        column(prop("grow", 1), by(input::form, {{"desk", back_row()}, {"phone", column()}}),
               scroll(prop("grow", 1), prop("start", "end"), prop("reset-on", input::thread_id),
                      prop("label", input::thread_title), prop("keep-focus", true),
                      by(input::form, {{"desk", thread("")}, {"phone", thread("-phone")}})))}});
}

}  // namespace zarno::main_view::tree
