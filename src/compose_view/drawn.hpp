#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/json/value.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/identities.hpp"
#include "src/compose/body_exchange.hpp"
#include "src/compose/message.hpp"

// What the compose window shows of a message: every input that rendering sets, worked out from
// the message, the sending identities and the main window's layout form. Pure functions, for
// any thread.
namespace zarno::compose_view {

// The values of one render: plain inputs and list inputs, by slot index.
struct Drawn {
  std::vector<std::pair<std::size_t, json::Value>> inputs;
  std::vector<std::pair<std::size_t, std::vector<json::Value>>> lists;
};

// The inputs of the window for the message: its title, layout words, From row, fields, Cc/Bcc
// visibility, whether it may be sent, and its identity, people and attachment rows. The From
// picker's open flag and the body are left alone.
Drawn draw(const compose::Message& message, const std::vector<server::IdentityRecord>& identities,
           compose::BodyForm form);

// The From address shown: the message's own, else the default identity's, else empty.
std::string shown_from(const compose::Message& message,
                       const std::vector<server::IdentityRecord>& identities);

// The window's title: "Reply", "Forward" or "New message".
std::string_view window_title(const compose::Message& message);

// One row of the attachment list: its badge, name, size text and the remove button's label.
json::Value attachment_row(const server::bucket::DraftAttachmentInput& attachment);

}  // namespace zarno::compose_view
