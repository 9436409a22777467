#include "ravu/core/runtime/middleware.hpp"

#include "platform/src/log.hpp"

namespace ravu::middleware {

void MiddlewareChain::add(std::string name, Function function) {
  entries_.push_back({std::move(name), std::move(function)});
}

std::optional<Answer> MiddlewareChain::run(ipc::Request& request) const {
  for (const auto& entry : entries_) {
    if (auto answer = entry.function(request)) {
      log::debug("ravu.middleware", "request answered by middleware",
                 {{"middleware", entry.name}, {"cmd", request.cmd}, {"id", request.id}});
      return answer;
    }
  }
  return std::nullopt;
}

}  // namespace ravu::middleware
