#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/outgoing.hpp"
#include "server/tests/api_send/send_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

using server::testing::arriving;
using server::testing::run_sql;

class Send : public ::testing::Test {
 protected:
  Answer send(std::string body) { return host_.call({"POST", "/send", std::move(body)}); }
  // `attachments` is spliced in as raw JSON, so it must be the text of a whole array. The doubled
  // braces are `std::format` escapes for single ones.
  Answer put_draft(std::string_view id, std::string_view attachments = "[]") {
    return host_.call({"PUT", std::format("/drafts/{}", id),
                       std::format(R"({{"from":"me@example.org","to":"ann@example.org",
                           "subject":"Plans","body_html":"","attachments":{}}})",
                                   attachments)});
  }
  std::size_t count(std::string_view sql) {
    auto bucket = host_.open();
    return static_cast<std::size_t>(must(bucket.connection().one<std::int64_t>(sql)));
  }

  // Declared in the order of need: `host_` refers to `runtime_` and keeps its file in `dir_`, so
  // it is built after both and destroyed before them.
  TempDir dir_;
  async::Runtime runtime_{{.name = "send", .threads = 2}};
  ServedCopy host_{runtime_, dir_ / "host.db", nullptr, true};
};

TEST_F(Send, APlanSaysWhoWouldSendWhatAndWritesNothing) {
  {
    // The bucket is closed again before the request. These two messages are the whole of the count
    // of 2 expected at the end.
    auto bucket = host_.open();
    for (auto [id, date] : {std::pair{"m1", 100}, {"m2", 200}}) {
      must(bucket.upsert_pulled(arriving(id, "ann@example.org", "t1", date)));
    }
  }
  // The `\n` is a JSON escape, so the server receives a real line feed in the id, and no draft "d"
  // exists. A plan answers 200 all the same; the test of header lines below shows such an id
  // refused once `commit` is true.
  auto plan = send(R"({"to":["ann@example.org"],"cc":["cy@example.org"],"subject":"Re: t1",
      "body_text":"x","reply_to":"m1","message_id":"has\nline feed","draft_id":"d"})");
  ASSERT_EQ(plan.status, 200) << plan.body;
  // The whole text is compared, which pins the key order too. `from` is filled in although the
  // request names no sender.
  EXPECT_EQ(plan.body,
            R"({"committed":false,"plan":{"from":"me@example.org","to":["ann@example.org"],)"
            R"("cc":["cy@example.org"],"bcc":[],"subject":"Re: t1","reply_to":"m1"}})");

  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // An empty `to` and an absent one are refused by different messages: the first is parsed and
  // then rejected, the second never fits the request type. An unknown `reply_to` is the one case
  // here answered 404.
  const Case refused[] = {
      {R"({"to":[],"subject":"s","body_text":"x"})", 400, "to requires at least one address"},
      {R"({"subject":"s","body_text":"x"})", 400,
       "Failed to deserialize the JSON body into the target type"},
      {R"({"to":["a@b"],"subject":"s","body_text":"x","from":"NOBODY@example.org"})", 400,
       R"(no identity for "NOBODY@example.org")"},
      {R"({"to":["a@b"],"subject":"s","body_text":"x","reply_to":"gone"})", 404,
       R"(unknown message_id "gone")"},
  };
  for (const auto& [body, status, error] : refused) {
    auto answer = send(body);
    EXPECT_EQ(answer.status, status) << body;
    // Just the start is compared, so an answer may carry further detail after the expected text.
    EXPECT_TRUE(answer.error().starts_with(error)) << answer.body;
  }
  EXPECT_EQ(count("SELECT count(*) FROM drafts"), 0u);
  EXPECT_EQ(count("SELECT count(*) FROM messages"), 2u);
}

TEST_F(Send, ACommittedSendStoresItsCopyInTheConversationAndRemovesTheDraft) {
  {
    auto bucket = host_.open();
    must(bucket.upsert_pulled(arriving("m1", "ann@example.org", "t1", 100)));
  }
  ASSERT_EQ(put_draft("d1", R"([{"id":"a1","filename":"n.txt","content_type":"text/plain",
      "size":0,"content":"aGVsbG8="}])")
                .status,
            200);
  // The request lists no attachments of its own, so the one counted below can come only from the
  // stored draft d1.
  auto sent = send(R"({"to":["ann@example.org"],"subject":"Re","body_text":"x","draft_id":"d1",
      "reply_to":"m1","message_id":"out-1@zarno","commit":true})");
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, R"({"committed":true,"message_id":"out-1@zarno"})");

  auto bucket = host_.open();
  auto copy = must(bucket.message("out-1@zarno"));
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->thread, must(bucket.message("m1"))->thread);
  EXPECT_EQ(count("SELECT count(*) FROM attachments WHERE message_id = 'out-1@zarno'"), 1u)
      << "the draft's stored attachment was sent";
  EXPECT_EQ(count("SELECT count(*) FROM drafts"), 0u);

  // This repeat carries no Idempotency-Key, so it meets the stored copy's id and gets 409, unlike
  // the keyed repeats further down.
  auto again = send(R"({"to":["ann@example.org"],"subject":"Re","body_text":"x",
      "message_id":"out-1@zarno","commit":true})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.error(), R"(message_id "out-1@zarno" already exists)");
}

TEST_F(Send, InputThatWouldAddAHeaderLineIsRefusedBeforeAnythingIsStored) {
  ASSERT_EQ(put_draft("d1").status, 200);
  // Inside the raw strings `\r\n` and `\n` are JSON escapes, which the server decodes into real
  // line breaks. They sit in the message id, a recipient and an attachment's content type in turn.
  const std::string refused[] = {
      R"({"to":["ann@example.org"],"subject":"s","body_text":"x","message_id":"a\r\nb",
          "commit":true})",
      R"({"to":["ann@example.org\r\nBcc: eve@example.org"],"subject":"s","body_text":"x",
          "draft_id":"d1","commit":true})",
      R"({"to":["ann@example.org"],"subject":"s","body_text":"x","draft_id":"d1","commit":true,
          "attachments":[{"id":"a","filename":"f","content_type":"text/plain\nX-Evil: 1",
          "size":0,"content":"aGk="}]})",
  };
  for (const auto& body : refused) {
    auto answer = send(body);
    EXPECT_EQ(answer.status, 400) << body << " " << answer.body;
  }
  EXPECT_EQ(count("SELECT count(*) FROM messages"), 0u);
  // The refused sends carry the subject "s" and the draft was stored with "Plans", so a draft
  // overwritten before the refusal would make this count 0.
  EXPECT_EQ(count("SELECT count(*) FROM drafts WHERE id = 'd1' AND subject = 'Plans'"), 1u)
      << "the draft is as it was";
}

TEST_F(Send, OnceTheProviderAcceptedAFailureToStoreTheCopyIsRecordedAndAnswered200) {
  ASSERT_EQ(put_draft("d1").status, 200);
  {
    auto bucket = host_.open();
    // The trigger is stored in the bucket's schema, so the server's own insert of the sent copy
    // runs into it. The other tables stay writable, which lets the problem be recorded.
    run_sql(bucket,
            "CREATE TRIGGER full BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'disk is "
            "full'); END");
  }
  auto sent = send(send_body("d1", "Plans", "out-2@zarno"));
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.json().at("message_id"), "out-2@zarno");
  // The pattern wants the message id before the database's error within one reason, so that the
  // record tells which sent message has no copy.
  EXPECT_EQ(count("SELECT count(*) FROM problems WHERE place = 'send' AND status = 500 AND "
                  "reason LIKE '%out-2@zarno%disk is full%'"),
            1u);
  // The draft goes even though its sent copy could not be stored: the mail has left, and a
  // remaining draft could be sent again.
  EXPECT_EQ(count("SELECT count(*) FROM drafts"), 0u);
}

TEST_F(Send, RepeatedCommittedSendsOfOneMessageIdSendOnce) {
  // Both requests are spawned before either is awaited, so they can overlap on the two threads.
  // The port is passed as a parameter because parameters are copied into the coroutine's frame,
  // whereas a capture would live only as long as the lambda object.
  auto both = runtime_.block_on([](std::uint16_t port) -> async::Task<std::pair<Answer, Answer>> {
    auto first = async::spawn(request(port, {"POST", "/send", send_body("", "Once", "dup@zarno")}));
    auto second =
        async::spawn(request(port, {"POST", "/send", send_body("", "Once", "dup@zarno")}));
    auto a = co_await first;
    auto b = co_await second;
    co_return std::pair{std::move(a), std::move(b)};
  }(host_.port()));
  // Either request may win, so the statuses are compared without regard to order.
  std::multiset<int> statuses{both.first.status, both.second.status};
  EXPECT_EQ(statuses, (std::multiset<int>{200, 409})) << both.first.body << both.second.body;
  auto bucket = host_.open();
  EXPECT_EQ(sent_ids(bucket), std::vector<std::string>{"dup@zarno"});
}

// A server killed at a moment of a keyed send that names no Message-ID, then started again on
// what it left, gets the same request again.
TEST(KeyedSend, ARepeatAfterACrashSendsNothingNewAndAnswersWhatLeft) {
  struct Case {
    std::string_view killed_at;  // the statement whose start takes the image
    int status;
    std::int64_t drafts;
  };
  // The image leaves out uncommitted writes, so the draft count tells how far the send had got. At
  // the start of the draft's deletion the draft is still there (1), and a repeat can only report
  // the send as unconfirmed. At the insert into `accepted_actions` the deletion is already
  // committed (0), and a repeat is answered with the original result.
  const Case cases[] = {
      {"BEFORE DELETE ON drafts", 422, 1},
      {"BEFORE INSERT ON accepted_actions", 200, 0},
  };
  for (const auto& [killed_at, status, drafts] : cases) {
    SCOPED_TRACE(killed_at);
    TempDir dir;
    async::Runtime runtime{{.name = "keyed send", .threads = 2}};
    const auto outbox = mail_server();
    const Call keyed{"POST",
                     "/send",
                     send_body("d1", "Plans"),
                     "application/json",
                     {{"Idempotency-Key", "send-1"}}};
    std::string message_id;
    {
      // Must come before the server: only connections opened after it know `bucket_image()`, which
      // the trigger calls.
      BucketImage image(dir / "host.db", dir / "killed.db");
      ServedCopy host(runtime, dir / "host.db", nullptr, false, outbox);
      {
        auto bucket = host.open();
        run_sql(bucket,
                std::format("CREATE TRIGGER dying {} BEGIN SELECT bucket_image(); END", killed_at));
      }
      ASSERT_EQ(
          host.call(
                  {"PUT", "/drafts/d1",
                   R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans","body_html":""})"})
              .status,
          200);
      // The trigger merely copies files, so this first server finishes its send normally and
      // answers 200. The crash exists only in killed.db.
      const auto first = host.call(keyed);
      ASSERT_EQ(first.status, 200) << first.body;
      message_id = first.json().at("message_id").as_string();
    }
    {
      // The trigger was copied along with the schema, but `bucket_image()` is no longer registered
      // for new connections. Left in place, it would make the restarted server's statements on
      // that table fail.
      auto killed = must(Bucket::open((dir / "killed.db").string(), "key"));
      run_sql(killed, "DROP TRIGGER dying");
    }
    ServedCopy restarted(runtime, dir / "killed.db", nullptr, false, outbox);
    const auto again = restarted.call(keyed);
    EXPECT_EQ(again.status, status) << again.body;
    if (status == 200) {
      EXPECT_EQ(again.json().at("message_id").as_string(), message_id);
    } else {
      EXPECT_EQ(again.json().at("code"), "send_unconfirmed");
    }
    EXPECT_EQ(restarted.call(keyed).status, status) << "and so does every later repeat";
    // Three keyed requests were made over both servers, and the shared outbox took one message.
    EXPECT_EQ(delivered(*outbox), std::vector<std::string>{message_id});
    auto bucket = restarted.open();
    EXPECT_EQ(must(bucket.connection().one<std::int64_t>("SELECT count(*) FROM drafts")), drafts);
  }
}

TEST(SendingIdentity, ChoosesTheOneIdentityThatCanSend) {
  const std::vector<AccountRecord> accounts = {
      {.name = "imap", .email = "i@example.org"},
      {.name = "jmap", .provider = ProviderKind::jmap, .email = "j@example.org"},
  };
  const std::vector<IdentityRecord> identities = {
      {.id = "1", .account = "imap", .email = "i@example.org", .is_default = true},
      {.id = "2", .account = "jmap", .email = "J@Example.org", .is_default = true},
      {.id = "3", .account = "jmap", .email = "both@example.org"},
      {.id = "4", .account = "imap", .email = "BOTH@example.org"},
      {.id = "5", .account = "gone", .email = "ghost@example.org"},
  };
  // The address asked for and identity 2 differ in case alone, so the match ignores case.
  EXPECT_EQ(must(sending_identity(accounts, identities, "j@EXAMPLE.org")).identity->id, "2");
  struct Case {
    std::optional<std::string_view> from;
    std::span<const AccountRecord> accounts;
    std::string error;
  };
  const Case refused[] = {
      {"i@example.org", accounts, "IMAP account imap is missing smtp_host"},
      {"both@example.org", accounts, R"(multiple identities use "both@example.org")"},
      {"ghost@example.org", accounts, R"(identity references unknown account "gone")"},
      {std::nullopt, accounts, "multiple accounts configured; specify from"},
      {std::nullopt, {}, "no sending account configured"},
  };
  for (const auto& [from, offered, error] : refused) {
    EXPECT_EQ(must_fail(sending_identity(offered, identities, from)).text(), error);
  }
  // A single account needs no `from`, but none of the identities belongs to "x", so there is no
  // default to fall back on.
  const std::vector<AccountRecord> lone = {{.name = "x", .provider = ProviderKind::jmap}};
  EXPECT_EQ(must_fail(sending_identity(lone, identities, std::nullopt)).text(),
            R"(account "x" has no default identity)");
}

TEST(OutgoingMessage, TakesSenderSubjectAndAttachmentsFromTheSnapshot) {
  bucket::DraftSnapshot snapshot;
  snapshot.draft.from = "me@example.org";
  snapshot.draft.subject = "Plans";
  snapshot.draft.attachments = {{"a1", "n.txt", "text/plain", 2}, {"a2", "m.txt", "text/plain", 2}};
  // Attachment records and contents are parallel lists matched by position. Two records with one
  // content are refused before any decoding; with two, the bad second content is reported under
  // the second record's id, "a2".
  snapshot.contents = {"aGk="};
  EXPECT_EQ(must_fail(outgoing_message(snapshot, "id", {}, {}, {}, {}, "", {}, {}, {})).text(),
            "draft attachment metadata and content lengths differ");
  snapshot.contents.push_back("#not base64#");
  EXPECT_EQ(must_fail(outgoing_message(snapshot, "id", {}, {}, {}, {}, "", {}, {}, {})).text(),
            R"(attachment "a2" has invalid base64)");
  snapshot.contents.back() = "aGk=";
  // No argument gives the sender's address or the subject: both come from the snapshot's draft,
  // while the name "Me" is passed in.
  auto message = must(outgoing_message(snapshot, "id", "Me", {"ann@example.org"}, {}, {}, "x", {},
                                       "m1", std::vector<std::string>{"m1"}));
  EXPECT_EQ(message.from_email, "me@example.org");
  EXPECT_EQ(message.subject, "Plans");
  ASSERT_EQ(message.attachments.size(), 2u);
  EXPECT_EQ(message.attachments[1].content, "hi");
}

}  // namespace
}  // namespace zarno::server::api::testing
