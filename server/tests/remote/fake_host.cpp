/*
 * Runs a small HTTP server whose routes share one handler: it records the request, then replies
 * with whatever answer() set last. A mutex guards both sides, since requests arrive on the
 * server's thread while a test changes the reply.
 */
#include "server/tests/remote/fake_host.hpp"

#include <format>

#include "platform/src/http/router.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server::testing {

FakeHost::FakeHost() : runtime_({.name = "fake-host", .threads = 1}) {
  http::Router router;
  auto answer = [this](http::Request request) -> http::Task<http::Response> {
    // Held until the reply is built; nothing is awaited in between, so the coroutine does not
    // suspend with the lock.
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(request));
    http::Response response(status_);
    if (content_type_) response.headers().set("content-type", *content_type_);
    response.set_body(body_);
    co_return response;
  };
  for (const auto* path : {"/replica/state", "/search", "/messages/{id}/attachments/{part}",
                           "/drafts/{draft}/attachments/{id}"}) {
    router.route("GET", path, answer);
  }
  router.route("POST", "/sync", answer);
  server_.emplace(must(http::Server::start(runtime_, std::move(router))));
}

// The three parts change under one lock, so no request sees a mixture.
void FakeHost::answer(int status, std::string body, std::optional<std::string> content_type) {
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
  content_type_ = std::move(content_type);
}

std::string FakeHost::url() const { return std::format("http://127.0.0.1:{}", server_->port()); }

std::vector<http::Request> FakeHost::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace zarno::server::testing
