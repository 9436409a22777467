#pragma once

#include <optional>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server {
class Bucket;
}  // namespace zarno::server

// The endpoints that change what belongs to a conversation itself: its state, its note, its name,
// and the merge of two conversations. Each names the conversation by any stored message of it.
namespace zarno::server::api {

// The checks of a conversation state's fields, in this order: the state must be "later", `until`
// a date-time that the store's date functions read, `cancel` "reply". Pass no state when clearing.
// Reads the bucket for the `until` check only.
ApiResult<void> validate_state_fields(Bucket& bucket, std::optional<std::string_view> state,
                                      std::optional<std::string_view> until,
                                      std::optional<std::string_view> cancel);

// POST /state: sets or (with a null state) clears the conversation's state.
http::Task<http::Response> set_state(ApiState state, http::Request request);

// POST /notes and POST /rename: set the conversation's note or name when `base_version` is absent
// or still current; otherwise 409 with what stands there now. On a mirroring device the version
// is checked by the hosted server when the queued change is replayed.
http::Task<http::Response> notes(ApiState state, http::Request request);
http::Task<http::Response> rename(ApiState state, http::Request request);

// POST /merge: the conversation of the source message joins that of the target. Refused on a
// mirroring device, before the body is read.
http::Task<http::Response> merge(ApiState state, http::Request request);

}  // namespace zarno::server::api
