#pragma once

#include <chrono>
#include <format>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/ui/fixture.hpp"
#include "server/src/demo/demo.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/window_ops.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view::testing {

// The value of an API reply or a window opening; a failure ends the test with its text.
template <class T, class E>
T got(std::expected<T, E> result, std::source_location where = std::source_location::current()) {
  if (!result) platform::abort_test(result.error().text(), where);
  return *std::move(result);
}

// The framework commands a window sent, answered by `answer` when it is set, else with null:
// with no local router, the window's API requests arrive here as HTTP plug-in commands.
class Commands final : public client::Invoke {
 public:
  using Answer = std::function<async::Task<std::expected<json::Value, std::string>>(
      std::string command, json::Value arguments)>;

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override {
    {
      std::lock_guard hold(mutex_);
      sent_.emplace_back(command, arguments);
    }
    if (answer) co_return co_await answer(std::move(command), std::move(arguments));
    co_return json::Value(nullptr);
  }

  // Set before the window sends its first command.
  Answer answer;

  std::vector<std::pair<std::string, json::Value>> sent() const {
    std::lock_guard hold(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, json::Value>> sent_;
};

// A main window over the real mail engine, whose local workspace holds the demo mail: the
// window's inputs on the native UI runtime of the test, and its controller, built without the
// start-up work of `MainView::open` so that each test runs only what it names. The window's
// tasks run on the test's runtime, driven by `settle`.
class WindowTest : public ravu::ui::testing::UiTest {
 protected:
  void SetUp() override {
    seed(dir_ / "zarno.db");
    engine_.emplace(must(engine::Engine::launch(dir_.path())));
  }

  void TearDown() override {
    view_.reset();
    if (engine_) engine_->stop();
    // A test that stands in for the host's windows captures its own locals: the next test must
    // not reach them.
    app::set_window_ops(*window_ops_);
  }

  // Stores the demo workspace in the bucket at `path`.
  static void seed(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    async::Runtime runtime({.name = "seed", .threads = 1});
    must(runtime.block_on(
        server::demo::seed(path.string(), std::string(engine::kBucketKey), std::nullopt)));
  }

  const engine::Local& local() const { return *engine_->handle(); }

  // Opens the window over `app` and builds its controller; with `start_up`, through
  // `MainView::open`, as the program does. The window's actions go to the real dispatch.
  MainView& open(app::App::Parts parts, bool start_up = false) {
    app_ = std::make_shared<app::App>(std::move(parts));
    app_->install_composer(compose_view::composer());
    static const ravu::ui::ViewDescriptor descriptor = [] {
      using namespace ravu::ui::nodes;
      auto built =
          ravu::ui::build_view("zarno",
                               window(button("Check mail").id("check").on_press(Action::check_mail),
                                      button("Pull").id("pull").on_press(Action::pull_check_mail)),
                               input_specs(), choice_sets());
      EXPECT_TRUE(built) << built.error().text();
      return *built;
    }();
    register_view(descriptor, [this, start_up](ravu::ui::ViewHandle handle,
                                               std::shared_ptr<ravu::ui::NativeWindow> window) {
      MainView::Parts parts{.app = app_,
                            .handle = handle,
                            .window = std::move(window),
                            .invoke = commands_,
                            .runtime = engine::RuntimeHandle(runtime_)};
      view_ = start_up ? MainView::open(std::move(parts)) : MainView::create(std::move(parts));
      return ravu::ui::Dispatcher(
          [view = std::weak_ptr(view_), handle](const ravu::ui::ActionEvent& event) {
            auto held = view.lock();
            if (!held) return std::expected<void, ravu::ui::EventError>{};
            return Zarno::dispatch(*held, handle, event);
          });
    });
    handle_ = got(UiTest::open("zarno", {"main", 1, ravu::owner::OwnerOrigin::window}));
    return *view_;
  }

  // Presses a button of the test window: "check" (node 1) or "pull" (node 2).
  void press(int node) {
    event(std::format(R"({{"window":"main","generation":1,"node":{},"event":"press"}})", node));
  }

  // The framework commands the window sent, by name.
  std::vector<std::string> command_names() const {
    std::vector<std::string> names;
    for (const auto& [command, arguments] : commands_->sent()) names.push_back(command);
    return names;
  }

  // An application that reaches the engine's own workspace in process, signed out of any
  // hosted one.
  app::App::Parts local_parts() const { return {.router = local().router()}; }

  // Runs the window's tasks until `done` holds, for at most `limit`: their requests are answered
  // by the engine's own threads. Two seconds suit a wait that is expected to end unmet.
  template <class Done>
  void settle_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      settle();
      if (done() || std::chrono::steady_clock::now() >= end) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // As settle_until, and fails the test, at the caller's line, when `done` never holds. The
  // engine's threads answer in milliseconds; the limit is for a machine loaded by the checkers
  // and many tests at once.
  template <class Done>
  void until(Done done, std::source_location at = std::source_location::current()) {
    settle_until(done, std::chrono::seconds(30));
    ASSERT_TRUE(done()) << "waited in vain at " << at.file_name() << ":" << at.line();
  }

  template <class T>
  T run(async::Task<T> task) {
    return runtime_.block_on(std::move(task));
  }

  platform::TempDir dir_;
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<Commands> commands_ = std::make_shared<Commands>();
  std::shared_ptr<MainView> view_;
  std::optional<ravu::ui::ViewHandle> handle_;

 private:
  std::shared_ptr<const app::WindowOps> window_ops_ = app::window_ops();
};

}  // namespace zarno::main_view::testing
