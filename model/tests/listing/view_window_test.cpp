/*
 * Checks how a view's conversations are listed, counted and opened, how merged threads resolve and
 * how snippet text is cleaned. The fixture's helpers build a statement with view_window, run it on
 * the mailbox database and compare the rows, or just their ids, with expected text. A test that
 * changes the mailbox calls commit() before it reads another page. The ThreadMerge and Snippet
 * tests need no database and call their functions directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/snippet.hpp"
#include "model/src/thread_merge.hpp"
#include "model/src/view_listing.hpp"
#include "model/tests/support/mailbox.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

using testing::Row;

class ViewListing : public ::testing::Test, public testing::Mailbox {
 protected:
  // The defaults ask for the first 50 rows without a filter, so a test names only what it varies.
  std::vector<Row> page(std::string_view view, ListOrder order, std::string_view filter = "",
                        std::uint32_t offset = 0, std::uint32_t limit = 50) {
    return db.rows(must(view_window(view, order, filter, offset, limit)));
  }

  // The message ids of a page, in order.
  std::string ids(const std::vector<Row>& rows) {
    std::string out;
    // The first column is dereferenced, so these rows must have a non-null id.
    for (const Row& row : rows) out += (out.empty() ? "" : " ") + *row.at(0);
    return out;
  }
};

TEST_F(ViewListing, PageRowsCarryEveryListColumn) {
  using std::nullopt;
  // Newest first puts the undated c1 last, after dates 300, 200 and 50. The snippet comes back
  // uncleaned, zero-width space and double blank included, because cleaning is clean_snippet's
  // work and not the statement's.
  EXPECT_EQ(page("everything", ListOrder::newest),
            (std::vector<Row>{
                {"b1", "Status", "bob@x.org", nullopt, "300", " weekly\xe2\x80\x8b  status ", "1",
                 "1", "work", "1", "waiting", "2027-01-01", "bob@x.org", "1", nullopt},
                {"a2", "Named", "me@x.org", nullopt, "200", nullopt, "1", "0", "work", "2", nullopt,
                 nullopt, "ann@x.org", "0", "Ann"},
                {"d1", "Note", "me@x.org", nullopt, "50", nullopt, "1", "0", "work", "1", nullopt,
                 nullopt, nullopt, "0", nullopt},
                {"c1", "Lunch?", "cat@x.org", nullopt, nullopt, nullopt, "1", "0", "work", "1",
                 nullopt, nullopt, "cat@x.org", "1", nullopt},
            }));
}

TEST_F(ViewListing, OrdersAndWindows) {
  // Without a date c1 sorts before date 50, so reversing the order also moves it from last to
  // first.
  EXPECT_EQ(ids(page("everything", ListOrder::oldest)), "c1 d1 a2 b1");
  db.exec("INSERT INTO seen VALUES ('b1')");
  commit();
  // Once b1 is seen it drops behind the three unread rows, although its date is the newest; the
  // unread rows stay newest first.
  EXPECT_EQ(ids(page("everything", ListOrder::unread)), "a2 d1 c1 b1");
  // The full list is b1 a2 d1 c1, so skipping one and taking two gives a2 d1. With a filter the
  // offset counts matches only: "lunch" leaves a2 c1, and skipping one gives c1.
  EXPECT_EQ(ids(page("everything", ListOrder::newest, "", 1, 2)), "a2 d1");
  EXPECT_EQ(ids(page("everything", ListOrder::newest, "lunch", 1, 1)), "c1");

  const SqlQuery blank = must(view_window("inbox", ListOrder::newest, "  ", 0, 50));
  // A blank filter binds nothing. The order of the values is view, filter if there is one, limit,
  // offset, so offset 7 with limit 9 ends in "9", "7".
  EXPECT_EQ(blank.params, (std::vector<std::string>{"inbox", "50", "0"}));
  EXPECT_EQ(must(view_window("inbox", ListOrder::oldest, "dir:sent", 7, 9)).params,
            (std::vector<std::string>{"inbox", "dir:sent", "9", "7"}));
}

TEST_F(ViewListing, FilterCountsAndRepresentsOnlyMatchingMessages) {
  // Unfiltered, this conversation is shown as a2 with two messages. The filter matches a1 alone,
  // so the id, the unread flag and the count of 1 must all come from a1.
  const std::vector<Row> rows = page("everything", ListOrder::newest, "from:ann");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(0), "a1");
  EXPECT_EQ(rows[0].at(6), "0");  // a1 is seen, though its conversation is not
  EXPECT_EQ(rows[0].at(9), "1");
  EXPECT_EQ(rows[0].at(12), "ann@x.org");
  EXPECT_EQ(ids(page("everything", ListOrder::newest, "lunch")), "a2 c1");

  EXPECT_EQ(db.value(must(view_count("everything", "lunch"))), "2");
  EXPECT_EQ(db.value(must(view_count("everything", " "))), "4");
  // An unknown view gives no row at all, not a row with zero.
  EXPECT_TRUE(db.rows(must(view_count("nowhere", ""))).empty());
  EXPECT_EQ(db.rows(view_counts("everything")), (std::vector<Row>{{"5", "4", "4", "2"}}));
}

TEST_F(ViewListing, RelevanceAndBadFiltersFail) {
  EXPECT_EQ(must_fail(view_window("inbox", ListOrder::relevance, "", 0, 50)).text(),
            "relevance order needs a search term");
  // The refusal of relevance order takes precedence over the broken filter: the same "(a" gives
  // the parser's message under newest.
  EXPECT_EQ(must_fail(view_window("inbox", ListOrder::relevance, "(a", 0, 50)).text(),
            "relevance order needs a search term");
  EXPECT_EQ(must_fail(view_window("inbox", ListOrder::newest, "(a", 0, 50)).text(),
            "missing closing parenthesis");
  EXPECT_EQ(must_fail(view_count("inbox", "tag:")).text(), "tag must not be empty");
  EXPECT_FALSE(filtered_view_source("inbox", "\"a"));
}

// Started from the pin tags, each row of a page would walk every pin of the bucket; a deep page
// must walk the view's index, not sort the whole view.
TEST_F(ViewListing, PagesReadTheViewIndexAndNeverTheTagIndex) {
  for (ListOrder order : {ListOrder::unread, ListOrder::newest, ListOrder::oldest}) {
    for (std::string_view filter : {"", "lunch"}) {
      const std::vector<std::string> plan =
          db.plan(must(view_window("everything", order, filter, 0, 50)));
      for (const std::string& step : plan) EXPECT_FALSE(step.contains("tags_by_tag")) << step;
      // The ban on tags_by_tag covers both filters, but the demand for a view_threads_ index is
      // made of the unfiltered page only.
      if (filter.empty()) {
        EXPECT_TRUE(std::ranges::any_of(plan, [](const std::string& step) {
          return step.contains("USING INDEX view_threads_") && !step.contains("TEMP B-TREE");
        })) << static_cast<int>(order);
      }
    }
  }
}

TEST_F(ViewListing, DetailStatementsReadOneMessageOrConversation) {
  // From t0 the edges lead through t1 to t2; the unrelated x to y edge must not show up in the
  // result.
  db.exec(R"(
    INSERT INTO thread_merge VALUES ('t0', 't1'), ('t1', 't2'), ('x', 'y');
  )");
  db.tag("b1", "landing:user:reading", "user");
  const auto rows = [&](DetailKind kind, std::string_view id) {
    return db.rows(detail_query(kind, id));
  };
  EXPECT_EQ(rows(DetailKind::message, "a2").at(0).at(4), "ann@x.org\nbob@x.org");
  EXPECT_EQ(rows(DetailKind::merge_edges, "t0"), (std::vector<Row>{{"t0", "t1"}, {"t1", "t2"}}));
  EXPECT_EQ(rows(DetailKind::thread_messages, "t1").size(), 2u);
  EXPECT_EQ(rows(DetailKind::thread_messages, "t2").at(0).at(11), "waiting");
  // The user's landing tag added above is left out of the tag list.
  EXPECT_EQ(rows(DetailKind::tags, "b1"), (std::vector<Row>{{"dir:received"}, {"has:attachment"}}));
  EXPECT_EQ(rows(DetailKind::attachments, "b1").size(), 3u);
  // Sorted as text, "10" would come ahead of "2"; here it has to be last.
  EXPECT_EQ(rows(DetailKind::attachments, "b1").at(2).at(0), "10");
  EXPECT_EQ(rows(DetailKind::thread_name, "t1"), (std::vector<Row>{{"Named"}}));
  EXPECT_EQ(rows(DetailKind::thread_note, "t1"), (std::vector<Row>{{"call ann tomorrow"}}));
}

TEST(ThreadMerge, FollowsFirstEdgesAndRefusesCycles) {
  // Two edges leave b and the first one wins, so a goes to b and then to c, never z. A thread with
  // no outgoing edge, such as c, resolves to itself.
  const std::vector<MergeEdge> chain{{"a", "b"}, {"b", "c"}, {"b", "z"}};
  EXPECT_EQ(must(resolve_thread("a", chain)), "c");
  EXPECT_EQ(must(resolve_thread("c", chain)), "c");
  const std::vector<MergeEdge> cycle{{"a", "b"}, {"b", "a"}};
  EXPECT_EQ(must_fail(resolve_thread("a", cycle)).text(), "thread merge cycle involving \"a\"");
}

TEST(Snippet, CleansInvisibleCharactersAndWhiteSpace) {
  struct Case {
    std::string_view raw;
    std::string_view clean;
  };
  // Soft hyphens, zero-width spaces and byte order marks vanish, while no-break and ideographic
  // spaces count as white space, and each run of it becomes one space. A byte that is not valid
  // UTF-8 is kept. Text with nothing visible becomes empty, whereas a missing snippet stays
  // missing.
  for (const Case& c : std::initializer_list<Case>{
           {" \t\xc2\xad\xe2\x80\x8b\n\xef\xbb\xbf ", ""},
           {"a\xe2\x80\x8b  b", "a b"},
           {"a\xc2\xa0\xe3\x80\x80\r\nb", "a b"},
           {"soft\xc2\xadhyphen", "softhyphen"},
           {"bad\xff byte", "bad\xff byte"},
       }) {
    EXPECT_EQ(clean_snippet(c.raw), c.clean) << c.raw;
  }
  EXPECT_EQ(clean_snippet(std::nullopt), std::nullopt);

  std::string long_text = "  ";
  for (int i = 0; i < 300; ++i) long_text += "\xc3\xa9";  // é, two bytes each
  // The cut counts characters, not bytes: 200 characters of two bytes are 400 bytes, taken after
  // the two leading spaces.
  EXPECT_EQ(*clean_snippet(long_text), std::string(long_text.substr(2, 400)));
}

// A body of many kilobytes gives the snippet its first 200 characters as cleaning the whole body
// would: wide characters, a cut that ends in a space and white space or text far past the cut.
TEST(Snippet, CutsALongBodyAsCleaningItWhole) {
  auto repeated = [](std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  const std::string face = "\xf0\x9f\x98\x80";  // four bytes
  struct Case {
    std::string raw;
    std::string clean;
  };
  // In the second case 66 times "ab " is 198 characters, and "ab" fills the 200. In the third, 199
  // letters and one collapsed space reach 200, so that space stays at the end. In the last, the
  // invisible characters use up none of the 200.
  for (const Case& c : std::vector<Case>{
           {" \n" + repeated(face, 3000), repeated(face, 200)},
           {repeated("ab \t ", 2500), repeated("ab ", 66) + "ab"},
           {repeated("x", 199) + " \n\t " + repeated("y", 9000), repeated("x", 199) + " "},
           {repeated("x", 200) + repeated(" ", 9000) + "tail", repeated("x", 200)},
           {repeated("\xe2\x80\x8b", 3000) + repeated("z", 300), repeated("z", 200)},
       }) {
    EXPECT_EQ(clean_snippet(c.raw), c.clean) << c.raw.substr(0, 40);
  }
}

}  // namespace
}  // namespace zarno::model
