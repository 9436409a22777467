/*
 * Registers and removes the tokens that push notifications are addressed to. Each handler resolves
 * its workspace or path first and then hands the store work to `async::blocking`, which keeps it
 * off the request's task. Whether the request carries a Member decides which store is used, and
 * adding and removing choose alike, so a token is removed from where it was added.
 */
#include "server/src/api/push_devices.hpp"

#include <algorithm>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/hosted.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kPushDevices = "push devices";
constexpr std::size_t kMaxFcmToken = 4096;
constexpr std::size_t kMaxApnsToken = 512;

// Decodes whole characters, since white space outside ASCII takes several bytes and a test byte by
// byte would miss it.
bool holds_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto read = utf8::decode(text);
    if (text::is_white_space(read.scalar)) return true;
    text.remove_prefix(read.length);
  }
  return false;
}

// Plain comparisons hold in every locale and for negative chars, which `std::isxdigit` does not
// accept.
bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A hosted server keeps each person's tokens in its directory; a device in its bucket.
ApiResult<void> add(const ApiState& state, const Workspace& workspace,
                    const http::Request& request) {
  TRY(require_hosted_change(state, kPushDevices));
  auto body = TRY(read_body<PushDeviceRequest>(request));
  // Validation comes before the branch, so both stores get only tokens that passed it.
  TRY(validate_push_device(body));
  if (const auto* member = request.extensions().get<Member>()) {
    return store_result(
        member->hosted->registry()->set_push_token(body.token, member->person, body.platform));
  }
  auto bucket = TRY(open_bucket(workspace));
  return store_result(bucket.add_push_device(body.token, body.platform));
}

// `member` is null when the request carries none; the token is then looked for in the workspace's
// bucket.
ApiResult<void> remove(const ApiState& state, const Workspace& workspace, const std::string& token,
                       const Member* member) {
  TRY(require_hosted_change(state, kPushDevices));
  if (member != nullptr) {
    return store_result(member->hosted->registry()->remove_push_token(token, member->person));
  }
  auto bucket = TRY(open_bucket(workspace));
  return store_result(bucket.remove_push_device(token));
}

}  // namespace

std::string default_push_platform() { return "apns"; }

ApiResult<void> validate_push_device(const PushDeviceRequest& device) {
  const auto& token = device.token;
  // Platform names match exactly, so "APNS" falls through to the last error.
  if (device.platform == "fcm") {
    // Sizes are in bytes and the limit is inclusive: 4096 passes, 4097 does not.
    if (token.empty() || token.size() > kMaxFcmToken || holds_white_space(token)) {
      return std::unexpected(ApiError::bad_request("token must be an FCM registration token"));
    }
    return {};
  }
  if (device.platform == "apns") {
    // Two hex digits make a byte, so "abc" is refused and "ab12" passes. The empty token has an
    // even size, and it is the lower bound that refuses it.
    if (token.size() % 2 != 0 || token.size() < 2 || token.size() > kMaxApnsToken ||
        !std::ranges::all_of(token, hex_digit)) {
      return std::unexpected(ApiError::bad_request("token must be a hex APNs device token"));
    }
    return {};
  }
  return std::unexpected(ApiError::bad_request("platform must be apns or fcm"));
}

http::Task<http::Response> add_push_device(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  // Capturing by reference works because the locals live in the coroutine's frame, which stays
  // alive while the await is pending.
  co_return ok_response(co_await async::blocking([&] { return add(state, workspace, request); }));
}

http::Task<http::Response> remove_push_device(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "token"));
  co_return ok_response(co_await async::blocking([&] {
    return remove(state, target.workspace, target.param, request.extensions().get<Member>());
  }));
}

}  // namespace zarno::server::api
