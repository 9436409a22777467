#pragma once

#include <string_view>

#include "server/src/api/commit_records.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"
#include "server/src/provider/records.hpp"

namespace zarno::server::api {

// Plans, or with `commit` queues, one provider write for one stored message on a copy that
// mirrors nothing: the write lands in the bucket's provider-write queue with its local effect in
// the same transaction, and the write drain is woken. 404 for a message without a provider
// handle, 409 "not_in_trash" for a delete outside Trash, 400 for an account no longer stored.
// Opens its own bucket connection; runs on the caller's task.
ApiResult<WriteBackResponse> write_back_message(const Workspace& workspace,
                                                std::string_view message_id,
                                                const provider::WriteAction& action, bool commit);

// The single-message change of the message endpoints (mark read, trash, delete). A committed
// trash or delete covers the whole conversation; a trash passes over the messages that have no
// provider handle and fails, changing nothing, only when none has one. On a mirroring device mark
// read and trash become one queued action on the conversation; a committed answer there means
// one was queued, and the caller starts the replay. Blocks on the store: for the blocking pool.
ApiResult<WriteBackResponse> write_back(const ApiState& state, const Workspace& workspace,
                                        std::string_view message_id,
                                        const provider::WriteAction& action, bool commit);

}  // namespace zarno::server::api
