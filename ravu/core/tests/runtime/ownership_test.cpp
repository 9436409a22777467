// Resources, parked payloads and what a window's close takes with it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/resources.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::runtime {
namespace {

using namespace std::chrono_literals;
using testing::Harness;
using testing::params;

// A resource that counts its closes.
struct Counted : Resource {
  // A count and not a flag, so that a second close would show as 2.
  int closes = 0;
  void close() override { ++closes; }
};

// The commands bring request-bound calls within reach of the tests: t:put registers a new Counted,
// t:park parks its argument, and t:nap sleeps for an hour so that a request stays in flight until
// something cancels it.
class Ownership : public ::testing::Test {
 protected:
  Ownership() {
    must(register_webview_commands(*h.runtime));
    // put_resource finds the owner through the running request, hence a command. A resource joins
    // made after it got an id, so made[0] belongs to the first id granted and a refused put adds
    // nothing.
    must(h.runtime->register_sync("t:put", [this](const json::Value&) -> CommandResult {
      auto resource = std::make_shared<Counted>();
      auto id = put_resource(resource);
      if (!id) return std::unexpected(std::string(text(id.error())));
      made.push_back(resource);
      return json::Value(*id);
    }));
    must(h.runtime->register_sync("t:park", [](const json::Value& value) -> CommandResult {
      auto id = current_window_target()->store_channel_payload(value);
      if (!id) return std::unexpected(std::string(text(id.error())));
      return json::Value(*id);
    }));
    must(h.runtime->register_async("t:nap", [](json::Value) -> async::Task<CommandResult> {
      co_await async::sleep(1h);
      co_return json::Value();
    }));
  }

  // Returns what follows the first comma, so {"id":7,"result":1} becomes "result":1}. It wants
  // exactly one answer waiting, so a test that dispatches directly must drain those answers with
  // responses() before the next call.
  std::string call(const WindowOwner& owner, std::string cmd, json::Value args = {}) {
    h.dispatch(owner, ++id, std::move(cmd), std::move(args));
    auto answers = h.responses();
    if (answers.size() != 1) return "no single answer";
    auto text = Harness::text(answers[0]);
    // Leave out the id, which each call changes.
    return text.substr(text.find(',') + 1);
  }

  Harness h;
  // Holds a second reference, so closes can still be read after the registry has dropped the
  // resource.
  std::vector<std::shared_ptr<Counted>> made;
  std::uint64_t id = 0;
};

TEST_F(Ownership, ResourceIdsAreSharedAndOnlyTheOwnerClosesOnce) {
  auto main = h.runtime->open("main", nullptr);
  auto other = h.runtime->open("other", nullptr);
  // One counter serves both windows, so the second put gets 2 although it is the first from its
  // window.
  EXPECT_EQ(call(main, "t:put"), R"("result":1})");
  EXPECT_EQ(call(other, "t:put"), R"("result":2})");
  // A refused close must leave the resource open and registered, which the owner's successful
  // close below then confirms.
  EXPECT_EQ(call(other, "plugin:resources|close", params("rid", 1)),
            R"("error":"Resource owner mismatch"})");
  EXPECT_EQ(made[0]->closes, 0);
  EXPECT_EQ(call(main, "plugin:resources|close", params("rid", 1)), R"("result":null})");
  EXPECT_EQ(call(main, "plugin:resources|close", params("rid", 1)),
            R"("error":"Resource not found"})");
  EXPECT_EQ(made[0]->closes, 1);

  struct Case {
    json::Value args;
    std::string answer;
  };
  // The rows fail in turn on the request's shape, a missing key, a negative number, a fraction and
  // a string. Resource 2 does belong to other, so "2" would close it if text were converted; the
  // closes count of made[1] shows that it is not.
  std::vector<Case> cases = {
      {must(json::parse("[]")), R"("error":"Invalid resource close request"})"},
      {must(json::parse("{}")), R"("error":"Missing resource id"})"},
      {params("rid", -1), R"("error":"Invalid resource id"})"},
      {params("rid", 1.5), R"("error":"Invalid resource id"})"},
      {params("rid", "2"), R"("error":"Invalid resource id"})"},
  };
  for (auto& c : cases) EXPECT_EQ(call(other, "plugin:resources|close", c.args), c.answer);
  auto windowless =
      h.run(h.runtime->invoke(h.windowless(), "plugin:resources|close", params("rid", 2)));
  EXPECT_EQ(windowless.error(), "Resource owner unavailable");
  EXPECT_EQ(made[1]->closes, 0);
}

TEST_F(Ownership, ResourcesNeedARequestWithAWindowAndAFreeId) {
  // Called outside a request there is no context to take an owner from; the invoke below has a
  // request but no window and fails as well.
  EXPECT_EQ(put_resource(std::make_shared<Counted>()).error(), ResourceError::context_unavailable);
  EXPECT_EQ(h.run(h.runtime->invoke(h.windowless(), "t:put", {})).error(),
            "Resource context is unavailable");
  auto main = h.runtime->open("main", nullptr);
  // The last id granted is id_limit - 1, here 9007199254740991 or 2^53 - 1, the largest integer
  // that a JavaScript number holds without ambiguity. The next put fails and leaves the registry
  // at one entry.
  h.runtime->state()->lock()->resources.set_next_id(ResourceRegistry::id_limit - 1);
  EXPECT_EQ(call(main, "t:put"), R"("result":9007199254740991})");
  EXPECT_EQ(call(main, "t:put"), R"("error":"Resource id exhausted"})");
  EXPECT_EQ(h.runtime->state()->lock()->resources.size(), 1u);
}

TEST_F(Ownership, ParkedPayloadsAreLimitedAndTakenOnlyByTheirPage) {
  auto main = h.runtime->open("main", nullptr);
  auto other = h.runtime->open("other", nullptr);
  // Fills the 256 places from both windows, 200 by main and 56 by other. The limit is shared, so
  // main is refused next while holding just 200 itself. Payload n gets id n + 1.
  for (int n = 0; n < 256; ++n) h.dispatch(n < 200 ? main : other, ++id, "t:park", n);
  EXPECT_EQ(h.responses().size(), 256u);
  EXPECT_EQ(call(main, "t:park", "more"), R"("error":"Too many pending channel payloads"})");
  // The mismatch must not use up the payload: main still takes id 1 afterwards and receives its
  // value, 0.
  EXPECT_EQ(call(other, "__ravu:channel-payload", params("id", 1)),
            R"("error":"Channel payload owner mismatch"})");
  EXPECT_EQ(call(main, "__ravu:channel-payload", params("id", 1)), R"("result":0})");
  EXPECT_EQ(call(main, "__ravu:channel-payload", params("id", 1)),
            R"("error":"Channel payload not found"})");
  // Taking id 1 freed one place. The new id is 257, as the refused attempt spent no id and the
  // freed one is not given out again.
  EXPECT_EQ(call(main, "t:park", "more"), R"("result":257})");

  struct Case {
    json::Value args;
    std::string answer;
  };
  std::vector<Case> cases = {
      {json::Value(1), R"("error":"Invalid channel payload request"})"},
      {must(json::parse("{}")), R"("error":"Missing channel payload id"})"},
      {params("id", -3), R"("error":"Invalid channel payload id"})"},
  };
  for (auto& c : cases) EXPECT_EQ(call(main, "__ravu:channel-payload", c.args), c.answer);
  EXPECT_EQ(
      h.run(h.runtime->invoke(h.windowless(), "__ravu:channel-payload", params("id", 2))).error(),
      "Channel payload owner unavailable");
}

TEST_F(Ownership, AClosedWindowTakesItsOwnThingsAndTheReopenedLabelStartsBare) {
  auto main = h.runtime->open("main", nullptr);
  auto other = h.runtime->open("other", nullptr);
  // Main ends up with resource 1 and payload 1, other with resource 2 and payloads 2 and 3, so the
  // checks after the close can tell them apart by id.
  call(main, "t:put");
  call(other, "t:put");
  call(main, "t:park", "main's");
  call(other, "t:park", "other's first");
  call(other, "t:park", "other's second");
  call(main, "event:listen", params("event", "e"));
  call(other, "event:listen", params("event", "e"));
  auto channel = h.runtime->state()->channels().open_native(main);
  h.dispatch(main, 100, "t:nap");
  // Lets the nap get under way, so that the close meets a running request.
  h.settle();

  h.runtime->close_window("main");
  auto answers = h.responses();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Harness::text(answers[0]), R"({"id":100,"error":"Request cancelled"})");
  EXPECT_EQ(made[0]->closes, 1);
  EXPECT_EQ(made[1]->closes, 0);
  // With its owner gone the native channel is no longer known, and the lookup falls back to page.
  EXPECT_EQ(h.runtime->state()->channels().consumer(main, channel->id()), ChannelRoute::page)
      << "the closed owner is forgotten";

  // The label is the same but the owner is new, so the old ids 1 lead to nothing.
  auto reopened = h.runtime->open("main", nullptr);
  EXPECT_EQ(call(reopened, "plugin:resources|close", params("rid", 1)),
            R"("error":"Resource not found"})");
  EXPECT_EQ(call(reopened, "__ravu:channel-payload", params("id", 1)),
            R"("error":"Channel payload not found"})");
  // Both windows listened for "e"; a count of 1 means that main's listener went with its window
  // and other's stayed.
  EXPECT_EQ(h.runtime->event_emitter().push_to_listeners("e", 1, false), 1u);
  {
    // The lock lasts for this block and is released before the call below enters the runtime
    // again.
    auto state = h.runtime->state()->lock();
    ASSERT_EQ(state->channel_payloads.size(), 2u);
    EXPECT_EQ(state->channel_payloads[0].payload, json::Value("other's first"));
    EXPECT_EQ(state->channel_payloads[1].payload, json::Value("other's second"));
  }
  EXPECT_EQ(call(other, "plugin:resources|close", params("rid", 2)), R"("result":null})");
}

TEST_F(Ownership, ShutdownEndsResourcesAndPayloadsAndRefusesNewOnes) {
  auto main = h.runtime->open("main", nullptr);
  call(main, "t:put");
  call(main, "t:park", 1);
  EXPECT_TRUE(h.run(h.runtime->shutdown()));
  EXPECT_EQ(made[0]->closes, 1);
  EXPECT_TRUE(h.runtime->state()->lock()->channel_payloads.empty());
  // The target is built by hand, since a runtime that has shut down runs no command that could
  // supply one. Resources and payloads refuse with different errors.
  WindowTarget target{main, h.runtime->state()};
  EXPECT_EQ(target.put(std::make_shared<Counted>()).error(), ResourceError::shutting_down);
  EXPECT_EQ(target.store_channel_payload(1).error(), PayloadError::owner_unavailable);
}

}  // namespace
}  // namespace ravu::runtime
