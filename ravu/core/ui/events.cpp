/*
 * Turns one JSON event from the host into changes of the window's retained state and, for a user
 * action, into one call of the application's dispatcher. process_event decodes the text and routes
 * it by event name to the batch answers, the focus reports or the actions. An action has to match
 * a declared action, the payload that action expects and, for a row, a row still held, before the
 * handler runs. The shared mutex guards the window state but is released around the handler and
 * before each flush, so a window pointer taken earlier is looked up again afterwards.
 */
#include <algorithm>
#include <utility>

#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/ui/inputs.hpp"
#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/rows.hpp"
#include "ravu/core/ui/size_class.hpp"
#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/tree.hpp"

namespace ravu::ui {

namespace json = platform::json;
namespace log = platform::log;

namespace {

// One event record of the host.
struct EventEnvelope {
  std::string window;
  std::uint64_t generation = 0;
  std::uint32_t node = 0;
  std::optional<std::string> key;
  std::optional<std::string> item;
  std::string event;
  std::optional<json::Value> value;
  std::optional<std::uint64_t> seq;
  // The host holds the keys that follow this event until a batch answers this number.
  std::optional<std::uint64_t> hold;
  // The window system's time of the key that caused the event, in milliseconds.
  std::optional<std::uint32_t> time;

  static constexpr auto fields = json::fields(
      json::field("window", &EventEnvelope::window),
      json::field("generation", &EventEnvelope::generation),
      json::field("node", &EventEnvelope::node), json::field("key", &EventEnvelope::key),
      json::field("item", &EventEnvelope::item), json::field("event", &EventEnvelope::event),
      json::field("value", &EventEnvelope::value), json::field("seq", &EventEnvelope::seq),
      json::field("hold", &EventEnvelope::hold).defaulted(),
      json::field("time", &EventEnvelope::time).defaulted());
};

// A JSON null counts as no value, so a host may send either form.
bool present(const std::optional<json::Value>& value) { return value && !value->is_null(); }

// A JSON integer from 0 to 2^64 - 1.
std::optional<std::uint64_t> whole_number(const json::Value* value) {
  // The type test turns away doubles, so 3.0 gives nothing although it is whole. A negative
  // integer passes this test and is stopped by the conversion error below.
  if (value == nullptr || (!value->is_int64() && !value->is_uint64())) return std::nullopt;
  std::error_code error;
  auto number = value->to_number<std::uint64_t>(error);
  if (error) return std::nullopt;
  return number;
}

// Both "applied" and "error" end by storing the batch number: a failed batch is answered too, and
// the focus checks that compare against last_answered_batch stop waiting for it.
void record_kit_event(Inner& shared, const owner::WindowOwner& owner, const EventEnvelope& record) {
  const auto& event = record.event;
  // These events concern a batch of the whole window, so a node, row key or edit number marks a
  // malformed record.
  if (record.node != 0 || record.key || record.seq) {
    log::error(kTarget, "invalid native UI kit event dropped", {{"event", event}});
    return;
  }
  auto* value = present(record.value) ? record.value->if_object() : nullptr;
  if (value == nullptr) {
    log::error(kTarget, "invalid native UI kit event value dropped", {{"event", event}});
    return;
  }
  auto batch = whole_number(value->if_contains("batch"));
  if (!batch) {
    log::error(kTarget, "native UI kit event has no batch", {{"event", event}});
    return;
  }
  if (event == "error") {
    auto* message = value->if_contains("message");
    if (message == nullptr || !message->is_string()) {
      log::error(kTarget, "native UI kit error has no message", {{"batch", *batch}});
      return;
    }
    log::error(kTarget, "native UI kit failed to apply batch",
               {{"window", owner.label},
                {"batch", *batch},
                {"message", std::string_view(message->as_string())}});
  }
  std::lock_guard lock(shared.mutex);
  if (auto* window = shared.window(owner)) window->last_answered_batch = batch;
}

void record_focused_event(const std::shared_ptr<Inner>& shared, const owner::WindowOwner& owner,
                          const EventEnvelope& record) {
  // A focus that the person moved with a key or the pointer carries the count of such moves.
  const auto moves = present(record.value) ? whole_number(&*record.value) : std::nullopt;
  // A value may be left out or null, but one that is there has to be a whole number. Focus reports
  // carry no edit number, and a row key means nothing without a node.
  if ((present(record.value) && !moves) || record.seq || (record.key && record.node == 0)) {
    log::error(kTarget, "invalid native UI focused event dropped");
    return;
  }
  std::unique_lock lock(shared->mutex);
  auto* window = shared->window(owner);
  if (window == nullptr) {
    log::debug(kTarget, "native UI focused event dropped without a retained tree",
               {{"window", owner.label}});
    return;
  }
  // Stored before the report itself is judged, so the count moves on even if the report is dropped
  // below. holds_back_request compares it with the count at which a request began to wait, and
  // gives the request up when the two differ.
  if (moves) window->focus.person_moves = *moves;
  if (record.node == 0) {
    // Node 0 means that no known control has the focus. The targets remembered for each overlay
    // stay, so the focus can still be restored from them.
    window->focus.focused.reset();
    return;
  }
  // Read before record_focus, which may place a request of its own here. Comparing the two states
  // below tells whether this report created one.
  const bool pending = window->focus.pending.has_value();
  // In a nested list the inner row's key names the instance, because the focus walk gives each
  // control the key of the innermost row around it.
  const FocusTarget target{record.node, record.item ? record.item : record.key};
  bool recorded = false;
  {
    LentSent sent(*window);
    // Until a batch has been answered, 0 stands for the last answer. If focus was asked for in
    // batch 5 and only 4 is answered, a report of another control that cannot hold the focus is
    // dropped here, while a report of the control asked for is taken.
    if (outdated_report(*window->view, window->sent, window->focus, target,
                        window->last_answered_batch.value_or(0))) {
      return;
    }
    recorded = record_focus(*window->view, window->sent, window->focus, target);
  }
  if (!recorded) {
    // A report made before the host applied batches that took its control away names a control
    // that was there when it was made: the host reports again once those batches are in.
    if (window->last_answered_batch.value_or(0) + 1 < window->next_batch) {
      // With next_batch at 8 and batch 6 answered last, 6 + 1 < 8 and batch 7 is still on its way,
      // so a miss is expected. Once 7 is answered the same miss is logged as an error.
      log::debug(kTarget, "native UI focused node dropped as older than the batches sent",
                 {{"node", record.node}});
    } else {
      log::error(kTarget, "invalid native UI focused node dropped", {{"node", record.node}});
    }
    return;
  }
  // Only a request that this report brought about needs a flush from here; an older one was
  // already waiting when the report came.
  if (pending || !window->focus.pending || !mark_for_flush(*window)) return;
  lock.unlock();
  schedule_flush(shared, owner);
}

// Whether the record reports an edit of the node's echo property.
bool echoes(const NodeDescriptor* node, std::string_view event) {
  if (node == nullptr) return false;
  auto echo = ui_nodes::echo(node->kind);
  if (!echo || echo->event != event) return false;
  // A button echoes only when its `pressed` property is bound. With a fixed one, or none, its
  // events must come without an edit number.
  if (node->kind != "button") return true;
  auto* pressed = node->prop("pressed");
  return pressed && !std::holds_alternative<property::Static>(pressed->value);
}

bool payload_fits(const ViewDescriptor& view, const ActionDescriptor& action,
                  const EventEnvelope& record, const NodeDescriptor* node) {
  using Kind = ActionPayload::Kind;
  // Each of these three tests works both ways: a missing key, item or edit number is refused, and
  // so is one that the action or node does not call for.
  if (record.key.has_value() != action.keyed) return false;
  if (record.item.has_value() != in_nested_list(view.nodes, action.node)) return false;
  if (record.seq.has_value() != echoes(node, record.event)) return false;
  bool has_value = present(record.value);
  // The constant comes from the action's description, so the host must not send a value as well.
  // Only string and choice payloads can have one, and a choice has to be in its set.
  if (action.constant) {
    if (has_value) return false;
    return action.payload.kind == Kind::string ||
           (action.payload.kind == Kind::choice &&
            choice_exists(view.choices, action.payload.choice_set, *action.constant));
  }
  const json::Value* value = has_value ? &*record.value : nullptr;
  switch (action.payload.kind) {
    case Kind::none: return value == nullptr;
    case Kind::string: return value && value->is_string();
    case Kind::boolean: return value && value->is_bool();
    case Kind::number: return value && value->is_number();
    case Kind::keys:
      // An empty array passes, as an empty selection has no member that could fail the test.
      return value && value->is_array() &&
             std::ranges::all_of(value->as_array(), &json::Value::is_string);
    case Kind::choice:
      return value && value->is_string() &&
             choice_exists(view.choices, action.payload.choice_set, value->as_string());
  }
  return false;
}

const json::Value* find_row(const json::Value& rows, std::string_view key_field,
                            std::string_view key) {
  auto* list = rows.if_array();
  if (list == nullptr) return nullptr;
  // The first row with the key wins, and a row without a key matches nothing. The result points
  // into `rows` and lasts only as long as that value is left unchanged.
  for (const auto& row : *list) {
    if (row_key(row, key_field) == key) return &row;
  }
  return nullptr;
}

// Whether the outer row `key` holds the nested row `item` of the node's nested list, both in
// what the host was sent and in what the application holds.
bool live_nested_row(WindowState& window, std::uint32_t node, std::string_view key,
                     std::string_view item) {
  const auto& view = *window.view;
  for (std::size_t i = 0; i < view.inputs.size(); ++i) {
    for (const auto& binding : view.inputs[i].lists) {
      const auto& templates = templates_of(view.nodes, binding.node);
      if (!node_descriptor(templates, node)) continue;
      auto field = nested_list_field(templates, node);
      if (!field) continue;
      auto described = std::ranges::find(binding.fields, *field, &FieldDescriptor::name);
      if (described == binding.fields.end() || !described->list) continue;
      bool live = true;
      // Both copies have to hold the outer row and the nested one. A row the application has
      // removed but the host still shows fails on the second copy.
      for (const json::Value* copy : {&sent_input(window, i), &std::as_const(window.values[i])}) {
        auto* outer = find_row(*copy, binding.key, key);
        auto* nested = outer ? outer->as_object().if_contains(*field) : nullptr;
        live = live && nested && find_row(*nested, described->list->key, item);
      }
      if (live) return true;
    }
  }
  return false;
}

// Handles a user action; the lock is held on entry and released inside.
void process_action(const std::shared_ptr<Inner>& shared, const owner::WindowOwner& owner,
                    EventEnvelope record, std::unique_lock<std::mutex> lock) {
  auto* window = shared->window(owner);
  if (window == nullptr) {
    log::debug(kTarget, "native UI event dropped without a retained tree",
               {{"window", owner.label}});
    return;
  }
  const auto& view = *window->view;
  if (record.event == "size-class-change") {
    std::optional<std::string> size_class;
    if (present(record.value) && record.value->is_string()) {
      size_class = std::string(record.value->as_string());
    }
    record_size_class(*shared, owner, *window, std::move(size_class));
  } else if (record.event == "window-size") {
    auto size = present(record.value) ? json::from_value<WindowSize>(*record.value)
                                      : platform::fail("missing window size");
    if (!size) {
      log::error(kTarget, "malformed window size dropped", {{"window", owner.label}});
      return;
    }
    auto [size_class, compact] = window_size_class(view.nodes, *size);
    // A resize that changes neither the class nor the compact flag leaves the recorded state
    // alone.
    if (window->size_class != size_class || window->compact != compact) {
      window->compact = compact;
      record_size_class(*shared, owner, *window, size_class);
    }
    // The handler runs once for each change of class, not for each resize. A new class is passed
    // on under the event name "size-class-change", so the lookup below finds the same action for
    // either kind of report.
    if (window->delivered_class == size_class) return;
    window->delivered_class = size_class;
    record.event = "size-class-change";
    record.value = json::Value(size_class);
  }

  bool marked_back = false;
  if (record.event == "back") {
    // Going back from a pushed pane marks the input behind it as echoed, as an edit does further
    // down. That alone completes the event, so a view need not declare an action for it.
    if (auto input = pushed_pane_input(view.nodes, record.node);
        input && *input < window->echoed.size()) {
      window->echoed[*input] = true;
      marked_back = true;
    }
  }

  auto action = std::ranges::find_if(view.actions, [&](const ActionDescriptor& candidate) {
    return candidate.node == record.node && candidate.event == record.event;
  });
  if (action == view.actions.end()) {
    if (record.event != "size-class-change" && !marked_back) {
      log::error(kTarget, "unknown native UI event dropped",
                 {{"node", record.node}, {"event", record.event}});
    }
    return;
  }
  const auto* node = node_descriptor(view.nodes, record.node);
  if (!payload_fits(view, *action, record, node)) {
    log::error(kTarget, "invalid native UI action payload dropped",
               {{"node", record.node}, {"event", record.event}});
    return;
  }
  // The event may have crossed a batch that removed its row. The nested row is looked for only
  // once the outer one is known to be live.
  if (record.key &&
      (!live_row(*window, record.node, *record.key) ||
       (record.item && !live_nested_row(*window, record.node, *record.key, *record.item)))) {
    log::error(kTarget, "native UI event dropped for a removed row",
               {{"node", record.node}, {"key", *record.key}});
    return;
  }
  std::optional<WindowState::RunningEcho> running;
  if (record.seq) {
    EchoKey key{record.node, record.key, record.item};
    // A first edit creates the entry with 0. The old number is copied into `running` before the
    // new one is stored; in the other order `before` would already hold this edit. Taking the
    // maximum keeps 7 when a late 5 arrives.
    auto& stored = window->echo_sequences[key].reported;
    running = {.key = key, .before = stored, .thread = std::this_thread::get_id()};
    stored = std::max(stored, *record.seq);
    if (auto input = echo_input(view.nodes, record.node); input && *input < window->echoed.size()) {
      window->echoed[*input] = true;
    }
    auto echo = node ? ui_nodes::echo(node->kind) : std::nullopt;
    if (record.key && echo && echo->toggle) {
      // The next update of this row has to send the toggle even if the application leaves the row
      // unchanged, so each input that shows the row is marked as echoed too.
      window->echo_sequences[key].unsettled = true;
      for (std::size_t i = 0; i < view.inputs.size() && i < window->echoed.size(); ++i) {
        if (shows_input(view, key, i)) window->echoed[i] = true;
      }
    }
  }
  if (!window->dispatcher) {
    log::error(kTarget, "native UI action dispatcher is unavailable", {{"view", view.name}});
    return;
  }
  // A copy of its own, since the window may be gone by the time the call is made without the lock.
  auto dispatcher = window->dispatcher;
  // Only the length in bytes goes to the diagnostics, not the text that was typed.
  std::uint64_t input_length =
      present(record.value) && record.value->is_string() ? record.value->as_string().size() : 0;
  shared->diagnostics->record_ui_action(view.name, record.node, record.event, input_length);
  // Has to be matched by the decrement after the handler, which is why nothing the handler throws
  // may leave this function.
  ++window->holds;
  window->running_hold = record.hold;
  window->running_echo = std::move(running);
  // std::mutex is not recursive: a handler that came back to code taking this lock on the same
  // thread would block for good.
  lock.unlock();

  ActionEvent event;
  event.index = action->index;
  if (record.key) event.key = *record.key;
  if (record.item) event.item = *record.item;
  if (action->constant) event.constant = *action->constant;
  // Points into `record`, which this function owns and which outlives the call.
  if (present(record.value)) event.value = &*record.value;
  event.time = record.time;
  try {
    if (auto done = (*dispatcher)(event); !done) {
      log::error(kTarget, "native UI action dispatch failed", {{"error", message(done.error())}});
    }
  } catch (...) {
    shared->diagnostics->report_panic("native UI action handler", std::current_exception());
    log::error(kTarget, "native UI action handler panicked");
  }

  lock.lock();
  if (auto* still = shared->window(owner)) {
    // The state found now need not be the one counted up before the handler ran, so a count of
    // zero stays at zero.
    if (still->holds > 0) --still->holds;
    still->running_echo.reset();
    // The batch of what the action changed answers the host's key hold too.
    if (record.hold)
      still->answered_hold = std::max(still->answered_hold.value_or(0), *record.hold);
    still->running_hold.reset();
  }
  lock.unlock();
  flush(shared, owner);
}

// Tells the host, with a batch of its own, that the event of the key hold has been handled when
// no batch of the action has told it yet (an event that ran no action), so that the keys held
// after it go on.
void answer_hold(const std::shared_ptr<Inner>& shared, const owner::WindowOwner& owner,
                 std::uint64_t hold) {
  {
    std::lock_guard lock(shared->mutex);
    auto* window = shared->window(owner);
    // A batch that has told the host 12 covers hold 9 as well, so no further batch is needed.
    if (window == nullptr || window->told_hold >= hold) return;
    window->answered_hold = std::max(window->answered_hold.value_or(0), hold);
  }
  flush(shared, owner);
}

}  // namespace

// A row is live only if the host was sent it and the application still holds it. One that is
// stored but not yet sent does not count.
bool live_row(WindowState& window, std::uint32_t node, std::string_view key) {
  const auto& view = *window.view;
  for (std::size_t i = 0; i < view.inputs.size() && i < window.values.size(); ++i) {
    for (const auto& binding : view.inputs[i].lists) {
      auto* list = node_descriptor(view.nodes, binding.node);
      // The event may come from the list itself, with a row's key, or from a control among its row
      // templates.
      if (list == nullptr || (list->node != node && !node_descriptor(list->templates, node))) {
        continue;
      }
      if (i < window.sent.size() && find_row(sent_input(window, i), binding.key, key) &&
          find_row(window.values[i], binding.key, key)) {
        return true;
      }
    }
  }
  return false;
}

void process_event(const std::shared_ptr<Inner>& shared, std::string_view text) {
  auto decoded = json::read<EventEnvelope>(text);
  if (!decoded) {
    log::error(kTarget, "malformed native UI event dropped", {{"error", decoded.error().text()}});
    return;
  }
  auto record = std::move(*decoded);
  // The generation tells apart windows that carry the same label one after the other, so a late
  // event of a closed one does not reach its successor.
  owner::WindowOwner owner{record.window, record.generation, owner::OwnerOrigin::window};
  if (!shared->framework->is_window_live(owner)) {
    log::debug(kTarget, "native UI event dropped for a closed window generation",
               {{"window", owner.label}, {"generation", owner.generation}});
    return;
  }
  const auto& event = record.event;
  if (event == "applied" || event == "error") {
    record_kit_event(*shared, owner, record);
  } else if (event == "focused") {
    record_focused_event(shared, owner, record);
  } else if (event == "agent-kit-error" || event == "agent-web-error") {
    // Dropped without a log entry; in the branch below they would be looked up as actions.
    return;
  } else {
    // Copied before the record is moved away. process_action may return early without answering
    // the hold, and the call after it makes up for that; by then the lock passed in has been
    // released, so the mutex can be taken again.
    auto hold = record.hold;
    process_action(shared, owner, std::move(record), std::unique_lock(shared->mutex));
    if (hold) answer_hold(shared, owner, *hold);
  }
}

}  // namespace ravu::ui
