/*
 * Sends edits of spaces and views to a ConfigServer and checks what they leave behind. A fixture
 * sets up a space, a view and several places that name the view; its tests rename or remove them
 * and read the names back through the routes and the opened bucket. The other tests start their
 * own server for built-in names, label clashes, overlapping requests and the mirror copy. Names
 * are derived from labels, so later paths in a test depend on the labels sent earlier.
 */
#include <format>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

// Keeps the reply's order, so the comparisons below fix a view's position as well as its name.
std::vector<std::string> view_names(const json::Value& workflow) {
  std::vector<std::string> names;
  for (const auto& view : workflow.at("views").as_array()) {
    names.emplace_back(view.at("name").as_string());
  }
  return names;
}

// A space "Work" with a view "Receipts" that two rules, a sender route, a rule's placement and
// both view preferences name.
class ViewNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The padded label becomes the name "work", which the next request uses. Creating the space
    // also brings "work-inbox", so the list below has two work views although one was added.
    ASSERT_EQ(server_.send("POST", "/spaces", R"({"label":" Work "})").status, 200);
    auto added = server_.send("POST", "/views", R"({"label":"Receipts","space":"work"})");
    ASSERT_EQ(view_names(added.json()),
              (std::vector<std::string>{"inbox", "reading", "records", "work-inbox",
                                        "work-receipts", "requests"}));
    auto bucket = server_.open();
    store(bucket, {received("m1", "ann@example.org", "t1", 100)});
    must(bucket.set_verdict("ann@example.org", model::Verdict::in));
    must(bucket.set_route("bob@example.org", "work-receipts"));
    auto placing = server_.send("POST", "/rules", R"({"name":"place","q":"from:ann@example.org",
        "actions":[{"type":"put_in_view","view":"work-receipts"}],"enabled":true})");
    placing_ = std::string(placing.json().at("id").as_string());
    server_.send("POST", "/rules", R"({"name":"tag","q":"view:work-receipts",
        "actions":[{"type":"add_tag","tag":"receipt"}],"enabled":true})");
    ASSERT_EQ(
        server_.send("POST", std::format("/rules/{}/apply", placing_), R"({"commit":true})").body,
        R"({"count":1})");
    server_.send("PUT", "/settings",
                 R"({"prefs":{"notify_views":["work-receipts"],"badge_views":["work-receipts"]}})");
  }

  // Everything that names a view, in one text.
  std::string references() {
    // The rules are read by position, which relies on SetUp creating "place" before "tag".
    // group_concat joins the placement tags, so one left under an old name would show up beside
    // the new one; a lost route would read "none".
    auto bucket = server_.open();
    auto rules = server_.get("/rules").json().as_array();
    return std::format(
        "{} {} | {} | {} | {}",
        std::string_view(rules.at(0).at("actions").at(0).at("view").as_string()),
        std::string_view(rules.at(1).at("q").as_string()),
        must(bucket.sender_route("bob@example.org")).value_or("none"),
        must(bucket.connection().one<std::string>(
            "SELECT group_concat(tag) FROM tags WHERE message_id = 'm1' AND tag LIKE 'landing:%'")),
        json::write(server_.get("/settings").json().at("prefs")));
  }

  ConfigServer server_;
  std::string placing_;
};

// A space's name is the prefix of its view names, so the first rename turns "work-receipts" into
// "projects-receipts". The second replaces the part after the prefix and addresses the view by its
// new name, so the two steps cannot be swapped.
TEST_F(ViewNamesTest, RenamingASpaceOrAViewCarriesEverythingThatNamesIt) {
  auto space = server_.send("PATCH", "/spaces/work", R"({"label":"Projects"})");
  ASSERT_EQ(space.status, 200) << space.body;
  EXPECT_EQ(json::write(space.json().at("spaces")),
            R"([{"name":"main","label":"Main"},{"name":"projects","label":"Projects"}])");
  EXPECT_EQ(references(),
            "projects-receipts view:projects-receipts | projects-receipts | "
            "landing:projects-receipts | "
            R"({"notify_views":["projects-receipts"],"badge_views":["projects-receipts"]})");

  auto view = server_.send("PATCH", "/views/projects-receipts", R"({"label":"Bills"})");
  ASSERT_EQ(view.status, 200) << view.body;
  EXPECT_EQ(view_names(view.json()),
            (std::vector<std::string>{"inbox", "reading", "records", "projects-inbox",
                                      "projects-bills", "requests"}));
  EXPECT_EQ(references(),
            "projects-bills view:projects-bills | projects-bills | landing:projects-bills | "
            R"({"notify_views":["projects-bills"],"badge_views":["projects-bills"]})");
}

// Rules are checked before mail: once the rule is deleted, the refusal changes from one message to
// the other. The "tag" rule's query and bob's route also name the view, yet neither blocks it: the
// last removal succeeds with both still in place.
TEST_F(ViewNamesTest, RemovalWaitsUntilNoRuleTargetsTheViewAndItIsEmpty) {
  auto targeted = server_.send("DELETE", "/views/work-receipts");
  EXPECT_EQ(targeted.status, 409);
  EXPECT_EQ(targeted.error(), R"(Rules put mail in this view: "place". Change them first.)");
  EXPECT_EQ(server_.send("DELETE", "/spaces/work").error(), targeted.error());
  server_.send("DELETE", "/rules/" + placing_);
  {
    auto bucket = server_.open();
    // Ann's route now holds her mail in the view in place of the deleted rule, so the next refusal
    // is about mail.
    must(bucket.set_route("ann@example.org", "work-receipts"));
  }
  auto full = server_.send("DELETE", "/views/work-receipts");
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.error(), "Move this view's mail out before removing it.");
  EXPECT_EQ(server_.send("DELETE", "/spaces/work").error(),
            "Move this space's mail out before removing it.");
  {
    auto bucket = server_.open();
    must(bucket.set_route("ann@example.org", "inbox"));
  }
  auto removed = server_.send("DELETE", "/spaces/work");
  ASSERT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(view_names(removed.json()),
            (std::vector<std::string>{"inbox", "reading", "records", "requests"}));
  EXPECT_EQ(json::write(server_.get("/settings").json().at("prefs")),
            R"({"notify_views":[],"badge_views":[]})");
}

TEST(WorkflowEdits, GuardTheBuiltInSpaceAndViewsAndTheirLabels) {
  ConfigServer server;
  // The body is not JSON, yet the answer is about the name, so the name is checked before the body
  // is parsed.
  EXPECT_EQ(server.send("PATCH", "/spaces/main", "not json").error(),
            "Main cannot be renamed or removed");
  EXPECT_EQ(server.send("DELETE", "/spaces/main").error(), "Main cannot be renamed or removed");
  EXPECT_EQ(server.send("DELETE", "/views/inbox").error(),
            "Inbox and Requests cannot be renamed or removed");
  EXPECT_EQ(server.send("DELETE", "/views/everything").error(), R"(unknown view "everything")");
  EXPECT_EQ(server.send("POST", "/views", R"({"label":"Later"})").status, 409);
  EXPECT_EQ(server.send("POST", "/views", R"({"label":"x","space":"Work"})").error(),
            R"(unknown space "Work")");
  // The suffix shows that "sent" is taken although the list has no such view. Index 3 follows
  // inbox, reading and records, so the refused "Later" and "x" were not added.
  auto sent = server.send("POST", "/views", R"({"label":"Sent!"})");
  EXPECT_EQ(view_names(sent.json()).at(3), "sent-2");
  server.send("POST", "/spaces", R"({"label":"Work"})");
  auto twin = server.send("POST", "/spaces", R"({"label":"WORK"})");
  EXPECT_EQ(twin.status, 409);
  EXPECT_EQ(twin.json().at("code").as_string(), "space_exists");
  // "Main!" is accepted as a label, but the name it gives is taken, so it gets a suffix. Index 2
  // follows main and work: the refused "WORK" left no entry.
  auto main_like = server.send("POST", "/spaces", R"({"label":"Main!"})");
  EXPECT_EQ(main_like.json().at("spaces").at(2).at("name").as_string(), "main-2");
}

TEST(WorkflowEdits, OverlappingChangesAreAllKept) {
  ConfigServer server;
  constexpr int kWriters = 6;
  std::vector<int> statuses(kWriters);
  {
    std::vector<std::jthread> writers;
    writers.reserve(kWriters);
    for (int i = 0; i < kWriters; ++i) {
      // i is copied because the loop moves on while the thread runs. statuses needs no lock, as
      // each thread writes its own element, and the threads join at the end of the block, before
      // it is read.
      writers.emplace_back([&, i] {
        const auto path = i % 2 == 0 ? "/spaces" : "/views";
        statuses[i] = server.send("POST", path, std::format(R"({{"label":"L{}"}})", i)).status;
      });
    }
  }
  EXPECT_EQ(statuses, std::vector<int>(kWriters, 200));
  const auto workflow = server.get("/workflow").json();
  EXPECT_EQ(workflow.at("spaces").as_array().size(), 1 + kWriters / 2);
  // Three writers add a space, which brings an inbox view of its own, and three add a view: 4 + 3
  // + 3 = 10.
  EXPECT_EQ(workflow.at("views").as_array().size(), 4 + kWriters);
}

TEST(WorkflowEdits, AViewIsNeverRemovedUnderARuleThatIsBeingSaved) {
  ConfigServer server;
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    // A fresh view for each round, since an earlier one may still be kept by its rule.
    const auto view = std::format("lane{}", round);
    ASSERT_EQ(server.send("POST", "/views", std::format(R"({{"label":"{}"}})", view)).status, 200);
    // Zero fits neither accepted outcome. Two 200s would mean a saved rule whose view is gone.
    int saved = 0;
    int removed = 0;
    {
      std::jthread saving([&] {
        saved = server
                    .send("POST", "/rules",
                          std::format(R"({{"name":"r","q":"from:a",
                              "actions":[{{"type":"put_in_view","view":"{}"}}],"enabled":true}})",
                                      view))
                    .status;
      });
      std::jthread removing([&] { removed = server.send("DELETE", "/views/" + view).status; });
    }
    // Either the rule came first and keeps its view, or the view went first and the rule is
    // refused.
    EXPECT_TRUE((saved == 200 && removed == 409) || (saved == 400 && removed == 200))
        << view << ": rule " << saved << ", removal " << removed;
  }
}

TEST(WorkflowEdits, OnAMirrorRefuseEveryChangeBeforeReadingTheBody) {
  ConfigServer server(Copy::mirror);
  // On a hosted copy the bad body, Main and Inbox would get other answers; here the kind of copy
  // is checked before them.
  EXPECT_EQ(server.send("POST", "/spaces", "not json").error(),
            "spaces are changed on the hosted server");
  EXPECT_EQ(server.send("PATCH", "/spaces/main", "{}").error(),
            "spaces are changed on the hosted server");
  EXPECT_EQ(server.send("DELETE", "/views/inbox").error(),
            "views are changed on the hosted server");
  EXPECT_EQ(server.send("PUT", "/settings", "not json").error(),
            "settings are changed on the hosted server");
  EXPECT_EQ(server.send("POST", "/push/devices", "not json").error(),
            "push devices are changed on the hosted server");
  EXPECT_EQ(server.get("/settings").status, 200);
  EXPECT_EQ(server.get("/workflow").status, 200);
}

}  // namespace
}  // namespace zarno::server::api::testing
