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

// The workspace's settings with the member's own start space; a device keeps none.
ApiResult<bucket::Settings> read_settings(const Workspace& workspace, const Member* member) {
  auto bucket = TRY(open_bucket(workspace));
  auto settings = store_result(bucket.settings());
  if (!settings || member == nullptr) return settings;
  auto start =
      TRY(store_result(member->hosted->registry()->start_space(member->person, member->workspace)));
  settings->start_space = std::move(start);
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
  TRY(locked_edit(bucket, [&]() -> ApiResult<void> {
    auto current = TRY(store_result(bucket.settings()));
    auto prefs = TRY(next_prefs(body.prefs, current.prefs));
    if (member != nullptr) {
      TRY(member->permit(prefs_need(current.prefs, prefs)));
    }
    TRY(check_start_space(bucket, body.start_space));
    return store_result(bucket::store_prefs(bucket.connection(), prefs));
  }));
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
