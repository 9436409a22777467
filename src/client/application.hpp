#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/api/read_records.hpp"
#include "src/client/api_error.hpp"
#include "src/client/http_response.hpp"

namespace zarno::server {
class DeviceSession;
}

namespace zarno::client {

class Client;

// What the API client reads and asks of the process-wide application state and of the engine
// behind it: the sign-in, the addresses and tokens of both roads, the selected membership, the
// in-process router and the engine's workspace copies. The application state implements it and
// outlives every client; every function may be called from any thread, and none holds a lock
// longer than it takes to copy a value.
class Application {
 public:
  virtual ~Application() = default;

  // The device's sign-in store; null when the application runs without one.
  virtual std::shared_ptr<server::DeviceSession> device_session() const = 0;
  // False without a sign-in store; otherwise whether a sign-in is stored now.
  virtual bool signed_in() const = 0;
  // The bearer token for the hosted service: the stored access token, or empty.
  virtual std::string remote_token() const = 0;
  // The hosted service's base address.
  virtual std::string hosted_base() const = 0;
  // The loopback address and token of the embedded server, used only without an in-process
  // router.
  virtual std::string local_base() const = 0;
  virtual std::string local_token() const = 0;
  // The id of the selected membership, copied under the membership lock; none when none is.
  virtual std::optional<std::string> selected_workspace_id() const = 0;

  // Whether the in-process router exists, and one request through it: the method's name, the
  // path as the URI, an optional JSON body text and whether the reply is wanted as bytes. The
  // router adds its own token and content type. The request runs on the engine's runtime to its
  // end even when the caller stops waiting; its error is a text.
  virtual bool has_local_router() const = 0;
  virtual async::Task<std::expected<HttpResponse, std::string>> local_request(
      std::string method, std::string path, std::optional<std::string> body, bool binary) = 0;

  // Whether the engine's workspace copies exist (the engine runs), and whether the current copy
  // is in step with the hosted workspace (then every call that is not forced is served locally).
  virtual bool has_workspace_copies() const = 0;
  virtual bool copy_ready() const = 0;
  // Wakes the engine's session-end duty once; returns at once.
  virtual void signal_session_ended() = 0;
  // Hands a hosted thread reply to the workspace copies, which keep its bodies in the copy of
  // `workspace` in the background while the sign-in generation is still `generation`.
  virtual void retain_thread(std::uint64_t generation, std::optional<std::string> workspace,
                             server::api::ThreadResponse thread) = 0;
  // Under the current-copy slot: forgets the copies and clears the stored sign-in, whatever the
  // forgetting gave. The error of clearing the sign-in wins over that of forgetting.
  virtual async::Task<Result<void>> end_copies_session() = 0;

  // Makes sure a hosted workspace is chosen and its copy selected before a hosted request goes
  // out; at once when there is nothing to do. One runs at a time.
  virtual async::Task<std::expected<void, ApiError>> initialize_workspace(Client client) = 0;
  // Closes the settings and compose windows, ends pending undo windows, clears the workspace
  // state and shows the main window's signed-out form.
  virtual void clear_ended_session() = 0;
};

}  // namespace zarno::client
