#include <algorithm>
#include <format>

#include <gtest/gtest.h>

#include "model/src/search.hpp"
#include "server/src/bucket/search_hits.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::HitPlan;
using testing::BucketFile;
using testing::received;
using testing::texts;

// The hits of `text`, sealed, as a search with no filter reads them.
bucket::SearchHits read_hits(sqlite::Connection& db, std::string_view text,
                             model::ListOrder order) {
  const auto query = *must(model::search_hit_ids(text, order, ""));
  bucket::SearchHits hits;
  must(db.visit(query.sql, sqlite::arguments(query.params),
                [&](const sqlite::Row& row) -> Result<bool> {
                  hits.add(TRY(row.integer(0)), TRY(row.get<std::optional<double>>(1)));
                  return true;
                }));
  hits.seal();
  return hits;
}

class SearchPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thirteen conversations of several hits with repeating dates and bodies, so that dates and
    // ranks tie, and a message without a conversation of its own that another one names.
    for (int at = 0; at < 40; ++at) {
      must(bucket_.upsert_pulled(received(std::format("h{:02}", at), "ann@x",
                                          std::format("c{}", at % 13), 100 + at % 4 * 10,
                                          at % 3 == 0 ? "harvest harvest" : "harvest time")));
    }
    must(bucket_.upsert_pulled(received("loner", "bob@x", "loner", 90, "harvest")));
    must(bucket_.upsert_pulled(received("joined", "bob@x", "loner", 80, "harvest")));
    must(bucket_.upsert_pulled(received("chaff", "bob@x", "chaff", 500, "nothing")));
    must(bucket_.connection().run("UPDATE messages SET thread = NULL WHERE message_id = 'loner'"));
  }

  // A page of "harvest" grouped by `plan`, as "id×count:hit ids" in order after the numbers of
  // hits and of conversations.
  std::string page(HitPlan plan, model::ListOrder order, std::uint32_t offset,
                   std::uint32_t limit) {
    auto& db = bucket_.connection();
    const auto hits = read_hits(db, "harvest", order);
    model::SearchGrouping grouping;
    must(bucket::group_search_hits(db, hits, plan, grouping));
    std::string out = std::format("{} of {}:", hits.size(), grouping.size());
    for (const auto& found : grouping.page(order, offset, limit)) {
      out += std::format(" {}x{}", found.message_id, found.count);
      // A conversation's hits are a set: only their marks are read.
      auto ids = found.hits;
      std::ranges::sort(ids);
      for (std::int64_t id : ids) out += std::format(":{}", id);
    }
    return out;
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

// Looked up one by one or read from the index, the hits' conversations make the same pages, cut
// anywhere; the message without a conversation of its own holds the one named after it.
TEST_F(SearchPlans, LookupAndScanMakeTheSamePages) {
  for (auto order :
       {model::ListOrder::relevance, model::ListOrder::newest, model::ListOrder::oldest}) {
    const std::string whole = page(HitPlan::lookup, order, 0, 100);
    ASSERT_TRUE(whole.starts_with("42 of 14:")) << whole;
    EXPECT_NE(whole.find(" lonerx2:"), std::string::npos) << whole;
    EXPECT_EQ(whole.find(" joined"), std::string::npos) << whole;
    EXPECT_EQ(page(HitPlan::scan, order, 0, 100), whole);
    for (std::uint32_t offset : {0u, 5u, 13u}) {
      EXPECT_EQ(page(HitPlan::scan, order, offset, 4), page(HitPlan::lookup, order, offset, 4))
          << offset;
    }
  }
}

// The conversations by row id follow every write of the messages: arrivals, a message stored
// again with another date, conversations merged, a message losing its conversation and one
// deleted. A conversation met again keeps its key.
TEST_F(SearchPlans, ConversationKeysFollowTheMessages) {
  auto& db = bucket_.connection();
  const auto keyed = [&] {
    return texts(bucket_,
                 "SELECT c.id || ' ' || k.conversation || ' ' || COALESCE(c.date, '-') || ' ' || "
                 "c.message_id FROM message_conversations c "
                 "JOIN conversation_keys k ON k.key = c.conversation ORDER BY c.id");
  };
  const auto stored = [&] {
    return texts(bucket_,
                 "SELECT id || ' ' || COALESCE(thread, message_id) || ' ' || COALESCE(date, '-') "
                 "|| ' ' || message_id FROM messages ORDER BY id");
  };
  const auto key_of = [&](std::string_view conversation) {
    return must(db.one<std::int64_t>("SELECT key FROM conversation_keys WHERE conversation = ?1",
                                     conversation));
  };
  ASSERT_EQ(keyed(), stored());
  const auto c3 = key_of("c3");
  must(bucket_.upsert_pulled(received("h03", "ann@x", "c3", 999, "harvest again")));
  must(bucket_.merge_thread("c4", "c5"));
  must(db.run("UPDATE messages SET thread = NULL WHERE message_id = 'h07'"));
  must(db.run("DELETE FROM messages WHERE message_id = 'h08'"));
  must(db.run("UPDATE messages SET date = NULL WHERE message_id = 'h09'"));
  EXPECT_EQ(keyed(), stored());
  EXPECT_EQ(key_of("c3"), c3);
  // The message stored again with a later date heads the newest first.
  EXPECT_EQ(must(bucket_.search_window("harvest", model::ListOrder::newest, "", 0, 1))
                .rows.at(0)
                .message_id,
            "h03");
}

// 300 messages in 97 conversations of three or four, their dates repeating, each word in a share of
// them: the plan for a word in more than a quarter of the mail reads every message's conversation,
// and a word in fewer looks its hits up.
class SearchPlanChoice : public ::testing::Test {
 protected:
  static constexpr int kMessages = 300;

  void SetUp() override {
    for (int at = 0; at < kMessages; ++at) {
      std::string body = at % 3 == 0 ? "every every" : "every";
      for (const auto& [word, share] : kWords) {
        if (at < share)
          body += std::format(" {}{}", word, at % 5 == 0 ? std::format(" {}", word) : "");
      }
      must(bucket_.upsert_pulled(received(std::format("m{:03}", at), "ann@x",
                                          std::format("c{}", at % 97), 100 + at % 7 * 10, body)));
    }
  }

  // The conversations of a page as "id×count", looked up one hit at a time.
  std::vector<std::string> looked_up(std::string_view word, model::ListOrder order,
                                     std::uint32_t offset) {
    auto& db = bucket_.connection();
    model::SearchGrouping grouping;
    must(bucket::group_search_hits(db, read_hits(db, word, order), HitPlan::lookup, grouping));
    std::vector<std::string> out;
    for (const auto& found : grouping.page(order, offset, kPage)) {
      out.push_back(std::format("{}x{}", found.message_id, found.count));
    }
    return out;
  }

  static constexpr std::uint32_t kPage = 7;
  // Each word and the number of messages, the first ones, that hold it.
  static constexpr std::pair<std::string_view, int> kWords[] = {
      {"rare", 3}, {"under", 75}, {"over", 76}, {"half", 150}};

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

// Whichever plan the number of hits picks, a page and its total are those of the hits'
// conversations looked up one by one and of the count in SQL.
TEST_F(SearchPlanChoice, EveryShareGivesTheLookedUpPageAndTheCountedTotal) {
  for (std::string_view word : {"rare", "under", "over", "half", "every"}) {
    const auto counted = must(bucket_.search_count(word, ""));
    for (auto order :
         {model::ListOrder::relevance, model::ListOrder::newest, model::ListOrder::oldest}) {
      for (std::uint32_t offset : {0u, 40u}) {
        const auto found = must(bucket_.search_window(word, order, "", offset, kPage));
        std::vector<std::string> page;
        for (const auto& row : found.rows)
          page.push_back(std::format("{}x{}", row.message_id, row.count));
        EXPECT_EQ(page, looked_up(word, order, offset)) << word << " " << offset;
        EXPECT_EQ(found.total, counted) << word;
      }
    }
  }
}

// The rank that the store reads with the hits' column sizes is the full-text table's own, to the
// last bit, for words of every share, a word repeated in a message, one found in the subject and
// a phrase, and so is the rank worked out later from a hit's instances and sizes: relevance orders
// alike whichever computes it.
TEST_F(SearchPlanChoice, TheStoresRankIsTheTablesOwn) {
  must(bucket_.upsert_pulled(received("titled", "ann@x", "t", 90, "over the subject")));
  auto& db = bucket_.connection();
  const auto ranks = [&](std::string_view sql, std::string_view match) {
    std::vector<std::pair<std::int64_t, double>> out;
    must(db.visit(sql, sqlite::arguments(match), [&](const sqlite::Row& row) -> Result<bool> {
      out.emplace_back(TRY(row.integer(0)), TRY(row.real(1)));
      return true;
    }));
    return out;
  };
  for (std::string_view match : {"rare", "under", "over", "half", "every", "\"every every\""}) {
    const auto own =
        ranks("SELECT rowid, rank FROM messages_fts WHERE messages_fts MATCH ?1", match);
    ASSERT_FALSE(own.empty()) << match;
    EXPECT_EQ(ranks(std::format("SELECT f.rowid, {}(messages_fts, d.sz) FROM messages_fts f "
                                "CROSS JOIN messages_fts_docsize d ON d.id = f.rowid "
                                "WHERE messages_fts MATCH ?1",
                                model::kHitRank),
                    match),
              own)
        << match;
    // Ranked later from the instances and the sizes read beside the conversations, the same.
    bucket::SearchHits hits;
    must(bucket::collect_search_frequencies(db, match, hits));
    hits.seal();
    std::vector<std::pair<std::int64_t, double>> later;
    for (const auto& [id, rank] : own) {
      const auto* instances = hits.find(id);
      ASSERT_TRUE(instances != nullptr && instances->has_value()) << match << " " << id;
      const auto sizes = must(
          db.one<std::vector<std::byte>>("SELECT sz FROM messages_fts_docsize WHERE id = ?1", id));
      const double count = **instances;
      later.emplace_back(
          id, bucket::hit_rank_of(
                  hits.figures(), {&count, 1},
                  static_cast<double>(*bucket::docsize_total(
                      {reinterpret_cast<const unsigned char*>(sizes.data()), sizes.size()}))));
    }
    EXPECT_EQ(later, own) << match;
  }
}

}  // namespace
}  // namespace zarno::server
