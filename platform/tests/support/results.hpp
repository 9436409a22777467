#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

namespace platform {

// Ends the running test with a failure reported at `where`.
[[noreturn]] void abort_test(std::string_view why, std::source_location where);

// The words that a test shows for an error. Other error types add an overload beside themselves.
std::string describe(const Error& error);

// The value of a result; an error ends the test there, with the error's text.
template <class T, class E>
T must(std::expected<T, E> result, std::source_location where = std::source_location::current()) {
  if (!result) abort_test(describe(result.error()), where);
  return *std::move(result);
}

// The error of a result; a value ends the test there.
template <class T, class E>
E must_fail(std::expected<T, E> result,
            std::source_location where = std::source_location::current()) {
  if (result) abort_test("succeeded, but should have failed", where);
  return std::move(result).error();
}

}  // namespace platform
