/*
 * Reads assistant actions from JSON and picks those still waiting.
 */
#include "src/client/records.hpp"

namespace zarno::client {

Result<AssistantActivity> read_activity(std::string_view text) {
  return json::read<AssistantActivity>(text);
}

std::vector<AssistantActivity> pending_requests(const std::vector<AssistantActivity>& all,
                                                std::int64_t now_ms) {
  std::vector<AssistantActivity> waiting;
  for (const auto& request : all) {
    // An action without an expiry is left out; at 1000, an expiry of 1000 is over and 1001 still
    // waits.
    if (request.expires && *request.expires > now_ms) waiting.push_back(request);
  }
  return waiting;
}

}  // namespace zarno::client
