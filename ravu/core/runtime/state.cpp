#include "ravu/core/runtime/state.hpp"

#include <algorithm>

#include "ravu/core/runtime/channels.hpp"

namespace ravu::runtime {

std::string_view text(PayloadError error) {
  switch (error) {
    case PayloadError::not_found: return "Channel payload not found";
    case PayloadError::owner_mismatch: return "Channel payload owner mismatch";
    case PayloadError::owner_unavailable: return "Channel payload owner unavailable";
    case PayloadError::too_many: return "Too many pending channel payloads";
  }
  return "";
}

bool State::is_open(const WindowOwner& owner) const {
  auto window = windows.find(owner.label);
  return window != windows.end() && window->second.generation == owner.generation;
}

std::vector<WindowOwner> State::open_owners() const {
  std::vector<WindowOwner> owners;
  owners.reserve(windows.size());
  for (const auto& [label, window] : windows) {
    owners.push_back(
        {.label = label, .generation = window.generation, .origin = OwnerOrigin::window});
  }
  std::ranges::sort(owners, {}, &WindowOwner::generation);
  return owners;
}

std::expected<std::uint64_t, PayloadError> State::store_channel_payload(const WindowOwner& owner,
                                                                        json::Value payload) {
  if (shutting_down || !is_open(owner)) return std::unexpected(PayloadError::owner_unavailable);
  if (channel_payloads.size() >= max_channel_payloads) {
    return std::unexpected(PayloadError::too_many);
  }
  auto id = ++last_payload_id;
  channel_payloads.push_back({.owner = owner, .payload = std::move(payload), .id = id});
  return id;
}

std::expected<json::Value, PayloadError> State::take_channel_payload(const WindowOwner& owner,
                                                                     std::uint64_t id) {
  auto parked = std::ranges::find(channel_payloads, id, &ChannelPayload::id);
  if (parked == channel_payloads.end()) return std::unexpected(PayloadError::not_found);
  if (parked->owner != owner) return std::unexpected(PayloadError::owner_mismatch);
  auto payload = std::move(parked->payload);
  channel_payloads.erase(parked);
  return payload;
}

SharedState::SharedState() : channels_(std::make_shared<ChannelTable>()) {}

std::shared_ptr<WindowHost> window_host(const State& state, const WindowOwner& owner) {
  if (owner.origin != OwnerOrigin::window) return nullptr;
  auto window = state.windows.find(owner.label);
  if (window == state.windows.end() || window->second.generation != owner.generation)
    return nullptr;
  return window->second.host;
}

}  // namespace ravu::runtime
