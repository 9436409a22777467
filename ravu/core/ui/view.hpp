#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/framework.hpp"
#include "ravu/core/ui/rows.hpp"
#include "ravu/core/ui/view_error.hpp"

namespace ravu::ui {

struct Inner;

// What window code changes its window's inputs through. It names one opening of one window:
// after that window closes (or its label opens again) reads give null and changes are dropped.
// Cheap to copy; any thread that does not hold the runtime's lock may call it.
class ViewHandle {
 public:
  ViewHandle(owner::WindowOwner owner, std::shared_ptr<Inner> shared);

  const owner::WindowOwner& owner() const { return owner_; }

  // Stores the input's value (in canonical form) and arranges for what depends on it to reach
  // the host; a value equal to the current one changes nothing unless the host edited it.
  void set_input(std::size_t index, platform::json::Value value) const;
  // The input's current value; null when the window is gone or the index is out of range.
  platform::json::Value input(std::size_t index) const;

  // Replaces the rows of a list input; the host's lists follow by key, from the rows they show
  // or, as `base` asks, from none, the rows they show set aside, or from the rows they set aside,
  // put back (see `ListBase`).
  void set_list(std::size_t index, std::vector<platform::json::Value> rows,
                ListBase base = ListBase::shown) const;
  // Puts back the rows that the host holds aside for a list input as they were when set aside,
  // without the rows being given, compared or sent again: the host shows them in place of those
  // it shows. False, changing nothing, when the host holds none aside for it; the caller then
  // gives the rows with `set_list` and `ListBase::back`.
  bool put_back_list(std::size_t index) const;
  // The stored rows of a list input, with changes not yet sent.
  std::vector<platform::json::Value> list(std::size_t index) const;
  // Replaces stored rows in place by their key; rows with unknown keys are dropped and logged.
  void update_list(std::size_t index, std::string_view key_field,
                   std::vector<platform::json::Value> rows) const;
  // Puts rows at the end of a list input, the others staying as they are; the host is told of
  // the new rows alone, without the list being compared. Rows whose key the list holds already
  // are dropped and logged.
  void append_to_list(std::size_t index, std::vector<platform::json::Value> rows) const;
  // Takes the stored rows with these keys out of a list input, the others keeping their order;
  // the host is told of the removals alone, without the list being compared. Unknown keys are
  // logged.
  void remove_from_list(std::size_t index, std::string_view key_field,
                        const std::vector<std::string>& keys) const;

  // Asks for keyboard focus on a node outside list rows.
  void focus(std::uint32_t node) const;
  // Replaces the pending focus request with this "focus" operation: {"node"} with "key", the row
  // of a node inside list rows, or, for a list itself, with "row", the key of the row that takes
  // the focus.
  void queue_focus(platform::json::Object request) const;
  // Asks for keyboard focus on the node of that name in the window's view, in the row of `key`
  // when it lies inside list rows; a name the view lacks asks for nothing. Unless `reveal`, the
  // views that scroll around the node stay where they are rather than bringing it into sight.
  // With `unless_moved`, a value of `focus_moves`, the focus goes there only if the person has
  // not moved it since that value was read.
  void focus_named(std::string_view name, std::optional<std::string_view> key = std::nullopt,
                   bool reveal = true,
                   std::optional<std::uint64_t> unless_moved = std::nullopt) const;
  // How often the person has moved the keyboard focus with a key or the pointer, as far as the
  // host has told; 0 when the window is gone.
  std::uint64_t focus_moves() const;
  // The node that has the keyboard focus, as the host last reported it; none when no node of
  // the window has it or the window is gone.
  std::optional<std::uint32_t> focused() const;
  // The "focus" operation that gives the keyboard back to the node that has it now, in its row
  // when it has one; none when no node has it or it lies in a dialog or popover, which will have
  // closed by the time it is asked for.
  std::optional<platform::json::Object> focused_request() const;

 private:
  friend class NativeWindow;
  void set_value(std::size_t index, platform::json::Value value, ListBase base) const;

  owner::WindowOwner owner_;
  std::shared_ptr<Inner> shared_;
};

// Holds back a window's flushes while it lives; releasing the last hold flushes once if a flush
// was held back. Made by NativeWindow::batch; not copyable.
class BatchHold {
 public:
  BatchHold(owner::WindowOwner owner, std::shared_ptr<Inner> shared);
  BatchHold(const BatchHold&) = delete;
  BatchHold& operator=(const BatchHold&) = delete;
  ~BatchHold();

 private:
  owner::WindowOwner owner_;
  std::shared_ptr<Inner> shared_;
  bool held_ = false;
};

// The services a window's code uses beside its inputs: batches, commands, channels and its
// close. Cheap to copy; it never keeps the window's state alive; any thread may call it.
class NativeWindow {
 public:
  NativeWindow(owner::WindowOwner owner, std::shared_ptr<Inner> shared);

  const owner::WindowOwner& owner() const { return owner_; }

  // Runs `body` with the window's flushes held, so that all its changes reach the host in one
  // batch (or in the batch of an outer hold).
  template <class Body>
  decltype(auto) batch(Body&& body) const {
    BatchHold hold(owner_, shared_);
    return std::forward<Body>(body)();
  }

  // Runs a framework command for the window; fails with "Window closed" when the window goes
  // before or while the command runs.
  platform::async::Task<platform::Result<platform::json::Value>> invoke(
      std::string command, platform::json::Value arguments) const;

  // Opens a channel owned by the window, closed with it.
  platform::Result<runtime::NativeChannel> channel() const;

  // Holds (or releases) the window's close.
  void hold_close(bool hold) const;

  // Completes with true when the user asks to close the window (a request made while nobody
  // waited completes the next wait at once), and with false when the window's state is removed,
  // at once for a window without state: a closed window never reports a close request.
  platform::async::Task<bool> close_requested() const;

  // Completes when the window's state is removed; at once when it is gone already.
  platform::async::Task<void> closed() const;

  // Whether the window still lives and takes new work: false from the moment it, or the
  // framework, starts closing, which comes a little before closed() completes.
  bool live() const;

  // The window's current size class, or none.
  std::optional<std::string> size_class() const;

  // Called while an action of this window runs: the keys typed after the key that fired it go to
  // the window `label` once that window has the keyboard, to its focused control, instead of
  // back to this window. For an action that opens another window, whose field the keys that
  // follow belong to. Without a key that fired the action, nothing is passed on.
  void pass_held_keys(std::string label) const;

 private:
  owner::WindowOwner owner_;
  std::shared_ptr<Inner> shared_;
};

// Builds a new window's controller when a window of a view opens, and gives the dispatcher of
// its actions. Runs without the runtime's lock.
using ViewFactory = std::function<Dispatcher(ViewHandle, std::shared_ptr<NativeWindow>)>;

// The registry builder handed to the application's registration function at start-up.
class Views {
 public:
  Views(std::shared_ptr<Inner> shared, std::optional<std::vector<std::string>> configured);

  // Registers a view under its descriptor's name. The descriptor must outlive the runtime.
  std::expected<void, ViewError> add(const ViewDescriptor& descriptor, ViewFactory factory);

  // Registers a view type: `View::descriptor()` gives its descriptor and
  // `View::dispatch(actions, handle, event)` runs the handler of an action; `make` builds the
  // window's action interface (a std::shared_ptr) from its handle and window.
  template <class View, class Make>
  std::expected<void, ViewError> add(Make make) {
    return add(View::descriptor(),
               [make = std::move(make)](ViewHandle handle,
                                        std::shared_ptr<NativeWindow> window) -> Dispatcher {
                 auto actions = make(handle, std::move(window));
                 return [actions, handle](const ActionEvent& event) {
                   return View::dispatch(*actions, handle, event);
                 };
               });
  }

 private:
  std::shared_ptr<Inner> shared_;
  std::optional<std::vector<std::string>> configured_;
};

}  // namespace ravu::ui
