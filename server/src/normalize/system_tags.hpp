#pragma once

// Internal to the normaliser: included only by its .cpp files.

#include <set>
#include <string>
#include <vector>

#include "server/src/normalize/mime.hpp"
#include "server/src/normalize/normalize.hpp"

namespace zarno::server {

// What the tag step reads besides the parsed message.
struct TagInputs {
  GMimeMessage* message;
  const std::vector<mime::Part>& parts;
  MailAccount account;
  const std::vector<provider::Folder>& folders;
  const std::set<std::string>& own_addresses;
  const std::optional<std::string>& from_addr;
  const std::string& message_id;
  const std::vector<Attachment>& attachments;
};

// The system tags of a message, in the order in which they are derived.
std::vector<std::string> system_tags(const TagInputs& in);

}  // namespace zarno::server
