// The run routine's test application. Each scenario, named by the first argument, opens its
// windows through the run routine, acts on them from the GTK main loop, prints what it saw as
// "test: " lines on standard error and quits through the framework.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <format>
#include <functional>
#include <memory>
#include <mutex>
#include <print>
#include <string>
#include <string_view>
#include <thread>

#include <gdk/x11/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "platform/src/async/runtime.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/host/run.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/host/gtk_platform.hpp"

namespace {

using namespace ravu;
using namespace std::chrono_literals;

// The enumerator's underlying value comes back as the event's index, which the action handler in
// `keys` compares with std::to_underlying.
enum class Act : std::uint32_t { bump };
// The handler in `keys` writes this input by its bare number, 0, so the two must stay equal.
constexpr ui::InputSlot title_slot{0};

const ui::ViewDescriptor& counter_view() {
  using namespace ui::nodes;
  // Built once, on first use, and handed out by reference from then on. A view that does not build
  // ends the process here, before any window opens.
  static const ui::ViewDescriptor built = [] {
    auto view = ui::build_view("counter",
                               window(column(text(title_slot).id("title")),
                                      shortcut().prop("keys", "primary+k").on_press(Act::bump)),
                               {{"title", "nothing yet"}});
    if (!view) std::abort();
    return *view;
  }();
  return built;
}

// The GTK platform, counting the batches that reach it.
class CountingPlatform final : public host::NativePlatform {
 public:
  explicit CountingPlatform(std::shared_ptr<host::NativePlatform> inner)
      : inner_(std::move(inner)) {}
  // Atomic and public: the action handler takes a snapshot of it and the reporting tick later
  // subtracts that snapshot from the current value.
  std::atomic<int> batches = 0;

  bool load_application(std::string_view id) override { return inner_->load_application(id); }
  void run_application(const std::vector<std::string>& arguments) override {
    inner_->run_application(arguments);
  }
  void request_stop() override { inner_->request_stop(); }
  bool dispatch(std::move_only_function<void()> work) override {
    return inner_->dispatch(std::move(work));
  }
  bool run_on_main(std::move_only_function<void()> work) override {
    return inner_->run_on_main(std::move(work));
  }
  std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig& settings,
                                                       host::NativeIdCell id) override {
    return inner_->new_window_host(settings, std::move(id));
  }
  int create_web_window(const host::WebWindowParams& params) override {
    return inner_->create_web_window(params);
  }
  int create_native_window(const host::NativeWindowParams& params) override {
    return inner_->create_native_window(params);
  }
  void load_url(int window, const char* url) override { inner_->load_url(window, url); }
  void configure_tray_window(int window) override { inner_->configure_tray_window(window); }
  void evaluate_script(int window, const char* script) override {
    inner_->evaluate_script(window, script);
  }
  void apply_native_batch(int window, const char* batch) override {
    // Counted before forwarding, so a batch is in the total by the time the inner platform handles
    // it. The other overrides forward without counting.
    ++batches;
    inner_->apply_native_batch(window, batch);
  }
  int set_badge(std::int64_t count, bool visible) override {
    return inner_->set_badge(count, visible);
  }
  bool uses_12_hour_clock() override { return inner_->uses_12_hour_clock(); }
  void create_tray_icon(const char* id, int item_is_menu, const char* tooltip,
                        const char* icon) override {
    inner_->create_tray_icon(id, item_is_menu, tooltip, icon);
  }
  void set_tray_icon(const char* icon) override { inner_->set_tray_icon(icon); }
  void set_tray_menu(const char* menu) override { inner_->set_tray_menu(menu); }
  void set_tray_tooltip(const char* tooltip) override { inner_->set_tray_tooltip(tooltip); }
  void remove_tray_icon() override { inner_->remove_tray_icon(); }
  bool prefers_dark_theme() override { return inner_->prefers_dark_theme(); }
  void toggle_tray_window(int window) override { inner_->toggle_tray_window(window); }
  void show_context_menu(int window, std::uint64_t key, const char* menu) override {
    inner_->show_context_menu(window, key, menu);
  }

 private:
  std::shared_ptr<host::NativePlatform> inner_;
};

void say(std::string_view line) { std::println(stderr, "test: {}", line); }

// Calls `step` on the main loop every 50 ms until it answers false.
void every_tick(std::function<bool()> step) {
  // The function moves to the heap because the timer outlives this call; the destroy notify
  // deletes it once a step has answered false. Scenarios call this before host::run, so the first
  // tick comes only when that call turns the main loop.
  auto* owned = new std::function<bool()>(std::move(step));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))(); },
      owned, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

// Null while no host is installed. Ticks can come before the window is there, so callers treat
// null, or an id that is not positive, as "try again on the next tick".
host::WindowRef window_named(std::string_view label) {
  auto* host = host::installed_host();
  return host != nullptr ? host->window_for_label(label) : nullptr;
}

// The window labels here are the ones the scenarios open, and the "app:allow-" entries carry the
// names of the commands registered in `base_options`. A renamed window or command has to be
// changed in both places.
constexpr std::string_view capability = R"({
  "identifier": "test",
  "windows": ["main", "page"],
  "permissions": ["core:default", "event:default", "core:allow-native-view",
                  "app:allow-test_ping", "app:allow-test_stuck"]
})";

// A plug-in that says when it is torn down.
class NamedPlugin final : public plugin::Plugin {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::string_view version() const override { return plugin::framework_version; }
  void teardown() override { say(std::format("teardown {}", name_)); }

 private:
  std::string name_;
};

// Counts only the "test_ping" calls that bring no "answers"; the page's closing report leaves it
// alone.
std::atomic<int> pings = 0;
// Guards `reported_answers`, which the command handler writes and the last tick of `page` reads.
std::mutex reported_mutex;
std::string reported_answers;
std::atomic<int> actions = 0;

// The settings every scenario starts from; each adds its own windows, and its views or assets,
// before running.
host::RunOptions base_options() {
  host::RunOptions options;
  options.identifier = "org.zarno.RavuRunTest";
  options.capabilities = capability;
  options.register_commands =
      [](runtime::AppCommands& commands) -> std::expected<void, runtime::RegisterError> {
    auto ping = commands.register_sync(
        "test_ping",
        [](const json::Value& arguments) -> runtime::CommandResult {
          // A call with "answers" is the page's report: its value is kept as JSON text and the
          // call returns null without being counted. Any other call, such as one with empty
          // parameters, raises the count and returns it, so the first one gets 1.
          if (const auto* object = arguments.if_object()) {
            if (const auto* answers = object->if_contains("answers")) {
              std::scoped_lock lock(reported_mutex);
              reported_answers = json::write(*answers);
              return nullptr;
            }
          }
          return ++pings;
        },
        "void", "number");
    // The first failed registration is returned as it is, and the second command is then not
    // registered.
    if (!ping) return ping;
    return commands.register_sync(
        "test_stuck",
        [](const json::Value&) -> runtime::CommandResult {
          // Longer than the 40 second watchdog in `main`. A quit that waited for this handler
          // would therefore end with "watchdog expired" instead of passing slowly.
          std::this_thread::sleep_for(60s);
          return nullptr;
        },
        "void", "null");
  };
  return options;
}

// The GTK window of a native window once it is on the screen, or null.
GtkWindow* mapped_window(const host::HostedWindow& window) {
  GtkWindow* gtk_window = nullptr;
  // The id goes together with the owner's generation, and only the window pointer is asked for;
  // the other outputs are passed as null.
  if (!ravu_linux_native_ui_host(window.id(), window.owner.generation, &gtk_window, nullptr,
                                 nullptr, nullptr)) {
    return nullptr;
  }
  // A window that exists but is not mapped yet also gives null, so the caller tries again on a
  // later tick and does not send keys to a window that is not on the screen.
  return gtk_widget_get_mapped(GTK_WIDGET(gtk_window)) ? gtk_window : nullptr;
}

// Types the keys into the window on the X server, as a user would.
void press_keys(GtkWindow* window, std::string_view keys) {
  // Needs a realised window, since the surface exists only from then on; `mapped_window` ensures
  // that for the caller.
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Newer GTK 4 releases mark the X11 surface call as deprecated; the pair of macros silences the
  // warning for this call alone.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto command = std::format("xdotool windowfocus --sync {} key --clearmodifiers {}", xid, keys);
  // Started without waiting, because the main loop has to keep running to receive the focus change
  // and the key. If the tool does not start, no action follows, the scenario never reaches its
  // quit call and the watchdog ends it.
  if (!g_spawn_command_line_async(command.c_str(), nullptr)) say("xdotool could not start");
}

// The batch count as the latest action began; -1 until one has run.
std::atomic<int> batches_at_action = -1;

// A native window with a shortcut: a key press runs its action, whose change leaves in one batch;
// a launch URL is heard by a listener that comes after it.
int keys(std::shared_ptr<CountingPlatform> platform) {
  auto options = base_options();
  options.windows = {{.label = "main", .title = "Counter", .view = "counter"}};
  // Three plug-ins, each printing its own name on teardown, make the order of teardown visible in
  // the output.
  for (auto name : {"alpha", "beta", "gamma"}) {
    options.plugins.push_back(std::make_unique<NamedPlugin>(name));
  }
  options.register_views = [platform](ui::Views& views) -> std::expected<void, ui::ViewError> {
    return views.add(
        counter_view(), [platform](ui::ViewHandle handle, std::shared_ptr<ui::NativeWindow>) {
          return [handle,
                  platform](const ui::ActionEvent& event) -> std::expected<void, ui::EventError> {
            if (event.index == std::to_underlying(Act::bump)) {
              // Taken before the input changes, so the batch that carries this change counts as
              // one after the action. It is also stored before `actions` rises: a tick that sees
              // an action finds a valid snapshot.
              batches_at_action = platform->batches.load();
              // The first press sets the title to "pressed 1", the second to "pressed 2", so each
              // press is a real change of the input.
              handle.set_input(0, json::Value(std::format("pressed {}", ++actions)));
            }
            return {};
          };
        });
  };
  // Shared pointers, because the tick is a copied closure with constant captures: what it must
  // change between calls has to live outside it.
  auto urls = std::make_shared<std::atomic<int>>(0);
  auto pressed = std::make_shared<bool>(false);
  auto settle = std::make_shared<int>(0);
  every_tick([=] {
    auto window = window_named("main");
    if (!window || window->id() <= 0) return true;
    if (!*pressed) {
      auto* gtk_window = mapped_window(*window);
      if (gtk_window == nullptr) return true;
      auto emitter = host::event_emitter();
      // Registered in the branch that runs once, just before the key press, so each URL event is
      // heard by a single listener.
      emitter->listen("lifecycle:open-url", std::nullopt,
                      [urls](std::string_view, const json::Value& payload) {
                        ++*urls;
                        say(std::format("launch url {}", json::write(payload)));
                      });
      press_keys(gtk_window, "ctrl+k");
      *pressed = true;
      return true;
    }
    // `settle` moves only after an action has been seen, because the left side is tested first.
    // The tenth such tick goes on to report, roughly half a second later, which leaves time for
    // surplus batches to show up in the count.
    if (actions < 1 || ++*settle < 10) return true;
    say(std::format("actions {}", actions.load()));
    // The difference covers everything sent since the snapshot, so 1 means that the change left in
    // a single batch.
    say(std::format("batches after the action {}", platform->batches - batches_at_action));
    say(std::format("launch urls heard {}", urls->load()));
    host::request_quit();
    return false;
  });
  // Blocks until the tick above asks to quit; a failed run prints its error text and gives exit
  // code 1.
  auto outcome = host::run(std::move(options), platform);
  return outcome ? 0 : (std::println(stderr, "{}", outcome.error().text()), 1);
}

std::shared_ptr<async::Runtime>* stuck_driver = nullptr;

// A command handler that never ends while the application quits.
int stuck(std::shared_ptr<CountingPlatform> platform) {
  auto options = base_options();
  options.windows = {{.label = "main", .title = "Counter", .view = "counter"}};
  options.register_views = [](ui::Views& views) -> std::expected<void, ui::ViewError> {
    return views.add(counter_view(), [](ui::ViewHandle, std::shared_ptr<ui::NativeWindow>) {
      return [](const ui::ActionEvent&) -> std::expected<void, ui::EventError> { return {}; };
    });
  };
  // A runtime of the scenario's own drives the endless call, so the main loop stays free to run
  // the tick that quits.
  auto driver = std::make_shared<async::Runtime>(async::Runtime::Options{.name = "driver"});
  auto started = std::make_shared<bool>(false);
  every_tick([=] {
    auto window = window_named("main");
    if (!window || window->id() <= 0) return true;
    if (!*started) {
      auto* host = host::installed_host();
      // Invoked on behalf of the main window, with its owner and the host's security, and detached
      // because no result will ever be waited for.
      driver->spawn(host->runtime->invoke({window->owner, host->security}, "test_stuck", {}))
          .detach();
      *started = true;
      return true;
    }
    // Reached one tick after the call was spawned, which gives the handler about 50 ms to start
    // sleeping before the quit.
    say("quitting");
    host::request_quit();
    return false;
  });
  auto outcome = host::run(std::move(options), platform);
  // Its task never ends, so the runtime is never destroyed: it stays reachable to the end.
  stuck_driver = new std::shared_ptr<async::Runtime>(driver);
  return outcome ? 0 : (std::println(stderr, "{}", outcome.error().text()), 1);
}

// A page's IPC messages: the one without the window's token never reaches a command.
int page(std::shared_ptr<CountingPlatform> platform) {
  static constexpr std::string_view html = "<!doctype html><title>page</title><p>page</p>";
  static const asset::EmbeddedAsset assets[] = {{"index.html", html, "text/html"}};
  auto options = base_options();
  options.windows = {{.label = "page", .title = "Page"}};
  options.assets = assets;
  // Runs in the page and collects each text handed to __ravu_resolve in window.__answers, in order
  // of arrival, for the page to send back later.
  options.bridge_script =
      "window.__answers = [];"
      "window.__ravu_resolve = function (t) { window.__answers.push(t); };";
  auto ticks = std::make_shared<int>(0);
  every_tick([=] {
    auto window = window_named("page");
    if (!window || window->id() <= 0) return true;
    ++*ticks;
    // True on exactly one tick, about a second after the window has its id, so the script runs
    // once and the page has had time to load.
    if (*ticks == 20) {
      // Message 1 goes out without the token, message 2 with it. Half a second later message 3,
      // also signed, carries the answers collected so far; it takes the "answers" branch of
      // "test_ping".
      GtkEvaluateJavaScript(window->id(), R"(
        var post = function (message) {
          window.webkit.messageHandlers.__ravu__.postMessage(JSON.stringify(message));
        };
        var invoke = function (id) {
          return {type: "ravu_invoke", data: {id: id, cmd: "test_ping", params: {}}};
        };
        var signed = function (message) {
          message.__ravuIpcToken = window.__ravu_ipc_token;
          return message;
        };
        post(invoke(1));
        post(signed(invoke(2)));
        setTimeout(function () {
          var report = invoke(3);
          report.data.params = {answers: window.__answers};
          post(signed(report));
        }, 500);
      )");
    }
    // Tick 60 comes about two seconds after the script was started, well past the page's 500 ms
    // delay, so the report has had time to arrive.
    if (*ticks < 60) return true;
    // With message 1 refused and message 3 not counted, only message 2 adds to this, giving 1.
    say(std::format("pings {}", pings.load()));
    {
      std::scoped_lock lock(reported_mutex);
      say(std::format("answers {}", reported_answers));
    }
    host::request_quit();
    return false;
  });
  auto outcome = host::run(std::move(options), platform);
  return outcome ? 0 : (std::println(stderr, "{}", outcome.error().text()), 1);
}

}  // namespace

// Exit codes: 0 for a run that ended normally, 1 for one that returned an error, 2 for an unknown
// scenario and 3 from the watchdog.
int main(int argc, char** argv) {
  // A scenario that hangs must not hold its test: the process ends on its own.
  std::thread([] {
    std::this_thread::sleep_for(40s);
    say("watchdog expired");
    // Ends the process at once, without destructors or exit handlers, which could themselves wait
    // on whatever is hanging.
    std::_Exit(3);
  }).detach();
  auto platform = std::make_shared<CountingPlatform>(native::gtk_platform());
  // Without an argument the name is empty, matches no scenario and ends in exit code 2.
  std::string_view scenario = argc > 1 ? argv[1] : "";
  if (scenario == "keys") return keys(platform);
  if (scenario == "stuck") return stuck(platform);
  if (scenario == "page") return page(platform);
  say("unknown scenario");
  return 2;
}

// The leak checker of sanitised builds would print its count of the leaks it was told to pass
// over (tools/sanitizers) after the last line of the output, which the tests read.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
