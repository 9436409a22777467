#include "server/src/api/settings.hpp"

#include <algorithm>
#include <array>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

// The keys that need less than the settings role. Whose remote images load is decided for the
// whole workspace, so it is a change to its mail; whether the introduction was seen any member
// may say. Every other key is the workspace's settings.
struct KeyNeed {
  std::string_view key;
  Need need;
};
constexpr std::array<KeyNeed, 2> kKeyNeeds = {{
    {"load_images_from", Need::change},
    {"intro_seen", Need::read},
}};

Need key_need(std::string_view key) {
  const auto* found = std::ranges::find(kKeyNeeds, key, &KeyNeed::key);
  return found == kKeyNeeds.end() ? Need::configure : found->need;
}

// A key that any member may set is that member's own: kept per person beside the workspace's
// preferences, so that nobody changes it for another.
bool personal(std::string_view key) { return key_need(key) == Need::read; }

// The preferences as the member sees them: the workspace's, with the member's own keys in place
// of the workspace's where the member has set them.
json::Value seen_by(json::Value shared, const json::Object& own) {
  auto& prefs = shared.as_object();
  for (const auto& [key, value] : own) {
    if (personal(key)) prefs[key] = value;
  }
  return shared;
}

// What of the preferences a member sent is the workspace's, the personal keys kept as they were,
// and what is the member's own.
std::pair<json::Value, json::Object> split_prefs(const json::Value& sent,
                                                 const json::Value& shared) {
  json::Object workspace;
  json::Object own;
  for (const auto& [key, value] : sent.as_object()) {
    (personal(key) ? own : workspace)[key] = value;
  }
  for (const auto& [key, value] : shared.as_object()) {
    if (personal(key)) workspace[key] = value;
  }
  return {json::Value(std::move(workspace)), std::move(own)};
}

// The workspace's settings with the member's own start space and preferences; a device keeps
// none.
ApiResult<bucket::Settings> read_settings(const Workspace& workspace, const Member* member) {
  auto bucket = TRY(open_bucket(workspace));
  auto settings = store_result(bucket.settings());
  if (!settings || member == nullptr) return settings;
  const auto& registry = member->hosted->registry();
  auto start = TRY(store_result(registry->start_space(member->person, member->workspace)));
  settings->start_space = std::move(start);
  auto own = TRY(store_result(registry->own_prefs(member->person, member->workspace)));
  settings->prefs = seen_by(std::move(settings->prefs), own);
  return settings;
}

// The new preference object: the current one when the request leaves it out.
ApiResult<json::Value> next_prefs(const json::Patch<json::Value>& asked, json::Value current) {
  if (asked.absent()) return current;
  if (asked.is_null() || !asked->is_object()) {
    return std::unexpected(ApiError::bad_request("prefs must be an object"));
  }
  return *asked;
}

// Refuses a start space that names no space of the active workflow; "main" always exists.
ApiResult<void> check_start_space(Bucket& bucket, const json::Patch<std::string>& asked) {
  if (!asked.has_value() || *asked == "main") return {};
  auto workflow = TRY(active_workflow(bucket));
  if (auto known = space_position(workflow, *asked); !known) {
    return std::unexpected(ApiError::bad_request(std::format("unknown space {}", quoted(*asked))));
  }
  return {};
}

ApiResult<bucket::Settings> put(const ApiState& state, const Workspace& workspace,
                                const Member* member, const http::Request& request) {
  TRY(require_hosted_change(state, "settings"));
  auto body = TRY(read_body<SettingsRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  json::Object own;
  if (member != nullptr) {
    own =
        TRY(store_result(member->hosted->registry()->own_prefs(member->person, member->workspace)));
  }
  TRY(locked_edit(bucket, [&]() -> ApiResult<void> {
    auto current = TRY(store_result(bucket.settings()));
    if (member == nullptr) {
      auto prefs = TRY(next_prefs(body.prefs, current.prefs));
      TRY(check_start_space(bucket, body.start_space));
      return store_result(bucket::store_prefs(bucket.connection(), prefs));
    }
    auto sent = TRY(next_prefs(body.prefs, seen_by(current.prefs, own)));
    auto [prefs, mine] = split_prefs(sent, current.prefs);
    TRY(member->permit(prefs_need(current.prefs, prefs)));
    TRY(check_start_space(bucket, body.start_space));
    own = std::move(mine);
    return store_result(bucket::store_prefs(bucket.connection(), prefs));
  }));
  if (member != nullptr && !body.prefs.absent()) {
    TRY(store_result(
        member->hosted->registry()->set_own_prefs(member->person, member->workspace, own)));
  }
  if (member != nullptr && !body.start_space.absent()) {
    std::optional<std::string_view> start;
    if (body.start_space.has_value() && *body.start_space != "main") start = *body.start_space;
    TRY(store_result(
        member->hosted->registry()->set_start_space(member->person, member->workspace, start)));
  }
  return read_settings(workspace, member);
}

}  // namespace

Need prefs_need(const json::Value& current, const json::Value& next) {
  const auto& before = current.as_object();
  const auto& after = next.as_object();
  Need level = Need::read;
  auto raise = [&](const json::Object& one, const json::Object& other) {
    for (const auto& [key, value] : one) {
      const auto* counterpart = other.if_contains(key);
      if (counterpart == nullptr || *counterpart != value) level = std::max(level, key_need(key));
    }
  };
  raise(before, after);
  raise(after, before);
  return level;
}

http::Task<http::Response> get_settings(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  const auto* member = request.extensions().get<Member>();
  co_return answer(co_await async::blocking([&] { return read_settings(workspace, member); }));
}

http::Task<http::Response> put_settings(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  const auto* member = request.extensions().get<Member>();
  co_return answer(
      co_await async::blocking([&] { return put(state, workspace, member, request); }));
}

}  // namespace zarno::server::api
