/*
 * Plays the desktop around a compose window, so that tests can drive the real view without a
 * screen. `ComposeDesk` launches an engine, builds the application state over it, registers the
 * view and installs window operations that record each call and open or close views. `fire` and
 * `post` send events in as JSON, while `input` and `body_value` read back what the view has set
 * through the handle of the view opened last. `Windows` and `Main` stand for the framework and the
 * main window, keeping what they were asked for under their own mutexes. Work runs on the
 * runtime's own thread, so tests wait with `eventually` for its effects.
 */
#include "tests/compose_view/desk.hpp"

#include <thread>

#include "platform/tests/support/results.hpp"
#include "src/compose_view/slots.hpp"
#include "src/engine/window_ops.hpp"

namespace zarno::compose_view::testing {

// Label and generation must both match, so a window opened again under the same label is not taken
// for the one before it.
bool Windows::is_window_live(const ravu::owner::WindowOwner& owner) const {
  std::lock_guard hold(live_mutex_);
  return live_.contains({owner.label, owner.generation});
}

void Windows::open(const ravu::owner::WindowOwner& owner) {
  std::lock_guard hold(live_mutex_);
  live_.insert({owner.label, owner.generation});
}

void Windows::remove(const ravu::owner::WindowOwner& owner) {
  std::lock_guard hold(live_mutex_);
  live_.erase({owner.label, owner.generation});
}

// Records every command, then answers "dialog:open" from `chosen` and everything else with null.
// The lock is held in two short stretches and never across the wait, so a test can read `commands`
// or add answers while a chooser stands open.
async::Task<Result<json::Value>> Windows::invoke(ravu::owner::WindowOwner, std::string command,
                                                 json::Value, async::CancelToken) {
  std::optional<async::oneshot::Receiver<bool>> open;
  {
    std::lock_guard hold(mutex);
    commands.push_back(command);
    // Taking the receiver out makes just this one call wait; a later "dialog:open" finds none and
    // answers at once, unless the test sets another.
    if (command == "dialog:open") open = std::exchange(chooser, std::nullopt);
  }
  // What is received is not looked at, so sending false lets the chooser go on just as true does.
  if (open) co_await open->receive();
  std::lock_guard hold(mutex);
  if (command != "dialog:open" || chosen.empty()) co_return json::Value(nullptr);
  auto answer = std::move(chosen.front());
  chosen.pop_front();
  // A string with this prefix becomes a failure that keeps its whole text. With "error: no
  // chooser" the caller's error also reads "error: no chooser", prefix included.
  if (answer.is_string() && answer.as_string().starts_with("error:")) {
    co_return fail(std::string(answer.as_string()));
  }
  co_return answer;
}

// `app_` has to stay declared before `application_`: members are initialized in that order, and
// the second is built from the first.
Main::Main(std::shared_ptr<app::App> app)
    : app_(std::move(app)), application_(std::make_unique<app::EngineApplication>(app_)) {}

// The glyph becomes a prefix of the text: "send" and "Done" are kept as "send: Done".
void Main::flash(std::string_view glyph, std::string text) {
  std::lock_guard hold(mutex);
  flashes.push_back(std::format("{}: {}", glyph, text));
}

void Main::undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                       std::function<async::Task<void>(bool run)> then) {
  {
    std::lock_guard hold(mutex);
    undos.push_back({id, std::move(text), std::string(glyph), std::move(then)});
  }
  // Called after the lock is released, so that the callback may take `mutex` itself; a
  // `std::mutex` locked twice by one thread is undefined behaviour.
  if (on_undo) on_undo();
}

void Main::delete_draft(std::string id, bool stored) {
  std::lock_guard hold(mutex);
  deleted.emplace_back(std::move(id), stored);
}

client::Client Main::client() const { return client::Client(nullptr, *application_); }

// The order matters: the router comes from the running engine, the view is registered with the
// application state, and the window operations, which use `ui_` and `windows_`, are installed
// last.
ComposeDesk::ComposeDesk() {
  engine_.emplace(must(engine::Engine::launch(dir_.path())));
  const auto& local = *engine_->handle();
  // A desktop without a hosted sign-in: every request goes to the embedded server.
  app_ = std::make_shared<app::App>(
      app::App::Parts{.router = local.router(), .hosted_base = "http://127.0.0.1:9"});
  main_ = std::make_shared<Main>(app_);
  app_->main_window.set(main_);
  ui_ = std::make_unique<ravu::ui::NativeUi>(ravu::ui::NativeUi::Options{&runtime_, windows_});
  auto registered = ui_->register_views(
      [&](ravu::ui::Views& views) {
        return register_view(views, app_, engine::RuntimeHandle(runtime_));
      },
      std::nullopt);
  // A non-fatal check, since the fatal assertions of GoogleTest return from the function and
  // cannot be used in a constructor.
  EXPECT_TRUE(registered) << registered.error().text();

  app::set_window_ops({.create = [this](ravu::config::WindowConfig entry) -> Result<void> {
                         {
                           std::lock_guard hold(mutex_);
                           calls_.push_back(std::format("create {} visible={} theme={}",
                                                        entry.label, entry.visible, entry.theme));
                         }
                         // Windows with other labels are recorded and reported as created, but get
                         // no view and no generation.
                         if (entry.label != "compose") return {};
                         const ravu::owner::WindowOwner owner{"compose", generation_ + 1};
                         {
                           std::lock_guard hold(mutex_);
                           // A window whose view is deferred holds the label just as a live one
                           // does. From generation 0 the first create makes 1; a second fails
                           // while 1 is live or deferred; once 1 is closed, the next create makes
                           // 2.
                           if (deferred_ || windows_->is_window_live({"compose", generation_})) {
                             return fail("a window has the label compose");
                           }
                           ++generation_;
                           // The create succeeds with its generation already taken, but the window
                           // is neither live nor has a view until `open_deferred_view`.
                           if (defer_views_) {
                             deferred_ = owner;
                             return {};
                           }
                         }
                         // Entered in the window table before its view opens, so a liveness
                         // question asked during the opening gets a yes. The lock is free by now,
                         // because `open_view_of` takes it again.
                         windows_->open(owner);
                         return open_view_of(owner);
                       },
                       .show = [this](std::string_view label) -> Result<void> {
                         std::lock_guard hold(mutex_);
                         calls_.push_back(std::format("show {}", label));
                         return {};
                       },
                       .focus = [this](std::string_view label) -> Result<void> {
                         std::lock_guard hold(mutex_);
                         calls_.push_back(std::format("focus {}", label));
                         return {};
                       },
                       .close = [this](std::string_view label) -> Result<void> {
                         {
                           std::lock_guard hold(mutex_);
                           calls_.push_back(std::format("close {}", label));
                         }
                         const ravu::owner::WindowOwner owner{std::string(label), generation_};
                         // Leaves the table first, so the label is free for a new window even
                         // while the view is still going.
                         windows_->remove(owner);
                         ui_->close(owner);
                         return {};
                       }});
}

ComposeDesk::~ComposeDesk() {
  // Tasks of the window may still be on their way out; they find a host with nothing left. A
  // call that reached this host before is let end first: it may still close its window in the
  // native UI, which goes next.
  const std::weak_ptr<const app::WindowOps> host = app::window_ops();
  auto nothing = [](std::string_view) -> Result<void> { return {}; };
  app::set_window_ops({.create = [](ravu::config::WindowConfig) -> Result<void> { return {}; },
                       .show = nothing,
                       .focus = nothing,
                       .close = nothing});
  // The old operations capture this fixture. The weak pointer expires when the last call holding
  // them lets go, and from then on none of them can reach `ui_`.
  EXPECT_TRUE(eventually([&] { return host.expired(); }));
  ui_.reset();
  // An undo window left standing holds the main window that holds it.
  {
    std::lock_guard hold(main_->mutex);
    main_->undos.clear();
  }
  engine_->stop();
}

// The caller must not hold `mutex_`. When opening fails, `handle_` keeps the view it had before.
Result<void> ComposeDesk::open_view_of(const ravu::owner::WindowOwner& owner) {
  auto handle = ui_->open("compose", owner, [](std::string) {});
  if (!handle) return fail(handle.error().text());
  std::lock_guard hold(mutex_);
  handle_ = *handle;
  return {};
}

void ComposeDesk::open_deferred_view() {
  std::optional<ravu::owner::WindowOwner> owner;
  {
    std::lock_guard hold(mutex_);
    // Emptied as it is taken, since a deferred owner left here would make every later create of a
    // compose window fail.
    owner = std::exchange(deferred_, std::nullopt);
  }
  ASSERT_TRUE(owner);
  windows_->open(*owner);
  must(open_view_of(*owner));
}

// Blocks until the open task has ended, including any saving of an earlier message that it waits
// for.
void ComposeDesk::open(compose::Message message) {
  run(compose_view::open(app_, std::move(message)));
}

// Measures real time, so advancing `clock_` does not shorten the limit. The condition is tried at
// least once, even with a limit of zero, and runs on the calling thread with no lock held, so it
// may take the locks it needs.
bool ComposeDesk::eventually(const std::function<bool()>& condition,
                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// An unknown node name fails the test, but returns only from this helper, so the test body goes
// on. A value or key not given is left out of the record instead of being sent as null.
void ComposeDesk::fire(std::string_view node, std::string_view event,
                       std::optional<json::Value> value, std::optional<std::string> key) {
  const auto* found = ravu::ui::node_named(Compose::descriptor().nodes, node);
  ASSERT_NE(found, nullptr) << node;
  json::Object record;
  record["window"] = "compose";
  record["generation"] = generation_;
  record["node"] = found->node;
  record["event"] = event;
  if (value) record["value"] = *value;
  // Counted up before use, so the first change carries 1. The count runs on across the windows of
  // one test and does not restart with a new one.
  if (key) record["key"] = *key;
  // The editable kinds number their changes, so that the runtime can tell its own echoes apart.
  if (event == "change") record["seq"] = ++sequence_;
  ui_->handle_event(json::write(json::Value(std::move(record))));
}

// Written as JSON twice: the body's change value is a string that itself holds JSON text, so the
// object {"text":"a"} travels as the string "{\"text\":\"a\"}".
void ComposeDesk::post(const json::Value& posted) {
  fire("body", "change", json::Value(std::string_view(json::write(posted))));
}

// Gives "null" before any view has opened. Closing a window does not clear the handle, so it goes
// on naming the view opened last.
std::string ComposeDesk::input(ravu::ui::InputSlot slot) const {
  std::lock_guard hold(mutex_);
  return handle_ ? json::write(handle_->input(slot.index)) : "null";
}

// Undoes the inner JSON writing of the body's input. Null stands for no view yet, an input that is
// not a string, or an empty one, so callers check for an object before they look up a member.
json::Value ComposeDesk::body_value() const {
  std::lock_guard hold(mutex_);
  if (!handle_) return nullptr;
  const auto value = handle_->input(input::body.index);
  if (!value.is_string() || value.as_string().empty()) return nullptr;
  return *json::parse(value.as_string());
}

std::vector<server::bucket::Draft> ComposeDesk::drafts() {
  // The client's error is turned into the common `Error` by its text, for `must` to handle.
  return must(
      run(main_->client().drafts()).transform_error([](const auto& e) { return Error(e.text()); }));
}

std::vector<std::string> ComposeDesk::host_calls() {
  std::lock_guard hold(mutex_);
  return calls_;
}

// The fields are filled in after `blank` has made the message, so it differs from an untouched one
// and closing its window stores a draft.
compose::Message ComposeDesk::written(std::string id) {
  auto message = compose::Message::blank({}, std::chrono::system_clock::now());
  message.id = std::move(id);
  message.to = "ada@example.com";
  message.subject = "Plans";
  message.body_html = "<p>Tomorrow at ten.</p>";
  message.body_text = "Tomorrow at ten.";
  return message;
}

}  // namespace zarno::compose_view::testing
