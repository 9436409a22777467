/*
 * Drives the event stream command through a whole command runtime, from dispatched JSON to the
 * messages the page would read. SetUp grants the permission and URL scope, registers the plug-in
 * and opens the window, and each test then opens a native channel and names it in the command's
 * arguments. Answers come back on two separate paths: the command's response through the delivery
 * queue, the stream's messages through the channel. The tests read them one after the other.
 */
#include <gtest/gtest.h>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/runtime/state.hpp"
#include "ravu/core/security/capability.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/http-client/tests/support/loopback_server.hpp"
#include "ravu/plugins/http/src/http_plugin.hpp"

namespace ravu::plugins::http {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;

// The plug-in in a command runtime with the window "main", whose grants allow event streams to
// any http URL; the test reads the window's native channel and the responses.
struct StreamCommand : ::testing::Test {
  // Declared first so that it is destroyed last, after the command runtime that was built on it.
  async::Runtime executor{{.name = "test", .threads = 2}};
  std::shared_ptr<security::SecurityManager> security =
      std::make_shared<security::SecurityManager>();
  // Empty until SetUp creates the queue and moves its receiving end in; `call` needs it filled.
  std::optional<async::queue::Receiver<runtime::HostDelivery>> deliveries;
  std::unique_ptr<runtime::Runtime> commands;
  HttpPlugin plugin;
  owner::WindowOwner main;

  void SetUp() override {
    security->add_window_permission("main", {.identifier = "all", .allowed = {"*"}});
    must(security->add_window_http_scope_for_kind("main", "http",
                                                  {.urls = {"http://**"}, .allow_loopback = true}));
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    deliveries.emplace(std::move(receiver));
    commands = std::make_unique<runtime::Runtime>(
        runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)), executor);
    capability::PermissionRegistry registry;
    must(plugin::register_plugin(*commands, registry, plugin));
    main = commands->open("main", nullptr);
  }

  ipc::Outcome call(std::uint64_t id, std::string cmd, std::string_view params) {
    // The label opened in SetUp and the one the grants name are both "main"; the scope check
    // depends on that match.
    commands->dispatch({.id = id, .cmd = std::move(cmd), .params = json::parse(params).value()},
                       {main, security});
    // Deliveries that are no response, or that answer another id, are dropped. The 10 s limit
    // starts again for each delivery, and a timeout or an ended queue becomes the error "no
    // answer" instead of a hang.
    while (true) {
      auto delivery = executor.block_on(async::timeout(10s, deliveries->recv()));
      if (!delivery || !*delivery) return std::unexpected(ipc::ResponseError{"no answer"});
      if (auto* response = std::get_if<ipc::Response>(&**delivery)) {
        if (response->id == id) return response->outcome;
      }
    }
  }

  std::string next(runtime::NativeChannel& channel) {
    auto message = executor.block_on(async::timeout(10s, channel.messages().recv()));
    // A channel that ended and one that stayed silent for 10 s both read as "(none)".
    return message && *message ? json::write(**message) : "(none)";
  }
};

TEST_F(StreamCommand, AnswersTheResourceAndEndsWhenThePageClosesIt) {
  http_client::LoopbackServer server(
      {{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: hi\n\n", 5000ms}});
  auto channel = commands->state()->channels().open_native(main);
  ASSERT_TRUE(channel);
  // Doubled braces are literal braces to std::format, so the result is one JSON object holding the
  // server URL and the channel's handle.
  const auto opened = call(1, "http:open-event-stream",
                           std::format(R"({{"url":"{}","onMessage":"{}"}})", server.url("/events"),
                                       std::string_view(channel->handle().as_string())));
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_TRUE(opened->is_number());
  EXPECT_EQ(next(*channel), R"({"type":"open"})");
  EXPECT_EQ(next(*channel), R"({"type":"event","event":"message","data":"hi","lastEventId":""})");

  // The number answered by the open command is the resource id: an answer of 7 would be sent here
  // as {"rid":7}. Closing it has to end the stream with its own reason and not with a reconnect.
  const auto closed =
      call(2, "plugin:resources|close", std::format(R"({{"rid":{}}})", json::write(*opened)));
  ASSERT_TRUE(closed) << closed.error().message;
  EXPECT_EQ(next(*channel), R"({"type":"closed","reason":{"code":"resource-closed"}})");
  EXPECT_EQ(next(*channel), "(none)");
}

TEST_F(StreamCommand, ARefusedRequestClosesTheChannel) {
  auto channel = commands->state()->channels().open_native(main);
  // The scheme is refused before anything is sent, so the error arrives as the command's response
  // and the channel carries neither "open" nor "closed".
  const auto opened = call(1, "http:open-event-stream",
                           std::format(R"({{"url":"ftp://x/","onMessage":"{}"}})",
                                       std::string_view(channel->handle().as_string())));
  EXPECT_EQ(opened.error().message, "URL scheme must be http or https");
  EXPECT_EQ(next(*channel), "(none)");
}

}  // namespace
}  // namespace ravu::plugins::http
