#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"

// Which thread the reader shows. Pure functions of the window state, called with it locked.
namespace zarno::main_view {

// Whether a window of the size class is wide enough for the reader beside the list: the list and
// a reader at their least widths do not fit in the "compact" or the "w800" class, and side by side
// there they would widen the window past its least size.
bool wide_enough_beside(std::string_view size_class);

// Whether the reader follows the list's selection, beside the list: split layout, the desk form,
// no files page of the list shown, and a window wide enough for both.
bool reader_follows(const MainState& state);

// The thread the reader shows: none on the drafts list; else the row the reader follows, or the
// page opened, by `reader_follows`.
std::optional<std::string> reading_id(const MainState& state);

// The conversation held open beside the list though it left the list (`MainState::held_open`):
// present only while the reader still shows it, no row of `shown` holds it and no row is marked.
std::optional<std::string> held_open(const MainState& state, const Shown& shown);

// Whether the reader's mark of `thread` as seen waits: the reader stepped onto it, unread, as a
// change in its undo window took rows away (`Restore::passed`).
bool seen_waits(const MainState& state, std::string_view thread);

// Ends every wait of the mark of `thread`; gives whether one waited.
bool end_seen_wait(MainState& state, std::string_view thread);

// Keeps the list's cursor and the reader on one thread when a change of the state turned the
// reader's following of the list on or off (`followed` is `reader_follows` before the change).
// Set beside the list, the reader starts on the aimed row, which becomes the page open alone when
// the list holds it; alone, a page open goes on with the thread the reader showed beside the list.
void carry_reader(MainState& state, bool followed);

// Switches between the split and the one-column layout, carrying the reader's thread across.
void set_split(MainState& state, bool split);

}  // namespace zarno::main_view
