#pragma once

#include <cstdint>

#include "model/src/list_rows.hpp"
#include "platform/src/error.hpp"
#include "platform/src/sqlite/row.hpp"

namespace zarno::server::bucket {

// A list row from a result row: message_id, subject, from_addr, from_name, date, snippet (cleaned
// here), unread, has_attachment and account in columns 0 to 8, then state, until, correspondent,
// pinned and recipient from `state_column` on. The count is the caller's.
Result<model::ViewMessage> view_message(const sqlite::Row& row, std::int64_t count,
                                        int state_column);

}  // namespace zarno::server::bucket
