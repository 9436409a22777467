#pragma once

#include <cstdint>
#include <memory>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/security/security_manager.hpp"

namespace ravu::http_client {

// A security manager whose one global scope of kind "http" admits every http and https URL, with
// these limits.
std::shared_ptr<security::SecurityManager> open_scopes(std::uint64_t max_response_size,
                                                       bool allow_loopback = true);

// Runs the task on the runtime as a command of a caller without a window, checked against the
// manager, and waits for it.
template <class T>
T run_as_command(platform::async::Runtime& tasks,
                 std::shared_ptr<security::SecurityManager> security,
                 platform::async::Task<T> task) {
  runtime::RequestContext caller;
  caller.security.security = std::move(security);
  return tasks.block_on(runtime::request_context.with(std::move(caller), std::move(task)));
}

}  // namespace ravu::http_client
