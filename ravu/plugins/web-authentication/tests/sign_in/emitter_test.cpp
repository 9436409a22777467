/*
 * Runs the start command against the listener that the plug-in registers for itself when it is
 * built without events of its own. The fixture initialises the plug-in with a runtime's emitter,
 * and its helper emits again and again while the sign-in task runs, then reads the answer as JSON
 * text. A plug-in that was never initialised shows the refusal.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/plugins/testing/support/fake_program.hpp"
#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"

namespace ravu::plugins::web_authentication {
namespace {

namespace async = platform::async;

// The plug-in initialised with a command runtime's event emitter, as at start-up.
struct EmitterSignIn : ::testing::Test {
  // Declared first because the initialiser of `commands` passes it on; members are built in this
  // order and destroyed in reverse.
  async::Runtime tasks{{.name = "test", .threads = 2}};
  testing::FakeProgram xdg_open{"xdg-open"};
  std::unique_ptr<runtime::Runtime> commands = [this] {
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    return std::make_unique<runtime::Runtime>(runtime::RuntimeLimits{},
                                              runtime::DeliverySender(std::move(sender)), tasks);
  }();
  WebAuthenticationPlugin plugin;

  void SetUp() override {
    plugin::InitContext context("com.zarno", commands->event_emitter());
    ASSERT_TRUE(plugin.initialize(context));
  }

  // Starts a sign-in, emits `callbacks` as launch URLs until it answers, and gives its answer.
  std::string sign_in(std::vector<std::string> callbacks) {
    auto handler = plugin.async_commands().at(0).handler;
    auto handle = tasks.spawn(runtime::request_context.with(
        runtime::RequestContext{},
        (*handler)(json::parse(R"({"url":"https://id.example/a","callbackScheme":"com.zarno"})")
                       .value())));
    // Nothing here tells when the sign-in has begun to listen, and an event that comes between two
    // sign-ins finds no callback in `deliver`, so the URLs are sent in turn until the task ends.
    // With two URLs, even rounds send the first and odd rounds the second.
    for (std::size_t i = 0; !handle.finished() && i < 5000; ++i) {
      json::Object payload;
      payload["url"] = callbacks[i % callbacks.size()];
      commands->event_emitter().emit_all("lifecycle:open-url", payload);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return json::write(tasks.block_on(handle.join()).value());
  }
};

TEST_F(EmitterSignIn, EachSignInHearsTheCallbacksOfItsOwnTime) {
  EXPECT_EQ(sign_in({"other:x", "com.zarno://cb?n=1"}), R"({"Ok":"com.zarno://cb?n=1"})");
  EXPECT_EQ(sign_in({"com.zarno://cb?n=2"}), R"({"Ok":"com.zarno://cb?n=2"})");
}

// The arguments pass `validate`, so the refusal comes from the null events pointer read after it,
// before a browser step could start.
TEST(EmitterSignInHost, WithoutAnInitialisedHostTheSignInFails) {
  async::Runtime tasks{{.name = "test", .threads = 1}};
  WebAuthenticationPlugin plugin;
  auto handler = plugin.async_commands().at(0).handler;
  const auto answer = tasks.block_on(runtime::request_context.with(
      runtime::RequestContext{},
      (*handler)(
          json::parse(R"({"url":"https://id.example/a","callbackScheme":"com.zarno"})").value())));
  EXPECT_EQ(json::write(answer.value()),
            R"({"Err":{"kind":"Failed","reason":"the native host is not running"}})");
}

}  // namespace
}  // namespace ravu::plugins::web_authentication
