#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

namespace zarno::server::api::testing {

// A local TCP proxy in front of an HTTP server that, chosen at random from a fixed seed for each
// connection, forwards the exchange, resets the connection before forwarding, answers 503 itself,
// or forwards the request and then resets instead of passing the reply on. One connection at a
// time, each closed after its exchange; it serves on its own thread until destroyed.
class FaultyProxy {
 public:
  FaultyProxy(std::uint16_t upstream, std::uint32_t seed);
  ~FaultyProxy();
  FaultyProxy(const FaultyProxy&) = delete;
  FaultyProxy& operator=(const FaultyProxy&) = delete;

  std::uint16_t port() const { return port_; }
  // How many exchanges reached the server, and how many replies of those were dropped.
  int forwarded() const { return forwarded_; }
  int dropped() const { return dropped_; }

 private:
  void serve();
  void exchange(int client);

  std::uint16_t upstream_;
  std::mt19937 random_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> forwarded_ = 0;
  std::atomic<int> dropped_ = 0;
  std::thread thread_;
};

}  // namespace zarno::server::api::testing
