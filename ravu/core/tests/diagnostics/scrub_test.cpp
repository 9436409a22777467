/*
 * Runs scrub_text over a table of inputs and compares the whole output, so both what is removed
 * and what is kept are pinned down.
 */
#include "ravu/core/diagnostics/scrub.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace ravu::diagnostics {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(ScrubText, RedactsQueriesCredentialsAddressesAndHomePaths) {
  // A query is cut from its question mark through the fragment, up to the next space. Bearer
  // matches in any letter case and its token stops at a semicolon, which is kept. Home paths lose
  // the user's part but keep the rest, and short tokens such as abc123 are left alone.
  const Case cases[] = {
      {"GET /search?q=1 ok", "GET /search[redacted] ok"},
      {"see https://example.org/a/b?token=x#top now", "see https://example.org/a/b[redacted] now"},
      {"Authorization: Bearer abc.def", "Authorization: [redacted]"},
      {"auth BEARER\tx;y", "auth [redacted];y"},
      {"/home/someone/file", "[redacted]/file"},
      {"/Users/someone", "[redacted]"},
      {R"(C:\users\someone\file)", R"([redacted]\file)"},
      {"/var/mobile/Containers/Data/Application/0A1B-2C3D/x", "[redacted]/x"},
      {"mail ann.o'neil+tag@example.org please", "mail [redacted] please"},
      {"mail jürgen@bücher.de done", "mail [redacted] done"},
      {"jwt eyJhbGciOiJIUzI1NiJ9.e30.sig", "jwt [redacted]"},
      {"key ravu_ik_0123456789abcdef", "key [redacted]"},
      {"blob QUJDREVGR0hJSktMTU5PUFFSU1RVVldY== end", "blob [redacted] end"},
      {"short tokens like abc123 and /tmp/file stay",
       "short tokens like abc123 and /tmp/file stay"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(scrub_text(input), expected) << input;
  }
}

}  // namespace
}  // namespace ravu::diagnostics
