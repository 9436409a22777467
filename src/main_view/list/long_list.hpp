#pragma once

#include <cstddef>

#include "src/main_view/list/message_rows.hpp"
#include "src/main_view/state.hpp"

// A long list comes to the screen in steps. Drawing thousands of rows, and the toolkit reading
// them, holds the window for seconds; so a long list shows at once its first rows in the order
// shown, down to the cursor's and a screenful more, and the rest follows under them a step at a
// time, the keys answered between two steps. Functions of the window state, called with it locked
// by the caller; they take no lock of their own.
namespace zarno::main_view::stream {

// The rows shown at once: more than a tall window holds.
inline constexpr std::size_t kFirstRows = 200;
// The rows of the rest drawn in one step after them.
inline constexpr std::size_t kRestStep = 2000;

// Keeps in the loaded mail rows only the first ones as shown, down to the aimed row's and
// `kFirstRows` more and at least as many as `drawn` (the rows of the list on screen already),
// with every row not shown, and carries the rest in the order shown; carries nothing when the
// list is not longer than that. The loaded list must be the list chosen.
void carry_rest(MainState& state, std::size_t drawn = 0);

// The loaded mail rows when their rest is still carried and they are still the list chosen: the
// rest follows them. Null otherwise.
MessageRows* carrying(MainState& state);

// Puts the next step of the carried rest under the loaded rows, unless another list took their
// place meanwhile; a loaded row changed since (one read) stays as it is now. While every row is
// marked, the rows put back are marked too. Whether rows were put back; the rest is dropped when
// there were none to put.
bool land_rest(MainState& state);

}  // namespace zarno::main_view::stream
