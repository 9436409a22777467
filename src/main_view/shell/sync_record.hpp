#pragma once

#include "server/src/workspaces/sync_control.hpp"
#include "src/engine/app.hpp"

// How a status snapshot of the hosted service moves the cached sync status: it becomes the
// snapshot in force, the hosted link counts as open, and a mail check that runs may end. Pure.
namespace zarno::main_view {

// Stores the snapshot and, while a check is asked for or runs, records what the accounts show:
// a check that runs ends once every account has run its generation, or once the accounts went
// busy and then quiet again. A check still waiting for the server's answer only records.
void record_snapshot(app::SyncStatus& status, server::SyncSnapshot snapshot);

}  // namespace zarno::main_view
