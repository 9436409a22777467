#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "src/engine/time_texts.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/records.hpp"

// What the list area shows beside its rows: the kind of list, its batch bar and menus, its
// bands, type chips and file rows, and its empty state. Pure functions of the facts the render
// pass gathers; callable from any thread.
namespace zarno::main_view::stream {

// Which list is shown, by its query and kind.
struct ListFlags {
  bool search = false;
  bool declined = false;
  bool drafts = false;
  bool files = false;
  bool requests = false;
  bool trash = false;
  // The Trash is shown and deleting for good is not offered now.
  bool no_purge = false;
};

ListFlags list_flags(std::string_view query, ListKind kind, bool deletable);

// Whether the workflow offers deleting for good (the Trash list's purge, its menus and buttons).
bool deletable(const std::optional<model::WorkflowResponse>& workflow);

// The batch bar and the menus of the list: every value of the group, in the order they are set.
struct BatchFacts {
  BatchKind kind = BatchKind::none;
  bool idle = false;
  std::vector<Pick> routes;
  std::vector<Pick> move_destinations;
  bool can_clear_state = false;
  std::vector<Pick> mark_options;
  std::vector<StateButton> states;
  std::vector<Pick> state_entries;
  std::vector<Pick> rule_scopes;
  bool can_screen = false;
  bool can_route = false;
  std::string delete_label;
  bool busy = false;
  bool delete_enabled = false;
  bool back_to_screener_enabled = false;
  std::string select_all_label;
  std::vector<MenuEntry> move_entries;
  std::vector<MenuEntry> approve_entries;
};

// The batch bar for the marked ids over the rows shown, with `destinations` the list's move
// destinations.
BatchFacts batch_facts(const ListFlags& flags, const Shown& shown,
                       const std::vector<std::string>& marked, bool selecting, bool busy,
                       const model::WorkflowResponse* workflow, std::vector<Pick> destinations);

// The Requests and declined bands and the intro above the list.
struct Bands {
  bool head_band = false;
  bool intro_shown = false;
  bool intro_strip_shown = false;
  BandAction band_action = BandAction::none;
  std::string screened_out_label;
};

Bands bands(const ListFlags& flags, bool intro_unseen, std::int64_t declined_count);

// The type chips of the files list: "All", then each kind the page holds, the chosen one current.
std::vector<ScopeChip> type_chips(const std::vector<model::FileRow>* page, std::string_view chosen);

// The row of one attached file, with the commands its menu offers.
FileRow file_row(const model::FileRow& file, const time::Zone& zone, time::Clock clock,
                 std::vector<FileCommand> commands);

// An empty list's title, text and action.
struct EmptyState {
  std::string title;
  std::string text;
  EmptyAction action = EmptyAction::none;

  bool operator==(const EmptyState&) const = default;
};

// The empty state of a search that ran past its time and was stopped before it found anything.
EmptyState cut_search_state(std::string_view query);

// The empty state of a list: no accounts, then narrowing words, then the query, then the view.
EmptyState empty_state(bool no_accounts, std::string_view within, std::string_view query,
                       std::string_view view, ListKind kind, std::string_view title);

}  // namespace zarno::main_view::stream
