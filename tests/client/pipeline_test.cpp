/*
 * Follows one client call through its stages: the choice between hosted service and local server,
 * the envelope built for the plug-in, the session checks around the sending, and the reading of
 * the reply. The desk plays everything around the client: it holds the session and the flags that
 * steer the choice, hands out queued replies or calls an answer function, and records what was
 * sent, retained and cleared. The flags may change between calls of the same client, and several
 * tests depend on that.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/oneshot.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/workspaces/ids.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

using server::api::OkResponse;
using server::api::ThreadResponse;

// The thread name "t1" is what the retained copies are later compared with.
constexpr std::string_view kThread = R"({"thread":"t1","messages":[]})";
constexpr std::string_view kOk = R"({"ok":true})";

// Reads one header of a recorded envelope. A missing header gives "(none)", so a comparison fails
// with a readable text; the envelope itself must have a headers object.
std::string header(const json::Value& envelope, std::string_view name) {
  const auto* value = envelope.at("headers").get_object().if_contains(name);
  return value ? std::string(value->get_string()) : "(none)";
}

TEST(Source, KeepsTheDevicesOwnPathsLocalAndTheRestHosted) {
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  const auto client = desk.client();
  const std::vector<std::string> local = {
      "/sync",         "/actions", "/actions/12/retry", "/storage", "/storage/bodies/clear",
      "/replica/state"};
  // Near misses of the local paths. "/actions" covers what lies below it, such as
  // "/actions/12/retry", but not "/actionsx", and a query is not cut off before the comparison, so
  // "/sync?x" is no device path.
  const std::vector<std::string> hosted = {"/syncs",           "/sync?x",     "/actionsx",
                                           "/replica/state?x", "/threads/m1", "/replica/changes"};
  // The result is true for the hosted service. The first argument forces that choice; here it is
  // left to the path.
  for (const auto& path : local) EXPECT_FALSE(client.source(false, path)) << path;
  for (const auto& path : hosted) EXPECT_TRUE(client.source(false, path)) << path;
  desk.ready = true;
  for (const auto& path : hosted) EXPECT_FALSE(client.source(false, path)) << path;
  // Forcing wins over both the device paths and a ready copy.
  for (const auto& path : local) EXPECT_TRUE(client.source(true, path)) << path;
  desk.ready = false;
  // Without copies the unforced calls go to the local server, even though the copy is not ready.
  desk.copies = false;
  EXPECT_FALSE(client.source(false, "/threads/m1"));
  desk.copies = true;
  // The same holds without a session, where only a forced call is still meant for the hosted
  // service.
  must(desk.session->set(std::nullopt));
  EXPECT_FALSE(client.source(false, "/threads/m1"));
  EXPECT_TRUE(client.source(true, "/threads/m1"));
}

TEST(Pipeline, BuildsThePluginEnvelopeForEachMethod) {
  Desk desk;
  desk.sign_in("tok");
  desk.copies = true;
  desk.workspace = "w1";
  desk.replies = {http(200, kOk), http(200, kOk), http(200, R"({"workspaces":[]})")};
  const auto client = desk.client();
  // The path goes out as given: "%2F" is not escaped a second time. The body travels as a string
  // inside the envelope, written anew without the blanks of the source text.
  must(desk.run(client.request<OkResponse>("/rules/r%2F1", Method::put,
                                           must(json::parse(R"({"a": [1, 2]})")))));
  // No body was given, so the envelope has neither a body nor a content type.
  must(desk.run(client.request<OkResponse>("/threads/m1/pin", Method::post)));
  must(desk.run(client.workspaces()));
  ASSERT_EQ(desk.sent.size(), 3u);
  EXPECT_EQ(desk.sent[0].first, "http:request");
  EXPECT_EQ(
      json::write(desk.sent[0].second),
      R"({"url":"https://hosted.example/rules/r%2F1","headers":{"Authorization":"Bearer tok",)"
      R"("Zarno-Workspace":"w1","Content-Type":"application/json"},"body":"{\"a\":[1,2]}",)"
      R"("method":"PUT"})");
  EXPECT_EQ(desk.sent[1].first, "http:post");
  EXPECT_EQ(json::write(desk.sent[1].second),
            R"({"url":"https://hosted.example/threads/m1/pin","headers":{"Authorization":)"
            R"("Bearer tok","Zarno-Workspace":"w1"}})");
  // The workspace list is what the initialisation reads: it neither waits for it nor names one.
  EXPECT_EQ(desk.sent[2].first, "http:get");
  EXPECT_EQ(
      json::write(desk.sent[2].second),
      R"({"url":"https://hosted.example/workspaces","headers":{"Authorization":"Bearer tok"}})");
  EXPECT_EQ(desk.initialised, 2);

  // A binary reply of the plug-in is its object as it is.
  json::Object bytes;
  bytes["status"] = 200;
  bytes["body"] = must(json::parse(R"({"base64":"AA==","mimeType":"image/gif","size":1})"));
  desk.replies = {bytes};
  EXPECT_EQ(must(desk.run(client.part("m1", "p 2"))),
            (Binary{.base64 = "AA==", .mime_type = "image/gif", .size = 1}));
  // Index 3 because the three envelopes from above are still in the list. The blank in the part's
  // name becomes "%20".
  EXPECT_EQ(json::write(desk.sent[3].second),
            R"({"url":"https://hosted.example/messages/m1/attachments/p%202","headers":)"
            R"({"Authorization":"Bearer tok","Zarno-Workspace":"w1"},"responseType":"binary"})");
}

TEST(Pipeline, ServesLocalCallsThroughTheRouterOrTheLoopbackAddress) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  // The router keeps the type and size beside the base64 text, unlike the plug-in's single object;
  // the client makes the same record from both.
  desk.local_replies = {
      HttpResponse{.status = 200, .body = "AAEC", .binary = HttpResponse::Binary{"image/png", 3}},
      text_reply(200, kOk)};
  const auto client = desk.client();
  EXPECT_EQ(must(desk.run(client.part("m/1", "2"))),
            (Binary{.base64 = "AAEC", .mime_type = "image/png", .size = 3}));
  // The question mark must be escaped, or the rest of the path would be read as a query.
  must(desk.run(client.mark_thread_seen("m?1")));
  EXPECT_EQ(desk.local_sent, (std::vector<std::string>{"GET /messages/m%2F1/attachments/2 ",
                                                       "POST /threads/m%3F1/seen {}"}));
  EXPECT_TRUE(desk.sent.empty());
  // Without a sign-in store nothing is renewed or checked.
  desk.session = nullptr;
  // With no router the local call goes through the plug-in to the loopback address, with the local
  // server's own token and no workspace header.
  desk.router = false;
  desk.replies = {http(200, kOk)};
  must(desk.run(client.drop_draft("d1")));
  EXPECT_EQ(json::write(desk.sent[0].second),
            R"({"url":"http://127.0.0.1:9/drafts/d1","headers":{"Authorization":"Bearer local"},)"
            R"("method":"DELETE"})");
  EXPECT_EQ(desk.initialised, 0);
}

TEST(Pipeline, ASignedOutDeviceSendsNothing) {
  Desk desk;
  desk.copies = true;
  const auto client = desk.client();
  // One device path and one hosted path: the session is checked on both roads.
  for (const std::string path : {"/sync", "/threads/m1"}) {
    EXPECT_EQ(must_fail(desk.run(client.request<json::Value>(path, Method::get))),
              ApiError::Cancelled{});
  }
  EXPECT_TRUE(desk.sent.empty());
}

TEST(Pipeline, ASignOutDuringASlowRequestDeliversNothing) {
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  // Holds back the reply until the test releases it. The channel carries a single value, so only
  // one request may wait on it.
  auto [release, slow] = async::oneshot::channel<json::Value>();
  desk.answer = [&slow](std::string command,
                        json::Value) -> async::Task<std::expected<json::Value, std::string>> {
    // Answered at once, since the slow reply is released only after the sign-out has returned;
    // waiting for it here would block both.
    if (command == "push:get-token") co_return json::Value(nullptr);
    co_return *co_await slow;
  };
  const auto client = desk.client();
  // The lambda's captures live in the temporary closure, not in the coroutine, so the task must be
  // run to its end within this same statement.
  desk.run([&]() -> async::Task<void> {
    // The loop below gives way until the request is recorded, so that the sign-out surely falls
    // between sending and reply.
    auto pending = async::spawn(client.thread("m1"));
    while (desk.sent.empty()) co_await async::yield_now();
    EXPECT_TRUE(co_await client.sign_out());
    // A good reply, yet it must be dropped: the session is checked again after the answer, not
    // only before the sending.
    release.send(http(200, kThread));
    EXPECT_EQ(must_fail(co_await pending), ApiError::Cancelled{});
  }());
  EXPECT_TRUE(desk.retained.empty());
  EXPECT_EQ(desk.session->current(), std::nullopt);
  EXPECT_EQ(desk.copies_ended, 1);
  EXPECT_EQ(desk.cleared, 1);
}

TEST(Pipeline, A401AfterAnotherTasksRenewalIsRetriedOnce) {
  Desk desk;
  desk.sign_in("first");
  desk.copies = true;
  const auto client = desk.client();
  // Another task stores a renewed token while the first sending is out.
  desk.answer = [&](std::string,
                    json::Value) -> async::Task<std::expected<json::Value, std::string>> {
    // The desk records a request before it asks for the answer, so the count is 1 during the first
    // sending.
    if (desk.sent.size() == 1) {
      desk.sign_in("renewed");
      co_return http(401, "");
    }
    co_return http(200, kOk);
  };
  // The refused token was "first" but the session now holds "renewed"; this difference is what
  // permits the second sending.
  must(desk.run(client.request<OkResponse>("/rules", Method::get)));
  ASSERT_EQ(desk.sent.size(), 2u);
  EXPECT_EQ(header(desk.sent[0].second, "Authorization"), "Bearer first");
  EXPECT_EQ(header(desk.sent[1].second, "Authorization"), "Bearer renewed");

  // Renewed again before the second answer: still only two sendings.
  desk.sent.clear();
  desk.answer = [&](std::string,
                    json::Value) -> async::Task<std::expected<json::Value, std::string>> {
    // Each answer stores another token, "renewed-1" and then "renewed-2". The token differs from
    // the sent one after the second refusal too, so only the limit on sendings ends the call.
    desk.sign_in(std::format("renewed-{}", desk.sent.size()));
    co_return http(401, R"({"error":"expired"})");
  };
  EXPECT_EQ(must_fail(desk.run(client.request<OkResponse>("/rules", Method::get))).text(),
            "/rules: 401 \u2014 the server rejected the token");
  EXPECT_EQ(desk.sent.size(), 2u);

  // The same token refused: no second sending.
  desk.sent.clear();
  // An empty function makes the desk take its answers from the queue again.
  desk.answer = {};
  desk.replies = {http(401, "")};
  EXPECT_EQ(must_fail(desk.run(client.request<OkResponse>("/rules", Method::get))).text(),
            "/rules: 401 \u2014 the server rejected the token");
  EXPECT_EQ(desk.sent.size(), 1u);
}

TEST(Pipeline, ADeletedAccountEndsTheSession) {
  // The code, not the status or the error text, sets this answer apart from an ordinary refused
  // token.
  constexpr std::string_view kDeleted = R"({"error":"gone","code":"account_deleted"})";
  constexpr std::string_view kText = "Your Zarno account was deleted. Sign in again.";
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  desk.replies = {http(401, kDeleted)};
  const auto client = desk.client();
  EXPECT_EQ(must_fail(desk.run(client.rules())).text(), kText);
  // The engine owns the copies: it is woken to end the session itself.
  EXPECT_EQ(desk.session_end_signals, 1);
  EXPECT_TRUE(desk.session->current());
  // With no copies there is no engine to wake, so the client ends the session itself. The call
  // below has to be forced, because without copies an unforced one would go to the local server.
  desk.copies = false;
  desk.replies = {http(401, kDeleted)};
  EXPECT_EQ(
      must_fail(desk.run(client.request<Empty>("/me", Method::del, std::nullopt, true))).text(),
      kText);
  EXPECT_EQ(desk.session->current(), std::nullopt);
  EXPECT_EQ(desk.cleared, 1);
  // The same answer from the embedded server is only a refused token.
  Desk local;
  local.sign_in();
  local.router = true;
  local.local_replies = {text_reply(401, kDeleted)};
  EXPECT_EQ(must_fail(local.run(local.client().rules())).text(),
            "/rules: 401 \u2014 the server rejected the token");
  EXPECT_EQ(local.cleared, 0);
}

TEST(Pipeline, KeepsHostedThreadRepliesInTheLocalCopy) {
  Desk desk;
  desk.sign_in();
  desk.copies = true;
  desk.workspace = "w1";
  // Three hosted replies but one retained copy: neither the hydration, though its reply is the
  // same, nor a path below the thread adds another.
  desk.replies = {http(200, kThread), http(200, kThread), http(200, R"({"view":"inbox"})")};
  const auto client = desk.client();
  EXPECT_EQ(must(desk.run(client.thread("m1"))).thread, "t1");
  must(desk.run(client.hydrate_thread("m1")));
  must(desk.run(client.request<json::Value>("/threads/m1/placement", Method::get)));
  ASSERT_EQ(desk.retained.size(), 1u);
  EXPECT_EQ(desk.retained[0].generation, 0u);
  EXPECT_EQ(desk.retained[0].workspace, "w1");
  EXPECT_EQ(desk.retained[0].thread, "t1");
  desk.ready = true;
  desk.router = true;
  desk.local_replies = {text_reply(200, kThread)};
  must(desk.run(client.thread("m1")));
  // Still one: a thread that came from the local server is not handed back to it.
  EXPECT_EQ(desk.retained.size(), 1u);
}

TEST(Pipeline, AFailedRenewalIsReportedWithItsCauses) {
  Desk desk;
  // The token runs out at this very moment and a refresh token is present, so the next hosted call
  // tries to renew before it sends anything.
  must(desk.session->set(server::Session{.url = desk.base,
                                         .issuer = "http://127.0.0.1:9",
                                         .client_id = "desk",
                                         .access = "old",
                                         .refresh = "refresh",
                                         .expires = server::now_ms()}));
  desk.copies = true;
  const auto error = must_fail(desk.run(desk.client().rules()));
  // The causes are joined from the outermost step inwards. Only the beginning is compared, as the
  // rest depends on the network error.
  EXPECT_TRUE(error.text().starts_with("sign-in renewal: reach the sign-in provider: "))
      << error.text();
  // The request is not sent with the old token when the renewal fails.
  EXPECT_TRUE(desk.sent.empty());
}

TEST(Pipeline, ReadsTheReplyAsTheRequestedType) {
  Desk desk;
  desk.sign_in();
  desk.router = true;
  const auto client = desk.client();
  // Replaces the queue, so each reply serves exactly the next call.
  const auto reply = [&](std::uint16_t status, std::string_view body) {
    desk.local_replies = {text_reply(status, body)};
  };
  reply(200, "null");
  EXPECT_EQ(must_fail(desk.run(client.rules())).text(),
            "/rules: invalid response: invalid type: null, expected a sequence");
  // An empty 204 body is read as null, which the empty type accepts and a record does not, as the
  // next case shows.
  reply(204, "");
  must(desk.run(client.request<Empty>("/assistants/c1", Method::del)));
  reply(204, "");
  EXPECT_EQ(must_fail(desk.run(client.request<OkResponse>("/assistants/c1", Method::del))).text(),
            "invalid type: null, expected struct OkResponse");
  reply(200, "null");
  must(desk.run(client.request<Empty>("/me", Method::del)));
  // An object is no empty reply, even one without members; only null or no body at all will do.
  reply(200, "{}");
  EXPECT_EQ(must_fail(desk.run(client.request<Empty>("/me", Method::del))).text(),
            "/me: invalid response: invalid type: map, expected unit");
  // The counts are keyed by the name of the view.
  reply(200, R"({"inbox":{"total":3,"unread":1},"paper":{"total":0,"unread":0}})");
  const auto counts = must(desk.run(client.all_view_counts()));
  EXPECT_EQ(counts.at("inbox").unread, 1);
  EXPECT_EQ(counts.size(), 2u);
}

}  // namespace
}  // namespace zarno::client
