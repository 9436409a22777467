/*
 * Drives the runtime from both sides: pages dispatch requests and get their answers on the
 * response channel, native callers await invoke. The tests follow a request through refusal,
 * middleware, command table and handler to its one answer, and also cover window generations,
 * request context, response waiters and shutdown. Time is the harness's clock, which the tests
 * advance by hand. They first let the handlers reach their sleeps, with until_sleepers or settle,
 * because a sleep begun after the advance would count from the later time.
 */
#include "ravu/core/runtime/runtime.hpp"

#include <chrono>
#include <latch>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/json_text.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::runtime {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// Returns what it was given, so the answer shows which parameters reached the handler.
CommandResult echo(const json::Value& params) { return params; }

// Answers "woke" after ten seconds on the test clock; a test that advances less sees it end by
// timeout or cancellation instead.
async::Task<CommandResult> nap(json::Value) {
  co_await async::sleep(10s);
  co_return json::Value("woke");
}

TEST(Windows, GenerationsAreSharedNewOnReopenAndOldOwnersGoStale) {
  Harness h;
  auto& runtime = *h.runtime;
  auto main = runtime.open("main", nullptr);
  EXPECT_EQ(main.generation, 1u);
  // Opening a label that is already open returns the same owner and ignores the new host.
  EXPECT_EQ(runtime.open("main", std::make_shared<testing::RecordingHost>()), main);
  EXPECT_EQ(runtime.window_host_for(main), nullptr) << "a second open keeps the first entry";
  auto compose = runtime.open("compose", nullptr);
  // One counter serves the labels together: main gets 1, compose 2 and the reopened main 3.
  EXPECT_EQ(compose.generation, 2u);

  runtime.hold_close(main, true);
  EXPECT_TRUE(runtime.should_prevent_close(main));
  // The hold is reported by should_prevent_close but does not stop close_window itself. The second
  // close finds nothing open and spends no generation.
  runtime.close_window("main");
  runtime.close_window("main");
  auto reopened = runtime.open("main", nullptr);
  EXPECT_EQ(reopened.generation, 3u);
  EXPECT_FALSE(runtime.should_prevent_close(reopened));
  // The label matches the reopened window, but generation 1 does not match 3, so the hold has no
  // effect.
  runtime.hold_close(main, true);
  EXPECT_FALSE(runtime.should_prevent_close(reopened)) << "a stale owner holds nothing";
  EXPECT_FALSE(runtime.is_window_live(main));
  EXPECT_TRUE(runtime.is_window_live(reopened));
  // Generation 3 is in use, but an owner without a label does not count as a live window.
  EXPECT_FALSE(
      runtime.is_window_live({.label = "", .generation = 3, .origin = OwnerOrigin::native_invoke}));
  EXPECT_FALSE(runtime.should_prevent_close({.label = "nowhere"}));
}

TEST(Windows, HostsAreFoundByOwnerOnlyForTheOpenGeneration) {
  Harness h;
  auto host = std::make_shared<testing::RecordingHost>();
  auto main = h.runtime->open("main", host);
  EXPECT_EQ(h.runtime->window_host_for(main), host);
  EXPECT_EQ(h.runtime->window_host_for_label("main"), host);
  // Label and generation still match the open window; the origin alone rules the host out.
  auto native = main;
  native.origin = OwnerOrigin::native_invoke;
  EXPECT_EQ(h.runtime->window_host_for(native), nullptr);
  auto old = main;
  // Generations start at 1, so 0 matches no window that was opened here.
  old.generation = 0;
  EXPECT_EQ(h.runtime->window_host_for(old), nullptr);
}

TEST(Commands, AFirstRegistrationStaysInForce) {
  Harness h;
  must(register_webview_commands(*h.runtime));
  auto again = h.runtime->register_sync("event:listen", echo);
  ASSERT_FALSE(again);
  EXPECT_EQ(text(again.error()), "command already registered");
  // Registering the built-in set again fails, as its names are taken.
  EXPECT_FALSE(register_webview_commands(*h.runtime));

  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "event:listen", testing::params("event", "ping"));
  auto answers = h.responses();
  ASSERT_EQ(answers.size(), 1u);
  // The result is listener id 1, whereas echo would have returned the parameters.
  EXPECT_EQ(Harness::text(answers[0]), R"({"id":1,"result":1})");
}

TEST(Dispatch, RefusalsComeInTheirOrderWithTheirTextsAndCodes) {
  Harness h;
  must(h.runtime->register_sync("fs:read", echo));
  // x:secret matches both x:* and the deny list, and the denial wins. x:unknown is allowed but has
  // no handler, and other:thing matches no allowed pattern.
  h.security->add_window_permission(
      "main", {.identifier = "some", .allowed = {"fs:*", "x:*"}, .denied = {"x:secret"}});
  auto stale = h.runtime->open("main", nullptr);
  h.runtime->close_window("main");
  auto main = h.runtime->open("main", nullptr);

  // The stale owner asks for a denied command and still hears "Window closed", so liveness is
  // checked before policy.
  h.dispatch(stale, 1, "x:secret");
  h.dispatch(main, 2, "x:secret");
  // This command is not registered either, yet the answer is the denial: policy comes before the
  // table, so the answer does not tell whether the command exists.
  h.dispatch(main, 3, "other:thing");
  h.dispatch(main, 4, "x:unknown");
  h.dispatch(main, 5, "fs:read", testing::params("a", 1));
  // Without a security context even a registered command that main may use is denied.
  h.runtime->dispatch({.id = 6, .cmd = "fs:read"}, {.owner = main, .security = nullptr});
  std::vector<std::string> texts;
  for (const auto& response : h.responses()) texts.push_back(Harness::text(response));
  // Id 6 comes before id 5 because a refusal is answered during dispatch, while a handler's result
  // follows once its task has run.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                R"({"id":1,"error":"Window closed"})",
                R"({"id":2,"error":"Command denied by security policy","code":"COMMAND_DENIED"})",
                R"({"id":3,"error":"Command denied by security policy","code":"COMMAND_DENIED"})",
                R"({"id":4,"error":"Command not found","code":"COMMAND_NOT_FOUND"})",
                R"({"id":6,"error":"Command denied by security policy","code":"COMMAND_DENIED"})",
                R"({"id":5,"result":{"a":1}})",
            }));
}

TEST(Dispatch, MiddlewareAnswersOrChangesTheRequestBeforeTheTable) {
  Harness h;
  must(h.runtime->register_sync("app:echo", echo));
  // nullopt lets the request go on, with the changes made through the reference; a returned answer
  // ends it. Neither app:old nor app:blocked is registered, so both tests show that middleware
  // runs before the lookup.
  h.runtime->middleware().add("rewrite",
                              [](ipc::Request& request) -> std::optional<middleware::Answer> {
                                if (request.cmd == "app:old") request.cmd = "app:echo";
                                if (request.cmd == "app:blocked")
                                  return std::unexpected("blocked here");
                                return std::nullopt;
                              });
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "app:blocked");
  h.dispatch(main, 2, "app:old", "moved");
  auto answers = h.responses();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(Harness::text(answers[0]), R"({"id":1,"error":"blocked here"})");
  EXPECT_EQ(Harness::text(answers[1]), R"({"id":2,"result":"moved"})");
}

TEST(Dispatch, EveryWayAHandlerEndsIsOneAnswer) {
  // The timeout is shorter than the nap's ten seconds, so request 4 has to end by it.
  Harness h({.command_timeout = 5s});
  must(h.runtime->register_sync("t:ok", echo));
  must(h.runtime->register_sync(
      "t:error", [](const json::Value&) -> CommandResult { return std::unexpected("no luck"); }));
  // The exception's own text, "bug", does not reach the page; the answer is a fixed message.
  must(h.runtime->register_sync(
      "t:throw", [](const json::Value&) -> CommandResult { throw std::runtime_error("bug"); }));
  must(h.runtime->register_async("t:nap", nap));
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "t:ok", 7);
  h.dispatch(main, 2, "t:error");
  h.dispatch(main, 3, "t:throw");
  h.dispatch(main, 4, "t:nap");
  // The first three requests end without the clock moving, so they are drained before the timeout
  // is set off.
  auto first = h.responses();
  // The two sleepers are the nap and the timeout that runs against it.
  h.run(h.clock->until_sleepers(2));
  h.clock->advance(5s);
  auto late = h.responses();
  std::vector<std::string> texts;
  texts.reserve(first.size());
  for (const auto& response : first) texts.push_back(Harness::text(response));
  EXPECT_EQ(texts,
            (std::vector<std::string>{R"({"id":1,"result":7})", R"({"id":2,"error":"no luck"})",
                                      R"({"id":3,"error":"Command handler panicked"})"}));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(Harness::text(late[0]), R"({"id":4,"error":"Command timed out"})");
  EXPECT_EQ(h.clock->sleepers(), 0u) << "the stopped handler has ended";
}

TEST(Dispatch, TheEndOfAnOlderRequestLeavesTheNewerOneUnderItsIdCancellable) {
  Harness h;
  must(h.runtime->register_async("t:doze", [](json::Value) -> async::Task<CommandResult> {
    co_await async::sleep(1s);
    co_return json::Value("dozed");
  }));
  must(h.runtime->register_async("t:nap", nap));
  auto main = h.runtime->open("main", nullptr);
  // Both requests use id 9, and the nap, dispatched later, takes over the entry under which a
  // cancellation finds it.
  h.dispatch(main, 9, "t:doze");
  h.dispatch(main, 9, "t:nap");
  h.run(h.clock->until_sleepers(2));
  // Ends the doze and leaves the nap asleep until ten seconds.
  h.clock->advance(1s);
  auto dozed = h.responses(1);
  ASSERT_EQ(dozed.size(), 1u);
  EXPECT_EQ(Harness::text(dozed[0]), R"({"id":9,"result":"dozed"})");
  // The finished doze must not have removed the entry under id 9, which by now is the nap's;
  // otherwise this cancellation would find nothing.
  h.runtime->cancel_request({main, 9});
  h.settle();
  auto cancelled = h.responses();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(Harness::text(cancelled[0]), R"({"id":9,"error":"Request cancelled"})");
}

TEST(Dispatch, CancellingAnIdReachesOnlyTheRequestNowRecordedUnderIt) {
  Harness h;
  must(h.runtime->register_async("t:nap", nap));
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 9, "t:nap");
  h.dispatch(main, 9, "t:nap");
  h.settle();
  // The second nap holds the entry, so it is the one that is cancelled; the first keeps running
  // without an entry.
  h.runtime->cancel_request({main, 9});
  auto cancelled = h.responses();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(Harness::text(cancelled[0]), R"({"id":9,"error":"Request cancelled"})");
  // Repeating the cancellation or naming an id that was not used does nothing and gives no answer.
  h.runtime->cancel_request({main, 9});
  h.runtime->cancel_request({main, 77});
  EXPECT_TRUE(h.responses().empty()) << "the first request left no entry to cancel";
  // The first nap was out of reach of the cancellations and now ends in its own time.
  h.clock->advance(10s);
  auto woke = h.responses();
  ASSERT_EQ(woke.size(), 1u);
  EXPECT_EQ(Harness::text(woke[0]), R"({"id":9,"result":"woke"})");
}

// Gathers what a handler can learn of its caller. The keys "target" and "security" are left out
// when there is no such context, while the others are present in either case.
async::Task<json::Value> seen_context() {
  json::Object seen;
  if (auto target = current_window_target()) seen["target"] = target->owner.label;
  // Tells whether the context names an owner, so a native call without a window gives false and
  // not a missing key.
  if (auto security = current_security_context()) seen["security"] = security->owner.has_value();
  json::Array labels;
  for (const auto& label : open_window_labels()) labels.push_back(json::Value(label));
  seen["labels"] = std::move(labels);
  seen["host"] = current_window_host() != nullptr;
  seen["channel"] = current_channel_target().has_value();
  // Blocking work on the pool reads the same context as the handler.
  seen["pool"] = co_await blocking_in_request([] {
    auto target = current_window_target();
    return target ? json::Value(target->owner.label) : json::Value();
  });
  co_return seen;
}

TEST(Context, AHandlerSeesItsCallerAndNothingLeaksOutside) {
  Harness h;
  must(h.runtime->register_async("t:who", [](json::Value) -> async::Task<CommandResult> {
    co_return co_await seen_context();
  }));
  // Opened before alpha so that the expected labels show the order of opening and not of the
  // alphabet.
  h.runtime->open("zeta", nullptr);
  auto alpha = h.runtime->open("alpha", std::make_shared<testing::RecordingHost>());
  h.dispatch(alpha, 1, "t:who");
  auto from_page = h.responses(1);
  // Without a window the "target" key is absent and the pool's lookup gives null, but the open
  // labels are still visible.
  auto from_native = h.run(h.runtime->invoke(h.windowless(), "t:who", {}));
  ASSERT_EQ(from_page.size(), 1u);
  EXPECT_EQ(Harness::text(from_page[0]),
            R"({"id":1,"result":{"target":"alpha","security":true,"labels":["zeta","alpha"],)"
            R"("host":true,"channel":true,"pool":"alpha"}})");
  ASSERT_TRUE(from_native);
  EXPECT_EQ(
      json_text::to_text(*from_native),
      R"({"security":false,"labels":["zeta","alpha"],"host":false,"channel":false,"pool":null})");
  // The context belongs to the request: back in the test body there is none, and the labels are
  // empty although both windows are still open.
  EXPECT_FALSE(current_security_context());
  EXPECT_FALSE(current_window_target());
  EXPECT_TRUE(open_window_labels().empty());
}

TEST(Invoke, NativeCallsReturnOnceHoweverTheyEnd) {
  Harness h;
  must(h.runtime->register_sync("t:ok", echo));
  must(h.runtime->register_sync(
      "t:throw", [](const json::Value&) -> CommandResult { throw std::runtime_error("bug"); }));
  must(h.runtime->register_async("t:nap", nap));
  auto main = h.runtime->open("main", nullptr);

  EXPECT_EQ(h.run(h.runtime->invoke(h.windowless(), "t:ok", 5)), CommandResult(5));
  EXPECT_EQ(h.run(h.runtime->invoke(h.page(main), "t:throw", {})).error(),
            "Command handler panicked");
  EXPECT_EQ(h.run(h.runtime->invoke(h.page(main), "t:none", {})).error(), "Command not found");

  async::CancelSource cancel;
  // The coroutine gets its harness and cancel source as parameters, which are copied into its
  // frame; captures would stay in the lambda object and depend on its lifetime.
  auto by_token = [](Harness* h, async::CancelSource cancel) -> async::Task<CommandResult> {
    auto call = async::spawn(h->runtime->invoke(h->windowless(), "t:nap", {}, cancel.token()));
    // Waits until the nap is asleep, so that the cancellation meets a handler already running.
    co_await h->clock->until_sleepers(1);
    cancel.cancel();
    co_return co_await call;
  };
  // A caller that gives up through its token gets the same text as one whose window closed.
  EXPECT_EQ(h.run(by_token(&h, cancel)).error(), "Window closed");

  auto by_close = [](Harness* h, WindowOwner main) -> async::Task<CommandResult> {
    auto call = async::spawn(h->runtime->invoke(h->page(main), "t:nap", {}));
    co_await h->clock->until_sleepers(1);
    h->runtime->close_window("main");
    co_return co_await call;
  };
  EXPECT_EQ(h.run(by_close(&h, main)).error(), "Window closed");
  // The earlier close made main stale, so even a command that would succeed is refused.
  EXPECT_EQ(h.run(h.runtime->invoke(h.page(main), "t:ok", {})).error(), "Window closed");
  // Only the answer of the call that gave up waiting is left over, for the host to drop.
  auto leftover = h.responses();
  // When the token fired the caller stopped waiting, so the cancelled request's answer found no
  // waiter and went to the response channel. The call ended by the window's close leaves no second
  // one.
  ASSERT_EQ(leftover.size(), 1u);
  EXPECT_EQ(leftover[0].owner->origin, OwnerOrigin::native_invoke);
  EXPECT_EQ(leftover[0].outcome.error().message, "Request cancelled");
  // However the calls ended, no waiter and no request entry may stay behind.
  EXPECT_TRUE(h.runtime->state()->lock()->waiters.empty());
  EXPECT_TRUE(h.runtime->state()->lock()->requests.empty());
}

TEST(Invoke, SpentIdsRefuseTheCallWithoutDispatchingIt) {
  Harness h;
  must(h.runtime->register_sync("t:ok", echo));
  // The next id would wrap round to 0, so the call is refused before an id is assigned.
  h.runtime->state()->lock()->last_request_id = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(h.run(h.runtime->invoke(h.windowless(), "t:ok", 1)).error(), "Request id exhausted");
  EXPECT_TRUE(h.responses().empty());
}

TEST(Invoke, AResponseIsLookedAtBeforeTheCancellation) {
  Harness h;
  async::CancelSource cancel;
  // The handler cancels its own caller and then returns, so the response and the cancellation are
  // both there when the caller looks. The response, 3, wins.
  must(h.runtime->register_sync("t:ok", [cancel](const json::Value& params) -> CommandResult {
    cancel.cancel();
    return params;
  }));
  EXPECT_EQ(h.run(h.runtime->invoke(h.windowless(), "t:ok", 3, cancel.token())), CommandResult(3));
}

TEST(Delivery, AWaiterTakesItsResponseOnceAndADuplicateIsToldSo) {
  Harness h;
  // No window is opened: waiters are keyed by owner and request id alone.
  WindowOwner caller{.label = "main", .generation = 1};
  std::vector<std::string> first;
  std::vector<std::string> second;
  auto one = h.runtime->register_response_waiter(
      {caller, 4}, [&](ipc::Response response) { first.push_back(Harness::text(response)); });
  // A second waiter under the same key takes the place of the first, which is told at once and not
  // left waiting for a response.
  auto two = h.runtime->register_response_waiter(
      {caller, 4}, [&](ipc::Response response) { second.push_back(Harness::text(response)); });
  EXPECT_EQ(first, (std::vector<std::string>{R"({"id":4,"error":"Duplicate request id"})"}));

  // An empty return means that a waiter took the response. That used the waiter up, so the next
  // response under the same id comes back to the caller.
  EXPECT_FALSE(h.runtime->deliver_response({.owner = caller, .id = 4, .outcome = json::Value(1)}));
  auto unclaimed =
      h.runtime->deliver_response({.owner = caller, .id = 4, .outcome = json::Value(2)});
  ASSERT_TRUE(unclaimed);
  EXPECT_EQ(Harness::text(*unclaimed), R"({"id":4,"result":2})");
  EXPECT_EQ(second, (std::vector<std::string>{R"({"id":4,"result":1})"}));
}

TEST(Shutdown, RequestsGetTheGraceAndThenAnAnswerOfCancellation) {
  Harness h({.shutdown_grace = 2s});
  must(h.runtime->register_async("t:nap", nap));
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "t:nap");
  h.settle();
  // Starts a native nap beside the page's, so that the shutdown has a request of either kind to
  // end.
  auto shutdown = [](Harness* h) -> async::Task<std::expected<void, ResponsesLost>> {
    auto native = async::spawn(h->runtime->invoke(h->windowless(), "t:nap", {}));
    co_await h->clock->until_sleepers(2);
    auto done = async::spawn(h->runtime->shutdown());
    // The third sleeper is the shutdown's grace of two seconds, after the two naps.
    co_await h->clock->until_sleepers(3);
    // Stops 1 ms short of the grace and yields, so that a shutdown ending too early would show as
    // finished.
    h->clock->advance(1999ms);
    co_await async::yield_now();
    EXPECT_FALSE(done.finished());
    // Completes the two seconds. The naps need ten, so they are cancelled and not left to wake.
    h->clock->advance(1ms);
    EXPECT_EQ((co_await native).error(), "Request cancelled");
    co_return co_await done;
  };
  EXPECT_TRUE(h.run(shutdown(&h)));
  // A request that arrives after the shutdown is still answered, with a refusal. The native call's
  // answer is not in the list, as its waiter took it.
  h.dispatch(main, 2, "t:nap");
  std::vector<std::string> texts;
  for (const auto& response : h.responses()) texts.push_back(Harness::text(response));
  EXPECT_EQ(texts, (std::vector<std::string>{R"({"id":1,"error":"Request cancelled"})",
                                             R"({"id":2,"error":"Async runtime shutting down"})"}));
}

// The latch blocks a pool thread, and cancelling the coroutine cannot interrupt that wait; the
// work ends when the gate opens.
async::Task<CommandResult> stuck(std::latch* gate) {
  co_await blocking_in_request([gate] { gate->wait(); });
  co_return json::Value("done");
}

TEST(Shutdown, WorkThatCannotBeStoppedMeetsTheOverallLimitAndIsAnsweredOnceLater) {
  Harness h({.shutdown_grace = 2s});
  std::latch gate(1);
  must(h.runtime->register_async("t:stuck", [&gate](json::Value) { return stuck(&gate); }));
  auto main = h.runtime->open("main", nullptr);
  h.dispatch(main, 1, "t:stuck");
  h.settle();
  auto limited = [](Harness* h) -> async::Task<std::string> {
    // The limit of three seconds surrounds the whole shutdown, whose own grace is two.
    auto shutdown = async::spawn(async::timeout(3s, h->runtime->shutdown()));
    // The sleepers are the limit and the grace; the stuck handler waits on the latch and not on
    // the clock.
    co_await h->clock->until_sleepers(2);
    h->clock->advance(2s);
    // The repeated yields give the shutdown ample chance to finish, so its not doing so means that
    // it waits for the blocked work.
    for (int round = 0; round < 50; ++round) co_await async::yield_now();
    EXPECT_FALSE(shutdown.finished()) << "the grace has passed, the work goes on";
    // Brings the total to three seconds, where the outer limit gives up on the shutdown.
    h->clock->advance(1s);
    auto outcome = co_await shutdown;
    co_return outcome ? "finished" : outcome.error().text();
  };
  EXPECT_EQ(h.run(limited(&h)), "timed out");
  // The request has no answer yet, even though its grace is over: that comes once the work has
  // really ended.
  EXPECT_TRUE(h.responses().empty());
  // Lets the pool thread go. The answer is the cancellation and not "done", and the second drain
  // below shows that nothing follows it.
  gate.count_down();
  auto answers = h.responses(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Harness::text(answers[0]), R"({"id":1,"error":"Request cancelled"})");
  EXPECT_TRUE(h.responses().empty());
}

TEST(Shutdown, ReportsResponsesThatFoundTheChannelClosed) {
  Harness h;
  must(h.runtime->register_sync("t:ok", echo));
  auto main = h.runtime->open("main", nullptr);
  EXPECT_TRUE(h.run(h.runtime->shutdown())) << "nothing in flight and nothing lost";

  Harness closed;
  must(closed.runtime->register_sync("t:ok", echo));
  auto page = closed.runtime->open("main", nullptr);
  // Dropping the receiver closes the response channel, so the answer to the next request has
  // nowhere to go.
  closed.receiver.reset();
  closed.dispatch(page, 1, "t:ok");
  // Lets the handler finish and its response fail before the shutdown, which then reports the one
  // loss.
  closed.settle();
  auto outcome = closed.run(closed.runtime->shutdown());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().count, 1u);
  EXPECT_EQ(outcome.error().text(),
            "1 response(s) were lost: the response receiver closed before shutdown completed");
}

}  // namespace
}  // namespace ravu::runtime
