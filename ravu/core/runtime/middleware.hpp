#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/ipc.hpp"

// Functions that see every admitted request before its handler, in order; one of them may answer
// it in the handler's place.
namespace ravu::middleware {

// A middleware's answer: a result, or an error message.
using Answer = std::expected<json::Value, std::string>;

class MiddlewareChain {
 public:
  // Gets the request to change it; answers it, or passes it on with nothing. Runs on the thread
  // that admits the request, under the runtime state's lock: it must not take the lock itself.
  using Function = std::function<std::optional<Answer>(ipc::Request&)>;

  void add(std::string name, Function function);

  // The first answer of the entries in order, or nothing when every entry passes. Changes that a
  // passing entry made stay in the request.
  std::optional<Answer> run(ipc::Request& request) const;

 private:
  struct Entry {
    std::string name;
    Function function;
  };
  std::vector<Entry> entries_;
};

}  // namespace ravu::middleware
