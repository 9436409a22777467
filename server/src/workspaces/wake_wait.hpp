#pragma once

#include "platform/src/async/clock.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"

namespace zarno::server {

// Completes with true when the armed wait is woken, or with false once `limit` has passed on the
// running task's clock, whichever comes first. Only a task may await it; the wait's notifier must
// outlive it.
async::Task<bool> woken_within(async::Notifier::Wait wait, async::Clock::Duration limit);

}  // namespace zarno::server
