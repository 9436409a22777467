// The desktop's mail engine without its windows: it starts the engine on the user's data
// directory as the desktop does, opens the workspace of the stored sign-in, and then answers
// requests read from standard input through the engine's in-process router, the road that the
// windows' gestures take. Each input line is a JSON object {"method", "path", "body"} (the body
// optional, a JSON text); each answer is one line {"status", "body"}, or {"error"} when the
// request could not be made. The first line written is {"ready": true}, once the workspace is
// open and its copy in step; a failed start is written to standard error, with exit status 1. Ends
// at the end of its input. Tests use it to kill the engine at any moment and start it again on the
// same data.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <format>
#include <iostream>
#include <print>
#include <string>
#include <thread>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/member.hpp"
#include "src/engine/app.hpp"
#include "src/engine/engine.hpp"

namespace {

using namespace zarno;
using namespace std::chrono_literals;

constexpr std::size_t kListLimit = 1 << 20;

// The hosted road of the workspace list, which the windows take through their HTTP plug-in.
async::Task<Result<server::api::WorkspacesResponse>> workspaces(
    const http::client::Client& client, std::shared_ptr<server::DeviceSession> session) {
  auto current = session->current();
  if (!current) co_return fail("the device is not signed in");
  auto url = CO_TRY(http::Url::parse(current->url + "/workspaces"));
  http::client::Request request{.url = std::move(url)};
  request.headers.set("Authorization", std::format("Bearer {}", current->access));
  request.options.max_redirects = 0;
  auto response = CO_TRY(co_await client.send(std::move(request)));
  auto body = CO_TRY(co_await response.read_all(kListLimit));
  if (auto refused = json::read<server::api::ApiErrorBody>(body)) co_return fail(refused->error);
  co_return json::read<server::api::WorkspacesResponse>(body);
}

// Opens the workspace as the main window does at start, trying again while the hosted service
// cannot be reached.
void open_workspace(async::Runtime& runtime, app::App& app,
                    const std::shared_ptr<server::DeviceSession>& session) {
  http::client::Client client;
  for (;;) {
    auto opened = runtime.block_on(
        app.initialize_workspace([&client, session] { return workspaces(client, session); }));
    if (opened) return;
    std::println(stderr, "open the workspace: {}", opened.error().full());
    std::this_thread::sleep_for(250ms);
  }
}

std::string answer(async::Runtime& runtime, const engine::LocalRouter& router,
                   std::string_view line) {
  json::Object out;
  auto request = json::parse(line);
  const auto* fields = request ? request->if_object() : nullptr;
  const auto* method = fields ? fields->if_contains("method") : nullptr;
  const auto* path = fields ? fields->if_contains("path") : nullptr;
  if (!method || !method->is_string() || !path || !path->is_string()) {
    out["error"] = "a request needs a method and a path";
    return json::write(out);
  }
  std::optional<std::string> body;
  if (const auto* given = fields->if_contains("body"); given && given->is_string()) {
    body = std::string(given->as_string());
  }
  auto reply = runtime.block_on(router.request(
      std::string(method->as_string()), std::string(path->as_string()), std::move(body), false));
  if (!reply) {
    out["error"] = reply.error().full();
  } else {
    out["status"] = reply->status;
    out["body"] = reply->body;
  }
  return json::write(out);
}

int run() {
  auto root = engine::data_root();
  if (!root) {
    std::println(stderr, "Error: {}", root.error().full());
    return 1;
  }
  auto engine = engine::start(*root);
  if (!engine) {
    std::println(stderr, "Error: {}", engine.error().full());
    return 1;
  }
  auto app = app::App::shared();
  if (!app) {
    std::println(stderr, "Error: {}", app.error().full());
    return 1;
  }
  const auto& local = *engine->handle();
  async::Runtime caller({.name = "engine-host", .threads = 0});
  open_workspace(caller, **app, local.session);
  // The windows let gestures through once the copy is in step with the hosted workspace.
  while (!local.copies->ready()) std::this_thread::sleep_for(20ms);
  std::println("{{\"ready\":true}}");
  std::fflush(stdout);

  const auto router = local.router();
  for (std::string line; std::getline(std::cin, line);) {
    std::println("{}", answer(caller, router, line));
    std::fflush(stdout);
  }
  engine->stop();
  return 0;
}

}  // namespace

int main() {
  // A test that stops reading must not end the engine in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);
  return run();
}
