#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::server {

// What an account's sync is doing now.
enum class SyncPhase { idle, fetching, backfilling, retrying };

constexpr auto json_enumeration(SyncPhase) {
  return json::enumeration<SyncPhase>({{SyncPhase::idle, "idle"},
                                       {SyncPhase::fetching, "fetching"},
                                       {SyncPhase::backfilling, "backfilling"},
                                       {SyncPhase::retrying, "retrying"}});
}

// An account's current sync failure.
enum class SyncError { check_failed, import_failed, push_disconnected, sync_restarting };

constexpr auto json_enumeration(SyncError) {
  return json::enumeration<SyncError>({{SyncError::check_failed, "check_failed"},
                                       {SyncError::import_failed, "import_failed"},
                                       {SyncError::push_disconnected, "push_disconnected"},
                                       {SyncError::sync_restarting, "sync_restarting"}});
}

// The check state of one account.
struct SyncAccount {
  std::string name;
  SyncPhase phase = SyncPhase::idle;
  bool pending = false;
  bool initial_import_incomplete = false;
  std::optional<SyncError> error;
  std::uint64_t checked = 0;

  bool operator==(const SyncAccount&) const = default;

  static constexpr auto fields = json::fields(
      json::field("name", &SyncAccount::name), json::field("phase", &SyncAccount::phase),
      json::field("pending", &SyncAccount::pending),
      json::field("initial_import_incomplete", &SyncAccount::initial_import_incomplete),
      json::field("error", &SyncAccount::error),
      json::field("checked", &SyncAccount::checked)
          .described("The newest check request ([`SyncControl::requested`]) this account has "
                     "run to the end."));
};

// The sync status of one engine: whether it runs mail checks, whether queued provider writes are
// being delivered, whether the hosted service answered the latest attempt to reach it (unset when
// nothing tried), how many queued changes it keeps failing (unset while it takes them), and the
// state of each account it checks.
struct SyncSnapshot {
  std::string kind = "sync_status";
  bool available = false;
  std::vector<SyncAccount> accounts;
  bool writing = false;
  std::optional<bool> remote_reachable;
  std::optional<std::uint64_t> failing_changes;

  bool operator==(const SyncSnapshot&) const = default;

  static constexpr auto fields = json::fields(
      json::field("kind", &SyncSnapshot::kind), json::field("available", &SyncSnapshot::available),
      json::field("accounts", &SyncSnapshot::accounts),
      json::field("writing", &SyncSnapshot::writing).defaulted(),
      json::field("remote_reachable", &SyncSnapshot::remote_reachable).omit_empty(),
      json::field("failing_changes", &SyncSnapshot::failing_changes)
          .omit_empty()
          .described("Changes queued on this device that the hosted service answered with a "
                     "server error in several replays in a row: as many as the latest failed."));
};

// An announcement of mail that needs the user's attention: new messages, by message id, or stored
// conversations that came back to attention, by thread id. The ids are in the announcer's order.
struct Arrival {
  struct Mail {
    std::vector<std::string> ids;
    bool operator==(const Mail&) const = default;
    static constexpr auto fields = json::fields(json::field("ids", &Mail::ids));
  };
  struct Resurfaced {
    std::vector<std::string> ids;
    bool operator==(const Resurfaced&) const = default;
    static constexpr auto fields = json::fields(json::field("ids", &Resurfaced::ids));
  };

  std::variant<Mail, Resurfaced> body;

  bool operator==(const Arrival&) const = default;

  static constexpr auto variants =
      json::tagged_inside("kind", &Arrival::body, {"mail", "resurfaced"});
};

// Changes queued on the device that the hosted service refused for good, so that the replay undid
// them: how many of one kind (the intent's name, "trash" say) one run gave up.
struct Refusal {
  std::string kind;
  std::size_t count = 0;

  bool operator==(const Refusal&) const = default;
};

// The answer to a request to check mail now.
enum class CheckRequestResult { requested, no_accounts, unavailable };

// The engine's sync-status hub: the status, the counter of accepted check requests, the arrivals
// broadcast (the last 1024 kept), the refusals of queued changes (the last 64 kept) and whether
// this engine runs mail checks at all. A copy is a second handle on the same channels. Every
// operation is synchronous, never waits for another task, and may be called from any thread.
class SyncControl {
 public:
  static constexpr std::size_t kArrivalCapacity = 1024;
  static constexpr std::size_t kRefusalCapacity = 64;
  // Replays in a row that the hosted service must fail before the status tells of it: one may be
  // a passing hiccup, a few are a service that is broken.
  static constexpr std::size_t kFailedReplaysTold = 3;

  // A hub with no accounts, `writing` false and the counter at 0.
  SyncControl(bool available, std::optional<bool> remote_reachable);

  // The hub of the desktop's engine: no mail checks, the hosted service not reached yet.
  static SyncControl device() { return SyncControl(false, false); }

  bool available() const;

  // Asks every account to check mail now; the counter grows only for `requested`.
  CheckRequestResult request() const;
  // The number of accepted check requests so far.
  std::uint64_t requested() const;

  // Gives the record to every current arrivals receiver; with none it is dropped.
  void announce(Arrival arrival) const;
  // A receiver of the records announced from now on, told how many it missed when it lags.
  async::broadcast::Receiver<Arrival> arrivals() const;

  // Gives the record to every current refusals receiver; with none it is dropped.
  void refused(Refusal refusal) const;
  // A receiver of the refusals given from now on.
  async::broadcast::Receiver<Refusal> refusals() const;

  // A copy of the current status.
  SyncSnapshot snapshot() const;
  // A watcher that counts the current status as seen and wakes for later changes only.
  async::watch::Receiver<SyncSnapshot> subscribe() const;

  // Store the field; watchers wake only when the value changed.
  void set_writing(bool writing) const;
  void set_remote_reachable(bool reachable) const;

  // Counts the end of one replay of the queued changes: `failed` of them the hosted service
  // answered with a server error (they stay queued), `settled` it took or refused. A replay that
  // settled any, or failed none, ends the count and clears `failing_changes`; from the
  // `kFailedReplaysTold`-th failing replay in a row on, `failing_changes` is what it failed.
  void replay_ended(std::size_t failed, std::size_t settled) const;

 private:
  struct Channels;
  std::shared_ptr<Channels> channels_;
};

}  // namespace zarno::server
