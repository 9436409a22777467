/*
 * Pins down how ravu URLs, request paths, file extensions and asset ids are read or built, using
 * literal inputs and results. The tests share no state. The two path functions differ in
 * strictness: normalize repairs doubled slashes, "." segments and backslashes, while
 * parse_request_path refuses them.
 */
#include "ravu/core/security/app_url.hpp"

#include <gtest/gtest.h>

namespace ravu::asset {
namespace {

using Split = std::optional<std::pair<std::string, std::string>>;

// The query and fragment are dropped. An empty host still counts as a result, while user info, a
// port or an upper-case scheme gives nullopt.
TEST(SplitRavuUrl, GivesHostAndPath) {
  EXPECT_EQ(split_ravu_url("ravu://app/a/b?x#y"), (Split{{"app", "/a/b"}}));
  EXPECT_EQ(split_ravu_url("ravu://app"), (Split{{"app", ""}}));
  EXPECT_EQ(split_ravu_url("ravu://app?x"), (Split{{"app", ""}}));
  EXPECT_EQ(split_ravu_url("ravu:///x"), (Split{{"", "/x"}}));
  EXPECT_EQ(split_ravu_url("ravu://user@app/x"), std::nullopt);
  EXPECT_EQ(split_ravu_url("ravu://app:8080/x"), std::nullopt);
  EXPECT_EQ(split_ravu_url("RAVU://app/x"), std::nullopt);
}

TEST(VirtualPath, DecodesAndNormalises) {
  EXPECT_EQ(decode_url_path("%5Ba+b%5d"), "[a+b]");
  // The first escape is cut short, the second is not hexadecimal, and the third yields 0xFF, a
  // byte that never occurs in UTF-8.
  for (const char* broken : {"%2", "%zz", "%FF"}) EXPECT_EQ(decode_url_path(broken), std::nullopt);
  EXPECT_EQ(normalize("/a//./b/"), "a/b");
  EXPECT_EQ(normalize("a\\b"), "a/b");
  EXPECT_EQ(normalize("/"), "index.html");
  EXPECT_EQ(normalize(""), "index.html");
  EXPECT_EQ(normalize("a/../b"), std::nullopt);
  // The length 3 keeps the NUL inside the view; without it the text would end after "a".
  EXPECT_EQ(normalize(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(RequestPath, RefusesWhatNormalisingWouldForgive) {
  EXPECT_EQ(parse_request_path("/"), "index.html");
  EXPECT_EQ(parse_request_path(""), "index.html");
  EXPECT_EQ(parse_request_path("/a/b%20c.txt"), "a/b c.txt");
  // Escaped forms are refused like plain ones: %2e%2e stands for "..", %5C for a backslash and %2F
  // for a slash.
  for (const char* path : {"a", "//a", "/a//b", "/a/", "/./a", "/a/..", "/a/%2e%2e/b", "/a%5Cb",
                           "/%2Fa", "/C:/x", "/c:%5Cx", "/a%00b", "/%zz"}) {
    EXPECT_FALSE(parse_request_path(path)) << path;
  }
}

TEST(MimeFromPath, LooksAtTheExactExtension) {
  EXPECT_EQ(mime_from_path("a/b.css"), "text/css");
  EXPECT_EQ(mime_from_path("x\\font.woff2"), "font/woff2");
  EXPECT_EQ(mime_from_path("app.min.js"), "application/javascript");
  for (const char* path : {"page.HTML", "a.b.unknown", "README", "x.longext", "dir.png/file"}) {
    EXPECT_EQ(mime_from_path(path), "application/octet-stream") << path;
  }
}

TEST(PackagedUrl, PlacesPagesUnderTheApplicationHost) {
  EXPECT_EQ(resolve_packaged_url("/"), "ravu://app/index.html");
  EXPECT_EQ(resolve_packaged_url(""), "ravu://app/index.html");
  EXPECT_EQ(resolve_packaged_url("/index.html"), "ravu://app/index.html");
  EXPECT_EQ(resolve_packaged_url("pages/a.html"), "ravu://app/pages/a.html");
  EXPECT_EQ(resolve_packaged_url("https://example.test/x"), "https://example.test/x");
  EXPECT_EQ(resolve_packaged_url("ravu://mount-1/x"), "ravu://mount-1/x");
}

TEST(AssetId, Is32LowerCaseHexDigits) {
  // Each byte becomes two digits, so 16 bytes of 0xab give "ab" 16 times.
  std::string id = generate_id(std::string(16, '\xab'));
  EXPECT_EQ(id, "abababababababababababababababab");
  EXPECT_TRUE(is_valid_asset_id(id));
  EXPECT_FALSE(is_valid_asset_id(id.substr(1)));
  EXPECT_FALSE(is_valid_asset_id(id + "a"));
  EXPECT_FALSE(is_valid_asset_id("ABABABABABABABABABABABABABABABAB"));
}

}  // namespace
}  // namespace ravu::asset
