/*
 * Provides the fakes and the fixture that host tests run on. HostTest gives access to one
 * process-wide host whose platform is a FakePlatform, and that platform hands out a FakeWindowHost
 * for each window host asked of it. Most calls become a line of text in a calls list, scripts go
 * to a list of their own, and answers come from public fields that a test sets beforehand. SetUp
 * and TearDown reset the platform's record, so a test should read it before it ends.
 */
#pragma once

#include <deque>
#include <format>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/host/platform.hpp"
#include "ravu/core/runtime/child_process.hpp"

namespace ravu::host::testing {

// A window host that writes down what it is asked and answers from settable state.
class FakeWindowHost : public runtime::WindowHost {
 public:
  // One line per noted call, in order, with the name first and then the arguments, as in "set_size
  // 800 600". It is filled without a lock, so calls and reads must follow one another.
  std::vector<std::string> calls;
  // Answers for the is_ queries. The matching setters leave them alone: after maximize(),
  // is_maximized() is still false until the test sets the field.
  bool visible = false, minimized = false, maximized = false, fullscreen = false;
  bool decorated = true, on_display = true;
  // While empty, position() answers nullopt, as dimensions() does for size. Both queries are noted
  // even then.
  std::optional<std::pair<std::int32_t, std::int32_t>> where;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  runtime::Theme theme = runtime::Theme::system;

  // A fixed answer that is not noted, so a test comparing the whole calls list will not see this
  // query.
  bool initially_visible() override { return true; }
  void show() override { note("show"); }
  void hide() override { note("hide"); }
  void set_focus() override { note("set_focus"); }
  void set_menu_visible(bool on) override { note(std::format("set_menu_visible {}", on)); }
  bool is_menu_visible() override { return true; }
  void set_theme(runtime::Theme value) override {
    // Unlike the other setters this one keeps its value, so get_theme() answers what was last set.
    // The line shows the enum's number.
    theme = value;
    note(std::format("set_theme {}", static_cast<int>(value)));
  }
  runtime::Theme get_theme() override { return theme; }
  void open_devtools() override { note("open_devtools"); }
  void close_devtools() override { note("close_devtools"); }
  void toggle_devtools() override { note("toggle_devtools"); }
  void set_position(std::int32_t x, std::int32_t y) override {
    note(std::format("set_position {} {}", x, y));
  }
  void center() override { note("center"); }
  std::optional<std::pair<std::int32_t, std::int32_t>> position() override {
    note("position");
    return where;
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions() override {
    note("dimensions");
    return size;
  }
  // The comma runs note first and then yields the field, so the query is written down before it is
  // answered. The four queries below work the same way.
  bool is_minimized() override { return note("is_minimized"), minimized; }
  bool is_maximized() override { return note("is_maximized"), maximized; }
  bool is_fullscreen() override { return note("is_fullscreen"), fullscreen; }
  bool is_decorated() override { return note("is_decorated"), decorated; }
  bool is_visible() override { return note("is_visible"), visible; }
  void set_decorations(bool on) override { note(std::format("set_decorations {}", on)); }
  void set_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_size {} {}", w, h));
  }
  void maximize() override { note("maximize"); }
  void set_fullscreen(bool on) override { note(std::format("set_fullscreen {}", on)); }
  bool geometry_intersects_display(std::int32_t x, std::int32_t y, std::uint32_t w,
                                   std::uint32_t h) override {
    note(std::format("intersects {} {} {} {}", x, y, w, h));
    // The answer does not depend on the rectangle: a test clears on_display to play a window that
    // lies off every display.
    return on_display;
  }
  void set_title(std::string_view title) override { note(std::format("set_title {}", title)); }
  void close() override { note("close"); }
  // Not noted, unlike close(), so a "close" line in calls comes from a direct close and not from a
  // request.
  std::optional<bool> request_close() override { return std::nullopt; }
  void minimize() override { note("minimize"); }
  std::optional<bool> can_minimize() override { return true; }
  void unminimize() override { note("unminimize"); }
  void unmaximize() override { note("unmaximize"); }
  void set_always_on_top(bool on) override { note(std::format("set_always_on_top {}", on)); }
  bool is_always_on_top() override { return false; }
  void start_dragging() override { note("start_dragging"); }
  void set_min_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_min_size {} {}", w, h));
  }
  void set_max_size(std::uint32_t w, std::uint32_t h) override {
    note(std::format("set_max_size {} {}", w, h));
  }
  void set_parent(std::int32_t parent) override { note(std::format("set_parent {}", parent)); }
  void adopt_child_window(std::shared_ptr<process::Child> child) override {
    // The child must not be null, as its pid is read here. The fake keeps the pid's text and not
    // the child itself.
    note(std::format("adopt_child_window {}", child->pid()));
  }
  void release_child_window(std::int32_t pid) override {
    note(std::format("release_child_window {}", pid));
  }
  void show_when_ready(std::optional<std::uint32_t> timeout) override {
    // No timeout and a timeout of 0 both give "show_when_ready 0", so the line cannot tell them
    // apart.
    note(std::format("show_when_ready {}", timeout.value_or(0)));
  }

 private:
  void note(std::string call) { calls.push_back(std::move(call)); }
};

// The native host layer played by the tests: main-thread work runs at once on the caller, and
// every call is written down.
class FakePlatform : public NativePlatform {
 public:
  std::vector<std::string> calls;
  // Ids that the next window creations answer; afterwards windows get 100, 101, ...
  std::deque<int> next_ids;
  // Pairs of window id and script text. They are kept out of calls, so the order between a script
  // and another call is not recorded.
  std::vector<std::pair<int, std::string>> scripts;
  // In order of creation. reset() does not clear it, so hosts from earlier tests stay in front and
  // the newest is at the back.
  std::vector<std::shared_ptr<FakeWindowHost>> hosts;
  // What set_badge() returns, back to 0 at each reset.
  int badge_status = 0;

  bool load_application(std::string_view identifier) override {
    // load_url() also starts its line with "load", but follows it with a window id: "load 100
    // index.html" against "load some.app".
    note(std::format("load {}", identifier));
    return true;
  }
  void run_application(const std::vector<std::string>&) override { note("run"); }
  void request_stop() override { note("stop"); }
  bool dispatch(std::move_only_function<void()> work) override {
    // Run without holding mutex_, because the work may call back into this platform and the mutex
    // is not recursive. The work has finished by the time true is returned.
    work();
    return true;
  }
  bool run_on_main(std::move_only_function<void()> work) override {
    work();
    return true;
  }
  std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig&,
                                                       NativeIdCell) override {
    std::scoped_lock lock(mutex_);
    // The shared pointer is copied for the caller while the lock is still held, so the test and
    // the host use the same fake window.
    return hosts.emplace_back(std::make_shared<FakeWindowHost>());
  }
  int create_web_window(const WebWindowParams& params) override {
    // note() and next_id() each take the lock themselves, so this method must not hold it around
    // them.
    note(std::format("web {} shown={}", params.title, params.shown_at_once));
    return next_id();
  }
  int create_native_window(const NativeWindowParams& params) override {
    note(std::format("native {}", params.title));
    return next_id();
  }
  void load_url(int window, const char* url) override {
    note(std::format("load {} {}", window, url));
  }
  void configure_tray_window(int window) override { note(std::format("tray {}", window)); }
  void evaluate_script(int window, const char* script) override {
    std::scoped_lock lock(mutex_);
    // The text is copied up to its first NUL, so the caller's buffer need not outlive the call.
    scripts.emplace_back(window, script);
  }
  void apply_native_batch(int window, const char* batch) override {
    note(std::format("batch {} {}", window, batch));
  }
  int set_badge(std::int64_t count, bool visible) override {
    note(std::format("badge {} {}", count, visible));
    return badge_status;
  }
  bool uses_12_hour_clock() override { return false; }
  void create_tray_icon(const char* id, int item_is_menu, const char* tooltip,
                        const char* icon) override {
    note(std::format("tray create {} {} {} {}", id, item_is_menu, tooltip,
                     icon != nullptr ? icon : "(none)"));
  }
  // The quotes make an empty icon visible: it is written as tray icon ''.
  void set_tray_icon(const char* icon) override { note(std::format("tray icon '{}'", icon)); }
  void set_tray_menu(const char* menu) override { note(std::format("tray menu {}", menu)); }
  void set_tray_tooltip(const char* tooltip) override {
    note(std::format("tray tooltip {}", tooltip));
  }
  void remove_tray_icon() override { note("tray remove"); }
  bool prefers_dark_theme() override { return dark; }
  void toggle_tray_window(int window) override { note(std::format("tray toggle {}", window)); }
  void show_context_menu(int window, std::uint64_t key, const char* menu) override {
    note(std::format("context menu {} {} {}", window, key, menu));
  }
  // Answers prefers_dark_theme(). reset() leaves it as it is, so a test that sets it has to set it
  // back.
  bool dark = false;

  // Clears what a test wrote or queued, but not hosts, dark or next_window_.
  void reset() {
    std::scoped_lock lock(mutex_);
    calls.clear();
    next_ids.clear();
    scripts.clear();
    badge_status = 0;
  }

 private:
  void note(std::string call) {
    std::scoped_lock lock(mutex_);
    calls.push_back(std::move(call));
  }
  int next_id() {
    std::scoped_lock lock(mutex_);
    // Queued ids go first and do not use up the counter: with next_ids holding 0 in a new
    // platform, three creations answer 0, 100 and 101.
    if (next_ids.empty()) return next_window_++;
    int id = next_ids.front();
    next_ids.pop_front();
    return id;
  }

  std::mutex mutex_;
  // Never set back, so ids go on rising from test to test on a shared platform. Compare with the
  // window's own id() instead of expecting 100.
  int next_window_ = 100;
};

// The process's installed host over a FakePlatform, made once: its runtime lets every window
// call every command. Each test starts with no window and a clean platform record.
class HostTest : public ::testing::Test {
 protected:
  // A derived fixture with its own SetUp or TearDown must call these too, or windows and notes
  // carry over into the next test.
  void SetUp() override;
  void TearDown() override;

  // Records a window as start-up does and appends it to the host's list.
  WindowRef record(config::WindowConfig entry);

  // These return the same objects in every test of the process, built on first use.
  Host& host();
  FakePlatform& platform();
  async::Runtime& executor();
  // Runs the command as the owner's page would and waits for its answer.
  runtime::CommandResult call(const std::optional<owner::WindowOwner>& caller, std::string command,
                              json::Value arguments);
};

}  // namespace ravu::host::testing
