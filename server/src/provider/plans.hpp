#pragma once

#include <string>
#include <string_view>

#include "server/src/provider/records.hpp"

// The readable texts of the write-back preview. Pure; any thread.
namespace zarno::server::provider {

// `message "m1" (account work, mailbox "INBOX", UID 42, UIDVALIDITY 7)`, or for a JMAP handle
// `message "m1" (account work, JMAP id "e1")`.
std::string write_back_message(std::string_view account, std::string_view message_id,
                               const ProviderRef& provider_ref);

// `would MARK READ: ` followed by the message text.
std::string write_back_plan(std::string_view account, std::string_view message_id,
                            const ProviderRef& provider_ref, const WriteAction& action);

// What a move that has nothing to do says: `already archived: `, `already in Trash: ` or
// `already in "Folder": ` followed by the message text. Only archive, trash and move have one;
// asking for another action fails.
Result<std::string> write_back_noop_plan(std::string_view account, std::string_view message_id,
                                         const ProviderRef& provider_ref,
                                         const WriteAction& action);

}  // namespace zarno::server::provider
