/*
 * Drives events from both ends: pages through the listen, unlisten and emit commands, native code
 * through the emitter and the bus. Fixture tests hand a command to the harness, which runs its
 * tasks and empties the delivery queue, so each read sees what came since the last one. Request
 * ids come from one counter per test and listener ids count up from 1 as well, which is why the
 * expected texts depend on the order of calls. The last two tests build a bus or runtime of their
 * own in place of the fixture.
 */
#include "ravu/core/runtime/events.hpp"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/json_text.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::runtime {
namespace {

using testing::Harness;
using testing::params;

class Events : public ::testing::Test {
 protected:
  // The harness registers no commands itself, so the page commands have to be added before a test
  // can call them.
  Events() { must(register_webview_commands(*h.runtime)); }

  // The answers to one page command, as the page reads them.
  std::string call(const WindowOwner& owner, std::string cmd, json::Value args) {
    // Raised before use, so the first request of a test has id 1; the expected answers spell these
    // ids out.
    h.dispatch(owner, ++id, std::move(cmd), std::move(args));
    auto answers = h.responses();
    // Reading the responses empties the whole queue, so a script sent by the command is lost here.
    // A test that wants to see it calls dispatch and then scripts or take.
    return answers.size() == 1 ? Harness::text(answers[0]) : "no single answer";
  }

  std::string listen(const WindowOwner& owner, std::string_view event) {
    return call(owner, "event:listen", params("event", json::Value(event)));
  }

  Harness h;
  std::uint64_t id = 0;
};

TEST_F(Events, ListenRefusesWhatItCannotRecord) {
  auto main = h.runtime->open("main", nullptr);
  EXPECT_EQ(call(main, "event:listen", "x"), R"({"id":1,"error":"Invalid event listen request"})");
  EXPECT_EQ(call(main, "event:listen", params("event", 5)),
            R"({"id":2,"error":"Missing event name"})");
  EXPECT_EQ(call(main, "event:listen", params("event", "")),
            R"({"id":3,"error":"Invalid event name"})");
  // invoke hands the result back directly, so a context without a window can be tried; call needs
  // an owner to dispatch for.
  auto answers = h.run(h.runtime->invoke(h.windowless(), "event:listen", params("event", "a")));
  EXPECT_EQ(answers.error(), "Event runtime unavailable");
}

TEST_F(Events, ListenersAreLimitedForAllWindowsTogether) {
  auto main = h.runtime->open("main", nullptr);
  auto other = h.runtime->open("other", nullptr);
  // Requests and listeners both count from 1 here, so the two ids agree: main gets the odd ones
  // and other the even ones, 512 each.
  for (int n = 0; n < 1024; ++n) {
    h.dispatch(n % 2 == 0 ? main : other, ++id, "event:listen", params("event", "e"));
  }
  auto answers = h.responses();
  ASSERT_EQ(answers.size(), 1024u);
  EXPECT_EQ(Harness::text(answers.back()), R"({"id":1024,"result":1024})");
  // The window holds only 512 listeners and is still refused, because the limit of 1024 counts
  // both windows.
  EXPECT_EQ(listen(other, "e"), R"({"id":1025,"error":"Too many event listeners"})");
  // Listener 2 came from n = 1, which went to other, so other may remove it and free one place.
  EXPECT_EQ(call(other, "event:unlisten", params("id", 2)), R"({"id":1026,"result":true})");
  // The refused request used up no listener id: this is request 1027, but the listener is 1025,
  // the next after 1024.
  EXPECT_EQ(listen(main, "e"), R"({"id":1027,"result":1025})") << "ids are never reused";
}

TEST_F(Events, PagesAreReachedOncePerEmissionWhateverTheirListeners) {
  auto one = h.runtime->open("one", nullptr);
  auto two = h.runtime->open("two", nullptr);
  h.runtime->open("three", nullptr);
  listen(one, "tick");
  listen(one, "tick");
  listen(one, "tick");
  listen(two, "tick");
  auto emitter = h.runtime->event_emitter();
  // Page one has three listeners and counts once, page two counts once, and page three has none,
  // which makes 2.
  EXPECT_EQ(emitter.push_to_listeners("tick", 1, false), 2u);
  EXPECT_EQ(h.scripts().size(), 2u);
  // Without a target each open page gets the script, listening or not, so page three is reached
  // too.
  emitter.push_event_to_webviews("tick", 1, std::nullopt);
  EXPECT_EQ(h.scripts().size(), 3u);
  emitter.push_event_to_webviews("tick", 1, "two");
  EXPECT_EQ(h.scripts().size(), 1u);
}

TEST_F(Events, ALaunchUrlRaisedBeforeAnyListenerArrivesOnce) {
  auto emitter = h.runtime->event_emitter();
  // Nobody listens yet, so the URL is kept for a later listener.
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://first");
  auto splash = h.runtime->open("__splash__", nullptr);
  auto main = h.runtime->open("main", nullptr);
  auto second = h.runtime->open("second", nullptr);

  // Sent with dispatch, since listen would drain the very scripts that are checked next.
  h.dispatch(splash, ++id, "event:listen", params("event", "lifecycle:open-url"));
  EXPECT_TRUE(h.scripts().empty()) << "a splash page leaves the queue alone";
  h.dispatch(main, ++id, "event:listen", params("event", "lifecycle:open-url"));
  // take keeps scripts and responses in one sequence, which shows that the kept URL goes out
  // before the answer to the listen request.
  auto delivered = h.take();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(std::get<ScriptDelivery>(delivered[0]).script,
            R"(window.__ravu_dispatch_event('lifecycle:open-url',"zarno:\/\/first");)");
  EXPECT_EQ(std::get<ScriptDelivery>(delivered[0]).owner, main);
  EXPECT_EQ(Harness::text(std::get<ipc::Response>(delivered[1])), R"({"id":2,"result":2})");

  listen(second, "lifecycle:open-url");
  EXPECT_TRUE(h.scripts().empty());
  // Once main has taken the kept URL, later ones no longer pass through the pending list, which
  // the last check finds empty.
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://later");
  EXPECT_EQ(h.scripts().size(), 3u) << "straight to the splash, main and second pages";
  EXPECT_TRUE(h.runtime->state()->lock()->pending_ingress["lifecycle:open-url"].events.empty());
}

TEST_F(Events, ANotificationWaitsForItsFirstListenerAndNeverTurnsLive) {
  auto emitter = h.runtime->event_emitter();
  emitter.queue_ingress("notification:interaction", "first");
  std::vector<std::string> heard;
  // The kept notification is handed over before listen returns, so heard can be checked without
  // settling.
  emitter.listen("notification:interaction", std::nullopt,
                 [&](std::string_view, const json::Value& payload) {
                   heard.emplace_back(payload.get_string());
                 });
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
  // A native listener exists by now, but the notification is kept all the same, which leaves one
  // for the main page to take.
  emitter.queue_ingress("notification:interaction", "second");
  auto splash = h.runtime->open("__splash__", nullptr);
  auto main = h.runtime->open("main", nullptr);
  listen(splash, "notification:interaction");
  h.dispatch(main, ++id, "event:listen", params("event", "notification:interaction"));
  EXPECT_EQ(h.scripts().size(), 1u) << "the page took the second one";
  EXPECT_FALSE(h.runtime->state()->lock()->pending_ingress["notification:interaction"].live);
  // The splash and main pages both listen; the last argument set to true brings the count down
  // from 2 to 1.
  EXPECT_EQ(emitter.push_to_listeners("notification:interaction", 1, true), 1u);
  EXPECT_EQ(emitter.push_to_listeners("notification:interaction", 1, false), 2u);
}

TEST_F(Events, AListenerArrivingWhileALaunchUrlIsRaisedGetsItOnce) {
  auto emitter = h.runtime->event_emitter();
  int heard = 0;
  bool arrived = false;
  // The first listener arrives while the emission is calling the native listeners, after the
  // emission has decided where the URL goes.
  h.runtime->events()->listen(
      "lifecycle:open-url", std::nullopt, [&](std::string_view, const json::Value&) {
        // Lets only the first emission add the inner listener. Without the flag each URL would add
        // another and the counts would climb.
        if (std::exchange(arrived, true)) return;
        // Registered through the emitter, unlike the outer listener on the bus, because the
        // emitter's listen is the one that hands over kept URLs.
        emitter.listen("lifecycle:open-url", std::nullopt,
                       [&](std::string_view, const json::Value&) { ++heard; });
      });
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://x");
  // A URL both kept for the newcomer and sent to it live would give 2; one that missed it both
  // ways would give 0.
  EXPECT_EQ(heard, 1);
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://y");
  EXPECT_EQ(heard, 2);
}

TEST_F(Events, KeptLaunchUrlsReachANewListenerBeforeLiveOnesAndNeverBesideThem) {
  auto emitter = h.runtime->event_emitter();
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://kept-1");
  emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://kept-2");
  std::vector<std::string> heard;
  int inside = 0;
  bool overlapped = false;
  emitter.listen("lifecycle:open-url", std::nullopt, [&](std::string_view, const json::Value& url) {
    // Counts the calls under way. Once two have overlapped the flag stays true, even if later
    // calls run alone.
    overlapped |= ++inside > 1;
    heard.emplace_back(url.as_string());
    if (heard.size() == 1) {
      // Another thread raises a URL while the kept ones are being handed over.
      std::thread([&] {
        // The join means this emission has to return without waiting for the listener, or neither
        // thread could go on. The live URL must therefore line up behind kept-2, which has not
        // been handed over yet.
        emitter.emit_lifecycle_ingress("lifecycle:open-url", "zarno://live");
      }).join();
    }
    --inside;
  });
  // Checked straight after listen, so that same call has handed over the live URL as well as the
  // kept ones.
  EXPECT_EQ(heard, (std::vector<std::string>{"zarno://kept-1", "zarno://kept-2", "zarno://live"}));
  EXPECT_FALSE(overlapped);
}

TEST_F(Events, EmitGoesOnlyToTheCallingPageAndOnlyWhenItListens) {
  auto main = h.runtime->open("main", nullptr);
  h.runtime->open("other", nullptr);
  listen(main, "saved");
  struct Case {
    json::Value args;
    // A piece of the answer only, since the request id changes from case to case.
    std::string answer;
  };
  auto object = [](std::string_view text) { return must(json::parse(text)); };
  // windowLabel does not steer the event: with a null target, "other" still gives 1, just as
  // "main" does, while a target naming the other window is refused. An event the page does not
  // listen for is a success with 0.
  std::vector<Case> cases = {
      {json::Value(1), R"("error":"Invalid event emit request")"},
      {object(R"({"event":1})"), R"("error":"Missing event name")"},
      {object(R"({"event":"lifecycle:x"})"), R"("error":"Reserved event name")"},
      {object(R"({"event":"window:x"})"), R"("error":"Reserved event name")"},
      {object(R"({"event":"tray_event"})"), R"("error":"Reserved event name")"},
      {object(R"({"event":"saved","target":5})"), R"("error":"Invalid event target")"},
      {object(R"({"event":"saved","target":"other"})"),
       R"("error":"Cross-window event targets are not allowed")"},
      {object(R"({"event":"saved","target":null,"windowLabel":"other"})"), R"("result":1)"},
      {object(R"({"event":"saved","windowLabel":"main","payload":[1]})"), R"("result":1)"},
      {object(R"({"event":"unheard"})"), R"("result":0)"},
  };
  for (auto& c : cases) {
    auto answer = call(main, "event:emit", c.args);
    EXPECT_NE(answer.find(c.answer), std::string::npos)
        << json_text::to_text(c.args) << " " << answer;
  }
}

TEST_F(Events, UnlistenRemovesOnlyTheCallersOwnListener) {
  auto main = h.runtime->open("main", nullptr);
  auto other = h.runtime->open("other", nullptr);
  // The first listener of this test, so the requests below know it as id 1.
  listen(main, "a");
  auto object = [](std::string_view text) { return must(json::parse(text)); };
  // Another window's listener gives false, not an error, and stays in place, as the final call by
  // main shows.
  EXPECT_NE(call(other, "event:unlisten", object(R"({"id":1})")).find(R"("result":false)"),
            std::string::npos);
  EXPECT_NE(call(main, "event:unlisten", object(R"({"id":-1})")).find("Invalid event listener id"),
            std::string::npos);
  // A fraction gets the same answer as an absent id, whereas -1 is told apart as an invalid one.
  EXPECT_NE(call(main, "event:unlisten", object(R"({"id":1.5})")).find("Missing event listener id"),
            std::string::npos);
  EXPECT_NE(call(main, "event:unlisten", object(R"({})")).find("Missing event listener id"),
            std::string::npos);
  EXPECT_NE(call(main, "event:unlisten", "x").find("Invalid event unlisten request"),
            std::string::npos);
  EXPECT_NE(call(main, "event:unlisten", object(R"({"id":1})")).find(R"("result":true)"),
            std::string::npos);
}

TEST(EventBus, AWindowFilterNarrowsEmissionsToThatWindow) {
  EventBus bus;
  std::vector<std::string> heard;
  auto note = [&](std::string who) {
    // who is copied because the parameter is gone by the time the listener runs; heard outlives
    // the listeners' use and is shared.
    return [&heard, who](std::string_view, const json::Value&) { heard.push_back(who); };
  };
  bus.listen("e", std::nullopt, note("all"));
  bus.listen("e", "main", note("main"));
  auto other = bus.listen("e", "other", note("other"));
  // The listener without a filter hears an emission aimed at main too, which makes 2; the one for
  // other is passed over.
  EXPECT_EQ(bus.emit("e", "main", {}), 2u);
  EXPECT_EQ(bus.emit("e", std::nullopt, {}), 3u);
  EXPECT_TRUE(bus.unlisten(other));
  EXPECT_FALSE(bus.unlisten(other));
  // Two names from the first emission, then three from the second, each time in order of
  // registration.
  EXPECT_EQ(heard, (std::vector<std::string>{"all", "main", "all", "main", "other"}));
}

TEST(EventEmitter, WithoutAHostSenderOnlyNativeListenersHear) {
  auto [sender, receiver] = async::queue::unbounded<Delivery>();
  // Declared before runtime, so it is still there when runtime is destroyed.
  async::Runtime executor({.name = "plain", .threads = 0});
  Runtime runtime({}, DeliverySender(std::move(sender)), executor);
  // Gives the emitter an open page, so the 0 and the empty queue below do not come merely from
  // having no window.
  runtime.open("main", nullptr);
  auto emitter = runtime.event_emitter();
  int heard = 0;
  emitter.listen("e", std::nullopt, [&](std::string_view, const json::Value&) { ++heard; });
  emitter.emit_all("e", 1);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(emitter.push_to_listeners("e", 1, false), 0u);
  EXPECT_FALSE(receiver.try_recv());
}

}  // namespace
}  // namespace ravu::runtime
