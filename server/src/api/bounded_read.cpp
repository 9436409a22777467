#include "server/src/api/bounded_read.hpp"

#include "server/src/api/auth.hpp"

namespace zarno::server::api {
namespace {

// How many such reads one caller runs at once; the others wait for their turn.
constexpr std::size_t kReadsAtOnce = 2;

}  // namespace

std::string caller_of(const http::Request& request) {
  const auto* caller = request.extensions().get<AuthContext>();
  return caller != nullptr ? caller->sub : std::string();
}

http::Task<async::KeyedTurns::Turn> caller_turn(std::string caller) {
  static auto* turns = new async::KeyedTurns(kReadsAtOnce);
  co_return co_await turns->take(std::move(caller));
}

}  // namespace zarno::server::api
