/*
 * Drives the HTTP client against small servers on the loopback address and checks both sides: what
 * the server received and what the caller got. The fixture owns a runtime with two threads and a
 * client. Its helpers block the test until a task is done, while the tests for aborting and
 * closing spawn tasks and act on them as they run. Server handlers run beside the test thread, so
 * the two signal each other through promises, atomics and the server's own record of requests.
 * Timing tests pair a limit with a server that is sure to exceed it.
 */
#include "platform/src/http/client/client.hpp"

#include <atomic>
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/http_client/test_server.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::http::client {
namespace {

using namespace std::chrono_literals;
using testing::Connection;
using testing::ReceivedRequest;
using testing::response;
using testing::TestServer;

// One mebibyte, the read limit for tests that are not about size.
constexpr std::size_t kCap = 1 << 20;

Request get(std::string_view url, RequestOptions options = {}) {
  return Request{.url = must(Url::parse(url)), .options = std::move(options)};
}

// Compresses in one call: deflateBound gives the largest size the output can have, so deflate can
// finish without a second buffer, and the string is then cut to what was written. Adding 16 to the
// window bits makes zlib write a gzip header and trailer in place of its own.
std::string gzip(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  // The input pointer of zlib is not const by default, though deflate just reads from it, so the
  // cast does not lead to a write.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Frames data as one piece of a chunked body, with the length in hexadecimal: 14 bytes are
// announced as "e". Empty data gives "0" and a blank line, which is the mark that ends the body.
std::string chunk(std::string_view data) {
  return std::format("{:x}\r\n{}\r\n", data.size(), data);
}

// With no length announced, the body lasts until the empty chunk, so a handler can send part of it
// and then wait.
constexpr std::string_view kChunkedHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";

// Answers every request with its own target as the body.
void echo_target(Connection& connection, const ReceivedRequest& request) {
  connection.send(response(200, request.target));
}

// Members are destroyed in reverse order, so the client goes while the runtime still exists. A
// test's own servers are gone before either of them.
class HttpClient : public ::testing::Test {
 protected:
  template <class T>
  T run(async::Task<T> task) {
    return runtime_.block_on(std::move(task));
  }
  // Returns once the head of the answer is there. The body is still to be read, with next_chunk or
  // read_all.
  Result<Response> send(Request request) { return run(client_.send(std::move(request))); }
  // The status and whole body of the answer.
  Result<std::pair<int, std::string>> fetch(Request request) {
    // An error from the request or from reading the body is handed to the caller, so must_fail can
    // look at either through one call.
    auto answer = TRY(send(std::move(request)));
    auto body = TRY(run(answer.read_all(kCap)));
    return std::pair(static_cast<int>(answer.status()), std::move(body));
  }

  async::Runtime runtime_{{.name = "test", .threads = 2}};
  Client client_;
};

TEST_F(HttpClient, SendsOnlyTheHeadersAskedForAndKeepsDotSegments) {
  TestServer server(echo_target);
  // The path must reach the server with its dot segments in place and without the fragment, which
  // is not part of a request.
  Request request{.method = "PUT",
                  .url = must(Url::parse(server.url("/a/../b/./c?x=1#frag"))),
                  .headers = {{"X-One", "1"}, {"X-Empty", ""}},
                  .body = "payload"};
  EXPECT_EQ(must(fetch(request)), std::pair(200, std::string("/a/../b/./c?x=1")));

  const auto received = server.requests().at(0);
  EXPECT_EQ(received.method, "PUT");
  EXPECT_EQ(received.body, "payload");
  std::vector<std::string> names;
  for (const auto& [name, value] : received.headers) names.push_back(name);
  // The list is compared whole and in order, so a header the client added unasked would fail the
  // test.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept-Encoding", "X-One", "X-Empty",
                                             "Content-Length"}));
  // A header with an empty value must be sent, not left out.
  EXPECT_EQ(received.headers.get("X-Empty"), "");
}

TEST_F(HttpClient, AddsTheClientsHeadersUnlessTheRequestSetsThem) {
  TestServer server(echo_target);
  // The request spells the name in lower case and still replaces the client's X-Both, so one value
  // arrives and not two.
  Client client({.headers = {{"Zarno-Workspace", "w1"}, {"X-Both", "client"}}});
  Request request = get(server.url("/"));
  request.headers = {{"x-both", "request"}};
  must(run(must(run(client.send(request))).read_all(kCap)));
  const auto headers = server.requests().at(0).headers;
  EXPECT_EQ(headers.get("Zarno-Workspace"), "w1");
  EXPECT_EQ(headers.get_all("X-Both"), std::vector<std::string_view>{"request"});
}

TEST_F(HttpClient, RefusesWhatCannotBeSent) {
  // Each case makes one change to a request that is otherwise valid, so the error can be traced to
  // that change.
  const auto changed = [](auto change) {
    Request request = get("http://127.0.0.1:1/");
    change(request);
    return request;
  };
  const struct {
    Request request;
    std::string_view error;
  } cases[] = {
      {changed([](Request& r) { r.method = "GE T"; }), R"(invalid request method "GE T")"},
      {get("ftp://127.0.0.1/"), R"(cannot send a request to the ftp URL "ftp://127.0.0.1")"},
      {changed([](Request& r) { r.headers = {{"Bad Name", "v"}}; }),
       R"(invalid header name "Bad Name")"},
      {changed([](Request& r) { r.headers = {{"X", "a\r\nInjected: yes"}}; }),
       "the value of the header X holds a control character"},
      {changed([](Request& r) { r.headers = {{"X", "bell\a"}}; }),
       "the value of the header X holds a control character"},
  };
  // A line break inside a value would start a new header line, and a space would split the method
  // or the name, so such requests must fail with invalid_request instead of a connection error.
  for (const auto& [request, error] : cases) {
    const Error failure = must_fail(send(request));
    EXPECT_EQ(failure.text(), error);
    EXPECT_TRUE(failure.is(ClientError::invalid_request)) << error;
  }
}

TEST_F(HttpClient, GivesTheHeadBeforeTheBody) {
  std::promise<void> head_seen;
  std::atomic<bool> released_in_time = false;
  TestServer server([&](Connection& connection, const ReceivedRequest&) {
    connection.send(kChunkedHead);
    // The body is held back until the test has the head or five seconds have passed. A client that
    // waited for the body before answering would let the wait run out and leave released_in_time
    // false.
    released_in_time = head_seen.get_future().wait_for(5s) == std::future_status::ready;
    connection.send(chunk("first ") + chunk("second") + chunk(""));
  });
  auto answer = must(send(get(server.url("/stream"))));
  EXPECT_EQ(answer.status(), 200);
  EXPECT_EQ(answer.headers().get("content-type"), "text/plain");
  head_seen.set_value();

  // The pieces are joined before comparing, because the test does not rely on them matching the
  // server's chunks. An empty optional ends the loop.
  std::string body;
  while (auto piece = must(run(answer.next_chunk()))) body += *piece;
  EXPECT_EQ(body, "first second");
  EXPECT_TRUE(released_in_time) << "the head waited for the body";
  EXPECT_EQ(must(run(answer.next_chunk())), std::nullopt) << "the end stays the end";
}

TEST_F(HttpClient, DecodesGzipOnlyWhenAccepted) {
  const std::string text(5000, 'z');
  TestServer server([&](Connection& connection, const ReceivedRequest& request) {
    // The server compresses only when asked, so the first fetch shows that the client decodes, and
    // the second that turning gzip off also removes the request header.
    const bool accepted = request.headers.get("Accept-Encoding").value_or("").contains("gzip");
    connection.send(accepted ? response(200, gzip(text), {{"Content-Encoding", "gzip"}})
                             : response(200, text));
  });
  EXPECT_EQ(must(fetch(get(server.url("/")))).second, text);
  EXPECT_EQ(must(fetch(get(server.url("/"), {.accept_gzip = false}))).second, text);
  EXPECT_FALSE(server.requests().at(1).headers.contains("Accept-Encoding"));
}

TEST_F(HttpClient, CapsTheBodyItReadsWhole) {
  TestServer server([](Connection& connection, const ReceivedRequest& request) {
    // Both bodies are 11 bytes long. The second comes in chunks of 6 and 5 with no length up
    // front, so the limit can be noticed only while reading.
    if (request.target == "/announced") {
      connection.send(response(200, std::string(11, 'a')));
    } else {
      connection.send(std::string(kChunkedHead) + chunk(std::string(6, 'b')) +
                      chunk(std::string(5, 'b')) + chunk(""));
    }
  });
  for (const auto* path : {"/announced", "/chunked"}) {
    auto answer = must(send(get(server.url(path))));
    // The limit is one byte less than the body; further down, a limit of exactly 11 must let it
    // through.
    const Error error = must_fail(run(answer.read_all(10)));
    EXPECT_TRUE(error.is(ClientError::too_large)) << path;
    EXPECT_EQ(error.text(),
              std::format("the response from http://127.0.0.1:{} is larger than 10 bytes",
                          server.port()));
  }
  auto exact = must(send(get(server.url("/chunked"))));
  EXPECT_EQ(must(run(exact.read_all(11))), std::string(11, 'b'));
}

TEST_F(HttpClient, TimesOutASilentServer) {
  TestServer server([](Connection& connection, const ReceivedRequest& request) {
    connection.send(kChunkedHead);
    connection.send(chunk("tick"));
    // Up to 100 pieces at 20 ms apart last about two seconds, well past the total limit used
    // below. The loop ends early when a send fails, as it does once the client has closed the
    // connection.
    if (request.target == "/trickle") {
      for (int i = 0; i < 100 && connection.send(chunk("tick")); ++i)
        std::this_thread::sleep_for(20ms);
    }
    // The connection is kept open in silence. Closing it would end the body and hide whether the
    // client's own timer works.
    connection.wait_for_close(5s);
  });

  // The first piece must still be delivered, and the 200 ms then run out with nothing more coming.
  auto idle = must(send(get(server.url("/stall"), {.idle_timeout = 200ms})));
  EXPECT_EQ(must(run(idle.next_chunk())), "tick");
  const Error silent = must_fail(run(idle.next_chunk()));
  EXPECT_TRUE(silent.is(ClientError::timed_out));
  EXPECT_EQ(silent.full(), std::format("the request to {} timed out: nothing came for 200 ms",
                                       must(Url::parse(server.url())).origin()));

  const auto started = std::chrono::steady_clock::now();
  // A piece every 20 ms keeps the idle limit of one second from being reached, so it is the total
  // limit of 300 ms that must end this request.
  auto total =
      must(send(get(server.url("/trickle"), {.total_timeout = 300ms, .idle_timeout = 1s})));
  const Error slow = must_fail(run(total.read_all(kCap)));
  EXPECT_TRUE(slow.is(ClientError::timed_out));
  EXPECT_TRUE(slow.full().ends_with("it took longer than 300 ms")) << slow.full();
  // The bound is below the two seconds or so that the server would go on sending, so a client that
  // noticed the limit only at the end would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

TEST_F(HttpClient, AReaderThatFallsBehindHoldsTheServerBack) {
  // Eight mebibytes of a pattern that repeats every 251 bytes. As 251 is prime and fits no
  // power-of-two buffer size, a lost, doubled or swapped block shows in the comparison.
  std::string body(8 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  TestServer server([&](Connection& connection, const ReceivedRequest&) {
    connection.send(response(200, body));
  });
  // The idle limit is a quarter of the 400 ms for which the test reads nothing, so a timer that
  // kept running during the pause would break the transfer.
  auto answer =
      must(send(get(server.url("/large"), {.total_timeout = 10s, .idle_timeout = 100ms})));
  // Long enough for the transfer to fill its buffer and pause: the pause is no silence.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(must(run(answer.read_all(body.size()))), body);
}

TEST_F(HttpClient, AbortingTheTaskEndsTheTransfer) {
  // One promise for each path, set to true when the server sees the client close the connection
  // and to false after five seconds.
  std::promise<bool> closed_before_head, closed_in_body;
  TestServer server([&](Connection& connection, const ReceivedRequest& request) {
    const bool in_body = request.target == "/body";
    if (in_body) connection.send(std::string(kChunkedHead) + chunk("part"));
    (in_body ? closed_in_body : closed_before_head).set_value(connection.wait_for_close(5s));
  });

  auto sending = runtime_.spawn(client_.send(get(server.url("/head"))));
  while (server.requests().empty()) std::this_thread::sleep_for(5ms);
  // The abort comes after the server has the request, so it meets a transfer under way and not a
  // task that has yet to start.
  sending.abort();
  EXPECT_TRUE(closed_before_head.get_future().get()) << "the connection outlived the task";

  std::atomic<bool> got_part = false;
  // The lambda captures nothing and takes what it needs as parameters. Parameters are copied into
  // the coroutine's frame, while captures would live in the lambda object, a temporary that is
  // gone after this statement although the task still runs.
  auto reader = runtime_.spawn(
      [](const Client* client, Request request, std::atomic<bool>* got_part) -> async::Task<void> {
        auto answer = co_await client->send(std::move(request));
        if (!answer) co_return;
        *got_part = (co_await answer->next_chunk()).value_or(std::nullopt) == "part";
        (void)co_await answer->next_chunk();  // waits for what never comes
      }(&client_, get(server.url("/body")), &got_part));
  while (!got_part) std::this_thread::sleep_for(5ms);
  // By now the first piece has been read, and the task waits for a second one that the server does
  // not send.
  reader.abort();
  EXPECT_TRUE(closed_in_body.get_future().get()) << "the connection outlived the task";
}

TEST_F(HttpClient, ClosingTheClientCancelsOpenRequests) {
  TestServer server(
      [](Connection& connection, const ReceivedRequest&) { connection.wait_for_close(5s); });
  // Held by pointer so that the test can destroy the client while its request is open.
  auto client = std::make_unique<Client>();
  auto waiting = runtime_.spawn(client->send(get(server.url("/"))));
  while (server.connections() == 0) std::this_thread::sleep_for(5ms);
  // The server has the connection but sends no answer. Destroying the client must therefore finish
  // the waiting task with an error, or join would not return before the server gave up.
  client.reset();
  const Error error = must_fail(run(waiting.join()));
  EXPECT_TRUE(error.is(ClientError::cancelled));
  EXPECT_EQ(error.full(), std::format("the request to {} was cancelled: the client is closed",
                                      must(Url::parse(server.url())).origin()));
}

TEST_F(HttpClient, FollowsRedirectsAsAllowed) {
  TestServer other(echo_target);
  TestServer server([&](Connection& connection, const ReceivedRequest& request) {
    const auto& target = request.target;
    // A relative location is resolved against /a/b/start, which gives /a/b/../next. As in a
    // request's own URL, the dot segments are kept.
    if (target == "/a/b/start") connection.send(response(302, "", {{"Location", "../next"}}));
    if (target == "/a/b/../next") connection.send(response(200, "next"));
    if (target == "/away") connection.send(response(307, "", {{"Location", other.url("/there")}}));
    if (target == "/post") connection.send(response(303, "", {{"Location", "/done"}}));
    if (target == "/done") connection.send(response(200, request.method + request.body));
    if (target == "/loop") connection.send(response(301, "", {{"Location", "/loop"}}));
  });

  auto followed = must(send(get(server.url("/a/b/start"))));
  // The answer's URL is that of the last request, not the one first asked for.
  EXPECT_EQ(followed.url().path(), "/a/b/../next");
  EXPECT_EQ(server.requests().back().target, "/a/b/../next");

  // With no redirects allowed, the 302 itself is the answer and not an error, so the caller can
  // read its Location.
  auto kept = must(send(get(server.url("/a/b/start"), {.max_redirects = 0})));
  EXPECT_EQ(kept.status(), 302);
  EXPECT_EQ(kept.headers().get("Location"), "../next");

  // The other server listens on its own port and so is another origin. The headers that carry
  // credentials must stay behind, while the method, the body and the ordinary header go along.
  Request away{.method = "POST",
               .url = must(Url::parse(server.url("/away"))),
               .headers = {{"Authorization", "Bearer secret"},
                           {"Proxy-Authorization", "Basic c2VjcmV0"},
                           {"Cookie", "session=secret"},
                           {"X-Kept", "yes"}},
               .body = "data"};
  EXPECT_EQ(must(fetch(away)), std::pair(200, std::string("/there")));
  const auto arrived = other.requests().at(0);
  EXPECT_EQ(arrived.method + " " + arrived.body, "POST data") << "a 307 keeps method and body";
  for (const char* credential : {"Authorization", "Proxy-Authorization", "Cookie"}) {
    EXPECT_FALSE(arrived.headers.contains(credential)) << credential;
  }
  EXPECT_EQ(arrived.headers.get("X-Kept"), "yes");

  Request post{.method = "POST", .url = must(Url::parse(server.url("/post"))), .body = "form"};
  post.headers = {{"Authorization", "Bearer secret"}};
  // The page at /done answers with method and body joined, so "GET" alone shows that a 303 changed
  // the method and dropped the body.
  EXPECT_EQ(must(fetch(post)).second, "GET");
  // This redirect stays on the same origin, so the header is kept.
  EXPECT_EQ(server.requests().back().headers.get("Authorization"), "Bearer secret");

  // Unlike a limit of zero, a positive limit that is exceeded gives an error.
  const Error loop = must_fail(send(get(server.url("/loop"), {.max_redirects = 3})));
  EXPECT_TRUE(loop.is(ClientError::redirects));
  EXPECT_EQ(loop.text(), std::format("the request to {} was redirected more than 3 times",
                                     must(Url::parse(server.url())).origin()));
}

TEST_F(HttpClient, UsesAProxyButNeverForLoopback) {
  // A proxy receives the whole URL as the request target, and repeating it in the answer shows
  // which way a request went.
  TestServer proxy([](Connection& connection, const ReceivedRequest& request) {
    connection.send(response(200, "via proxy " + request.target));
  });
  TestServer server(echo_target);

  const RequestOptions through = {.proxy = Proxy::at(proxy.url())};
  EXPECT_EQ(must(fetch(get("http://remote.example/x", through))).second,
            "via proxy http://remote.example/x");
  EXPECT_EQ(must(fetch(get(server.url("/direct"), through))).second, "/direct");
  // The trailing dot marks a fully qualified name; it still means loopback and must bypass the
  // proxy.
  EXPECT_EQ(
      must(fetch(get(std::format("http://localhost.:{}/named", server.port()), through))).second,
      "/named");

  ::setenv("http_proxy", proxy.url().c_str(), 1);
  // The request names no proxy, so the variable applies. The client was built before it was set,
  // so the environment has to be read later than that.
  EXPECT_EQ(must(fetch(get("http://remote.example:8080/env"))).second,
            "via proxy http://remote.example:8080/env");
  EXPECT_EQ(must(fetch(get(server.url("/env")))).second, "/env");
  ::setenv("no_proxy", "other.example, remote.example:8080", 1);
  // The entry has a port and so covers just that port: 8080 goes direct, while the same host on
  // the default port still uses the proxy.
  EXPECT_EQ(
      Proxy::from_environment().for_destination(must(Url::parse("http://remote.example:8080/"))),
      std::nullopt);
  EXPECT_EQ(Proxy::from_environment().for_destination(must(Url::parse("http://remote.example/"))),
            proxy.url());
  ::unsetenv("no_proxy");
  ::unsetenv("http_proxy");

  // The two remote requests went through the proxy, and the direct, named and env ones reached the
  // server itself. Asking for_destination sends nothing.
  EXPECT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpClient, ConnectsToAPinnedAddress) {
  TestServer server(echo_target);
  // The connection goes to the pinned address without looking the name up, while the Host header
  // keeps the name and port of the URL.
  const auto url = std::format("http://pinned.example:{}/where", server.port());
  EXPECT_EQ(must(fetch(get(url, {.pinned_address = "127.0.0.1"}))).second, "/where");
  EXPECT_EQ(server.requests().at(0).headers.get("Host"),
            std::format("pinned.example:{}", server.port()));

  // A pin that is not an address is refused as a bad request and does not fall back to looking up
  // the host.
  const Error bad = must_fail(send(get(url, {.pinned_address = "not-an-address"})));
  EXPECT_TRUE(bad.is(ClientError::invalid_request));
}

TEST_F(HttpClient, TellsConnectionFailuresApart) {
  testing::StalledListener stalled;
  // Here the attempt to connect must run into its own limit of 200 ms, and the text tells it from
  // a timeout later in the request.
  const Error hung = must_fail(
      send(get(std::format("http://127.0.0.1:{}/", stalled.port()), {.connect_timeout = 200ms})));
  EXPECT_TRUE(hung.is(ClientError::timed_out)) << hung.full();
  EXPECT_EQ(hung.text(),
            std::format("could not connect to http://127.0.0.1:{} within 200 ms", stalled.port()));

  // A closed port refuses at once, which is a connect error and not a timeout.
  const Error refused =
      must_fail(send(get(std::format("http://127.0.0.1:{}/", testing::closed_port()))));
  EXPECT_TRUE(refused.is(ClientError::connect)) << refused.full();
  EXPECT_TRUE(refused.text().starts_with("could not connect to http://127.0.0.1:"));

  TestServer plain([](Connection& connection) { connection.send(response(400, "not TLS")); });
  // The connection itself succeeds, but the server answers the handshake in plain HTTP, so the
  // failure must be reported as tls and not as connect.
  const Error tls = must_fail(send(get(std::format("https://127.0.0.1:{}/", plain.port()))));
  EXPECT_TRUE(tls.is(ClientError::tls)) << tls.full();
}

}  // namespace
}  // namespace platform::http::client
