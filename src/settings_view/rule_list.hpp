#pragma once

#include <vector>

#include "src/settings_view/state.hpp"

// How the rules page keeps its list of rules. Pure over the state; the caller holds its lock.
namespace zarno::settings_view {

// Takes a list read from the service, without the rules this window deleted, with the enabled
// flags this window set and with the rules it moved in the places the service gave them, where
// the list does not show them yet; each remembered deletion, flag or place is forgotten once a
// list no longer needs it. Positions are renumbered from 0.
void adopt_rules(SettingsState& state, std::vector<text::Rule> fresh);

// Numbers the rules 0, 1, 2, ... in list order.
void renumber(std::vector<text::Rule>& rules);

}  // namespace zarno::settings_view
