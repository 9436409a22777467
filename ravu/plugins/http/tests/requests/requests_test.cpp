/*
 * Runs the three request commands as a window would call them and compares their answers word for
 * word. Refusals are checked as a table of arguments and error texts. The successful cases talk to
 * a loopback server with prepared replies, whose record of the requests shows what was really
 * sent.
 */
#include "ravu/plugins/http/src/requests.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/http-client/tests/support/caller.hpp"
#include "ravu/http-client/tests/support/loopback_server.hpp"

namespace ravu::plugins::http {
namespace {

namespace async = platform::async;
using http_client::http_reply;
using http_client::LoopbackServer;

using Command = async::Task<CommandResult> (*)(json::Value);

// Gives each test its own task runtime, on which `call` runs a command to its end and returns the
// result.
struct Requests : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};

  CommandResult call(Command command, std::string_view arguments) {
    // The command gets scopes here because its URL is authorized against those of its caller.
    return http_client::run_as_command(tasks, http_client::open_scopes(1000),
                                       command(json::parse(arguments).value()));
  }
};

// Repeated here because the command's own constants are local to its source file. A changed text
// must be changed in both places.
constexpr std::string_view get_shape =
    "Invalid arguments: expected { url: string; timeoutMs?: number | null }";
constexpr std::string_view request_shape =
    "Invalid arguments: expected { url: string; method?: string | null; body?: string | null; "
    "timeoutMs?: number | null }";

TEST_F(Requests, RefusesMalformedArgumentsWithTheCommandsTexts) {
  struct Case {
    Command command;
    std::string_view arguments;
    std::string_view error;
  };
  const std::string many_headers = [] {
    std::string members;
    // Builds 65 members, "X-H0" to "X-H64", one more than the limit. All are valid, so only their
    // number can cause the refusal.
    for (int i = 0; i < 65; ++i) members += std::format(R"({}"X-H{}":"v")", i ? "," : "", i);
    return std::format(R"({{"url":"http://127.0.0.1:9/","headers":{{{}}}}})", members);
  }();
  // Type errors and range errors have different texts: a timeoutMs of 9223372036854775808 is one
  // past the signed 64-bit range and answers the shape, while 0 and -5 are integers and answer
  // "Invalid timeoutMs".
  const Case cases[] = {
      {get, R"({"url":5})", get_shape},
      {get, R"({"url":"http://h/","timeoutMs":1.5})", get_shape},
      {get, R"({"url":"http://h/","timeoutMs":"100"})", get_shape},
      {get, R"({"url":"http://h/","timeoutMs":9223372036854775808})", get_shape},
      {post, R"({"url":"http://h/","body":{}})",
       "Invalid arguments: expected { url: string; body?: string | null; timeoutMs?: number | "
       "null }"},
      {request, R"({"url":"http://h/","method":1})", request_shape},
      {get, R"({"url":"http://h/","timeoutMs":0})", "Invalid timeoutMs"},
      {get, R"({"url":"http://h/","timeoutMs":-5})", "Invalid timeoutMs"},
      {request, R"({"url":"http://h/","method":"get"})", "Unsupported HTTP method"},
      {request, R"({"url":"http://h/","method":"TRACE"})", "Unsupported HTTP method"},
      {get, R"({"url":"http://h/","responseType":"base64"})", "Invalid responseType"},
      {get, R"({"url":"http://h/","responseType":1})", "Invalid responseType"},
      {get, R"({"url":"http://h/","headers":{"Host":"x"}})", "Forbidden HTTP header"},
      {get, R"({"url":"http://h/","headers":{"Bad Name":"x"}})", "Invalid HTTP header"},
      {get, many_headers, "Request exceeds the maximum supported header count of 64"},
      {get, R"({"url":"ftp://h/"})", "URL scheme must be http or https"},
      {get, R"({"url":"http://10.0.0.1/"})", "Requests to private networks are blocked"},
  };
  for (const auto& c : cases) {
    const auto result = call(c.command, c.arguments);
    // Stops at the first case that succeeds, since reading `error()` from a successful result is
    // not allowed.
    ASSERT_FALSE(result) << c.arguments;
    EXPECT_EQ(result.error(), c.error) << c.arguments;
  }
}

TEST_F(Requests, AnswersStatusHeadersAndTextBody) {
  // The status is 404 to show that it comes back as a result, not an error. The repeated cookie
  // and the stray byte FF test the loss in the headers and in the text.
  LoopbackServer server({{http_reply(
      "404 Not Found", {"Set-Cookie: a=1", "Set-Cookie: b=2", "Content-Type: text/plain"},
      "gone\xFF")}});
  const auto result = call(request, std::format(R"({{"url":"{}","method":null,"timeoutMs":null,
      "headers":{{"X-Kept":"1","X-Skipped":2}}}})",
                                                server.url("/item")));
  ASSERT_TRUE(result) << result.error();
  // The second cookie has replaced the first. The stray byte has become U+FFFD, three bytes in
  // UTF-8, while content-length still gives the 5 bytes that were sent.
  EXPECT_EQ(json::write(*result),
            R"({"status":404,"headers":{"connection":"close","set-cookie":"b=2",)"
            R"("content-type":"text/plain","content-length":"5"},"body":"gone)"
            "\xEF\xBF\xBD"
            R"("})");
  // A null method must go out as GET, and "X-Skipped" must be missing because its value is a
  // number.
  const auto head = server.requests().at(0);
  EXPECT_TRUE(head.starts_with("GET /item HTTP/1.1")) << head;
  EXPECT_NE(head.find("X-Kept: 1"), std::string::npos);
  EXPECT_EQ(head.find("X-Skipped"), std::string::npos);
}

TEST_F(Requests, BinaryBodiesComeAsBase64WithTheirType) {
  // The byte 89 is not valid UTF-8 at the start of a text, so only the base64 form can carry this
  // body unchanged.
  LoopbackServer typed({{http_reply("200 OK", {"Content-Type: image/png"}, "\x89PNG")}});
  // An array in place of the headers object counts as no headers and is not refused.
  auto result = call(post, std::format(R"({{"url":"{}","body":"x","responseType":"binary",
      "headers":[1,2]}})",
                                       typed.url()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(json::write(result->at("body")),
            R"({"base64":"iVBORw==","mimeType":"image/png","size":4})");
  EXPECT_TRUE(typed.requests().at(0).starts_with("POST / HTTP/1.1"));

  // Without a Content-Type the result falls back to "application/octet-stream", and an empty body
  // still gives a complete record with size 0.
  LoopbackServer empty({{http_reply("200 OK", {}, "")}});
  result = call(get, std::format(R"({{"url":"{}","responseType":"binary"}})", empty.url()));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(json::write(result->at("body")),
            R"({"base64":"","mimeType":"application/octet-stream","size":0})");
}

}  // namespace
}  // namespace ravu::plugins::http
