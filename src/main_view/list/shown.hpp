#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/src/list_rows.hpp"
#include "src/main_view/list/sort_modes.hpp"
#include "src/main_view/state.hpp"

// What the thread list shows now, in the order it shows it. Pure functions, callable from any
// thread; the window computes them with its state locked.
namespace zarno::main_view {

// The target of a mail row and of a file row.
Target mail_target(const model::ViewMessage& message);
Target file_target(const model::FileRow& file);

// The rows of the list shown, computed afresh from the state whenever they are needed.
struct Shown {
  MessageRows messages;
  std::vector<model::FileRow> files;
  std::vector<Target> targets;
  // Target id to its position; the later position wins for a repeated id.
  std::unordered_map<std::string, std::size_t> index;
  // The positions of the unread mail rows, in order.
  std::vector<std::size_t> unread_at;
  // File rows of the page before the file-kind chip.
  std::size_t file_total = 0;
  bool unread_first = false;
  // Under the unread-first order, the rows that lead as unread: those unread and those read here.
  std::size_t unread_rows = 0;
  ListKind kind = ListKind::mail;

  // The shown target with this id, if any.
  const Target* target(std::string_view id) const;
  // Whether the shown mail row with this id is unread; none for a row that is not shown.
  std::optional<bool> unread(std::string_view id) const;
  // The first position of the target with this id, if shown: read from the index while every
  // id is shown once, so that a step of the cursor walks no row.
  std::optional<std::size_t> position(std::string_view id) const;
};

// The loaded page of the list shown: its mail rows or its file rows (one of them), or neither
// when nothing is loaded for the list's key.
struct ShownPage {
  const MessageRows* messages = nullptr;
  const std::vector<model::FileRow>* files = nullptr;
};

// The choices of the window that decide what a page shows.
struct ShownChoice {
  std::string_view view;
  std::string_view query;
  std::uint8_t sort = no_sort;
  // "all", or a file kind's word.
  std::string_view file_kind = "all";
  const std::set<std::string>* hidden = nullptr;
  // Rows read here, which keep their place among the unread.
  const std::set<std::string>* read_here = nullptr;
  // Unix seconds now; files of the last seven days come first.
  std::int64_t now = 0;
};

// The kind of list: files for a files page, Requests for the plain view "requests", else mail.
ListKind list_kind(const ShownChoice& choice, const ShownPage& page);

// The rows shown: the page's mail rows without hidden ones, sorted stably by the mode in force,
// or its file rows of the chosen kind, the recent ones first; with their targets.
Shown shown(const ShownChoice& choice, const ShownPage& page);

// The unread position text of the bar: "2 of 3 unread" when the open page is an unread row,
// "3 unread" otherwise, empty without unread rows. `listed`, when given, is the number of unread
// rows of the whole list, which the rows shown may not all hold yet: it stands for theirs.
std::string unread_position(const Shown& shown, const std::optional<std::string>& page,
                            std::optional<std::int64_t> listed = std::nullopt);

// The unread conversations of the list chosen as its view's counts tell them, which the view's
// tile shows: for a view itself, neither searched nor narrowed, whose counts were read. None for
// any other list, and for Requests, whose tile tells the senders waiting instead.
std::optional<std::int64_t> listed_unread(const MainState& state);

// The list keys of the state: the list shown (with its narrowing words) and the list asked for.
namespace stream {
std::string at(const MainState& state);
std::string to(const MainState& state);
}  // namespace stream

// The loaded page of the list shown, when the state holds one for the current key.
ShownPage current_page(const MainState& state);

// The rows shown for the state, with the files of the week before `now` (Unix seconds) first.
// Kept in the state and given again while its page, its choices and its hidden rows stay as they
// were, so that a step through a long list copies no row; the rows given never change.
std::shared_ptr<const Shown> shown(const MainState& state, std::int64_t now);

// The system clock in Unix seconds, the `now` the window passes to `shown`.
std::int64_t unix_now();

}  // namespace zarno::main_view
