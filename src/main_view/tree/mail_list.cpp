#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

const std::vector<std::string> kMailFields{
    "id",           "band",        "unread",         "initials",    "color",
    "name",         "account",     "account-tip",    "subject",     "until",
    "snippet",      "count",       "count-tip",      "clip",        "pinned",
    "when",         "when-full",   "commands",       "swipe-edit",  "swipe-read",
    "swipe-unread", "swipe-aside", "swipe-delete",   "swipe-move",  "swipe-move-start",
    "swipe-pin",    "swipe-unpin", "swipe-approve",  "swipe-back",  "swipe-approve-to",
    "swipe-deny",   "verdicts",    "approve-spoken", "deny-spoken", "spoken"};

// The faces of the senders waiting in Requests, overlapping.
Node avatar_faces() {
  return avatar_stack(repeat(person_face())
                          .id("screener-faces")
                          .rows(input::screener_faces, "key", {"key", "initials", "color"}));
}

// The sender's face, in the row's leading column.
Node face() { return person_face().prop("width", "lead"); }

// The small marks of a row: the account, the hold in Later, the count, pinned and clip.
Node marks() {
  return row(
      gap("tight"),
      badge(field("account"), prop("tooltip", field("account-tip")), prop("style", "account")),
      badge(field("until"), prop("style", "until"), prop("tone", "accent")),
      text(field("count"), prop("tooltip", field("count-tip")), prop("style", "row-count"),
           prop("numeric", true)),
      when_field("pinned",
                 icon(prop("name", glyph("pin", "view-pin-symbolic")), prop("size", "small"),
                      prop("tone", "accent"), prop("label", "Pinned"))),
      when_field("clip", icon(prop("name", glyph("paperclip", "mail-attachment-symbolic")),
                              prop("size", "small"), prop("tone", "muted"),
                              prop("label", "Has attachments"))));
}

// The name of the sender, stronger while the row is unread.
Node name() {
  auto styled = [](std::string style) {
    return text(field("name"), prop("style", std::move(style)), prop("truncate", true),
                prop("grow", 1));
  };
  return by(field("unread"), {{"true", styled("row-name")}, {"false", styled("row-name-read")}});
}

// The subject, a step below the sender in weight, and stronger while the row is unread; a read
// row's subject steps back in colour too. `grow` is its share of a one-line row.
Node subject(int grow = 0) {
  auto styled = [grow](std::string style, std::string tone) {
    return text(field("subject"), prop("style", std::move(style)), prop("tone", std::move(tone)),
                prop("truncate", true), prop("grow", grow));
  };
  return by(field("unread"), {{"true", styled("row-subject", "default")},
                              {"false", styled("row-subject-read", "secondary")}});
}

Node when_text() {
  // A date is never broken over lines: a narrow row gives the name less room instead.
  return text(field("when"), prop("tooltip", field("when-full")), prop("style", "row-when"),
              prop("numeric", true), prop("whole", true));
}

Node verdicts() {
  return when_field(
      "verdicts",
      row(gap("tight"),
          pressed(button("Approve", prop("emphasis", "primary"),
                         prop("spoken", field("approve-spoken")))
                      .id("mail-approve-row"),
                  Action::mail_approve),
          pressed(button("Decline", prop("emphasis", "plain"), prop("spoken", field("deny-spoken")))
                      .id("mail-deny-row"),
                  Action::mail_deny)));
}

// The row's context menu, straight in the item so that the row opens it itself: a secondary click,
// a long press or the Menu key. A marked row's menu is the marks' menu, held once for all of them.
Node row_menu() {
  return fires(menu(prop("label", "Actions"), prop("items", field("commands")),
                    prop("marked-items", input::marked_commands), prop("group-headings", false),
                    prop("presentation", "icon"), prop("emphasis", "plain"),
                    prop("icon", glyph("ellipsis", "view-more-symbolic")),
                    submenu_of("move-to", input::state_entries, Action::mail_move_to),
                    submenu_of("route", input::routes, Action::mail_route),
                    submenu_of("rule", input::rule_scopes, Action::mail_rule),
                    submenu_of("approve-to", input::routes, Action::mail_approve_to))
                   .id("mail-more")
                   .choices("MailCommand"),
               "choose", Action::mail_command);
}

std::vector<Node> swipes() {
  const std::vector<std::tuple<std::string, std::string, Action>> table{
      {"mail-swipe-edit", "swipe-edit", Action::mail_swipe_edit},
      {"mail-swipe-read", "swipe-read", Action::mail_swipe_read},
      {"mail-swipe-unread", "swipe-unread", Action::mail_swipe_read},
      {"mail-swipe-aside", "swipe-aside", Action::mail_swipe_aside},
      {"mail-swipe-deny", "swipe-deny", Action::mail_deny},
      {"mail-swipe-approve-to", "swipe-approve-to", Action::mail_swipe_approve_to},
      {"mail-swipe-approve", "swipe-approve", Action::mail_approve},
      {"mail-swipe-back", "swipe-back", Action::mail_approve},
      {"mail-swipe-delete", "swipe-delete", Action::mail_swipe_delete},
      {"mail-swipe-move", "swipe-move", Action::mail_swipe_move},
      {"mail-swipe-move-start", "swipe-move-start", Action::mail_swipe_move},
      {"mail-swipe-pin", "swipe-pin", Action::mail_swipe_pin},
      {"mail-swipe-unpin", "swipe-unpin", Action::mail_swipe_pin},
  };
  std::vector<Node> out;
  out.reserve(table.size());
  for (const auto& [id, label, action] : table) {
    out.push_back(pressed(swipe(prop("label", field(label))).id(id), action));
  }
  return out;
}

// The desk row: face, then the name and the date on one line, the subject whole below them, the
// snippet with the marks under it, and a new sender's verdicts last: beside the reader the marks
// and the hold's long date take their room from the snippet, never from the sender.
Node narrow_row() {
  return row(
      gap("row"), prop("align", "start"), face(),
      column(gap("tight"), prop("grow", 1), row(gap("control"), name(), when_text()), subject(),
             row(gap("control"),
                 text(field("snippet"), prop("style", "row-snippet"), prop("tone", "secondary"),
                      prop("truncate", true), prop("highlight", input::terms), prop("grow", 1)),
                 marks()),
             verdicts()));
}

// A wide window's row: everything on one line.
Node wide_row() { return row(gap("row"), face(), name(), subject(2), marks(), when_text()); }

// A phone's row: name and date, subject, snippet, with the verdicts below.
Node phone_row() {
  return row(
      gap("row"), prop("align", "start"), face(),
      column(gap("tight"), prop("grow", 1), row(gap("control"), name(), when_text()), subject(),
             text(field("snippet"), prop("style", "row-snippet"), prop("tone", "secondary"),
                  prop("lines", 2), prop("highlight", input::terms))));
}

// Above the rows (outside the list, whose children are its row template): the title and count of
// the list, the sort, the Requests card, the intro and a phone's offline words.
Node list_head() {
  return when(
      input::list_header_shown,
      column(
          gap("row"), prop("padding", "list-head"),
          when(input::head_chips_shown, chips(input::scope_chips, Action::scope_chip)),
          row(gap("control"), prop("align", "baseline"),
              when(input::place_title_shown, text(input::head_title, prop("style", "title-large"),
                                                  prop("large", input::large_title))
                                                 .id("place-title")),
              when(input::place_title_shown,
                   text(input::title_count, prop("tone", "muted"), prop("numeric", true))
                       .id("place-count")),
              spacer(), list_band("list", true)),
          when(input::head_subtitle_shown,
               text("New senders wait here until you decide.", prop("tone", "muted"))
                   .id("head-subtitle")),
          when(input::search_cut_shown,
               text("The search took too long and stopped: these are the matches it found first.",
                    prop("tone", "muted"))
                   .id("search-cut")),
          when(input::waiting_shown,
               pressed(row(gap("row"), prop("fill", "card"), prop("radius", "card"),
                           prop("padding", "card"), prop("press", true),
                           prop("label", "Open Requests"), avatar_faces(),
                           // One line, so that in a short window the list keeps its rows.
                           text(input::screener_card_title, prop("style", "heading"))
                               .id("screener-card-title"),
                           text(input::screener_card_text, prop("tone", "muted"), prop("grow", 1))
                               .id("screener-card-text"),
                           text("Open Requests", prop("tone", "accent"), prop("whole", true)))
                           .id("screener-strip"),
                       Action::open_screener)),
          when(input::intro_strip_shown,
               when(input::intro_shown,
                    row(gap("row"), prop("fill", "card"), prop("radius", "card"),
                        prop("padding", "card"),
                        text("Every new sender waits here until you decide.", prop("grow", 1)),
                        pressed(button("Got it", prop("enabled", input::hosted_reachable))
                                    .id("intro-dismiss"),
                                Action::dismiss_intro)))),
          // The desk's offline words stand above every list (the list pane's).
          when(input::offline_shown,
               by(input::form,
                  {{"desk", row()},
                   {"phone",
                    text(input::offline_words, prop("tone", "muted")).id("offline-phone")}}))));
}

}  // namespace

Node list_band(const std::string& place, bool phone) {
  return by(input::search_words_shown,
            {{"true", phone ? when(input::phone_band, band_way("-phone", false)) : row()},
             {"false", when(input::head_band, band_way("-" + place, false))}});
}

Node mail_list() {
  return column(
      gap("none"), prop("grow", 1), list_head(),
      fires(fires(list(prop("section", field("band")), prop("radius", input::list_radius),
                       prop("select", "multiple"), prop("selection", input::mail_selection),
                       prop("cursor", input::mail_cursor),
                       prop("click-activates", input::click_opens), prop("label", input::title),
                       prop("refreshing", input::pulling), prop("selecting", input::selecting),
                       prop("grow", 1),
                       fires(item(prop("unread", field("unread")), prop("label", field("spoken")),
                                  by(input::row_shape, {{"narrow", narrow_row()},
                                                        {"wide", wide_row()},
                                                        {"phone", phone_row()}}),
                                  row_menu(), swipes()),
                             "activate", Action::open_mail))
                      .id("mail")
                      .rows(input::mail_rows, "id", kMailFields)
                      .autofocus(),
                  "select", Action::mail_selected),
            "refresh", Action::pull_check_mail));
}

}  // namespace zarno::main_view::tree
