/*
 * Answers the API client's questions from the shared `App` and translates errors between the two
 * sides. Most methods forward one call. Those that reach through the router or the workspace
 * copies need these to exist, which `has_local_router` and `has_workspace_copies` tell. Ending the
 * session and opening a workspace take several steps and suspend.
 */
#include "src/engine/engine_application.hpp"

#include "platform/src/async/notify.hpp"
#include "server/src/session/device_session.hpp"
#include "src/client/client.hpp"

namespace zarno::app {

using client::ApiError;
using client::Client;
using client::HttpResponse;

namespace {

// The application state words its failures as errors with a kind of its own; the client's
// kinds travel through it and back unchanged.
Error as_error(const ApiError& error) {
  if (error.is<ApiError::Cancelled>()) return Error(OpenError::cancelled, error.text());
  if (error.is<ApiError::Absent>()) return Error(OpenError::absent, error.text());
  if (error.is<ApiError::Refused>()) return Error(OpenError::refused, error.text());
  // Any other kind keeps only its text, so `as_api_error` turns it back into a plain message.
  return Error(error.text());
}

ApiError as_api_error(const Error& error) {
  // `Cancelled` is rebuilt without text; the other kinds carry the error's full text.
  if (error.is(OpenError::cancelled)) return ApiError::Cancelled{};
  if (error.is(OpenError::absent)) return ApiError::Absent{error.full()};
  if (error.is(OpenError::refused)) return ApiError::Refused{error.full()};
  return ApiError::message(error.full());
}

// Takes the client by value, so the coroutine's frame owns it across the suspension.
async::Task<Result<server::api::WorkspacesResponse>> listed(Client client) {
  auto list = co_await client.workspaces();
  if (!list) co_return fail(as_error(list.error()));
  co_return *std::move(list);
}

}  // namespace

bool EngineApplication::signed_in() const { return app_->signed_in(); }
std::string EngineApplication::remote_token() const { return app_->remote_token(); }
std::string EngineApplication::hosted_base() const { return app_->hosted_base(); }
std::string EngineApplication::local_base() const { return app_->local_base(); }
std::string EngineApplication::local_token() const { return app_->local_token(); }

std::optional<std::string> EngineApplication::selected_workspace_id() const {
  return app_->selected_workspace_id();
}

bool EngineApplication::has_local_router() const { return app_->router().has_value(); }

async::Task<std::expected<HttpResponse, std::string>> EngineApplication::local_request(
    std::string method, std::string path, std::optional<std::string> body, bool binary) {
  // Call only while `has_local_router` is true, as the optional is dereferenced without a check.
  auto reply =
      co_await app_->router()->request(std::move(method), std::move(path), std::move(body), binary);
  if (!reply) co_return std::unexpected(reply.error().full());
  co_return *std::move(reply);
}

bool EngineApplication::has_workspace_copies() const { return app_->copies() != nullptr; }
bool EngineApplication::copy_ready() const { return app_->copies()->ready(); }
// Only wakes a task waiting on this notification, such as the engine's `end_sessions`, which does
// the forgetting; the caller does not wait for it.
void EngineApplication::signal_session_ended() { app_->copies()->session_end()->notify_one(); }

void EngineApplication::retain_thread(std::uint64_t generation,
                                      std::optional<std::string> workspace,
                                      server::api::ThreadResponse thread) {
  app_->copies()->retain_thread(generation, std::move(workspace), std::move(thread));
}

async::Task<Result<void>> EngineApplication::end_copies_session() {
  const auto copies = app_->copies();
  // Held throughout, so that no copy is opened or selected in between.
  auto slot = co_await copies->lock();
  // The sign-in is cleared even when forgetting the mail failed, so the device does not stay
  // signed in because of it. If both fail, the caller gets the clearing error and the other is
  // dropped. Having no session counts as cleared.
  auto forgotten = co_await copies->forget(slot);
  const auto& session = app_->device_session();
  auto cleared = session ? session->set(std::nullopt) : Result<void>();
  if (!cleared) co_return cleared;
  co_return forgotten;
}

async::Task<std::expected<void, ApiError>> EngineApplication::initialize_workspace(Client client) {
  // The lambda keeps its own copy of the client and passes a further copy to `listed`, so the task
  // does not depend on the lambda staying alive. Errors pass through `as_error` on the way in and
  // `as_api_error` on the way out, so a cancelled listing can come back as cancelled.
  auto opened = co_await app_->initialize_workspace([client] { return listed(client); });
  if (!opened) co_return std::unexpected(as_api_error(opened.error()));
  co_return std::expected<void, ApiError>();
}

void EngineApplication::clear_ended_session() { app_->clear_ended_session(); }

}  // namespace zarno::app
