#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/provider/records.hpp"

// The queue of writes to hand back to the mail providers, on a copy without a hosted workspace:
// each gesture is applied locally at once and kept as a pending `provider_writes` row until the
// write drain settles it. The functions that take a connection run inside the caller's
// transaction, on its thread; the records are plain values.
namespace zarno::server::bucket {

// Where a message stands at its provider: its account, its handle, the folder names of its
// "folder:" tags, and whether it is in the trash or the archive.
struct WritebackTarget {
  std::string account;
  provider::ProviderRef handle;
  std::vector<std::string> folders;
  bool in_trash = false;
  bool in_archive = false;

  bool operator==(const WritebackTarget&) const = default;
};

// One pending write as read back, `id` being its place in the queue.
struct PendingProviderWrite {
  std::int64_t id = 0;
  std::string account;
  std::string message_id;
  provider::WriteAction action;
  provider::ProviderRef provider_ref;

  bool operator==(const PendingProviderWrite&) const = default;
};

// A write that its provider confirmed, with the change to apply locally.
struct SettledWrite {
  std::int64_t id = 0;
  std::string message_id;
  provider::WriteBackConfirmation confirmation;

  bool operator==(const SettledWrite&) const = default;
};

// The handle text kept with a pending write: a JMAP id as a JSON string, an IMAP handle as the
// array [mailbox, uid, uidvalidity].
std::string encode_provider_ref(const provider::ProviderRef& ref);

// Reads a handle text back: one beginning "[" is an IMAP handle, any other a JMAP one.
Result<provider::ProviderRef> decode_provider_ref(std::string_view text);

Result<std::optional<WritebackTarget>> writeback_target(sqlite::Connection& db,
                                                        std::string_view message_id);

// Why a change that only the provider can make was not made: the message, or its whole
// conversation, has no provider handle.
std::string no_handle_reason(std::string_view message_id);

// Applies a change known to hold at the provider to the local tables.
Result<void> confirm_write(sqlite::Connection& db, std::string_view message_id,
                           const provider::WriteBackConfirmation& confirmation);

// Queues one write of the message and applies it locally, replacing the pending writes it
// supersedes. False, with nothing changed, when the message has no handle, when `only_in_trash`
// is set and the message is not in the trash, or when it already is where the write would put
// it.
Result<bool> queue_hosted_write(sqlite::Connection& db, std::string_view message_id,
                                const provider::WriteAction& action, bool only_in_trash);

}  // namespace zarno::server::bucket
