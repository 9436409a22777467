#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/email/outgoing.hpp"

// What stands between the store's records and the message a provider sends: the accounts that
// can send, the identity a message goes out as, and the message itself. The send endpoint and
// the device's replay of a queued send build through the same functions, so that both give the
// same message. Pure functions but `accounts`; any thread.
namespace zarno::server {
class Bucket;
}

namespace zarno::server::api {

// The workspace's mail accounts with their connection settings, by name.
Result<std::vector<AccountRecord>> accounts(Bucket& bucket);

// The identity a message is sent as, with its account; both borrowed from the lists.
struct Sender {
  const IdentityRecord* identity;
  const AccountRecord* account;
};

// The identity whose address is `from` (ASCII case ignored; it must be the only one), or without
// `from` the default identity of the only account; its account must be able to send.
Result<Sender> sending_identity(std::span<const AccountRecord> accounts,
                                std::span<const IdentityRecord> identities,
                                std::optional<std::string_view> from);

// The message to send: sender address, subject and attachments from the snapshot, the rest as
// given. Fails when the snapshot's attachments and contents do not pair up or a content is not
// Base64.
Result<OutgoingMessage> outgoing_message(
    const bucket::DraftSnapshot& snapshot, std::string message_id,
    std::optional<std::string> from_name, std::vector<std::string> to, std::vector<std::string> cc,
    std::vector<std::string> bcc, std::string body_text, std::optional<std::string> body_html,
    std::optional<std::string> in_reply_to, std::optional<std::vector<std::string>> references);

}  // namespace zarno::server::api
