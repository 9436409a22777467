/*
 * Stores each new sync snapshot and decides from it whether a running mail check is over. A check
 * ends when every account has reached its generation, or when accounts seen busy are busy no
 * longer.
 */
#include "src/main_view/shell/sync_record.hpp"

#include <algorithm>

#include "src/main_view/status_words.hpp"

namespace zarno::main_view {

void record_snapshot(app::SyncStatus& status, server::SyncSnapshot snapshot) {
  using app::CheckActivity;
  using app::CheckState;
  status.snapshot = std::move(snapshot);
  status.link = events::Link::open;
  if (status.check == CheckState::idle) return;

  auto owner = owner_accounts(status);
  const bool is_busy = owner && std::ranges::any_of(*owner, busy);
  const auto& accounts = status.snapshot->accounts;
  // True for an empty account list. With generation 5, accounts at 5 and 4 are not all checked.
  const bool all_checked = std::ranges::all_of(accounts, [&](const server::SyncAccount& account) {
    return account.checked >= status.check_generation;
  });
  const bool checking = status.check == CheckState::checking;
  if (is_busy) {
    status.activity = CheckActivity::busy_seen;
    if (checking && all_checked) status.check = CheckState::idle;
  } else if (status.activity == CheckActivity::busy_seen) {
    // Work seen and now finished ends the check even when some account's number still lags behind.
    status.activity = CheckActivity::busy_then_idle;
    if (checking) status.check = CheckState::idle;
  } else if (status.activity == CheckActivity::none) {
    if (checking && all_checked) status.check = CheckState::idle;
  } else if (checking) {
    status.check = CheckState::idle;
  }
}

}  // namespace zarno::main_view
