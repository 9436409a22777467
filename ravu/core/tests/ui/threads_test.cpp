/*
 * Runs the view runtime on two worker threads while four writer threads change one input and send
 * host events for the same field. Batches arrive through a callback that stores them under a
 * mutex. Once the writers have ended, a last write marks the end of the stream, and the collected
 * batches are checked for order and for the final value.
 */
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "mail_view.hpp"

namespace ravu::ui::testing {
namespace {

// The runtime on worker threads, with window code changing inputs from threads of its own.
TEST(Threads, ChangesFromManyThreadsArriveInNumberedBatchesEndingWithTheLatestValues) {
  async::Runtime runtime({.name = "ui-threads", .threads = 2});
  auto framework = std::make_shared<FakeFramework>();
  NativeUi ui({&runtime, framework, nullptr, {}});
  ASSERT_TRUE(ui.register_views(
      [](Views& views) {
        return views.add(mail_view(), [](ViewHandle, std::shared_ptr<NativeWindow>) -> Dispatcher {
          return [](const ActionEvent&) -> std::expected<void, EventError> { return {}; };
        });
      },
      std::nullopt));
  owner::WindowOwner owner{"main", 1};
  framework->open(owner);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<json::Value> batches;
  auto handle = ui.open("mail", owner, [&](std::string text) {
    std::lock_guard lock(mutex);
    batches.push_back(*json::parse(text));
    arrived.notify_all();
  });
  ASSERT_TRUE(handle);

  std::vector<std::jthread> writers;
  writers.reserve(4);
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        handle->set_input(1, json::Value(std::format("{}-{}", t, i)));
        // Fires at 0, 50, 100 and 150, so sequence numbers 1, 51, 101 and 151 come from each
        // writer and compete with its own writes.
        if (i % 50 == 0) {
          ui.handle_event(std::format(
              R"({{"window":"main","generation":1,"node":3,"event":"change","value":"x","seq":{}}})",
              i + 1));
        }
      }
    });
  }
  // Destroying a jthread joins it, so "done" is written after the writers' last changes.
  writers.clear();
  handle->set_input(0, "done");

  // The lock is held to the end of the test, which also guards the reads below.
  std::unique_lock lock(mutex);
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] {
    return !batches.empty() && json::write(batches.back()).contains(R"("text":"done")");
  }));
  for (std::size_t i = 0; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i].at("batch"), i + 1);
  }
  // The host's last word on the draft is the value the runtime holds.
  json::Value last_draft;
  for (const auto& batch : batches) {
    for (const auto& op : ops(batch)) {
      if (op.at("op") == "set" && op.at("node") == 3) last_draft = op.at("props").at("text");
    }
  }
  EXPECT_EQ(last_draft, handle->input(1));
}

}  // namespace
}  // namespace ravu::ui::testing
