#pragma once

#include <string_view>

namespace zarno::model {

// Selects the received messages of the messages row `m`; sent mail and drafts carry no such tag.
inline constexpr std::string_view kReceivedCondition =
    "EXISTS (SELECT 1 FROM tags d WHERE d.message_id = m.message_id AND d.tag = 'dir:received')";

}  // namespace zarno::model
