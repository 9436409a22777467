/*
 * Checks the facts a mail or file list is drawn from, computed from plain values without a window.
 * `list_flags` turns a query, a list kind and a flag into the flags that `batch_facts` and `bands`
 * build on; `batch_facts` adds the shown rows, the marks and the workflow to settle which batch
 * actions are open. The other tests cover the type chips, the texts of a file row and the message
 * for an empty list, where the order of precedence matters most.
 */
#include "src/main_view/list/list_facts.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view::stream {
namespace {

// A fixed clock and a zero offset keep the results the same on any machine and day.
const time::Zone kZone{.now = [] { return std::int64_t{1741176000}; },
                       .utc_offset_at = [](std::int64_t) -> Result<std::int32_t> { return 0; }};

// Fills the targets alone and leaves the index empty, which suffices for the functions called
// here.
Shown shown_of(std::vector<Target> targets) {
  Shown shown;
  shown.targets = std::move(targets);
  return shown;
}

// Two views are routable, in different spaces; Requests is neither routable nor in a space. The
// operations are left to the caller.
model::WorkflowResponse workflow(std::vector<model::Operation> operations) {
  model::WorkflowResponse flow;
  flow.views = {{.name = "inbox", .label = "Inbox", .routable = true, .space = "main"},
                {.name = "clients", .label = "Clients", .routable = true, .space = "work"},
                {.name = "requests", .label = "Requests"}};
  flow.spaces = {{"main", "Main"}, {"work", "Work"}};
  flow.operations = std::move(operations);
  return flow;
}

TEST(BatchFacts, FollowTheListTheMarksAndTheRunningBatch) {
  // Each row differs in one respect: "a" has a sender, "b" has a state and "c" has neither.
  const auto shown = shown_of(
      {{.id = "a", .sender = "ann@example.org"}, {.id = "b", .has_state = true}, {.id = "c"}});
  const auto flow = workflow({model::Operation::screen});
  const std::vector<Pick> destinations{{"inbox", "Inbox"}, {"later", "Later"}};

  auto idle = batch_facts(list_flags("", ListKind::mail, true), shown, {}, false, false, &flow,
                          destinations);
  // With no marks and selecting off there is no batch, yet the label for selecting all still
  // counts the three rows.
  EXPECT_EQ(idle.kind, BatchKind::none);
  EXPECT_FALSE(idle.idle);
  EXPECT_EQ(idle.select_all_label, "Select all 3");
  // Requests is not routable and so is left out, and Clients is shown with the name of its space.
  EXPECT_EQ(idle.routes, (std::vector<Pick>{{"inbox", "Inbox"}, {"clients", "Work – Clients"}}));
  // State entries are built from the destinations, with "view:" put before each key.
  EXPECT_EQ(idle.state_entries[1], (Pick{"view:later", "Later"}));
  EXPECT_TRUE(idle.can_screen);
  EXPECT_FALSE(idle.can_route);

  auto marked = batch_facts(list_flags("", ListKind::mail, true), shown, {"a", "b"}, false, false,
                            &flow, destinations);
  EXPECT_EQ(marked.kind, BatchKind::mail);
  EXPECT_TRUE(marked.can_clear_state);
  EXPECT_TRUE(marked.back_to_screener_enabled);
  // The two destinations come first, so index 2 is the first entry after them. The line above
  // index 3 sets off the last one.
  ASSERT_EQ(marked.move_entries.size(), 4u);
  EXPECT_EQ(marked.move_entries[2].key, "back-to-screener");
  EXPECT_EQ(marked.move_entries[0].edge, "");
  EXPECT_EQ(marked.move_entries[3].edge, "top");

  // The same kind of list with a batch running: "a" is still marked, but deleting and sending back
  // are locked until it ends.
  auto running = batch_facts(list_flags("", ListKind::mail, true), shown, {"a"}, false, true, &flow,
                             destinations);
  EXPECT_FALSE(running.idle);
  EXPECT_FALSE(running.delete_enabled);
  EXPECT_FALSE(running.back_to_screener_enabled);
  EXPECT_TRUE(running.busy);

  // In the trash the label changes to deleting forever. The last flag of `list_flags` is false
  // here, and the button is off although "c" is marked.
  auto trash = batch_facts(list_flags("tag:role:trash", ListKind::mail, false), shown, {"c"}, false,
                           false, &flow, destinations);
  EXPECT_EQ(trash.delete_label, "Delete forever");
  EXPECT_FALSE(trash.delete_enabled);

  // The Declined list has its own kind, and its move menu leaves out `back-to-screener`.
  auto declined = batch_facts(list_flags("is:screened-out", ListKind::mail, true), shown, {"a"},
                              false, false, &flow, destinations);
  EXPECT_EQ(declined.kind, BatchKind::screened_out);
  EXPECT_EQ(declined.move_entries.back().key, "mark:unread");
  EXPECT_FALSE(std::ranges::contains(declined.move_entries, std::string("back-to-screener"),
                                     &MenuEntry::key));

  // Selecting is on with nothing marked, which already gives the drafts batch its kind, while
  // deleting waits for a mark. The null workflow yields empty routes and approvals.
  auto selecting = batch_facts(list_flags("is:draft", ListKind::mail, true), shown, {}, true, false,
                               nullptr, {});
  EXPECT_EQ(selecting.kind, BatchKind::drafts);
  EXPECT_EQ(selecting.delete_label, "Delete draft");
  EXPECT_FALSE(selecting.delete_enabled);
  EXPECT_TRUE(selecting.routes.empty());
  EXPECT_TRUE(selecting.approve_entries.empty());
}

TEST(Bands, PointToTheDeclinedSendersOrBackToRequests) {
  // The count of 3 goes into the label of the band that leads to the declined senders.
  auto inbox = bands(list_flags("", ListKind::mail, true), true, 3);
  EXPECT_EQ(inbox.band_action, BandAction::screened_out);
  EXPECT_EQ(inbox.screened_out_label, "Declined · 3");
  EXPECT_FALSE(inbox.head_band);
  EXPECT_TRUE(inbox.intro_shown);
  EXPECT_FALSE(inbox.intro_strip_shown);

  // The Declined list is where that band leads, so here it points back to the screener.
  auto declined = bands(list_flags("is:screened-out", ListKind::mail, true), true, 3);
  EXPECT_EQ(declined.band_action, BandAction::screener);
  EXPECT_FALSE(declined.intro_shown);

  auto requests = bands(list_flags("", ListKind::requests, true), false, 0);
  EXPECT_TRUE(requests.head_band);
  EXPECT_FALSE(requests.intro_strip_shown);
  EXPECT_EQ(requests.band_action, BandAction::none);
}

TEST(TypeChips, CountThePageNotTheFilteredRows) {
  const std::vector<model::FileRow> page{{.content_type = "image/png"},
                                         {.content_type = "image/jpeg"}};
  // Both images share one type, so the two files give a single "Images" chip after "All". The
  // chosen type marks which chip is current.
  auto chips = type_chips(&page, "image");
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].label, "All");
  EXPECT_FALSE(chips[0].current);
  EXPECT_EQ(chips[1].label, "Images");
  EXPECT_TRUE(chips[1].current);
  // Without a page, the "All" chip is still there.
  EXPECT_EQ(type_chips(nullptr, "all").size(), 1u);
}

TEST(FileRow, JoinsIdsAndFallsBack) {
  auto row = file_row({.message_id = "m", .part_id = "2", .content_type = "IMAGE/PNG"}, kZone,
                      time::Clock::h24, {});
  EXPECT_EQ(row.id, "m#2");
  EXPECT_EQ(row.name, "attachment");
  EXPECT_EQ(row.subject, "(no subject)");
  EXPECT_FALSE(row.image);
  EXPECT_EQ(row.byline, "Unknown sender · ");
}

TEST(EmptyState, ChoosesByAccountsWordsQueryAndView) {
  struct Case {
    bool no_accounts;
    std::string within, query, view;
    ListKind kind;
    EmptyState expected;
  };
  // Earlier checks win over later ones. A missing account hides the drafts text, and typed words
  // do the same once there is an account. Unlike drafts and declined senders, the pinned query has
  // no text of its own and is quoted back like a search. The hint about new senders belongs to the
  // plain Inbox view: it is gone for "news" and for Inbox under a trash or sent query.
  const Case cases[] = {
      {true,
       "",
       "is:draft",
       "inbox",
       ListKind::mail,
       {"Add your email", "", EmptyAction::account_settings}},
      {false,
       "bob",
       "is:draft",
       "inbox",
       ListKind::mail,
       {"Nothing matches “bob”", "", EmptyAction::clear_filter}},
      {false,
       "",
       "is:draft",
       "inbox",
       ListKind::mail,
       {"No drafts", "A message you close without sending waits here."}},
      {false,
       "",
       "from:zzzz",
       "inbox",
       ListKind::mail,
       {"Nothing found for “from:zzzz”", "Try fewer words, or a lens like from: or has:file."}},
      {false, "", "is:screened-out", "inbox", ListKind::mail, {"No one’s been declined", ""}},
      {false,
       "",
       "tag:is:pinned",
       "inbox",
       ListKind::mail,
       {"Nothing found for “tag:is:pinned”", "Try fewer words, or a lens like from: or has:file."}},
      {false,
       "",
       "",
       "requests",
       ListKind::requests,
       {"No one’s waiting", "New senders stop here first, until you decide."}},
      {false,
       "",
       "",
       "inbox",
       ListKind::mail,
       {"Nothing in Inbox", "Mail from new senders waits in Requests until you say yes."}},
      {false, "", "", "news", ListKind::mail, {"Nothing in Inbox", ""}},
      {false, "", "tag:role:trash", "news", ListKind::mail, {"Nothing in Inbox", ""}},
      {false, "", "tag:role:trash", "inbox", ListKind::mail, {"Nothing in Inbox", ""}},
      {false, "", "tag:dir:sent", "inbox", ListKind::mail, {"Nothing in Inbox", ""}},
  };
  for (const auto& each : cases) {
    // The title passed is "Inbox" throughout, which is why the "news" cases also expect "Nothing
    // in Inbox".
    EXPECT_EQ(empty_state(each.no_accounts, each.within, each.query, each.view, each.kind, "Inbox"),
              each.expected)
        << each.query << " " << each.view;
  }
}

}  // namespace
}  // namespace zarno::main_view::stream
