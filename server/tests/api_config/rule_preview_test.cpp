/*
 * Checks the rule preview, which tells where matching mail would move or why it would stay,
 * without saving anything. The fixture seeds eight messages whose senders, tags and routes put
 * them in different places, plus one saved rule that ranks ahead of the previewed one. The tests
 * then compare the preview's groups with that layout, with the outcome of really saving and
 * applying the rule, and with the database afterwards.
 */
#include <format>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

// The id is copied, not moved, into received because the thread and the subject are built from it
// too. Each invoice gets a thread of its own, so seven invoices count as seven conversations.
NormalizedMessage invoice(std::string id, std::string from, std::int64_t date) {
  auto message = received(id, std::move(from), "t-" + id, date);
  message.subject = "invoice " + id;
  return message;
}

// Mail in every kind of place: approved senders in the inbox or routed, a sender still waiting,
// a message in the trash, one an earlier rule keeps, and mail of a matched sender that the rule
// misses.
class RulePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bucket = server_.open();
    auto trashed = invoice("m5", "dan@example.org", 500);
    // This tag alone puts m5 in Trash; its sender is approved below like the others.
    trashed.tags.push_back("role:trash");
    // Same sender as m1 and m2, but without "invoice" in the subject, so the previewed query
    // misses it.
    auto other = received("m8", "ann@example.org", "t-m8", 50);
    other.subject = "lunch";
    store(bucket,
          {invoice("m1", "ann@example.org", 100), invoice("m2", "ann@example.org", 200),
           invoice("m3", "bob@example.org", 300), invoice("m4", "cat@example.org", 400), trashed,
           invoice("m6", "eve@example.org", 600), invoice("m7", "fay@example.org", 700), other});
    // The sender of m4, cat, is left out on purpose of the scenario: with no verdict, that mail
    // waits in Requests.
    for (const auto* sender : {"ann@example.org", "bob@example.org", "dan@example.org",
                               "eve@example.org", "fay@example.org"}) {
      must(bucket.set_verdict(sender, model::Verdict::in));
    }
    // Routes send m3 to Records and m7 to Reading, so one can still move to Reading and the other
    // is already there.
    must(bucket.set_route("bob@example.org", "records"));
    must(bucket.set_route("fay@example.org", "reading"));
    // As the first rule saved it takes position 0, ahead of any rule previewed or added later, and
    // so it holds m6 back.
    ASSERT_EQ(server_
                  .send("POST", "/rules", R"({"name":"keep","q":"from:eve@example.org",
                      "actions":[{"type":"put_in_view","view":"records"}],"enabled":true})")
                  .status,
              200);
  }

  json::Value preview(std::string_view body) {
    auto answer = server_.send("POST", "/rules/preview", std::string(body));
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  ConfigServer server_;
};

constexpr std::string_view kPreview = R"({"q":"subject:invoice","view":"reading"})";

// All seven invoices must be accounted for: three move (m3, then m1 and m2) and four stay (m7, m6,
// m5, m4). Groups come in order of their newest message, so Records with m3 at 300 precedes Inbox,
// whose newest is m2 at 200.
TEST_F(RulePreviewTest, GroupsMovesAndStaysByPlaceNewestFirst) {
  const auto result = preview(kPreview);
  EXPECT_EQ(result.at("messages").as_int64(), 7);
  EXPECT_EQ(result.at("conversations").as_int64(), 7);
  EXPECT_EQ(json::write(result.at("moves")), R"([{"from":"Records","to":"Reading","messages":1},)"
                                             R"({"from":"Inbox","to":"Reading","messages":2}])");
  EXPECT_EQ(json::write(result.at("stays")),
            R"([{"in":"Reading","why":"it is already there","messages":1},)"
            R"({"in":"Inbox","why":"rule \"keep\" comes first and keeps it","messages":1},)"
            R"({"in":"Trash","why":"it is in Trash","messages":1},)"
            R"({"in":"Requests","why":"its sender is waiting in Requests; the rule places it )"
            R"(once they are approved","messages":1}])");
  EXPECT_EQ(result.at("not_matched").as_int64(), 1);
  EXPECT_EQ(result.at("not_matched_examples").at(0).at("message_id").as_string(), "m8");
  EXPECT_FALSE(result.at("not_matched_examples").at(0).as_object().contains("after"));
  // No sender matches zed, so the filter empties the unmatched side, while the moves stay as they
  // were: it narrows only the mail the rule misses.
  const auto filtered = preview(R"({"q":"subject:invoice","view":"reading","filter":"from:zed"})");
  EXPECT_EQ(filtered.at("not_matched").as_int64(), 0);
  EXPECT_EQ(json::write(filtered.at("moves")), json::write(result.at("moves")));
}

// With no target view nothing can move, and the sole group that stays is the one an earlier rule
// decides.
TEST_F(RulePreviewTest, WithoutAViewOnlyAnEarlierRuleKeepsMail) {
  const auto result = preview(R"({"q":"subject:invoice"})");
  EXPECT_EQ(json::write(result.at("moves")), "[]");
  EXPECT_EQ(result.at("stays").as_array().size(), 1);
  std::size_t with_after = 0;
  for (const auto& example : result.at("examples").as_array()) {
    with_after += example.as_object().contains("after") ? 1 : 0;
  }
  EXPECT_EQ(with_after, 1);
}

// Records each message's predicted place, saves and applies the same rule, then previews again and
// compares the new current place with the prediction.
TEST_F(RulePreviewTest, ComesTrueOnceTheRuleIsSavedLastAndApplied) {
  const auto before = preview(kPreview);
  auto created = server_.send("POST", "/rules", R"({"name":"invoices","q":"subject:invoice",
      "actions":[{"type":"put_in_view","view":"reading"}],"enabled":true})");
  // Position 1 puts the new rule right after "keep", the last place, which is what the preview
  // assumed.
  ASSERT_EQ(created.json().at("position").as_int64(), 1);
  const auto apply =
      std::format("/rules/{}/apply", std::string_view(created.json().at("id").as_string()));
  ASSERT_EQ(server_.send("POST", apply, R"({"commit":true})").status, 200);
  // Keyed by message id, so the comparison does not depend on the order of the examples in either
  // reply.
  std::map<std::string, std::string> now;
  for (const auto& example : preview(kPreview).at("examples").as_array()) {
    now.emplace(example.at("message_id").as_string(), example.at("now").as_string());
  }
  // Without this check an empty list would let the loop below pass without comparing anything.
  ASSERT_EQ(before.at("examples").as_array().size(), 7);
  for (const auto& example : before.at("examples").as_array()) {
    const std::string id(example.at("message_id").as_string());
    EXPECT_EQ(now.at(id), example.at("after").as_string()) << id;
  }
}

TEST_F(RulePreviewTest, RefusesAQueryOrViewItCannotUseAndWritesNothing) {
  const auto rules = server_.get("/rules").body;
  EXPECT_EQ(server_.send("POST", "/rules/preview", R"({"q":"subject:(","view":"nope"})").status,
            400);
  // The view requests exists but cannot be a rule's target, so it gets a different message from an
  // unknown view. View ids are case-sensitive: "Reading" is unknown although "reading" is valid.
  EXPECT_EQ(server_.send("POST", "/rules/preview", R"({"q":"x","view":"requests"})").error(),
            R"(rule view "requests" must be routable)");
  EXPECT_EQ(server_.send("POST", "/rules/preview", R"({"q":"x","view":"Reading"})").error(),
            R"(unknown view "Reading"; valid views: inbox, reading, records, requests)");
  EXPECT_EQ(server_.send("POST", "/rules/preview", R"({"q":"x","filter":"subject:("})").status,
            400);
  // A preview that succeeds must leave no trace either: the rule list stays byte for byte the
  // same, and no landing tag appears in the database.
  preview(kPreview);
  EXPECT_EQ(server_.get("/rules").body, rules);
  auto bucket = server_.open();
  EXPECT_TRUE(must(bucket.connection().query<std::string>(
                       "SELECT message_id FROM tags WHERE tag LIKE 'landing:%'"))
                  .empty());
}

}  // namespace
}  // namespace zarno::server::api::testing
