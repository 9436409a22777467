/*
 * Lets client tests run against an application and command channel whose answers they script and
 * whose calls they can inspect. Requests leave by one of two ways, the window's channel or the
 * local router, each with its own queue of replies and its own record. Only the session store is
 * real, so sign-in state goes through it.
 */
#include "tests/support/desk.hpp"

#include "platform/tests/support/results.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::client {

json::Value http(std::uint16_t status, std::string_view body) {
  json::Object reply;
  reply["status"] = status;
  reply["headers"] = json::Object();
  reply["body"] = body;
  return reply;
}

HttpResponse text_reply(std::uint16_t status, std::string_view body) {
  return {.status = status, .body = json::String(body)};
}

std::string describe(const ApiError& error) { return error.text(); }

// The store's file lies in the temporary directory, a member declared earlier and therefore
// already constructed.
Desk::Desk()
    : session(must(server::DeviceSession::open(dir_ / "session.json"))),
      // The channel lives as long as the desk; the client only borrows it.
      invoker_(std::shared_ptr<Invoke>(std::shared_ptr<Invoke>(), this)) {}

void Desk::sign_in(std::string token) {
  // Takes the base address as it is now; changing it later does not alter the stored session.
  must(session->set(server::Session{.url = base,
                                    .issuer = "http://127.0.0.1:9",
                                    .client_id = "desk",
                                    .access = std::move(token),
                                    .expires = server::now_ms() + 3'600'000}));
}

bool Desk::signed_in() const { return session && session->current().has_value(); }

std::string Desk::remote_token() const {
  const auto current = session ? session->current() : std::nullopt;
  return current ? current->access : "";
}

async::Task<std::expected<HttpResponse, std::string>> Desk::local_request(
    std::string method, std::string path, std::optional<std::string> body, bool) {
  // Recorded before the queue is checked, so a call that fails is listed too. Without a body the
  // entry keeps its trailing space, as in "GET /workflow ".
  local_sent.push_back(std::format("{} {} {}", method, path, body.value_or("")));
  if (local_replies.empty()) co_return std::unexpected("no local reply");
  auto reply = std::move(local_replies.front());
  local_replies.pop_front();
  co_return reply;
}

async::Task<Result<void>> Desk::end_copies_session() {
  ++copies_ended;
  // Setting no session signs the device out, so signed_in() is false once this succeeds.
  co_return session->set(std::nullopt);
}

async::Task<std::expected<void, ApiError>> Desk::initialize_workspace(Client) {
  ++initialised;
  co_return std::expected<void, ApiError>();
}

async::Task<std::expected<json::Value, std::string>> Desk::invoke(std::string command,
                                                                  json::Value arguments) {
  // Stores copies, since the originals may be moved into the answer below.
  sent.emplace_back(command, arguments);
  // A set answer takes precedence and leaves the queue untouched.
  if (answer) co_return co_await answer(std::move(command), std::move(arguments));
  if (replies.empty()) co_return std::unexpected("no reply");
  auto reply = std::move(replies.front());
  replies.pop_front();
  co_return reply;
}

}  // namespace zarno::client
