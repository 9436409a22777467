/*
 * Answers three commands about the running engine: where its loopback server listens and with
 * which token, and the device's sign-in, read or replaced. Each command first takes a shared
 * handle to the engine and turns a failure into text. The server is started by the first request
 * for its address and kept in the handle under a mutex, while a detached task passes it the
 * routers that follow.
 */
#include "src/engine/commands.hpp"

#include <format>
#include <utility>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::engine {
namespace {

constexpr std::string_view kNotRunning = "the mail engine is not running";

std::expected<std::shared_ptr<Local>, std::string> running() {
  auto handle = local();
  if (!handle) return std::unexpected(std::string(kNotRunning));
  return handle;
}

// Hands the server every new router of the channel, for as long as the server lives.
async::Task<void> follow_routers(std::weak_ptr<http::Server> server, RouterReceiver routers) {
  for (;;) {
    auto live = server.lock();
    if (!live) co_return;
    live->set_router(*routers.get_and_mark_seen());
    // Released before the wait, or this task would itself keep the server alive until the next
    // router came.
    live.reset();
    if (!co_await routers.changed()) co_return;
  }
}

Result<Local::Loopback> serve(Local& local) {
  auto started = local.runtime.with([&](async::Runtime& runtime) -> Result<Local::Loopback> {
    // Port 0 lets the system pick a free port, which `port()` then gives for the base address.
    auto server = TRY(http::Server::start(runtime, **local.routers.borrow(),
                                          {.address = "127.0.0.1", .port = 0}));
    auto shared = std::make_shared<http::Server>(std::move(server));
    runtime.spawn(follow_routers(shared, local.routers)).detach();
    return Local::Loopback{.base_url = std::format("http://127.0.0.1:{}", shared->port()),
                           .server = std::move(shared)};
  });
  // An empty `started` means the engine's runtime was not there; a server that failed to start
  // comes back inside it with its own error.
  if (!started) return fail(std::string(kNotRunning));
  return *std::move(started);
}

}  // namespace

Result<std::string> loopback_address(Local& local) {
  std::lock_guard hold(local.loopback->mutex);
  // The lock is held through the start, so two first callers cannot start two servers. On failure
  // TRY returns before the assignment and `running` stays empty.
  if (!local.loopback->running) local.loopback->running = TRY(serve(local));
  return local.loopback->running->base_url;
}

std::expected<json::Value, std::string> engine_command(const json::Value&) {
  auto handle = running();
  if (!handle) return std::unexpected(handle.error());
  auto address = loopback_address(**handle);
  if (!address) return std::unexpected(address.error().text());
  json::Object answer;
  answer["baseUrl"] = *address;
  answer["token"] = (*handle)->token;
  return answer;
}

std::expected<json::Value, std::string> session_command(const json::Value&) {
  auto handle = running();
  if (!handle) return std::unexpected(handle.error());
  auto session = (*handle)->session->current();
  if (!session) return json::Value(nullptr);
  json::Object answer;
  answer["access"] = session->access;
  answer["expires"] = session->expires;
  return answer;
}

std::expected<json::Value, std::string> session_set_command(const json::Value& arguments) {
  auto handle = running();
  if (!handle) return std::unexpected(handle.error());
  std::optional<server::Session> session;
  // Arguments that are no object, or an object without "session", leave `session` empty just as
  // null does, so `{}` also signs the device out. A session that cannot be read returns before
  // `set`, and the stored one stays.
  if (const auto* object = arguments.if_object()) {
    if (const auto* given = object->if_contains("session"); given && !given->is_null()) {
      auto read = json::from_value<server::Session>(*given);
      if (!read) return std::unexpected(read.error().text());
      session = *std::move(read);
    }
  }
  if (auto stored = (*handle)->session->set(std::move(session)); !stored) {
    return std::unexpected(stored.error().text());
  }
  return json::Value(nullptr);
}

std::expected<void, ravu::runtime::RegisterError> register_commands(
    ravu::runtime::AppCommands& commands) {
  // The type texts are written by hand: a field added to an answer or to the session must be added
  // here too.
  auto done = commands.register_sync("zarno_engine", engine_command, "void",
                                     "{ baseUrl: string; token: string }");
  if (!done) return done;
  done = commands.register_sync("zarno_session", session_command, "void",
                                "{ access: string; expires: number } | null");
  if (!done) return done;
  return commands.register_sync(
      "zarno_session_set", session_set_command,
      "{ session: { url: string; issuer: string; client_id: string; access: string; refresh: "
      "string | null; expires: number } | null }",
      "null");
}

}  // namespace zarno::engine
