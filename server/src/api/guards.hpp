#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "model/src/list_order.hpp"
#include "model/src/workflow.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// The guards on the form of the server; each is pure and refuses with 403. `require_device` is for
// what only a mirroring device has (its queue of actions) and gives its hosted client.
ApiResult<std::shared_ptr<RemoteContent>> require_device(const ApiState& state);
// Refuses account and identity changes on a mirroring device: the mail server holds those.
ApiResult<void> require_hosted(const ApiState& state);
// Refuses on a mirroring device with "<noun> are changed on the hosted server".
ApiResult<void> require_hosted_change(const ApiState& state, std::string_view noun);

// Refuses an operation that the workflow does not allow.
ApiResult<void> require(const model::Workflow& workflow, model::Operation operation);

// What a device does with a queued action that the hosted server answered outside 2xx.
enum class ReplayOutcome : std::uint8_t { retry, block, complete, discard };

// Server faults, time-outs and throttling are tried again; a conflict blocks the action for the
// user, except that a send that conflicts has been sent already; anything else is dropped. Pure.
ReplayOutcome settle(bool sending, std::uint16_t status);

// One sort order that an endpoint accepts, by its API name.
struct NamedOrder {
  std::string_view name;
  model::ListOrder order;
};

// The 400 "invalid_order" refusal that lists the accepted orders in their given order.
ApiError invalid_order(std::span<const NamedOrder> valid);

}  // namespace zarno::server::api
