/*
 * Checks what a bucket keeps of message bodies and attachment contents, how it measures them, and
 * what clearing them leaves behind. Each test stores messages, clears or restores their contents,
 * then reads back sizes, search results and the replica revision. Clearing removes contents but
 * not the messages or their attachment records, so contents can be supplied again later.
 */
#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;

class Retention : public ::testing::Test {
 protected:
  std::int64_t revision() { return must(bucket_.replica_revision()); }

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

TEST_F(Retention, LogicalBytesCountTheStoredFormOfEachValue) {
  must(
      bucket_.connection().run_script("CREATE TABLE sample (t TEXT, n INTEGER); INSERT INTO sample "
                                      "VALUES ('é', 12345), (NULL, NULL);"));
  const std::vector<std::string_view> both{"t", "n"};
  // Text counts its UTF-8 bytes and a number its decimal digits: 'é' gives 2, 12345 gives 5, and
  // the row of nulls adds nothing.
  EXPECT_EQ(must(bucket_.logical_bytes("sample", both)), 2 + 5);
  // A table without rows sums to 0 rather than null or an error.
  EXPECT_EQ(must(bucket_.logical_bytes("folders", std::vector<std::string_view>{"name"})), 0);
  EXPECT_EQ(must(bucket_.storage_usage()), (StorageUsage{0, 0, 0}));
}

TEST_F(Retention, ClearingBodiesDropsThemFromSearchAndRetainingBringsThemBack) {
  // The word lies beyond the snippet, which stays with the metadata.
  const std::string body = std::string(50, ' ') + std::string(200, 'x') + " quarterly numbers";
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1, body)));
  must(bucket_.upsert_pulled(received("m2", "a@x", "u", 2, "other words")));
  auto before = revision();
  auto usage = must(bucket_.clear_retained_bodies());
  EXPECT_EQ(usage.body_bytes, 0);
  EXPECT_GT(revision(), before);
  auto search = [&] {
    return must(bucket_.search_window("quarterly", model::ListOrder::newest, "", 0, 5)).rows.size();
  };
  EXPECT_EQ(search(), 0u);

  before = revision();
  // m1 gets its text back, while m2 is passed with no text and only becomes available again, which
  // is why the revision below moves by one and not two.
  const std::vector<RetainedBody> bodies{{"m1", body, std::nullopt, std::nullopt},
                                         {"m2", std::nullopt, std::nullopt, std::nullopt}};
  must(bucket_.retain_bodies(bodies));
  EXPECT_EQ(revision(), before + 1);  // The log records m1, whose body text came back.
  EXPECT_EQ(search(), 1u);
  EXPECT_TRUE(must(bucket_.message("m2"))->body_available);

  before = revision();
  must(bucket_.retain_bodies(bodies));  // Both are available: nothing to do.
  EXPECT_EQ(revision(), before);
}

TEST_F(Retention, AttachmentContentsAreKeptOneByOneAndClearedTogether) {
  auto message = received("m1", "a@x", "t", 1);
  message.attachments = {{"2", "a.pdf", "application/pdf", 4, "attachment", {}}};
  must(bucket_.upsert_pulled(message));
  const std::string bytes = "%PDF";
  must(bucket_.retain_attachment("m1", "2", std::as_bytes(std::span(bytes))));
  // The message has no part "nope": the call succeeds but stores nothing, so the total below stays
  // at the 4 bytes of "%PDF".
  must(bucket_.retain_attachment("m1", "nope", std::as_bytes(std::span(bytes))));
  EXPECT_EQ(must(bucket_.retained_attachment("m1", "2"))->size(), 4u);
  EXPECT_EQ(must(bucket_.storage_usage()).attachment_bytes, 4);
  EXPECT_EQ(must(bucket_.retained_attachment("m1", "nope")), std::nullopt);

  EXPECT_EQ(must(bucket_.clear_retained_attachments()).attachment_bytes, 0);
  EXPECT_EQ(must(bucket_.retained_attachment("m1", "2")), std::nullopt);
  // The size comes from the attachment's record, not the stored bytes, so it is still 4 after the
  // contents are gone.
  EXPECT_EQ(must(bucket_.attachments_for("m1")).at(0).size, 4u);
}

}  // namespace
}  // namespace zarno::server
