/*
 * Checks accept, which weighs one HTTP reply against the path and method that asked for it and
 * gives either a JSON value or a typed error. A table covers text replies and holds the value or
 * the error's text in one column; the second test covers requests for binary content. The kind of
 * an error is checked apart from its wording, since two errors can read alike and still differ in
 * kind.
 */
#include "src/client/reply.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

// One reply with the request behind it. Path and method are part of the input because the same
// status can pass for one pair and fail for another: 202 passes for POST /sync and fails for GET
// /sync.
struct Case {
  std::string path;
  Method method;
  std::uint16_t status;
  std::string body;
  // The accepted value as compact JSON, or the error's text.
  std::string expected;
  // Whether the error must be of the Refused kind; in this table that is 401 and 403 on
  // /workspaces.
  bool refused = false;
};

TEST(Accept, JudgesTheStatusAndParsesTheText) {
  // Exceptions to a plain 200 hang on the exact path: "/sync?x" is not "/sync", and a 204 passes
  // for /me and /assistants/c1 but not for /rules/r1. A server's own error text replaces "HTTP
  // <status>" even when it is empty, except on a 401, whose wording is fixed. A body that is not
  // JSON, such as "<html>", falls back to the status.
  const Case cases[] = {
      {"/rules", Method::get, 200, R"( [1] )", "[1]"},
      {"/sync", Method::post, 202, R"({"accepted":true})", R"({"accepted":true})"},
      {"/sync", Method::get, 202, "{}", "/sync: HTTP 202"},
      {"/sync?x", Method::post, 202, "{}", "/sync?x: HTTP 202"},
      {"/me", Method::del, 204, "", "null"},
      {"/assistants/c1", Method::del, 204, "", "null"},
      {"/rules/r1", Method::del, 204, "", "/rules/r1: HTTP 204"},
      {"/rules", Method::post, 201, "{}", "/rules: HTTP 201"},
      {"/rules", Method::get, 200, "",
       "/rules: invalid JSON response: EOF while parsing a value at line 1 column 0"},
      {"/rules", Method::get, 200, "[1] x",
       "/rules: invalid JSON response: trailing characters at line 1 column 5"},
      {"/x", Method::get, 404, R"({"error":"Workspace not found","code":"not_found"})",
       "Workspace not found"},
      {"/x", Method::get, 400, R"({"error":""})", ""},
      {"/x", Method::get, 500, "<html>", "/x: HTTP 500"},
      {"/x", Method::get, 401, R"({"error":"expired"})",
       "/x: 401 \u2014 the server rejected the token"},
      {"/workspaces", Method::get, 403, R"({"error":"No access"})", "No access", true},
      {"/workspaces", Method::get, 403, "", "/workspaces: HTTP 403", true},
      {"/workspaces", Method::get, 401, "", "/workspaces: 401 \u2014 the server rejected the token",
       true},
      {"/workspaces", Method::get, 404, R"({"error":"Workspace not found"})",
       "Workspace not found"},
      {"/settings", Method::get, 403, R"({"error":"Read only"})", "Read only"},
  };
  for (const auto& c : cases) {
    const auto accepted = accept(c.path, c.method, false, text_reply(c.status, c.body));
    if (accepted) {
      EXPECT_EQ(json::write(accepted->value), c.expected) << c.path << " " << c.status;
      // A 204 yields null as its value, so this flag is what tells a reply without a body from a
      // JSON null.
      EXPECT_EQ(accepted->empty, c.status == 204);
    } else {
      EXPECT_EQ(accepted.error().text(), c.expected) << c.path << " " << c.status;
      EXPECT_EQ(accepted.error().is<ApiError::Refused>(), c.refused) << c.path << " " << c.status;
      // A 404 gives the Absent kind whatever its text; no other status in the table does.
      EXPECT_EQ(accepted.error().is<ApiError::Absent>(), c.status == 404 && !c.refused)
          << c.path << " " << c.status;
    }
  }
}

TEST(Accept, TakesBinaryRepliesAsTheyCome) {
  const auto plugin = must(json::parse(R"({"base64":"AA==","mimeType":"text/plain","size":1})"));
  // An object already in the wanted shape comes through unchanged.
  EXPECT_EQ(must(accept("/p", Method::get, true, {.status = 200, .body = plugin})).value, plugin);
  // Here the body is a string with its media type and size beside it, and accept builds the same
  // three-member object from them.
  EXPECT_EQ(
      json::write(must(accept("/p", Method::get, true,
                              {.status = 200,
                               .body = json::String(),
                               .binary = HttpResponse::Binary{"application/octet-stream", 0}}))
                      .value),
      R"({"base64":"","mimeType":"application/octet-stream","size":0})");
  // A text request never reads a body that is not text, and a failed binary one never shows the
  // server's error text, which it cannot carry.
  EXPECT_EQ(accept("/p", Method::get, false, {.status = 200, .body = plugin}).error().text(),
            "/p: the HTTP response body was not text");
  EXPECT_EQ(accept("/p", Method::get, true, {.status = 404, .body = plugin}).error().text(),
            "/p: HTTP 404");
}

}  // namespace
}  // namespace zarno::client
