#include <chrono>
#include <format>

#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/list/sort_modes.hpp"
#include "src/main_view/shell/bar.hpp"

namespace zarno::main_view {

namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool flag(const json::Value& value) { return value.is_bool() && value.get_bool(); }

std::optional<std::string> me_name(const std::optional<std::vector<server::AccountResponse>>& all) {
  if (!all || all->empty()) return std::nullopt;
  const auto& first = all->front();
  if (first.display_name && !first.display_name->empty()) return first.display_name;
  return first.email;
}

// The account button read out: "name, address", the address alone without a name, and the
// button's tooltip without an account.
std::string me_spoken(const std::optional<std::vector<server::AccountResponse>>& all) {
  if (!all || all->empty()) return "Account";
  const auto& first = all->front();
  if (!first.display_name || first.display_name->empty() || *first.display_name == first.email) {
    return first.email;
  }
  return std::format("{}, {}", *first.display_name, first.email);
}

}  // namespace

bool MainView::can_purge() const {
  auto mirror = app_->mirror_progress.get();
  const auto* read = std::get_if<std::optional<server::bucket::mirror::MirrorProgress>>(&mirror);
  if (read == nullptr || !*read || !(*read)->caught_up) return false;
  return app_->sync_status.get().reachable == true;
}

void MainView::render_bar() {
  BarFacts facts;
  facts.can_write = app_->can_write();
  facts.gated = gated();
  facts.signed_in = app_->signed_in();
  facts.status = status_sources();
  facts.check = app_->sync_status.get().check;
  facts.can_check = can_check_mail();
  facts.deletable = can_purge();
  const auto accounts = app_->accounts.get();
  facts.me_name = me_name(accounts);
  facts.me_spoken = me_spoken(accounts);
  facts.split_fraction = app_->prefs.get().split_fraction;
  const auto workflow = app_->workflow.get();
  facts.requests_view = workflow && std::ranges::contains(workflow->views, "requests",
                                                          &model::WorkflowViewResponse::name);
  {
    auto state = this->state();
    facts.phone = state->phone;
    facts.selecting = state->selecting;
    facts.marked = state->marked.size();
    facts.filter_open = state->filter_open;
    facts.layout_split = state->layout_split;
    facts.rail_open = state->rail_open;
    facts.palette_open = state->palette_open;
    facts.me_open = state->me_open;
    facts.batch_move_open = state->batch_move_open;
    facts.pulling = state->pulling;
    facts.width = state->size_class;
    facts.view = state->view;
    facts.query = state->query;
    facts.query_is_list = more_for(state->query).has_value();
    facts.search_words = state->filter_text;
    facts.title = list_title(state->view, state->query, workflow ? &*workflow : nullptr);
    facts.open_thread = state->page;
    facts.files_page = current_page(*state).files != nullptr;
    facts.requests = state->requests_count;
    facts.requests_senders = state->requests_senders;
    facts.faces = state->screener_faces;
    facts.sort_options = sort_options(state->view, state->query, facts.files_page);
    facts.sort_mode = sort_mode(state->sort, facts.sort_options);
    // The head tells the number the view's tile tells, from the same counts: the rows loaded
    // may be the first of a long list, or read here before the counts are read again.
    facts.position =
        unread_position(*shown(*state, now_seconds()), state->page, listed_unread(*state));
  }
  auto inputs = bar_inputs(facts);
  window_->batch([&] {
    for (auto& [slot, value] : inputs.values) handle_.set_input(slot, std::move(value));
    for (auto& [slot, rows] : inputs.lists) handle_.set_list(slot, std::move(rows));
  });
  render_heads();
  render_reader();
}

void MainView::render_heads() {
  const bool current_tile =
      std::ranges::any_of(handle_.list(input::bar_tiles.index), [](const auto& tile) {
        auto destination = Destination::from_value(tile);
        return destination && destination->current;
      });
  const bool intro_strip = flag(handle_.input(input::intro_strip_shown.index));
  const auto stream = handle_.input(input::stream.index);
  const bool rows =
      stream.is_string() && (stream.get_string() == "mail" || stream.get_string() == "files");
  const bool waiting = flag(handle_.input(input::waiting_shown.index));
  const bool large_title = flag(handle_.input(input::large_title.index));
  const bool offline = flag(handle_.input(input::offline_shown.index));
  const bool types = flag(handle_.input(input::types_shown.index));
  const bool cut = flag(handle_.input(input::search_cut_shown.index));

  auto state = this->state();
  const bool phone = state->phone;
  // A list that is none of the bar's tiles (Sent, Trash, a search...) says its name above its
  // rows: nothing else on screen tells which list it is.
  const bool place_title = !current_tile && !state->selecting && !state->filter_open;
  const bool chips = phone && state->filter_open && rows;
  // The strip holds the search field and its scopes; the batch bar of marked rows has a band of
  // its own, so that marking with the search closed shows no scope without a search to narrow.
  const bool strip = state->filter_open && !chips;
  std::string padding = "none none none surface";
  if (phone) padding = strip || !rows ? "bar-clear none none none" : "none";
  const bool list_header =
      place_title || chips || intro_strip || waiting || (large_title && offline) || cut;
  const bool files_header = place_title || chips || types;
  handle_.set_input(input::place_title_shown.index, place_title);
  handle_.set_input(input::head_chips_shown.index, chips);
  handle_.set_input(input::strip_shown.index, strip);
  handle_.set_input(input::panes_padding.index, json::Value(padding));
  handle_.set_input(input::list_header_shown.index, list_header);
  handle_.set_input(input::files_header_shown.index, files_header);
}

}  // namespace zarno::main_view
