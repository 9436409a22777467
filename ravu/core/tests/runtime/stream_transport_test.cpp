#include "ravu/core/runtime/stream_transport.hpp"

#include <atomic>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/tests/support/loopback.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/tests/runtime/stream_client.hpp"

namespace ravu::stream_transport {

inline std::string describe(MintError error) { return std::format("mint error {}", int(error)); }

namespace {

using ravu::testing::StreamClient;
using ravu::testing::upgrade_lines;
using Kind = StreamClient::Message::Kind;

class StreamTransport : public ::testing::Test {
 protected:
  StreamTransport() {
    registry->register_handler(
        "empty",
        [](const stream::StreamRequest&, const std::shared_ptr<stream::StreamWriter>&)
            -> std::expected<void, std::string> { return {}; });
    registry->register_handler(
        "failing",
        [](const stream::StreamRequest&, const std::shared_ptr<stream::StreamWriter>&)
            -> std::expected<void, std::string> { return std::unexpected("it broke"); });
    registry->register_handler("held",
                               [this](const stream::StreamRequest& request,
                                      const std::shared_ptr<stream::StreamWriter>& writer)
                                   -> std::expected<void, std::string> {
                                 path = request.path;
                                 (void)writer->write_header(200, "text/plain",
                                                            "default-src 'none'");
                                 writer->wait_until_terminal();
                                 cancelled = writer->cancelled();
                                 return {};
                               });
    transport = must(Transport::start(registry, {"http://localhost:5173"}));
  }

  std::string lease(std::string_view stream = "empty") {
    return must(transport->mint(stream, "/12")).token;
  }

  std::shared_ptr<stream::StreamRegistry> registry = std::make_shared<stream::StreamRegistry>();
  std::unique_ptr<Transport> transport;
  std::string path;
  std::atomic<bool> cancelled = false;
};

TEST_F(StreamTransport, TheHandshakeChecksOriginPathProtocolAndLeaseInThatOrder) {
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> lines;
    int status;
  };
  auto with = [](std::vector<std::string> lines, std::string extra) {
    lines.push_back(std::move(extra));
    return lines;
  };
  auto live = [&] { return lease(); };
  std::vector<Case> cases = {
      {"protocol then token on one line", "/stream", upgrade_lines("ravu.stream.v1, " + live()),
       101},
      {"token first", "/stream", upgrade_lines(live() + ",ravu.stream.v1"), 101},
      {"two lines", "/stream",
       with(upgrade_lines("ravu.stream.v1"), "Sec-WebSocket-Protocol: " + live()), 101},
      {"protocol in capitals", "/stream", upgrade_lines("RAVU.STREAM.V1," + live()), 101},
      {"a query is not the path", "/stream?x=1", upgrade_lines("ravu.stream.v1," + live()), 101},
      {"built-in origin in capitals", "/stream",
       with(upgrade_lines("ravu.stream.v1," + live()), "Origin: RAVU://APP"), 101},
      {"a given origin", "/stream",
       with(upgrade_lines("ravu.stream.v1," + live()), "Origin: http://localhost:5173"), 101},
      {"token in another case", "/stream",
       upgrade_lines("ravu.stream.v1," +
                     [&] {
                       auto token = live();
                       token[0] = 'R';
                       return token;
                     }()),
       401},
      {"unknown token", "/stream", upgrade_lines("ravu.stream.v1,ravu.auth.nothing"), 401},
      {"trailing slash", "/stream/", upgrade_lines("ravu.stream.v1," + live()), 404},
      {"other path", "/other", upgrade_lines("ravu.stream.v1," + live()), 404},
      {"no subprotocol", "/stream", upgrade_lines(live()), 404},
      {"foreign origin before the path", "/other",
       with(upgrade_lines("ravu.stream.v1," + live()), "Origin: https://evil.example"), 403},
  };
  for (auto& c : cases) {
    StreamClient client(transport->port(), c.target, c.lines);
    EXPECT_EQ(client.status(), c.status) << c.name;
    if (c.status == 101) {
      EXPECT_NE(client.head().find("Sec-WebSocket-Protocol: ravu.stream.v1\r\n"), std::string::npos)
          << c.name;
    } else {
      EXPECT_EQ(client.head().find("\r\n"), client.head().size() - 4) << "a bare status line";
    }
  }
}

TEST_F(StreamTransport, ALeaseServesOneConnection) {
  auto token = lease();
  StreamClient first(transport->port(), "/stream", upgrade_lines("ravu.stream.v1," + token));
  EXPECT_EQ(first.status(), 101);
  // The answer to the key of RFC 6455's example.
  EXPECT_NE(first.head().find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);
  StreamClient second(transport->port(), "/stream", upgrade_lines("ravu.stream.v1," + token));
  EXPECT_EQ(second.status(), 401);
  auto revoked = lease();
  EXPECT_TRUE(transport->revoke(revoked));
  EXPECT_FALSE(transport->revoke(revoked));
  StreamClient third(transport->port(), "/stream", upgrade_lines("ravu.stream.v1," + revoked));
  EXPECT_EQ(third.status(), 401);
  EXPECT_EQ(transport->mint("unknown", "/").error(), MintError::unknown_stream);
  EXPECT_EQ(transport->live_leases(), 0u);
}

TEST_F(StreamTransport, AStreamEndsWithItsHeaderAndANormalCloseOrItsFailure) {
  StreamClient empty(transport->port(), "/stream", upgrade_lines("ravu.stream.v1," + lease()));
  ASSERT_EQ(empty.status(), 101);
  auto messages = empty.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].data,
            R"({"type":"header","status":200,"mime":"application/octet-stream","csp":null})");
  EXPECT_EQ(messages[1].kind, Kind::close);
  EXPECT_EQ(messages[1].code, 1000);

  StreamClient failing(transport->port(), "/stream",
                       upgrade_lines("ravu.stream.v1," + lease("failing")));
  ASSERT_EQ(failing.status(), 101);
  messages = failing.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].data, R"({"type":"failed","status":500,"message":"it broke"})");
  EXPECT_EQ(messages[1].code, 1011);
  EXPECT_EQ(messages[1].data, "stream failed");
}

TEST_F(StreamTransport, APageThatSpeaksEndsTheSessionAndCancelsTheStream) {
  StreamClient client(transport->port(), "/stream",
                      upgrade_lines("ravu.stream.v1," + lease("held")));
  ASSERT_EQ(client.status(), 101);
  client.send(0x9, "ping");
  client.send(0x1, "bye");
  EXPECT_TRUE(client.closed_by_server());
  transport.reset();
  EXPECT_TRUE(cancelled.load());
  EXPECT_EQ(path, "/12");
}

TEST_F(StreamTransport, DroppingItClosesEverySessionAndThePort) {
  StreamClient client(transport->port(), "/stream",
                      upgrade_lines("ravu.stream.v1," + lease("held")));
  ASSERT_EQ(client.status(), 101);
  auto port = transport->port();
  (void)lease();
  transport.reset();
  EXPECT_TRUE(client.closed_by_server());
  EXPECT_TRUE(cancelled.load());
  Descriptor again(::socket(AF_INET, SOCK_STREAM, 0));
  auto address = platform::loopback(port);
  EXPECT_NE(::connect(again.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

}  // namespace
}  // namespace ravu::stream_transport
