#pragma once

#include <string>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/state.hpp"

// The settings endpoints: the workspace's shared preference object and the space a member starts
// in. A change reads the stored preferences and writes the new ones in one write that holds the
// store's write lock, so the role rule always judges against what is replaced.
namespace zarno::server::api {

// A change of settings: the whole new preference object, and the start space (null or "main":
// none).
struct SettingsRequest {
  json::Patch<json::Value> prefs;
  json::Patch<std::string> start_space;

  static constexpr auto fields =
      json::fields(json::field("prefs", &SettingsRequest::prefs).defaulted(),
                   json::field("start_space", &SettingsRequest::start_space).defaulted());
};

// The level a preference change needs of a hosted member: the highest need of the keys present
// in one object and not the other, or with a different value. "intro_seen" needs no more than
// membership, "load_images_from" a role that may change mail, and every other key the settings
// role. Pure.
Need prefs_need(const json::Value& current, const json::Value& next);

// GET /settings: the preferences and the member's start space.
http::Task<http::Response> get_settings(ApiState state, http::Request request);
// PUT /settings: replaces the preferences and sets the start space.
http::Task<http::Response> put_settings(ApiState state, http::Request request);

}  // namespace zarno::server::api
