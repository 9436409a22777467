#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/core/ui/native_ui.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/engine_application.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::compose_view::testing {

using namespace std::chrono_literals;

// The framework's window table for the compose window, and its commands: "dialog:open" answers
// the next of `chosen` (null when none is left), once `chooser` has been sent when it is set: the
// chooser stays open until then.
class Windows final : public ravu::ui::WindowRuntime {
 public:
  bool is_window_live(const ravu::owner::WindowOwner& owner) const override;
  void hold_close(const ravu::owner::WindowOwner&, bool hold) override { held = hold; }
  async::Task<Result<json::Value>> invoke(ravu::owner::WindowOwner owner, std::string command,
                                          json::Value arguments, async::CancelToken token) override;
  Result<ravu::runtime::NativeChannel> open_native_channel(
      const ravu::owner::WindowOwner&) override {
    return fail("no channels here");
  }
  void close_native_channels(const ravu::owner::WindowOwner&) override {}

  void open(const ravu::owner::WindowOwner& owner);
  void remove(const ravu::owner::WindowOwner& owner);

  std::atomic<bool> held = false;
  std::mutex mutex;
  std::deque<json::Value> chosen;
  std::optional<async::oneshot::Receiver<bool>> chooser;
  std::vector<std::string> commands;

 private:
  mutable std::mutex live_mutex_;
  std::set<std::pair<std::string, std::uint64_t>> live_;
};

// The main window as the compose window sees it: what it was asked to show, refresh and send.
class Main final : public MainWindow {
 public:
  explicit Main(std::shared_ptr<app::App> app);

  bool phone() const override { return phone_form; }
  void flash(std::string_view glyph, std::string text) override;
  void show_notice(std::string_view glyph, std::string text) override { flash(glyph, text); }
  void refresh() override {
    ++refreshes;
    if (on_refresh) on_refresh();
  }
  void render_bar() override {}
  void undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                   std::function<async::Task<void>(bool run)> then) override;
  void delete_draft(std::string id, bool stored) override;
  client::Client client() const override;
  // Kept, not run: the tests run what they need of it themselves.
  void run_apart(async::Task<void> task) override {
    std::lock_guard hold(mutex);
    apart.push_back(std::move(task));
  }

  struct Undo {
    std::uint64_t id;
    std::string text;
    std::string glyph;
    std::function<async::Task<void>(bool run)> then;
  };

  std::atomic<bool> phone_form = false;
  std::mutex mutex;
  std::vector<std::string> flashes;  // "glyph: text"
  std::vector<Undo> undos;
  std::vector<async::Task<void>> apart;
  std::vector<std::pair<std::string, bool>> deleted;
  std::atomic<int> refreshes = 0;
  // Run in each refresh and in each undo window, on the task that asked for it; set before the
  // test acts.
  std::function<void()> on_refresh;
  std::function<void()> on_undo;

 private:
  std::shared_ptr<app::App> app_;
  std::unique_ptr<app::EngineApplication> application_;
  std::shared_ptr<client::Invoke> invoke_;
};

// A real mail engine on a temporary data root with the application state over it, the native UI
// runtime with the compose view registered, and the host's window operations played here: a
// created compose window opens its view at once, a closed one goes.
class ComposeDesk : public ::testing::Test {
 protected:
  ComposeDesk();
  ~ComposeDesk() override;

  // Opens the compose window for the message, as the main window's compose task does.
  void open(compose::Message message);
  // The open window's controller.
  std::shared_ptr<ComposeView> view() const {
    return std::dynamic_pointer_cast<ComposeView>(app_->compose_window.get().lock());
  }
  // Waits until the condition holds, running nothing itself: the runtime has its own worker.
  bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);
  // Fires a node's event by the node's name, as the host reports it.
  void fire(std::string_view node, std::string_view event, std::optional<json::Value> value = {},
            std::optional<std::string> key = std::nullopt);
  // Posts a change message from the editor page.
  void post(const json::Value& posted);
  // The current value of an input of the open window, as JSON text.
  std::string input(ravu::ui::InputSlot slot) const;
  // The last value the window gave the editor, read as JSON.
  json::Value body_value() const;
  // The message in the compose slot.
  std::optional<compose::Message> message() const { return app_->compose_message.get(); }
  // The stored drafts.
  std::vector<server::bucket::Draft> drafts();
  // Runs a task on the test's runtime to its end.
  template <class T>
  T run(async::Task<T> task) {
    return runtime_.block_on(std::move(task));
  }
  // The host calls made so far ("create compose", "show compose", ...).
  std::vector<std::string> host_calls();
  // Opens the view of a compose window created while `defer_views_` held, as the host does once
  // the window exists.
  void open_deferred_view();
  // A message addressed to one person, with an edited subject and body.
  compose::Message written(std::string id = "1700000000000");

  platform::TempDir dir_;
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  async::Runtime runtime_{{.name = "compose-test", .threads = 1, .clock = clock_}};
  std::shared_ptr<Windows> windows_ = std::make_shared<Windows>();
  std::unique_ptr<ravu::ui::NativeUi> ui_;
  std::shared_ptr<Main> main_;
  std::uint64_t generation_ = 0;
  // Whether a created compose window opens its view only on `open_deferred_view`.
  std::atomic<bool> defer_views_ = false;

 private:
  Result<void> open_view_of(const ravu::owner::WindowOwner& owner);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::optional<ravu::ui::ViewHandle> handle_;
  std::optional<ravu::owner::WindowOwner> deferred_;
  std::uint64_t sequence_ = 0;
};

}  // namespace zarno::compose_view::testing
