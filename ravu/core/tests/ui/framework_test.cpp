/*
 * Opens a native view for a window of the command runtime and checks that the two agree on its
 * life: commands and channels work while it is open and fail once it is closed. The fixture puts
 * both runtimes on one executor, and the view's factory keeps the handle and window it is given,
 * so that a test can act as the view's own code. A test drives the executor itself, through
 * settle() or block_on, before it looks at what a step has led to.
 */
#include <gtest/gtest.h>

#include "mail_view.hpp"
#include "platform/src/async/concurrently.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/ui/runtime_windows.hpp"

namespace ravu::ui::testing {
namespace {

// The native UI runtime over the framework's own command runtime, both on one test executor.
class Framework : public ::testing::Test {
 protected:
  Framework() {
    security_->add_global_permission({.identifier = "all", .allowed = {"*"}});
    security_->add_window_permission("*", {.identifier = "all", .allowed = {"*"}});
    // The receiver is kept for the life of the fixture although no test reads from it, so the
    // runtime's sender does not lose its other end.
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    deliveries_.emplace(std::move(receiver));
    commands_ = std::make_unique<runtime::Runtime>(
        runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)), executor_);
    EXPECT_TRUE(commands_->register_sync("mail:count", [](const json::Value& params) {
      return runtime::CommandResult(json::Value(params.at("of").as_string().size()));
    }));
    // Nothing notifies never_, so this command cannot finish by itself; only the closing of its
    // window can end the call.
    EXPECT_TRUE(commands_->register_async("mail:wait", [this](json::Value) {
      // The notifier is a parameter and not a capture: the closure is a temporary that is gone
      // once the task is returned, while parameters live in the coroutine's frame.
      return [](async::Notify& never) -> async::Task<runtime::CommandResult> {
        co_await never.notified();
        co_return json::Value();
      }(never_);
    }));
    ui_ = std::make_unique<NativeUi>(NativeUi::Options{
        &executor_, std::make_shared<RuntimeWindows>(*commands_, security_), nullptr, {}});
    EXPECT_TRUE(ui_->register_views(
        [this](Views& views) {
          return views.add(
              mail_view(),
              [this](ViewHandle handle, std::shared_ptr<NativeWindow> window) -> Dispatcher {
                handle_ = handle;
                window_ = window;
                return {};
              });
        },
        std::nullopt));
  }

  // Gives other tasks a fixed number of turns. Waiting until none is left would not do, as the
  // mail:wait command stays pending.
  void settle() {
    executor_.block_on([]() -> async::Task<void> {
      for (int i = 0; i < 200; ++i) co_await async::yield_now();
    }());
  }

  async::Runtime executor_{{.name = "framework", .threads = 0}};
  std::shared_ptr<security::SecurityManager> security_ =
      std::make_shared<security::SecurityManager>();
  std::optional<async::queue::Receiver<runtime::HostDelivery>> deliveries_;
  std::unique_ptr<runtime::Runtime> commands_;
  std::unique_ptr<NativeUi> ui_;
  std::optional<ViewHandle> handle_;
  std::shared_ptr<NativeWindow> window_;
  async::Notify never_;
  std::vector<std::string> batches_;
};

TEST_F(Framework, AWindowOfTheCommandRuntimeOpensRunsCommandsAndCloses) {
  auto owner = commands_->open("main", nullptr);
  ASSERT_TRUE(ui_->open("mail", owner, [this](std::string text) { batches_.push_back(text); }));
  settle();
  EXPECT_EQ(batches_.size(), 1u);

  auto counted = executor_.block_on(window_->invoke("mail:count", json_of(R"({"of":"four"})")));
  ASSERT_TRUE(counted) << counted.error().text();
  EXPECT_EQ(*counted, 4);

  auto channel = window_->channel();
  ASSERT_TRUE(channel) << channel.error().text();
  EXPECT_TRUE(commands_->state()->channels().send_to_native(owner, channel->id(), 1));

  // The call has to be under way before the window closes, hence the settle between them; the join
  // then yields the error the close gave it.
  auto waiting = executor_.spawn(window_->invoke("mail:wait", nullptr));
  settle();
  ui_->close(owner);
  auto ended = executor_.block_on(waiting.join());
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().text(), "Window closed");
  EXPECT_FALSE(commands_->state()->channels().send_to_native(owner, channel->id(), 2));

  commands_->close_window("main");
  // The handle outlives its window: a write through it is dropped, and a read gives null.
  handle_->set_input(0, "after");
  EXPECT_TRUE(handle_->input(0).is_null());
}

TEST_F(Framework, AWindowIsNoLongerLiveOnceTheFrameworkBeginsToClose) {
  auto owner = commands_->open("main", nullptr);
  ASSERT_TRUE(ui_->open("mail", owner, [](std::string) {}));
  EXPECT_TRUE(window_->live());
  // The loop has ended and the windows are still to be closed: no task may take its window for
  // one that lives, as a launcher count that can no longer be set would then be reported.
  commands_->begin_closing();
  EXPECT_TRUE(commands_->is_window_live(owner));
  EXPECT_FALSE(window_->live());
}

}  // namespace
}  // namespace ravu::ui::testing
