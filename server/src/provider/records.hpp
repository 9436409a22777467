#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"

// The plain records that the providers and the store exchange. They are values: owned text and
// lists, no shared state, freely copied, usable from any thread.
namespace zarno::server::provider {

// The message with this UID in this IMAP mailbox, valid while the mailbox keeps its UIDVALIDITY.
struct Imap {
  std::string mailbox;
  std::uint32_t uid = 0;
  std::uint32_t uid_validity = 0;

  bool operator==(const Imap&) const = default;
};

// The message with this JMAP Email id.
struct Jmap {
  std::string email_id;

  bool operator==(const Jmap&) const = default;
};

// The provider's handle of one stored message. Equal handles have equal variants and fields.
using ProviderRef = std::variant<Imap, Jmap>;

// The readable form used in problem texts: `Imap { mailbox: "INBOX", uid: 7, uid_validity: 1 }`.
std::string debug_text(const ProviderRef& ref);

// Hashes the variant number and then every field in order, so that handles can key a map.
struct ProviderRefHash {
  std::size_t operator()(const ProviderRef& ref) const;
};

// One change of a message to write back to its provider. Values order by alternative in
// declaration order, and two moves by their folder names byte by byte.
struct MarkRead {
  auto operator<=>(const MarkRead&) const = default;
};
struct MarkUnread {
  auto operator<=>(const MarkUnread&) const = default;
};
struct Pin {
  auto operator<=>(const Pin&) const = default;
};
struct Unpin {
  auto operator<=>(const Unpin&) const = default;
};
struct Archive {
  auto operator<=>(const Archive&) const = default;
};
struct Trash {
  auto operator<=>(const Trash&) const = default;
};
struct Delete {
  auto operator<=>(const Delete&) const = default;
};
struct Move {
  std::string folder;  // The destination, as the provider spells it.
  auto operator<=>(const Move&) const = default;
};
using WriteAction = std::variant<MarkRead, MarkUnread, Pin, Unpin, Archive, Trash, Delete, Move>;

// "MarkRead", ..., "Move(\"Archive\")".
std::string debug_text(const WriteAction& action);
// The kind under which a queued write stores the action: "mark_read", ..., "move".
std::string_view stored_kind(const WriteAction& action);

// One provider folder and its special-use role as a lower-case word ("trash", "archive", ...).
struct Folder {
  std::string name;
  std::optional<std::string> role;

  bool operator==(const Folder&) const = default;
};

// One queued write as handed to a provider's batch write-back.
struct WriteBackItem {
  std::string message_id;
  ProviderRef provider_ref;
  WriteAction action;

  bool operator==(const WriteBackItem&) const = default;
};

// A change known to hold at the provider, in the form in which the store applies it.
struct Read {
  bool operator==(const Read&) const = default;
};
struct Unread {
  bool operator==(const Unread&) const = default;
};
struct Pinned {
  bool on_provider = false;  // False when the pin is kept only locally.
  bool operator==(const Pinned&) const = default;
};
struct Unpinned {
  bool operator==(const Unpinned&) const = default;
};
struct Deleted {
  bool operator==(const Deleted&) const = default;
};
struct Moved {
  std::vector<Folder> folders;          // Where the message lies now.
  std::vector<Folder> account_folders;  // The account's folders as reported while moving.
  ProviderRef provider_ref;             // The message's new handle.
  bool operator==(const Moved&) const = default;
};
using WriteBackConfirmation = std::variant<Read, Unread, Pinned, Unpinned, Deleted, Moved>;

// The provider's result for one written item.
struct Confirmed {
  WriteBackConfirmation confirmation;
  bool operator==(const Confirmed&) const = default;
};
// The change was asked for, but its effect could not be seen.
struct Unconfirmed {
  std::string text;
  bool operator==(const Unconfirmed&) const = default;
};
// The stored handle no longer names the message.
struct StaleHandle {
  std::string text;
  bool operator==(const StaleHandle&) const = default;
};
using WriteBackOutcome = std::variant<Confirmed, Unconfirmed, StaleHandle>;

// The provider's facts about one pulled message.
struct ProviderMetadata {
  std::optional<std::int64_t> date;  // Unix seconds.
  std::vector<Folder> folders;
  ProviderRef provider_ref;
  bool seen = false;
  bool pinned = false;

  bool operator==(const ProviderMetadata&) const = default;
};

// One message as a provider delivers it, in RFC 822 form.
struct RawMessage {
  ProviderMetadata metadata;
  std::string raw;

  bool operator==(const RawMessage&) const = default;
};

// The sync position of one IMAP mailbox.
struct ImapMailboxCursor {
  std::uint32_t uid_validity = 0;
  std::uint32_t last_uid = 0;
  std::optional<std::uint32_t> backfill_uid;
  std::optional<std::uint64_t> highest_modseq;

  bool operator==(const ImapMailboxCursor&) const = default;

  static constexpr auto fields =
      json::fields(json::field("uid_validity", &ImapMailboxCursor::uid_validity),
                   json::field("last_uid", &ImapMailboxCursor::last_uid),
                   json::field("backfill_uid", &ImapMailboxCursor::backfill_uid),
                   json::field("highest_modseq", &ImapMailboxCursor::highest_modseq));
};

// The stored sync cursor of an IMAP account: one cursor per mailbox name.
struct ImapCursor {
  std::map<std::string, ImapMailboxCursor> mailboxes;
  bool backfill_done = false;

  bool operator==(const ImapCursor&) const = default;

  static constexpr auto fields =
      json::fields(json::field("mailboxes", &ImapCursor::mailboxes),
                   json::field("backfill_done", &ImapCursor::backfill_done).defaulted());
};

// The stored sync cursor of a JMAP account.
struct JmapCursor {
  std::string state;
  std::uint64_t backfill_position = 0;
  bool backfill_done = false;
  bool read_state_synced = false;
  bool pin_state_synced = false;

  bool operator==(const JmapCursor&) const = default;

  static constexpr auto fields =
      json::fields(json::field("state", &JmapCursor::state),
                   json::field("backfill_position", &JmapCursor::backfill_position).defaulted(),
                   json::field("backfill_done", &JmapCursor::backfill_done).defaulted(),
                   json::field("read_state_synced", &JmapCursor::read_state_synced).defaulted(),
                   json::field("pin_state_synced", &JmapCursor::pin_state_synced).defaulted());
};

// The provider sync cursor kept per account as JSON, tagged by "provider": "imap" or "jmap".
struct SyncCursor {
  std::variant<ImapCursor, JmapCursor> cursor;

  bool operator==(const SyncCursor&) const = default;

  static constexpr auto variants =
      json::tagged_inside("provider", &SyncCursor::cursor, {"imap", "jmap"});
};

// One batch pulled for one account.
struct Pull {
  std::vector<RawMessage> messages;
  std::vector<std::pair<ProviderRef, bool>> seen;
  std::vector<std::pair<ProviderRef, bool>> pinned;
  std::vector<Folder> folders;
  std::vector<ProviderRef> removed;
  SyncCursor cursor;
};

}  // namespace zarno::server::provider
