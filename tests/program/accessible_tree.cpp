/*
 * Reads the running program's accessibility tree for the tests by running a Python script in a
 * process of its own and turning what it prints into C++ values. One-shot looks run the script to
 * its end through walker(), which parses its JSON; the Accessible records made from that feed the
 * helpers that return focus, names and conversation state. Watching goes through listening(),
 * which leaves the script running with its output in a file: shows_in_turn_after() then goes by
 * the exit code, while Watch reads the file again at each call. Trouble with the script is
 * recorded as a test failure where it is noticed, so callers get only an empty or false result.
 */
#include "tests/program/accessible_tree.hpp"

#include <csignal>
#include <format>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/child.hpp"

namespace zarno {

namespace {

// Runs the walker with the arguments; what it printed, or nothing, with a test failure, when it
// failed. What it says on its standard error follows its output when it fails, for the failure
// message, and so does what became of the program: a walk that finds no program may follow a
// crash. A walk that succeeds gives its output alone: the accessibility library warns now and
// then of an object that went while it was read (a window being built), and the walk is whole.
std::optional<json::Value> walker(Desktop& desktop, const std::vector<std::string>& arguments) {
  // The word after an sh -c script becomes $0, so the walker's path stands there and the arguments
  // appended below become "$@", whose quoting keeps a window or button name with spaces in one
  // piece.
  std::vector<std::string> command{"sh", "-c",
                                   R"(said=$(mktemp) && python3 "$0" "$@" 2>"$said"; status=$?
[ "$status" -eq 0 ] || cat "$said"; rm -f "$said"; exit "$status")",
                                   ZARNO_ACCESSIBLE_TREE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  if (desktop.run(command, &output) != 0) {
    ADD_FAILURE() << "the accessible tree could not be read: " << output << "\n"
                  << desktop.program_report();
    return std::nullopt;
  }
  auto parsed = json::parse(output);
  if (!parsed) {
    ADD_FAILURE() << "the accessible tree's walker printed no JSON: " << output;
    return std::nullopt;
  }
  return std::move(*parsed);
}

// Numbers are read as double and cast, which drops any fraction. Of the keys read here,
// key_shortcuts alone may be null, which becomes nullopt and so stays distinct from an empty
// string.
Accessible accessible(const json::Value& value) {
  const auto& object = value.as_object();
  return {.role = std::string(object.at("role").as_string()),
          .name = std::string(object.at("name").as_string()),
          .description = std::string(object.at("description").as_string()),
          .text = std::string(object.at("text").as_string()),
          .parent = static_cast<std::ptrdiff_t>(object.at("parent").to_number<double>()),
          .x = static_cast<int>(object.at("x").to_number<double>()),
          .y = static_cast<int>(object.at("y").to_number<double>()),
          .width = static_cast<int>(object.at("width").to_number<double>()),
          .height = static_cast<int>(object.at("height").to_number<double>()),
          .focusable = object.at("focusable").as_bool(),
          .focused = object.at("focused").as_bool(),
          .checked = object.at("checked").as_bool(),
          .selected = object.at("selected").as_bool(),
          .enabled = object.at("enabled").as_bool(),
          .has_popup = object.at("has_popup").as_bool(),
          .controls = static_cast<std::ptrdiff_t>(object.at("controls").to_number<double>()),
          .expandable = object.at("expandable").as_bool(),
          .expanded = object.at("expanded").as_bool(),
          .key_shortcuts =
              object.at("key_shortcuts").is_null()
                  ? std::nullopt
                  : std::optional<std::string>(std::string(object.at("key_shortcuts").as_string())),
          .weight = static_cast<int>(object.at("weight").to_number<double>()),
          .elided = object.at("elided").as_bool(),
          .drawn_width = static_cast<int>(object.at("drawn_width").to_number<double>())};
}

// The walk with the arguments, read.
std::vector<Accessible> walked(Desktop& desktop, const std::vector<std::string>& arguments) {
  const auto parsed = walker(desktop, arguments);
  // walker() has already recorded the failure, so none is added here.
  if (!parsed) return {};
  if (!parsed->is_array()) {
    ADD_FAILURE() << "the accessible tree is no JSON array: " << json::write(*parsed);
    return {};
  }
  std::vector<Accessible> tree;
  for (const auto& value : parsed->as_array()) tree.push_back(accessible(value));
  return tree;
}

}  // namespace

// The program's name comes first and the presses follow it; the options of the other walks go
// before the name.
std::vector<Accessible> accessible_tree(Desktop& desktop, const std::vector<std::string>& presses) {
  std::vector<std::string> arguments{"zarno"};
  arguments.insert(arguments.end(), presses.begin(), presses.end());
  return walked(desktop, arguments);
}

std::vector<Accessible> window_tree(Desktop& desktop, std::string_view window) {
  return walked(desktop, {"--window", std::string(window), "zarno"});
}

std::optional<Accessible> focused_object(Desktop& desktop) {
  const auto parsed = walker(desktop, {"--focus", "zarno"});
  // An answer that is no JSON object means that nothing has the focus and is no test failure. A
  // walk that failed returns the same nullopt, but has recorded its failure.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return accessible(*parsed);
}

bool shows_after(Desktop& desktop, const std::function<void()>& gesture, std::string_view name,
                 std::chrono::seconds limit) {
  return shows_in_turn_after(desktop, gesture, {std::string(name)}, limit);
}

std::string focused_text(Desktop& desktop) {
  const auto object = focused_object(desktop);
  // Empty also when the focused object itself holds no text, so this alone does not tell whether
  // anything has the focus.
  return object ? object->text : std::string();
}

namespace {

// Starts the walker with the arguments, writing to `said`, and waits until it says it listens or
// ends; nothing, with a test failure, when it did neither.
std::optional<platform::Child> listening(Desktop& desktop, std::vector<std::string> arguments,
                                         const std::filesystem::path& said) {
  arguments.insert(arguments.begin(), {"python3", ZARNO_ACCESSIBLE_TREE});
  auto watcher = platform::Child::start(
      arguments, {.environment = desktop.environment(),
                  .streams = {{.child = 1, .file = said}, {.child = 2, .ours = 1}}});
  if (!watcher) {
    ADD_FAILURE() << watcher.error().full();
    return std::nullopt;
  }
  // A file that cannot be read yet counts as no output, so the wait below simply goes on.
  const auto output = [&] { return platform::files::read(said).value_or(""); };
  // The wait also stops when the watcher ends, so that an early exit does not cost the whole
  // minute. Such an ended watcher is still returned, and the caller has to check its exit code or
  // running().
  if (!Desktop::wait_for([&] { return output().starts_with("watching\n") || !watcher->running(); },
                         std::chrono::seconds(60))) {
    ADD_FAILURE() << "the watcher did not start listening: " << output() << "\n"
                  << desktop.program_report();
    return std::nullopt;
  }
  return std::move(*watcher);
}

}  // namespace

bool shows_in_turn_after(Desktop& desktop, const std::function<void()>& gesture,
                         const std::vector<std::string>& names, std::chrono::seconds limit) {
  const auto said = desktop.home() / "shows.out";
  std::vector<std::string> arguments{"--shows"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  arguments.push_back(std::to_string(limit.count()));
  auto watcher = listening(desktop, std::move(arguments), said);
  if (!watcher) return false;
  // The gesture runs only once the watcher listens; done earlier, a brief notice could come and go
  // unheard. When the watcher could not be started, the gesture is not done at all.
  gesture();
  // 0: it came; 2: the time passed; anything else is the watcher's own fault.
  const auto status = watcher->wait(limit + std::chrono::seconds(30));
  // The wait above lasts 30 seconds past the limit, 70 for the default 40, so that the watcher can
  // report its own timeout as 2. No status even then becomes -1, which is reported as a failure.
  const int code = status ? platform::exit_code(*status) : -1;
  if (code != 0 && code != 2) {
    ADD_FAILURE() << "the watcher failed: " << platform::files::read(said).value_or("") << "\n"
                  << desktop.program_report();
  }
  // A timeout gives false without a test failure, leaving it to the caller to expect or refuse it.
  return code == 0;
}

Watch::Watch(Desktop& desktop, std::string words) {
  // Numbers the output files, watch-0.out, watch-1.out and so on, so that several watches on one
  // desktop do not share a file.
  static int made = 0;
  said_ = desktop.home() / std::format("watch-{}.out", made++);
  watcher_ = listening(desktop, {"--watch", std::move(words), "zarno"}, said_);
  // listening() hands back a watcher that has already ended too, so that case is caught here.
  if (watcher_ && !watcher_->running()) {
    ADD_FAILURE() << "the watcher stopped: " << platform::files::read(said_).value_or("");
  }
}

std::string Watch::seen() const {
  const auto output = platform::files::read(said_).value_or("");
  std::string seen;
  // For "watching\nseen: Sent\n" the prefix is found at 9, the words start at 15 and the newline
  // is at 19, which adds "Sent\n". A last line without its newline yet is taken as far as it goes.
  for (std::size_t at = output.find("seen: "); at != std::string::npos;
       at = output.find("seen: ", at)) {
    at += 6;
    const auto end = output.find('\n', at);
    seen += output.substr(at, end - at) + "\n";
  }
  return seen;
}

void Watch::mark() {
  const auto marks = [&] {
    const auto output = platform::files::read(said_).value_or("");
    std::size_t count = 0;
    // The search resumes one character on, not past the whole match, because marks in a row share
    // a newline: in "\nmark\nmark\n" the matches start at 0 and 5.
    for (auto at = output.find("\nmark\n"); at != std::string::npos;
         at = output.find("\nmark\n", at + 1)) {
      ++count;
    }
    return count;
  };
  // Counted before the signal: a quick answer counted in here would leave the wait below looking
  // for one mark more.
  const auto before = marks();
  if (!watcher_) return;
  watcher_->signal(SIGUSR1);
  if (!Desktop::wait_for([&] { return marks() > before; }, std::chrono::seconds(30))) {
    ADD_FAILURE() << "the watcher did not mark: " << platform::files::read(said_).value_or("");
  }
}

std::string focused(Desktop& desktop) {
  const auto object = focused_object(desktop);
  // Something focused without a name still gives "role: ", so an empty string does mean that no
  // focused object was read.
  return object ? std::format("{}: {}", object->role, object->name) : std::string();
}

std::string shown_texts(Desktop& desktop, std::string_view window) {
  std::string texts;
  for (const auto& object :
       window.empty() ? accessible_tree(desktop) : window_tree(desktop, window)) {
    // Each name ends in a newline and keeps its place in the tree, so a caller can look for
    // neighbours, as in "Message queued\nUndo\n". An object without a name leaves a bare newline.
    texts += object.name + "\n";
  }
  return texts;
}

// The service stops only after the program has quit, and before the launch, so that the new start
// finds it away. A failed ASSERT leaves only this function; callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void restart_offline(Desktop& desktop) {
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();
  desktop.stop_service();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("Offline: showing mail on this device");
  })) << shown_texts(desktop);
}

bool open_conversation(Desktop& desktop, int below) {
  if (!desktop.launch()) return false;
  desktop.settle();
  for (int row = 0; row < below; ++row) {
    desktop.keys("j");
    // Each j is let settle before the next key, so with `below` at 2 Return comes only after both
    // moves have been taken in.
    desktop.settle();
  }
  desktop.keys("Return");
  return Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); });
}

// Climbs the parent links until it meets `outer` or passes a window, whose parent is -1. With
// parents {-1, 0, 1}, 2 is within 0 by way of 1, but 0 is not within 2; an object counts as within
// itself. `inner` must be a real index of this same tree, so rule out find()'s "none" answer
// first.
bool within(const std::vector<Accessible>& tree, std::size_t inner, std::size_t outer) {
  for (auto at = static_cast<std::ptrdiff_t>(inner); at >= 0;
       at = tree[static_cast<std::size_t>(at)].parent) {
    if (static_cast<std::size_t>(at) == outer) return true;
  }
  return false;
}

// Role and name must both match exactly, and the first in tree order wins. Compare the result with
// tree.size() before indexing; for an empty tree, 0 already means none.
std::size_t find(const std::vector<Accessible>& tree, std::string_view role,
                 std::string_view name) {
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].role == role && tree[i].name == name) return i;
  }
  return tree.size();
}

}  // namespace zarno
