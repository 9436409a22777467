#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/core/ui/native_ui.hpp"

namespace ravu::ui::testing {

namespace async = platform::async;
namespace json = platform::json;

// The framework's window table as a set of live (label, generation) pairs.
class FakeFramework final : public WindowRuntime {
 public:
  void open(const owner::WindowOwner& owner) {
    std::lock_guard lock(mutex_);
    live_.insert({owner.label, owner.generation});
  }
  void remove(const owner::WindowOwner& owner) {
    std::lock_guard lock(mutex_);
    live_.erase({owner.label, owner.generation});
  }

  bool is_window_live(const owner::WindowOwner& owner) const override {
    std::lock_guard lock(mutex_);
    return owner.origin == owner::OwnerOrigin::window &&
           live_.contains({owner.label, owner.generation});
  }
  void hold_close(const owner::WindowOwner&, bool hold) override { held = hold; }

  // A command that runs until its token is cancelled.
  async::Task<platform::Result<json::Value>> invoke(owner::WindowOwner, std::string command,
                                                    json::Value,
                                                    async::CancelToken token) override {
    commands.push_back(command);
    tokens.push_back(token);
    co_await never_.notified();
    co_return json::Value(nullptr);
  }
  platform::Result<runtime::NativeChannel> open_native_channel(
      const owner::WindowOwner& owner) override {
    auto channel = channels->open_native(owner);
    if (!channel) return platform::fail("too many active channels");
    return std::move(*channel);
  }
  void close_native_channels(const owner::WindowOwner&) override { ++channel_closes; }

  bool held = false;
  int channel_closes = 0;
  std::vector<std::string> commands;
  std::vector<async::CancelToken> tokens;
  std::shared_ptr<runtime::ChannelTable> channels = std::make_shared<runtime::ChannelTable>();

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<std::string, std::uint64_t>> live_;
  async::Notify never_;
};

// Diagnostics that count what they are told; on when `on` is set.
class CountingDiagnostics final : public UiDiagnostics {
 public:
  bool enabled() const override { return on; }
  void record_view(std::string_view view, bool open) override {
    views.push_back(std::format("{}:{}", view, open ? "open" : "closed"));
  }
  void report_panic(std::string_view context, std::exception_ptr) override {
    panics.emplace_back(context);
  }
  std::shared_ptr<void> enter(int, std::string_view, std::uint64_t, std::uint64_t) override {
    return std::make_shared<int>(1);
  }
  void report_ui_hang() override { ++hangs; }

  bool on = false;
  int hangs = 0;
  std::vector<std::string> views;
  std::vector<std::string> panics;
};

// A runtime without worker threads, so that tests run its tasks when they choose to; the native
// UI runtime on it, with the batches of each window collected as parsed JSON.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    ui_ = std::make_unique<NativeUi>(NativeUi::Options{&runtime_, framework_, diagnostics_, {}});
  }

  // Runs every task that is ready until none is left.
  void settle() {
    runtime_.block_on([]() -> async::Task<void> {
      for (int i = 0; i < 200; ++i) co_await async::yield_now();
    }());
  }

  void register_view(const ViewDescriptor& view, ViewFactory factory) {
    auto done = ui_->register_views(
        [&](Views& views) { return views.add(view, std::move(factory)); }, std::nullopt);
    ASSERT_TRUE(done) << done.error().text();
  }

  // Creates the window in the framework and opens it; its batches go to `batches_`.
  std::expected<ViewHandle, ViewError> open(std::string_view view, owner::WindowOwner owner) {
    framework_->open(owner);
    return ui_->open(view, owner, [this](std::string text) {
      std::lock_guard lock(batches_mutex_);
      batches_.push_back(*json::parse(text));
    });
  }

  std::vector<json::Value> take_batches() {
    settle();
    std::lock_guard lock(batches_mutex_);
    return std::exchange(batches_, {});
  }

  void event(std::string text) {
    ui_->handle_event(std::move(text));
    settle();
  }

  // First, so that it hears every member, the UI runtime among them, until the last has gone.
  platform::LogCapture log_;
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  async::Runtime runtime_{{.name = "ui", .threads = 0, .clock = clock_}};
  std::shared_ptr<FakeFramework> framework_ = std::make_shared<FakeFramework>();
  std::shared_ptr<CountingDiagnostics> diagnostics_ = std::make_shared<CountingDiagnostics>();
  std::unique_ptr<NativeUi> ui_;

 private:
  std::mutex batches_mutex_;
  std::vector<json::Value> batches_;
};

// The operations of a batch.
inline const json::Array& ops(const json::Value& batch) { return batch.at("ops").as_array(); }

// The "op" names of a batch's operations, in order.
inline std::vector<std::string> op_names(const json::Value& batch) {
  std::vector<std::string> out;
  for (const auto& op : ops(batch)) out.emplace_back(op.at("op").as_string());
  return out;
}

inline json::Value json_of(std::string_view text) { return *json::parse(text); }

}  // namespace ravu::ui::testing
