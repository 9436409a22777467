#pragma once

#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

// The push registration endpoints: a device registers the token its platform's push service gave
// it, and forgets it on sign-out. The workspace's bucket keeps the tokens; a mirroring device
// refuses both, as its registration belongs on the hosted server.
namespace zarno::server::api {

// The push service a token is registered with when the request names none.
std::string default_push_platform();

// A device token and its push service, "apns" or "fcm".
struct PushDeviceRequest {
  std::string token;
  std::string platform = default_push_platform();

  static constexpr auto fields =
      json::fields(json::field("token", &PushDeviceRequest::token)
                       .described("The device's APNs or FCM registration token."),
                   json::field("platform", &PushDeviceRequest::platform).defaulted());
};

// Refuses, with 400, a platform other than "apns" and "fcm" and a token that is not of its
// platform's form: 1 to 4096 bytes without white space for FCM, an even number of 2 to 512
// hexadecimal digits for APNs. Pure.
ApiResult<void> validate_push_device(const PushDeviceRequest& device);

// POST /push/devices: registers the token, or gives a known one the platform.
http::Task<http::Response> add_push_device(ApiState state, http::Request request);
// DELETE /push/devices/{token}: forgets the token; an unknown one is no error.
http::Task<http::Response> remove_push_device(ApiState state, http::Request request);

}  // namespace zarno::server::api
