/*
 * Runs the windows of native views: opens and closes them, queues host events for one worker, and
 * sends each window JSON batches through its own queue. Changes mark inputs in WindowState;
 * mark_for_flush and schedule_flush lead to flush, which turns the marks into operations and emits
 * them. To avoid storing lists twice, sent_is_value says that the value doubles as what the host
 * holds, while sent_rows, sent_removed and sent_size record the differences. Code that changes a
 * value must record these first. The mutex in Inner guards the windows.
 */
#include "ravu/core/ui/native_ui.hpp"

#include <algorithm>
#include <chrono>

#include "platform/src/async/time.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "ravu/core/ui/inputs.hpp"
#include "ravu/core/ui/recorder_diagnostics.hpp"
#include "ravu/core/ui/rows.hpp"
#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace async = platform::async;
namespace json = platform::json;
namespace log = platform::log;

namespace {

// Holds the state weakly, and strongly only while one event is handled, so a waiting worker does
// not keep the state alive. It ends when the queue closes or the state is gone.
async::Task<void> event_worker(std::weak_ptr<Inner> weak,
                               async::queue::Receiver<UiMessage> events) {
  while (auto text = co_await events.recv()) {
    auto shared = weak.lock();
    if (!shared) co_return;
    process_event(shared, *text);
  }
}

async::Task<void> batch_task(async::queue::Receiver<std::string> batches,
                             std::function<void(std::string)> apply) {
  while (auto text = co_await batches.recv()) apply(std::move(*text));
}

// Takes both arguments by value, since the task is detached and may run after the caller has
// returned.
async::Task<void> flush_task(std::shared_ptr<Inner> shared, owner::WindowOwner owner) {
  flush(shared, owner);
  co_return;
}

// Reports a hang unless the task has been cancelled by the time the sleep ends.
async::Task<void> hang_watch(async::Clock::Instant deadline,
                             std::shared_ptr<UiDiagnostics> diagnostics) {
  co_await async::sleep_until(deadline);
  // A watch that first runs after its deadline does not sleep, so it would miss an abort that
  // came before it started.
  if (async::current_token().cancelled()) co_return;
  diagnostics->report_ui_hang();
}

// The longest list the window holds, for the batch's diagnostics.
std::size_t largest_list(const WindowState& window) {
  std::size_t largest = 0;
  // Stops at the shorter of the two vectors; an input that no list shows does not count, however
  // long it is.
  for (std::size_t i = 0; i < window.view->inputs.size() && i < window.values.size(); ++i) {
    if (window.view->inputs[i].lists.empty()) continue;
    if (auto* rows = window.values[i].if_array()) largest = std::max(largest, rows->size());
  }
  return largest;
}

// The JSON array that follows `prefix` at the start of `text`, found without reading the rest
// (a batch may be long, and this runs on the host's main thread); empty when there is none.
std::string_view leading_array(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix) || text.size() == prefix.size() || text[prefix.size()] != '[') {
    return {};
  }
  // Brackets are counted only outside strings: in {"diagnostics":["a]",2,5],"window":"w"} the
  // bracket inside "a]" is passed over and the result is ["a]",2,5].
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = prefix.size(); at < text.size(); ++at) {
    char c = text[at];
    if (in_string) {
      // The character after a backslash is skipped too, so an escaped quote does not end the
      // string.
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return text.substr(prefix.size(), at + 1 - prefix.size());
    }
  }
  return {};
}

WindowState new_window(const ViewDescriptor& view) {
  WindowState window;
  window.view = &view;
  for (const auto& input : view.inputs) {
    window.values.push_back(canonical_input(input, input.initial));
  }
  // Sizes the per-input vectors by the number of values, so it must come after the values are
  // filled in.
  all_values_sent(window);
  window.changes.resize(view.inputs.size());
  window.echoed.resize(view.inputs.size(), false);
  window.signals = std::make_shared<WindowSignals>();
  return window;
}

}  // namespace

NativeUi::NativeUi(Options options) : shared_(std::make_shared<Inner>()) {
  shared_->runtime = options.runtime;
  shared_->framework = std::move(options.framework);
  shared_->diagnostics =
      options.diagnostics ? std::move(options.diagnostics) : std::make_shared<UiDiagnostics>();
  shared_->persistence = std::move(options.persistence);
  // Without the icon font the UI still starts, and the failure is only logged.
  if (auto icons = icon_font_path()) {
    shared_->base_fonts.push_back(std::move(*icons));
  } else {
    log::error(kTarget, "native UI icon font unavailable", {{"error", icons.error().text()}});
  }
  // Comes after the font so that the first design already includes it.
  shared_->state.design = DesignState::make({}, shared_->base_fonts);
  report_scheme_panics_to(shared_->diagnostics);
  auto [sender, receiver] = async::queue::unbounded<UiMessage>();
  shared_->events.emplace(std::move(sender));
  shared_->runtime->spawn(event_worker(shared_, std::move(receiver))).detach();
}

NativeUi::~NativeUi() {
  // A window's dispatcher commonly holds the window's handle, and so this state: a window left
  // open would keep both alive after the last owner let go.
  decltype(shared_->state.windows) open;
  {
    std::lock_guard lock(shared_->mutex);
    // Swapped out under the lock but destroyed after it is released, so the dispatchers'
    // destructors do not run while the mutex is held here.
    open.swap(shared_->state.windows);
  }
  for (auto& [owner, window] : open) {
    window.signals->token.cancel();
    window.signals->closed_wake.notify_all();
  }
}

// Without a configured list the registrations stand as made; with one, each name in it must be
// registered afterwards, and the first that is not gives the error.
std::expected<void, ViewError> NativeUi::register_views(
    const std::function<std::expected<void, ViewError>(Views&)>& registration,
    std::optional<std::vector<std::string>> configured) {
  Views views(shared_, configured);
  if (registration) {
    if (auto done = registration(views); !done) return done;
  }
  if (!configured) return {};
  std::lock_guard lock(shared_->mutex);
  for (const auto& name : *configured) {
    if (!shared_->state.views.contains(name)) {
      return std::unexpected(ViewError(ViewError::Kind::not_registered, name));
    }
  }
  return {};
}

std::expected<ViewHandle, ViewError> NativeUi::open(std::string_view view, owner::WindowOwner owner,
                                                    std::function<void(std::string)> apply) {
  using Kind = ViewError::Kind;
  if (!shared_->framework->is_window_live(owner)) {
    return std::unexpected(ViewError(Kind::window_closed));
  }
  Registration registration;
  {
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->state.views.find(std::string(view));
    if (found == shared_->state.views.end()) {
      return std::unexpected(ViewError(Kind::not_registered, std::string(view)));
    }
    // Copied out of the map so that the factory can be called later without the lock.
    registration = found->second;
    // Checked before a window exists, so a rejected view leaves nothing to undo.
    if (auto valid = validate_native_kinds(registration.descriptor->nodes, "linux"); !valid) {
      return std::unexpected(valid.error());
    }
    if (shared_->state.windows.contains(owner)) {
      return std::unexpected(ViewError(Kind::already_open, owner.label));
    }
    auto window = new_window(*registration.descriptor);
    auto [sink, batches] = async::queue::unbounded<std::string>();
    window.batch_sink.emplace(std::move(sink));
    window.batch_task.emplace(
        shared_->runtime->spawn(batch_task(std::move(batches), std::move(apply))));
    // The window is stored before the factory runs, so the handle given to the factory already
    // refers to an entry.
    shared_->state.windows.emplace(owner, std::move(window));
  }
  const auto& name = registration.descriptor->name;
  shared_->diagnostics->record_view(name, true);

  ViewHandle handle(owner, shared_);
  std::shared_ptr<const Dispatcher> dispatcher;
  // The factory runs outside the lock. If it throws, the exception is reported and close takes the
  // half-open window out again, so that the owner does not stay occupied.
  try {
    dispatcher = registration.factory(handle);
  } catch (...) {
    shared_->diagnostics->report_panic("view open", std::current_exception());
    close(owner);
    return std::unexpected(ViewError(Kind::open_panicked, name));
  }

  std::lock_guard lock(shared_->mutex);
  // Looked up again because the window may have been closed while the lock was free.
  auto* window = shared_->window(owner);
  if (window == nullptr) return std::unexpected(ViewError(Kind::window_closed));
  window->dispatcher = std::move(dispatcher);
  // From here on mark_for_flush lets flushes through; earlier changes are covered by the first
  // batch, which is built from the current values.
  window->opening = false;
  auto ops = initial_ops(shared_->state.design, *window);
  emit_batch(*shared_, owner, *window, std::move(ops));
  return handle;
}

void NativeUi::close(const owner::WindowOwner& owner) {
  std::optional<WindowState> removed;
  {
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->state.windows.find(owner);
    if (found == shared_->state.windows.end()) return;
    // Only the caller that finds the entry goes on, so a second close does nothing. Moving the
    // state out lets it be destroyed after the lock is released.
    removed.emplace(std::move(found->second));
    shared_->state.windows.erase(found);
  }
  shared_->diagnostics->record_view(removed->view->name, false);
  shared_->framework->close_native_channels(owner);
  removed->signals->token.cancel();
  removed->signals->closed_wake.notify_all();
}

void NativeUi::notify_close_requested(const owner::WindowOwner& owner) {
  std::lock_guard lock(shared_->mutex);
  if (auto* window = shared_->window(owner)) window->signals->close_requested.notify_one();
}

// Only queues the text, so the caller does not wait for the event to be processed.
void NativeUi::handle_event(std::string text) {
  if (!shared_->events->try_send(std::move(text))) {
    log::error(kTarget, "native UI event worker is unavailable");
  }
}

// Reads the header that emit_batch writes when diagnostics are on: ["main",3,120] means view main,
// 3 operations and a longest list of 120 rows. A text without such a header, or with counts that
// do not fit 32 bits, is not tracked.
std::optional<NativeUi::BatchTracking> NativeUi::track_batch(std::string_view text) {
  auto diagnostics = json::parse(leading_array(text, R"({"diagnostics":)"));
  auto* fields = diagnostics ? diagnostics->if_array() : nullptr;
  if (fields == nullptr || fields->size() != 3 || !(*fields)[0].is_string()) return std::nullopt;
  std::uint32_t counts[2];
  for (std::size_t i = 0; i < 2; ++i) {
    std::error_code error;
    counts[i] = (*fields)[i + 1].to_number<std::uint32_t>(error);
    if (error) return std::nullopt;
  }
  auto& clock = shared_->runtime->clock();
  // The batch has 2 seconds on the runtime's clock before the watch spawned below reports a hang.
  auto deadline = clock.now() + std::chrono::seconds(2);
  // A system clock set before the epoch gives a negative number here, which is raised to 0 below.
  auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.system_now().time_since_epoch())
          .count();
  auto activity = shared_->diagnostics->enter(1, std::string_view((*fields)[0].as_string()),
                                              counts[0], counts[1]);
  return BatchTracking{std::move(activity),
                       shared_->runtime->spawn(hang_watch(deadline, shared_->diagnostics)),
                       std::max<std::int64_t>(since_epoch, 0)};
}

namespace {

// Gives the input back a value of its own for what was sent: a copy of the value without the rows
// added since, with the rows replaced since put back, and the rows taken out since put in again.
void settle_sent(WindowState& window, std::size_t index) {
  auto& rows = window.sent_rows[index];
  auto& removed = window.sent_removed[index];
  window.sent[index] = window.values[index];
  if (auto* sent = window.sent[index].if_array()) {
    // Rows past the recorded size were added after the last batch, so they are cut before the old
    // rows go back in.
    if (const auto size = window.sent_size[index]; size && *size < sent->size()) {
      sent->resize(*size);
    }
    for (auto& [position, row] : rows) {
      if (position < sent->size()) (*sent)[position] = std::move(row);
    }
    // The positions are those of the full list in rising order, so inserting one after another
    // rebuilds it: a, c with b at 1 and d at 3 becomes a, b, c and then a, b, c, d.
    for (auto& [position, row] : removed) {
      sent->insert(sent->begin() + static_cast<std::ptrdiff_t>(std::min(position, sent->size())),
                   std::move(row));
    }
  }
  rows.clear();
  removed.clear();
  window.sent_size[index].reset();
  window.sent_is_value[index] = false;
}

bool sent_differs(const WindowState& window, std::size_t index) {
  return !window.sent_rows[index].empty() || !window.sent_removed[index].empty() ||
         window.sent_size[index].has_value();
}

}  // namespace

// Picks the cheapest source: the separate copy if there is one, the value itself if nothing
// differs, or else a copy settled now, which is why the window is not const. The reference points
// into the window and is good only until the input changes again.
const json::Value& sent_input(WindowState& window, std::size_t index) {
  if (!window.sent_is_value[index]) return window.sent[index];
  if (!sent_differs(window, index)) return window.values[index];
  settle_sent(window, index);
  return window.sent[index];
}

// Takes rows out in place and keeps them for the flush. It refuses, changing nothing, when other
// changes are pending, because the positions in sent_removed are right only against the list as
// sent. The value must be an array. The answer is true even if no key matched, and the input then
// stays unmarked.
bool take_out_rows(WindowState& window, std::size_t index, std::string_view key_field,
                   const std::set<std::string, std::less<>>& keys) {
  auto& change = window.changes[index];
  const bool echoed = index < window.echoed.size() && window.echoed[index];
  if (change.mark != Changed::Mark::unchanged || echoed || !window.sent_is_value[index] ||
      sent_differs(window, index)) {
    return false;
  }
  auto& stored = window.values[index].as_array();
  auto& taken = window.sent_removed[index];
  // Kept rows move down in one pass: with the second of four taken out, the third goes to position
  // 1, the fourth to 2, and the list is cut to 3. A row without a key stays.
  std::size_t kept = 0;
  for (std::size_t position = 0; position < stored.size(); ++position) {
    auto key = stored[position].is_object() ? row_key(stored[position], key_field) : std::nullopt;
    if (key && keys.contains(*key)) {
      taken.emplace_back(position, std::move(stored[position]));
    } else {
      if (kept != position) stored[kept] = std::move(stored[position]);
      ++kept;
    }
  }
  stored.resize(kept);
  if (!taken.empty()) change = {Changed::Mark::removed, {}};
  return true;
}

// Must run before the value is replaced as a whole. It may move the value away instead of copying
// it, so the caller has to store a new value afterwards and must not read the old one.
void keep_sent(WindowState& window, std::size_t index) {
  if (!window.sent_is_value[index]) return;
  // Rows removed or added make the value differ in length from what was sent, so the sent list is
  // rebuilt as a copy and the value stays intact.
  if (!window.sent_removed[index].empty() || window.sent_size[index]) {
    settle_sent(window, index);
    return;
  }
  window.sent[index] = std::move(window.values[index]);
  if (auto* sent = window.sent[index].if_array()) {
    for (auto& [position, row] : window.sent_rows[index]) {
      if (position < sent->size()) (*sent)[position] = std::move(row);
    }
  }
  window.sent_rows[index].clear();
  window.sent_is_value[index] = false;
}

// Must run just before the row at this position is overwritten, because it may move the old row
// out and leave a moved-from value behind.
void keep_sent_row(WindowState& window, std::size_t index, std::size_t position) {
  if (!window.sent_is_value[index]) return;
  if (!window.sent_removed[index].empty()) {
    settle_sent(window, index);
    return;
  }
  auto* rows = window.values[index].if_array();
  if (rows == nullptr || position >= rows->size()) return;
  // With 100 rows sent, row 105 was added later; the host has not seen it, so there is no old
  // version to keep.
  if (const auto size = window.sent_size[index]; size && position >= *size) return;
  // A row replaced twice before a flush keeps what was sent, the first.
  auto& kept = window.sent_rows[index];
  if (!kept.contains(position)) kept.emplace(position, std::move((*rows)[position]));
}

void append_rows(WindowState& window, std::size_t index, json::Array rows) {
  auto& change = window.changes[index];
  const bool echoed = index < window.echoed.size() && window.echoed[index];
  // An append combines with earlier appends and row replacements; after a removal or a whole new
  // value the list has to be compared instead.
  const bool alone = change.mark == Changed::Mark::unchanged ||
                     change.mark == Changed::Mark::rows || change.mark == Changed::Mark::appended;
  if (alone && !echoed && window.sent_is_value[index] && window.sent_removed[index].empty()) {
    auto& stored = window.values[index].as_array();
    // Only the first append records the size: 100 rows sent, then 20 and 5 added, leave 100 here
    // and 125 in the value.
    if (!window.sent_size[index]) window.sent_size[index] = stored.size();
    stored.reserve(stored.size() + rows.size());
    for (auto& row : rows) stored.push_back(std::move(row));
    // Sets only the mark, so the positions of replaced rows already listed in the change stay
    // there for push_row_updates.
    change.mark = Changed::Mark::appended;
    return;
  }
  if (!window.sent_is_value[index]) {
    // What the host holds is kept apart already: the flush compares the value with it.
    auto& stored = window.values[index].as_array();
    for (auto& row : rows) stored.push_back(std::move(row));
    change = {Changed::Mark::value, {}};
    return;
  }
  // Copied first, since keep_sent may move the value away.
  auto now = window.values[index];
  keep_sent(window, index);
  auto& stored = now.as_array();
  for (auto& row : rows) stored.push_back(std::move(row));
  window.values[index] = std::move(now);
  change = {Changed::Mark::value, {}};
}

// To be called once the operations for this input are built: it drops the copy and the recorded
// differences, so later comparisons take the current value as the host's.
void value_sent(WindowState& window, std::size_t index) {
  window.sent[index] = nullptr;
  window.sent_rows[index].clear();
  window.sent_removed[index].clear();
  window.sent_size[index].reset();
  window.sent_is_value[index] = true;
}

void all_values_sent(WindowState& window) {
  const auto count = window.values.size();
  window.sent.assign(count, nullptr);
  window.sent_is_value.assign(count, true);
  window.sent_rows.assign(count, {});
  window.sent_removed.assign(count, {});
  window.sent_size.assign(count, std::nullopt);
}

// Makes sent readable for the inputs that share their value, without copying where nothing
// differs: the value is swapped into sent and the null there takes its place. While this object
// lives, readers must use sent and not values, and sent_is_value must not change, since the
// destructor goes by it.
LentSent::LentSent(WindowState& window) : window_(window) {
  for (std::size_t i = 0; i < window.values.size(); ++i) {
    if (!window.sent_is_value[i]) continue;
    if (sent_differs(window, i)) {
      settle_sent(window, i);
    } else {
      std::swap(window.sent[i], window.values[i]);
    }
  }
}

LentSent::~LentSent() {
  // Inputs settled by the constructor are no longer marked as shared, so they keep their own copy
  // and are not swapped.
  for (std::size_t i = 0; i < window_.values.size(); ++i) {
    if (window_.sent_is_value[i]) std::swap(window_.sent[i], window_.values[i]);
  }
}

// Tells the caller whether to call schedule_flush. Changes made while a flush is pending join it,
// so many changes cost one flush.
bool mark_for_flush(WindowState& window) {
  if (window.opening || window.flush_scheduled) return false;
  window.flush_scheduled = true;
  return true;
}

void schedule_flush(const std::shared_ptr<Inner>& shared, owner::WindowOwner owner) {
  shared->runtime->spawn(flush_task(shared, std::move(owner))).detach();
}

void emit_batch(Inner& shared, const owner::WindowOwner& owner, WindowState& window,
                json::Array ops) {
  // open and flush call this under the lock, so their batches enter the queue in the order of
  // their numbers. A number is used up even if sending fails.
  auto number = window.next_batch++;
  // Built in a value, so that writing it copies none of the rows it carries.
  json::Value envelope(json::Object{});
  auto& batch = envelope.as_object();
  // Goes in before the other fields, because track_batch looks for it only at the very start of
  // the text.
  if (shared.diagnostics->enabled()) {
    json::Array diagnostics;
    diagnostics.emplace_back(window.view->name);
    diagnostics.emplace_back(ops.size());
    diagnostics.emplace_back(largest_list(window));
    batch["diagnostics"] = std::move(diagnostics);
  }
  batch["window"] = owner.label;
  batch["generation"] = owner.generation;
  batch["batch"] = number;
  batch["ops"] = std::move(ops);
  // The exchange empties the field, so a hold is answered by one batch and not again by the next.
  if (auto hold = std::exchange(window.answered_hold, std::nullopt)) {
    batch["answered"] = *hold;
    // The keys held after the event wait for the focus its action asked for, which comes later.
    if (window.focus_coming) batch["focus-coming"] = true;
    window.told_hold = *hold;
    if (auto to = std::exchange(window.keys_to, std::nullopt)) batch["keys-to"] = std::move(*to);
  }
  if (!window.batch_sink || !window.batch_sink->try_send(json::write(envelope))) {
    log::error(kTarget, "native UI batch sink closed",
               {{"window", owner.label}, {"generation", owner.generation}, {"batch", number}});
  }
}

namespace {

// The base of a list input's replacement as asked for: every node that shows the input must be
// a list, the kind that can hold rows aside, and rows put back must have been set aside.
ListBase list_base_of(const ViewDescriptor& view, const InputDescriptor& input,
                      const Changed& change, bool held) {
  // Falling back to shown means an ordinary comparison with the rows on display, which needs
  // nothing set aside.
  if (change.mark != Changed::Mark::value || input.lists.empty()) return ListBase::shown;
  if (change.base == ListBase::back && !held) return ListBase::shown;
  for (const auto& binding : input.lists) {
    const auto* node = node_descriptor(view.nodes, binding.node);
    if (node == nullptr || node->kind != "list") return ListBase::shown;
  }
  return change.base;
}

// Takes every input's change mark; a whole value equal to what the host holds counts as
// unchanged unless the host edited it.
std::vector<Changed> changed_ops(WindowState& window) {
  std::vector<Changed> taken(window.changes.size());
  for (std::size_t i = 0; i < window.changes.size(); ++i) {
    // Taking the mark resets it, so changes made after this flush start afresh.
    taken[i] = std::exchange(window.changes[i], {});
    if (taken[i].mark != Changed::Mark::value || taken[i].restored ||
        (i < window.echoed.size() && window.echoed[i])) {
      continue;
    }
    bool has_value = i < window.values.size();
    bool has_sent = i < window.sent.size();
    // An input whose value is missing on one side only counts as changed.
    if (has_value ? has_sent && window.values[i] == sent_input(window, i) : !has_sent) {
      taken[i] = {};
      // Drops the equal copy, so the value is held once again.
      if (has_value) value_sent(window, i);
    }
  }
  return taken;
}

// The updates of the rows replaced at `positions` of input `i`, each against the row as sent.
void push_row_updates(WindowState& window, std::size_t i, const std::set<std::size_t>& positions,
                      json::Array& ops) {
  const auto& view = *window.view;
  const auto& input = view.inputs[i];
  auto* after = window.values[i].if_array();
  if (after == nullptr) return;
  // While the value is held once, the rows as sent are the ones kept when they were replaced.
  const bool shared = window.sent_is_value[i];
  auto& kept = window.sent_rows[i];
  // When shared, before is just the new list and serves only the length check; the old rows come
  // from kept.
  auto* before = shared ? after : window.sent[i].if_array();
  if (before == nullptr) return;
  for (auto position : positions) {
    if (position >= before->size() || position >= after->size()) continue;
    const auto& row = (*after)[position];
    auto sent_row = kept.find(position);
    // This is the case of a row appended since the last batch: keep_sent_row kept nothing for it,
    // and it goes out whole with the appended rows.
    if (shared && sent_row == kept.end()) continue;
    const auto& was = shared ? sent_row->second : (*before)[position];
    for (const auto& binding : input.lists) {
      auto key = row_key(row, binding.key);
      if (!key) continue;
      auto update = row_update(templates_of(view.nodes, binding.node), binding,
                               window.echo_sequences, *key, was, row);
      if (update) ops.push_back(std::move(*update));
    }
    // Brings the separate copy up to date, so the next flush compares with what is sent now.
    if (!shared) (*before)[position] = row;
  }
  kept.clear();
  // A value given a copy of its own for a reader (rarely) is held once again.
  if (!shared && window.sent[i] == window.values[i]) value_sent(window, i);
}

// Appended and removed rows go out without comparing the whole list, as long as the value is still
// shared. Once it has a separate copy, they take the same path as a replaced value, a keyed
// comparison of the two lists.
void push_row_ops(WindowState& window, const std::vector<Changed>& taken, json::Array& ops) {
  const auto& view = *window.view;
  for (std::size_t i = 0; i < taken.size() && i < view.inputs.size(); ++i) {
    if (i >= window.values.size() || i >= window.sent.size()) continue;
    const auto& input = view.inputs[i];
    const auto mark = taken[i].mark;
    if (mark == Changed::Mark::appended && window.sent_is_value[i]) {
      // The host holds the rows up to the size sent, some of them since replaced.
      const auto from = window.sent_size[i].value_or(0);
      // Must come before value_sent, which would clear the kept rows that the updates are compared
      // with.
      push_row_updates(window, i, taken[i].rows, ops);
      if (const auto* after = window.values[i].if_array()) {
        for (const auto& binding : input.lists) {
          for (auto& op : appended_ops(view.nodes, binding, *after, from)) {
            ops.push_back(std::move(op));
          }
        }
      }
      value_sent(window, i);
    } else if (mark == Changed::Mark::removed && window.sent_is_value[i]) {
      // The host holds the value and the rows taken out, which it is told to remove.
      json::Array removed;
      for (auto& [position, row] : window.sent_removed[i]) removed.push_back(std::move(row));
      for (const auto& binding : input.lists) {
        // Only the removed rows are passed as the old list, with no new list, so the rows that
        // stay take no part in the comparison.
        for (auto& op : keyed_diff(view.nodes, binding, window.echo_sequences, &removed, nullptr)) {
          ops.push_back(std::move(op));
        }
      }
      value_sent(window, i);
    } else if (mark == Changed::Mark::value || mark == Changed::Mark::removed ||
               mark == Changed::Mark::appended) {
      // Rows taken out or added, and then read as sent, were given a value of their own.
      const auto* before = sent_input(window, i).if_array();
      const auto* after = window.values[i].if_array();
      auto held = window.aside.find(i);
      const auto base = list_base_of(view, input, taken[i], held != window.aside.end());
      // The old side of the comparison is what the base stands for: the rows on display, the rows
      // set aside, or none when the list starts afresh.
      const json::Array* from = base == ListBase::shown  ? before
                                : base == ListBase::back ? &held->second
                                                         : nullptr;
      // Rows put back as they were need no comparing: the host holds them already.
      const bool restored = base == ListBase::back && taken[i].restored;
      for (const auto& binding : input.lists) {
        if (base != ListBase::shown) {
          // The base operation goes first because the row operations after it are worked out
          // against that base.
          ops.push_back(base_op(binding.node, base));
          if (before) forget_rows(view.nodes, binding, window.echo_sequences, *before, after);
        }
        if (restored) continue;
        for (auto& op : keyed_diff(view.nodes, binding, window.echo_sequences, from, after)) {
          ops.push_back(std::move(op));
        }
      }
      // The rows leaving the display are remembered for a later return, in place of those set
      // aside before.
      if (base == ListBase::aside) {
        if (held != window.aside.end()) {
          for (const auto& binding : input.lists) {
            forget_rows(view.nodes, binding, window.echo_sequences, held->second, after);
          }
        }
        // What was sent is the value's own copy, which it no longer needs.
        window.aside[i] = before == nullptr ? json::Array()
                          : before == window.sent[i].if_array()
                              ? std::move(window.sent[i].as_array())
                              : *before;
      } else if (base == ListBase::back) {
        window.aside.erase(held);
      }
      // Must stay below the code that reads before, which may point into the copy that this call
      // discards.
      value_sent(window, i);
      if (i < window.echoed.size()) window.echoed[i] = false;
    } else if (mark == Changed::Mark::rows) {
      // Needs no value_sent: push_row_updates clears the kept rows itself and leaves the input's
      // other bookkeeping valid.
      push_row_updates(window, i, taken[i].rows, ops);
    }
  }
}

}  // namespace

void flush(const std::shared_ptr<Inner>& shared, const owner::WindowOwner& owner) {
  if (!shared->framework->is_window_live(owner)) {
    log::debug(kTarget, "native view flush dropped for a closed window generation",
               {{"window", owner.label}, {"generation", owner.generation}});
    return;
  }
  std::lock_guard lock(shared->mutex);
  auto design = shared->state.design;
  auto* window = shared->window(owner);
  if (window == nullptr) return;
  // The last hold to end sends what this flush would have: an answer to the host's key hold may
  // be all there is, and the hold itself may change nothing. A window still opening sends
  // everything, answers too, in its first batch.
  if (window->holds > 0) {
    // The flag stays set so that the flush is known to be owed, and mark_for_flush schedules no
    // second one meanwhile.
    if (!window->opening) window->flush_scheduled = true;
    return;
  }
  // Cleared under the lock, so a change made after this flush can schedule a new one.
  window->flush_scheduled = false;

  json::Array ops;
  if (window->design_pending) {
    ops.push_back(design_op(design));
    window->design_pending = false;
  }
  // Takes the marks before anything is built, so that the property sets and the row operations
  // below work from the same list of changes, without the values that turned out equal.
  auto taken = changed_ops(*window);
  std::vector<bool> dirty(taken.size());
  for (std::size_t i = 0; i < taken.size(); ++i)
    dirty[i] = taken[i].mark != Changed::Mark::unchanged;
  push_changed_ops(*window->view, window->view->nodes, window->values, dirty,
                   window->echo_sequences, ops);
  push_row_ops(*window, taken, ops);
  // Focus goes last, after the operations that may bring in the node or row it is meant for.
  append_focus_op(*window, ops);
  if (!ops.empty() || window->answered_hold) emit_batch(*shared, owner, *window, std::move(ops));
}

json::Array initial_ops(const DesignState& design, WindowState& window) {
  const auto& view = *window.view;
  json::Array ops;
  ops.push_back(design_op(design));
  window.design_pending = false;
  for (const auto& node : view.nodes) {
    ops.push_back(create_op(view, node, window.values, window.size_class, true));
  }
  for (std::size_t i = 0; i < view.inputs.size() && i < window.values.size(); ++i) {
    auto* rows = window.values[i].if_array();
    if (rows == nullptr) continue;
    for (const auto& binding : view.inputs[i].lists) {
      // With no old list the comparison treats the whole list as new; the nodes that hold the rows
      // were created above.
      for (auto& op : keyed_diff(view.nodes, binding, window.echo_sequences, nullptr, rows)) {
        ops.push_back(std::move(op));
      }
    }
  }
  if (auto size = size_op(window)) ops.push_back(std::move(*size));
  // This batch carries the current values, so the changes recorded while opening are dropped here;
  // left in place, they would be sent a second time by the next flush.
  all_values_sent(window);
  window.aside.clear();
  for (auto& change : window.changes) change = {};
  append_focus_op(window, ops);
  return ops;
}

}  // namespace ravu::ui
