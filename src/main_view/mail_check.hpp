#pragma once

#include <cstdint>

#include "src/engine/app.hpp"
#include "src/main_view/status_words.hpp"

// When the user may ask for a mail check, and where an accepted check stands. Pure functions of
// a copy of the sync status; any thread may call them.
namespace zarno::main_view {

// Whether a check may be asked for: none is asked or running, no owner account is busy, and
// either the local copy has caught up while the hosted service is reachable or, before the copy
// has any progress, the owner has accounts.
bool may_check(const app::SyncStatus& status, const MirrorOutcome& mirror);

// The check's state once the server accepted it as check `generation`: over when the status
// already went busy and idle again or every account has run that check, else running.
app::CheckState accepted_state(const app::SyncStatus& status, std::uint64_t generation);

}  // namespace zarno::main_view
