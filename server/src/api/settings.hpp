#pragma once

#include <string>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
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

// Whether a preference change touches a key that only owners and admins may change: any key
// present in one object and not the other, or with a different value, other than the personal
// "load_images_from" and "intro_seen". Pure.
bool changes_shared_prefs(const json::Value& current, const json::Value& next);

// GET /settings: the preferences and the member's start space.
http::Task<http::Response> get_settings(ApiState state, http::Request request);
// PUT /settings: replaces the preferences and sets the start space.
http::Task<http::Response> put_settings(ApiState state, http::Request request);

}  // namespace zarno::server::api
