#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/src/text.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/escape.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/menus/menus.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

// A dialog of the command surfaces covers the list.
bool overlay_open(const MainState& state) { return state.hold || state.purge || state.help_open; }

// An opened page covers the list, which the reader does not follow.
bool page_covers(const MainState& state) { return state.page && !reader_follows(state); }

// Gives the keys to the list's search field.
void focus_filter(const ravu::ui::ViewHandle& handle) {
  if (const auto* field = ravu::ui::node_named(Zarno::descriptor().nodes, "filter")) {
    handle.focus(field->node);
  }
}

}  // namespace

void MainView::start_selecting(std::string id) {
  {
    auto state = this->state();
    if (state->busy) return;
    auto ids = state->selecting ? state->marked : std::vector<std::string>{};
    if (!std::ranges::contains(ids, id)) ids.push_back(id);
    state->selecting = true;
    state->aimed = id;
    mark(*state, *shown(*state, unix_now()), std::move(ids));
  }
  render();
}

std::optional<std::pair<std::vector<Target>, bool>> MainView::aim(std::string_view id,
                                                                  bool take_aim) {
  std::optional<std::pair<std::vector<Target>, bool>> rows;
  {
    auto state = this->state();
    rows = aim_at(*state, *shown(*state, unix_now()), id, take_aim);
  }
  if (rows && !rows->second) render();
  return rows;
}

std::vector<Target> MainView::aimed() { return marked_targets(*state()); }

std::optional<std::string> MainView::row_sender(std::string_view id) {
  auto state = this->state();
  const auto* target = shown(*state, unix_now())->target(id);
  return target != nullptr ? target->sender : std::nullopt;
}

void MainView::select(std::vector<std::string> ids) {
  {
    auto state = this->state();
    if (state->busy) return;
    select_rows(*state, *shown(*state, unix_now()), std::move(ids));
  }
  render();
}

void MainView::sort_selected(std::string_view word) {
  {
    auto state = this->state();
    auto mode = from_wire<SortMode>(word);
    state->sort = mode ? std::to_underlying(*mode) : no_sort;
    state->clear_marks();
    state->read_here = {};
  }
  render();
}

void MainView::layout_selected(Layout layout) {
  set_split(*state(), layout == Layout::split);
  render();
}

void MainView::list_selected(std::vector<std::string> ids) {
  if (!app_->can_write() && ids.size() > 1) ids.resize(1);
  select(std::move(ids));
}

void MainView::toggle_mark() {
  if (!app_->can_write()) return;
  {
    auto state = this->state();
    if (overlay_open(*state) || page_covers(*state)) return;
    const auto shown_rows = shown(*state, unix_now());
    const auto& rows = *shown_rows;
    std::string row;
    if (state->aimed && rows.target(*state->aimed)) {
      row = *state->aimed;
    } else if (!rows.targets.empty()) {
      row = rows.targets.front().id;
    } else {
      return;
    }
    state->aimed = row;
    auto ids = state->marked;
    if (auto found = std::ranges::find(ids, row); found != ids.end()) {
      ids.erase(found);
    } else {
      ids.push_back(row);
    }
    mark(*state, rows, std::move(ids));
  }
  render();
}

void MainView::select_all() {
  if (!app_->can_write()) return;
  {
    auto state = this->state();
    if (overlay_open(*state)) return;
    const auto shown_rows = shown(*state, unix_now());
    const auto& rows = *shown_rows;
    std::vector<std::string> ids;
    ids.reserve(rows.targets.size());
    for (const auto& target : rows.targets) ids.push_back(target.id);
    mark(*state, rows, std::move(ids));
    // Pressed while the list still arrives: "every row" means the rows still to come too.
    const auto page = current_page(*state);
    state->marking_all = !(page.messages || page.files) ||
                         (state->loaded && state->loaded->partial) || state->carried.has_value();
  }
  render();
}

void MainView::clear_marks() {
  state()->clear_marks();
  render();
}

void MainView::show_earlier() {
  std::optional<std::string> first;
  {
    auto state = this->state();
    state->earlier_shown = true;
    if (state->reader.thread && !state->reader.thread->response.messages.empty()) {
      first = state->reader.thread->response.messages.front().message_id;
    }
  }
  render_reader();
  // The button goes with the messages it held back; the keyboard goes on to the first of them.
  if (first) focus_message(*first);
}

void MainView::batch_mark(std::string_view word) {
  if (!app_->can_write()) return;
  auto targets = aimed();
  if (word == "pin" || word == "unpin") {
    batch_pin(std::move(targets), word == "pin");
  } else {
    batch_read(std::move(targets), word == "read");
  }
}

void MainView::batch_pick(std::string_view value) {
  if (!app_->can_write()) return;
  if (value.starts_with("move:")) {
    move_to_view(aimed(), std::string(value.substr(5)), true);
  } else if (value.starts_with("approve:")) {
    batch_route_to(aimed(), std::string(value.substr(8)), std::nullopt);
  } else if (value.starts_with("mark:")) {
    batch_mark(value.substr(5));
  } else if (value == "trash") {
    batch_trash(aimed());
  } else if (value == "approve") {
    verdict_key("a");
  } else if (value == "clear-state") {
    clear_state(aimed(), true);
  } else if (value == "back-to-screener") {
    batch_back_to_screener();
  }
}

void MainView::swipe_pin(std::string_view id) {
  if (!app_->can_write()) return;
  bool pin = true;
  {
    auto state = this->state();
    const auto shown_rows = shown(*state, unix_now());
    const auto& rows = *shown_rows;
    for (const auto& message : rows.messages) {
      if (message.message_id == id) pin = !message.pinned;
    }
  }
  if (auto rows = aim(id, true)) batch_pin(std::move(rows->first), pin);
}

void MainView::swipe_move(std::string_view id) {
  if (!app_->can_write()) return;
  const auto workflow = this->workflow();
  {
    auto state = this->state();
    const auto shown_rows = shown(*state, unix_now());
    const auto& rows = *shown_rows;
    const auto* target = rows.target(id);
    if (!target) return;
    const menus::MenuList list{.view = state->view,
                               .query = state->query,
                               .can_write = true,
                               .workflow = workflow ? &*workflow : nullptr};
    state->row_move = RowMove{std::string(id), menus::row_moves(list, *target)};
  }
  render_overlays();
}

void MainView::swipe_approve_to(std::string_view id) {
  if (!app_->can_write()) return;
  state()->row_approve = std::string(id);
  render_overlays();
}

void MainView::swipe_aside(std::string_view id) {
  if (!app_->can_write()) return;
  if (auto rows = aim(id, true)) open_hold(std::move(rows->first), rows->second);
}

}  // namespace zarno::main_view

namespace zarno::main_view {

void MainView::scope_selected(std::string_view value) {
  const bool all = value == "all";
  std::string query;
  std::string words;
  {
    auto state = this->state();
    if (all == state->search_all) return;
    state->search_all = all;
    if (all) {
      const auto typed = platform::text::trim(state->filter_text);
      query = typed.empty() ? state->saved_query : std::string(typed);
    } else {
      query = state->saved_query;
      words = state->filter_text;
    }
  }
  narrow(std::move(query), std::move(words));
}

void MainView::filter_changed(std::string text) {
  std::optional<std::pair<std::string, std::string>> narrowed;
  {
    auto state = this->state();
    state->filter_text = text;
    // Words typed in the field again are what its Return submits.
    state->keys_left_search.reset();
    if (!state->search_all) {
      narrowed.emplace(state->query, std::move(text));
    } else if (platform::text::trim(text).empty() && state->query != state->saved_query) {
      narrowed.emplace(state->saved_query, std::string());
    }
  }
  if (narrowed) {
    narrow(std::move(narrowed->first), std::move(narrowed->second));
  } else {
    // An all-mail search runs only when its words are submitted.
    render_stream();
  }
}

void MainView::toggle_filter() {
  bool close = false;
  bool back_to_field = false;
  {
    auto state = this->state();
    if (overlay_open(*state)) return;
    if (page_covers(*state)) {
      // The search keys search the list: a conversation read as a page gives way to it, and the
      // words typed after the key go to the list's field rather than to the conversation's keys.
      state->page.reset();
      back_to_field = state->filter_open;
    }
    close = state->filter_open && !back_to_field;
  }
  if (back_to_field) {
    state()->keys_left_search.reset();
    render();
    focus_filter(handle_);
    return;
  }
  if (close) {
    close_filter();
    return;
  }
  const auto workflow = this->workflow();
  {
    auto state = this->state();
    state->filter_open = true;
    state->search_all = false;
    state->filter_text.clear();
    state->saved_query = state->query;
    state->list_label = list_title(state->view, state->query, workflow ? &*workflow : nullptr);
  }
  render();
}

void MainView::open_search() {
  bool open = false;
  {
    auto state = this->state();
    if (overlay_open(*state)) return;
    open = state->filter_open && !page_covers(*state);
  }
  if (!open) {
    toggle_filter();
    return;
  }
  // The field stays open once the keys have left it (for its scope, say): the key brings them
  // back, so that the word typed next is a search and not the list's shortcuts.
  state()->keys_left_search.reset();
  focus_filter(handle_);
}

void MainView::open_mail(std::string id) {
  if (state()->query == drafts_query) {
    compose(compose::Start::Draft(std::move(id)));
  } else {
    open_row(std::move(id));
  }
}

bool MainView::keys_on(std::span<const std::string_view> names) const {
  const auto focused = handle_.focused();
  const auto* node =
      focused ? ravu::ui::node_descriptor(Zarno::descriptor().nodes, *focused) : nullptr;
  return node != nullptr && node->id && std::ranges::contains(names, *node->id);
}

void MainView::keys_to_list() {
  bool files = false;
  bool empty = false;
  bool coming = false;
  // Signed out, the window shows its sign-in alone: there is no list for the keys to wait for.
  if (signed_out_here()) return;
  {
    auto state = this->state();
    if (!keys::list_in_front(*state)) return;
    files = state->query == files_query;
    // What the list shows is drawn under this lock, so the list of the last load either stands
    // drawn here already or finds the keys waiting for it. Rows kept from before that load may
    // still give way to its own.
    const auto page = current_page(*state);
    const auto stream = handle_.input(input::stream.index);
    const bool come =
        (page.messages || page.files) && state->loaded->generation >= state->generation;
    const auto drawn = [&](StreamState face) {
      return stream.is_string() && stream.get_string() == wire(face);
    };
    empty = come && drawn(StreamState::empty);
    coming = drawn(StreamState::loading);
    if (!come || coming) state->keys_to_place = state->generation;
  }
  if (empty) {
    handle_.focus_named("empty-state");
    return;
  }
  const auto* list = ravu::ui::node_named(Zarno::descriptor().nodes, files ? "files" : "mail");
  // A list that has the keys already keeps them on its row. One whose loading face stands in
  // its place is asked for all the same: the keys typed after the one that chose it wait for it
  // to come, where the toolkit would give them to its first control meanwhile, or to the rows of
  // the list that was leaving.
  if (list != nullptr && (coming || handle_.focused() != list->node)) handle_.focus(list->node);
}

void MainView::keys_home() {
  bool list = false;
  {
    auto state = this->state();
    if (overlay_open(*state)) return;
    list = keys::list_in_front(*state);
  }
  if (list) {
    keys_to_list();
  } else if (const auto* back = ravu::ui::node_named(Zarno::descriptor().nodes, "reader-back")) {
    handle_.focus(back->node);
  }
}

void MainView::open_focused() {
  if (state()->palette_open) {
    palette_enter();
    return;
  }
  auto target = keyed();
  if (!target || !target->key) return;
  auto& id = *target->key;
  switch (target->kind) {
    case ListKind::files: {
      const auto* row = target->shown.target(id);
      open_page(row != nullptr && row->file ? std::optional(row->file->message_id) : std::nullopt);
      return;
    }
    case ListKind::requests: open_row(std::move(id)); return;
    case ListKind::mail: open_mail(std::move(id)); return;
  }
}

void MainView::open_screened_out() { run_query(std::string(declined_query)); }

void MainView::swipe_read(std::string_view id) {
  if (!app_->can_write()) return;
  bool unread = false;
  {
    auto state = this->state();
    const auto shown_rows = shown(*state, unix_now());
    const auto& rows = *shown_rows;
    const auto found = std::ranges::find(rows.messages, id, &model::ViewMessage::message_id);
    unread = found != rows.messages.end() && found->unread;
  }
  mail_menu(id, unread ? MailCommand::mark_read : MailCommand::mark_unread);
}

void MainView::swipe_delete(std::string_view id) {
  if (!app_->can_write()) return;
  MailCommand command = MailCommand::trash;
  {
    auto state = this->state();
    if (state->query == drafts_query) {
      command = MailCommand::delete_draft;
    } else if (more_for(state->query) == "Trash") {
      command = MailCommand::delete_forever;
    }
  }
  mail_menu(id, command);
}

void MainView::swipe_edit(std::string_view id) {
  if (app_->can_write()) mail_menu(id, MailCommand::edit_draft);
}

void MainView::file_command(std::string_view row, FileCommand command) {
  if (command == FileCommand::select) {
    start_selecting(std::string(row));
    return;
  }
  auto aimed = aim(row, true);
  if (!aimed || aimed->first.empty()) return;
  auto& [targets, many] = *aimed;
  if (command == FileCommand::open_thread) {
    const auto& file = targets.front().file;
    open_page(file ? std::optional(file->message_id) : std::nullopt);
    return;
  }
  const bool save = command == FileCommand::save_file;
  Verb verb = save ? Verb{verbs::Save{}} : Verb{verbs::Open{}};
  if (many) {
    bulk(std::move(targets), save ? "Saved" : "Opened", std::move(verb));
    return;
  }
  start([target = std::move(targets.front()), save](std::shared_ptr<MainView> me) {
    return file_now(std::move(me), target, save);
  });
}

void MainView::show_batch_move(bool open) {
  state()->batch_move_open = open;
  render_bar();
}

}  // namespace zarno::main_view
