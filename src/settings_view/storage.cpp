/*
 * Shows how much is stored on the device, by kind, and clears one kind after a question.
 * `ask_clear` puts the kind in `pending_clear`, `render_storage` draws the question from it, and
 * `clear_store` starts the task that does the work. Both tasks put a successful answer in
 * `state.storage` before they render, so the page draws from state and not from the answer itself.
 */
#include <string>
#include <utility>
#include <vector>

#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"
#include "src/text/files.hpp"

namespace zarno::settings_view {
namespace {

// A kind other than "bodies" counts as attachments, here and in `clear_store_task`; a third store
// needs both changed.
std::int64_t bytes_of(const server::StorageUsage& usage, std::string_view kind) {
  return kind == "bodies" ? usage.body_bytes : usage.attachment_bytes;
}

// Taken by value, `view` lives in the coroutine's frame and keeps the object alive across the
// await.
async::Task<void> load_storage_task(std::shared_ptr<SettingsView> view) {
  auto usage = co_await view->client().storage();
  if (!usage) {
    view->fail(usage.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) { state.storage = *usage; });
  view->render_storage();
}

async::Task<void> clear_store_task(std::shared_ptr<SettingsView> view, std::string kind) {
  const auto client = view->client();
  auto usage =
      kind == "bodies" ? co_await client.clear_bodies() : co_await client.clear_attachments();
  if (!usage) {
    view->fail(usage.error());
    view->load_storage();
    co_return;
  }
  // The three fields change in one step, so no render sees the new sizes with the question still
  // open. `busy` has to drop before the render because `render_storage` reads it for `clearable`.
  view->with_state([&](SettingsState& state) {
    state.storage = *usage;
    state.pending_clear.reset();
    state.busy = false;
  });
  view->render();
}

}  // namespace

void SettingsView::render_storage() {
  with_state([&](SettingsState& state) {
    const auto set = [&](ravu::ui::InputSlot slot, json::Value value) {
      handle_.set_input(slot.index, std::move(value));
    };
    set(input::storage_shown, json::Value(state.storage.has_value()));
    // Without usage there are no sizes to ask about, so the question closes and the rows go, even
    // if `pending_clear` is set.
    if (!state.storage) {
      set(input::clear_open, json::Value(false));
      handle_.set_list(input::stores.index, {});
      return;
    }
    const auto& usage = *state.storage;
    set(input::metadata_size, json::Value(text::file_size(usage.metadata_bytes)));
    const auto* selected = state.pending_clear ? storage::store(*state.pending_clear) : nullptr;
    set(input::clear_open, json::Value(selected != nullptr));
    if (selected) {
      set(input::clear_title, json::Value(std::format("Clear saved {}?", selected->kind)));
      set(input::clear_ask,
          json::Value(std::format("Frees {} on this device. {}",
                                  text::file_size(bytes_of(usage, selected->kind)),
                                  selected->explain)));
      set(input::clear_label, json::Value(std::format("Clear {}", selected->kind)));
    }
    std::vector<Store> rows;
    for (const auto& store : storage::stores()) {
      const auto bytes = bytes_of(usage, store.kind);
      // A store of 0 bytes cannot be cleared, and while work is in flight neither can one of 2048.
      rows.push_back({.kind = std::string(store.kind),
                      .title = std::string(store.title),
                      .about = std::string(store.about),
                      .size = text::file_size(bytes),
                      .clearable = bytes > 0 && !state.busy});
    }
    handle_.set_list(input::stores.index, into_values(rows));
  });
}

void SettingsView::load_storage() {
  start([](std::shared_ptr<SettingsView> view) { return load_storage_task(std::move(view)); });
}

void SettingsView::ask_clear(std::string_view kind) {
  if (!storage::store(kind)) return;
  with_state([&](SettingsState& state) { state.pending_clear = std::string(kind); });
  render_storage();
}

void SettingsView::cancel_clear() {
  with_state([](SettingsState& state) { state.pending_clear.reset(); });
  render_storage();
}

// The kind is copied, not taken out, so the question stays open until the task resets it. The
// lambda moves from the local `kind` by reference: it can run once, and `start` has to call it
// before this method returns.
void SettingsView::clear_store() {
  auto kind = with_state([](SettingsState& state) { return state.pending_clear; });
  if (!kind) return;
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return clear_store_task(std::move(view), *std::move(kind));
  });
}

}  // namespace zarno::settings_view
