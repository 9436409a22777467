/*
 * Seeds a bucket with the demo data set and compares what is stored with fixed numbers and texts.
 * The SeededBucket tests share one database file, written once before the first of them; every
 * test opens it anew and must leave it as it is, since the others count the same rows. The two
 * DemoSeed tests need a bucket they can seed twice or prepare beforehand, so each works in a
 * folder of its own. Many checks go through count and texts, which run SQL on the bucket's
 * connection.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"

namespace zarno::server::demo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Blocks until the seeding has ended, on a runtime made for this one call, so the result is known
// before a test opens the file. The calls here leave out the scale, and the numbers expected below
// hold for that case.
Result<void> run_seed(const std::string& path, std::optional<std::uint64_t> scale = std::nullopt) {
  async::Runtime runtime({.name = "seed", .threads = 0});
  return runtime.block_on(seed(path, "key", scale));
}

// For queries that yield a single integer: a max(date) serves as well as a count.
std::int64_t count(Bucket& bucket, std::string_view sql) {
  return must(bucket.connection().one<std::int64_t>(sql));
}

// Gives one string for each row, so a query over several columns joins them with ||. The rows keep
// the query's order: a test that expects several rows in ElementsAre has to sort them in its SQL.
std::vector<std::string> texts(Bucket& bucket, std::string_view sql) {
  return must(bucket.connection().query<std::string>(sql));
}

// Everything of a seeded bucket that must come out the same on every run.
std::vector<std::string> data_set_rows(Bucket& bucket) {
  std::vector<std::string> rows;
  // Joining with || gives NULL as soon as one operand is NULL, hence the coalesce around date.
  // Binary content goes through hex so that it compares as text. Sorting keeps the order of
  // insertion out of the comparison.
  for (std::string_view sql : {
           "SELECT message_id || '|' || account || '|' || thread || '|' || coalesce(date, '') || "
           "'|' || subject || '|' || body_text FROM messages ORDER BY message_id",
           "SELECT message_id || '|' || tag || '|' || source FROM tags ORDER BY 1",
           "SELECT message_id FROM seen ORDER BY 1",
           "SELECT sender || '|' || verdict FROM screener ORDER BY 1",
           "SELECT sender || '|' || view FROM route ORDER BY 1",
           "SELECT thread || '|' || state FROM thread_state ORDER BY 1",
           "SELECT thread || '|' || name FROM thread_name ORDER BY 1",
           "SELECT message_id || '|' || part_id || '|' || hex(content) FROM attachments ORDER BY 1",
       }) {
    auto part = texts(bucket, sql);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

class SeededBucket : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object exists, because bucket_ opens the file while that
  // object is being built.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    must(run_seed(path()));
  }
  static void TearDownTestSuite() {
    // The last test's fixture, and its open bucket with it, is gone by now.
    delete dir_;
    dir_ = nullptr;
  }
  // Follows dir_ without a check, so it may be called only between the set-up and the tear-down of
  // the suite.
  static std::string path() { return (*dir_ / "bucket.db").string(); }

  // GoogleTest builds a new fixture object for each test, so the bucket is opened again each time
  // while the rows on disk are shared.
  Bucket bucket_ = must(Bucket::open(path(), "key"));

 private:
  static TempDir* dir_;
};

TempDir* SeededBucket::dir_ = nullptr;

TEST_F(SeededBucket, HoldsTheDataSetsAccountsMessagesAndConversations) {
  // The totals tie in with other checks: 147 is the 100 personal and 47 work messages, and the ids
  // end at m147 and t54.
  EXPECT_EQ(count(bucket_, "SELECT count(*) FROM messages"), 147);
  EXPECT_EQ(count(bucket_, "SELECT count(DISTINCT thread) FROM messages"), 54);
  EXPECT_THAT(texts(bucket_,
                    "SELECT account || ' ' || count(*) FROM messages GROUP BY account "
                    "ORDER BY account"),
              ElementsAre("personal 100", "work 47"));
  EXPECT_EQ(count(bucket_, "SELECT count(*) FROM tags WHERE tag = 'dir:sent'"), 71);
  EXPECT_EQ(count(bucket_, "SELECT count(*) FROM seen"), 96);
  EXPECT_THAT(texts(bucket_, "SELECT name || ': ' || display_name FROM accounts ORDER BY name"),
              ElementsAre("personal: Sam Rivera", "work: Sam Rivera"));
  EXPECT_THAT(texts(bucket_, "SELECT account || ': ' || name FROM identities ORDER BY account"),
              ElementsAre("personal: Sam Rivera", "work: Sam Rivera"));
  EXPECT_EQ(count(bucket_, "SELECT count(*) FROM sync_state"), 2);
  EXPECT_EQ(count(bucket_, "SELECT count(*) FROM problems"), 0);
}

TEST_F(SeededBucket, FillsEachViewAsItsTableSays) {
  auto counts = must(bucket_.all_view_counts(must(bucket_.active_workflow())));
  EXPECT_EQ(counts.at("inbox").total, 7);  // Nine conversations, two set aside for later.
  // Reading and records each match their three rows in route. 7 + 3 + 3 + 38 makes 51
  // conversations, and the two set aside, t01 and t03, bring that to 53 of the 54.
  EXPECT_EQ(counts.at("reading").total, 3);
  EXPECT_EQ(counts.at("records").total, 3);
  EXPECT_EQ(counts.at("requests").total, 38);
}

TEST_F(SeededBucket, NumbersAndDatesMessagesByConversation) {
  auto first = must(bucket_.message("m001"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->subject, "Q3 roadmap — lock the review?");
  EXPECT_EQ(first->from_addr, "priya@example.com");
  EXPECT_EQ(first->body_text,
            "Can we push the review to Thursday and lock the launch milestones before then?\n\n"
            "Best,\nPriya Raman\n");
  // The numbering follows the conversations: the first message belongs to the first of them, and
  // m147 to t54, the last.
  EXPECT_EQ(must(bucket_.resolved_thread_for_message("m001")), "t01");
  EXPECT_EQ(must(bucket_.resolved_thread_for_message("m147")), "t54");
  // The messages of a conversation lie an hour apart, 3600 seconds, and the newest lies an hour
  // before the conversation's base: 1788134400 - 3600 = 1788130800.
  EXPECT_THAT(texts(bucket_,
                    "SELECT message_id || ' ' || date FROM messages WHERE thread = 't01' "
                    "ORDER BY date"),
              ElementsAre("m001 1788123600", "m002 1788127200", "m003 1788130800"));
  // The ticket is 1095 days older than its place in the list, the receipt 400 days.
  const std::int64_t ticket_base = 1788134400 - 13 * 172800;
  // 172800 seconds are two days, the step from one conversation to the next. t13 lies 12 steps
  // after t01, so its base is 1788134400 - 2073600 = 1786060800; t14 lies 13 steps after.
  const std::int64_t receipt_base = 1788134400 - 12 * 172800;
  // 94608000 is 1095 days of 86400 seconds, taken off on top of the usual hour.
  EXPECT_EQ(count(bucket_, "SELECT max(date) FROM messages WHERE thread = 't14'"),
            ticket_base - 3600 - 94608000);
  // 400 days are 34560000 seconds, which puts the newest message of t13 at 1751497200.
  EXPECT_EQ(count(bucket_, "SELECT max(date) FROM messages WHERE thread = 't13'"),
            receipt_base - 3600 - 34560000);
}

TEST_F(SeededBucket, FilesMessagesUnderEachProvidersHandlesAndFolders) {
  // Columns that do not apply come out empty but keep their separators: an IMAP row ends in a
  // blank for want of an email id, and the JMAP row has four blanks between its kind and its id.
  EXPECT_THAT(texts(bucket_,
                    "SELECT message_id || ' ' || kind || ' ' || coalesce(mailbox, '') || "
                    "' ' || coalesce(uid, '') || ' ' || coalesce(uid_validity, '') || ' ' "
                    "|| coalesce(email_id, '') FROM provider_ref WHERE message_id IN "
                    "('m001', 'm002', 'm004') ORDER BY message_id"),
              ElementsAre("m001 imap INBOX 1 1 ", "m002 imap Sent 2 1 ", "m004 jmap    m004"));
  EXPECT_THAT(texts(bucket_,
                    "SELECT account || ' ' || name || ' ' || role FROM folders ORDER BY "
                    "account, name"),
              ElementsAre("personal Inbox inbox", "personal Sent sent", "work Inbox inbox",
                          "work Sent sent"));
  // The personal account is the JMAP one and work the IMAP one, so their cursors are of different
  // types. They are compared whole, flags included.
  EXPECT_EQ(must(bucket_.sync_state("personal")),
            (provider::SyncCursor{provider::JmapCursor{"demo", 0, true, true, true}}));
  EXPECT_EQ(must(bucket_.sync_state("work")),
            (provider::SyncCursor{provider::ImapCursor{{}, true}}));
}

TEST_F(SeededBucket, AddressesGeneratedCorrespondentsByNameAndOrganisation) {
  // Leaving out the user's own replies, sent from sam@ addresses, is what leaves one row for each
  // conversation.
  EXPECT_THAT(
      texts(bucket_,
            "SELECT thread || ' ' || account || ' ' || from_addr || ' ' || "
            "subject FROM messages WHERE thread IN ('t17', 't18', 't19') AND "
            "from_addr NOT LIKE 'sam@%' ORDER BY thread"),
      ElementsAre("t17 work ada.ashby@juniperlabs.example A quick introduction",
                  "t18 personal ben.brook@northwindstudio.example Question about next month",
                  "t19 personal cora.calder@harborandpine.example Invitation to the studio "
                  "open house"));
  EXPECT_THAT(texts(bucket_, "SELECT body_text FROM messages WHERE message_id = 'm072'"),
              ElementsAre(::testing::StartsWith("I run the design practice at Juniper Labs.")));
}

TEST_F(SeededBucket, WritesRepliesAsTheUserInTheSentFolder) {
  // The second message of the first generated contact, Ada Ashby.
  const auto id = texts(bucket_,
                        "SELECT message_id FROM messages WHERE thread = 't17' ORDER BY "
                        "date")
                      .at(1);
  // The id is that of the second-oldest message; at(1) throws, and so fails the test, if the
  // conversation holds a single one.
  auto reply = must(bucket_.message(id));
  ASSERT_TRUE(reply);
  EXPECT_THAT(
      texts(bucket_, std::format("SELECT body_text FROM messages WHERE message_id = '{}'", id))
          .at(0),
      ::testing::HasSubstr(", Ada"));
  EXPECT_THAT(must(bucket_.tags_for(id)), IsSupersetOf({"dir:sent", "folder:Sent", "role:sent"}));
}

TEST_F(SeededBucket, TagsListsAndAutomatedSendersByTheirHeaders) {
  // Gathers the tags over a whole conversation. The user's replies are left out, because their
  // tags say nothing about the correspondent's headers.
  const auto tags_of_thread = [&](std::string_view thread) {
    return texts(bucket_, std::format("SELECT DISTINCT tag FROM tags JOIN messages USING "
                                      "(message_id) WHERE thread = '{}' AND from_addr NOT LIKE "
                                      "'sam@%'",
                                      thread));
  };
  EXPECT_THAT(tags_of_thread("t10"), IsSupersetOf({"list", "unsub"}));
  // The plain tag "list" does not satisfy this: a second tag must carry something under the
  // "list:" prefix.
  EXPECT_THAT(tags_of_thread("t10"), Contains(::testing::StartsWith("list:")));
  EXPECT_THAT(tags_of_thread("t13"), Contains("auto"));
  EXPECT_THAT(tags_of_thread("t15"), IsSupersetOf({"auto", "noreply"}));
  // The counter-check: an ordinary conversation must not be taken for automated mail.
  EXPECT_THAT(tags_of_thread("t01"), Not(Contains("auto")));
}

TEST_F(SeededBucket, KeepsTheUsersScreeningRoutesAndConversationState) {
  EXPECT_THAT(texts(bucket_,
                    "SELECT verdict || ' ' || count(*) FROM screener GROUP BY verdict "
                    "ORDER BY verdict"),
              ElementsAre("in 15", "out 1"));
  EXPECT_THAT(texts(bucket_,
                    "SELECT view || ' ' || count(*) FROM route GROUP BY view ORDER BY "
                    "view"),
              ElementsAre("reading 3", "records 3"));
  EXPECT_THAT(texts(bucket_, "SELECT thread || ' ' || state FROM thread_state ORDER BY thread"),
              ElementsAre("t01 later", "t03 later"));
  EXPECT_EQ(must(bucket_.thread_name("t03")), "Health follow-up");
}

TEST_F(SeededBucket, RetainsTheContentOfEachAttachment) {
  // The cast turns the stored bytes into text that can be joined with the names.
  EXPECT_THAT(
      texts(bucket_,
            "SELECT message_id || ' ' || filename || ' ' || CAST(content AS "
            "TEXT) FROM attachments ORDER BY message_id"),
      ElementsAre("m004 table-detail.jpg demo attachment", "m017 lease-renewal.pdf demo attachment",
                  "m029 biscuit-vaccines.pdf demo attachment",
                  "m055 receipt-1823-0342.pdf demo attachment",
                  "m057 ticket-4D8K2.pdf demo attachment"));
}

TEST(DemoSeed, GivesTheSameDataSetOnEveryRun) {
  TempDir dir;
  const auto path = (dir / "bucket.db").string();
  must(run_seed(path));
  // Stays open across the second run, so the later reads also show that an open bucket sees the
  // data written anew.
  auto bucket = must(Bucket::open(path, "key"));
  const auto first = data_set_rows(bucket);
  const auto epoch = must(bucket.replica_state()).epoch;
  // Seeds the file that is already full. Rows added beside the old ones, or generated differently,
  // would break the equality below.
  must(run_seed(path));
  EXPECT_EQ(data_set_rows(bucket), first);
  // The epoch changes with a new run, which is why data_set_rows has no part in reading it.
  EXPECT_NE(must(bucket.replica_state()).epoch, epoch);
}

TEST(DemoSeed, RunsTheRulesOnTheMailItStores) {
  TempDir dir;
  const auto path = (dir / "bucket.db").string();
  {
    // The rule has to exist before the mail arrives. The inner scope closes this bucket before the
    // seeding opens the same file.
    auto bucket = must(Bucket::open(path, "key"));
    must(bucket.create_rule("Pies", "subject:Thanksgiving",
                            {bucket::RuleAction{bucket::RuleAction::MarkRead{}}}, true));
  }
  must(run_seed(path));
  auto bucket = must(Bucket::open(path, "key"));
  // Read marks show that the rule outlived the seeding and was applied to it.
  EXPECT_EQ(count(bucket,
                  "SELECT count(*) FROM messages JOIN seen USING (message_id) "
                  "WHERE thread = 't08'"),
            4);
}

}  // namespace
}  // namespace zarno::server::demo
