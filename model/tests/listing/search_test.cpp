#include "model/src/search.hpp"

#include <random>

#include <gtest/gtest.h>

#include "model/src/query.hpp"
#include "model/src/view_listing.hpp"
#include "model/tests/support/mailbox.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

using testing::Row;

std::optional<std::int64_t> optional_integer(const std::optional<std::string>& text) {
  return text ? std::optional(std::stoll(*text)) : std::nullopt;
}

class Search : public ::testing::Test, public testing::Mailbox {
 protected:
  // The rows of a search's page as the store reads them: the hits grouped, then the page's rows.
  // None for a search that finds nothing to look for.
  std::optional<std::vector<Row>> page(std::string_view text, ListOrder order,
                                       std::string_view filter = "", std::uint32_t offset = 0,
                                       std::uint32_t limit = 50) {
    const std::optional<SqlQuery> hits = must(search_hits(text, order, filter));
    if (!hits) return std::nullopt;
    SearchGrouping grouping;
    for (const Row& row : db.rows(*hits)) {
      grouping.add({.conversation = std::stoll(*row.at(0)),
                    .message_id = *row.at(1),
                    .date = optional_integer(row.at(2)),
                    .id = std::stoll(*row.at(3)),
                    .rank = row.at(4) ? std::optional(std::stod(*row.at(4))) : std::nullopt});
    }
    const std::vector<FoundConversation> found = grouping.page(order, offset, limit);
    if (found.empty()) return std::vector<Row>{};
    return db.rows(search_page(found));
  }

  // The message ids and counts of a search page, as "id×count" in order.
  std::string found(std::string_view text, ListOrder order, std::string_view filter = "") {
    const std::optional<std::vector<Row>> rows = page(text, order, filter);
    if (!rows) return "nothing";
    std::string out;
    for (const Row& row : *rows) {
      out += std::format("{}{}x{}", out.empty() ? "" : " ", *row.at(0), *row.at(9));
    }
    return out;
  }
};

TEST_F(Search, BlankTextFindsNothingWhateverTheOrder) {
  for (ListOrder order : {ListOrder::unread, ListOrder::newest, ListOrder::relevance}) {
    EXPECT_EQ(must(search_hits(" \t", order, "")), std::nullopt);
    EXPECT_EQ(must(search_source("", "m.message_id", order, "")), std::nullopt);
  }
  EXPECT_EQ(must(search_count("  ", "")), std::nullopt);
}

TEST_F(Search, OrderAndParseFailures) {
  EXPECT_EQ(must_fail(search_hits("(a", ListOrder::unread, "")).text(),
            "unread order is not valid for search");
  EXPECT_EQ(must_fail(search_hits("lunch status", ListOrder::relevance, "")).text(),
            "relevance order needs a search term");
  EXPECT_EQ(must_fail(search_hits("lunch", ListOrder::newest, "(a")).text(),
            "missing closing parenthesis");
  EXPECT_EQ(must_fail(search_count("\"a", "")).text(), "unterminated quoted phrase");
}

TEST_F(Search, OneWordIsRankedThenAttachmentAndNoteHitsFollowNewestFirst) {
  // c1 says lunch three times, so it outranks the conversation t1 whatever the dates.
  EXPECT_EQ(found("lunch", ListOrder::relevance), "c1x1 a2x2");
  EXPECT_EQ(found("lunch", ListOrder::newest), "a2x2 c1x1");
  EXPECT_EQ(found("lunch", ListOrder::oldest), "c1x1 a2x2");
  EXPECT_EQ(found("report", ListOrder::relevance), "b1x1");
  db.exec("INSERT INTO note VALUES ('t2', 'lunch with bob')");
  EXPECT_EQ(found("chart", ListOrder::relevance), "b1x1");
  EXPECT_EQ(found("lunch", ListOrder::relevance), "c1x1 a2x2 b1x1");
  EXPECT_EQ(found("tomorrow", ListOrder::relevance), "a2x2");
  EXPECT_EQ(found("lunch", ListOrder::relevance, "from:ann"), "a1x1");
  // Found by its attachment's name and by its conversation's note, b1 is still one hit.
  db.exec("UPDATE note SET text = 'the chart for lunch' WHERE thread = 't2'");
  EXPECT_EQ(found("chart", ListOrder::relevance), "b1x1");
}

TEST_F(Search, OtherQueriesTakeThePlainForm) {
  EXPECT_EQ(found("lunch works", ListOrder::newest), "a2x1");
  EXPECT_EQ(found("dir:sent", ListOrder::newest), "a2x1 d1x1");
  EXPECT_EQ(found("\"lunch works\"", ListOrder::relevance), "a2x1");
  EXPECT_EQ(must(search_count("lunch works", "")), std::nullopt);
  EXPECT_EQ(must(search_count("dir:sent", "")), std::nullopt);
}

TEST_F(Search, CountsConversationsOfAFullTextSearch) {
  EXPECT_EQ(db.value(*must(search_count("lunch", ""))), "2");
  EXPECT_EQ(db.value(*must(search_count("lunch", "-dir:sent"))), "2");
  EXPECT_EQ(db.value(*must(search_count("nowhere", ""))), "0");
}

// A hit's conversation comes from the view membership when a view lists it and from the message
// otherwise: a message that no view lists still joins its conversation, and one that changed
// conversation counts in its new one once the change is committed.
TEST_F(Search, HitsGroupByConversationWhetherAViewListsThemOrNot) {
  db.add({.id = "a3", .from = "ann@x.org", .date = 400, .thread = "t1", .body = "lunch again"});
  db.tag("a3", "role:trash");
  db.add({.id = "e1", .from = "bob@x.org", .date = 500, .thread = "t9", .body = "lunch moved"});
  db.tag("e1", "dir:received");
  commit();
  const auto listed = [&](std::string_view id) {
    return db.value({"SELECT COUNT(*) FROM view_members WHERE message_id = ?", {std::string(id)}});
  };
  ASSERT_EQ(listed("a3"), "0");
  ASSERT_NE(listed("e1"), "0");
  EXPECT_EQ(found("lunch", ListOrder::newest), "e1x1 a3x3 c1x1");
  EXPECT_EQ(db.value(*must(search_count("lunch", ""))), "3");

  db.exec("UPDATE messages SET thread = 't2' WHERE message_id = 'e1'");
  commit();
  EXPECT_EQ(found("lunch", ListOrder::newest), "e1x1 a3x3 c1x1");
  EXPECT_EQ(found("lunch OR status", ListOrder::newest), "e1x2 a3x3 c1x1");
  db.exec("UPDATE messages SET thread = 't1' WHERE message_id = 'e1'");
  commit();
  EXPECT_EQ(found("lunch", ListOrder::newest), "e1x4 c1x1");
  EXPECT_EQ(db.value(*must(search_count("lunch", ""))), "2");
}

// A message whose bodies are too large to read past finds its conversation in the membership, or
// in its own row when no view lists it.
TEST_F(Search, LargeMessagesJoinTheirConversations) {
  const std::string body = "lunch " + std::string(20000, 'x');
  db.add({.id = "a4", .from = "ann@x.org", .date = 50, .thread = "t1", .body = body});
  db.tag("a4", "dir:received");
  db.add({.id = "a5", .from = "ann@x.org", .date = 40, .thread = "t1", .body = body});
  db.tag("a5", "role:trash");
  commit();
  ASSERT_EQ(db.value({"SELECT COUNT(*) FROM view_members WHERE message_id = 'a5'", {}}), "0");
  ASSERT_NE(db.value({"SELECT COUNT(*) FROM view_members WHERE message_id = 'a4'", {}}), "0");
  EXPECT_EQ(found("lunch", ListOrder::newest), "a2x4 c1x1");
  EXPECT_EQ(db.value(*must(search_count("lunch", ""))), "2");
}

// A conversation shows its newest hit: undated hits come last, dates before 1970 before those,
// and the least message id settles a tie. The row gives that hit's date.
TEST_F(Search, AConversationShowsItsNewestHitWhateverTheDates) {
  struct Case {
    std::optional<std::int64_t> x1;
    std::optional<std::int64_t> x2;
    std::string_view shown;
    std::string_view date;
  };
  const Case cases[] = {
      {100, 100, "x1", "100"},
      {std::nullopt, -5, "x2", "-5"},
      {-5, -1, "x2", "-1"},
      {1, -1, "x1", "1"},
      {std::nullopt, std::nullopt, "x1", "none"},
      {4102444800, 1, "x1", "4102444800"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string word = std::format("zebra{}", ++n);
    const std::string thread = std::format("z{}", n);
    // x2 is added first, so that the order of the rows decides nothing.
    for (const auto& [id, date] : {std::pair{"x2", c.x2}, std::pair{"x1", c.x1}}) {
      db.add({.id = std::format("{}{}", id, word), .date = date, .thread = thread, .body = word});
    }
    commit();
    const std::vector<Row> rows = *page(word, ListOrder::relevance);
    ASSERT_EQ(rows.size(), 1u) << word;
    EXPECT_EQ(rows[0].at(0), std::format("{}{}", c.shown, word));
    EXPECT_EQ(rows[0].at(4).value_or("none"), c.date) << word;
    EXPECT_EQ(rows[0].at(9), "2") << word;
  }
}

// A conversation ranks by its best hit and shows its newest; equal ranks go newest first, as do
// the unranked conversations after them, oldest is the exact reverse of newest, and a page carries
// its conversations' hits.
TEST(SearchGrouping, OrdersAndCutsPagesOfConversations) {
  SearchGrouping grouping;
  const SearchHit hits[] = {
      {1, "a", 100, 1, -2.0},        {1, "b", 300, 2, -1.0},
      {2, "c", 200, 3, -2.0},        {3, "d", std::nullopt, 4, std::nullopt},
      {4, "e", 50, 5, std::nullopt}, {5, "f", 300, 6, -3.0},
  };
  for (const SearchHit& hit : hits) grouping.add(hit);
  EXPECT_EQ(grouping.size(), 5u);
  const auto shown = [&](ListOrder order, std::uint32_t offset, std::uint32_t limit) {
    std::string out;
    for (const FoundConversation& found : grouping.page(order, offset, limit)) {
      out += std::format("{}{}x{}", out.empty() ? "" : " ", found.message_id, found.count);
      for (std::int64_t id : found.hits) out += std::format(":{}", id);
    }
    return out;
  };
  EXPECT_EQ(shown(ListOrder::relevance, 0, 10), "fx1:6 bx2:1:2 cx1:3 ex1:5 dx1:4");
  EXPECT_EQ(shown(ListOrder::newest, 0, 10), "bx2:1:2 fx1:6 cx1:3 ex1:5 dx1:4");
  EXPECT_EQ(shown(ListOrder::oldest, 0, 10), "dx1:4 ex1:5 cx1:3 fx1:6 bx2:1:2");
  EXPECT_EQ(shown(ListOrder::relevance, 1, 2), "bx2:1:2 cx1:3");
  EXPECT_EQ(shown(ListOrder::newest, 4, 10), "dx1:4");
  EXPECT_EQ(shown(ListOrder::newest, 5, 10), "");
  EXPECT_EQ(shown(ListOrder::newest, 2, 0), "");
}

TEST_F(Search, FullTextPageParametersComeInStatementOrder) {
  EXPECT_EQ(must(search_hits("\"big deal\"", ListOrder::relevance, "dir:sent"))->params,
            (std::vector<std::string>{"\"big deal\"", "\"big deal\"", "big", "deal", "\"big deal\"",
                                      "dir:sent"}));
}

TEST_F(Search, PageRowsHaveTheColumnsOfAViewPage) {
  const std::vector<Row> rows = *page("status", ListOrder::newest);
  ASSERT_EQ(rows.size(), 1u);
  // The message's own subject, not a conversation name; the pin and sender of the conversation.
  EXPECT_EQ(rows[0],
            (Row{"b1", "Status", "bob@x.org", std::nullopt, "300", " weekly\xe2\x80\x8b  status ",
                 "1", "1", "work", "1", "waiting", "2027-01-01", "bob@x.org", "1", std::nullopt}));
  EXPECT_EQ(page("lunch", ListOrder::newest)->at(0).at(14), "Ann");
}

TEST_F(Search, LargestQueriesStillSearch) {
  std::string crowded;
  for (std::size_t i = 0; i < Query::kMaxTerms; ++i) crowded += "\"weekly status\" ";
  std::string deep = "status";
  for (std::size_t i = 0; i < Query::kMaxDepth; ++i) deep = "(domain:y.org OR " + deep + ")";
  EXPECT_EQ(found(crowded, ListOrder::newest, deep), "b1x1");
  EXPECT_EQ(found(deep, ListOrder::oldest, crowded), "b1x1");
  EXPECT_EQ(db.rows(must(view_window("everything", ListOrder::unread, deep, 0, 50))).size(), 1u);
}

// Whatever a user types as text and filter gives rows, nothing or a parse error, never an SQL
// error.
TEST_F(Search, AnyTextGivesRowsOrAParseError) {
  const std::vector<std::string> pieces{"\"",    "(",
                                        ")",     " ",
                                        "OR",    "AND",
                                        "NEAR",  "*",
                                        "^",     "-",
                                        ":",     "'",
                                        "lunch", "from:",
                                        "note:", "x",
                                        "\"\"",  "\xe2\x80\x8b",
                                        "\x01",  "{",
                                        "+",     "\xf0\x9f\x98\x80"};
  std::mt19937 random(7);
  const auto generate = [&] {
    std::string text;
    for (std::size_t i = random() % 6; i > 0; --i) text += pieces[random() % pieces.size()];
    return text;
  };
  for (int round = 0; round < 1500; ++round) {
    const std::string text = generate();
    const std::string filter = generate();
    const auto order = static_cast<ListOrder>(random() % 4);
    const auto check = [&](const auto& built) {
      if (!built || !*built) return;
      auto rows = db.query(**built);
      EXPECT_TRUE(rows) << quoted(text) << " " << quoted(filter) << ": " << rows.error().text();
    };
    check(search_hits(text, order, filter));
    check(search_count(text, filter));
    if (auto page = view_window("everything", order, filter, 0, 20)) {
      auto rows = db.query(*page);
      EXPECT_TRUE(rows) << quoted(filter) << ": " << rows.error().text();
    }
  }
}

}  // namespace
}  // namespace zarno::model
