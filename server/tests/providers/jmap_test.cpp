/*
 * Exercises the JMAP side of the mail provider: building URLs and patches, judging the server's
 * answers, and whole batches, fetches and sends. The first tests work on literal values without a
 * server. The fixture puts a proxy in front of a Cyrus server and sends writes through it, then
 * checks the result over IMAP, a path the code under test does not use. A write becomes a patch of
 * the email, and the state read back is compared with the patch before it counts as confirmed. The
 * last tests cover accounts that must be refused before a connection is made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/provider/jmap/send.hpp"
#include "server/src/provider/jmap/session.hpp"
#include "server/src/provider/jmap/write_back.hpp"
#include "server/tests/providers/support/servers.hpp"

namespace zarno::server::provider::jmap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Blocks until the task ends, on a runtime that lasts for this call only. A client made by a test
// may therefore serve several runtimes, one after another.
template <class T>
T run(async::Task<T> task) {
  async::Runtime runtime({.name = "jmap", .threads = 2});
  return runtime.block_on(std::move(task));
}

TEST(JmapUrls, EncodeUnreservedBytesOnlyAndFillTheDownloadTemplate) {
  EXPECT_EQ(encode("aZ09-._~"), "aZ09-._~");
  // Encoding works on bytes, so the two UTF-8 bytes of é become %C3%A9, and a slash is escaped
  // too, or an id such as b/2 would add a path segment. The template may name a variable twice, as
  // accountId here, and each place is filled.
  EXPECT_EQ(encode("a b/é"), "a%20b%2F%C3%A9");
  EXPECT_EQ(download_url("/d/{accountId}/{blobId}/{name}?t={type}&a={accountId}", "u 1", "b/2"),
            "/d/u%201/b%2F2/message.eml?t=message%2Frfc822&a=u%201");
}

TEST(JmapPatches, ArchiveKeepsOtherMailboxesAndVerificationWantsTheSameMembership) {
  const AccountRecord account{.name = "Home"};
  const std::vector<Mailbox> mailboxes{
      {"i", "Inbox", "inbox"}, {"a", "Archive", "archive"}, {"p", "Projects", std::nullopt}};
  const EmailRef email{.id = "e1", .mailbox_ids = {{"i", true}, {"p", true}}};
  // The email is in i and p. Archiving takes out the inbox i, keeps p and adds a, so the patch
  // carries the full new membership and not a difference.
  const auto patch = must(write_back_patch(account, Archive{}, email, mailboxes));
  EXPECT_EQ(json::write(json::Value(*patch)), R"({"mailboxIds":{"p":true,"a":true}})");

  const json::Value expected = patch->at("mailboxIds");
  // The server may list the mailboxes in another order than the patch did; the membership still
  // counts as the same.
  const EmailRef after{.id = "e1", .mailbox_ids = {{"a", true}, {"p", true}}};
  const auto confirmed = verify_write_back("e1", Archive{}, &after, &expected, mailboxes);
  EXPECT_EQ(std::get<Moved>(std::get<Confirmed>(confirmed).confirmation).folders,
            (std::vector<Folder>{{"Archive", "archive"}, {"Projects", std::nullopt}}));
  // Here the membership matches what was expected, but x is not among the known mailboxes and
  // cannot be turned into a folder, so the move is not confirmed.
  const EmailRef elsewhere{.id = "e1", .mailbox_ids = {{"a", true}, {"x", true}}};
  const json::Value expected_elsewhere(json::Object{{"a", true}, {"x", true}});
  EXPECT_EQ(
      verify_write_back("e1", Archive{}, &elsewhere, &expected_elsewhere, mailboxes),
      WriteBackOutcome(Unconfirmed{"JMAP email id \"e1\" has unmappable mailbox membership"}));
  // Mailbox names are compared exactly, so projects does not find Projects.
  EXPECT_EQ(must_fail(write_back_patch(account, Move{"projects"}, email, mailboxes)).text(),
            "JMAP account Home has no mailbox \"projects\"");
}

TEST(JmapCreatedId, PrefersTheRefusalAndNamesAMissingCreation) {
  // One answer both creates and refuses the same key. The refusal wins, so a contradictory answer
  // is not taken for success.
  EmailSet both{.created = std::map<std::string, SetCreated>{{"outgoing", {"x"}}},
                .not_created = std::map<std::string, SetError>{{"outgoing", {"forbidden"}}}};
  EXPECT_EQ(must_fail(created_id(both, "outgoing", "Email/set")).text(),
            "JMAP Email/set failed: forbidden");
  EXPECT_EQ(must_fail(created_id(EmailSet{}, "outgoing", "EmailSubmission/set")).text(),
            "JMAP EmailSubmission/set did not create \"outgoing\"");
  // A null map reads as absent, while a value of the wrong type makes the whole answer unreadable.
  EXPECT_EQ(must(json::read<EmailSet>(R"({"created":null,"updated":{}})")).created, std::nullopt);
  EXPECT_FALSE(json::read<EmailSet>(R"({"created":[]})"));
}

// A Cyrus account reached through JMAP, with messages j1 to j3 in its inbox.
class JmapAccount : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "carol@example.test";

  void SetUp() override { cyrus_.append(kUser, "INBOX", {"j1@x", "j2@x", "j3@x"}); }

  std::string listing(const std::string& mailbox) const {
    return cyrus_.imap(kUser, "list", {mailbox});
  }

  std::string email_id(const std::string& message_id) const { return proxy_.email_id(message_id); }

  // must fails the test on an error of the whole batch, so tests that expect one call
  // write_back_batch themselves.
  Outcomes write(std::vector<WriteBackItem> items) {
    return must(run(write_back_batch(proxy_.account(), std::move(items))));
  }

  testing::Cyrus cyrus_{{kUser}};
  // Declared after cyrus_ because it is built from it; members are destroyed in reverse order, so
  // the proxy goes first.
  testing::JmapProxy proxy_{cyrus_, kUser};
};

TEST_F(JmapAccount, WritesFlagsAndMovesBackAsAnIndependentClientSeesThem) {
  const std::string j1 = email_id("j1@x");
  const std::string j2 = email_id("j2@x");
  const std::string j3 = email_id("j3@x");
  // Two items name the same email j1. Both are confirmed, and both flags show below, so neither
  // change may overwrite the other.
  auto outcomes = write({{"j1@x", Jmap{j1}, MarkRead{}},
                         {"j1@x", Jmap{j1}, Pin{}},
                         {"j2@x", Jmap{j2}, Trash{}},
                         {"j3@x", Jmap{j3}, Move{"Archive"}}});
  EXPECT_EQ(outcomes[0].second, WriteBackOutcome(Confirmed{Read{}}));
  EXPECT_EQ(outcomes[1].second, WriteBackOutcome(Confirmed{Pinned{.on_provider = true}}));
  EXPECT_EQ(std::get<Moved>(std::get<Confirmed>(outcomes[2].second).confirmation).folders,
            std::vector<Folder>{Folder("Trash", "trash")});
  EXPECT_TRUE(std::holds_alternative<Confirmed>(outcomes[3].second));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<j1@x> \\Flagged \\Seen"));
  EXPECT_THAT(listing("Trash"), HasSubstr("<j2@x>"));
  EXPECT_THAT(listing("Archive"), HasSubstr("<j3@x>"));

  // The ids from the start of the test are used again after the moves: a JMAP email id stays the
  // same when the mailbox changes, unlike an IMAP UID. The last four items cover a deletion, an
  // unknown id, a missing mailbox and a handle of the other protocol, each with its own outcome.
  outcomes = write({{"j1@x", Jmap{j1}, MarkUnread{}},
                    {"j2@x", Jmap{j2}, Move{"Inbox"}},
                    {"j3@x", Jmap{j3}, Delete{}},
                    {"j9@x", Jmap{"gone"}, MarkRead{}},
                    {"j1@x", Jmap{j1}, Move{"Receipts"}},
                    {"j8@x", Imap{"INBOX", 8, 1}, Trash{}}});
  EXPECT_EQ(outcomes[0].second, WriteBackOutcome(Confirmed{Unread{}}));
  EXPECT_TRUE(std::holds_alternative<Confirmed>(outcomes[1].second));
  EXPECT_EQ(outcomes[2].second, WriteBackOutcome(Confirmed{Deleted{}}));
  EXPECT_EQ(outcomes[3].second,
            WriteBackOutcome(StaleHandle{"stale JMAP handle for email id \"gone\""}));
  EXPECT_EQ(outcomes[4].second,
            WriteBackOutcome(Unconfirmed{"JMAP account Home has no mailbox \"Receipts\""}));
  EXPECT_EQ(outcomes[5].second, WriteBackOutcome(StaleHandle{"expected a JMAP provider handle"}));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<j1@x> \\Flagged"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<j2@x>"));
  EXPECT_THAT(listing("Archive"), Not(HasSubstr("<j3@x>")));
}

TEST_F(JmapAccount, FailsTheBatchWhenTheConnectionDropsAtEmailSet) {
  const testing::JmapProxy dropping(cyrus_, kUser, true);
  // The id is looked up through the fixture's proxy, so the dropping one is used for the batch
  // alone.
  const std::string j1 = email_id("j1@x");
  const auto error = must_fail(run(write_back_batch(
      dropping.account(), {{"j1@x", Jmap{j1}, MarkRead{}}, {"j1@x", Jmap{j1}, Trash{}}})));
  // The error belongs to the batch and not to an item, since a lost connection does not tell
  // whether a handle is stale. The listing then shows that neither the flag nor the move took
  // effect.
  EXPECT_TRUE(error.is(http::client::ClientError::transfer)) << error.full();
  EXPECT_THAT(listing("INBOX"), HasSubstr("<j1@x>"));
  EXPECT_THAT(listing("INBOX"), Not(HasSubstr("\\Seen")));
}

TEST_F(JmapAccount, FetchesTheRawMessageWithoutMarkingItRead) {
  const auto raw = must(run(fetch_raw(proxy_.account(), Jmap{email_id("j2@x")})));
  EXPECT_THAT(raw, HasSubstr("Message-ID: <j2@x>"));
  // The space before the line end stands for an empty flag list.
  EXPECT_THAT(listing("INBOX"), HasSubstr("<j2@x> \n"));
  EXPECT_THAT(must_fail(run(fetch_raw(proxy_.account(), Jmap{"gone"}))).text(),
              "stale JMAP handle for email id \"gone\"; re-pull to refresh");
}

TEST_F(JmapAccount, SendsThroughSubmissionAndKeepsTheCopyInSent) {
  OutgoingMessage message{.message_id = "sent1@example.test",
                          .from_email = kUser,
                          .from_name = "Carol",
                          .to = {"bob@example.test"},
                          .bcc = {"dave@example.test"},
                          .subject = "Lunch",
                          .body_text = "At noon.",
                          .attachments = {{"a1", "menu.txt", "text/plain", "soup"}}};
  const auto sent = must(run(send(proxy_.account(), message)));
  EXPECT_THAT(sent.raw, HasSubstr("Message-ID: <sent1@example.test>"));
  // Submission over JMAP leaves a stored copy, so there is a handle to return. The relay below
  // also shows that the blind-copy recipient was not lost.
  ASSERT_TRUE(sent.provider_ref);
  EXPECT_THAT(listing("Sent"), HasSubstr("<sent1@example.test> \\Seen"));
  const auto relayed = cyrus_.relay().messages();
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_THAT(relayed[0], HasSubstr("dave@example.test"));
  EXPECT_THAT(relayed[0], HasSubstr("menu.txt"));

  // A line break in the content type would start a header line of its own. The send must fail
  // before submission, and the relay still holding one message shows that it does.
  message.attachments[0].content_type = "text/plain\r\nX-Injected: yes";
  must_fail(run(send(proxy_.account(), message)));
  EXPECT_EQ(cyrus_.relay().messages().size(), 1u);
}

TEST_F(JmapAccount, ReportsTheServersMethodErrorByItsType) {
  auto client = operation_client();
  const auto connection = must(run(connect(client, proxy_.account())));
  json::Object arguments;
  arguments["accountId"] = "nobody@example.test";
  // With no ids asked for, the unknown account is the one thing left to refuse. The error comes
  // from the method's own answer, not from the HTTP status as with the wrong password below.
  arguments["ids"] = json::Array{};
  EXPECT_EQ(
      must_fail(run(call<EmailRefGet>(client, connection.session.api_url, connection.authorization,
                                      "Email/get", json::Value(std::move(arguments)))))
          .text(),
      "JMAP Email/get error: accountNotFound");
  auto wrong = proxy_.account();
  wrong.password = "wrong";
  EXPECT_THAT(must_fail(run(connect(client, wrong))).text(), HasSubstr("HTTP status 401"));
}

TEST(JmapConnect, NamesTheAccountWithoutASessionUrl) {
  EXPECT_EQ(must_fail(run(connect(operation_client(), AccountRecord{.name = "Home"}))).text(),
            "JMAP account Home is missing session_url");
}

TEST(JmapConnect, SendsThePasswordInTheClearToNoOtherMachine) {
  const AccountRecord account{
      .name = "Home", .password = "secret", .session_url = "http://192.0.2.1/jmap/"};
  // The host lies in a range reserved for documentation, and the refusal has to come before a
  // connection is tried.
  EXPECT_EQ(must_fail(run(connect(operation_client(), account))).text(),
            "refusing to send the account's password unencrypted to 192.0.2.1");
}

}  // namespace
}  // namespace zarno::server::provider::jmap
