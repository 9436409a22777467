#include "ravu/core/security/matching.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ravu::security {
namespace {

TEST(MatchSegments, MatchesWholeSegmentsAndRunsWithinThem) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "", true},
           {"", "a", false},
           {"**", "", true},
           {"**", "__window:show", true},
           {"**", "/any/path/at/all", true},
           {"/home/ann/**", "/home/ann", true},
           {"/home/ann/**", "/home/ann/notes.txt", true},
           {"/home/ann/**", "/home/ann/a/b/c.txt", true},
           {"/home/ann/**", "/home/anna/x", false},
           {"/home/ann/**", "/home/anna", false},
           {"/d/*", "/d/file", true},
           {"/d/*", "/d/", true},
           {"/d/*", "/d", false},
           {"/d/*", "/d/a/b", false},
           {"/d/", "/d/", true},
           {"/d/", "/d", false},
           {"a/**/z", "a/z", true},
           {"a/**/z", "a/b/c/z", true},
           {"a/**/z", "a/b/c", false},
           {"a\\*.txt", "a/b.txt", true},
           {"__window:*", "__window:show", true},
           {"__window:*", "__window", false},
           {"event:l?sten", "event:listen", true},
           {"*.png", "a.png", true},
           {"*.png", "a.png.svg", false},
           {"a*b*c", "aXbYbZc", true},
           {"a*b*c", "aXbYbZ", false},
           {"https://h/search?q=*&offset=*&limit=*", "https://h/search?q=x&offset=0&limit=500",
            true},
           {"https://h/search?q=*&offset=*&limit=*", "https://h/search?q=a/b&offset=0&limit=5",
            false},
           {"http://127.0.0.1:*/**", "http://127.0.0.1:4000", true},
           {"http://127.0.0.1:*/**", "http://127.0.0.1:4000/api/x", true},
           {"http://127.0.0.1:*/**", "http://localhost:4000/api/x", false},
       }) {
    EXPECT_EQ(match_segments(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(ParseUrlParts, SplitsOrRefusesAuthorities) {
  auto parts = parse_url_parts("https://api.example.test:8443/a/b?c=d#e");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "api.example.test");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a/b");

  parts = parse_url_parts("http://[::1]:+80?x");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "::1");
  EXPECT_EQ(parts->port, 80);
  EXPECT_EQ(parts->path, "/");
  EXPECT_TRUE(parse_url_parts("http://h:*/x")->port_wildcard);

  for (const char* url : {"no-scheme", "://h/x", "http:///x", "http://user@h/x", "http://a:1:2/",
                          "http://h:/x", "http://:80/x", "http://h:65536/", "http://h:+/",
                          "http://h:-1/", "http://[::1/", "http://[::1]x/"}) {
    EXPECT_FALSE(parse_url_parts(url)) << url;
  }
  EXPECT_EQ(default_port("HTTPS"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("ftp"), std::nullopt);
}

TEST(HttpTokens, AdmitTokenCharactersAndHeaderGlobs) {
  EXPECT_TRUE(is_valid_http_token("Zarno-Workspace"));
  EXPECT_TRUE(is_valid_http_token("X-*"));
  EXPECT_FALSE(is_valid_http_token(""));
  EXPECT_FALSE(is_valid_http_token("X?"));
  EXPECT_FALSE(is_valid_http_token("Content Type"));
  EXPECT_TRUE(http_header_pattern_matches("authorization", "Authorization"));
  EXPECT_TRUE(http_header_pattern_matches("X-Zarno-*", "x-zarno-trace"));
  EXPECT_FALSE(http_header_pattern_matches("X-Zarno-*", "Cookie"));
}

TEST(Traversal, FindsTwoDotSegmentsInAnySpelling) {
  for (const char* path : {"..", "a/../b", "a\\..\\b", "a/.%2E/b", "%2e./x", "%2e%2E"}) {
    EXPECT_TRUE(contains_traversal_component(path)) << path;
  }
  for (const char* path : {"", "...", "..a", ".", "a//b", "a/./b", "%2e", "..%2"}) {
    EXPECT_FALSE(contains_traversal_component(path)) << path;
  }
}

TEST(UrlArgument, TellsUrlsFromFiles) {
  for (const char* text : {"com.zarno:/quit", "https://x", "c://x", "mailto:ann@example.test"}) {
    EXPECT_TRUE(is_url_argument(text)) << text;
  }
  for (const char* text : {"C:/Users/ann", "c:\\x", "1ab:x", ":x", "file", "a b:x"}) {
    EXPECT_FALSE(is_url_argument(text)) << text;
  }
}

}  // namespace
}  // namespace ravu::security
