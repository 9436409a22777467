#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace zarno {

// A TCP proxy on 127.0.0.1 in front of a local port, whose link a test can cut: `cut` closes
// every open connection and refuses new ones until `restore`; `drop` closes the open ones only,
// so that a request in flight loses its reply. Serves on a thread of its own; any thread may
// call its members.
class LinkProxy {
 public:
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

 private:
  enum class State { open, dropping, cut };
  void serve();

  std::uint16_t target_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<State> state_{State::open};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zarno
