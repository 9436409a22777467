#pragma once

#include <memory>

#include "platform/src/http/headers.hpp"
#include "platform/src/http/request.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/directory_records.hpp"

namespace zarno::server::api {

// The directory person of a hosted caller's sign-in. A subject's first sign-in learns its
// verified address from the authenticator (no lock held meanwhile), then, under one hold of the
// directory lock, claims the invitation waiting for it or registers a new person who owns a new
// workspace. Refuses an unverified address (403 "email_unverified"), an address another sign-in
// holds (403 "account_unavailable"), a person who is not active (403 "disabled"), and a failed
// userinfo request (502). For a request's task.
http::Task<ApiResult<Person>> signed_in(ApiState state, std::shared_ptr<Hosted> hosted,
                                        AuthContext context, http::Headers headers);

}  // namespace zarno::server::api
