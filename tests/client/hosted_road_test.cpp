/*
 * Sends a client's calls over real HTTP to a demo service running on its own runtime in this
 * process. Each call leaves the client as a plug-in command, which the window hands to the HTTP
 * plug-in, and the reply comes back as a typed record or an error text. The desk supplies the
 * address, the token and the list of retained threads that the checks read.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/http-client/tests/support/caller.hpp"
#include "ravu/plugins/http/src/requests.hpp"
#include "tests/support/desk.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::client {
namespace {

// A window without a view: its HTTP commands are the plug-in's own, run as a caller whose scope
// admits loopback addresses.
class PluginWindow : public Invoke {
 public:
  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override {
    ravu::runtime::RequestContext caller;
    caller.security.security = ravu::http_client::open_scopes(64 << 20);
    // Whatever is neither a get nor a post goes to the general request command, which reads its
    // method from the arguments. The task made here is awaited below, inside the caller's context.
    auto run = command == "http:get"    ? ravu::plugins::http::get(std::move(arguments))
               : command == "http:post" ? ravu::plugins::http::post(std::move(arguments))
                                        : ravu::plugins::http::request(std::move(arguments));
    co_return co_await ravu::runtime::request_context.with(std::move(caller), std::move(run));
  }
};

TEST(HostedRoad, ReadsTheServicesRepliesIntoTheServersOwnRecords) {
  TempDir data;
  async::Runtime service_runtime({.name = "service", .threads = 2});
  auto service = must(demo_service::Service::start(
      service_runtime, {.token = "demo-token", .data = data.path(), .scale = std::nullopt}));
  Desk desk;
  // The port is known only once the service has started, so the desk is set up after it.
  desk.base = std::format("http://127.0.0.1:{}/", service.port());
  // With copies on but not ready, ordinary paths go to the hosted address instead of the local
  // server.
  desk.copies = true;
  desk.sign_in("demo-token");
  const Client client(std::make_shared<PluginWindow>(), desk);

  EXPECT_EQ(must(desk.run(client.workspaces())).single_workspace, true);
  const auto inbox = must(desk.run(client.view_in("inbox", "", std::nullopt, nullptr)));
  ASSERT_FALSE(inbox.empty());
  const auto thread = must(desk.run(client.thread(inbox.front().message_id)));
  EXPECT_FALSE(thread.messages.empty());
  // Three reads were made, but only the thread is handed over for keeping.
  ASSERT_EQ(desk.retained.size(), 1u);
  EXPECT_EQ(desk.retained[0].thread, thread.thread);
  EXPECT_EQ(must_fail(desk.run(client.request<json::Value>("/no-such-route", Method::get))).text(),
            "/no-such-route: HTTP 404");

  // The client reads the session anew for each call, so the existing one sends the new token.
  desk.sign_in("wrong");
  const auto refused = must_fail(desk.run(client.workspaces()));
  EXPECT_TRUE(refused.is<ApiError::Refused>());
  EXPECT_EQ(refused.text(), "/workspaces: 401 \u2014 the server rejected the token");
  service.stop();
}

}  // namespace
}  // namespace zarno::client
