/*
 * Drives a LocalRouter against an in-memory http::Router and checks how requests, replies and
 * event streams are translated on the way. The fixture runs the router's work on a two-thread
 * engine runtime and waits for results from a second runtime that has no threads of its own. The
 * sample routes reach the LocalRouter through a watch channel whose sender the fixture keeps, so a
 * test can swap the routes while the LocalRouter lives.
 */
#include "src/engine/local_router.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/response.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::engine {
namespace {

// A stream that gives these chunks, one per call, then ends.
http::Stream chunks(std::vector<std::string> pieces) {
  // The lambda below is not mutable, so its captures are const; the position sits behind a pointer
  // so that it can still advance between calls.
  auto next = std::make_shared<std::size_t>(0);
  return http::Stream(
      [pieces = std::move(pieces), next]() -> async::Task<std::optional<std::string>> {
        if (*next == pieces.size()) co_return std::nullopt;
        co_return pieces[(*next)++];
      });
}

http::Router sample_router() {
  http::Router router;
  router.route("GET", "/text", [](http::Request) -> async::Task<http::Response> {
    // The byte 0xff never occurs in valid UTF-8, so this body forces the text path to repair it.
    co_return http::Response::bytes(200, "text/plain", "caf\xff!");
  });
  router.route("GET", "/bytes/{kind}", [](http::Request request) -> async::Task<http::Response> {
    auto kind = *request.param("kind");
    http::Response response(200);
    response.set_body("\x01\x02\x03");
    // A kind that matches none of these lines, such as "none", leaves the handler without setting
    // a Content-Type.
    if (kind == "empty") response.headers().set("Content-Type", "");
    if (kind == "latin") response.headers().set("Content-Type", "text/plain; name=caf\xe9");
    if (kind == "png") response.headers().set("Content-Type", "image/png");
    co_return response;
  });
  router.route("GET", "/whoami", [](http::Request request) -> async::Task<http::Response> {
    // A missing type is echoed as "-", which keeps it apart from a header that is present but
    // empty.
    auto type = request.headers().get("content-type");
    co_return http::Response::text(
        200, std::format("{} {} {}", *request.headers().get("authorization"), type ? *type : "-",
                         *request.body()));
  });
  router.route("GET", "/events", [](http::Request) -> async::Task<http::Response> {
    // The chunks cover joined data lines, CRLF line ends, an event cut across two chunks, a
    // comment, an event without data, and a field with no space after its colon.
    co_return http::Response::events(
        chunks({"data: a\ndata: b\n\n", "event: named\r\ndata: {\"k\":1}\r\n\r\n", "data: spl",
                "it\n\n", ": keep-alive\n\n", "id: 7\nretry: 10\n\n", "data:tight\n\n"}));
  });
  router.route("GET", "/refused", [](http::Request) -> async::Task<http::Response> {
    co_return http::Response::text(401, "no");
  });
  return router;
}

class LocalRouterTest : public testing::Test {
 protected:
  LocalRouterTest()
      : engine_({.name = "engine", .threads = 2}), caller_({.name = "caller", .threads = 0}) {
    auto [sender, receiver] =
        async::watch::channel<RouterSlot>(std::make_shared<const http::Router>(sample_router()));
    sender_.emplace(std::move(sender));
    // The handle refers to engine_, which is declared earlier and so is destroyed after router_.
    router_.emplace(RuntimeHandle(engine_), "tok", std::move(receiver));
  }

  HttpResponse get(std::string path, bool binary = false,
                   std::optional<std::string> body = std::nullopt) {
    return must(
        caller_.block_on(router_->request("GET", std::move(path), std::move(body), binary)));
  }

  std::vector<std::string> events(std::string path) {
    auto items = router_->open_events(std::move(path));
    std::vector<std::string> seen;
    // Ends only when the stream closes, so a stream that stayed open would hang the test.
    for (;;) {
      auto item = caller_.block_on(items.recv());
      if (!item) return seen;
      seen.push_back(json::write(std::get<json::Value>(*item)));
    }
  }

  async::Runtime engine_;
  async::Runtime caller_;
  std::optional<RouterSender> sender_;
  std::optional<LocalRouter> router_;
};

TEST_F(LocalRouterTest, RequestsCarryTheLocalTokenAndAJsonBody) {
  // The trailing space is the separator before an empty body.
  EXPECT_EQ(get("/whoami").body.as_string(), "Bearer tok - ");
  EXPECT_EQ(get("/whoami", false, "{}").body.as_string(), "Bearer tok application/json {}");
}

TEST_F(LocalRouterTest, AnUnknownPathIsA404ReplyNotAnError) {
  EXPECT_EQ(get("/nowhere").status, 404);
}

TEST_F(LocalRouterTest, TextRepliesReplaceInvalidUtf8) {
  const auto reply = get("/text");
  // The bytes ef bf bd are U+FFFD, the replacement character, standing in for the single bad byte.
  EXPECT_EQ(reply.body.as_string(), "caf\xef\xbf\xbd!");
  EXPECT_FALSE(reply.binary);
}

TEST_F(LocalRouterTest, BinaryRepliesCarryTheirTypeOnlyWhenItIsVisibleText) {
  const struct {
    std::string kind;
    std::string type;
  } cases[] = {{"none", "application/octet-stream"},
               {"latin", "application/octet-stream"},
               {"empty", ""},
               {"png", "image/png"}};
  for (const auto& [kind, type] : cases) {
    const auto reply = get("/bytes/" + kind, true);
    ASSERT_TRUE(reply.binary) << kind;
    EXPECT_EQ(reply.binary->content_type, type) << kind;
    EXPECT_EQ(reply.binary->size, 3u);
    // Binary bodies arrive as base64: the bytes 01 02 03 become "AQID", while size still counts
    // the 3 raw bytes.
    EXPECT_EQ(reply.body.as_string(), "AQID");
  }
}

TEST_F(LocalRouterTest, ABadRequestFailsBeforeReachingTheRouter) {
  // A space cannot be part of a method, and the path below lacks its leading slash; both fail the
  // call itself, whereas an unknown path gives a 404 reply.
  EXPECT_FALSE(caller_.block_on(router_->request("G ET", "/text", std::nullopt, false)));
  EXPECT_FALSE(caller_.block_on(router_->request("GET", "text", std::nullopt, false)));
}

TEST_F(LocalRouterTest, EventStreamsGiveOneItemPerEventWithData) {
  EXPECT_EQ(events("/events"), (std::vector<std::string>{
                                   R"({"type":"open"})",
                                   R"({"type":"event","event":"message","data":"a\nb"})",
                                   R"({"type":"event","event":"named","data":"{\"k\":1}"})",
                                   R"({"type":"event","event":"message","data":"split"})",
                                   R"({"type":"event","event":"message","data":"tight"})",
                               }));
}

// Not even the "open" item is sent when the status is 401.
TEST_F(LocalRouterTest, ARefusedStreamEndsWithNoItem) { EXPECT_TRUE(events("/refused").empty()); }

TEST_F(LocalRouterTest, ANewRouterServesLaterRequests) {
  http::Router other;
  other.route("GET", "/text", [](http::Request) -> async::Task<http::Response> {
    co_return http::Response::text(200, "other");
  });
  sender_->send(std::make_shared<const http::Router>(std::move(other)));
  EXPECT_EQ(get("/text").body.as_string(), "other");
}

}  // namespace
}  // namespace zarno::engine
