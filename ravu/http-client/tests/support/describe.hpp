#pragma once

#include <string>

#include "ravu/http-client/src/error.hpp"

namespace ravu::http_client {

// What a failed `must` shows for a client error: its message.
inline std::string describe(Error error) { return std::string(message(error)); }

}  // namespace ravu::http_client
