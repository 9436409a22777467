#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "ravu/core/runtime/child_process.hpp"
#include "ravu/core/runtime/plugin_channel.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/runtime/window_host.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::runtime {

// What a failed registration shows in a test.
inline std::string describe(RegisterError error) { return std::string(text(error)); }
inline std::string describe(ChannelError error) { return std::string(text(error)); }
inline std::string describe(PayloadError error) { return std::string(text(error)); }

}  // namespace ravu::runtime

namespace ravu::runtime::testing {

// A window host that writes down each operation it is asked for.
class RecordingHost : public WindowHost {
 public:
  std::vector<std::string> calls;

  bool initially_visible() override { return note("initially_visible"), true; }
  void show() override { note("show"); }
  void hide() override { note("hide"); }
  void set_focus() override { note("set_focus"); }
  void set_menu_visible(bool visible) override {
    note(std::format("set_menu_visible {}", visible));
  }
  bool is_menu_visible() override { return note("is_menu_visible"), true; }
  void set_theme(Theme theme) override { note(std::format("set_theme {}", int(theme))); }
  Theme get_theme() override { return note("get_theme"), Theme::system; }
  void open_devtools() override { note("open_devtools"); }
  void close_devtools() override { note("close_devtools"); }
  void toggle_devtools() override { note("toggle_devtools"); }
  void set_position(std::int32_t x, std::int32_t y) override {
    note(std::format("set_position {} {}", x, y));
  }
  void center() override { note("center"); }
  std::optional<std::pair<std::int32_t, std::int32_t>> position() override {
    return note("position"), std::nullopt;
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions() override {
    return note("dimensions"), std::nullopt;
  }
  bool is_minimized() override { return note("is_minimized"), false; }
  bool is_maximized() override { return note("is_maximized"), false; }
  bool is_fullscreen() override { return note("is_fullscreen"), false; }
  bool is_decorated() override { return note("is_decorated"), true; }
  bool is_visible() override { return note("is_visible"), true; }
  void set_decorations(bool on) override { note(std::format("set_decorations {}", on)); }
  void set_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_size {} {}", w, h));
  }
  void maximize() override { note("maximize"); }
  void set_fullscreen(bool on) override { note(std::format("set_fullscreen {}", on)); }
  bool geometry_intersects_display(std::int32_t, std::int32_t, std::uint32_t,
                                   std::uint32_t) override {
    return note("geometry_intersects_display"), true;
  }
  void set_title(std::string_view title) override { note(std::format("set_title {}", title)); }
  void close() override { note("close"); }
  std::optional<bool> request_close() override { return note("request_close"), std::nullopt; }
  void minimize() override { note("minimize"); }
  std::optional<bool> can_minimize() override { return note("can_minimize"), true; }
  void unminimize() override { note("unminimize"); }
  void unmaximize() override { note("unmaximize"); }
  void set_always_on_top(bool on) override { note(std::format("set_always_on_top {}", on)); }
  bool is_always_on_top() override { return note("is_always_on_top"), false; }
  void start_dragging() override { note("start_dragging"); }
  void set_min_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_min_size {} {}", w, h));
  }
  void set_max_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_max_size {} {}", w, h));
  }
  void set_parent(std::int32_t parent) override { note(std::format("set_parent {}", parent)); }
  void adopt_child_window(std::shared_ptr<process::Child> child) override {
    note(std::format("adopt_child_window {}", child->pid()));
  }
  void release_child_window(std::int32_t pid) override {
    note(std::format("release_child_window {}", pid));
  }
  void show_when_ready(std::optional<std::uint32_t>) override { note("show_when_ready"); }

 private:
  void note(std::string call) {
    std::scoped_lock lock(mutex_);
    calls.push_back(std::move(call));
  }
  std::mutex mutex_;
};

// A command runtime on a single-threaded executor with a clock that only the test moves, whose
// deliveries the test reads back. Tasks run while the test is inside `run` or `settle`.
class Harness {
 public:
  explicit Harness(RuntimeLimits limits = {});

  std::shared_ptr<async::ManualClock> clock = std::make_shared<async::ManualClock>();
  async::Runtime executor{{.name = "ravu-test", .threads = 0, .clock = clock}};
  std::shared_ptr<security::SecurityManager> security;
  std::optional<HostSender> sender;
  std::optional<async::queue::Receiver<HostDelivery>> receiver;
  std::unique_ptr<Runtime> runtime;

  template <class T>
  T run(async::Task<T> task) {
    return executor.block_on(std::move(task));
  }
  // Lets every runnable task go as far as it can.
  void settle();

  SecurityContext page(const WindowOwner& owner) const { return {owner, security}; }
  SecurityContext windowless() const { return {std::nullopt, security}; }
  void dispatch(const WindowOwner& owner, std::uint64_t id, std::string cmd,
                json::Value params = {});

  // What reached the delivery channel since the last call, in order.
  std::vector<HostDelivery> take();
  std::vector<ipc::Response> responses();
  // Waits, by letting the tasks run, until `count` responses have come (work handed to the
  // blocking pool finishes on threads of its own).
  std::vector<ipc::Response> responses(std::size_t count);
  // The scripts only, for tests that look at page deliveries.
  std::vector<std::string> scripts();
  // A response as its page reads it.
  static std::string text(const ipc::Response& response);
};

// The params object {key: value}.
json::Value params(std::string_view key, json::Value value);

}  // namespace ravu::runtime::testing
