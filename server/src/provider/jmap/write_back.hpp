#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/provider/jmap/session.hpp"
#include "server/src/provider/records.hpp"

// JMAP write-back: each change as an Email/set patch, judged afterwards on a fresh read.
namespace zarno::server::provider::jmap {

using Outcomes = std::vector<std::pair<std::string, WriteBackOutcome>>;

// The patch of one change to the e-mail, or none when the e-mail is to be destroyed. Archive,
// trash and move fail when the account has no mailbox to receive it. Pure.
Result<std::optional<json::Object>> write_back_patch(const AccountRecord& account,
                                                     const WriteAction& action,
                                                     const EmailRef& email,
                                                     const std::vector<Mailbox>& mailboxes);

// The outcome of one item, from the e-mail as read after Email/set (none when not listed) and
// the "mailboxIds" that the item's own patch set. Pure.
WriteBackOutcome verify_write_back(const std::string& email_id, const WriteAction& action,
                                   const EmailRef* after, const json::Value* expected,
                                   const std::vector<Mailbox>& mailboxes);

// The server id of the object created under `creation_id`, or why there is none.
Result<std::string> created_id(EmailSet reply, std::string_view creation_id,
                               std::string_view method);

// The id of the first mailbox named exactly `folder`; none fails with "JMAP account {} has no
// mailbox {}".
Result<std::string> mailbox_id(const std::vector<Mailbox>& mailboxes, std::string_view account,
                               std::string_view folder);

// Every mailbox as a folder with its role, in order.
std::vector<Folder> folder_list(const std::vector<Mailbox>& mailboxes);

// Writes the batch back with as few requests as the server's limits allow and reads it back:
// one outcome per item in item order, or one error for the whole batch.
async::Task<Result<Outcomes>> write_back_items(AccountRecord account,
                                               std::vector<WriteBackItem> items);

// The batch write-back of a JMAP account.
async::Task<Result<Outcomes>> write_back_batch(AccountRecord account,
                                               std::vector<WriteBackItem> items);

}  // namespace zarno::server::provider::jmap
