#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/session/device_session.hpp"
#include "src/client/client.hpp"

namespace zarno::client {

// A plug-in answer: {"status", "headers", "body"} with the body as text.
json::Value http(std::uint16_t status, std::string_view body);

// The application state and the window's command channel, as the client sees them, with a real
// sign-in store in a temporary directory. Plug-in commands are answered by `answer` (by default
// from the queue `replies`, in order) and recorded in `sent`.
// A text reply of the in-process router.
HttpResponse text_reply(std::uint16_t status, std::string_view body);

// What a failed test shows of an ApiError.
std::string describe(const ApiError& error);

class Desk : public Application, public Invoke {
  platform::TempDir dir_;

 public:
  Desk();

  // Signs the device in with the access token `token`, valid for an hour.
  void sign_in(std::string token = "first");
  Client client() { return Client(invoker_, *this); }
  // Runs one request task to its end on the test's runtime.
  template <class T>
  T run(async::Task<T> task) {
    return runtime_.block_on(std::move(task));
  }
  async::Runtime& runtime() { return runtime_; }

  using Answer = std::function<async::Task<std::expected<json::Value, std::string>>(
      std::string command, json::Value arguments)>;
  Answer answer;
  std::deque<json::Value> replies;
  std::vector<std::pair<std::string, json::Value>> sent;

  // The local road, when `router` is set: answered from `local_replies` and recorded.
  bool router = false;
  std::deque<HttpResponse> local_replies;
  std::vector<std::string> local_sent;  // "METHOD path body"

  bool copies = false;
  bool ready = false;
  std::optional<std::string> workspace;
  std::string base = "https://hosted.example//";
  std::shared_ptr<server::DeviceSession> session;

  int initialised = 0;
  int session_end_signals = 0;
  int cleared = 0;
  int copies_ended = 0;
  struct Retained {
    std::uint64_t generation;
    std::optional<std::string> workspace;
    std::string thread;
  };
  std::vector<Retained> retained;

  std::shared_ptr<server::DeviceSession> device_session() const override { return session; }
  bool signed_in() const override;
  std::string remote_token() const override;
  std::string hosted_base() const override { return base; }
  std::string local_base() const override { return "http://127.0.0.1:9"; }
  std::string local_token() const override { return "local"; }
  std::optional<std::string> selected_workspace_id() const override { return workspace; }
  bool has_local_router() const override { return router; }
  async::Task<std::expected<HttpResponse, std::string>> local_request(
      std::string method, std::string path, std::optional<std::string> body, bool binary) override;
  bool has_workspace_copies() const override { return copies; }
  bool copy_ready() const override { return ready; }
  void signal_session_ended() override { ++session_end_signals; }
  void retain_thread(std::uint64_t generation, std::optional<std::string> workspace,
                     server::api::ThreadResponse thread) override {
    retained.push_back({generation, std::move(workspace), std::move(thread.thread)});
  }
  async::Task<Result<void>> end_copies_session() override;
  async::Task<std::expected<void, ApiError>> initialize_workspace(Client) override;
  void clear_ended_session() override { ++cleared; }

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override;

 private:
  async::Runtime runtime_{{.name = "client-test", .threads = 1}};
  std::shared_ptr<Invoke> invoker_;
};

}  // namespace zarno::client
