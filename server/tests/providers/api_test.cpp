#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/server.hpp"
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
    cyrus_.append(kUser, "INBOX", {"a1@x", "a2@x", "a3@x"});
    const auto status = cyrus_.imap(kUser, "status", {"INBOX"});
    const auto validity =
        static_cast<std::uint32_t>(std::stoul(status.substr(status.find("UIDVALIDITY ") + 12)));
    const bool jmap = GetParam() == ProviderKind::jmap;
    if (jmap) proxy_.emplace(cyrus_, kUser);
    const AccountRecord account = jmap ? proxy_->account() : cyrus_.imap_account(kUser);
    {
      auto bucket = must(Bucket::open(path(), "key"));
      must(bucket.upsert_account(account));
      for (std::uint32_t uid = 1; uid <= 3; ++uid) {
        const std::string id = std::format("a{}@x", uid);
        auto stored = server::testing::arriving(id, "ann@example.org", id, uid);
        stored.account = account.name;
        stored.tags = {"thread:" + id, "dir:received", "account:" + account.name, "folder:INBOX",
                       "role:inbox"};
        stored.provider_ref = jmap ? ProviderRef(Jmap{proxy_->email_id(id)})
                                   : ProviderRef(Imap{"INBOX", uid, validity});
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

  std::string path() const { return (dir_ / "copy.db").string(); }

  int post(const std::string& target, std::string body) {
    http::client::Client client;
    http::client::Request request{
        .method = "POST",
        .url =
            must(http::Url::parse(std::format("http://127.0.0.1:{}{}", server_->port(), target))),
        .options = {.proxy = http::client::Proxy::none()}};
    request.headers.set("authorization", std::format("Bearer {}", kToken));
    request.headers.set("content-type", "application/json");
    request.body = std::move(body);
    return runtime_.block_on(
        [](http::client::Client& client, http::client::Request request) -> async::Task<int> {
          auto response = must(co_await client.send(std::move(request)));
          must(co_await response.read_all(1 << 20));
          co_return response.status();
        }(client, std::move(request)));
  }

  // Waits until the drain has emptied the queue.
  std::vector<std::string> drained() {
    std::vector<std::string> left;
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

  testing::Cyrus cyrus_{{kUser}};
  std::optional<testing::JmapProxy> proxy_;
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
  EXPECT_THAT(listing("INBOX"), HasSubstr("1 <a1@x> \\Seen"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("2 <a2@x> \\Flagged"));
  EXPECT_THAT(listing("Trash"), HasSubstr("<a3@x>"));

  // Leaving Trash, and a move to a named folder, are queued as folder moves.
  {
    auto bucket = must(Bucket::open(path(), "key"));
    const std::string inbox = GetParam() == ProviderKind::jmap ? "Inbox" : "INBOX";
    must(bucket.queue_hosted_write_back("a3@x", Move{inbox}));
    must(bucket.queue_hosted_write_back("a2@x", Move{"Archive"}));
  }
  EXPECT_EQ(post("/threads/a1@x/unseen", "{}"), 200);
  EXPECT_THAT(drained(), IsEmpty());
  EXPECT_THAT(listing("INBOX"), HasSubstr("1 <a1@x> \n"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<a3@x>"));
  EXPECT_THAT(listing("Archive"), HasSubstr("<a2@x> \\Flagged"));

  EXPECT_EQ(post("/messages/a3@x/trash", std::string(kCommit)), 200);
  EXPECT_THAT(drained(), IsEmpty());
  EXPECT_EQ(post("/messages/a3@x/delete", std::string(kCommit)), 200);
  EXPECT_THAT(drained(), IsEmpty());
  EXPECT_THAT(listing("INBOX"), Not(HasSubstr("<a3@x>")));
  EXPECT_THAT(listing("Trash"), Not(HasSubstr("<a3@x>")));
}

INSTANTIATE_TEST_SUITE_P(Providers, ThroughTheApi,
                         ::testing::Values(ProviderKind::imap, ProviderKind::jmap),
                         [](const auto& info) {
                           return std::string(provider_kind_name(info.param));
                         });

}  // namespace
}  // namespace zarno::server::provider
