/*
 * Answers, from the sync status, whether a mail check may be asked for and whether an accepted one
 * is over.
 */
#include "src/main_view/mail_check.hpp"

#include <algorithm>

namespace zarno::main_view {

bool may_check(const app::SyncStatus& status, const MirrorOutcome& mirror) {
  if (status.check != app::CheckState::idle) return false;
  auto accounts = owner_accounts(status);
  if (accounts && std::ranges::any_of(*accounts, busy)) return false;
  const auto* read = std::get_if<std::optional<server::bucket::mirror::MirrorProgress>>(&mirror);
  // Another outcome and a read without progress are treated alike: accounts must then be known and
  // not empty.
  if (read == nullptr || !*read) return accounts && !accounts->empty();
  return (*read)->caught_up && status.reachable == true;
}

app::CheckState accepted_state(const app::SyncStatus& status, std::uint64_t generation) {
  if (status.activity == app::CheckActivity::busy_then_idle) return app::CheckState::idle;
  if (!status.snapshot) return app::CheckState::checking;
  // For check 5, an account at 4 is behind and one at 5 is done; without accounts the check is
  // over.
  auto behind = [&](const server::SyncAccount& account) { return account.checked < generation; };
  return std::ranges::any_of(status.snapshot->accounts, behind) ? app::CheckState::checking
                                                                : app::CheckState::idle;
}

}  // namespace zarno::main_view
