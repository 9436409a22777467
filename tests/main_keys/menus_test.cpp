/*
 * Pins down what a row's menu offers: which mail and file commands appear, where mail can be
 * moved, and which rows a menu acts on. `workflow` supplies the views and `Fixture::list` wraps
 * them in a list with a query and write access, which some tests then alter through its flags. The
 * expected vectors are compared whole, so the order of commands and keys counts as much as their
 * presence.
 */
#include "src/main_view/menus/menus.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view::menus {
namespace {

using model::ViewPalette;
using enum MailCommand;

model::WorkflowResponse workflow() {
  return {.views = {{.name = "inbox", .label = "Inbox", .routable = true, .space = "main"},
                    {.name = "requests", .label = "Requests"},
                    {.name = "papers", .label = "Papers", .space = "reading"}},
          .operations = {model::Operation::screen},
          .spaces = {{"main", "Main"}, {"reading", "Reading"}}};
}

// The `MenuList` made here points at `flow`, and its `unread` callback captures `this`. The
// fixture must therefore outlive each list it hands out and stay at the same address.
struct Fixture {
  model::WorkflowResponse flow = workflow();
  std::map<std::string, bool> unread = {{"a", true}, {"b", false}};

  MenuList list(std::string_view view, std::string_view query) {
    return {.view = view,
            .query = query,
            .can_write = true,
            .workflow = &flow,
            .unread = [this](std::string_view id) -> std::optional<bool> {
              // An id missing from the map gives nullopt, which is kept apart from false: false
              // means read, nullopt means nothing is known about the row.
              const auto found = unread.find(std::string(id));
              if (found == unread.end()) return std::nullopt;
              return found->second;
            }};
  }
};

const Target kAnn{.id = "a", .sender = "ann@example.com"};
const Target kBob{.id = "b", .sender = "bob@example.com", .has_state = true};
const Target kGone{.id = "z"};

TEST(RowMenus, MailCommandsFollowTheListAndTheTargets) {
  Fixture f;
  using Commands = std::vector<MailCommand>;
  // Row "a" is unread, so `mark_read` is expected and `mark_unread` is not.
  const Target one[] = {kAnn};
  EXPECT_EQ(
      mail_commands(f.list("inbox", ""), one),
      (Commands{open, reply, reply_all, forward, mark_read, move_to, route, screen_out, trash}));

  // Two targets drop the open and reply commands. "a" is unread and "b" is read, so both mark
  // commands appear, and the state on "b" alone is enough for `clear_state`.
  const Target both[] = {kAnn, kBob};
  EXPECT_EQ(
      mail_commands(f.list("requests", ""), both),
      (Commands{approve, approve_to, deny, mark_read, mark_unread, move_to, clear_state, trash}));

  // The Declined list sends senders back and routes none; a row not shown is both read and unread.
  const Target gone[] = {kGone};
  EXPECT_EQ(
      mail_commands(f.list("inbox", "is:screened-out"), one),
      (Commands{open, reply, reply_all, forward, mark_read, move_to, back_to_screener, trash}));
  // `kGone` has no sender, and neither `route` nor `screen_out` is listed for it.
  EXPECT_EQ(mail_commands(f.list("inbox", "tag:role:trash"), gone),
            (Commands{open, reply, reply_all, forward, mark_read, mark_unread, move_to}));

  auto admin = f.list("inbox", "tag:role:trash");
  // These three flags are set together, so the test shows their joint effect: `select`, `rule` and
  // `delete_forever` join the menu.
  admin.admin = true;
  admin.deletable = true;
  admin.phone = true;
  EXPECT_EQ(mail_commands(admin, one),
            (Commands{select, open, reply, reply_all, forward, mark_read, move_to, route, rule,
                      screen_out, delete_forever}));
}

TEST(RowMenus, DraftsAndReadersGetTheirOwnMenus) {
  Fixture f;
  const Target one[] = {kAnn};
  const Target both[] = {kAnn, kBob};
  EXPECT_EQ(mail_commands(f.list("inbox", "is:draft"), one),
            (std::vector<MailCommand>{edit_draft, delete_draft}));
  // Editing takes a single draft, while deleting works on several.
  EXPECT_EQ(mail_commands(f.list("inbox", "is:draft"), both),
            (std::vector<MailCommand>{delete_draft}));

  auto reader = f.list("inbox", "");
  reader.can_write = false;
  reader.phone = true;
  EXPECT_TRUE(mail_commands(reader, one).empty());
  // File commands remain for a reader, although the same list has just given no mail commands.
  EXPECT_EQ(file_commands(reader, 1),
            (std::vector<FileCommand>{FileCommand::open_thread, FileCommand::open_file,
                                      FileCommand::save_file}));
  EXPECT_EQ(file_commands(f.list("inbox", ""), 2),
            (std::vector<FileCommand>{FileCommand::open_file, FileCommand::save_file}));
}

TEST(RowMenus, MovesLeaveOutRequestsTheViewShownAndLaterInLater) {
  const auto flow = workflow();
  std::vector<std::string> keys;
  // Key and label are joined so that one comparison covers both. Inbox is missing as the view
  // shown, and Papers carries the name of its space.
  for (const auto& pick : destinations(&flow, "inbox", ""))
    keys.push_back(pick.key + "=" + pick.label);
  EXPECT_EQ(keys, (std::vector<std::string>{"papers=Reading – Papers", "later=Later"}));

  keys.clear();
  // The view is still "inbox", but a query is what the list shows, so Inbox is offered again and
  // Later is the one left out.
  for (const auto& pick :
       destinations(&flow, "inbox", "state:later -tag:role:trash -tag:role:junk")) {
    keys.push_back(pick.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"inbox", "papers"}));
  EXPECT_EQ(destinations(nullptr, "inbox", "").size(), 1U);

  Fixture f;
  // `kBob` carries a state, which is why `clear-state` closes the list.
  const auto entries = row_moves(f.list("inbox", ""), kBob);
  std::vector<std::string> made;
  for (const auto& each : entries) made.push_back(each.key + "/" + each.group);
  EXPECT_EQ(made, (std::vector<std::string>{"move:papers/views", "move:later/views",
                                            "back-to-screener/more", "clear-state/more"}));
  EXPECT_TRUE(row_moves(f.list("requests", ""), kAnn).size() == 3);

  // Both the "view:" and "move:" prefixes are stripped to a name; a key with neither gives
  // nullopt.
  EXPECT_EQ(moved_view("view:inbox"), "inbox");
  EXPECT_EQ(moved_view("move:later"), "later");
  EXPECT_EQ(moved_view("clear-state"), std::nullopt);
}

TEST(RowMenus, AMarkedRowsMenuActsOnTheMarkedRowsStillShown) {
  Shown shown;
  for (const auto* id : {"a", "b", "c"}) {
    shown.index[id] = shown.targets.size();
    shown.targets.push_back({.id = id});
  }
  MainState state;
  // The marks are given as c, a, but the result is a, c, the order of the frozen targets. "gone"
  // is marked and frozen yet not shown, so it drops out.
  state.marked = {"c", "a", "gone"};
  state.frozen = Frozen{.targets = {{.id = "a"}, {.id = "gone"}, {.id = "b"}, {.id = "c"}}};
  const auto ids = [](const std::vector<Target>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets) out.push_back(target.id);
    return out;
  };
  EXPECT_EQ(ids(menu_aim(state, shown, "c")), (std::vector<std::string>{"a", "c"}));
  // "b" is not marked, so its menu acts on it alone and leaves the marked rows out.
  EXPECT_EQ(ids(menu_aim(state, shown, "b")), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(menu_aim(state, shown, "zz").empty());
  // Without the frozen rows there is nothing to aim at, even for a row that is shown and marked.
  state.frozen.reset();
  EXPECT_TRUE(menu_aim(state, shown, "a").empty());
}

}  // namespace
}  // namespace zarno::main_view::menus
