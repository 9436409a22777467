/*
 * Checks the text shown when an assistant asks for approval: the phrase for its action, the facts
 * pulled out of its summary, and the sentence saying how long it will wait. The tests build
 * requests through one helper and hand them to free functions. The current time is passed in as a
 * plain number, so the expected results are fixed.
 */
#include "src/main_view/approval/approval.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view::approval {
namespace {

client::AssistantActivity request(std::int64_t id, std::optional<std::int64_t> expires,
                                  std::string label = "send", std::string summary = "") {
  client::AssistantActivity activity;
  activity.id = id;
  activity.expires = expires;
  activity.label = std::move(label);
  activity.summary = std::move(summary);
  return activity;
}

TEST(Approval, PhrasesWhatTheAssistantWants) {
  EXPECT_EQ(wants("send"), "send mail");
  EXPECT_EQ(wants("rules_settings"), "change your rules or settings");
  EXPECT_EQ(wants("Send"), "do something");
  EXPECT_EQ(wants(""), "do something");
}

TEST(Approval, ReadsFactsFromTheSummary) {
  // One value of each shape: an array, a string with escaped quotes, a bare number, and an array
  // cut off before its closing bracket, which must yield no fact rather than a partial one.
  const auto summary = R"(send to=["a@x.org","b@x.org"] subject="Hi, \"you\"" n=3 bad=[1,)";
  EXPECT_EQ(summary_fact(summary, "to"), "a@x.org, b@x.org");
  EXPECT_EQ(summary_fact(summary, "subject"), R"(Hi, "you")");
  EXPECT_EQ(summary_fact(summary, "n"), "3");
  EXPECT_EQ(summary_fact(summary, "bad"), std::nullopt);
  EXPECT_EQ(summary_fact(summary, "cc"), std::nullopt);
  EXPECT_EQ(summary_fact("to=[1]", "to"), std::nullopt);  // the key follows a space
  EXPECT_EQ(summary_fact(R"( to=[{"a":1},2] tail)", "to"), R"({"a":1}, 2)");
  EXPECT_EQ(summary_fact(R"( to=["","b"])", "to"), ", b");  // an empty element keeps its place

  const auto send = facts(request(1, 0, "send", summary));
  ASSERT_EQ(send.size(), 2u);
  EXPECT_EQ(send[0], (Fact{"To", "a@x.org, b@x.org"}));
  EXPECT_EQ(send[1], (Fact{"Subject", R"(Hi, "you")"}));
  // A subject without a `to` gives no facts at all, and a label other than send gives none even
  // with the full summary.
  EXPECT_TRUE(facts(request(1, 0, "send", R"(send subject="x")")).empty());
  EXPECT_TRUE(facts(request(1, 0, "drafts", summary)).empty());
}

TEST(Approval, WaitsWholeMinutesAndCountsTheOthers) {
  constexpr std::int64_t now = 1'000'000;
  EXPECT_EQ(waiting_text(request(1, now + 60'000), now, 0),
            "It waits 1 more minute for your answer, then it’s denied.");
  // Part minutes round up: 1 ms left reads as 1 minute, and 61,000 ms as 2.
  EXPECT_EQ(waiting_text(request(1, now + 1), now, 0),
            "It waits 1 more minute for your answer, then it’s denied.");
  EXPECT_EQ(waiting_text(request(1, now + 61'000), now, 2),
            "It waits 2 more minutes for your answer, then it’s denied. 2 more waiting after "
            "this one.");
  // Five seconds past the deadline, the count stays at its floor of 1 instead of reaching 0 or
  // below.
  EXPECT_EQ(waiting_text(request(1, now - 5'000), now, 0),
            "It waits 1 more minute for your answer, then it’s denied.");
}

TEST(Approval, OnlyRequestsThatStillWaitArePending) {
  // With the time at 100, a missing expiry drops out and so does 100 itself, since the deadline
  // must be strictly later; 101 and 500 stay, in their order.
  const std::vector all = {request(1, std::nullopt), request(2, 100), request(3, 101),
                           request(4, 500)};
  const auto waiting = client::pending_requests(all, 100);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].id, 3);
  EXPECT_EQ(waiting[1].id, 4);
}

}  // namespace
}  // namespace zarno::main_view::approval
