#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/provider/imap/client.hpp"
#include "server/src/provider/records.hpp"

// The operations of an IMAP account: its login, the raw fetch of one message and the batch
// write-back. The tasks may run at once for any accounts; each uses one connection of its own.
namespace zarno::server::provider::imap {

// A logged-in connection to the account's server: the host (port 993 unless set), implicit TLS,
// the greeting, then LOGIN with the account's address and password. Blocks; for the blocking
// pool.
Result<Connection> connect(const AccountRecord& account);

// The whole message of the handle, fetched from its mailbox opened read-only without marking it
// seen. A handle whose mailbox, UIDVALIDITY or UID no longer holds fails with a text ending
// "; re-pull to refresh". The message is kept whatever LOGOUT answers.
async::Task<Result<std::string>> fetch_raw(AccountRecord account, ProviderRef provider_ref);

using Outcomes = std::vector<std::pair<std::string, WriteBackOutcome>>;

// Writes the items back over one connection and one login, one outcome per item in item order.
// Only a failure of the login or of the connection, or of the account-wide CAPABILITY or LIST,
// fails the batch as a whole: what the server refuses for one mailbox leaves that mailbox's items
// unconfirmed, and an item with a handle of another protocol is stale. A batch of such items
// alone makes no connection.
async::Task<Result<Outcomes>> write_back_batch(AccountRecord account,
                                               std::vector<WriteBackItem> items);

// The batch on a logged-in connection, which it leaves logged in. Blocks.
Result<Outcomes> write_back_batch_session(Connection& connection, const AccountRecord& account,
                                          const std::vector<WriteBackItem>& items);

// The account's selectable mailboxes with their roles, in LIST order. Blocks.
Result<std::vector<Folder>> list_mailboxes(Connection& connection);

}  // namespace zarno::server::provider::imap
