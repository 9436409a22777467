/*
 * Races an armed notifier wait against a sleep and tells which ended first; the wait is passed
 * first, so index 0 means it was woken.
 */
#include "server/src/workspaces/wake_wait.hpp"

#include <utility>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/time.hpp"

namespace zarno::server {

namespace {

async::Task<void> woken(async::Notifier::Wait wait) { co_await wait; }

}  // namespace

async::Task<bool> woken_within(async::Notifier::Wait wait, async::Clock::Duration limit) {
  auto outcome = co_await async::first_of(woken(std::move(wait)), async::sleep(limit));
  co_return outcome.index() == 0;
}

}  // namespace zarno::server
