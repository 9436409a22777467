#pragma once

#include <expected>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/json/value.hpp"

namespace zarno::client {

// A window's command channel: it runs a framework command (such as those of the HTTP plug-in) on
// behalf of its window and answers with the command's JSON result, or with an error text when the
// command fails or is refused. Implemented by the native window; shared by the clients made from
// it. Any task may call it; dropping the returned task drops the wait, not the command.
class Invoke {
 public:
  virtual ~Invoke() = default;
  virtual async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                                      json::Value arguments) = 0;
};

}  // namespace zarno::client
