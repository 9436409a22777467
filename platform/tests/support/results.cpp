/*
 * Records the failure at the caller's place, then throws GoogleTest's own exception, which unwinds
 * through helpers and destructors where a return would leave only one function.
 */
#include "platform/tests/support/results.hpp"

#include <gtest/gtest.h>

namespace platform {

void abort_test(std::string_view why, std::source_location where) {
  const int line = static_cast<int>(where.line());
  const std::string text(why);
  ADD_FAILURE_AT(where.file_name(), line) << text;
  throw testing::AssertionException(
      {testing::TestPartResult::kFatalFailure, where.file_name(), line, text.c_str()});
}

std::string describe(const Error& error) { return error.full(); }

}  // namespace platform
