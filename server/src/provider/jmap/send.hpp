#pragma once

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/email/outgoing.hpp"
#include "server/src/provider/provider.hpp"

namespace zarno::server::provider::jmap {

// Sends the message through the account's JMAP submission: created as an Email in Drafts,
// submitted under the identity of its sender, then moved by the server to Sent. Gives the built
// bytes for the stored copy with the handle of the server's Email. Nothing is undone on failure.
async::Task<Result<SentMessage>> send(AccountRecord account, OutgoingMessage message);

}  // namespace zarno::server::provider::jmap
