/*
 * Checks how a bucket stores its copy of mail the user has sent. A test fills an outgoing message,
 * renders it to RFC 822 bytes and hands both to materialize_sent, which places the copy in a
 * thread and returns its id. The outcome is read back through bucket calls and plain SQL, against
 * a bucket that already holds one received message to reply to.
 */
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
  // Opened from file_, so file_ has to stay declared above it.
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
  // Storing the copy also marks it seen; the parent was only pulled and stays unseen.
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM seen"), std::vector<std::string>{id});
}

TEST_F(SentMail, NothingIsStoredForAnUnknownParentOrMismatchedAttachments) {
  auto orphan = reply_to("unknown@x");
  auto refused = must_fail(
      bucket_.materialize_sent(account_, orphan, std::nullopt, must(orphan.to_rfc822(kSentAt))));
  EXPECT_EQ(refused.text(), "unknown message_id \"unknown@x\"");

  auto outgoing = reply_to("parent@x");
  // The bytes are rendered from a copy without attachments, so the snapshot lists one and the MIME
  // holds none.
  auto bare = outgoing;
  bare.attachments.clear();
  refused = must_fail(
      bucket_.materialize_sent(account_, outgoing, std::nullopt, must(bare.to_rfc822(kSentAt))));
  EXPECT_EQ(refused.text(), "sent MIME attachment count differs from queued snapshot");
  // Neither refused call may leave a row behind, so the parent is still alone.
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM messages"),
            std::vector<std::string>{"parent@x"});
}

TEST_F(SentMail, TheStoredCopyKeepsTheTextAsItWasWritten) {
  // Equals signs and ampersands are what a quoted-printable body and HTML escape themselves.
  const std::string written = "x=1&y=2 = 3D; a <b> & \u00e9t\u00e9 " + std::string(1200, 'w');
  auto outgoing = reply_to("parent@x");
  outgoing.attachments.clear();
  outgoing.body_text = written;
  outgoing.body_html = "<p>x=1&amp;y=2</p>";
  auto id = must(bucket_.materialize_sent(account_, outgoing, std::nullopt,
                                          must(outgoing.to_rfc822(kSentAt))));
  EXPECT_EQ(texts(bucket_, "SELECT body_text FROM messages WHERE message_id = '" + id + "'"),
            std::vector<std::string>{written});
  // The first seven characters span the ampersand, so one left in its escaped form would show up
  // here.
  EXPECT_EQ(
      texts(bucket_, "SELECT substr(snippet, 1, 7) FROM messages WHERE message_id = '" + id + "'"),
      std::vector<std::string>{"x=1&y=2"});
}

}  // namespace
}  // namespace zarno::server
