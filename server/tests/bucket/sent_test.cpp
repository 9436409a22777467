#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::texts;

const MessageDate kSentAt{std::chrono::sys_days{std::chrono::January / 2 / 2026}};

OutgoingMessage reply_to(std::string parent) {
  OutgoingMessage message;
  message.message_id = "sent-1@x";
  message.from_email = "me@x";
  message.to = {"ann@x"};
  message.subject = "Re: plans";
  message.body_text = "Sounds good";
  message.in_reply_to = std::move(parent);
  message.attachments = {{"d1", "notes.txt", "text/plain", "the notes"}};
  return message;
}

class SentMail : public ::testing::Test {
 protected:
  void SetUp() override {
    must(bucket_.upsert_pulled(testing::received("parent@x", "ann@x", "root", 1)));
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
  MailAccount account_{"a", "me@x"};
};

TEST_F(SentMail, AReplyJoinsTheThreadItAnswersWithItsAttachmentsKept) {
  auto outgoing = reply_to("parent@x");
  auto id = must(bucket_.materialize_sent(account_, outgoing, provider::Jmap{"e9"},
                                          must(outgoing.to_rfc822(kSentAt))));
  EXPECT_EQ(must(bucket_.resolved_thread_for_message(id)), "root");
  auto attachments = must(bucket_.attachments_for(id));
  ASSERT_EQ(attachments.size(), 1u);
  auto content = must(bucket_.retained_attachment(id, attachments[0].part_id));
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->data()), content->size()),
            "the notes");
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM seen"), std::vector<std::string>{id});
}

TEST_F(SentMail, NothingIsStoredForAnUnknownParentOrMismatchedAttachments) {
  auto orphan = reply_to("unknown@x");
  auto refused = must_fail(
      bucket_.materialize_sent(account_, orphan, std::nullopt, must(orphan.to_rfc822(kSentAt))));
  EXPECT_EQ(refused.text(), "unknown message_id \"unknown@x\"");

  auto outgoing = reply_to("parent@x");
  auto bare = outgoing;
  bare.attachments.clear();
  refused = must_fail(
      bucket_.materialize_sent(account_, outgoing, std::nullopt, must(bare.to_rfc822(kSentAt))));
  EXPECT_EQ(refused.text(), "sent MIME attachment count differs from queued snapshot");
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM messages"),
            std::vector<std::string>{"parent@x"});
}

}  // namespace
}  // namespace zarno::server
