#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/queue.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "src/engine/emitter.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

// The process's event emitter, as the framework's start fills it.
ravu::runtime::EventEmitter emitter() {
  // Static, so that the queue, executor and runtime behind the emitter are made once and outlive
  // each test.
  static async::Runtime executor({.name = "events", .threads = 0});
  static auto [sender, receiver] = async::queue::unbounded<ravu::runtime::Delivery>();
  static ravu::runtime::Runtime commands({}, ravu::runtime::DeliverySender(sender), executor);
  static const bool filled = app::set_emitter(commands.event_emitter());
  // Either this call filled the emitter or one was there already. The shared one is returned in
  // both cases, so the browser listens where the application emits.
  EXPECT_TRUE(filled || app::emitter() != nullptr);
  return *app::emitter();
}

// The browser step as the framework runs it: one sign-in at a time in the whole process, each
// waiting until a launch address of the callback scheme arrives, and a second refused meanwhile.
class Browser {
 public:
  Browser() {
    listener_ = events_.listen("lifecycle:open-url", std::nullopt,
                               [this](std::string_view, const json::Value& payload) {
                                 std::lock_guard hold(mutex_);
                                 // An address that arrives while no sign-in waits is dropped.
                                 if (!waiting_) return;
                                 waiting_->send(std::string(payload.at("url").as_string()));
                                 waiting_.reset();
                               });
  }
  // The callback captures `this`, so it must be removed before the object goes.
  ~Browser() { events_.unlisten(listener_); }

  async::Task<std::expected<json::Value, std::string>> start() {
    auto [sender, receiver] = async::oneshot::channel<std::string>();
    {
      // Checking and claiming the slot under one lock keeps two starts from both getting in. The
      // block ends before the wait below, because the listener needs the same mutex to deliver the
      // address.
      std::lock_guard hold(mutex_);
      if (waiting_) co_return std::unexpected("a sign-in is already in progress");
      waiting_.emplace(std::move(sender));
      // Refused starts are not counted, so a count of 2 means the second was accepted.
      ++started_;
    }
    auto url = co_await receiver.receive();
    if (!url) co_return std::unexpected("the sign-in was abandoned");
    json::Object answer;
    answer["Ok"] = *url;
    co_return json::Value(std::move(answer));
  }

  int started() const {
    std::lock_guard hold(mutex_);
    return started_;
  }
  bool waiting() const {
    std::lock_guard hold(mutex_);
    return waiting_.has_value();
  }

 private:
  ravu::runtime::EventEmitter events_ = emitter();
  std::uint64_t listener_ = 0;
  mutable std::mutex mutex_;
  std::optional<async::oneshot::Sender<std::string>> waiting_;  // Guarded by mutex_,
  int started_ = 0;                                             // and so is this.
};

class SignInTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    // Behind a proxy the provider is not probed first.
    ::setenv("HTTPS_PROXY", "", 1);
    WindowTest::SetUp();
    commands_->answer = [this](
                            std::string command,
                            json::Value) -> async::Task<std::expected<json::Value, std::string>> {
      if (command == "web-authentication:start") co_return co_await browser_.start();
      co_return json::Value(nullptr);
    };
  }

  void TearDown() override {
    WindowTest::TearDown();
    ::unsetenv("HTTPS_PROXY");
  }

  Browser browser_;
};

TEST_F(SignInTest, ANewSignInGivesUpTheOneAbandonedInTheBrowser) {
  auto& view = open(local_parts());
  view.sign_in();
  // The first sign-in must hold the browser before the second begins, or nothing would be given
  // up.
  until([&] { return browser_.waiting(); });

  view.sign_in();
  until([&] { return browser_.started() == 2; });
  EXPECT_TRUE(browser_.waiting()) << "the new sign-in waits in the browser";
  // Lets the first sign-in run to its end, so that an error it wrote would show in the check
  // below.
  settle();
  EXPECT_EQ(handle_->input(input::gate_error.index), json::Value(""))
      << "the sign-in given up says nothing";
}

}  // namespace
}  // namespace zarno::main_view
