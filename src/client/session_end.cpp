#include <format>

#include "server/src/session/device_session.hpp"
#include "src/client/client.hpp"

namespace zarno::client {
namespace {

// How long the withdrawal of the push registration may hold up a sign-out.
constexpr std::int64_t kWithdrawalTimeoutMs = 2000;

}  // namespace

async::Task<ApiResult<void>> Client::end_session() const {
  Application& app = *app_;
  ApiResult<void> result;
  if (app.has_workspace_copies()) {
    if (auto ended = co_await app.end_copies_session(); !ended) {
      result = std::unexpected(ApiError::message(ended.error().full()));
    }
  } else if (const auto session = app.device_session()) {
    if (auto cleared = session->set(std::nullopt); !cleared) {
      result = std::unexpected(ApiError::message(cleared.error().full()));
    }
  }
  app.clear_ended_session();
  co_return result;
}

async::Task<ApiResult<void>> Client::sign_out() const {
  Application& app = *app_;
  const auto session = app.device_session();
  const auto generation = session ? session->generation() : 0;
  // The access token is still valid now; the refresh token is dropped locally, not revoked.
  auto token = co_await invoke("push:get-token", json::Object());
  if (token && token->is_string()) {
    json::Object headers;
    headers["Authorization"] = std::format("Bearer {}", app.remote_token());
    if (auto workspace = app.selected_workspace_id()) headers["Zarno-Workspace"] = *workspace;
    json::Object withdrawal;
    withdrawal["url"] = joined(
        app.hosted_base(), std::format("/push/devices/{}", percent_encode(token->get_string())));
    withdrawal["method"] = "DELETE";
    withdrawal["headers"] = std::move(headers);
    withdrawal["timeoutMs"] = kWithdrawalTimeoutMs;
    // Whatever became of it, the device signs out.
    (void)co_await invoke("http:request", std::move(withdrawal));
  }
  // A refused renewal, a deleted account or another sign-out ended the session meanwhile: a
  // sign-in made since then must survive.
  if ((session ? session->generation() : 0) != generation) co_return ApiResult<void>();
  co_return co_await end_session();
}

async::Task<ApiResult<void>> Client::delete_me() const {
  auto deleted = co_await request<Empty>("/me", Method::del, std::nullopt, true);
  if (!deleted) co_return std::unexpected(std::move(deleted).error());
  co_return co_await sign_out();
}

}  // namespace zarno::client
