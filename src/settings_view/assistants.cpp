/*
 * Loads, shows and changes the assistants, their permissions and their activity. A method reads
 * what it needs from the state and starts a coroutine, which awaits the server, writes the answer
 * into the state and renders; an error goes to view->fail. The open page can change while a
 * request is under way, so the activity and permission tasks compare the assistant they were
 * started for with the one open now before they touch the state. render_assistants turns the state
 * into rows and flags and sends nothing to the server.
 */
#include <algorithm>
#include <charconv>
#include <format>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/log.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/time_texts.hpp"
#include "src/engine/window_ops.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"
#include "src/text/labels.hpp"

namespace zarno::settings_view {
namespace {

// Also the test for more rows: a page of exactly this size is taken to have a successor.
constexpr std::uint64_t kActivityPage = 25;

// No value means that no assistant's page is open. The result serves both as the filter of an
// activity request and as the mark by which a late answer is recognised.
std::optional<std::string> open_client(const SettingsState& state) {
  if (!state.assistant_page) return std::nullopt;
  return state.assistant_page->client;
}

// Empty parts are skipped together with their separator: "", "a", "b" gives "a · b" with the
// separator used below, and nothing but empty parts gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The offset is the number of rows held when the request was made. If two requests start at 25 and
// the first adds 25 rows, the second finds 50 rows and is dropped, so no row is appended twice.
async::Task<void> activity_task(std::shared_ptr<SettingsView> view,
                                std::optional<std::string> client, std::uint64_t offset) {
  auto page = co_await view->client().assistant_activity(kActivityPage, offset, client);
  if (!page) {
    view->fail(page.error());
    co_return;
  }
  const bool kept = view->with_state([&](SettingsState& state) {
    // A page for another assistant, or one that no longer follows the rows held, is stale.
    if (open_client(state) != client || state.activity.size() != offset) return false;
    // With 60 rows the pages hold 25, 25 and 10, and the third clears the flag. With 50, the
    // second page is full and leaves it set; the request at offset 50 then comes back empty and
    // clears it.
    state.activity_more = page->size() == kActivityPage;
    std::ranges::move(*page, std::back_inserter(state.activity));
    // Set for an empty page too, which lets the render tell an empty activity from one not yet
    // fetched.
    state.activity_loaded = true;
    return true;
  });
  if (kept) view->render();
}

async::Task<void> assistants_task(std::shared_ptr<SettingsView> view) {
  auto listed = co_await view->client().assistants();
  if (!listed) {
    view->fail(listed.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) {
    state.assistants = std::move(listed->assistants);
    state.assistants_loaded = true;
  });
  view->render();
  // Runs after the list has arrived and continues from the rows held; open_section_key has cleared
  // them, so a newly opened section starts at offset 0.
  view->more_activity();
}

// Until this succeeds the page has no permission rows, and permission_selected ignores picks.
async::Task<void> permissions_task(std::shared_ptr<SettingsView> view, std::string client) {
  auto loaded = co_await view->client().assistant_permissions(client);
  if (!loaded) {
    view->fail(loaded.error());
    co_return;
  }
  const bool kept = view->with_state([&](SettingsState& state) {
    if (open_client(state) != client) return false;
    state.permissions = *std::move(loaded);
    return true;
  });
  if (kept) view->render();
}

// The state already shows the new map when this starts, so success needs no further step and only
// a refusal changes anything: the whole earlier map returns.
async::Task<void> set_permissions_task(std::shared_ptr<SettingsView> view, std::string client,
                                       std::map<std::string, std::string> before,
                                       std::map<std::string, std::string> after) {
  auto stored = co_await view->client().set_assistant_permissions(client, std::move(after));
  if (stored) co_return;
  // The map goes back only while the same assistant is open; another's is not touched.
  const bool same = view->with_state([&](SettingsState& state) {
    if (open_client(state) != client) return false;
    state.permissions = std::move(before);
    return true;
  });
  if (same) view->fail(stored.error());
}

// The row is replaced by the server's answer, so its outcome and whether it can still be undone
// come from there. A row that is no longer held matches nothing, and the answer is then dropped.
async::Task<void> undo_task(std::shared_ptr<SettingsView> view, std::int64_t id) {
  auto undone = co_await view->client().undo_activity(id);
  if (!undone) {
    view->fail(undone.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) {
    for (auto& row : state.activity) {
      // Copied rather than moved, because the loop does not stop at a match.
      if (row.id == id) row = *undone;
    }
  });
  view->render();
}

async::Task<void> remove_task(std::shared_ptr<SettingsView> view, std::string client) {
  auto removed = co_await view->client().remove_assistant(client);
  if (!removed) {
    // Closes the question; fail then clears busy and renders, so no separate render is needed
    // here.
    view->with_state([](SettingsState& state) { state.remove_asked = false; });
    view->fail(removed.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) {
    std::erase_if(state.assistants, [&](const auto& a) { return a.client == client; });
    state.busy = false;
  });
  view->close_page();
  // Has to follow close_page, since the reload reads the open assistant afresh to choose its
  // filter.
  view->reload_activity();
}

}  // namespace

void SettingsView::render_assistants() {
  const auto all_waiting = waiting(std::nullopt);
  const auto clock = app_->prefs.get().clock;
  const auto zone = time::desktop_zone();
  // A copy, so the loops and flags below all describe the same moment even if a task changes the
  // state meanwhile.
  const auto state = snapshot();
  std::vector<AssistantRow> assistant_rows;
  for (std::size_t at = 0; at < state.assistants.size(); ++at) {
    const auto& assistant = state.assistants[at];
    const auto count = waiting(assistant.client);
    std::string accounts;
    for (const auto& account : assistant.accounts) {
      if (!accounts.empty()) accounts += ", ";
      accounts += account;
    }
    // The waiting text is blank at a count of zero. The first row has no edge and every later one
    // has "top", so lines fall only between rows.
    assistant_rows.push_back({.client = assistant.client,
                              .name = assistant.name,
                              .initials = text::initials(assistant.name),
                              .accounts = std::move(accounts),
                              .waiting = count > 0 ? std::format("{} waiting", count) : "",
                              .edge = at == 0 ? "" : "top"});
  }
  std::vector<PermissionRow> permission_rows;
  if (state.permissions) {
    const auto table = assistants::permissions();
    // Rows follow the order of the table, not of the loaded map. A key the map lacks gets an empty
    // mode, and since only "off" silences a warning, such a row shows its warning if it has one.
    for (std::size_t at = 0; at < table.size(); ++at) {
      const auto& permission = table[at];
      const auto found = state.permissions->find(std::string(permission.key));
      const std::string mode = found == state.permissions->end() ? "" : found->second;
      const bool warned = !permission.warning.empty() && mode != "off";
      permission_rows.push_back({.id = std::string(permission.key),
                                 .label = std::string(permission.label),
                                 .about = std::string(permission.about),
                                 .mode = mode,
                                 .warning = warned ? std::string(permission.warning) : "",
                                 .warned = warned,
                                 .edge = at == 0 ? "" : "top"});
    }
  }
  std::vector<ActivityRow> activity_rows;
  for (std::size_t at = 0; at < state.activity.size(); ++at) {
    const auto& row = state.activity[at];
    auto when = time::when(zone, row.created / 1000, clock);
    // The assistant's name leads the outcome only in the list of all assistants; on an assistant's
    // own page it is blank and joined leaves it out. A time that cannot be worded leaves its cell
    // empty.
    activity_rows.push_back(
        {.id = std::to_string(row.id),
         .when = when ? *std::move(when) : "",
         .summary = row.summary,
         .outcome = joined({state.assistant_page ? std::string() : row.assistant,
                            std::string(assistants::outcome(row.outcome)), row.reason.value_or("")},
                           " · "),
         .undo = row.can_undo,
         .edge = at == 0 ? "" : "top"});
  }
  // The two "empty" inputs also require a finished load, so nothing is reported as empty while the
  // first answer is awaited.
  const auto set = [&](ravu::ui::InputSlot slot, json::Value value) {
    handle_.set_input(slot.index, std::move(value));
  };
  set(input::assistants_waiting_shown, json::Value(all_waiting != 0));
  set(input::assistants_waiting,
      json::Value(std::format("{} waiting for your answer", all_waiting)));
  set(input::assistants_shown, json::Value(!state.assistants.empty()));
  set(input::assistants_empty, json::Value(state.assistants_loaded && state.assistants.empty()));
  handle_.set_list(input::assistant_rows.index, into_values(assistant_rows));
  // These values are the mode words of the permission map; "off" is the one the warning test above
  // looks for.
  handle_.set_list(
      input::modes.index,
      into_values(std::vector<Pick>{
          {"off", "Off"}, {"ask_every_time", "Ask every time"}, {"allow_always", "Allow always"}}));
  handle_.set_list(input::permission_rows.index, into_values(permission_rows));
  handle_.set_list(input::activity_rows.index, into_values(activity_rows));
  set(input::activity_shown, json::Value(!state.activity.empty()));
  set(input::activity_empty, json::Value(state.activity.empty() && state.activity_loaded));
  set(input::activity_more, json::Value(state.activity_more));
  set(input::assistant_remove_open, json::Value(state.remove_asked && state.assistant_page));
  set(input::assistant_remove_ask,
      json::Value(state.assistant_page
                      ? state.assistant_page->name +
                            " loses access to Zarno at once. What it did stays in Activity."
                      : std::string()));
}

void SettingsView::load_assistants() {
  start([](std::shared_ptr<SettingsView> view) { return assistants_task(std::move(view)); });
}

void SettingsView::more_activity() {
  // Both values are read in one step because activity_task later checks them as a pair.
  auto [client, offset] = with_state([](SettingsState& state) {
    return std::pair(open_client(state), static_cast<std::uint64_t>(state.activity.size()));
  });
  start([&](std::shared_ptr<SettingsView> view) {
    return activity_task(std::move(view), std::move(client), offset);
  });
}

// Clearing the rows puts the next request at offset 0 and also turns away pages still under way:
// an answer for offset 50 finds no rows and is dropped.
void SettingsView::reload_activity() {
  with_state([](SettingsState& state) {
    state.activity.clear();
    state.activity_loaded = false;
  });
  more_activity();
}

void SettingsView::open_assistant(std::string_view client) {
  const bool found = with_state([&](SettingsState& state) {
    const auto at =
        std::ranges::find_if(state.assistants, [&](const auto& a) { return a.client == client; });
    if (at == state.assistants.end()) return false;
    state.assistant_page = *at;
    // Without this the former assistant's modes would appear on the new page until its own arrive.
    state.permissions.reset();
    state.error.clear();
    return true;
  });
  if (!found) return;
  // Comes after the page is set, so the request is filtered by the new assistant, and before the
  // render, so the old rows are not drawn.
  reload_activity();
  render();
  // The task outlives this call, so it gets its own string instead of the caller's view.
  start([client = std::string(client)](std::shared_ptr<SettingsView> view) {
    return permissions_task(std::move(view), client);
  });
}

// The pick shows at once and is sent afterwards. The earlier map travels with the request so that
// a refusal can restore it; the new one is a full copy with a single key changed.
void SettingsView::permission_selected(std::string key, std::string mode) {
  struct Choice {
    std::string client;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
  };
  auto choice = with_state([&](SettingsState& state) -> std::optional<Choice> {
    if (!state.assistant_page || !state.permissions) return std::nullopt;
    Choice out{.client = state.assistant_page->client, .before = *state.permissions};
    out.after = out.before;
    out.after[key] = mode;
    state.permissions = out.after;
    state.error.clear();
    return out;
  });
  if (!choice) return;
  render();
  // The lambda refers to the local choice and moves out of it, so it must be called once and
  // before this method returns.
  start([&](std::shared_ptr<SettingsView> view) {
    return set_permissions_task(std::move(view), std::move(choice->client),
                                std::move(choice->before), std::move(choice->after));
  });
}

void SettingsView::undo_activity(std::string_view id) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  // The whole id must be a number: "12" passes, while "12x", an empty id and a value too large for
  // 64 bits are ignored.
  if (id.empty() || error != std::errc() || end != id.data() + id.size()) return;
  start(
      [number](std::shared_ptr<SettingsView> view) { return undo_task(std::move(view), number); });
}

// The approvals are shown before the windows change, so the main window already has them when it
// comes forward. The phone form closes the settings; otherwise they stay open behind. A failure is
// only logged.
void SettingsView::review_approvals() {
  if (auto main = app_->main_view()) main->show_approvals();
  const bool phone = with_state([](SettingsState& state) { return state.phone_form; });
  const auto ops = app::window_ops();
  auto moved = phone ? ops->close("settings") : ops->focus("main");
  if (!moved) log::error("review approvals", moved.error().full());
}

void SettingsView::ask_remove_assistant() {
  with_state([](SettingsState& state) { state.remove_asked = true; });
  render();
}

void SettingsView::cancel_remove_assistant() {
  with_state([](SettingsState& state) { state.remove_asked = false; });
  render();
}

// Busy, set here, is cleared by remove_task on success and by fail on an error.
void SettingsView::remove_assistant() {
  auto client = with_state([](SettingsState& state) { return open_client(state); });
  if (!client) return;
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return remove_task(std::move(view), *std::move(client));
  });
}

}  // namespace zarno::settings_view
