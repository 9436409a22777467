/*
 * Drives the HTTP API against a real mail server and checks the effect on that server. The fixture
 * puts messages in the mailbox, records the same messages in a local bucket, and then starts a
 * workspace and an HTTP server over that bucket. A request changes the bucket and queues a write,
 * the workspace's drain carries it to the provider, and the test waits for the queue to empty
 * before it lists the mailbox. The suite runs once over IMAP and once over JMAP.
 */
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/base64.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/workspace.hpp"
#include "server/src/workspaces/write_drain.hpp"
#include "server/tests/providers/support/servers.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::provider {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view kToken = "provider-token";
constexpr const char* kUser = "frank@example.test";

// A workspace copy of one real account, over IMAP or over JMAP, served with its whole router,
// whose write drain hands its queued writes to the real provider.
class ThroughTheApi : public ::testing::TestWithParam<ProviderKind> {
 protected:
  ThroughTheApi() {
    // The new mailbox numbers its messages from 1, and the loop below relies on a1, a2 and a3
    // having UIDs 1, 2 and 3.
    cyrus_.append(kUser, "INBOX", {"a1@x", "a2@x", "a3@x"});
    const auto status = cyrus_.imap(kUser, "status", {"INBOX"});
    // Skips the 12 characters of "UIDVALIDITY " and reads the digits after it; stoul stops at the
    // first other character.
    validity_ =
        static_cast<std::uint32_t>(std::stoul(status.substr(status.find("UIDVALIDITY ") + 12)));
    // The proxy stays empty for IMAP, so code that uses it has to ask jmap() first.
    if (jmap()) proxy_.emplace(cyrus_, kUser);
    AccountRecord account = jmap() ? proxy_->account() : cyrus_.imap_account(kUser);
    // An IMAP account needs a separate SMTP server to send through. The JMAP account sends by way
    // of the proxy, and its mail ends up at the relay of the Cyrus server.
    if (!jmap()) {
      account.smtp_host = "localhost";
      account.smtp_port = submission_.port();
    }
    account_ = account.name;
    {
      // The inner scope closes this bucket before the workspace opens the same file. The account
      // is stored before the messages that name it.
      auto bucket = must(Bucket::open(path(), "key"));
      must(bucket.upsert_account(account));
      for (std::uint32_t uid = 1; uid <= 3; ++uid) {
        const std::string id = std::format("a{}@x", uid);
        auto stored = server::testing::arriving(id, "ann@example.org", id, uid);
        stored.account = account.name;
        stored.tags = {"thread:" + id, "dir:received", "account:" + account.name, "folder:INBOX",
                       "role:inbox"};
        // The stored handle must be the server's own, since a write-back finds the message by it.
        stored.provider_ref = handle(id, uid);
        must(bucket.upsert_pulled(stored));
      }
    }
    workspace_.emplace(must(
        Workspace::start(runtime_, path(), "key", SyncControl::device(), real_batch_writer())));
    auto router = must(runtime_.block_on(api::routes(
        *workspace_,
        {.api = api::ApiConfig{.mode = api::ApiMode::dev, .local_token = std::string(kToken)}},
        nullptr, false)));
    server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
  }

  bool jmap() const { return GetParam() == ProviderKind::jmap; }

  // The server's handle of the message that has this Message-ID and IMAP UID.
  ProviderRef handle(const std::string& message_id, std::uint32_t uid) const {
    // JMAP ids are assigned by the server and have to be looked up by Message-ID; the UID is not
    // used. For IMAP it is the reverse.
    if (jmap()) return Jmap{proxy_->email_id(message_id)};
    return Imap{"INBOX", uid, validity_};
  }

  std::string path() const { return (dir_ / "copy.db").string(); }

  int post(const std::string& target, std::string body) {
    return request("POST", target, std::move(body)).first;
  }

  // The status and body of a signed-in request.
  std::pair<int, std::string> request(std::string method, const std::string& target,
                                      std::string body = "") {
    // The client and the request live on this stack frame. The coroutine below refers to the
    // client, which works because block_on waits for it to finish.
    http::client::Client client;
    http::client::Request request{
        .method = std::move(method),
        .url =
            must(http::Url::parse(std::format("http://127.0.0.1:{}{}", server_->port(), target))),
        .options = {.proxy = http::client::Proxy::none()}};
    request.headers.set("authorization", std::format("Bearer {}", kToken));
    // An empty body is sent without a content type, as a request with no JSON at all.
    if (!body.empty()) {
      request.headers.set("content-type", "application/json");
      request.body = std::move(body);
    }
    return runtime_.block_on(
        [](http::client::Client& client,
           http::client::Request request) -> async::Task<std::pair<int, std::string>> {
          auto response = must(co_await client.send(std::move(request)));
          // Reads at most 1 MiB (1 << 20 bytes); must turns any failure into a failed test.
          auto body = must(co_await response.read_all(1 << 20));
          co_return std::pair{response.status(), std::move(body)};
        }(client, std::move(request)));
  }

  // Waits until the drain has emptied the queue.
  std::vector<std::string> drained() {
    std::vector<std::string> left;
    // Up to 300 tries with 100 ms between them, so about 30 seconds. On a timeout the remaining
    // writes are returned, and the failed expectation shows which ones were stuck.
    for (int tries = 0; tries < 300; ++tries) {
      auto bucket = must(Bucket::open(path(), "key"));
      left = must(bucket.connection().query<std::string>(
          "SELECT message_id || ' ' || kind FROM provider_writes"));
      if (left.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return left;
  }

  std::string listing(const std::string& mailbox) const {
    return cyrus_.imap(kUser, "list", {mailbox});
  }

  // Members are destroyed from the bottom up: the HTTP server and the workspace stop before the
  // runtime they run on, the directory with their file, and the mail servers they talk to.
  testing::Cyrus cyrus_{{kUser}};
  testing::SubmissionServer submission_{testing::SubmissionServer::Mode::starttls};
  std::optional<testing::JmapProxy> proxy_;
  std::uint32_t validity_ = 0;
  std::string account_;
  TempDir dir_;
  async::Runtime runtime_{{.name = "through-api", .threads = 2}};
  std::optional<Workspace> workspace_;
  std::optional<http::Server> server_;
};

TEST_P(ThroughTheApi, GesturesReachTheServerThroughTheDrain) {
  constexpr std::string_view kCommit = R"({"commit": true})";
  EXPECT_EQ(post("/messages/a1@x/read", std::string(kCommit)), 200);
  EXPECT_EQ(post("/threads/a2@x/pin", ""), 200);
  EXPECT_EQ(post("/messages/a3@x/trash", std::string(kCommit)), 200);
  EXPECT_THAT(drained(), IsEmpty());
  // A listing line has the UID, the Message-ID and then the flags.
  EXPECT_THAT(listing("INBOX"), HasSubstr("1 <a1@x> \\Seen"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("2 <a2@x> \\Flagged"));
  EXPECT_THAT(listing("Trash"), HasSubstr("<a3@x>"));

  // Leaving Trash, and a move to a named folder, are queued as folder moves.
  {
    auto bucket = must(Bucket::open(path(), "key"));
    // The two protocols name the same mailbox differently, and a move has to use the name its
    // provider knows.
    const std::string inbox = GetParam() == ProviderKind::jmap ? "Inbox" : "INBOX";
    must(bucket.queue_hosted_write_back("a3@x", Move{inbox}));
    must(bucket.queue_hosted_write_back("a2@x", Move{"Archive"}));
  }
  EXPECT_EQ(post("/threads/a1@x/unseen", "{}"), 200);
  EXPECT_THAT(drained(), IsEmpty());
  // The line break straight after the space shows that no flag is left.
  EXPECT_THAT(listing("INBOX"), HasSubstr("1 <a1@x> \n"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<a3@x>"));
  // The pin set earlier must survive the move to another folder.
  EXPECT_THAT(listing("Archive"), HasSubstr("<a2@x> \\Flagged"));

  EXPECT_EQ(post("/messages/a3@x/trash", std::string(kCommit)), 200);
  // Waits for the move to Trash to reach the server before the delete is asked for, so the two are
  // tested as separate steps.
  EXPECT_THAT(drained(), IsEmpty());
  EXPECT_EQ(post("/messages/a3@x/delete", std::string(kCommit)), 200);
  EXPECT_THAT(drained(), IsEmpty());
  EXPECT_THAT(listing("INBOX"), Not(HasSubstr("<a3@x>")));
  EXPECT_THAT(listing("Trash"), Not(HasSubstr("<a3@x>")));
}

// Bytes that no text encoding would keep as they are.
std::string every_byte() {
  std::string bytes;
  // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

TEST_P(ThroughTheApi, AnAttachmentComesFromTheServerByteForByteAndLeavesTheMessageUnread) {
  // The attachment is the second part of the multipart body, which is why it is addressed as part
  // 2 below. As the fourth message in the mailbox it gets UID 4.
  cyrus_.append_raw(kUser, "INBOX",
                    "From: ann@example.org\r\nSubject: The plan\r\nMessage-ID: <a4@x>\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n"
                    "--b\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Disposition: attachment; filename=\"plan.bin\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\n" +
                        platform::base64::encode(every_byte()) + "\r\n--b--\r\n");
  {
    auto stored = server::testing::arriving("a4@x", "ann@example.org", "a4@x", 4);
    stored.account = account_;
    stored.tags = {"thread:a4@x", "dir:received", "account:" + account_, "folder:INBOX"};
    stored.provider_ref = handle("a4@x", 4);
    // Describes the attachment without its bytes, so the download has to get them from the server.
    // The size is that of the decoded content: 256 bytes, not the longer base64 text.
    stored.attachments = {{.part_id = "2",
                           .filename = "plan.bin",
                           .content_type = "application/octet-stream",
                           .size = 256,
                           .disposition = "attachment"}};
    must(must(Bucket::open(path(), "key")).upsert_pulled(stored));
  }
  // The @ of the id is percent-encoded here, so the route has to decode a4%40x to a4@x.
  const auto [status, body] = request("GET", "/messages/a4%40x/attachments/2");
  ASSERT_EQ(status, 200) << body;
  EXPECT_EQ(body, every_byte());
  // Fetching a body over IMAP can set \Seen as a side effect; the empty flag list shows that it
  // did not.
  EXPECT_THAT(listing("INBOX"), HasSubstr("4 <a4@x> \n"));
}

TEST_P(ThroughTheApi, ACommittedSendLeavesThroughTheAccountsServerWithBccInTheEnvelopeOnly) {
  const auto [status, body] = request("POST", "/send", R"({"to": ["bob@example.test"],
      "bcc": ["dave@example.test"], "subject": "Lunch", "body_text": "At noon.",
      "message_id": "lunch@example.test", "commit": true})");
  ASSERT_EQ(status, 200) << body;
  // The message is captured at a different place for each protocol, as the constructor set up.
  const auto sent = jmap() ? cyrus_.relay().messages() : submission_.messages();
  ASSERT_EQ(sent.size(), 1u);
  const auto record = must(json::parse(sent[0])).as_object();
  // The hidden recipient must be in the envelope, or the mail would not reach him, but must not
  // appear in the message text that the others receive.
  EXPECT_THAT(json::write(record.at("rcpt_tos")), HasSubstr("dave@example.test"));
  EXPECT_THAT(std::string(record.at("data").as_string()), HasSubstr("Subject: Lunch"));
  EXPECT_THAT(std::string(record.at("data").as_string()), Not(HasSubstr("dave@")));
  auto bucket = must(Bucket::open(path(), "key"));
  // The sent message is also stored locally under the id that the request chose.
  EXPECT_EQ(must(bucket.connection().query<std::string>(
                "SELECT message_id FROM messages WHERE message_id = 'lunch@example.test'")),
            std::vector<std::string>{"lunch@example.test"});
}

// The kind's name becomes part of the test name, which GoogleTest requires to be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Providers, ThroughTheApi,
                         ::testing::Values(ProviderKind::imap, ProviderKind::jmap),
                         [](const auto& info) {
                           return std::string(provider_kind_name(info.param));
                         });

}  // namespace
}  // namespace zarno::server::provider
