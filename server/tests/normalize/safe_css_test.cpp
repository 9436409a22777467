/*
 * Checks which addresses count as embedded or allowed, and what strip_external_css leaves of a
 * stylesheet. The filter writes its output anew from parsed tokens, so the expected texts also
 * show missing brackets being closed and some spacing being normalised. The last tests cover its
 * limits on nesting and size.
 */
#include "server/src/normalize/safe_css.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zarno::server {
namespace {

TEST(EmbeddedImage, AcceptsCidAndImageDataOnly) {
  // Scheme and media type are matched without regard to case, after leading spaces and control
  // characters are skipped. The colon is required, so a bare cid is no address.
  const struct {
    std::string_view text;
    bool embedded;
  } cases[] = {
      {" CID:part1@x", true},
      {"data:image/png;base64,AA", true},
      {"data:Image/gif,GIF", true},
      {"\x01\x7f data:image/jpeg,x", true},
      {"data:text/html,<b>", false},
      {"https://example.com/a.png", false},
      {"cid", false},
      {"datax:image/png,", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_embedded_image(c.text), c.embedded) << c.text;
  // A blank address is refused, while a fragment is allowed although it is not an embedded image.
  EXPECT_FALSE(safe_css_url("  "));
  EXPECT_TRUE(safe_css_url(" #frag"));
}

TEST(StripExternalCss, RemovesWhatLoadsAndKeepsTheRest) {
  // Only the address is dropped, so its declaration stays behind with an empty value. A string
  // that looks like an address is removed inside a function such as foo() but kept as plain
  // content, and the commas around a removed argument remain.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"@import url(\"x.css\") screen, print; p{color:red}", " p{color:red}"},
      {"@IMPORT 'x.css';a{}", "a{}"},
      {"@font-face{font-family:X;src:url(http://f/x.woff)} b{x:y}", " b{x:y}"},
      {"@media screen{p{background:url(http://x/a.png)}}", "@media screen{p{background:}}"},
      {"p{background:url('http://x/a.png') red}", "p{background: red}"},
      {"p{background:url(data:image/png;base64,AA)}",
       "p{background:url(data:image/png;base64,AA)}"},
      {"p{background:url( \"cid:logo\" )}", "p{background:url(cid:logo)}"},
      {"p{mask:url(#m)}", "p{mask:url(#m)}"},
      {"p{x:url('#a' '#b')}", "p{x:}"},
      {"p{font-family:foo(\"//evil/x\", \"Arial\", \"a://b\", \"data:text/css,x\")}",
       "p{font-family:foo(, \"Arial\", , )}"},
      {"p{content:\"http://x\"}", "p{content:\"http://x\"}"},
      {"p{x:image-set(\"cid:a\" 1x)}", "p{x:image-set(\"cid:a\" 1x)}"},
      {"/* note */ p { color : red } ", "/* note */ p { color : red } "},
      {"p{color:red", "p{color:red}"},
      {"a[href", "a[href]"},
      {"p{background:url(http://x", "p{background:}"},
      {"p{background:url(a b)}", "p{background:}"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_external_css(c.in), c.out) << c.in;
}

TEST(StripExternalCss, ResolvesEscapesBeforeJudging) {
  // \72 is r, \75 is u and \69 is i, so these spell url and @import once the escapes are resolved.
  EXPECT_EQ(strip_external_css("p{b:u\\72l(http://x)}"), "p{b:}");
  EXPECT_EQ(strip_external_css("@\\69mport 'x';"), "");
  EXPECT_EQ(strip_external_css("p{b:\\75rl(\"http://x\")}"), "p{b:}");
}

TEST(StripExternalCss, DroppedTokensDoNotJoinTheirNeighbours) {
  // Removing @import; would bring u and rl( together, and the output would then read as a url(
  // that the input never had.
  const std::string out = strip_external_css("p{b:u@import;rl(http://x)}");
  EXPECT_EQ(out.find("url("), std::string::npos) << out;
  EXPECT_EQ(strip_external_css(out), out) << "the filtered text is stable";
  // Without a separator the slash and the star would open a comment that hides the rest.
  EXPECT_EQ(strip_external_css("a/url(http://x)*b{c:d}"), "a//**/*b{c:d}");
}

TEST(StripExternalCss, NestingBeyondTheLimitLosesTheInnermostLevel) {
  std::string deep;
  // One level more than the limit. The x sits in the innermost pair and disappears with it.
  for (int i = 0; i < kCssNestingLimit + 1; ++i) deep += '(';
  deep += 'x';
  for (int i = 0; i < kCssNestingLimit + 1; ++i) deep += ')';
  const std::string kept_outer =
      std::string(kCssNestingLimit, '(') + std::string(kCssNestingLimit, ')');
  EXPECT_EQ(strip_external_css(deep), kept_outer);

  // Closing brackets are added for open blocks, and those count towards the size limit as well.
  const std::string huge(1'000'000, '{');
  EXPECT_LE(strip_external_css(huge).size(), kCssSizeLimit);
}

TEST(StripExternalCss, CutsInputAndOutputAtTheSizeLimitOnACharacterBoundary) {
  // The two bytes of the character fall on either side of the limit. Cutting there would leave
  // half a character, so the output ends one byte earlier, on the last a.
  std::string big(kCssSizeLimit - 1, 'a');
  big += "\xc3\xa9";  // é straddles the limit
  // The total has to be at least kCssSizeLimit + 1, because the subtraction is unsigned and would
  // wrap around.
  big += std::string(300000 - big.size(), 'b');
  const std::string out = strip_external_css(big);
  EXPECT_EQ(out.size(), kCssSizeLimit - 1);
  EXPECT_EQ(out.back(), 'a');
}

}  // namespace
}  // namespace zarno::server
