/*
 * Fills a bucket with one conversation merged from two, then reads it back as single messages,
 * conversations, view pages, search results, tags and files. Each test starts from the same four
 * messages and adds only what it needs, so the expected counts and orders follow from the dates,
 * tags and attachments given in `SetUp`. The lists are mainly compared by message id, which checks
 * order and duplicates at once. Counts read on their own must agree with the pages of the same
 * view or search.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;

std::vector<std::string> ids(const std::vector<model::ViewMessage>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.message_id);
  return ids;
}

class Reading : public ::testing::Test {
 protected:
  // Leaves conversation `t` with four messages: m1 at 100, m2 without a date, m3 at 300, and
  // `other` at 200, which joins when `u` is merged in.
  void SetUp() override {
    auto first = received("m1", "ann@x", "t", 100, "The gardeners were planting roses");
    first.to_addrs = {"b@x", "c@x"};
    first.attachments = {{"10", "budget.xlsx", "application/vnd.ms-excel", 5, "attachment", {}},
                         {"2", "plan.pdf", "application/pdf", 7, "attachment", {}},
                         {"1", "logo.png", "image/png", 3, "inline", "logo"}};
    first.tags.push_back("has:attachment");
    must(bucket_.upsert_pulled(first));
    auto undated = received("m2", "bob@x", "t", 0, "Undated reply");
    undated.date.reset();
    must(bucket_.upsert_pulled(undated));
    must(bucket_.upsert_pulled(received("m3", "cy@x", "t", 300, "Newest")));
    must(bucket_.upsert_pulled(received("other", "dee@x", "u", 200, "Elsewhere")));
    must(bucket_.merge_thread("u", "t"));
    // No message belongs to `u2`, and `u` has itself been merged away. The set-up accepts either
    // outcome, as `or_else` turns an error into success before `must` sees it.
    must(bucket_.merge_thread("u2", "u").or_else([](const Error&) -> Result<void> { return {}; }));
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

TEST_F(Reading, AMessageReadsBackWithItsAddressesAndBodyState) {
  auto message = *must(bucket_.message("m1"));
  EXPECT_EQ(message.to, (std::vector<std::string>{"b@x", "c@x"}));
  EXPECT_TRUE(message.cc.empty());
  EXPECT_TRUE(message.body_available);
  EXPECT_EQ(must(bucket_.message("missing")), std::nullopt);

  // Clearing the bodies keeps the message itself, so it still reads back, only with no text and
  // marked as having no body available.
  must(bucket_.clear_retained_bodies());
  message = *must(bucket_.message("m1"));
  EXPECT_FALSE(message.body_available);
  EXPECT_EQ(message.body_text, std::nullopt);
}

TEST_F(Reading, AConversationReadsOldestFirstWithBodiesAndNewestFirstAsRows) {
  // The state is set on `t` but read through the merged name `u`, so this also shows that the old
  // name leads to the same conversation.
  must(bucket_.set_thread_state("t", "later", "2030-01-01", std::nullopt));
  auto messages = must(bucket_.thread_messages("u"));  // Merged into t.
  std::vector<std::string> order;
  for (const auto& message : messages) {
    order.push_back(message.message_id);
    EXPECT_EQ(message.state, "later");
  }
  // m2 has no date and counts as older than the dated messages, so it comes first here and last in
  // the newest-first rows.
  EXPECT_EQ(order, (std::vector<std::string>{"m2", "m1", "other", "m3"}));

  auto rows = must(bucket_.messages_in_thread("t"));
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"m3", "other", "m1", "m2"}));
  EXPECT_TRUE(rows[2].has_attachment);
  EXPECT_TRUE(rows[2].unread);
  // These rows stand for single messages, so the count is 1 although the conversation has four.
  EXPECT_EQ(rows[2].count, 1);
}

TEST_F(Reading, RowsForIdsKeepTheFirstPlaceOfEachStoredId) {
  // The repeated m3 keeps its first place and the unknown id is dropped without an error, which
  // leaves m3 and m1 in the order asked for.
  const std::vector<std::string> wanted{"m3", "m1", "m3", "nope"};
  EXPECT_EQ(ids(must(bucket_.search_rows_for_ids(wanted))), (std::vector<std::string>{"m3", "m1"}));
  EXPECT_TRUE(must(bucket_.search_rows_for_ids({})).empty());
}

TEST_F(Reading, TagsHidePlacementAndPinsButTheListOfAllShowsPins) {
  // The other tags of m3 are deleted first, so it is left with two that `tags_of` hides. It then
  // has no entry in the result, rather than an empty one.
  must(bucket_.connection().run_script(
      "DELETE FROM tags WHERE message_id = 'm3';"
      "INSERT INTO tags(message_id, tag, source) VALUES ('m3', 'landing:inbox', 'rule:r'), "
      "('m3', 'is:pinned', 'user'), ('m1', 'zz', 'user');"));
  auto tags = must(bucket_.tags_of(std::vector<std::string>{"m1", "m3"}));
  EXPECT_FALSE(tags.contains("m3"));
  EXPECT_EQ(tags.at("m1").back(), "zz");
  EXPECT_EQ(must(bucket_.tags_for("m1")), tags.at("m1"));
  auto all = must(bucket_.distinct_tags());
  EXPECT_NE(std::ranges::find(all, "is:pinned"), all.end());
  EXPECT_EQ(std::ranges::find(all, "landing:inbox"), all.end());
}

TEST_F(Reading, AttachmentsComeInTheNumericOrderOfTheirParts) {
  std::vector<std::string> parts;
  for (const auto& attachment : must(bucket_.attachments_for("m1"))) {
    parts.push_back(attachment.part_id);
  }
  // The parts were stored as 10, 2, 1, and sorting them as text would give 1, 10, 2, so only a
  // numeric sort passes.
  EXPECT_EQ(parts, (std::vector<std::string>{"1", "2", "10"}));
}

TEST_F(Reading, AViewListsTheConversationOnceWithItsNewestMessage) {
  auto page = must(bucket_.view_window("everything", model::ListOrder::newest, "", 0, 10));
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].message_id, "m3");
  EXPECT_EQ(page[0].count, 4);
  EXPECT_EQ(must(bucket_.view_count("everything", "")), 1);
  EXPECT_EQ(must(bucket_.view_unread("everything")), 1);
  // An unknown view counts as empty and is not an error.
  EXPECT_EQ(must(bucket_.view_unread("no-such-view")), 0);

  auto counts = must(bucket_.all_view_counts(must(bucket_.active_workflow())));
  EXPECT_EQ(counts.at("everything"), (ViewCounts{1, 1, 300, 300}));
  EXPECT_EQ(counts.at("files").total, 2);  // The files view counts attachments, not inline parts.
}

// A page is read from the file rather than through the connection's mapping, which a long list
// would fill with the bodies it walks past to their snippets: a body longer than a page of the
// file still gives its row, narrowed or not, and the mapping is back for the reads after it.
TEST_F(Reading, AViewPageReadsPastALongBodyAndLeavesTheMappingForTheReadsAfterIt) {
  // The date 400 makes this the newest conversation, so its row has to lead the page under both
  // filters.
  must(bucket_.upsert_pulled(received("long", "fay@x", "v", 400, std::string(20000, 'w'))));
  const auto mapped = [&] {
    return must(bucket_.connection().one<std::int64_t>("PRAGMA mmap_size"));
  };
  const auto before = mapped();
  // With a size of 0 the later comparisons would hold even if the mapping were never put back.
  ASSERT_GT(before, 0);
  for (const std::string_view filter : {"", "from:fay"}) {
    const auto page =
        must(bucket_.view_window("everything", model::ListOrder::newest, filter, 0, 10));
    ASSERT_FALSE(page.empty()) << filter;
    EXPECT_EQ(page[0].message_id, "long") << filter;
    EXPECT_TRUE(page[0].snippet.value_or("").starts_with("www")) << filter;
    EXPECT_EQ(mapped(), before) << filter;
  }
}

// A view's row counts the messages of the conversation that the view holds, not the whole
// conversation: the owner's reply is the one message of it in Sent, while the conversation reads
// with all its messages.
TEST_F(Reading, AViewsRowCountsOnlyTheMessagesItHoldsOfTheConversation) {
  auto reply = received("reply", "me@example.org", "t", 400);
  // The new list leaves only the tags of a sent message, so `reply` belongs to Sent while still
  // being part of conversation `t`.
  reply.tags = {"thread:t", "dir:sent", "account:a", "folder:Sent"};
  must(bucket_.upsert_pulled(reply));
  const auto sent = must(bucket_.view_window("sent", model::ListOrder::newest, "", 0, 10));
  ASSERT_EQ(ids(sent), std::vector<std::string>{"reply"});
  EXPECT_EQ(sent[0].count, 1);
  const auto everything =
      must(bucket_.view_window("everything", model::ListOrder::newest, "", 0, 10));
  ASSERT_EQ(ids(everything), std::vector<std::string>{"reply"});
  // The four messages from the set-up and the reply.
  EXPECT_EQ(everything[0].count, 5);
  EXPECT_EQ(must(bucket_.thread_messages("t")).size(), 5u);
}

TEST_F(Reading, SearchFindsStemmedBodyWordsFileNamesAndNotes) {
  must(bucket_.upsert_pulled(received("lone", "eve@x", "lone", 50, "nothing here")));
  must(bucket_.set_note_if_version("lone", "remember the invoice", std::nullopt));
  // Each word is found in a different place: `planted` matches `planting` in a body through their
  // common stem, `budget` is in a file name, and `invoice` only in a note.
  for (auto [text, expected] :
       {std::pair{"planted", "m1"}, {"budget", "m1"}, {"invoice", "lone"}}) {
    auto found = must(bucket_.search_window(text, model::ListOrder::newest, "", 0, 10));
    EXPECT_EQ(ids(found.rows), std::vector<std::string>{expected}) << text;
    EXPECT_EQ(found.total, 1) << text;
  }
  auto blank = must(bucket_.search_window("  ", model::ListOrder::newest, "", 0, 10));
  EXPECT_TRUE(blank.rows.empty());
  // A blank search has no total, which differs from a search that ran and found 0.
  EXPECT_EQ(blank.total, std::nullopt);
  EXPECT_EQ(must(bucket_.search_count("  ", "")), std::nullopt);
}

// The total read with a page is the count of the whole search, past its last page too, and a
// search that is not one free-text term has none.
TEST_F(Reading, SearchTotalIsTheCountOfEveryPage) {
  // `budget` now matches two conversations, one through the file name on m1 and one through this
  // body.
  must(bucket_.upsert_pulled(received("lone", "eve@x", "lone", 50, "the budget again")));
  const auto total = must(bucket_.search_count("budget", ""));
  ASSERT_EQ(total, 2);
  // With one row to a page, offsets 0 and 1 each give a row, while 2 and 7 lie past the end. The
  // total must be 2 for all of them.
  for (std::uint32_t offset : {0u, 1u, 2u, 7u}) {
    for (auto order : {model::ListOrder::relevance, model::ListOrder::newest}) {
      auto found = must(bucket_.search_window("budget", order, "", offset, 1));
      EXPECT_EQ(found.rows.size(), offset < 2 ? 1u : 0u) << offset;
      EXPECT_EQ(found.total, total) << offset;
    }
  }
  EXPECT_EQ(must(bucket_.search_window("budget", model::ListOrder::newest, "from:eve", 0, 5)).total,
            must(bucket_.search_count("budget", "from:eve")));
  EXPECT_EQ(must(bucket_.search_window("from:eve", model::ListOrder::newest, "", 0, 5)).total,
            std::nullopt);
}

TEST_F(Reading, DatesFarAheadDoNotCountAsTheNewest) {
  // Three days past the present clock. If such a date counted, it would hide the real newest date,
  // 300.
  auto ahead = received("future", "f@x", "f", std::time(nullptr) + 3 * 86400);
  must(bucket_.upsert_pulled(ahead));
  must(bucket_.mark_seen("m3"));
  auto latest = must(bucket_.view_latest("everything"));
  // m3 still gives the newest date, 300, although it has been seen. The second date follows unread
  // mail and so falls back to 200, the date of `other`.
  EXPECT_EQ(latest, (LatestDates{300, 200}));
}

TEST_F(Reading, TheFilesListShowsEveryAttachment) {
  auto files = must(bucket_.files_window("", std::nullopt, 0, 10));
  EXPECT_EQ(files.size(), 2u);  // The inline logo is no file.
  EXPECT_EQ(must(bucket_.files_count("", std::nullopt)), 2);
}

}  // namespace
}  // namespace zarno::server
