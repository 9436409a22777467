#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

using model::ViewMessage;

// A page of `count` rows named from `first` on, with the total when given.
std::string page(int first, int count, std::optional<std::int64_t> total) {
  json::Array rows;
  for (int i = first; i < first + count; ++i) {
    rows.push_back(json::to_value(ViewMessage{.message_id = std::format("m{}", i)}));
  }
  json::Object out;
  out["query"] = "q";
  out["rows"] = std::move(rows);
  if (total) out["total"] = *total;
  return json::write(out);
}

HttpResponse local(std::string body) { return text_reply(200, body); }

std::vector<std::string> ids(const std::vector<ViewMessage>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.message_id);
  return out;
}

TEST(ViewIn, ReadsFortyRowsFirstThenWholeWindowsUntilAShortOne) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  desk.local_replies = {local(page(0, 40, 550)), local(page(40, 500, 550)),
                        local(page(540, 10, 550))};
  std::vector<std::size_t> painted;
  const auto rows = must(desk.run(
      desk.client().view_in("requests", " ab c ", "newest", [&](std::vector<ViewMessage> so_far) {
        painted.push_back(so_far.size());
        return true;
      })));
  EXPECT_EQ(rows.size(), 550u);
  EXPECT_EQ(rows[549].message_id, "m549");
  EXPECT_EQ(painted, (std::vector<std::size_t>{40, 540, 550}));
  EXPECT_EQ(desk.local_sent,
            (std::vector<std::string>{
                "GET /workflow/views/requests?filter=ab%20c&order=newest&offset=0&limit=40 ",
                "GET /workflow/views/requests?filter=ab%20c&order=newest&offset=40&limit=500 ",
                "GET /workflow/views/requests?filter=ab%20c&order=newest&offset=540&limit=500 "}));

  // A reader that no longer wants the list after its first page reads no other.
  desk.local_sent.clear();
  desk.local_replies = {local(page(0, 40, 550)), local(page(40, 500, 550))};
  const auto first = must(desk.run(desk.client().view_in(
      "inbox", "", std::nullopt, [](const std::vector<ViewMessage>&) { return false; })));
  EXPECT_EQ(first.size(), 40u);
  EXPECT_EQ(desk.local_sent.size(), 1u);
}

TEST(Windows, StopsByPageSizeOrByTotal) {
  struct Case {
    bool by_total;
    std::vector<std::pair<int, std::optional<std::int64_t>>> pages;  // rows, total
    std::size_t requests;
  };
  const Case cases[] = {
      {false, {{499, 499}}, 1},
      {false, {{500, 500}, {0, 500}}, 2},
      {true, {{500, 1000}, {500, 1000}, {1, 1000}}, 2},
      {true, {{1, 1200}, {1, 1200}, {1, 1200}, {1, 1200}}, 3},
      {true, {{500, std::nullopt}, {1, 1}}, 1},
  };
  for (const auto& c : cases) {
    Desk desk;
    desk.sign_in();
    desk.router = true;
    int first = 0;
    for (const auto& [count, total] : c.pages) {
      desk.local_replies.push_back(local(page(first, count, total)));
      first += count;
    }
    must(desk.run(
        desk.client().windows<server::api::SearchResponse>("/search?q=a", c.by_total, nullptr)));
    EXPECT_EQ(desk.local_sent.size(), c.requests) << c.by_total << " " << c.pages.size();
  }
}

// A row read while the pages are read moves down an unread-first order, past the edge of a page:
// the next page brings it again, and the list keeps it once, where it was first.
TEST(Windows, KeepsARowThatMovedIntoALaterPageOnce) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  desk.local_replies = {local(page(0, 40, 60)), local(page(39, 21, 60))};
  const auto rows = must(desk.run(desk.client().view_in("inbox", "", std::nullopt, nullptr)));
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_EQ(rows[39].message_id, "m39");
  EXPECT_EQ(rows[40].message_id, "m40");
  EXPECT_EQ(rows[59].message_id, "m59");
}

TEST(Windows, KeepsAListOnTheTargetItStartedOn) {
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  desk.replies = {http(200, page(0, 500, 600)), http(200, page(500, 100, 600))};
  // The local copy becomes ready between the two pages.
  const auto rows = must(desk.run(desk.client().windows<server::api::ViewPage>(
      "/screener/out", false, [&](std::vector<ViewMessage>) { return desk.ready = true; })));
  EXPECT_EQ(rows.size(), 600u);
  EXPECT_EQ(desk.sent.size(), 2u);
  EXPECT_TRUE(desk.local_sent.empty());
}

TEST(Windows, RefusesANegativeTotal) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  desk.local_replies = {local(page(0, 3, -1))};
  EXPECT_EQ(must_fail(desk.run(desk.client().screened_out("", nullptr))).text(),
            "a list returned a negative total");
}

TEST(Search, PutsHostedResultsFirstAndKeepsThemWhenTheHostedPartFails) {
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  desk.ready = true;  // local reads go to the copy; the hosted part is forced by its own path
  desk.router = true;
  desk.local_replies = {local(page(1, 3, std::nullopt))};  // m1 m2 m3
  // The hosted search is not a device path, so with a ready copy it is served locally too.
  desk.local_replies.push_back(local(page(3, 2, 2)));  // m3 m4
  std::vector<bool> augmenting;
  const auto found = must(
      desk.run(desk.client().search("a b", "", true, {}, [&](std::vector<ViewMessage>, bool a) {
        augmenting.push_back(a);
        return true;
      })));
  EXPECT_EQ(ids(found.rows), (std::vector<std::string>{"m3", "m4", "m1", "m2"}));
  EXPECT_EQ(ids(found.remote), (std::vector<std::string>{"m3", "m4"}));
  EXPECT_EQ(augmenting, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(desk.local_sent[0], "GET /search?q=a%20b&offset=0&limit=500 ");
  EXPECT_EQ(desk.local_sent[1], "GET /search/remote?q=a%20b&offset=0&limit=500 ");

  // The hosted part fails after its first page: its rows so far stay, with the kept ones.
  desk.local_sent.clear();
  desk.local_replies = {local(page(1, 1, std::nullopt)), local(page(7, 1, 1000))};
  const auto kept = std::vector<ViewMessage>{{.message_id = "m9"}};
  const auto partly = must(desk.run(desk.client().search("a", "", true, kept, nullptr)));
  EXPECT_EQ(ids(partly.rows), (std::vector<std::string>{"m7", "m9", "m1"}));
  EXPECT_EQ(ids(partly.remote), (std::vector<std::string>{"m7", "m9"}));

  // A search overtaken by newer words does not go on to the hosted part.
  desk.local_sent.clear();
  desk.local_replies = {local(page(1, 1, std::nullopt))};
  const auto overtaken = must(desk.run(desk.client().search(
      "a", "", true, kept, [](std::vector<ViewMessage>, bool) { return false; })));
  EXPECT_EQ(ids(overtaken.rows), (std::vector<std::string>{"m9", "m1"}));
  EXPECT_EQ(desk.local_sent.size(), 1u);
}

TEST(ScreenedOutCount, ReadsTheTotalOfAOneRowWindow) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  desk.local_replies = {local(R"({"rows":[],"total":12})")};
  EXPECT_EQ(must(desk.run(desk.client().screened_out_count())), 12);
  EXPECT_EQ(desk.local_sent[0], "GET /screener/out?offset=0&limit=1 ");
}

}  // namespace
}  // namespace zarno::client
