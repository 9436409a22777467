#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/src/http/router.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/action/accepted.hpp"

namespace zarno::server::api {

// A request under an idempotency key, as the idempotency layer puts it in the request's
// extensions for the handler: the key, the path, and the request's fingerprint (its method and
// body). A handler whose effect leaves the server records its intent under them in the write that
// commits to the effect (Bucket::hold_send); `pending` is that record when an earlier attempt of
// the same request stopped after it without an answer.
struct IdempotentCall {
  std::string key;
  std::string path;
  std::string fingerprint;
  std::optional<bucket::PendingSend> pending;
};

// The route layers of the API, outermost first. Each is built with its own copy of the state and
// runs for the requests of the routes it wraps, on the request's task.

// Keeps a problem row for every answer from 400 to 599 in the bucket of the workspace the request
// concerned (the device's own when none was selected), or prints it when there is no bucket to
// keep it in. Successful answers pass untouched. A mirroring device keeps nothing.
http::Layer record_problems(ApiState state);

// Refuses a request without a bearer token that the authenticator accepts with 401, and one whose
// body the server could not take whole with 413 (over its route's limit) or 400 (badly framed),
// whether or not its handler reads a body; puts the caller's AuthContext in the request's
// extensions.
http::Layer authenticate(ApiState state);

// Refuses the head of a request whose bearer token the authenticator does not accept with 401,
// before the server reads its body. The authentication layer still runs for the request.
http::Gate signed_in(ApiState state);

// Chooses the workspace copy a request works on and puts it in the request's extensions and in
// the response's, where problem recording finds it.
http::Layer select_workspace(ApiState state);

// Replays the stored first successful answer to a request that repeats an "idempotency-key" on a
// path that accepts one. A repeat that comes while the first is still being answered waits for it
// and gets its answer. The key of a request with another method or body is refused with 422
// "idempotency_key_reused", and the handler does not run. A mirroring device passes every request
// through.
http::Layer idempotency(ApiState state);

// Whether requests to the path (a route template or a request path alike) may carry an
// "idempotency-key". Pure.
bool accepts_idempotency_key(std::string_view path);

// Whether the caller's sign-in may go on: always on a device.
ApiResult<void> permit_session(const ApiState& state, const AuthContext& context);

}  // namespace zarno::server::api
