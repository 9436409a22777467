/*
 * Turns the gathered sync sources into the words that tell the user how mail stands. `status_line`
 * joins sending, queued, failing, account and progress pieces; `activity_text` and `activity_tip`
 * wrap that line, or replace it with offline words, and `working` tells whether something is under
 * way. Reachability has three values: only a known false counts as offline, while an unknown one
 * keeps the ordinary words but withholds "Mail is up to date". The functions read their arguments
 * alone and keep no state.
 */
#include "src/main_view/status_words.hpp"

#include <algorithm>
#include <format>

namespace zarno::main_view {
namespace {

using server::SyncPhase;
using server::bucket::mirror::MirrorProgress;

constexpr std::string_view kUpdating = "Updating mail…";
constexpr std::string_view kSyncing = "Syncing mail…";

bool any(const std::optional<Accounts>& owner, auto test) {
  return owner && std::ranges::any_of(*owner, test);
}

bool retrying(const server::SyncAccount& account) { return account.phase == SyncPhase::retrying; }

// Null both when the mirror holds an error text and when no progress has been read yet. The
// pointer looks into `mirror`, so it must not outlive it.
const MirrorProgress* progress_of(const MirrorOutcome& mirror) {
  const auto* read = std::get_if<std::optional<MirrorProgress>>(&mirror);
  return read && *read ? &**read : nullptr;
}

// The words told by the hosted link and the owner's status, before "Updating mail…".
std::vector<std::string> sync_words(const StatusSources& sources) {
  const bool open = sources.link == events::Link::open;
  const bool known = progress_of(sources.mirror) != nullptr;
  if (open && sources.owner) return receive_words(sources.owner, sources.unpublished);
  if (open && !known) return {"Mail checking unavailable"};
  if (!open && !known) {
    if (!sources.link) return {"Connecting…"};
    if (*sources.link == events::Link::reconnecting) return {"Reconnecting…"};
    return {"Mail connection closed"};
  }
  // Progress is known and no account status applies, so the progress text is left to speak for
  // itself.
  return {};
}

// "Mail is up to date" only while the service answers: the progress kept from before may be
// stale.
std::string progress_text(const MirrorOutcome& mirror, bool has_words, bool reachable) {
  if (std::holds_alternative<std::string>(mirror)) return "Mail status unavailable";
  const auto* progress = progress_of(mirror);
  if (progress == nullptr) return {};
  // With 40 retained of 50, complete metadata and `caught_up` false, the result is "Updating mail…
  // · 40 of 50 on this device".
  auto base = std::format("{} of {} on this device", progress->retained, progress->total);
  if (!progress->metadata_complete) return std::format("{} · {}", kSyncing, base);
  if (!progress->caught_up) return std::format("{} · {}", kUpdating, base);
  return has_words || !reachable ? base : std::format("Mail is up to date · {}", base);
}

std::string changes_text(std::uint64_t count) {
  return std::format("{} {}", count, count == 1 ? "change" : "changes");
}

std::string sending_text(std::uint64_t sending) {
  if (sending == 0) return {};
  if (sending == 1) return "Sending…";
  return std::format("Sending {} messages…", sending);
}

std::string queued_text(std::uint64_t queued) {
  if (queued == 0) return {};
  if (queued == 1) return "Message queued";
  return std::format("{} messages queued", queued);
}

// Changes the hosted service keeps failing wait, all that the queue holds; offline, the offline
// words tell of them instead.
std::string failing_text(const StatusSources& sources) {
  if (sources.failing_changes == 0 || sources.reachable == false) return {};
  // The two counts come from different sources, so the larger stands: 5 queued and 2 failing give
  // "5 changes waiting", and 1 queued with 3 failing gives "3 changes waiting".
  const auto waiting = std::max(sources.queued_changes, sources.failing_changes);
  return std::format("{} waiting: the mail server keeps failing", changes_text(waiting));
}

}  // namespace

bool busy(const server::SyncAccount& account) {
  return account.pending || account.phase == SyncPhase::fetching;
}

// A retrying account is left out, because `receive_words` reports its unfinished import as paused
// instead.
bool importing(const server::SyncAccount& account) {
  return account.initial_import_incomplete && !retrying(account);
}

// Accounts count only while the link is open and the snapshot says it is available; a snapshot
// kept from before the link dropped is ignored.
std::optional<Accounts> owner_accounts(const app::SyncStatus& status) {
  if (status.link != events::Link::open || !status.snapshot || !status.snapshot->available) {
    return std::nullopt;
  }
  return status.snapshot->accounts;
}

// True when a cached account has no namesake among the synced ones. If either list is unknown the
// answer is false, but a known, empty `owner` makes every cached account unpublished.
bool unpublished(const std::optional<Accounts>& owner,
                 const std::optional<std::vector<server::AccountResponse>>& cached) {
  if (!owner || !cached) return false;
  return std::ranges::any_of(*cached, [&](const server::AccountResponse& account) {
    return std::ranges::none_of(
        *owner, [&](const server::SyncAccount& synced) { return synced.name == account.name; });
  });
}

bool updating(const app::SyncStatus& status, std::int64_t actions_in_flight,
              std::uint64_t queued_changes) {
  if (status.reachable == false) return false;
  if (status.link == events::Link::open && status.snapshot && status.snapshot->writing) {
    return true;
  }
  // Queued changes count as updating only while no failing count is held; actions in flight count
  // regardless.
  return actions_in_flight != 0 || (queued_changes != 0 && !status.failing);
}

std::vector<std::string> receive_words(const std::optional<Accounts>& owner, bool unpublished) {
  std::vector<std::string> words;
  auto fetching = [](const server::SyncAccount& a) { return a.phase == SyncPhase::fetching; };
  auto pending = [](const server::SyncAccount& a) { return a.pending; };
  auto paused = [](const server::SyncAccount& a) {
    return a.initial_import_incomplete && retrying(a);
  };
  // One account fetching outranks others waiting, so only one of these two is shown, and it comes
  // first: `status_line` looks for it in `words[0]`.
  if (any(owner, fetching)) {
    words.emplace_back("Checking mail…");
  } else if (any(owner, pending)) {
    words.emplace_back("Waiting to check mail…");
  }
  if (any(owner, importing)) words.emplace_back("Importing older mail…");
  if (any(owner, paused)) words.emplace_back("Import paused");
  if (unpublished) words.emplace_back("Waiting to import…");
  if (any(owner, retrying)) words.emplace_back("Mail sync retrying…");
  return words;
}

std::string status_line(const StatusSources& sources) {
  auto words = sync_words(sources);
  if (sources.updating) {
    const bool after_check =
        !words.empty() && (words[0] == "Waiting to check mail…" || words[0] == "Checking mail…");
    // "Checking mail…" and "Importing older mail…" become checking, updating, importing; without a
    // check word in front, updating goes first.
    words.emplace(after_check ? words.begin() + 1 : words.begin(), kUpdating);
  }
  const auto failing = failing_text(sources);
  auto progress =
      progress_text(sources.mirror, !words.empty() || !failing.empty(), sources.reachable == true);
  // The progress text already opens with its own activity, so the separate updating words would
  // only repeat or crowd it.
  if (progress.starts_with(kUpdating) || progress.starts_with(kSyncing)) {
    std::erase(words, kUpdating);
  }

  std::vector<std::string> pieces;
  pieces.push_back(sending_text(sources.sending));
  pieces.push_back(queued_text(sources.queued_sends));
  pieces.push_back(failing);
  pieces.insert(pieces.end(), words.begin(), words.end());
  pieces.push_back(std::move(progress));
  std::string line;
  for (auto& piece : pieces) {
    if (piece.empty()) continue;
    if (!line.empty()) line += " · ";
    line += piece;
  }
  return line;
}

bool working(const StatusSources& sources, app::CheckState check) {
  if (sources.reachable == false) return false;
  if (sources.sending != 0 || sources.updating) return true;
  const auto* progress = progress_of(sources.mirror);
  // A check under way counts only once progress or the accounts are known.
  if (check != app::CheckState::idle && (progress != nullptr || sources.owner)) return true;
  auto stirring = [](const server::SyncAccount& a) {
    return busy(a) || retrying(a) || importing(a);
  };
  if (any(sources.owner, stirring)) return true;
  return sources.unpublished || (progress != nullptr && !progress->metadata_complete);
}

std::string offline_words(const StatusSources& sources) {
  std::string words = "Offline: showing mail on this device";
  if (sources.queued_changes > 0) {
    words += std::format(" · {} waiting", changes_text(sources.queued_changes));
  }
  return words;
}

std::uint64_t waiting_changes(const std::vector<server::action::QueuedAction>& queue) {
  return std::ranges::count_if(
      queue, [](const server::action::QueuedAction& action) { return action.status == "queued"; });
}

std::string activity_text(const StatusSources& sources, bool can_check, bool working) {
  if (sources.reachable == false) {
    auto changes =
        sources.queued_changes == 0 ? std::string("Changes") : changes_text(sources.queued_changes);
    return std::format("Offline · Mail server unavailable · {} will send when connected", changes);
  }
  auto line = status_line(sources);
  if (line.empty()) line = "Check mail";
  // Known progress always gives the line some text, so this hint never follows the bare "Check
  // mail".
  if (can_check && !working && progress_of(sources.mirror) != nullptr) {
    line += " · Click to check again";
  }
  return line;
}

std::string activity_tip(const StatusSources& sources, app::CheckState check) {
  if (sources.reachable == false) return offline_words(sources);
  auto line = status_line(sources);
  // Covers a check that is no longer idle while no source has words to show yet.
  if (line.empty() && check != app::CheckState::idle) return "Checking mail…";
  return line;
}

}  // namespace zarno::main_view
