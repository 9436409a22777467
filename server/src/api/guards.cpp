/*
 * Decides from its arguments alone whether a request is refused, what becomes of a queued action
 * and how a refusal reads. The form of the server is told by `state.remote`, which is set on a
 * mirroring device and empty otherwise, so `require_device` and the two hosted guards refuse in
 * opposite cases.
 */
#include "server/src/api/guards.hpp"

#include <algorithm>
#include <format>

namespace zarno::server::api {
namespace {

std::string_view operation_name(model::Operation operation) {
  switch (operation) {
    case model::Operation::screen: return "Screen";
    case model::Operation::route: return "Route";
    case model::Operation::delete_: return "Delete";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "Delete";
}

ApiError forbidden(std::string message) { return {403, std::move(message), {}, {}}; }

}  // namespace

ApiResult<std::shared_ptr<RemoteContent>> require_device(const ApiState& state) {
  if (state.remote) return state.remote;
  return std::unexpected(forbidden("action queue is available only on a device"));
}

ApiResult<void> require_hosted(const ApiState& state) {
  if (!state.remote) return {};
  return std::unexpected(forbidden("accounts and identities are changed on the mail server"));
}

ApiResult<void> require_hosted_change(const ApiState& state, std::string_view noun) {
  if (!state.remote) return {};
  return std::unexpected(forbidden(std::format("{} are changed on the hosted server", noun)));
}

ApiResult<void> require(const model::Workflow& workflow, model::Operation operation) {
  if (std::ranges::contains(workflow.operations, operation)) return {};
  return std::unexpected(forbidden(std::format("workflow {} does not support {}",
                                               quoted(workflow.name), operation_name(operation))));
}

ReplayOutcome settle(bool sending, std::uint16_t status) {
  // A 503 is tried again, while a 404 falls through to discard. A 200 would be discarded too, so
  // callers must keep 2xx answers away.
  if ((status >= 500 && status <= 599) || status == 408 || status == 429) {
    return ReplayOutcome::retry;
  }
  if (status == 409) return sending ? ReplayOutcome::complete : ReplayOutcome::block;
  return ReplayOutcome::discard;
}

ApiError invalid_order(std::span<const NamedOrder> valid) {
  std::string names;
  // Orders named a and b are listed as "a, b"; an empty list leaves the message ending after "of".
  for (const auto& order : valid)
    names += std::format("{}{}", names.empty() ? "" : ", ", order.name);
  return ApiError::coded(400, "invalid_order", "order must be one of " + names);
}

}  // namespace zarno::server::api
