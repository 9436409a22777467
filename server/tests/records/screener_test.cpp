/*
 * Tests the screener, which holds a verdict for each sender, together with the routes and landings
 * that depend on it. Pending is the absence of a row, so clearing a verdict and never having set
 * one read the same. Declining or clearing removes the sender's route and the user landings in the
 * conversations the sender wrote in, while approving leaves both alone. The later tests cover the
 * paged list of senders still pending, which sums up their mail, and its JSON form.
 */
#include "server/src/bucket/screener.hpp"

#include "server/src/bucket/sender_routes.hpp"
#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using model::Verdict;
using testing::mail;

class Screener : public testing::RecordsTest {
 protected:
  // a@x gets a route without a verdict, so the tests begin with a routed sender who is still
  // pending. m1 has both a user landing and a rule landing, which shows which of the two a verdict
  // removes.
  void SetUp() override {
    store(mail("m1", "a@x", "t1", 1));
    store(mail("m2", "b@x", "t1", 2));  // Another sender in a conversation a@x wrote in.
    store(mail("m3", "b@x", "t3", 3));
    must(bucket_.connection().run(
        "INSERT INTO tags(message_id, tag, source) VALUES ('m1', 'landing:user:reading', 'user'), "
        "('m2', 'landing:user:reading', 'user'), ('m3', 'landing:user:reading', 'user'), "
        "('m1', 'landing:records', 'rule:r1')"));
    must(bucket_.set_route("a@x", "reading"));
  }
  std::vector<std::string> placements() {
    return rows(
        "SELECT message_id || ' ' || tag FROM tags WHERE tag GLOB 'landing:*' "
        "ORDER BY message_id, tag");
  }
};

// Approving twice is the same as approving once. Declining reaches m2 as well, which b@x sent,
// because it is in t1 where a@x wrote; m3 in t3 keeps its landing. The rule's landing on m1 stays,
// since it is not the user's placement.
TEST_F(Screener, ApprovingKeepsTheRouteAndPlacementsAndDecliningRemovesThem) {
  EXPECT_EQ(must(bucket_.sender_verdict("a@x")), Verdict::pending);
  const auto before = placements();
  must(bucket_.set_verdict("a@x", Verdict::in));
  must(bucket_.set_verdict("a@x", Verdict::in));
  EXPECT_EQ(must(bucket_.sender_verdict("a@x")), Verdict::in);
  EXPECT_EQ(must(bucket_.sender_route("a@x")), "reading");
  EXPECT_EQ(placements(), before);

  must(bucket_.set_verdict("a@x", Verdict::out));
  // The new verdict replaces the old one, so there is still one row for the sender.
  EXPECT_EQ(rows("SELECT sender || ' ' || verdict FROM screener"),
            std::vector<std::string>{"a@x out"});
  EXPECT_EQ(must(bucket_.sender_route("a@x")), std::nullopt);
  EXPECT_EQ(placements(),
            (std::vector<std::string>{"m1 landing:records", "m3 landing:user:reading"}));
}

// Going back to pending withdraws as much as declining does: the route goes, and so do the user
// landings throughout t1.
TEST_F(Screener, ClearingMakesTheSenderPendingWithTheSameSideEffects) {
  must(bucket_.set_verdict("a@x", Verdict::in));
  must(bucket_.clear_verdict("a@x"));
  EXPECT_EQ(must(bucket_.sender_verdict("a@x")), Verdict::pending);
  EXPECT_EQ(number("SELECT count(*) FROM route"), 0);
  EXPECT_EQ(placements(),
            (std::vector<std::string>{"m1 landing:records", "m3 landing:user:reading"}));
}

// A@x is another sender than a@x, so declining it leaves the verdict and all four landings as they
// were.
TEST_F(Screener, SendersAreComparedExactly) {
  must(bucket_.set_verdict("A@x", Verdict::out));
  EXPECT_EQ(must(bucket_.sender_verdict("a@x")), Verdict::pending);
  EXPECT_EQ(placements().size(), 4u);
}

TEST_F(Screener, PendingCannotBeStoredAndAStrangeStoredVerdictIsReported) {
  EXPECT_EQ(must_fail(bucket_.set_verdict("a@x", Verdict::pending)).text(),
            "pending means no screener verdict and cannot be stored");
  EXPECT_EQ(number("SELECT count(*) FROM screener"), 0);
  must(bucket_.connection().run("PRAGMA ignore_check_constraints = ON"));
  must(bucket_.connection().run("INSERT INTO screener(sender, verdict) VALUES ('a@x', 'maybe')"));
  EXPECT_EQ(must_fail(bucket_.sender_verdict("a@x")).text(),
            R"(invalid stored screener verdict "maybe")");
}

// The last argument says whether the view may be routed to. If so, a pending sender is approved
// along with the route, and a second call replaces the route. If not, nothing changes: c@x keeps
// reading, and d@x is not approved in passing.
TEST_F(Screener, RoutingApprovesAPendingSenderAndRefusesADeclinedOne) {
  EXPECT_EQ(must(bucket_.route_sender("c@x", "records", true)), RouteOutcome::routed);
  EXPECT_EQ(must(bucket_.sender_verdict("c@x")), Verdict::in);
  EXPECT_EQ(must(bucket_.route_sender("c@x", "reading", true)), RouteOutcome::routed);
  EXPECT_EQ(must(bucket_.sender_route("c@x")), "reading");
  EXPECT_EQ(must(bucket_.route_sender("c@x", "requests", false)), RouteOutcome::not_routable);
  EXPECT_EQ(must(bucket_.sender_route("c@x")), "reading");

  must(bucket_.set_verdict("b@x", Verdict::out));
  // Taken after the verdict, because declining b@x removes landings by itself; the comparison is
  // about the refused route alone.
  const auto before = placements();
  EXPECT_EQ(must(bucket_.route_sender("b@x", "reading", true)), RouteOutcome::screened_out);
  EXPECT_EQ(must(bucket_.sender_route("b@x")), std::nullopt);
  EXPECT_EQ(placements(), before);
  EXPECT_EQ(must(bucket_.route_sender("d@x", "records", false)), RouteOutcome::not_routable);
  EXPECT_EQ(must(bucket_.sender_verdict("d@x")), Verdict::pending);
}

class RequestSenders : public testing::RecordsTest {
 protected:
  void add(std::string id, std::string from, std::string thread, std::int64_t date,
           std::optional<std::string> subject, std::optional<std::string> name = std::nullopt,
           std::string account = "a") {
    // The shared helper puts the account tag third, at index 2. It is overwritten so that the tag
    // agrees with the account field.
    auto message = mail(std::move(id), std::move(from), std::move(thread), date);
    message.subject = std::move(subject);
    message.from_name = std::move(name);
    message.account = account;
    message.tags[2] = "account:" + account;
    store(message);
  }
};

// ann@x has five messages in t1, t2 and t3, hence three conversations, the latest at 40. Her
// subjects are the newest three that exist: the empty one from 40 counts, the missing one from 5
// does not, and One no longer fits. Her name comes from the oldest dated mail that carries a real
// one, as the others have it empty or absent. dan@x is approved and so not listed.
TEST_F(RequestSenders, APageListsPendingSendersNewestFirstWithWhatTheirMailCarries) {
  add("a1", "ann@x", "t1", 10, "One", "Ann");
  add("a2", "ann@x", "t2", 20, "Two", "");
  add("a3", "ann@x", "t2", 30, "Three", std::nullopt, "b");
  add("a4", "ann@x", "t3", 40, "", std::nullopt);
  add("a5", "ann@x", "t3", 5, std::nullopt, std::nullopt);
  add("b1", "bob@x", "t4", 40, "Hi", "");
  add("c1", "cid@x", "t5", 40, "Hey");
  add("d1", "dan@x", "t6", 50, "Out");
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('a1', 'is:pinned', 'user'), "
      "('a1', 'landing:user:x', 'user'), ('a1', 'paid', 'rule:r')"));
  must(bucket_.set_verdict("dan@x", Verdict::in));

  auto page = must(bucket_.request_senders("", 0, 2));
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.rows.size(), 2u);
  // Compared as JSON, so the order inside the lists matters. Of the tags added to a1, the rule's
  // paid is shown, while the user's pin and landing are left out.
  EXPECT_EQ(
      json::write(page.rows[0]),
      json::write(RequestSender{"ann@x",
                                "Ann",
                                3,
                                40,
                                {"", "Three", "Two"},
                                {"account:a", "account:b", "dir:received", "folder:INBOX", "paid"},
                                {"a", "b"}}));
  // The three senders all have 40 as their latest date and come out as ann, bob, cid. The order
  // among equals has to be stable, or pages could repeat or skip a sender.
  EXPECT_EQ(page.rows[1].sender, "bob@x");
  EXPECT_EQ(page.rows[1].name, std::nullopt);

  EXPECT_EQ(must(bucket_.request_senders("", 2, 2)).rows.at(0).sender, "cid@x");
  // An offset past the end gives an empty page, and the total still counts every pending sender.
  page = must(bucket_.request_senders("", 5, 2));
  EXPECT_TRUE(page.rows.empty());
  EXPECT_EQ(page.total, 3);
  EXPECT_EQ(must(bucket_.request_senders("subject:hey", 0, 10)).total, 1);
  must_fail(bucket_.request_senders("(open", 0, 10));
}

// Absent values are written as null and empty lists as [], so a reader finds the same seven keys
// each time.
TEST(RequestSenderJson, WritesEveryKeyWithNullsForAbsentValues) {
  EXPECT_EQ(json::write(RequestSender{"s@x", std::nullopt, 1, std::nullopt, {}, {}, {}}),
            R"({"sender":"s@x","name":null,"conversations":1,"last":null,"subjects":[],)"
            R"("tags":[],"accounts":[]})");
}

}  // namespace
}  // namespace zarno::server
