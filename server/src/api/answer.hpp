#pragma once

#include "platform/src/http/rejection.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// The answer of a handler's outcome: 200 with the record as JSON, or the error's own answer.
template <class T>
http::Response answer(const ApiResult<T>& result) {
  if (!result) return result.error().into_response();
  return http::Response::json(*result);
}

// The answer of a failure that ends a handler. An ApiError is its own answer. A plain Error is the
// framework's refusal of the request (a path, a query or a body that does not read) and is
// answered as the framework answers one; a failure of the store is made an ApiError first, with
// store_result, so that it is answered as the API's 500.
inline http::Response error_answer(const ApiError& error) { return error.into_response(); }
inline http::Response error_answer(const Error& error) { return http::rejection_response(error); }
// An answer made already, by a step that gives its refusal as the answer, is given as it is.
inline http::Response error_answer(http::Response answer) { return answer; }

}  // namespace zarno::server::api

// The value of a std::expected, or else a return of the answer of its error (see error_answer)
// from the enclosing function, which gives an http::Response. CO_TRY_ANSWER is the same in a
// handler's coroutine.
#define TRY_ANSWER(...) ZARNO_API_TRY_ANSWER(return, __VA_ARGS__)
#define CO_TRY_ANSWER(...) ZARNO_API_TRY_ANSWER(co_return, __VA_ARGS__)

#define ZARNO_API_TRY_ANSWER(leave, ...)                                              \
  ({                                                                                  \
    auto tried_ = (__VA_ARGS__);                                                      \
    if (!tried_) leave ::zarno::server::api::error_answer(std::move(tried_).error()); \
    *std::move(tried_);                                                               \
  })
