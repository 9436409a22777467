/*
 * Tests parse_command_line through its public result: one test reads accepted lines into options,
 * the other checks the exact error text of refused ones.
 */
#include "tools/demo-service/src/options.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::demo_service {
namespace {

// Lets the tests write a braced list. The vector outlives the call, which is as long as the parser
// needs the span.
Result<CommandLine> parse(std::vector<std::string_view> arguments) {
  return parse_command_line(arguments);
}

TEST(CommandLine, ReadsEveryOption) {
  // --hosted stands in the middle on purpose: it takes no value, so the pairs after it start at an
  // odd index and would be misread if the parser didn't adjust its step.
  auto line = must(parse({"--port", "8025", "--hosted", "--token", "t0k", "--data", "dir",
                          "--scale", "500", "--submission", "localhost:2525"}));
  EXPECT_TRUE(line.options.hosted);
  EXPECT_EQ(line.options.port, 8025);
  EXPECT_EQ(line.options.token, "t0k");
  EXPECT_TRUE(line.token_given);
  EXPECT_EQ(line.options.data, "dir");
  EXPECT_EQ(line.options.scale, 500u);
  ASSERT_TRUE(line.options.submission);
  EXPECT_EQ(line.options.submission->host, "localhost");
  EXPECT_EQ(line.options.submission->port, 2525);

  // Port 0 must count as given, though it equals the default.
  auto bare = must(parse({"--data", "dir", "--port", "0"}));
  EXPECT_FALSE(bare.token_given);
  EXPECT_FALSE(bare.options.hosted);
  EXPECT_EQ(bare.options.scale, std::nullopt);
  EXPECT_FALSE(bare.options.submission);
}

TEST(CommandLine, NamesTheOptionAtFault) {
  // 65536 is one more than a 16-bit port can hold. The unknown option has a value because,
  // standing last without one, it would be reported as needing a value instead. Except in the
  // first two cases, both required options are present, so the named fault is the only one.
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view error;
  } cases[] = {
      {{"--data", "dir"}, "--port is required"},
      {{"--port", "1"}, "--data is required"},
      {{"--port", "65536", "--data", "dir"}, "--port takes a whole number, not \"65536\""},
      {{"--port", "1", "--data", "dir", "--scale", "-3"},
       "--scale takes a whole number, not \"-3\""},
      {{"--port", "1", "--data", "dir", "--token"}, "--token needs a value"},
      {{"--port", "1", "--data", "dir", "--token", "a:b"},
       "--token must be printable ASCII with no space or colon"},
      {{"--port", "1", "--data", "dir", "--submission", "2525"},
       "--submission takes HOST:PORT, not \"2525\""},
      {{"--port", "1", "--data", "dir", "--submission", "localhost:smtp"},
       "--submission takes a whole number, not \"smtp\""},
      {{"--port", "1", "--data", "dir", "--verbose", "1"}, "unknown option \"--verbose\""},
  };
  for (const auto& [arguments, error] : cases) {
    // The whole text is compared, so rewording a message in the parser means changing it here too.
    EXPECT_EQ(must_fail(parse(arguments)).text(), error);
  }
}

}  // namespace
}  // namespace zarno::demo_service
