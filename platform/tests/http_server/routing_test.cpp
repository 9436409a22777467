/*
 * Registers routes on a Router, dispatches hand-built requests to it in memory and compares the
 * responses, so matching, layers, body limits, query parsing and JSON bodies are checked without a
 * socket. The fixture gives a test one runtime and one router, and its helper blocks until the
 * dispatched task has produced a response. The order in which a test adds routes and layers
 * matters, because a layer covers just the routes that were there before it. The tests that copy
 * and merge routers build their own.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/router.hpp"
#include "platform/tests/basics/foreign_locale.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::http {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

// A handler that answers with its route's template and its parameters, "GET /a/{x} x=1".
Handler echo() {
  return [](Request request) -> Task<Response> {
    std::string text = request.route()->method + " " + request.route()->path;
    // Names the matched route lacks are skipped, so one text shows both which template won and
    // what its parameters decoded to.
    for (const auto* name : {"id", "x", "y", "message_id"}) {
      if (auto value = request.param(name)) text += std::format(" {}={}", name, *value);
    }
    co_return Response::text(200, text);
  };
}

class Routing : public testing::Test {
 protected:
  // Sends no headers; a test that needs them builds the Request itself and calls block_on
  // directly.
  Response call(std::string method, std::string target, std::string body = {}) {
    return runtime_.block_on(router_.dispatch(Request(method, target, {}, std::move(body))));
  }

  async::Runtime runtime_{{.name = "routing", .threads = 0}};
  Router router_;
};

TEST_F(Routing, SplitsThePathBeforeDecodingIt) {
  router_.route("GET", "/threads/{message_id}", echo());
  // An encoded slash adds no segment: a%2Fb is split off whole and then decodes to a/b. Decoding
  // happens once, so %25y ends as %y, and a plus sign in a path stays a plus.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/threads/a%2Fb", "GET /threads/{message_id} message_id=a/b"},
      {"/threads/%3Cx%25y%3E", "GET /threads/{message_id} message_id=<x%y>"},
      {"/threads/a+b?x=1", "GET /threads/{message_id} message_id=a+b"},
      {"/threads/caf%C3%A9", "GET /threads/{message_id} message_id=café"},
  };
  for (const auto& [target, answer] : cases) {
    const auto response = call("GET", target);
    EXPECT_EQ(response.status(), 200) << target;
    EXPECT_EQ(response.body(), answer) << target;
  }
  // A parameter takes exactly one segment, which must not be empty, so an extra segment, a
  // trailing slash, a missing segment and a doubled slash miss the route.
  for (const auto* target : {"/threads/a/b", "/threads/", "/threads", "/threads//"}) {
    EXPECT_EQ(call("GET", target).status(), 404) << target;
  }
}

TEST_F(Routing, RefusesAPathThatDoesNotDecode) {
  router_.route("GET", "/threads/{message_id}", echo());
  // In turn: digits that are not hexadecimal, an escape cut short, a byte that is not UTF-8, and
  // two targets without a leading slash.
  for (const auto* target : {"/threads/%zz", "/threads/%4", "/threads/%FF", "threads/x", "*"}) {
    const auto response = call("GET", target);
    EXPECT_EQ(response.status(), 400) << target;
    EXPECT_EQ(response.headers().get("content-type"), "text/plain; charset=utf-8");
  }
}

TEST_F(Routing, PrefersLiteralSegmentsFromTheLeft) {
  router_.route("GET", "/rules/{id}", echo())
      .route("GET", "/rules/preview", echo())
      .route("GET", "/a/{x}/c", echo())
      .route("GET", "/a/b/{y}", echo())
      .route("GET", "/", echo());
  EXPECT_EQ(call("GET", "/rules/preview").body(), "GET /rules/preview");
  EXPECT_EQ(call("GET", "/rules/7").body(), "GET /rules/{id} id=7");
  // %76 is "v": segments are decoded before they are compared with literals, so an encoded
  // spelling cannot slip past to the {id} route.
  EXPECT_EQ(call("GET", "/rules/pre%76iew").body(), "GET /rules/preview");
  // Both /a/{x}/c and /a/b/{y} fit. The second segment decides, since b is a literal in one of
  // them, even though the other was registered first.
  EXPECT_EQ(call("GET", "/a/b/c").body(), "GET /a/b/{y} y=c");
  EXPECT_EQ(call("GET", "/a/z/c").body(), "GET /a/{x}/c x=z");
  EXPECT_EQ(call("GET", "/").body(), "GET /");
}

TEST_F(Routing, AnswersAMissingMethodWith405AndTheTemplatesMethods) {
  router_.route("GET", "/threads/{message_id}", echo())
      .route("POST", "/threads/{message_id}", echo())
      .route("POST", "/threads/{message_id}/move", echo());
  const auto refused = call("DELETE", "/threads/x");
  EXPECT_EQ(refused.status(), 405);
  // HEAD is listed because GET is registered, and a HEAD request runs the GET handler. At this
  // level its body is still there; leaving it out is the server's work.
  EXPECT_EQ(refused.headers().get("allow"), "GET, HEAD, POST");
  EXPECT_EQ(call("GET", "/threads/x/move").headers().get("allow"), "POST");
  EXPECT_EQ(call("HEAD", "/threads/x").body(), "GET /threads/{message_id} message_id=x");
  EXPECT_EQ(call("GET", "/nothing").status(), 404);
}

TEST_F(Routing, LayersWrapMatchedRoutesAddedBeforeThem) {
  std::vector<std::string> seen;
  // The outer lambda takes its own copy of the name for the layer it returns, while `seen` is
  // shared by reference and so must outlive the dispatches.
  const auto layer = [&seen](std::string name) -> Layer {
    return [&seen, name](Request request, Next next) -> Task<Response> {
      // A null pointer means the route carries no std::string as its meta; it is recorded as "-".
      const auto* permission = request.route()->meta_as<std::string>();
      seen.push_back(
          std::format("{} {} {}", name, request.route()->path, permission ? *permission : "-"));
      auto response = co_await next(std::move(request));
      response.headers().add("x-layer", name);
      co_return response;
    };
  };
  // The layer "inner" covers /threads/{message_id} alone, since /healthz is added after it;
  // "outer" covers both.
  router_.route("GET", "/threads/{message_id}", echo(), {.meta = std::string("read")})
      .layer(layer("inner"))
      .route("GET", "/healthz", echo())
      .layer(layer("outer"));

  const auto response = call("GET", "/threads/x");
  EXPECT_EQ(response.body(), "GET /threads/{message_id} message_id=x");
  // The two orders differ because a layer records its name before awaiting `next` and adds its
  // header afterwards: outer is entered first, inner finishes first.
  EXPECT_THAT(response.headers().get_all("x-layer"), ElementsAre("inner", "outer"));
  EXPECT_THAT(seen,
              ElementsAre("outer /threads/{message_id} read", "inner /threads/{message_id} read"));

  seen.clear();
  // The last two calls end in 404 and 405. No route matched, so no layer runs and just the first
  // call leaves an entry.
  call("GET", "/healthz");
  call("GET", "/nothing");
  call("POST", "/healthz");
  EXPECT_THAT(seen, ElementsAre("outer /healthz -"));
}

TEST_F(Routing, LayersMayAnswerInTheHandlersPlaceAndPassExtensions) {
  struct Caller {
    std::string sub;
  };
  router_.route("GET", "/me", [](Request request) -> Task<Response> {
    auto caller = request.extensions().required<Caller>();
    if (!caller) co_return rejection_response(caller.error());
    co_return Response::text(200, caller->sub);
  });
  router_.layer([](Request request, Next next) -> Task<Response> {
    if (request.headers().get("authorization") != "Bearer s") co_return Response(401);
    request.extensions().insert(Caller{"local"});
    co_return co_await next(std::move(request));
  });
  // Added after the layer, so nothing inserts a Caller here even when the request has the right
  // header. The missing extension is a fault of the server's set-up and answers 500, not 401.
  router_.route("GET", "/open", [](Request request) -> Task<Response> {
    co_return rejection_response(must_fail(request.extensions().required<Caller>()));
  });

  EXPECT_EQ(call("GET", "/me").status(), 401);
  Request signed_in("GET", "/me", {{"authorization", "Bearer s"}});
  EXPECT_EQ(runtime_.block_on(router_.dispatch(std::move(signed_in))).body(), "local");
  Request open("GET", "/open", {{"authorization", "Bearer s"}});
  const auto missing = runtime_.block_on(router_.dispatch(std::move(open)));
  EXPECT_EQ(missing.status(), 500);
  EXPECT_THAT(missing.body(), testing::HasSubstr("Caller"));
}

TEST_F(Routing, HandsABodyOverTheLimitToTheHandlerAsARejection) {
  // Dispatch does not answer 413 itself: an oversized body reaches the handler as an error in
  // request.body(), which the handler turns into the response.
  const Handler measure = [](Request request) -> Task<Response> {
    if (!request.body()) co_return rejection_response(request.body().error());
    co_return Response::text(200, std::to_string(request.body()->size()));
  };
  router_.route("POST", "/notes", measure)
      .route("PUT", "/drafts/{id}", measure, {.body_limit = std::nullopt})
      .route("POST", "/small", measure, {.body_limit = 4});

  // The limit is inclusive: 2097152 bytes, or 2 * 1024 * 1024, pass, and one more is refused.
  EXPECT_EQ(call("POST", "/notes", std::string(default_body_limit, 'x')).body(), "2097152");
  const auto refused = call("POST", "/notes", std::string(default_body_limit + 1, 'x'));
  EXPECT_EQ(refused.status(), 413);
  EXPECT_THAT(refused.body(), testing::HasSubstr("2097152"));
  EXPECT_EQ(call("PUT", "/drafts/d1", std::string(3 * default_body_limit, 'x')).body(), "6291456");
  EXPECT_EQ(call("POST", "/small", "12345").status(), 413);

  // The limit can be asked for before a body is read. It takes a target still encoded, and falls
  // back to the default where no route matches, as for POST on /drafts/d1.
  EXPECT_EQ(router_.body_limit("POST", "/notes"), default_body_limit);
  EXPECT_EQ(router_.body_limit("PUT", "/drafts/%2F"), std::nullopt);
  EXPECT_EQ(router_.body_limit("POST", "/drafts/d1"), default_body_limit);
}

TEST_F(Routing, RefusesARepeatedQueryKey) {
  router_.route("GET", "/events", [](Request request) -> Task<Response> {
    auto query = request.query();
    if (!query) co_return rejection_response(query.error());
    std::string text;
    for (const auto& [key, value] : *query) text += std::format("[{}={}]", key, value);
    co_return Response::text(200, text);
  });
  // In a query a plus sign is a space and %2B a plus. The empty piece between the two ampersands
  // is skipped, and a key without "=" gets an empty value.
  EXPECT_EQ(call("GET", "/events?sync=1&q=a+b%2Bc&&flag&e=").body(),
            "[sync=1][q=a b+c][flag=][e=]");
  // Splitting comes before decoding here too: the value is "=&", which prints after "x=" as
  // "x==&".
  EXPECT_EQ(call("GET", "/events?x=%3D%26").body(), "[x==&]");
  // A key repeated without a value still counts as repeated. %C3 begins a two-byte UTF-8 sequence
  // that never ends.
  for (const auto* target :
       {"/events?sync=1&sync=1", "/events?sync=1&sync", "/events?a=%zz", "/events?a=%C3"}) {
    const auto refused = call("GET", target);
    EXPECT_EQ(refused.status(), 400) << target;
    EXPECT_THAT(refused.body(), StartsWith("Failed to deserialize query string: ")) << target;
  }
}

TEST_F(Routing, AnswersAnEscapedExceptionWith500) {
  router_.route("GET", "/boom", [](Request) -> Task<Response> {
    throw std::runtime_error("boom");
    // Unreachable, but the co_return is what makes this lambda a coroutine, so that the exception
    // leaves through the task and not through the call.
    co_return Response(200);
  });
  EXPECT_EQ(call("GET", "/boom").status(), 500);
}

TEST(Router, IsAValueThatListsItsRoutes) {
  Router base;
  base.route("GET", "/healthz", echo()).route("GET", "/threads/{message_id}", echo());
  // Layering the copy must leave `base` as it was; the dispatches below tell by whether `layered`
  // moves.
  Router wrapped = base;
  int layered = 0;
  wrapped.layer([&layered](Request request, Next next) -> Task<Response> {
    ++layered;
    co_return co_await next(std::move(request));
  });
  Router merged;
  merged.route("POST", "/send", echo()).merge(wrapped);

  std::vector<std::string> listed;
  for (const auto* route : merged.routes()) listed.push_back(route->method + " " + route->path);
  EXPECT_THAT(listed, ElementsAre("POST /send", "GET /healthz", "GET /threads/{message_id}"));

  async::Runtime runtime({.name = "router", .threads = 0});
  runtime.block_on(base.dispatch(Request("GET", "/healthz")));
  EXPECT_EQ(layered, 0);
  runtime.block_on(merged.dispatch(Request("GET", "/healthz")));
  EXPECT_EQ(layered, 1);
}

TEST(Router, RefusesMalformedAndRepeatedRoutes) {
  Router router;
  router.route("GET", "/threads/{message_id}", echo());
  // A parameter's name does not tell two templates apart: both match the same paths, so the second
  // is refused.
  EXPECT_THROW(router.route("GET", "/threads/{other}", echo()), std::invalid_argument);
  // In turn: no leading slash, an unclosed brace, an empty name, a brace inside a segment, a name
  // used twice, and a hyphen in a name.
  for (const auto* path : {"threads", "/a/{", "/a/{}", "/a/x{y}", "/a/{b}/{b}", "/a/{b-c}"}) {
    EXPECT_THROW(router.route("GET", path, echo()), std::invalid_argument) << path;
  }
  EXPECT_THROW(router.route("get", "/x", echo()), std::invalid_argument);
  Router other;
  other.route("GET", "/threads/{id}", echo());
  EXPECT_THROW(router.merge(other), std::invalid_argument);
}

}  // namespace
}  // namespace platform::http

namespace platform::http {
namespace {

struct Note {
  std::string thread;
  std::uint64_t version = 0;

  // The order here is the order of the members written out, and the order in which a JSON array
  // fills them: ["t2",7] gives thread "t2" and version 7.
  static constexpr auto fields =
      json::fields(json::field("thread", &Note::thread), json::field("version", &Note::version));
};

// Under a Turkish locale, as GTK would set it, "I" does not lower-case to "i" in C's functions.
TEST_F(Routing, ReadsAndWritesJsonBodies) {
  const ForeignLocale turkish({"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR"});
  router_.route("POST", "/notes", [](Request request) -> Task<Response> {
    auto note = request.json<Note>();
    if (!note) co_return rejection_response(note.error());
    ++note->version;
    co_return Response::json(*note, 201);
  });
  struct Case {
    std::string content_type;
    std::string body;
    int status;
    std::string answer;
  };
  // A wrong or absent content type gives 415, text that is not JSON 400, and JSON that does not
  // fit Note 422. The default of `version` does not make it optional, and -1 does not fit an
  // unsigned field.
  const std::vector<Case> cases = {
      {"application/json", R"({"version":1,"thread":"t1"})", 201, R"({"thread":"t1","version":2})"},
      {"Application/JSON; charset=utf-8", R"(["t2",7])", 201, R"({"thread":"t2","version":8})"},
      {"APPLICATION/JSON", R"(["t4",1])", 201, R"({"thread":"t4","version":2})"},
      {"application/problem+json", R"({"thread":"t3","version":0})", 201,
       R"({"thread":"t3","version":1})"},
      {"text/plain", R"({"thread":"t1","version":1})", 415, ""},
      {"", R"({"thread":"t1","version":1})", 415, ""},
      {"application/json", "", 400, ""},
      {"application/json", R"({"thread":"t1",)", 400, ""},
      {"application/json", R"({"thread":"t1"})", 422, ""},
      {"application/json", R"({"thread":"t1","version":-1})", 422, ""},
  };
  for (const auto& [type, body, status, answer] : cases) {
    Headers headers;
    // An empty type in a case stands for a request with no such header, not for an empty header.
    if (!type.empty()) headers.add("content-type", type);
    const auto response =
        runtime_.block_on(router_.dispatch(Request("POST", "/notes", std::move(headers), body)));
    EXPECT_EQ(response.status(), status) << body;
    if (status == 201) {
      EXPECT_EQ(response.body(), answer);
      EXPECT_EQ(response.headers().get("content-type"), "application/json");
    } else {
      EXPECT_THAT(response.body(), testing::Not(testing::IsEmpty())) << body;
    }
  }
}

}  // namespace
}  // namespace platform::http
