#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/runtime.hpp"

// Notifications delivered later: after a delay or at an RFC 3339 time, each by a thread of its own
// that sleeps on a cancellable wait. One scheduler is shared by the clones of a plug-in value;
// any thread may call these, and those that join workers block their caller meanwhile.
namespace ravu::plugins::notification {

class Scheduler;

// A new, empty scheduler; ids start at 1.
std::shared_ptr<Scheduler> make_scheduler();

// "notification:schedule" {title, body?, delay_ms?, at?, data?}: the new id.
runtime::CommandResult schedule(const std::shared_ptr<Scheduler>& scheduler,
                                const json::Value& arguments);
// "notification:cancel" {id}: whether an entry was removed; its worker has ended on return.
runtime::CommandResult cancel(Scheduler& scheduler, const json::Value& arguments);
// "notification:list-pending": the entries not yet delivered, in scheduling order.
runtime::CommandResult list_pending(Scheduler& scheduler);
// "notification:cancel-all" and the plug-in's teardown: stops and joins every worker; ids start
// again at 1.
void cancel_everything(Scheduler& scheduler);

// The UTC time of an RFC 3339 text in Unix milliseconds (from 1970 on, with up to three fraction
// digits and a "Z" or "+HH:MM"/"-HH:MM" zone); nothing for any other text.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace ravu::plugins::notification
