/*
 * Changes and reads one window's input values, list rows and focus through a handle that can
 * outlive the window. A change finds the live window and takes the shared mutex, stores the new
 * state beside a note of what changed, and lets mark_for_flush decide whether a flush must be
 * scheduled. Nothing is sent to the host from here: list edits build up in the window's change
 * records, and a focus request waits in its focus book. The mutex is released before
 * schedule_flush is called. Calls that find no window do nothing, or give an empty result.
 */
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/src/log.hpp"
#include "ravu/core/ui/inputs.hpp"
#include "ravu/core/ui/rows.hpp"
#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/view.hpp"

namespace ravu::ui {

namespace json = platform::json;
namespace log = platform::log;

namespace {

// The window's state for a change through a handle, with the lock taken; null (after the
// debug record) when the window is gone.
WindowState* changing(Inner& shared, const owner::WindowOwner& owner,
                      std::unique_lock<std::mutex>& lock) {
  // This check runs before the shared mutex is taken, so the framework's own lock is not requested
  // while that mutex is held. The window can still close in between, which is why the lookup under
  // the mutex below may also come back null.
  if (!shared.framework->is_window_live(owner)) {
    log::debug(kTarget, "native view change dropped for a closed window generation",
               {{"window", owner.label}, {"generation", owner.generation}});
    return nullptr;
  }
  lock = std::unique_lock(shared.mutex);
  auto* window = shared.window(owner);
  if (window == nullptr) {
    log::debug(kTarget, "native view change dropped after its retained tree closed",
               {{"window", owner.label}, {"generation", owner.generation}});
  }
  // When the lookup failed this is null although `lock` is already held; the caller's lock object
  // releases it on return.
  return window;
}

bool known_input(const WindowState& window, std::size_t index) {
  if (index < window.view->inputs.size()) return true;
  log::error(kTarget, "unknown native view input", {{"input", index}, {"view", window.view->name}});
  return false;
}

// Before another change of list input `index`: rows put back as they were since the last flush
// are held aside again, so that the host, which is still to put them back, is sent what differs
// from them. `replaced` says the value is about to be replaced whole, so the rows need no copy.
void keep_restored(WindowState& window, std::size_t index, bool replaced) {
  if (index >= window.changes.size() || !window.changes[index].restored) return;
  window.changes[index].restored = false;
  auto& rows = window.values[index].as_array();
  // With `replaced` the stored array is moved from, so the caller has to assign a new value before
  // it unlocks. Without it the rows are copied, because the caller goes on to edit them in place.
  window.aside[index] = replaced ? std::move(rows) : rows;
}

// The same for a change of the rows of list input `index`; null (after the log) when the window
// is gone or the input holds no list.
WindowState* changing_list(Inner& shared, const owner::WindowOwner& owner,
                           std::unique_lock<std::mutex>& lock, std::size_t index) {
  auto* window = changing(shared, owner, lock);
  if (window == nullptr || !known_input(*window, index)) return nullptr;
  // The index is checked against values and changes as well as the view's inputs, since the
  // callers index all three without looking again.
  if (index >= window->values.size() || index >= window->changes.size() ||
      !window->values[index].is_array()) {
    log::error(kTarget, "native view input is not a list",
               {{"input", window->view->inputs[index].name}});
    return nullptr;
  }
  keep_restored(*window, index, false);
  return window;
}

// Notes the edits of the host that the value of input `index` set now takes in: of every row,
// or of the rows `keys` only.
void take_in_edits(WindowState& window, std::size_t index,
                   const std::set<std::string, std::less<>>* keys = nullptr) {
  // While an echo runs on another thread, this change may have been computed without that edit, so
  // for the echo's own key only the number from before it counts as taken in. A change made on the
  // echo's own thread takes in everything reported so far.
  const auto& running = window.running_echo;
  const bool elsewhere = running && running->thread != std::this_thread::get_id();
  for (auto& [key, numbers] : window.echo_sequences) {
    const auto& row = std::get<1>(key);
    // An edit that belongs to no row is passed over when the change covers only certain rows.
    if (keys != nullptr && (!row || !keys->contains(*row))) continue;
    if (!shows_input(*window.view, key, index)) continue;
    numbers.taken = elsewhere && running->key == key ? running->before : numbers.reported;
  }
}

// Whether the row with that key of list input `index` holds a toggle the person flipped that no
// update has settled.
bool flipped_in(const WindowState& window, std::size_t index, std::string_view key) {
  const auto& view = *window.view;
  return std::ranges::any_of(view.inputs[index].lists, [&](const ListBinding& binding) {
    return unsettled_row(templates_of(view.nodes, binding.node), window.echo_sequences, key);
  });
}

}  // namespace

// The owner carries the window's generation, so a handle kept after its window closed does not
// reach a later window with the same label.
ViewHandle::ViewHandle(owner::WindowOwner owner, std::shared_ptr<Inner> shared)
    : owner_(std::move(owner)), shared_(std::move(shared)) {}

void ViewHandle::set_input(std::size_t index, json::Value value) const {
  set_value(index, std::move(value), ListBase::shown);
}

void ViewHandle::set_value(std::size_t index, json::Value value, ListBase base) const {
  std::unique_lock<std::mutex> lock;
  auto* window = changing(*shared_, owner_, lock);
  if (window == nullptr || !known_input(*window, index)) return;
  // Canonical form comes first so that the comparison below is made with a stored value in the
  // same form.
  value = canonical_input(window->view->inputs[index], std::move(value));
  if (index >= window->changes.size() || index >= window->values.size()) {
    log::error(kTarget, "missing native view input state",
               {{"input", index}, {"view", window->view->name}});
    return;
  }
  // An echoed input goes out even when the new value equals the stored one; for the others an
  // equal value ends the call without a flush. This test has to stay ahead of keep_restored, which
  // moves the stored rows away.
  bool echoed = index < window->echoed.size() && window->echoed[index];
  if (value == window->values[index] && !echoed) return;
  keep_restored(*window, index, true);
  take_in_edits(*window, index);
  keep_sent(*window, index);
  window->values[index] = std::move(value);
  // A plain value after one set aside or put back before the flush keeps what the host is to
  // build from.
  auto& change = window->changes[index];
  // For example, a set_list with another base followed by a plain set_input before the flush ends
  // with the newest value and the first call's base.
  if (base == ListBase::shown && change.mark == Changed::Mark::value) base = change.base;
  change = {Changed::Mark::value, {}, base};
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
}

// Gives a copy taken under the mutex, or null when the window or the index does not exist. It
// includes changes that are not flushed yet.
json::Value ViewHandle::input(std::size_t index) const {
  std::lock_guard lock(shared_->mutex);
  auto* window = shared_->window(owner_);
  if (window == nullptr || index >= window->values.size()) return nullptr;
  return window->values[index];
}

void ViewHandle::set_list(std::size_t index, std::vector<json::Value> rows, ListBase base) const {
  set_value(index,
            json::Array(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end())),
            base);
}

bool ViewHandle::put_back_list(std::size_t index) const {
  std::unique_lock<std::mutex> lock;
  // changing_list has already run keep_restored here, so a second call before the flush finds the
  // rows aside again and puts back the same list.
  auto* window = changing_list(*shared_, owner_, lock, index);
  if (window == nullptr) return false;
  auto held = window->aside.find(index);
  if (held == window->aside.end()) return false;
  take_in_edits(*window, index);
  keep_sent(*window, index);
  window->values[index] = std::move(held->second);
  // The entry stays in the map but is emptied, and the change is marked as restored; a further
  // change before the flush relies on that mark to fill the entry again.
  held->second = {};
  window->changes[index] = {Changed::Mark::value, {}, ListBase::back, true};
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
  return true;
}

std::vector<json::Value> ViewHandle::list(std::size_t index) const {
  std::lock_guard lock(shared_->mutex);
  auto* window = shared_->window(owner_);
  if (window == nullptr || index >= window->view->inputs.size() || index >= window->values.size()) {
    return {};
  }
  // An input that holds no list gives an empty vector, the same as a missing window, so callers
  // cannot tell the two apart.
  auto* rows = window->values[index].if_array();
  if (rows == nullptr) return {};
  return {rows->begin(), rows->end()};
}

void ViewHandle::update_list(std::size_t index, std::string_view key_field,
                             std::vector<json::Value> rows) const {
  std::unique_lock<std::mutex> lock;
  auto* window = changing_list(*shared_, owner_, lock, index);
  if (window == nullptr) return;
  const auto& input = window->view->inputs[index];
  auto canonical = canonical_input(input, json::Array(std::make_move_iterator(rows.begin()),
                                                      std::make_move_iterator(rows.end())));
  // Patches are indexed by key so that one pass over the stored rows is enough. When two given
  // rows share a key, try_emplace keeps the first.
  std::unordered_map<std::string, json::Value> patches;
  if (auto* patched = canonical.if_array()) {
    for (auto& row : *patched) {
      auto key = row_key(row, key_field);
      if (!key) {
        log::error(kTarget, "native list row has no string key",
                   {{"input", input.name}, {"key", key_field}});
        continue;
      }
      patches.try_emplace(std::string(*key), std::move(row));
    }
  }
  auto& stored = window->values[index].as_array();
  std::set<std::size_t> changed;
  std::set<std::string, std::less<>> changed_keys;
  // Take stored rows a, b, c and patches for b and d: b is replaced and position 1 noted, then d
  // is left over and logged below. A matched patch is erased even if it changes nothing, so what
  // remains is exactly the keys that were not found. The pass ends early once no patch is left.
  for (std::size_t position = 0; position < stored.size() && !patches.empty(); ++position) {
    auto key = stored[position].is_object() ? row_key(stored[position], key_field) : std::nullopt;
    if (!key) continue;
    auto patch = patches.find(std::string(*key));
    if (patch == patches.end()) continue;
    // A row whose toggle the person flipped goes again as it is, to put the toggle back.
    if (patch->second != stored[position] || flipped_in(*window, index, *key)) {
      // The key is a view into the stored row, which the patch replaces.
      changed_keys.emplace(*key);
      // Called while the old row is still in place, before the patch is moved over it.
      keep_sent_row(*window, index, position);
      stored[position] = std::move(patch->second);
      changed.insert(position);
    }
    patches.erase(patch);
  }
  for (const auto& [key, row] : patches) {
    log::error(kTarget, "native list has no row with this key",
               {{"input", input.name}, {"key", key}});
  }
  if (changed.empty()) return;
  take_in_edits(*window, index, &changed_keys);
  // Positions add up across calls: rows {1} followed by {1, 3} leaves {1, 3}. A change already
  // marked as a whole value takes neither branch and stays as it is.
  auto& change = window->changes[index];
  if (change.mark == Changed::Mark::unchanged) {
    change = {Changed::Mark::rows, std::move(changed)};
  } else if (change.mark == Changed::Mark::rows || change.mark == Changed::Mark::appended) {
    // A row added since the last flush goes out whole, as it is now, in its insertion.
    change.rows.merge(changed);
  }
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
}

void ViewHandle::append_to_list(std::size_t index, std::vector<json::Value> rows) const {
  std::unique_lock<std::mutex> lock;
  auto* window = changing_list(*shared_, owner_, lock, index);
  if (window == nullptr) return;
  const auto& input = window->view->inputs[index];
  auto added = canonical_input(input, json::Array(std::make_move_iterator(rows.begin()),
                                                  std::make_move_iterator(rows.end())));
  auto* fresh = added.if_array();
  if (fresh == nullptr || fresh->empty()) return;
  const auto& stored = window->values[index].as_array();
  // An input can be bound to several lists with different key fields, so a new row has to be
  // unique under each binding. With a and b stored, appending b and c adds only c. A row without a
  // key passes this check.
  for (const auto& binding : input.lists) {
    // These keys are views into the stored rows, which is sound because the rows are not touched
    // until append_rows, after the set is gone.
    std::unordered_set<std::string_view> held;
    held.reserve(stored.size());
    for (const auto& row : stored) {
      if (auto key = row_key(row, binding.key)) held.insert(*key);
    }
    const auto taken = std::remove_if(fresh->begin(), fresh->end(), [&](const json::Value& row) {
      auto key = row_key(row, binding.key);
      if (!key || !held.contains(*key)) return false;
      log::error(kTarget, "duplicate native list row key; keeping first row",
                 {{"input", input.name}, {"key", *key}});
      return true;
    });
    fresh->erase(taken, fresh->end());
  }
  if (fresh->empty()) return;
  append_rows(*window, index, std::move(*fresh));
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
}

void ViewHandle::remove_from_list(std::size_t index, std::string_view key_field,
                                  const std::vector<std::string>& keys) const {
  std::unique_lock<std::mutex> lock;
  auto* window = changing_list(*shared_, owner_, lock, index);
  if (window == nullptr) return;
  const auto& input = window->view->inputs[index];
  // The set folds repeated keys, so a key asked for twice is logged at most once.
  std::set<std::string, std::less<>> wanted(keys.begin(), keys.end());
  std::set<std::string, std::less<>> found;
  for (const auto& row : window->values[index].as_array()) {
    auto key = row.is_object() ? row_key(row, key_field) : std::nullopt;
    if (key && wanted.contains(*key)) found.emplace(*key);
  }
  for (const auto& key : wanted) {
    if (!found.contains(key)) {
      log::error(kTarget, "native list has no row with this key",
                 {{"input", input.name}, {"key", key}});
    }
  }
  // Unknown keys do not stop the removal of the others; the call ends here only when none was
  // found.
  if (found.empty()) return;
  // When take_out_rows declines, the list is rebuilt without the found rows and marked as a whole
  // new value. Removing b from a, b, c then stores a, c. Rows that are no objects or have no key
  // are kept.
  if (!take_out_rows(*window, index, key_field, found)) {
    json::Array kept;
    for (const auto& row : window->values[index].as_array()) {
      auto key = row.is_object() ? row_key(row, key_field) : std::nullopt;
      if (!key || !found.contains(*key)) kept.push_back(row);
    }
    keep_sent(*window, index);
    window->values[index] = std::move(kept);
    window->changes[index] = {Changed::Mark::value, {}};
  }
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
}

void ViewHandle::focus(std::uint32_t node) const {
  json::Object request;
  request["op"] = "focus";
  request["node"] = node;
  queue_focus(std::move(request));
}

void ViewHandle::queue_focus(json::Object request) const {
  std::unique_lock<std::mutex> lock;
  auto* window = changing(*shared_, owner_, lock);
  if (window == nullptr) return;
  // Only one request can be pending, so a newer one replaces it. Clearing held_at makes the new
  // request start its own wait; with the old count, a move the person made earlier could end it at
  // once.
  window->focus.pending = std::move(request);
  window->focus.held_at.reset();
  bool schedule = mark_for_flush(*window);
  lock.unlock();
  if (schedule) schedule_flush(shared_, owner_);
}

void ViewHandle::focus_named(std::string_view name, std::optional<std::string_view> key,
                             bool reveal, std::optional<std::uint64_t> unless_moved) const {
  json::Object request;
  {
    // The block releases the mutex before queue_focus takes it again; std::mutex is not recursive,
    // so holding it across that call would deadlock. Only the node number leaves the block, and
    // queue_focus looks the window up afresh.
    std::unique_lock<std::mutex> lock;
    const auto* window = changing(*shared_, owner_, lock);
    if (window == nullptr) return;
    const auto* node = node_named(window->view->nodes, name);
    if (node == nullptr) {
      log::error(kTarget, "focus asked for an unknown node",
                 {{"name", name}, {"view", window->view->name}});
      return;
    }
    request["op"] = "focus";
    request["node"] = node->node;
  }
  // Optional members are written only when they say something. Key "r7", no reveal and a count of
  // 3 on node 12 give {"op": "focus", "node": 12, "key": "r7", "reveal": false, "moves": 3}; with
  // the key alone the last two are absent.
  if (key) request["key"] = *key;
  if (!reveal) request["reveal"] = false;
  if (unless_moved) request["moves"] = *unless_moved;
  queue_focus(std::move(request));
}

// The count can be handed to focus_named as `unless_moved`. A closed window gives 0, the same as
// one where the person has not moved the focus.
std::uint64_t ViewHandle::focus_moves() const {
  std::unique_lock<std::mutex> lock;
  const auto* window = changing(*shared_, owner_, lock);
  return window == nullptr ? 0 : window->focus.person_moves;
}

// Gives the node alone; for a control in a list row the row key is dropped, while focused_request
// keeps it.
std::optional<std::uint32_t> ViewHandle::focused() const {
  std::unique_lock<std::mutex> lock;
  const auto* window = changing(*shared_, owner_, lock);
  if (window == nullptr || !window->focus.focused) return std::nullopt;
  return window->focus.focused->node;
}

std::optional<json::Object> ViewHandle::focused_request() const {
  std::unique_lock<std::mutex> lock;
  const auto* window = changing(*shared_, owner_, lock);
  if (window == nullptr || !window->focus.focused) return std::nullopt;
  // Focus inside a dialog or popover gives no request; only a control of the window content does.
  // The result has the form that queue_focus takes.
  if (containing_overlay(window->view->nodes, window->focus.focused->node)) return std::nullopt;
  return window->focus.focused->operation();
}

}  // namespace ravu::ui
