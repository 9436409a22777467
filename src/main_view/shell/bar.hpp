#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/json/value.hpp"
#include "src/engine/app.hpp"
#include "src/main_view/records.hpp"
#include "src/main_view/sort_mode.hpp"
#include "src/main_view/status_words.hpp"

// The frame of the main window: its screen and form, the status line and check-mail control,
// the offline strip, the head with its title, sort and Requests chip, the "me" menu and the
// panes. The inputs are a pure function of the facts, gathered from the window state and the
// application state by `MainView::render_bar`.
namespace zarno::main_view {

// Everything the frame shows, each copied under its own lock.
struct BarFacts {
  bool can_write = false;
  // The sign-in gate is closed: there is no usable sign-in.
  bool gated = true;
  bool signed_in = false;
  bool phone = false;
  bool selecting = false;
  std::size_t marked = 0;
  bool filter_open = false;
  bool layout_split = false;
  bool rail_open = false;
  bool palette_open = false;
  bool me_open = false;
  bool batch_move_open = false;
  bool pulling = false;
  // The window's width class: "compact", "w800", "w1100" or wider.
  std::string width;
  std::string view;
  // The current list query: empty while a workflow view shows, else a built-in list or a search.
  std::string query;
  // The query stands for one of the built-in lists.
  bool query_is_list = false;
  std::string search_words;
  // The title of the current list or view.
  std::string title;
  std::optional<std::string> open_thread;
  // The page held for the current list holds files.
  bool files_page = false;
  // Conversations in Requests, and the senders who wrote them when the service has said.
  std::int64_t requests = 0;
  std::optional<std::int64_t> requests_senders;
  std::vector<Face> faces;
  // The workflow has a view named "requests".
  bool requests_view = false;
  std::vector<SortMode> sort_options;
  SortMode sort_mode = SortMode::newest;
  // The first cached account's display name, else its address; none without an account.
  std::optional<std::string> me_name;
  // What a screen reader says for the account button: the first account's name and address.
  std::string me_spoken;
  std::optional<double> split_fraction;
  std::string position;

  StatusSources status;
  app::CheckState check = app::CheckState::idle;
  bool can_check = false;
  // The local copy is caught up with a reachable hosted service.
  bool deletable = false;
};

// The values of the frame's inputs, and its lists, by input slot, in the order they are set.
struct BarInputs {
  std::vector<std::pair<std::size_t, json::Value>> values;
  std::vector<std::pair<std::size_t, std::vector<json::Value>>> lists;
};

BarInputs bar_inputs(const BarFacts& facts);

// The sign-in gate: closed without a session; open with a refresh token; otherwise open while
// the access token is not empty and has not expired at `now_ms`.
bool gate_closed(const std::optional<server::Session>& session, std::int64_t now_ms);

}  // namespace zarno::main_view
