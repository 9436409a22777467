#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/api/read_records.hpp"
#include "server/src/bucket/drafts.hpp"
#include "src/client/http_response.hpp"

// The pieces of a message to write that come from what the main window has loaded. Pure; any
// thread.
namespace zarno::main_view::opening {

// The message of the thread with this id, if the thread still holds it.
const server::api::ThreadMessageResponse* message_of(
    const std::vector<server::api::ThreadMessageResponse>& thread, std::string_view id);

// An attachment of a forwarded message as the new message carries it: its id is "fwd-" and the
// part id, an attachment without a file name is called "attachment", and its size and content
// are those of the fetched part.
server::bucket::DraftAttachmentInput forwarded(const server::api::AttachmentResponse& attachment,
                                               client::Binary part);

// The stored draft with this id, if it is still stored.
const server::bucket::Draft* draft_of(const std::vector<server::bucket::Draft>& drafts,
                                      std::string_view id);

}  // namespace zarno::main_view::opening
