#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/src/descriptor.hpp"
#include "platform/src/error.hpp"
#include "ravu/core/runtime/listener.hpp"
#include "ravu/core/runtime/stream.hpp"

// The WebSocket server on 127.0.0.1 that carries binary streams to pages. A page may connect only
// with a lease that native code minted for one stream and path: it opens "/stream" offering the
// subprotocol "ravu.stream.v1" and the lease's token. The handshake checks the origin, the path,
// the subprotocol and the lease, consumes the lease and starts the stream; a session thread then
// sends its header (a JSON text), its data (binary) and its end (close 1000, or a failure text
// and close 1011).
namespace ravu::stream_transport {

inline constexpr std::string_view subprotocol = "ravu.stream.v1";
inline constexpr std::string_view builtin_origin = "ravu://app";

// What a page is handed to connect: {"url":..., "protocols":["ravu.stream.v1", token]}.
struct EndpointDescriptor {
  std::string url;
  std::string token;

  // The descriptor as compact JSON with its keys in that order.
  std::string to_json() const;
};

// Why a lease could not be minted.
enum class MintError { unknown_stream, random, collision };

// The state shared with the accept thread and every session.
struct Shared;

// A running transport. Its members may be called from any thread; dropping it stops it: the
// accept loop ends, every session is shut down and joined (and with it every stream handler),
// and no lease is left.
class Transport {
 public:
  // Binds 127.0.0.1 on a port that the system chooses and starts the accept thread
  // "ravu-stream-transport". The allowed origins are "ravu://app" and then `origins`.
  static Result<std::unique_ptr<Transport>> start(std::shared_ptr<stream::StreamRegistry> registry,
                                                  std::vector<std::string> origins);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  ~Transport();

  std::uint16_t port() const { return port_; }
  // A single-use lease for the stream and path: "ravu.auth." and 32 random bytes in URL-safe
  // Base64 without padding.
  std::expected<EndpointDescriptor, MintError> mint(std::string_view stream, std::string_view path);
  // Ends the lease; true when it was live.
  bool revoke(std::string_view token);
  // The number of leases minted and neither used nor revoked.
  std::size_t live_leases() const;

 private:
  Transport(std::shared_ptr<Shared> shared, Descriptor listening, std::uint16_t port);
  void stop();

  std::shared_ptr<Shared> shared_;
  std::optional<std::thread> accept_thread_;
  Descriptor listening_;
  std::uint16_t port_;
};

}  // namespace ravu::stream_transport
