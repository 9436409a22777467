#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/server.hpp"

namespace zarno::server::testing {

// A hosted service on a real local socket whose routes all answer with one status, body and
// content type (none when unset), and which keeps the requests it saw. Any thread may use it.
class FakeHost {
 public:
  FakeHost();

  void answer(int status, std::string body,
              std::optional<std::string> content_type = "application/json");
  // "http://127.0.0.1:<port>", without a slash at the end.
  std::string url() const;
  std::vector<http::Request> seen() const;

 private:
  async::Runtime runtime_;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_ = "{}";
  std::optional<std::string> content_type_ = "application/json";
  std::vector<http::Request> seen_;
  std::optional<http::Server> server_;
};

}  // namespace zarno::server::testing
