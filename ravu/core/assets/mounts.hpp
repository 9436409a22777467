#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/src/error.hpp"

// Dynamic asset handlers, reached under the host "mount-" and an asset id of the application
// scheme, with an orderly drain at shutdown.
namespace ravu::asset_mount {

// What a handler answers for one request path.
struct Response {
  std::uint16_t status = 200;
  std::string body;
  std::string mime_type;
  std::optional<std::string> csp;
};

// Called with the request path (already checked), on the thread that resolves the request, and
// never under the registry's lock.
using Handler = std::function<Response(std::string_view request_path)>;

// A mount's answer as the asset protocol serves it: always marked no-store.
struct Answer {
  std::string path;
  Response response;
  bool no_store = true;
};

// The mounts of the process, owned by the host record. Open until `shutdown`, then closed for
// good. Any thread may call every member; the lock is never held while a handler runs.
class Registry {
 public:
  // Mounts the handler under a fresh asset id and gives the id; fails when the random source
  // does or the registry has been shut down.
  Result<std::string> mount(Handler handler);
  // The handler's answer for the request path; none after shutdown, for an unknown id, or when
  // the handler's status lies outside 100 to 599.
  std::optional<Answer> resolve(std::string_view id, std::string_view request_path);
  // Refuses new requests, then removes every mount, each once no call of its handler is running.
  // Returns when all are gone. Called once, by the run routine.
  void shutdown();

 private:
  struct Entry {
    Handler handler;
    std::size_t in_flight = 0;  // changed under the registry's lock
  };

  std::mutex mutex_;
  std::condition_variable settled_;
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries_;
  bool shut_down_ = false;
};

}  // namespace ravu::asset_mount
