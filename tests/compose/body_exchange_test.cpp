/*
 * Checks the JSON passed between the compose code and the page that holds the message body. Seeds,
 * restyles and flush requests go out, change messages come back, and route_posted decides what
 * becomes of a change while a flush is awaited. Outgoing texts are compared whole, so the order of
 * members and the absence of unset ones are part of what is fixed here.
 */
#include "src/compose/body_exchange.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::compose {
namespace {

TEST(BodyExchange, SeedsCarryTheThemeASignatureSwapAndWrittenWordsOnlyWhenGiven) {
  // Theme, signature and the written flag are left out when unset, not sent as null or false. Form
  // and limit are written even at their defaults, "desk" and 0.
  EXPECT_EQ(json::write(BodySeed{.html = "<p>a</p>", .form = BodyForm::phone, .limit = 9}),
            R"({"html":"<p>a</p>","form":"phone","limit":9})");
  EXPECT_EQ(json::write(BodySeed{.html = "", .theme = BodyTheme::dark}),
            R"({"html":"","form":"desk","theme":"dark","limit":0})");
  EXPECT_EQ(json::write(BodySeed{.html = "<p>a</p>", .written = true}),
            R"({"html":"<p>a</p>","form":"desk","limit":0,"written":true})");
  // Once there is a swap, all three of its members are written, so an unset new block goes out as
  // "" and an unset number as 0.
  EXPECT_EQ(
      json::write(BodySeed{.html = "<p></p>", .signature = SignatureSwap{.old_block = "<p>a</p>"}}),
      R"({"html":"<p></p>","form":"desk","limit":0,"signature":{"old":"<p>a</p>","new":"","number":0}})");
  // This is the largest 64-bit number. Passing it through a double would round it to
  // 18446744073709551616, so it must be written as an integer.
  EXPECT_EQ(json::write(FlushRequest{.flush = 18446744073709551615u, .html = "<p></p>"}),
            R"({"flush":18446744073709551615,"html":"<p></p>"})");
  // A new scheme for a page that holds a body carries no body at all.
  EXPECT_EQ(json::write(BodyRestyle{.theme = BodyTheme::light}),
            R"({"restyle":true,"theme":"light"})");
  EXPECT_EQ(json::write(BodyRestyle{}), R"({"restyle":true})");
}

TEST(BodyExchange, ReadsAChangeMessageAsAnObjectOrAnArray) {
  // The unknown member "other" is skipped, whatever its value holds.
  const auto posted = must(json::read<Posted>(
      R"({"text":"a","html":"<p>a</p>","other":[1],"flush":7,"files":[{"id":"f","filename":"x.png",)"
      R"("content_type":"image/png","size":3,"content":"AAAA"}],"swapped":3})"));
  EXPECT_EQ(posted.html, "<p>a</p>");
  EXPECT_EQ(posted.text, "a");
  EXPECT_EQ(posted.flush, 7u);
  EXPECT_EQ(posted.swapped, 3u);
  ASSERT_EQ(posted.files.size(), 1u);
  EXPECT_EQ(posted.files[0].content, "AAAA");

  // In the array form the position names the member: html, text, then flush. Members past the end
  // of the array keep their defaults.
  const auto short_form = must(json::read<Posted>(R"(["<p>b</p>","b",null])"));
  EXPECT_EQ(short_form.html, "<p>b</p>");
  EXPECT_FALSE(short_form.flush);
  EXPECT_TRUE(short_form.files.empty());
}

TEST(BodyExchange, RefusesAChangeMessageThatIsNotWhole) {
  // Refused in turn: a missing text, a repeated one, a number for html, a negative flush, an array
  // that stops before text, and something that is not JSON.
  for (const std::string payload :
       {R"({"html":"<p>a</p>"})", R"({"html":"a","text":"a","text":"b"})",
        R"({"html":1,"text":"a"})", R"({"html":"a","text":"a","flush":-1})", R"(["a"])",
        "not json"}) {
    EXPECT_FALSE(json::read<Posted>(payload)) << payload;
  }
  // The column is that of the last character read: "text" with its quotes is six characters long.
  EXPECT_EQ(must_fail(json::read<Posted>(R"("text")")).full(),
            "invalid type: string \"text\", expected struct Posted at line 1 column 6");
}

TEST(BodyExchange, RoutesChangeMessagesAroundAPendingFlush) {
  const Posted typed{.html = "<p>new</p>", .text = "new"};
  const Posted answer{.html = "<p>x</p>", .text = "x", .flush = 4};
  struct Case {
    // Held by reference, so the messages must outlive the table.
    const Posted& posted;
    std::optional<std::uint64_t> pending;
    // What to pass on, or nullopt when the message is dropped.
    std::optional<std::string> value;
    bool answers;
  };
  // A message without a flush number is a plain change. With nothing pending it passes as it came;
  // with flush 4 pending it becomes a renewed request for 4 that carries the newer html. A message
  // with a number is an answer and counts only if the numbers match: 4 settles a pending 4, but is
  // dropped when 5 or nothing is pending.
  const Case cases[] = {
      {typed, std::nullopt, "payload", false},
      {typed, 4, R"({"flush":4,"html":"<p>new</p>"})", false},
      {answer, 4, "payload", true},
      {answer, 5, std::nullopt, false},
      {answer, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto route = route_posted(c.posted, "payload", c.pending);
    EXPECT_EQ(route.value, c.value) << c.posted.html << " " << c.pending.value_or(0);
    EXPECT_EQ(route.answers, c.answers);
  }
  // A renewed request carries the signature swap that still waits for the page.
  const SignatureSwap swap{.old_block = "<p>a</p>", .new_block = "<p>b</p>", .number = 2};
  EXPECT_EQ(route_posted(typed, "payload", 4, swap).value,
            R"({"flush":4,"html":"<p>new</p>","signature":{"old":"<p>a</p>","new":"<p>b</p>",)"
            R"("number":2}})");
}

}  // namespace
}  // namespace zarno::compose
