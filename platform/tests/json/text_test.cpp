#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::json {
namespace {

TEST(JsonText, WritesNumbersAsSqliteDoes) {
  Value value = must(parse("[1.0,1e300,0.1,-0.0,1e-7,2.5e15,1e15,1e14,0.0001,100.0,-1.5,5,-3]"));
  EXPECT_EQ(
      write(value),
      "[1.0,1.0e+300,0.1,0.0,1.0e-07,2.5e+15,1.0e+15,100000000000000.0,0.0001,100.0,-1.5,5,-3]");
}

}  // namespace
}  // namespace platform::json
