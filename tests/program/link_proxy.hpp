#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarno {

// A TCP proxy on 127.0.0.1 in front of a local HTTP port, whose link a test can cut and whose
// replies it can script: `cut` closes every open connection and refuses new ones until
// `restore`; `drop` closes the open ones only, so that a request in flight loses its reply;
// `answer` hands the requests of one method and path to the test, which may pass them on with
// `forward` and changes what it likes on the way. Serves on a thread of its own; any thread may
// call its members, and the answers run on that thread.
class LinkProxy {
 public:
  // A request as it came, its head whole (request line and header lines) and its body.
  struct Request {
    std::string method;
    std::string path;  // without the query
    std::string head;
    std::string body;
  };
  struct Reply {
    int status = 0;
    std::string body;
  };
  using Answer = std::function<Reply(const Request&)>;

  explicit LinkProxy(std::uint16_t target);
  LinkProxy(const LinkProxy&) = delete;
  LinkProxy& operator=(const LinkProxy&) = delete;
  ~LinkProxy();

  std::string url() const;
  void cut() { state_ = State::cut; }
  void restore() { state_ = State::open; }
  void drop() {
    State open = State::open;
    state_.compare_exchange_strong(open, State::dropping);
  }

  // From now on the requests whose path is `path`, or begins with it when it ends in "/", get the
  // answer's reply (as JSON, on a connection that then closes) instead of the target's.
  void answer(std::string method, std::string path, Answer answer);
  // Sends the request to the target with `body` in place of its own and waits for the reply;
  // status 0 when there was none.
  Reply forward(const Request& request, std::string_view body) const;

 private:
  enum class State { open, dropping, cut };
  struct Scripted {
    std::string method;
    std::string path;
    Answer answer;
  };
  struct Pair;
  void serve();
  // Passes on what the client sent, answering the scripted requests; false when the pair ends.
  bool from_client(Pair& pair, const char* bytes, std::size_t size);
  std::optional<Answer> scripted(std::string_view method, std::string_view path);

  std::uint16_t target_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<State> state_{State::open};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Scripted> scripts_;
  std::thread thread_;
};

}  // namespace zarno
