/*
 * Checks how Url parses, writes, joins and edits. Most tests run a table of inputs through parse
 * or join and compare the text or the exact error message. The edit test changes one Url step by
 * step, so its result depends on the order of the calls.
 */
#include "platform/src/http/url.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace platform::http {
namespace {

TEST(Url, ParsesEachPart) {
  const Url url = must(Url::parse("HTTPS://User:Pw@Example.ORG:8443/a/b?x=1&y#top"));
  // Scheme and host are lowered; the userinfo keeps its case, and the origin leaves it out.
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.userinfo(), "User:Pw");
  EXPECT_EQ(url.host(), "example.org");
  EXPECT_EQ(url.host_kind(), HostKind::name);
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/a/b");
  EXPECT_EQ(url.query(), "x=1&y");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(url.origin(), "https://example.org:8443");
  EXPECT_EQ(url.text(), "https://User:Pw@example.org:8443/a/b?x=1&y#top");
  EXPECT_EQ(url.without_fragment().text(), "https://User:Pw@example.org:8443/a/b?x=1&y");
}

TEST(Url, WritesTheCanonicalForm) {
  struct Case {
    std::string_view input, text;
  };
  const Case cases[] = {
      {"http://example.org", "http://example.org/"},
      {"http://example.org:80/x", "http://example.org/x"},
      {"  http://example.org/a b\t", "http://example.org/a%20b"},
      {"http://example.org/%7e/caf\xc3\xa9?q=\"a b\"#<f>",
       "http://example.org/%7e/caf%C3%A9?q=%22a%20b%22#%3Cf%3E"},
      {"http://example.org/a/./b/../c/", "http://example.org/a/./b/../c/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.1./", "http://127.0.0.1/"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"file:///etc/hosts", "file:///etc/hosts"},
  };
  for (const auto& [input, text] : cases) {
    EXPECT_EQ(must(Url::parse(input)).text(), text) << input;
  }
  EXPECT_EQ(must(Url::parse("http://[::1]/")).hostname(), "::1");
  EXPECT_EQ(must(Url::parse("http://10.1.2.3/")).host_kind(), HostKind::ipv4);
  EXPECT_TRUE(must(Url::parse("mailto:a@example.org")).has_opaque_path());
  EXPECT_EQ(must(Url::parse("mailto:a@example.org")).origin(), "null");
}

TEST(Url, RefusesMalformedInput) {
  struct Case {
    std::string_view input, error;
  };
  const Case cases[] = {
      {"example.org/a", R"("example.org/a" is not an absolute URL)"},
      {"1http://x/", R"("1http://x/" is not an absolute URL)"},
      {"http:/x", R"(the http URL "http:/x" has no host)"},
      {"https://:443/", R"(the https URL "https://:443/" has no host)"},
      {"http://exa mple.org/",
       R"(the host "exa mple.org" holds a character that a host name may not hold)"},
      {"http://example.org:99999/", "the port 99999 is out of range"},
      {"http://example.org:8o/", R"(invalid port "8o")"},
      {"http://256.1.1.1/", R"(invalid IPv4 address "256.1.1.1")"},
      {"http://1.2.3.4.5/", R"(invalid IPv4 address "1.2.3.4.5")"},
      {"http://[1::2::3]/", R"(invalid IPv6 address "1::2::3")"},
      {"http://[1:2:3:4:5:6:7]/", R"(invalid IPv6 address "1:2:3:4:5:6:7")"},
      {"http://[::1/", R"(invalid IPv6 address "[::1")"},
      {"http://x/a%zz", R"(the path has a "%" that is not followed by two hex digits: "/a%zz")"},
      {"http://x/a\nb", R"(the path holds the control character "\n")"},
  };
  for (const auto& [input, error] : cases) {
    EXPECT_EQ(must_fail(Url::parse(input)).text(), error) << input;
  }
}

TEST(Url, JoinsReferencesWithoutRemovingDotSegments) {
  const Url base = must(Url::parse("http://a.example/b/c/d;p?q#f"));
  struct Case {
    std::string_view reference, text;
  };
  // A relative path replaces what follows the last slash of the base, so ../../g becomes
  // /b/c/../../g with its dots kept. A lone query keeps the path, a lone fragment keeps the query
  // too, and an empty reference drops only the fragment.
  const Case cases[] = {
      {"g", "http://a.example/b/c/g"},
      {"./g", "http://a.example/b/c/./g"},
      {"../../g", "http://a.example/b/c/../../g"},
      {"/g/../h", "http://a.example/g/../h"},
      {"//other.example:81/g", "http://other.example:81/g"},
      {"?y", "http://a.example/b/c/d;p?y"},
      {"#s", "http://a.example/b/c/d;p?q#s"},
      {"", "http://a.example/b/c/d;p?q"},
      {"g h?x y", "http://a.example/b/c/g%20h?x%20y"},
      {"https://elsewhere.example/z", "https://elsewhere.example/z"},
  };
  for (const auto& [reference, text] : cases) {
    EXPECT_EQ(must(base.join(reference)).text(), text) << reference;
  }
  EXPECT_EQ(must_fail(must(Url::parse("mailto:a@b")).join("c")).text(),
            R"(cannot resolve "c" against "mailto:a@b", whose path is opaque)");
}

TEST(Url, EditsPartsUnderTheSameRules) {
  Url url = must(Url::parse("https://example.org/api/?old=1#x"));
  must(url.set_query(std::nullopt));
  must(url.set_fragment(std::nullopt));
  // The path /api/ ends in an empty segment, which has to go first so that drafts follows /api
  // directly.
  url.pop_empty_segment();
  must(url.push_segment("drafts"));
  // This stays one segment: the slash becomes %2F and the question mark %3F, so neither splits the
  // path.
  must(url.push_segment("d 1/2?"));
  url.append_query_pair("epoch", "3");
  // Pairs are form-encoded: a space becomes +, and & and = are escaped so that they do not start a
  // new pair or value.
  url.append_query_pair("q", "a b&c=d");
  EXPECT_EQ(url.text(), "https://example.org/api/drafts/d%201%2F2%3F?epoch=3&q=a+b%26c%3Dd");

  Url root = must(Url::parse("https://example.org"));
  root.pop_empty_segment();
  must(root.push_segment("batch"));
  EXPECT_EQ(root.text(), "https://example.org/batch");
  EXPECT_FALSE(must(Url::parse("mailto:a@b")).push_segment("c"));

  EXPECT_FALSE(url.set_path("relative"));
  // An empty path is accepted and becomes /, unlike the one above without a leading slash.
  must(url.set_path(""));
  EXPECT_EQ(url.path(), "/");
}

}  // namespace
}  // namespace platform::http
