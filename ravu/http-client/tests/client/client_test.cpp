/*
 * Drives the HTTP client end to end against scripted servers on loopback, pinning which error or
 * response comes out. The fixture turns its public fields into a security manager for each
 * command, so a test changes a limit or a permission by assigning a field before the next call. A
 * full request is authorized first and executed second, each as a command of its own. Two tests
 * install a diagnostics ring to check what gets recorded.
 */
#include "ravu/http-client/src/client.hpp"

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/http-client/tests/support/caller.hpp"
#include "ravu/http-client/tests/support/describe.hpp"
#include "ravu/http-client/tests/support/loopback_server.hpp"

namespace ravu::http_client {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;

// The view made from this literal ends at the first NUL, after 3 bytes, but its data pointer still
// reaches the entire literal. That is why gzip() reads 24 bytes from the pointer and ignores the
// view's size.
constexpr std::string_view gzip_100_a =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4c\xa4\x3d\x00\x00\x64\x7a\x70\xaf\x64\x00\x00"
    "\x00";
constexpr std::string_view gzip_101_a =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4c\xa4\x03\x00\x00\x78\x6b\xc7\xa2\x65\x00\x00"
    "\x00";
// The literals above hold NUL bytes, so their sizes are given.
std::string gzip(std::string_view literal) { return std::string(literal.data(), 24); }

// Runs tasks as commands of a caller whose one scope admits every http and https URL.
struct Client : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};
  std::uint64_t max_response_size = 100;
  bool allow_loopback = true;
  bool with_scope = true;

  // Builds a new manager on each call, so field changes count from the next call on. Without a
  // scope the manager is empty and authorization is denied.
  template <class T>
  T as_command(async::Task<T> task) {
    auto manager = with_scope ? open_scopes(max_response_size, allow_loopback)
                              : std::make_shared<security::SecurityManager>();
    return run_as_command(tasks, std::move(manager), std::move(task));
  }

  ClientResult<AuthorizedRequest> authorized(std::string url, std::string method = "GET",
                                             std::vector<http_policy::Header> headers = {}) {
    // The strings are parameters, not captures: a coroutine's frame keeps its own parameters,
    // while captures could die with the temporary lambda before the task runs.
    return as_command(
        [](std::string url, std::string method, std::vector<http_policy::Header> headers)
            -> async::Task<ClientResult<AuthorizedRequest>> {
          co_return authorize("http", url, method, std::move(headers));
        }(std::move(url), std::move(method), std::move(headers)));
  }

  ClientResult<Response> get(std::string url, std::chrono::milliseconds timeout = 5s) {
    auto request = authorized(std::move(url));
    if (!request) return std::unexpected(request.error());
    return as_command(execute(*std::move(request), body::Empty{}, timeout));
  }
};

TEST_F(Client, AuthorizeChecksTheUrlAndTheScope) {
  EXPECT_EQ(authorized("ftp://host/").error(), Error::unsupported_scheme);
  EXPECT_EQ(authorized("no url").error(), Error::invalid_url);
  // Past the scheme check, the scope compares the URL as written.
  EXPECT_EQ(authorized("HTTPS://HOST/").error(), Error::denied);
  EXPECT_EQ(must(authorized("https://host/", "post")).method(), "POST");
  EXPECT_EQ(must(authorized("https://host/", "QUERY")).method(), "QUERY");
  // Called outside a command, there is no caller whose scopes could admit the URL, so the answer
  // is a denial.
  EXPECT_EQ(message(must_fail(authorize("http", "https://host/", "GET", {}))),
            "HTTP request denied by scope");
  with_scope = false;
  EXPECT_EQ(authorized("https://host/").error(), Error::denied);
}

TEST_F(Client, PrivateAddressesAreRefusedBeforeAnyConnection) {
  // Loopback is allowed here, yet the name localhost is still refused, whatever its case or
  // trailing dot; the permission covers none of these hosts.
  for (auto url : {"http://10.1.2.3/", "http://192.168.0.10/", "http://0.0.0.0/",
                   "http://localhost/", "http://LocalHost./", "http://[fe80::1]/"}) {
    EXPECT_EQ(get(url).error(), Error::private_network) << url;
  }
  // A live server on loopback is not reached unless the scope allows it.
  LoopbackServer server({{http_reply("200 OK", {}, "ok")}});
  allow_loopback = false;
  for (const auto& url : {server.url(), std::string("http://[::1]:9/"),
                          std::string("http://[::ffff:127.0.0.1]:9/")}) {
    EXPECT_EQ(get(url).error(), Error::private_network) << url;
  }
  EXPECT_TRUE(server.requests().empty());
  allow_loopback = true;
  // The same server answers once loopback is allowed, so the empty list above came from the
  // refusal and not from a dead server.
  EXPECT_EQ(must(get(server.url())).body, "ok");
}

TEST_F(Client, ANameThatDoesNotResolveFails) {
  // The reserved top-level domain never resolves.
  EXPECT_EQ(get("http://nothing.invalid/").error(), Error::resolve_failed);
}

TEST_F(Client, AnswersStatusHeadersAndBodyOfAnyNonRedirectStatus) {
  LoopbackServer server({{http_reply(
      "404 Not Found", {"Set-Cookie: a=1", "X-Other: o", "set-cookie: b=2"}, "missing")}});
  const auto response = must(get(server.url("/page?q=1")));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, "missing");
  // Names come back in lower case and repeated ones stand together at the place of the first: the
  // second cookie was sent after X-Other but is listed before it. The length 7 is that of
  // "missing", added by http_reply.
  EXPECT_EQ(response.headers,
            (std::vector<std::pair<std::string, std::string>>{{"connection", "close"},
                                                              {"set-cookie", "a=1"},
                                                              {"set-cookie", "b=2"},
                                                              {"x-other", "o"},
                                                              {"content-length", "7"}}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /page?q=1 HTTP/1.1\r\n"));
}

TEST_F(Client, ARedirectIsRefusedAndItsStatusRecorded) {
  TempDir dir;
  ASSERT_TRUE(diagnostics::set_ring(must(diagnostics::FlightRing::open(dir.path(), 1))));
  LoopbackServer server({{http_reply("302 Found", {"Location: /elsewhere"}, "")}});
  EXPECT_EQ(get(server.url("/secret/path?token=x")).error(), Error::redirect_not_allowed);
  // The server would repeat its last reply for a second connection, so a count of 1 shows that the
  // target was not requested.
  EXPECT_EQ(server.requests().size(), 1u);
  const auto events = diagnostics::flight_snapshot()->events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "http");
  EXPECT_EQ(events[0].fields.at(0), "GET");
  EXPECT_EQ(events[0].fields.at(1), "[redacted]");
  EXPECT_EQ(events[0].fields.at(2), 302);
}

TEST_F(Client, TheSizeLimitHoldsForAnnouncedChunkedAndGzippedBodies) {
  const std::string exact(100, 'a');
  const std::string over(101, 'a');
  // Sends the body as one chunk with its size in hex, 64 for 100 bytes and 65 for 101, then the
  // empty closing chunk.
  auto chunked = [](const std::string& body) {
    return http_reply("200 OK", {"Transfer-Encoding: chunked"},
                      std::format("{:x}\r\n{}\r\n0\r\n\r\n", body.size(), body));
  };
  struct Case {
    std::string name;
    std::string reply;
    bool passes;
  };
  // The gzipped bodies are 24 bytes on the wire, far under the limit of 100, so the last case can
  // only fail if the limit counts decoded bytes.
  const Case cases[] = {
      {"announced, at the limit", http_reply("200 OK", {}, exact), true},
      {"announced, one over", http_reply("200 OK", {}, over), false},
      {"chunked, at the limit", chunked(exact), true},
      {"chunked, one over", chunked(over), false},
      {"gzipped, at the limit", http_reply("200 OK", {"Content-Encoding: gzip"}, gzip(gzip_100_a)),
       true},
      {"gzipped, one over", http_reply("200 OK", {"Content-Encoding: gzip"}, gzip(gzip_101_a)),
       false},
  };
  for (const auto& c : cases) {
    LoopbackServer server({{c.reply}});
    const auto response = get(server.url());
    if (c.passes) {
      ASSERT_TRUE(response) << c.name << ": " << message(response.error());
      EXPECT_EQ(response->body, exact) << c.name;
    } else {
      EXPECT_EQ(response.error(), Error::response_too_large) << c.name;
    }
  }
}

TEST_F(Client, UndecodableCodingsAndUnprintableHeaderValuesFail) {
  LoopbackServer zstd({{http_reply("200 OK", {"Content-Encoding: ZSTD"}, "x")}});
  EXPECT_EQ(get(zstd.url()).error(), Error::request_failed);
  // The value ends in two bytes outside ASCII, which fails the entire request rather than dropping
  // the header.
  LoopbackServer binary({{http_reply("200 OK", {"X-Name: caf\xC3\xA9"}, "x")}});
  EXPECT_EQ(message(get(binary.url()).error()), "Request failed");
}

TEST_F(Client, TheTimeLimitCoversTheBodyAndTheRecordKeepsTheStatus) {
  TempDir dir;
  ASSERT_TRUE(diagnostics::set_ring(must(diagnostics::FlightRing::open(dir.path(), 1))));
  // Announces 50 bytes, sends 7 and then stays silent for 3 seconds, so the 300 ms limit runs out
  // after the status is known but before the body is complete. Destroying the server cuts the
  // silence short.
  LoopbackServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npartial", 3000ms}});
  EXPECT_EQ(get(server.url(), 300ms).error(), Error::timed_out);
  const auto events = diagnostics::flight_snapshot()->events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fields.at(2), 200);
  EXPECT_GE(events[0].fields.at(3).to_number<std::int64_t>(), 300);
}

TEST_F(Client, SendsTheBodyAndTheCallersHeadersInOrder) {
  LoopbackServer server({{http_reply("200 OK", {}, "ok")}});
  // X-B stands before x-a so that neither sorting nor lower-casing of the names would go
  // unnoticed.
  auto request = must(authorized(server.url("/submit"), "POST",
                                 {{"X-B", "2"}, {"x-a", "1"}, {"Content-Type", "text/plain"}}));
  const auto response = must(as_command(execute(std::move(request), body::Bytes{"hello"}, 5s)));
  EXPECT_EQ(response.body, "ok");
  const auto head = server.requests().at(0);
  EXPECT_TRUE(head.starts_with("POST /submit HTTP/1.1\r\n")) << head;
  const auto b = head.find("X-B: 2");
  const auto a = head.find("x-a: 1");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(b, a);
  EXPECT_NE(head.find("Content-Length: 5"), std::string::npos);
}

}  // namespace
}  // namespace ravu::http_client
