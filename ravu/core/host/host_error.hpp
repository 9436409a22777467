#pragma once

#include <cstddef>
#include <string>

#include "platform/src/error.hpp"

// The errors of the host bridge. Plain values; any thread.
namespace ravu::host {

// What went wrong, in the bridge's fixed order. An Error of this kind carries the variant's text.
enum class HostError {
  already_running,
  entropy,
  not_running,
  async_runtime,
  stream_transport,
  register_command,
  plugin_registration,
  plugin_initialization,
  config,
  view,
  capability,
  nul,
  app_kit_initialization,
  window_creation,
  window_label_already_exists,
  window_not_found,
  activation_policy,
  window_dimension,
  main_thread_unavailable,
  service,
  delivery,
  shutdown,
};

// The error of a variant without a payload, with its fixed text.
Error host_error(HostError kind);

// The error of a variant that wraps another error: the variant's prefix where it has one
// ("plugin initialization failed: ", "failed to start the stream transport: ", ...), then the
// wrapped error's text; the I/O and task failures give their full text with its causes.
Error host_error(HostError kind, const Error& wrapped);

// Responses lost at shut-down: "3 response(s) were lost: ...".
Error responses_lost(std::size_t count);

}  // namespace ravu::host
