#pragma once

#include <optional>
#include <string>

#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"

// What a key acts on: the one place that decides it. Pure; computed with the state lock held.
namespace zarno::main_view::keys {

// The key target: the row a key stands for (none with only marked rows), whether rows are
// marked, the kind of list shown and the rows shown.
struct KeyTarget {
  std::optional<std::string> key;
  bool marking = false;
  ListKind kind = ListKind::mail;
  Shown shown;
  // The thread open as a page, when the key stands for it.
  std::optional<Target> open;

  // The target of the key: the open thread, else the shown row; none without a key or when the
  // row is no longer shown.
  std::optional<Target> target() const;
};

// The thread the reader shows, as a target: its id, with the first sender address and whether
// it holds a state (such as Later) as far as the loaded thread tells; none when nothing is read.
std::optional<Target> reading_target(const MainState& state);

// The key target of the state: with no marks and a mail thread open as a page (not beside the
// list), that thread, even when the list does not show it, as `reading` describes it; beside the
// list, the thread held open after it left the list (`held_open`); else the cursor row when it is
// shown, else the first row shown. None while a bulk run is in progress,
// and none with neither a row nor marks.
std::optional<KeyTarget> key_target(const MainState& state, Shown shown,
                                    std::optional<Target> reading);

}  // namespace zarno::main_view::keys
