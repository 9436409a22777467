#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "ravu/core/config/window.hpp"
#include "ravu/core/security/cors.hpp"
#include "ravu/core/security/csp.hpp"
#include "ravu/core/security/isolation.hpp"

namespace ravu {
namespace {

std::string hash_of(std::string_view content) {
  return "'sha256-" + base64::encode(crypto::sha256(content)) + "'";
}

TEST(StreamConnectSource, JoinsTheConnectDirectiveOrAddsOne) {
  struct Case {
    const char* policy;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"default-src 'self'", "default-src 'self'; connect-src 'self' ws://127.0.0.1:5123"},
           {"default-src 'self';", "default-src 'self'; connect-src 'self' ws://127.0.0.1:5123"},
           {"", "connect-src 'self' ws://127.0.0.1:5123"},
           {"  ", "  connect-src 'self' ws://127.0.0.1:5123"},
           {"connect-src ws://127.0.0.1:5123; img-src *",
            "connect-src ws://127.0.0.1:5123; img-src *"},
           {"CONNECT-SRC 'self'", "CONNECT-SRC 'self' ws://127.0.0.1:5123"},
           {"connect-src 'self' ; img-src *", "connect-src 'self' ws://127.0.0.1:5123 ; img-src *"},
       }) {
    EXPECT_EQ(csp::add_stream_connect_source(c.policy, 5123), c.expected) << c.policy;
  }
  EXPECT_EQ(csp::add_stream_connect_source("default-src 'self'", std::nullopt),
            "default-src 'self'");
}

TEST(InlineHashes, HashTheContentsOfExactTagsUntilTheScanBreaks) {
  std::string page =
      "<script>a()</script><SCRIPT>b()</SCRIPT><scripts>c</scripts><script\r>d</script>"
      "<script src=\"x.js\"></script><script type=\"m\">e()</script><script>never";
  EXPECT_EQ(csp::compute_inline_hashes(page, "script"),
            (std::vector<std::string>{hash_of("a()"), hash_of(""), hash_of("e()")}));
  EXPECT_EQ(csp::compute_inline_hashes("<style>p{}</style>", "style"),
            (std::vector<std::string>{hash_of("p{}")}));
}

TEST(AssetCspHeader, AddsHashesWhereInlineCodeIsNotAllowed) {
  std::string page = "<html><script>run()</script><style>p{}</style></html>";
  std::string script = hash_of("run()"), style = hash_of("p{}");
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self'", "text/html", page, std::nullopt),
            "default-src 'self'; script-src 'self' " + script + "; style-src 'self' " + style);
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self'; script-src 'self' 'unsafe-inline'",
                                        "text/html", page, std::nullopt),
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' " + style);
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self' 'unsafe-inline'", "text/html", page,
                                        std::nullopt),
            "default-src 'self' 'unsafe-inline'");
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self' ;; script-src-elem 'self';",
                                        "text/html", "<script>run()</script>", 9),
            "default-src 'self'; script-src-elem 'self' " + script +
                "; connect-src 'self' ws://127.0.0.1:9");
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self' ;;", "text/html", "<p>", std::nullopt),
            "default-src 'self' ;;");
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self'", "text/css", page, std::nullopt),
            "default-src 'self'");
  EXPECT_EQ(csp::build_asset_csp_header("default-src 'self'", "text/html", "<script>\xff</script>",
                                        std::nullopt),
            "default-src 'self'");
}

TEST(AssetCspHeader, GivesTheApplicationsPolicyNoHashes) {
  std::string policy =
      "default-src 'self'; script-src 'self' 'unsafe-inline'; img-src 'self' data: http: https:; "
      "style-src 'self' 'unsafe-inline'; font-src 'self'";
  std::string page = "<head><style>a{}</style></head><script>x()</script>";
  EXPECT_EQ(csp::build_asset_csp_header(policy, "text/html", page, 4100),
            policy + "; connect-src 'self' ws://127.0.0.1:4100");
  EXPECT_EQ(csp::build_asset_csp_header(policy, "text/html", page, std::nullopt), policy);
}

TEST(AllowsInline, LooksForTheExactSource) {
  EXPECT_TRUE(csp::allows_inline("script-src 'self'\t'unsafe-inline'"));
  EXPECT_TRUE(csp::allows_inline("script-src\xe2\x80\x83'unsafe-inline'"));
  EXPECT_FALSE(csp::allows_inline("script-src 'UNSAFE-INLINE'"));
  EXPECT_FALSE(csp::allows_inline("script-src unsafe-inline"));
}

TEST(InjectCsp, PlacesTheMetaElementAfterTheHead) {
  EXPECT_EQ(csp::inject_csp("<!doctype html><head><title>", "a \"b\" 'c' <&>"),
            "<!doctype html><head><meta http-equiv=\"Content-Security-Policy\" content=\"a "
            "&quot;b&quot; 'c' &lt;&amp;&gt;\"><title>");
  EXPECT_EQ(csp::inject_csp("<HEAD></HEAD>", "x"),
            "<HEAD><meta http-equiv=\"Content-Security-Policy\" content=\"x\"></HEAD>");
  EXPECT_EQ(csp::inject_csp("<!doctype html><head lang=en>", "x"),
            "<meta http-equiv=\"Content-Security-Policy\" content=\"x\"><!doctype html><head "
            "lang=en>");
}

TEST(NormalizeOrigin, KeepsOnlyNonDefaultPorts) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"HTTP://127.0.0.1:80/path", "http://127.0.0.1"},
           {"https://127.0.0.1:8443/x?y", "https://127.0.0.1:8443"},
           {"https://ann:secret@Example.TEST/x", "https://example.test"},
           {"http://[::1]:3000/", "http://[::1]:3000"},
           {"ws://127.0.0.1:80", "ws://127.0.0.1"},
           {"wss://h:+443", "wss://h"},
           {"http://h:65536/", std::nullopt},
           {"http://h:/", std::nullopt},
           {"http://:80/", std::nullopt},
           {"http://[::1/", std::nullopt},
           {"127.0.0.1:80", std::nullopt},
       }) {
    EXPECT_EQ(cors::normalize_origin(c.url), c.origin) << c.url;
  }
}

TEST(CorsAllowlist, ListsTheDevelopmentServerAndHttpWindowsOnce) {
  std::vector<config::WindowConfig> windows{
      {.url = "http://127.0.0.1:5173/index.html"},
      {.url = "index.html"},
      {.url = "https://web.example.test/app"},
      {.url = "ravu://app/x"},
      {.url = "http://:1/"},
  };
  platform::LogCapture log;
  cors::CorsAllowlist allowlist = cors::populate_cors_allowlist("http://127.0.0.1:5173", windows);
  EXPECT_EQ(log.take(), "ravu: CORS allowlist skipping unparseable url 'http://:1/'\n");
  EXPECT_EQ(allowlist.origins(),
            (std::vector<std::string>{"http://127.0.0.1:5173", "https://web.example.test"}));

  EXPECT_TRUE(cors::populate_cors_allowlist("RAVU://app", {}).origins().empty());
  EXPECT_EQ(log.take(), "");
}

TEST(IsolationFrame, CarriesTheKeyInASandboxedFrameBeforeTheBody) {
  std::string key(32, '\0');
  key[0] = '\x01';
  key[31] = '\xff';
  std::string frame = isolation::build_isolation_frame_html(key);
  EXPECT_TRUE(frame.starts_with(
      "<html><head><script>var __ISOLATION_KEY__ = [1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
      "0,0,0,0,0,0,0,0,0,255];"));
  EXPECT_TRUE(frame.ends_with("</script></head><body></body></html>"));
  EXPECT_TRUE(frame.contains("__ravu_isolation_ready"));

  std::string page = isolation::inject_isolation_frame("<BODY>a</BODY><p></body>", key);
  std::string element =
      "<iframe id=\"__ravu_isolation__\" sandbox=\"allow-scripts\" style=\"display:none\" "
      "srcdoc=\"";
  EXPECT_TRUE(page.starts_with("<BODY>a</BODY><p>" + element)) << page;
  EXPECT_TRUE(page.ends_with("\"></iframe></body>"));
  EXPECT_FALSE(page.substr(element.size()).contains("<script>"));
  EXPECT_TRUE(page.contains("&lt;script&gt;var __ISOLATION_KEY__"));
  EXPECT_FALSE(page.contains("'use strict'"));
  EXPECT_TRUE(isolation::inject_isolation_frame("<p>", key).starts_with("<p><iframe "));

  auto generated = isolation::generate_key();
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->size(), 32u);
  EXPECT_NE(generated, isolation::generate_key());
}

}  // namespace
}  // namespace ravu
