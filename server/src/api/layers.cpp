/*
 * Builds the layers and the gate that a request passes on its way to a handler. The gate judges
 * the head by its token, and on a hosted server by role too, before a body is read. Authentication
 * then puts the `AuthContext` in the request's extensions, workspace selection needs it there and
 * adds the `Workspace`, and the idempotency layer needs that in turn, so the layers must run in
 * this order. Problem recording wraps them and reads the workspace back from the response's
 * extensions, since by then the request has been moved on.
 */
#include "server/src/api/layers.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/mutex.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/hosted_selection.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

using http::Next;
using http::Request;
using http::Response;
using http::Task;

// The "error" and "code" of an error answer's body; a body that is not the API's error form gives
// its whole text as the reason.
std::pair<std::string, std::optional<std::string>> reason_and_code(const std::string& body) {
  // Text that does not parse, or parses to something other than an object, leaves `object` null,
  // and both lookups then give nothing.
  const auto parsed = json::parse(body);
  const auto* object = parsed && parsed->is_object() ? &parsed->get_object() : nullptr;
  const auto text_at = [&](std::string_view key) -> std::optional<std::string> {
    if (object == nullptr) return std::nullopt;
    const auto* value = object->if_contains(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
  };
  auto reason = text_at("error");
  // `lossy` makes text of a body that may hold any bytes. The code stays empty unless it is a JSON
  // string.
  return {reason ? *std::move(reason) : utf8::lossy(body), text_at("code")};
}

Task<Response> record_problem(ApiState state, Request request, Next next) {
  if (state.remote) co_return co_await next(std::move(request));
  const std::string_view path = request.path().empty() ? "/" : request.path();
  // Method and path are copied into a string of their own, because the request is moved into
  // `next` before they are needed.
  const std::string place = std::format("{} {}", request.method(), path);
  auto response = co_await next(std::move(request));
  if (response.status() < 400 || response.status() > 599) co_return response;
  // The body is gathered whole so that it can be read here and still be sent to the caller.
  response = co_await http::buffered(std::move(response));
  auto [reason, code] = reason_and_code(response.body());

  const Workspace* workspace = response.extensions().get<Workspace>();
  // An answer made before a workspace was selected, such as a 401, carries none. On a hosted
  // server `device()` is null as well, and the problem is printed.
  if (workspace == nullptr) workspace = state.device();
  const auto status = static_cast<std::uint16_t>(response.status());
  const auto printed = std::format("{} {} {}", status, http::reason_phrase(status), reason);
  if (workspace == nullptr) {
    log::warn(place, printed);
  } else if (auto bucket = workspace->open(); !bucket) {
    // A bucket that cannot be opened does not change the answer: the problem is printed together
    // with the reason it was not kept.
    log::warn(place, printed, {{"keep_error", bucket.error().full()}});
  } else {
    bucket->record_problem(place, status, code, reason);
  }
  co_return response;
}

// Who signed in: as the gate found it on a socket, else from the token.
Task<std::optional<AuthContext>> signed_in_caller(const ApiState& state, const Request& request) {
  if (const auto* found = request.extensions().get<AuthContext>()) co_return *found;
  const auto token = bearer(request.headers());
  if (!token) co_return std::nullopt;
  co_return co_await state.authenticator.authenticate(std::string(*token));
}

Task<Response> authenticate_request(ApiState state, Request request, Next next) {
  auto context = co_await signed_in_caller(state, request);
  if (!context) co_return ApiError::unauthorized().into_response();
  // The gate does not make this check, so it is needed even when the caller was already found
  // there.
  CO_TRY_ANSWER(permit_session(state, *context));
  // A body the server could not take whole (over the route's limit, or badly framed) refuses the
  // request even where the handler would not read it, so that nothing is changed by it.
  if (const auto& body = request.body();
      !body && (body.error().is(http::Rejection::body_too_large) ||
                body.error().is(http::Rejection::body_unreadable))) {
    co_return body_rejection(body.error()).into_response();
  }
  // The context goes in only after the refusals above, so a layer further in that finds one knows
  // that they have passed.
  request.extensions().insert(*std::move(context));
  co_return co_await next(std::move(request));
}

// The accounts of a workspace, which an assistant must all be allowed to see.
Result<std::vector<std::string>> account_names(const Workspace& workspace) {
  auto bucket = TRY(workspace.open());
  std::vector<std::string> names;
  for (auto& account : TRY(bucket.list_accounts())) names.push_back(std::move(account.name));
  return names;
}

// A hosted caller's workspace, once the caller's role in it, and an assistant's permissions,
// allow the request's route; and the assistant, when the caller is one.
struct Permitted {
  Selected selected;
  std::optional<std::string> client;
};

Task<ApiResult<Permitted>> permitted_member(ApiState state, AuthContext context, Request request) {
  // `std::get` throws when the state holds no hosted workspaces, so callers must have seen that
  // `state.device()` is null.
  auto hosted = std::get<std::shared_ptr<Hosted>>(state.workspaces);
  auto selected = CO_TRY(co_await hosted_workspace(state, hosted, context, request.headers()));
  const auto* route = request.route();
  // A request that matched no route is judged by its method and an empty path.
  CO_TRY(selected.member.permit(need(request.method(), route == nullptr ? "" : route->path)));
  auto client = assistant_client(state, context);
  if (client) {
    // Opening the bucket and listing its accounts is blocking work, done only for an assistant;
    // other callers need just the role check above.
    auto accounts = CO_TRY(
        store_result(co_await async::blocking([&] { return account_names(selected.workspace); })));
    CO_TRY(permit_assistant(*hosted->registry(), selected.member.person, *client,
                            route_permission(request), accounts));
  }
  co_return Permitted{std::move(selected), std::move(client)};
}

// The most requests that one person, and one token, may have at work at once over sockets, and
// the most event streams each may hold open, so that no one sign-in takes the connections of
// everyone.
constexpr std::size_t kAtWorkPerPerson = 64;
// Half of the person's share: one token can fill 32 of the 64, and two busy tokens of the same
// person reach the limit together.
constexpr std::size_t kAtWorkPerToken = 32;
constexpr std::size_t kStreamsPerPerson = 64;
// A quarter of the person's share, so four tokens at 16 streams each fill the 64.
constexpr std::size_t kStreamsPerToken = 16;

// Whether the head announces a body.
bool announces_body(const http::Headers& headers) {
  // "content-length: 0" announces nothing, and neither does a head without both headers. Any
  // transfer encoding counts as a body, whatever length is given.
  const auto length = headers.get("content-length");
  return headers.contains("transfer-encoding") || (length && *length != "0");
}

Task<http::Verdict> admit_signed_in(ApiState state, Request head) {
  const auto token = bearer(head.headers());
  std::optional<AuthContext> context;
  if (token) context = co_await state.authenticator.authenticate(std::string(*token));
  if (!context) co_return http::Verdict{.refusal = ApiError::unauthorized().into_response()};
  http::Verdict verdict{
      .holders = {
          {"person " + context->sub, kAtWorkPerPerson, kStreamsPerPerson},
          {"token " + hex::encode(crypto::sha256(*token)), kAtWorkPerToken, kStreamsPerToken},
      }};
  // Copied, because the context is moved into `permitted_member` below.
  verdict.found.insert(*context);
  // A workspace route of a hosted server refuses a caller whose role does not allow it before
  // its body is read.
  const auto* row = head.route() == nullptr ? nullptr : head.route()->meta_as<const RouteRow*>();
  // The early role check is skipped on a device, for a request without a route row, outside the
  // workspace group, and when no body is announced. Such a request still meets the checks of its
  // route's layers.
  if (state.device() != nullptr || row == nullptr || (*row)->group != Group::workspace ||
      !announces_body(head.headers())) {
    co_return verdict;
  }
  // Only the refusal is used. `select_hosted` works out the permitted workspace again, as the
  // verdict passes on nothing but the `AuthContext`.
  if (auto permitted = co_await permitted_member(state, *std::move(context), std::move(head));
      !permitted) {
    verdict.refusal = permitted.error().into_response();
  }
  co_return verdict;
}

Task<Response> select_hosted(ApiState state, Request request, Next next) {
  // The pointer is not tested because `select_request_workspace` has required the context before
  // calling this.
  const auto context = *request.extensions().get<AuthContext>();
  // The request is passed as a copy, since it is still needed for the extensions and for `next`.
  auto [selected, client] = CO_TRY_ANSWER(co_await permitted_member(state, context, request));
  if (client) request.extensions().insert(AssistantCaller{*std::move(client)});
  request.extensions().insert(selected.member);
  // A copy goes into the request and the original is kept, because the request is moved away
  // before the response can be given its workspace.
  request.extensions().insert(selected.workspace);
  auto response = co_await next(std::move(request));
  response.extensions().insert(std::move(selected.workspace));
  co_return response;
}

Task<Response> select_request_workspace(ApiState state, Request request, Next next) {
  // Answers with an error when the authentication layer has not put a context there.
  CO_TRY_ANSWER(request.extensions().required<AuthContext>());
  const Workspace* device = state.device();
  if (device == nullptr)
    co_return co_await select_hosted(std::move(state), std::move(request), std::move(next));
  request.extensions().insert(*device);
  auto response = co_await next(std::move(request));
  response.extensions().insert(*device);
  co_return response;
}

// The answers being made under each idempotency key of each bucket, so that a repeat waits for
// the first instead of running beside it. Entries live while a request holds them.
class InFlight {
 public:
  static InFlight& instance() {
    static InFlight in_flight;
    return in_flight;
  }

  // Gives requests with the same bucket, key and path the same mutex while any of them holds it.
  // The caller must keep the returned pointer for as long as it holds the lock, as the map does
  // not keep the mutex alive.
  std::shared_ptr<async::Mutex> lock_for(const std::string& bucket, std::string_view key,
                                         std::string_view path) {
    std::string id = bucket;
    // The zero byte keeps the parts apart: key "a" with path "b/c" and key "ab" with path "/c"
    // would otherwise both add "ab/c".
    for (const auto part : {key, path}) (id += '\0') += part;
    // This guards the map alone and is released on return. Waiting for an earlier request happens
    // on the async mutex, outside it.
    std::lock_guard guard(mutex_);
    // Dropping expired entries on each call keeps the map from growing with every key ever used.
    std::erase_if(entries_, [](const auto& entry) { return entry.second.expired(); });
    // For a new id `[]` makes an empty weak pointer, whose `lock` gives null, so the code goes on
    // to make the mutex.
    if (auto held = entries_[id].lock()) return held;
    auto made = std::make_shared<async::Mutex>();
    entries_[id] = made;
    return made;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<async::Mutex>> entries_;
};

Response replay(const bucket::AcceptedResponse& stored) {
  const auto* bytes = reinterpret_cast<const char*>(stored.body.data());
  Response response(stored.status);
  response.set_body(std::string(bytes, bytes + stored.body.size()));
  // A stored type that cannot stand as a header value is left out, and the status and body are
  // replayed without it.
  if (stored.content_type && http::is_field_value(*stored.content_type)) {
    response.headers().set("content-type", *stored.content_type);
  }
  return response;
}

// What makes a repeat the same request: its method and its body, as a SHA-256 in hexadecimal.
std::string fingerprint_of(const Request& request) {
  const auto& body = request.body();
  std::string identity(request.method());
  identity += '\n';
  // A POST with body {} hashes "POST", a line feed and "{}". The raw bytes count, so the same JSON
  // with different spacing is another request. A body that could not be read adds nothing.
  if (body) identity += *body;
  return hex::encode(crypto::sha256(identity));
}

Response reused_key() {
  return ApiError::coded(422, "idempotency_key_reused",
                         "idempotency-key was already used for another request to this path")
      .into_response();
}

// What the bucket holds for a key and path: the stored answer, or the send that an attempt
// stopped in.
struct Held {
  std::optional<bucket::AcceptedResponse> answer;
  std::optional<bucket::PendingSend> pending;
};

Task<Response> idempotent_request(ApiState state, Request request, Next next) {
  const std::string path(request.path());
  if (state.remote || !accepts_idempotency_key(path)) co_return co_await next(std::move(request));
  const auto header = request.headers().get("idempotency-key");
  if (!header) co_return co_await next(std::move(request));
  // Key and path are owned copies, since they are used after the request has been moved into
  // `next`.
  const std::string key(*header);
  if (key.empty()) {
    co_return ApiError::bad_request("idempotency-key must not be empty").into_response();
  }
  if (!text::is_printable_ascii_or_tab(key)) {
    co_return ApiError::bad_request("idempotency-key must be text").into_response();
  }
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  // Taken now because the body leaves with the request.
  const auto fingerprint = fingerprint_of(request);

  // `first` is declared before `held` so that the lock is released before the last pointer to its
  // mutex can go.
  auto first = InFlight::instance().lock_for(workspace.bucket_path, key, path);
  // Held until this coroutine ends, past the storing of the answer. A repeat that was waiting
  // therefore reads the bucket afterwards and finds that answer.
  auto held = co_await first->lock();

  auto found = CO_TRY_ANSWER(store_result([&]() -> Result<Held> {
    auto bucket = TRY(workspace.open());
    return Held{TRY(bucket.accepted_action(key, path)), TRY(bucket.pending_send(key, path))};
  }()));
  if (const auto& answer = found.answer) {
    // An answer stored without a fingerprint cannot be compared and is replayed for any request
    // with this key and path.
    if (answer->fingerprint && *answer->fingerprint != fingerprint) co_return reused_key();
    // Only a three-digit status can be sent, so the range is checked before `replay` uses it.
    if (answer->status < 100 || answer->status > 999) {
      co_return ApiError::internal("stored action response has invalid status").into_response();
    }
    co_return replay(*answer);
  }
  // No answer is stored, but an earlier attempt left a send behind. Only the same request may take
  // it up again.
  if (found.pending && found.pending->fingerprint != fingerprint) co_return reused_key();

  request.extensions().insert(IdempotentCall{key, path, fingerprint, std::move(found.pending)});
  auto response = co_await next(std::move(request));
  // Other answers are not stored, so after a 400 or 500 the same key runs the handler again.
  if (response.status() < 200 || response.status() > 299) co_return response;
  // The whole body is needed for storing, and the caller still gets it from the buffered response.
  response = co_await http::buffered(std::move(response));
  std::optional<std::string_view> content_type = response.headers().get("content-type");
  // A type with unprintable bytes is stored as absent; the response now going out keeps its
  // header.
  if (content_type && !text::is_printable_ascii_or_tab(*content_type)) content_type.reset();
  const auto& body = response.body();
  CO_TRY_ANSWER(store_result([&]() -> Result<void> {
    auto bucket = TRY(workspace.open());
    return bucket.accept_action(key, path, static_cast<std::uint16_t>(response.status()),
                                content_type, std::as_bytes(std::span(body)), fingerprint);
  }()));
  co_return response;
}

template <auto Run>
http::Layer layer_of(ApiState state) {
  // Each call passes `Run` a copy of the state. `Run` takes it by value, so the coroutine owns
  // what it uses even after this lambda is gone, and the layer can serve many requests.
  return [state = std::move(state)](Request request, Next next) {
    return Run(state, std::move(request), std::move(next));
  };
}

}  // namespace

http::Layer record_problems(ApiState state) { return layer_of<record_problem>(std::move(state)); }
http::Layer authenticate(ApiState state) {
  return layer_of<authenticate_request>(std::move(state));
}
http::Gate signed_in(ApiState state) {
  return
      [state = std::move(state)](Request head) { return admit_signed_in(state, std::move(head)); };
}
http::Layer select_workspace(ApiState state) {
  return layer_of<select_request_workspace>(std::move(state));
}
http::Layer idempotency(ApiState state) { return layer_of<idempotent_request>(std::move(state)); }

bool accepts_idempotency_key(std::string_view path) {
  static constexpr std::array<std::string_view, 7> exact = {"/batch", "/send",   "/state", "/route",
                                                            "/notes", "/screen", "/rename"};
  const auto ends_with_any = [&](std::initializer_list<std::string_view> suffixes) {
    return std::ranges::any_of(suffixes, [&](std::string_view end) { return path.ends_with(end); });
  };
  // Anything below "/drafts/" is accepted, while threads and messages also need a listed ending:
  // "/threads/7/pin" is accepted and "/threads/7" is not. Looking only at the start and the end
  // lets a template such as "/threads/{id}/pin" match too.
  return std::ranges::contains(exact, path) || path.starts_with("/drafts/") ||
         (path.starts_with("/threads/") &&
          ends_with_any({"/seen", "/unseen", "/pin", "/unpin", "/move"})) ||
         (path.starts_with("/messages/") && ends_with_any({"/read", "/trash"}));
}

ApiResult<void> permit_session(const ApiState& state, const AuthContext& context) {
  // This must come before the `std::get` below, which throws when the state holds no hosted
  // workspaces.
  if (state.device() != nullptr) return {};
  const auto& hosted = std::get<std::shared_ptr<Hosted>>(state.workspaces);
  // Asked by both `sub` and `iat`, so the answer concerns this sign-in and not the person alone.
  auto deleted = TRY(store_result(hosted->registry()->session_deleted(context.sub, context.iat)));
  if (deleted) {
    return std::unexpected(
        ApiError::coded(401, "account_deleted", "Your Zarno account was deleted. Sign in again."));
  }
  return {};
}

}  // namespace zarno::server::api
