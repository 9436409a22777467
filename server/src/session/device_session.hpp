#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"

namespace platform::http::client {
class Client;
}

namespace zarno::server {

// One stored sign-in of this device to the hosted service: the service's base URL, the sign-in
// provider and client that issued the tokens, the access token, the refresh token if any, and
// when the access token expires (milliseconds since the Unix epoch).
struct Session {
  std::string url;
  std::string issuer;
  std::string client_id;
  std::string access;
  std::optional<std::string> refresh;
  std::int64_t expires = 0;

  bool operator==(const Session&) const = default;

  static constexpr auto fields = json::fields(
      json::field("url", &Session::url), json::field("issuer", &Session::issuer),
      json::field("clientId", &Session::client_id), json::field("access", &Session::access),
      json::field("refresh", &Session::refresh), json::field("expires", &Session::expires));
};

// The token endpoint's answer. `expires()` is when the access token expires: `expires_in`
// seconds from now, five minutes when it is absent, saturating rather than wrapping.
struct Grant {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> expires_in;

  std::int64_t expires() const;

  static constexpr auto fields = json::fields(json::field("access_token", &Grant::access_token),
                                              json::field("refresh_token", &Grant::refresh_token),
                                              json::field("expires_in", &Grant::expires_in));
};

// The device's sign-in to the hosted service, held in memory in a latest-value channel and
// mirrored to a 0600 file (replaced whole, so a failed write keeps the previous sign-in), with a
// "signed-out" marker beside it once a held session ends, and a count of ended sessions kept in
// memory. It also renews the access token at the sign-in provider's token endpoint. One per
// engine, shared by all its users; every operation may be called from any thread, and the store
// must outlive the tasks of its coroutines.
class DeviceSession {
 public:
  // How long before its expiry an access token is renewed, and how long one without a stated
  // lifetime lasts.
  static constexpr std::int64_t kRenewalMarginMs = 60'000;
  static constexpr std::int64_t kDefaultLifetimeMs = 300'000;
  // The session file's name directly in the application's data directory, beside "local-token".
  static constexpr std::string_view kFileName = "session.json";

  // Reads the session kept at `path`; a missing file or one that does not read as a session
  // gives no session. Fails with "read the stored sign-in" when the file cannot be read. Writes
  // nothing.
  static Result<std::shared_ptr<DeviceSession>> open(std::filesystem::path path);

  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // A copy of the session held now; none when signed out.
  std::optional<Session> current() const;
  // A receiver that counts the session held now as seen and wakes at the next stored value.
  async::watch::Receiver<std::optional<Session>> subscribe() const;

  // Stores the session, or with none ends the one held. The file and marker follow first; when
  // they cannot, the error is returned and nothing in memory changes.
  Result<void> set(std::optional<Session> session);
  // The same, only while the held session equals `expected`; otherwise it succeeds doing nothing.
  Result<void> replace(std::optional<Session> session, const Session& expected);

  // How many held sessions have ended since the store opened. A caller that reads a different
  // value after its work knows that the session ended meanwhile.
  std::uint64_t generation() const { return generation_.load(); }
  // Whether the marker of an ended session exists; an entry that cannot be inspected counts as
  // none.
  bool signed_out() const;

  // Exchanges an authorisation code for the device's first tokens and stores them. Fails with
  // "reach the sign-in provider", "exchange the authorization code" or "read the sign-in".
  async::Task<Result<void>> sign_in(std::string url, std::string issuer, std::string client_id,
                                    std::string redirect_uri, std::string code,
                                    std::string code_verifier);

  // Renews the access token when it expires within the margin and a refresh token is held; one
  // renewal runs at a time, so callers that meet at an expiry cost one request. A refusal by the
  // provider ends the session; no answer, a server error, a timeout or a rate limit keep it and
  // fail. A session that changed meanwhile is never overwritten.
  async::Task<Result<void>> renew();

  // Renews the session shortly before each expiry for as long as the store lives, backing off
  // from 5 seconds to a minute while renewals fail; reports failures on standard error.
  async::Task<void> keep_renewed();

 private:
  struct Opened {};

 public:
  // Only `open` can make one: the tag is private.
  DeviceSession(Opened, std::filesystem::path path, std::optional<Session> session);
  ~DeviceSession();

 private:
  Result<void> change(std::optional<Session> session, const Session* expected);
  Result<void> persist(const std::optional<Session>& session, bool held);
  std::filesystem::path marker() const;

  const std::filesystem::path path_;
  // For the token endpoint: 5 seconds to connect, 30 for the whole request.
  std::unique_ptr<http::client::Client> client_;
  std::mutex changing_;  // Serialises set and replace, file operations included.
  async::watch::Sender<std::optional<Session>> sessions_;
  async::Mutex renewing_;
  std::atomic<std::uint64_t> generation_ = 0;
};

// Removes the file; a missing file is no error.
Result<void> remove_if_present(const std::filesystem::path& path);

}  // namespace zarno::server
