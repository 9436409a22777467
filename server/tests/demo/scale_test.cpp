/*
 * Tests the demo data and the delivery of new mail into it. Each test seeds a bucket file, either
 * with the standard demo or with a given number of generated messages, and then opens the same
 * file to look at the result. A scale also adds five stress messages with unusual bodies and a
 * fixed set of sender verdicts. Mail handed to receive is parsed, stored in the personal account
 * and recognised when it comes a second time.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"

namespace zarno::server::demo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class DemoBucket : public ::testing::Test {
 protected:
  // Without a scale the standard demo is stored, which the tests below count as 147 messages. The
  // seed runs to completion here, before a test opens the file.
  void seed_with(std::optional<std::uint64_t> scale) {
    async::Runtime runtime({.name = "seed", .threads = 0});
    must(runtime.block_on(seed(path(), "key", scale)));
  }

  std::string path() const { return (dir_ / "bucket.db").string(); }
  // The key has to be the one used for seeding.
  Bucket open() { return must(Bucket::open(path(), "key")); }

  std::vector<std::string> texts(Bucket& bucket, std::string_view sql) {
    return must(bucket.connection().query<std::string>(sql));
  }
  std::int64_t count(Bucket& bucket, std::string_view sql) {
    return must(bucket.connection().one<std::int64_t>(sql));
  }

  TempDir dir_;
};

TEST_F(DemoBucket, ScaleSeedStoresGeneratedMailVerdictsAndEdgeCases) {
  // Generated dates count back from the moment of seeding, so the newest one must lie between
  // these two readings of the clock.
  const auto before = unix_now();
  seed_with(4);
  const auto after = unix_now();
  auto bucket = open();
  EXPECT_THAT(texts(bucket, "SELECT message_id || ' ' || account FROM messages ORDER BY 1"),
              ElementsAre("scale-000000 personal", "scale-000001 work", "scale-000002 personal",
                          "scale-000003 work", "scale-stress-data-image personal",
                          "scale-stress-empty personal", "scale-stress-huge-html personal",
                          "scale-stress-mime-cid personal", "scale-stress-null personal"));
  // These two messages share a conversation although they belong to different accounts.
  EXPECT_EQ(must(bucket.resolved_thread_for_message("scale-000003")),
            must(bucket.resolved_thread_for_message("scale-000002")));
  EXPECT_NE(must(bucket.resolved_thread_for_message("scale-000001")),
            must(bucket.resolved_thread_for_message("scale-000002")));

  const auto newest = count(bucket, "SELECT date FROM messages WHERE message_id = 'scale-000000'");
  EXPECT_GE(newest, before);
  EXPECT_LE(newest, after);
  // The mail is spread over 34560000 seconds, or 400 days. Message 2 of 4 sits halfway, 17280000
  // seconds before the newest.
  EXPECT_EQ(count(bucket, "SELECT date FROM messages WHERE message_id = 'scale-000002'"),
            newest - 34560000 / 2);
  // The body is 10000 characters long and contains the message's own number; instr counts from 1,
  // so the match starts at character 47.
  EXPECT_THAT(texts(bucket,
                    "SELECT length(body_text) || ' ' || instr(body_text, 'index 3 ') "
                    "FROM messages WHERE message_id = 'scale-000003'"),
              ElementsAre("10000 47"));
  EXPECT_THAT(texts(bucket,
                    "SELECT verdict || ' ' || count(*) FROM screener GROUP BY verdict "
                    "ORDER BY verdict"),
              ElementsAre("in 64", "out 32"));
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM problems"), 0);
}

TEST_F(DemoBucket, StressMessagesKeepTheirOddBodies) {
  // Scale 0 generates no mail, yet the stress messages and all 96 verdicts are still stored.
  seed_with(0);
  auto bucket = open();
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM messages"), 5);
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM screener"), 96);
  // A dash stands for NULL, which separates the message with empty bodies, shown as 0 0, from the
  // one with no date or bodies. The huge HTML body has 4194312 characters, eight more than 4 MiB.
  EXPECT_THAT(
      texts(bucket,
            "SELECT message_id || ' ' || coalesce(date, '-') || ' ' || "
            "coalesce(length(body_text), '-') || ' ' || "
            "coalesce(length(body_html), '-') FROM messages ORDER BY 1"),
      ElementsAre("scale-stress-data-image 1788134400 43 102", "scale-stress-empty 1788134400 0 0",
                  "scale-stress-huge-html 1788134400 42 4194312",
                  "scale-stress-mime-cid 1788134400 41 41", "scale-stress-null - - -"));
  auto attachments = must(bucket.attachments_for("scale-stress-mime-cid"));
  ASSERT_EQ(attachments.size(), 2U);
  ASSERT_TRUE(attachments[1].content_id);
  // The HTML must point at the content id stored for the second attachment, or the inline image
  // could not be found.
  EXPECT_EQ(must(bucket.message("scale-stress-mime-cid"))->body_html,
            "<img src=\"cid:" + *attachments[1].content_id + "\">");
}

TEST_F(DemoBucket, AMessageNestedDeeperThanTheLimitIsRefusedAndNothingIsStored) {
  seed_with(std::nullopt);
  auto bucket = open();
  // Stops without the blank line that ends the headers, because the first Content-Type line added
  // in the loop still belongs to them.
  std::string raw =
      "From: Zoe <zoe@example.net>\r\nTo: sam@rivera.test\r\nSubject: Deep\r\n"
      "Message-ID: <deep@example.net>\r\nMIME-Version: 1.0\r\n";
  std::string closing;
  for (int depth = 0; depth < 70; ++depth) {
    // Every pass declares a multipart and opens its first part, and the next pass supplies that
    // part's headers. Each level has its own boundary.
    raw += std::format("Content-Type: multipart/mixed; boundary=\"b{}\"\r\n\r\n--b{}\r\n", depth,
                       depth);
    // Put in front of the earlier ones so that the innermost level closes first. The message is
    // therefore well formed, and only its depth can be the reason for refusal.
    closing = std::format("\r\n--b{}--\r\n", depth) + closing;
  }
  raw += "Content-Type: text/plain\r\n\r\nbottom" + closing;
  const auto refused = must_fail(receive(bucket, raw));
  EXPECT_TRUE(refused.is(ReceiveError::unreadable));
  EXPECT_EQ(refused.text(),
            "the message was not stored: could not parse message: message parts nested too deeply");
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM messages"), 147);
}

TEST_F(DemoBucket, GeneratedMailOfEitherAccountCanBeTrashed) {
  seed_with(4);
  auto bucket = open();
  // One batch spans both accounts and includes a stress message with empty bodies; all four must
  // be committed, with the provider writes queued.
  const auto trashed = must(bucket.hosted_batch(
      {action::BatchAction{action::verb::Trash{}},
       {"scale-000000", "scale-000001", "scale-000003", "scale-stress-empty"}}));
  EXPECT_THAT(trashed.failed, IsEmpty());
  EXPECT_EQ(trashed.committed, 4U);
  EXPECT_TRUE(trashed.queued);
}

TEST_F(DemoBucket, ScaleSeedMergesNoConversationBelowFourMessages) {
  seed_with(3);
  auto bucket = open();
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM thread_merge"), 0);
  // Stress ids also start with scale- but continue with a letter, so this pattern counts generated
  // mail only.
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM messages WHERE message_id LIKE 'scale-0%'"), 3);
}

TEST_F(DemoBucket, ReceivedMailArrivesOnceInThePersonalInbox) {
  seed_with(std::nullopt);
  auto bucket = open();
  const std::string raw =
      "From: Zoe <zoe@example.net>\r\nTo: sam@rivera.test\r\nSubject: Hello\r\n"
      "Message-ID: <arrival-1@example.net>\r\n\r\nHi there\r\n";
  // Read before delivery, because the provider id of the new message is built from the revision at
  // that point.
  const auto revision = must(bucket.replica_revision());
  EXPECT_THAT(must(receive(bucket, raw)), ElementsAre("arrival-1@example.net"));
  EXPECT_THAT(texts(bucket,
                    "SELECT m.account || ' ' || p.email_id FROM messages m JOIN "
                    "provider_ref p USING (message_id) WHERE message_id = "
                    "'arrival-1@example.net'"),
              ElementsAre(std::format("personal demo-arrival-{}", revision)));
  EXPECT_THAT(must(bucket.tags_for("arrival-1@example.net")),
              testing::IsSupersetOf({"dir:received", "folder:Inbox", "role:inbox"}));

  // The same Message-ID is already stored, so the second delivery returns no ids and the total
  // stays at 147 plus 1.
  EXPECT_THAT(must(receive(bucket, raw)), IsEmpty());
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM messages"), 148);
}

TEST_F(DemoBucket, ReceivedMailFromTheUsersOwnAddressIsSentMail) {
  seed_with(std::nullopt);
  auto bucket = open();
  const auto arrive = [&](std::string_view from, std::string_view id) {
    auto ids = must(receive(bucket, std::format("From: {}\r\nTo: x@example.net\r\nSubject: S\r\n"
                                                "Message-ID: <{}>\r\n\r\nText\r\n",
                                                from, id)));
    // A delivery that stored nothing would make at(0) throw, so a test cannot go on with missing
    // tags.
    return must(bucket.tags_for(ids.at(0)));
  };
  EXPECT_THAT(arrive("sam@rivera.test", "own@x"), Contains("dir:sent"));
  // Delivery goes to the personal account, and only that account's own address turns a message
  // into sent mail. This other address counts as an ordinary sender.
  auto from_work = arrive("sam@example.com", "work@x");
  EXPECT_THAT(from_work, Contains("dir:received"));
  EXPECT_THAT(from_work, Not(Contains("dir:sent")));
}

TEST_F(DemoBucket, ReceivingNeedsASeededBucket) {
  // Opening creates the bucket without any demo account, so receive has no cursor to work from and
  // must fail before storing anything.
  auto bucket = open();
  EXPECT_EQ(must_fail(receive(bucket, "Subject: x\r\n\r\ny\r\n")).text(),
            "demo account has no cursor");
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM messages"), 0);
}

}  // namespace
}  // namespace zarno::server::demo
