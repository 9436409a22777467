#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/src/provider/records.hpp"

namespace zarno::server {

// One attachment of a stored message: the columns of the store's attachments table apart from the
// message id and the content. A plain value.
struct Attachment {
  // The part's place in the message's numbering of its parts, in decimal ("0" is the root).
  std::string part_id;
  std::optional<std::string> filename;
  std::string content_type;  // As written, "type/subtype".
  std::uint64_t size = 0;    // Decoded bytes; the raw length for an attached message.
  std::string disposition;   // "inline" or "attachment".
  std::optional<std::string> content_id;

  bool operator==(const Attachment&) const = default;
};

// The record that the store keeps for one received or sent message. Made by normalisation and
// owned by its caller, who hands it to the store by value.
struct NormalizedMessage {
  std::string message_id;  // Without angle brackets.
  std::string account;
  std::optional<std::string> from_addr;
  std::optional<std::string> from_name;
  std::vector<std::string> to_addrs;
  std::vector<std::string> cc_addrs;
  std::vector<std::string> delivered_to_addrs;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;  // Unix seconds.
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;         // Sanitised, remote images deferred.
  std::optional<std::uint64_t> blocked_images;  // Present exactly when body_html is.
  std::uint64_t raw_size = 0;
  std::vector<std::string> tags;  // System tags, in the order they were derived.
  std::vector<Attachment> attachments;
  std::optional<provider::ProviderRef> provider_ref;

  bool operator==(const NormalizedMessage&) const = default;
};

}  // namespace zarno::server
