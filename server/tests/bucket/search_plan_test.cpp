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
    const auto query = *must(model::search_hit_ids("harvest", order, ""));
    bucket::SearchHits hits;
    must(db.visit(query.sql, sqlite::arguments(query.params),
                  [&](const sqlite::Row& row) -> Result<bool> {
                    hits.add(TRY(row.integer(0)), TRY(row.get<std::optional<double>>(1)));
                    return true;
                  }));
    hits.seal();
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

}  // namespace
}  // namespace zarno::server
