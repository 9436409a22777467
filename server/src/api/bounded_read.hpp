#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/turns.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/store_failure.hpp"

namespace zarno::server::api {

// Reads whose cost lies in the caller's own query (a search, a filtered list) take one road, so
// that no caller's query holds the service's I/O workers or more than its few threads.

// Who asks: the signed-in person, or no one.
std::string caller_of(const http::Request& request);

// Completes holding one of the caller's few turns of such reads: a caller's further reads wait
// for its own, never for another's.
http::Task<async::KeyedTurns::Turn> caller_turn(std::string caller);

// Runs `read` on the blocking pool in one of the turns of the request's caller.
template <class F>
http::Task<std::invoke_result_t<F&>> in_caller_turn(const http::Request& request, F read) {
  auto turn = co_await caller_turn(caller_of(request));
  co_return co_await async::blocking(std::move(read));
}

// Runs `read` with the statements of `connection` stopped once `budget` has passed, or as it is
// without one. A read so stopped answers a `T` that says it was cut and holds nothing else.
template <class T, class F>
ApiResult<T> within_budget(sqlite::Connection& connection,
                           std::optional<std::chrono::nanoseconds> budget, F read) {
  if (!budget) return store_result(read());
  connection.stop_at(std::chrono::steady_clock::now() + *budget);
  Result<T> result = read();
  connection.stop_at(std::nullopt);
  if (!result && result.error().is(sqlite::Code::interrupted)) {
    T cut{};
    cut.cut = true;
    return cut;
  }
  return store_result(std::move(result));
}

// A list read: as it is without a filter; with one, in the caller's turn on the blocking pool,
// given `budget`. `read` takes the budget it is to keep, if any.
template <class F>
http::Task<std::invoke_result_t<F&, std::optional<std::chrono::nanoseconds>>> list_read(
    const http::Request& request, const ListQuery& query, std::chrono::nanoseconds budget, F read) {
  if (!filtered(query)) co_return read(std::nullopt);
  co_return co_await in_caller_turn(request, [&] { return read(budget); });
}

}  // namespace zarno::server::api
