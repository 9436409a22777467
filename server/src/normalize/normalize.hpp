#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "server/src/normalize/normalized_message.hpp"
#include "server/src/provider/records.hpp"

// Turning raw RFC 5322 messages into the records that the store keeps. Every function is a pure
// function of its inputs (the sanitiser's warning line aside) and safe from any thread.
namespace zarno::server {

// The account a message is normalised for: its name in the store and its own address.
struct MailAccount {
  std::string_view name;
  std::string_view email;
};

// The record of one pulled message. `own_addresses` are lower-cased addresses that count as the
// user's own. Fails only with "could not parse message" (input that cannot be read as a message,
// or parts nested too deeply); every other defect leaves a field or a tag out.
Result<NormalizedMessage> normalize(MailAccount account, const provider::ProviderMetadata& metadata,
                                    std::string_view raw,
                                    const std::set<std::string>& own_addresses);

// The record of a message the user has just sent from `sending_address`: filed in the folder
// "Sent" with the role "sent", read, dated only by its own Date field, and carrying `handle`.
Result<NormalizedMessage> normalize_sent(MailAccount account, std::string_view sending_address,
                                         std::optional<provider::ProviderRef> handle,
                                         std::string_view raw);

// The id of a message without Message-ID: "zarno-nomsgid-" and a hash of the raw bytes in
// lower-case hexadecimal. The same bytes always give the same id.
std::string fallback_message_id(std::string_view raw);

// The text body without the style sheet text that some senders put before it: leading comments
// and rules are removed up to the first text that does not look like one.
std::string_view strip_leading_stylesheet(std::string_view text);

// One part of a stored message, found again by its part id.
struct MessagePart {
  std::string content_type;
  std::optional<std::string> filename;
  std::optional<std::string> content_id;
  std::string content;  // Decoded bytes; the raw text for an attached message.
};

// The part with this index in the message's numbering of its parts (the numbering of
// Attachment::part_id), or nothing when there is no such part.
Result<std::optional<MessagePart>> find_message_part(std::string_view raw, std::size_t part_id);

}  // namespace zarno::server
