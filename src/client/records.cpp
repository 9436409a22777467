#include "src/client/records.hpp"

namespace zarno::client {

Result<AssistantActivity> read_activity(std::string_view text) {
  return json::read<AssistantActivity>(text);
}

}  // namespace zarno::client
