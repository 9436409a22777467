/*
 * Carries out an account's message reads and write-backs over IMAP, one connection per task.
 * fetch_raw and write_back_batch hand their blocking work to imap_road under the account's key;
 * there connect logs in and the session runs. A write-back groups its items by action, mailbox and
 * UIDVALIDITY, and Batch sends each group, filling an outcome vector that starts out stale. In a
 * write-back a broken connection fails the whole call, whereas a server's refusal of one group
 * marks only that group.
 */
#include "server/src/provider/imap/account.hpp"

#include <algorithm>
#include <format>
#include <map>
#include <set>

#include "platform/src/text.hpp"
#include "server/src/normalize/mime.hpp"
#include "server/src/provider/imap/mailboxes.hpp"
#include "server/src/provider/server_road.hpp"

namespace zarno::server::provider::imap {
namespace {

constexpr std::uint16_t kDefaultPort = 993;
constexpr std::string_view kStaleText = "IMAP source UID is stale";
constexpr std::string_view kForeignText = "expected an IMAP provider handle";
// How many reads and write-backs of one account talk to its server at once, and how many
// accounts may before a further one waits for a thread.
constexpr std::size_t kSessionsPerAccount = 4;
constexpr std::size_t kAccountsAtOnce = 64;

// The road of the accounts' reads and write-backs, apart from the caller's blocking pool and from
// submission's: one account's silent server delays no other account and no other work.
ServerRoad& imap_road() {
  static auto* road = new ServerRoad("imap", kSessionsPerAccount, kAccountsAtOnce);
  return *road;
}

// An account, as its server knows it: the mailbox that logs in, at that server.
std::string account_key(const AccountRecord& account) {
  // An unset port and an explicit 993 give the same key, so both count as one account.
  return std::format("{}@{}:{}", account.email, account.host.value_or(""),
                     account.port.value_or(kDefaultPort));
}

std::string stale_handle(std::string_view text) {
  return std::format("{}; re-pull to refresh", text);
}

// Divides errors in two: true means the connection itself broke, and write_group lets that end the
// batch; anything else is taken as an answer about one mailbox or group.
bool is_transport(const Error& error) { return error.is(ImapError::transport); }

Result<std::string> fetch_message(Connection& connection, const Imap& handle) {
  const std::string mailbox = quoted(handle.mailbox);
  auto status = connection.examine(handle.mailbox);
  if (!status) {
    if (is_transport(status.error())) return fail(status.error());
    return fail(stale_handle(
        std::format("stale IMAP handle for mailbox {}: {}", mailbox, status.error().text())));
  }
  const std::string changed =
      stale_handle(std::format("stale IMAP handle for mailbox {}, UID {}", mailbox, handle.uid));
  // UIDs mean something only under the UIDVALIDITY they were issued with; after a change the same
  // number may be another message. A server that reports none also fails this test, as an empty
  // optional equals no number.
  if (status->uid_validity != handle.uid_validity) return fail(changed);
  // The search tells a vanished UID, which is a stale handle, from a FETCH reply that merely lacks
  // the data, which gets a different error below.
  const auto found = TRY(connection.uid_search(std::format("UID {}", handle.uid)));
  if (std::ranges::find(found, handle.uid) == found.end()) return fail(changed);
  const auto records = TRY(connection.uid_fetch(std::to_string(handle.uid), "(UID BODY.PEEK[])"));
  for (const auto& record : records) {
    if (record.uid != handle.uid) continue;
    if (!record.section) {
      return fail(std::format("IMAP mailbox {} omitted BODY[] for UID {}", mailbox, handle.uid));
    }
    return *record.section;
  }
  return fail(std::format("IMAP mailbox {} omitted requested UID {}", mailbox, handle.uid));
}

// The writes of one action in one mailbox under one UIDVALIDITY.
struct Group {
  WriteAction action;
  std::string mailbox;
  std::uint32_t uid_validity;
  std::vector<std::pair<std::uint32_t, std::size_t>> entries;  // UID, item index.
};

bool needs_destination(const WriteAction& action) {
  return std::holds_alternative<Archive>(action) || std::holds_alternative<Trash>(action) ||
         std::holds_alternative<Move>(action);
}

// Length of the name inside an IMAP quoted string, where each backslash and double quote takes one
// more character: a"b counts 4.
std::size_t escaped_length(std::string_view name) {
  return static_cast<std::size_t>(
             std::ranges::count_if(name, [](char c) { return c == '\\' || c == '"'; })) +
         name.size();
}

// What the destination holds from `uid_next` on: each lower-cased Message-ID with its new UID,
// or none when two new UIDs carry it.
using MovedUids = std::map<std::string, std::optional<std::uint32_t>>;

// Finds where moved messages landed by reading the Message-ID of each UID allocated since
// move_start. If UIDNEXT was 40 and is now 43, it fetches 40:42. Messages that arrived from
// elsewhere meanwhile are in that range as well, which is why IDs are matched instead of counting
// UIDs. Leaves the destination selected, not the source.
Result<MovedUids> moved_uids(Connection& connection, const std::string& destination,
                             std::uint32_t uid_validity, std::uint32_t uid_next) {
  const auto status = TRY(connection.examine(destination));
  if (status.uid_validity != uid_validity) {
    return fail(std::format("IMAP mailbox {} changed UIDVALIDITY after move", quoted(destination)));
  }
  // Also keeps the range below from running backwards: an unchanged UIDNEXT of 40 would give
  // 40:39, which IMAP reads as 39:40.
  if (!status.uid_next || *status.uid_next <= uid_next) {
    return fail(std::format("IMAP mailbox {} did not allocate a UID", quoted(destination)));
  }
  const auto records =
      TRY(connection.uid_fetch(std::format("{}:{}", uid_next, *status.uid_next - 1),
                               "(UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])"));
  MovedUids moved;
  for (const auto& record : records) {
    if (!record.uid || !record.section) continue;
    auto header = mime::parse(*record.section);
    if (!header) continue;
    const auto values = mime::header_values(GMIME_OBJECT(header->get()), "Message-ID");
    if (values.empty()) continue;
    const auto ids = mime::parse_message_ids(values.front());
    if (ids.empty()) continue;
    const std::string key = platform::text::ascii_lower(ids.front());
    auto [at, inserted] = moved.try_emplace(key, record.uid);
    // Two UIDs for one ID make it ambiguous and clear the entry, which moved_outcome then reports
    // as unconfirmed; the same UID reported twice changes nothing.
    if (!inserted && at->second != record.uid) at->second = std::nullopt;
  }
  return moved;
}

// The flag change of the group's STORE, and for a pin whether the server keeps the flag.
std::optional<std::string> flag_text(const WriteAction& action, const MailboxStatus& selected) {
  return std::visit(
      [&](const auto& a) -> std::optional<std::string> {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, MarkRead>) return "+FLAGS (\\Seen)";
        if constexpr (std::is_same_v<A, MarkUnread>) return "-FLAGS (\\Seen)";
        if constexpr (std::is_same_v<A, Unpin>) return "-FLAGS (\\Flagged)";
        if constexpr (std::is_same_v<A, Pin>) {
          // \Flagged or the wildcard \* in PERMANENTFLAGS counts as kept. Otherwise no STORE is
          // sent, and flag_confirmation reports the pin with on_provider false.
          const bool kept = std::ranges::any_of(selected.permanent_flags, [](const auto& flag) {
            return platform::text::ascii_lower(flag) == "\\flagged" || flag == "\\*";
          });
          if (kept) return "+FLAGS (\\Flagged)";
          return std::nullopt;
        }
        // Serves Delete and also the moves, where it matters only without MOVE: the source
        // messages are then flagged and expunged after the COPY.
        return "+FLAGS (\\Deleted)";
      },
      action);
}

WriteBackConfirmation flag_confirmation(const WriteAction& action, bool stored) {
  return std::visit(
      [&](const auto& a) -> WriteBackConfirmation {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, MarkRead>) return Read{};
        if constexpr (std::is_same_v<A, MarkUnread>) return Unread{};
        if constexpr (std::is_same_v<A, Pin>) return Pinned{.on_provider = stored};
        if constexpr (std::is_same_v<A, Unpin>) return Unpinned{};
        return Deleted{};
      },
      action);
}

// Sends `verb` + set + `tail` once per UID set string.
Result<void> run_sets(Connection& connection, std::string_view verb,
                      const std::set<std::uint32_t>& uids, std::string_view tail,
                      std::size_t reserved) {
  // reserved is the length of the command text around the set, which counts when a long UID list
  // is split over several commands. If one fails, the earlier ones have already taken effect.
  for (const auto& set : uid_sets(uids, reserved)) {
    TRY(connection.run(std::format("{}{}{}", verb, set, tail)));
  }
  return {};
}

// State shared by the groups of one session. The references point at locals or arguments of
// write_back_batch_session and must outlive the Batch; outcomes is written in place by item index.
struct Batch {
  Connection& connection;
  const AccountRecord& account;
  bool has_move;
  bool has_uidplus;
  const std::vector<Folder>& folders;
  const std::vector<WriteBackItem>& items;
  std::vector<WriteBackOutcome>& outcomes;

  void set_all(const Group& group, const std::set<std::uint32_t>* only,
               const WriteBackOutcome& outcome) {
    for (const auto& [uid, index] : group.entries) {
      if (only == nullptr || only->contains(uid)) outcomes[index] = outcome;
    }
  }

  // The destination's UIDVALIDITY and UIDNEXT before the change.
  Result<std::pair<std::uint32_t, std::uint32_t>> move_start(const std::string& destination) {
    // Must run before the source is selected, since EXAMINE replaces the selected mailbox, and
    // before the change, since its UIDNEXT marks where the search for new UIDs begins.
    const auto status = TRY(connection.examine(destination));
    if (!status.uid_validity) {
      return fail(std::format("IMAP mailbox {} did not return UIDVALIDITY", quoted(destination)));
    }
    if (!status.uid_next) {
      return fail(std::format("IMAP mailbox {} did not return UIDNEXT", quoted(destination)));
    }
    return std::pair{*status.uid_validity, *status.uid_next};
  }

  // Applies the group's change. Only a broken connection ends the whole batch: what the server
  // refuses for one mailbox keeps only that group's writes from going out, not the account's
  // others.
  Result<void> write_group(const Group& group) {
    const auto refused = [&](const Error& error) -> Result<void> {
      if (is_transport(error)) return fail(error);
      set_all(group, nullptr, Unconfirmed{error.text()});
      return {};
    };
    std::optional<Folder> destination;
    std::uint32_t destination_validity = 0;
    std::uint32_t destination_next = 0;
    if (needs_destination(group.action)) {
      auto found = move_destination(folders, account.name, group.action);
      if (!found) return refused(found.error());
      destination = std::move(*found);
      const auto started = move_start(destination->name);
      if (!started) return refused(started.error());
      std::tie(destination_validity, destination_next) = *started;
    }

    auto selected = connection.select(group.mailbox);
    if (!selected) {
      // A refusal means the mailbox is gone; a broken connection says nothing of the handles.
      if (is_transport(selected.error())) return fail(selected.error());
      // Returning success without touching outcomes leaves the group's items at the stale text
      // they were filled with; the UIDVALIDITY and empty-set returns below rely on the same.
      return {};
    }
    if (selected->uid_validity != group.uid_validity) return {};

    std::set<std::uint32_t> requested;
    for (const auto& [uid, index] : group.entries) requested.insert(uid);
    std::set<std::uint32_t> present;
    // 15 is the length of "UID SEARCH UID ", the command text in front of the set.
    for (const auto& set : uid_sets(requested, 15)) {
      const auto found = connection.uid_search(std::format("UID {}", set));
      if (!found) return refused(found.error());
      // With 4 and 9 requested and only 4 found, 4 goes on to the change and the item for 9 stays
      // stale.
      for (auto uid : *found) {
        if (requested.contains(uid)) present.insert(uid);
      }
    }
    if (present.empty()) return {};

    const auto flags = flag_text(group.action, *selected);
    const bool use_move = destination && has_move;
    // Without MOVE a move is COPY, STORE \Deleted, EXPUNGE; with it the server removes the source
    // messages itself.
    const bool expunge = std::holds_alternative<Delete>(group.action) || (destination && !has_move);
    auto applied = apply(destination, present, flags, use_move, expunge, destination_validity,
                         destination_next);
    if (!applied) {
      if (is_transport(applied.error())) return fail(applied.error());
      // The change may have been carried out in part, so these items are unconfirmed and not
      // stale; UIDs that were not present keep their stale outcome.
      set_all(group, &present, Unconfirmed{applied.error().text()});
      return {};
    }
    for (const auto& [uid, index] : group.entries) {
      if (!present.contains(uid)) continue;
      if (!destination) {
        outcomes[index] = Confirmed{flag_confirmation(group.action, flags.has_value())};
        continue;
      }
      outcomes[index] =
          moved_outcome(items[index].message_id, *destination, *applied, destination_validity);
    }
    return {};
  }

  Result<MovedUids> apply(const std::optional<Folder>& destination,
                          const std::set<std::uint32_t>& present,
                          const std::optional<std::string>& flags, bool use_move, bool expunge,
                          std::uint32_t destination_validity, std::uint32_t destination_next) {
    // Checked before the first command goes out, so a move refused here leaves no copy behind. A
    // plain EXPUNGE is no substitute: it would also remove other messages in the mailbox flagged
    // \Deleted.
    if (expunge && !has_uidplus) {
      return fail(Error(ImapError::refused, "IMAP server lacks UIDPLUS for targeted expunge"));
    }
    if (destination) {
      const std::string name = TRY(quoted_string(destination->name));
      // 12 is "UID MOVE " or "UID COPY " at 9 characters, the space before the name and its two
      // quotes; a mailbox named Archive thus reserves 19.
      const std::size_t reserved = 12 + escaped_length(destination->name);
      TRY(run_sets(connection, use_move ? "UID MOVE " : "UID COPY ", present, " " + name,
                   reserved));
    }
    // COPY must have succeeded before the source is flagged and expunged, or messages would be
    // lost; TRY stops at the first failure.
    if (flags && !use_move) {
      TRY(run_sets(connection, "UID STORE ", present, " " + *flags, 11 + flags->size()));
    }
    if (expunge) TRY(run_sets(connection, "UID EXPUNGE ", present, "", 12));
    if (!destination) return MovedUids{};
    return moved_uids(connection, destination->name, destination_validity, destination_next);
  }

  // The move itself has gone through by now; this only decides whether the new UID is known. It
  // needs a Message-ID that belongs to one new UID alone, compared in lower case as in moved_uids.
  WriteBackOutcome moved_outcome(const std::string& message_id, const Folder& destination,
                                 const MovedUids& moved, std::uint32_t destination_validity) {
    if (message_id.starts_with("zarno-nomsgid-")) {
      return Unconfirmed{"moved message has no Message-ID header"};
    }
    if (message_id.find_first_of("\r\n") != std::string::npos) {
      return Unconfirmed{"moved message has a Message-ID containing CR or LF"};
    }
    const auto found = moved.find(platform::text::ascii_lower(message_id));
    if (found == moved.end() || !found->second) {
      return Unconfirmed{std::format("no unique destination UID for {}", quoted(message_id))};
    }
    return Confirmed{placed(destination, *found->second, destination_validity, folders)};
  }
};

}  // namespace

Result<Connection> connect(const AccountRecord& account) {
  if (!account.host) return fail(std::format("IMAP account {} is missing host", account.name));
  auto connection = TRY(Connection::open(*account.host, account.port.value_or(kDefaultPort)));
  // An IMAP server speaks first, so the greeting has to be read before LOGIN is sent.
  TRY(connection.read_greeting());
  TRY(connection.login(account.email, account.password));
  return connection;
}

async::Task<Result<std::string>> fetch_raw(AccountRecord account, ProviderRef provider_ref) {
  // Taken before the lambda's captures move account away; function arguments are evaluated in no
  // fixed order.
  auto key = account_key(account);
  co_return co_await imap_road().run(
      std::move(key),
      [account = std::move(account),
       provider_ref = std::move(provider_ref)]() -> Result<std::string> {
        auto connection = TRY(connect(account));
        const auto* handle = std::get_if<Imap>(&provider_ref);
        if (handle == nullptr) return fail(std::string(kForeignText));
        auto raw = TRY(fetch_message(connection, *handle));
        // The message is whole once fetched; a refused LOGOUT takes nothing from it.
        (void)connection.logout();
        return raw;
      });
}

Result<std::vector<Folder>> list_mailboxes(Connection& connection) {
  return folder_list(TRY(connection.list()));
}

Result<Outcomes> write_back_batch_session(Connection& connection, const AccountRecord& account,
                                          const std::vector<WriteBackItem>& items) {
  const auto capabilities = TRY(connection.capability());
  const auto has = [&](std::string_view wanted) {
    return std::ranges::any_of(capabilities, [&](const std::string& capability) {
      return platform::text::ascii_lower(capability) == platform::text::ascii_lower(wanted);
    });
  };
  std::vector<Folder> folders;
  // LIST is sent only if an item needs a destination, so a batch of flag changes cannot fail on
  // it.
  if (std::ranges::any_of(items, [](const auto& item) { return needs_destination(item.action); })) {
    folders = TRY(list_mailboxes(connection));
  }
  std::vector<WriteBackOutcome> outcomes(items.size(), StaleHandle{std::string(kStaleText)});
  std::vector<Group> groups;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* handle = std::get_if<Imap>(&items[i].provider_ref);
    if (handle == nullptr) {
      outcomes[i] = StaleHandle{std::string(kForeignText)};
      continue;
    }
    // Groups run in the order of their first item, so items may overtake others: in one mailbox,
    // read 5, delete 5, read 7 becomes read {5, 7}, then delete {5}.
    auto group = std::ranges::find_if(groups, [&](const Group& g) {
      return g.action == items[i].action && g.mailbox == handle->mailbox &&
             g.uid_validity == handle->uid_validity;
    });
    if (group == groups.end()) {
      groups.push_back({items[i].action, handle->mailbox, handle->uid_validity, {}});
      group = groups.end() - 1;
    }
    group->entries.emplace_back(handle->uid, i);
  }
  Batch batch{connection, account, has("MOVE"), has("UIDPLUS"), folders, items, outcomes};
  // A transport error leaves the function here, and outcomes already gathered are not returned.
  for (const auto& group : groups) TRY(batch.write_group(group));
  Outcomes result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    result.emplace_back(items[i].message_id, std::move(outcomes[i]));
  }
  return result;
}

async::Task<Result<Outcomes>> write_back_batch(AccountRecord account,
                                               std::vector<WriteBackItem> items) {
  if (items.empty()) co_return Outcomes{};
  // Handles of the other protocol, left from before the account changed, need no connection.
  if (std::ranges::none_of(items, [](const auto& item) {
        return std::holds_alternative<Imap>(item.provider_ref);
      })) {
    Outcomes foreign;
    for (const auto& item : items) {
      foreign.emplace_back(item.message_id, StaleHandle{std::string(kForeignText)});
    }
    co_return foreign;
  }
  auto key = account_key(account);
  co_return co_await imap_road().run(
      std::move(key),
      [account = std::move(account), items = std::move(items)]() -> Result<Outcomes> {
        auto connection = TRY(connect(account));
        auto result = write_back_batch_session(connection, account, items);
        // The batch's result stands whatever LOGOUT answers.
        (void)connection.logout();
        return result;
      });
}

}  // namespace zarno::server::provider::imap
