#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/src/error.hpp"

namespace zarno::server {

// `count` bytes from the operating system's random source as 2 × `count` lower-case hexadecimal
// digits: 16 bytes for the ids of people and workspaces, 32 for workspace keys. Fails only when
// the source does, with "read random bytes: " and its reason. Any thread may call it.
Result<std::string> random_hex(std::size_t count);

// The instant in whole milliseconds since the Unix epoch; 0 for an instant before it.
std::int64_t unix_ms(std::chrono::system_clock::time_point at);

// The wall clock in milliseconds since the Unix epoch: the running task's clock inside a task,
// so that tests can move it, and the system's clock elsewhere. Any thread may call it.
std::int64_t now_ms();

}  // namespace zarno::server
