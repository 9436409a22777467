#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"

// The selection of the thread list: the aimed row, the marked rows with the rows frozen when
// marking began, and the rows that take over when rows vanish. Functions of the window state,
// called with it locked by the caller; they take no lock of their own.
namespace zarno::main_view {

// Replaces the marks with `ids`, freezing the rows shown now (admitting rows shown since the
// last freeze); an empty list ends the marks. Nothing changes while a batch runs.
void mark(MainState& state, const Shown& shown, std::vector<std::string> ids);

// The marked rows as they were frozen, in frozen order.
std::vector<Target> marked_targets(const MainState& state);

// After rows vanished from `before`: moves the aim, the followed row and the open page to the
// nearest row still shown.
void follow(MainState& state, const Shown& before, const Shown& now);

// Puts a landed page in place, releases the rows hidden before the load of `generation` began,
// and lets the aim follow; the conversation being read stays open though the page lost it.
void land(MainState& state, std::uint64_t generation, stream::Loaded page);

// What the native list's selection of `ids` does to the state: marks in selection mode, else aims
// at one row (and follows it in the reader when it follows the list) or marks several.
void select_rows(MainState& state, const Shown& shown, std::vector<std::string> ids);

// The rows a single-row action on `id` acts on: all marked rows (many) when `id` is one of two or
// more marked, else that row alone after the marks are cleared (and it is aimed at with
// `take_aim`); none when `id` is not shown.
std::optional<std::pair<std::vector<Target>, bool>> aim_at(MainState& state, const Shown& shown,
                                                           std::string_view id, bool take_aim);

}  // namespace zarno::main_view
