#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/src/api/records.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/mirror/records.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/engine/app.hpp"

// The words of the status bar: what the mail sync is doing, told from the owner's sync status,
// the local copy's progress and the messages waiting to go out. Pure functions of a copy of their
// sources; any thread may call them.
namespace zarno::main_view {

using Accounts = std::vector<server::SyncAccount>;
// The outcome of the last read of the local copy's progress: the progress when the copy has one,
// or the read's error text.
using MirrorOutcome =
    std::variant<std::optional<server::bucket::mirror::MirrorProgress>, std::string>;

// What the words are made from, each copied under its own lock.
struct StatusSources {
  // The owner's accounts, given only while a snapshot is held, the hosted link is open and the
  // snapshot says checks are available.
  std::optional<Accounts> owner;
  // The hosted event stream's link; none while it connects.
  std::optional<events::Link> link;
  MirrorOutcome mirror;
  // The hosted service's reachability as the local engine last reported it; none when unknown.
  std::optional<bool> reachable;
  bool unpublished = false;
  bool updating = false;
  // Messages being sent now, and those still inside their undo window.
  std::uint64_t sending = 0;
  std::uint64_t queued_sends = 0;
  // Changes waiting in the local action queue.
  std::uint64_t queued_changes = 0;
  // Changes that the hosted service keeps answering with a server error; 0 while it takes them.
  std::uint64_t failing_changes = 0;
};

// An account checking now: pending, or fetching.
bool busy(const server::SyncAccount& account);
// An account still importing its older mail (not held up by retries).
bool importing(const server::SyncAccount& account);

// The owner's accounts of a sync status: its snapshot's accounts while the link is open and the
// snapshot is available, else none.
std::optional<Accounts> owner_accounts(const app::SyncStatus& status);

// Some mail account of the workspace has not yet reached the owner's sync: true when owner
// accounts are given and a cached account's name is not among them.
bool unpublished(const std::optional<Accounts>& owner,
                 const std::optional<std::vector<server::AccountResponse>>& cached);

// Hosted writes or local sends are in progress: never while the hosted service is unreachable;
// else when the open link's snapshot is writing, a mail action runs, or changes wait in the queue
// and the service is not failing them: those wait, they are not under way.
bool updating(const app::SyncStatus& status, std::int64_t actions_in_flight,
              std::uint64_t queued_changes);

// What the owner's sync status says, in this order, each when it holds: "Checking mail…" (an
// account fetching) or else "Waiting to check mail…" (one pending), "Importing older mail…",
// "Import paused", "Waiting to import…" (when `unpublished`), "Mail sync retrying…". None when
// no owner accounts are given, apart from "Waiting to import…".
std::vector<std::string> receive_words(const std::optional<Accounts>& owner, bool unpublished);

// The status line: the sending and queued texts, the changes the hosted service keeps failing
// ("2 changes waiting: the mail server keeps failing"), the sync's words ("Updating mail…" among
// them while updating, or the link's state while no progress is known) and the local copy's
// progress, joined with " · ". Empty when there is nothing to say.
std::string status_line(const StatusSources& sources);

// The bar's spinner: whether anything the bar tells of is under way.
bool working(const StatusSources& sources, app::CheckState check);

// The text of the check-mail control: offline words with the waiting changes while the hosted
// service is unreachable; else the status line (or "Check mail"), inviting a new check when one
// may be asked for, nothing is under way and the local copy's progress is known.
std::string activity_text(const StatusSources& sources, bool can_check, bool working);

// The tooltip of the status line: the offline words while the hosted service is unreachable; else
// the line itself, or "Checking mail…" while a check is asked for and the line is empty.
std::string activity_tip(const StatusSources& sources, app::CheckState check);

// The words of the offline strip: that the mail shown is this device's, and how many queued
// actions wait for the service. A message still in its undo time is not one of them yet: its
// notice tells of it until it joins the queue.
std::string offline_words(const StatusSources& sources);

// How many of the queue's actions still wait to be replayed to the service.
std::uint64_t waiting_changes(const std::vector<server::action::QueuedAction>& queue);

}  // namespace zarno::main_view
