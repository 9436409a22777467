/*
 * Covers channels between a page and native code at three levels. ChannelTable is tested by itself
 * for keys, ownership and closing. PluginChannels sends through a Channel made inside a page
 * command and reads the scripts that reach the page, or the queue of a native channel.
 * BinaryChannels asks for an endpoint, connects to the local transport with the token it was
 * given, and looks at how leases and closing end a stream. Page commands go through the Harness:
 * dispatch one, then collect its answer with responses().
 */
#include "ravu/core/runtime/channels.hpp"

#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/plugin_channel.hpp"
#include "ravu/core/tests/runtime/harness.hpp"
#include "ravu/core/tests/runtime/stream_client.hpp"

namespace ravu::runtime {
namespace {

using testing::Harness;
using testing::params;

// A JSON string of `size` letters, whose text is two bytes longer.
json::Value letters(std::size_t size) { return json::Value(std::string(size, 'a')); }

TEST(ChannelTable, HoldsAtMost1024ChannelsAndNeverReusesAKey) {
  auto table = std::make_shared<ChannelTable>();
  WindowOwner main{.label = "main", .generation = 1};
  // Keeps the channels alive, since dropping one closes it and frees its place. Taking the first
  // off the front makes room for exactly one more.
  std::deque<NativeChannel> open;
  for (int n = 0; n < 1024; ++n) open.push_back(std::move(*table->open_native(main)));
  EXPECT_FALSE(table->open_native(main));
  open.pop_front();
  auto next = table->open_native(main);
  ASSERT_TRUE(next);
  // The freed key 1 is not given out again, and the refused attempt used up no number: 1024
  // channels were opened, so the next is 1025.
  EXPECT_EQ(next->id(), 1025u);
  EXPECT_EQ(next->handle(), json::Value("__CHANNEL__:1025"));
}

TEST(ChannelTable, ADroppedNativeChannelIsClosedForItsOwnerOnly) {
  auto table = std::make_shared<ChannelTable>();
  WindowOwner main{.label = "main", .generation = 1};
  WindowOwner other{.label = "other", .generation = 2};
  // Kept outside the block, because the channel is destroyed at its end and the table is then
  // asked about the same id.
  std::uint64_t id = 0;
  {
    auto channel = table->open_native(main);
    id = channel->id();
    EXPECT_EQ(table->consumer(main, id), ChannelRoute::native);
    EXPECT_TRUE(table->send_to_native(main, id, 1));
    // Another window cannot send to the channel even if it knows the id.
    EXPECT_FALSE(table->send_to_native(other, id, 1));
    EXPECT_EQ(channel->messages().try_recv(), json::Value(1));
  }
  // The table remembers the closed channel for its owner. For another window the same number is
  // simply one of its page's own channels, so the two must not be mixed up.
  EXPECT_EQ(table->consumer(main, id), ChannelRoute::closed);
  EXPECT_EQ(table->consumer(other, id), ChannelRoute::page);
  EXPECT_FALSE(table->send_to_native(main, id, 1));
}

TEST(ChannelTable, PageMessagesReachAHandlerOnlyWhenOneIsAttached) {
  auto table = std::make_shared<ChannelTable>();
  WindowOwner main{.label = "main", .generation = 1};
  auto channel = table->open_native(main);
  // Without a handler the message is refused and not kept for later: the handler attached below
  // hears 2 but never 1.
  EXPECT_FALSE(table->dispatch_message(main, channel->id(), 1));
  std::vector<json::Value> heard;
  EXPECT_TRUE(table->set_handler(main, channel->id(), [&](json::Value v) { heard.push_back(v); }));
  EXPECT_TRUE(table->dispatch_message(main, channel->id(), 2));
  EXPECT_EQ(heard, (std::vector<json::Value>{2}));
  // Closes the window's native channels while the NativeChannel object still exists; its queue
  // then has nothing to give.
  table->close_native_owner(main);
  EXPECT_EQ(table->consumer(main, channel->id()), ChannelRoute::closed);
  EXPECT_FALSE(channel->messages().try_recv());
  // A reset also forgets which channels were closed, so the id counts as a page channel again.
  table->reset();
  EXPECT_EQ(table->consumer(main, channel->id()), ChannelRoute::page);
}

// A command runtime whose command "t:stream" runs `body` on a channel made from its argument.
class PluginChannels : public ::testing::Test {
 protected:
  PluginChannels() {
    must(register_webview_commands(*h.runtime));
    // Channel::try_from needs a running command, so the channel is made in here and kept for the
    // test to use after the command has returned. A failure becomes the command's error text.
    must(h.runtime->register_sync("t:stream", [this](const json::Value& handle) -> CommandResult {
      auto channel = Channel::try_from(handle);
      if (!channel) return std::unexpected(std::string(text(channel.error())));
      kept.push_back(*channel);
      return json::Value();
    }));
    main = h.runtime->open("main", nullptr);
  }

  // The channel made from the handle inside a page command, or the command's error.
  std::expected<Channel, std::string> from_page(json::Value handle) {
    // Every call gets a new request id, and its answer is collected at once, so the first answer
    // belongs to this command.
    h.dispatch(main, ++id, "t:stream", std::move(handle));
    auto answers = h.responses();
    if (!answers.at(0).outcome) return std::unexpected(answers[0].outcome.error().message);
    return kept.back();
  }

  // The channel made from a handle that the test knows to be good.
  Channel opened(json::Value handle) {
    auto channel = from_page(std::move(handle));
    if (!channel) throw std::runtime_error(channel.error());
    return *channel;
  }

  Harness h;
  WindowOwner main;
  std::vector<Channel> kept;
  std::uint64_t id = 0;
};

TEST_F(PluginChannels, HandlesAreReadStrictly) {
  EXPECT_TRUE(from_page("__CHANNEL__:42"));
  // A plus sign is accepted, and so is the largest 64-bit number. One more than that overflows and
  // is refused below, as are a minus sign, trailing letters and a prefix in the wrong case.
  EXPECT_TRUE(from_page("__CHANNEL__:+18446744073709551615"));
  for (const auto* bad : {"__CHANNEL__:", "__CHANNEL__:+", "__CHANNEL__:-", "__CHANNEL__:-1",
                          "__CHANNEL__:18446744073709551616", "__CHANNEL__:4x", "__channel__:4"}) {
    EXPECT_EQ(from_page(bad).error(), "invalid channel handle") << bad;
  }
  EXPECT_EQ(from_page(42).error(), "invalid channel handle");
  // The handle is good, but outside a command there is no window to deliver to.
  EXPECT_EQ(Channel::try_from("__CHANNEL__:42").error(), ChannelError::delivery_unavailable);
}

TEST_F(PluginChannels, LargeMessagesAreParkedAndIndicesRunWithoutGaps) {
  auto channel = opened("__CHANNEL__:7");
  // The limit applies to the JSON text with its two quotes. This message reaches it exactly and
  // goes inline; the next is one byte longer and is parked, with only its id sent to the page.
  must(channel.emit(letters(max_inline_message - 2)));
  must(channel.emit(letters(max_inline_message - 1)));
  must(channel.emit(1));
  must(channel.close());
  // Closing again is harmless and sends no second script, which is why four scripts are expected.
  must(channel.close());
  EXPECT_EQ(channel.emit(2).error(), ChannelError::closed);

  auto scripts = h.scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_TRUE(scripts[0].starts_with(R"(window.__ravu_dispatch_channel(7,{"message":"aaa)"));
  EXPECT_TRUE(scripts[0].ends_with(R"(","index":0});)"));
  EXPECT_EQ(
      scripts[1],
      R"(window.__ravu_dispatch_channel(7,{"message":{"__ravu_channel_payload_id":1},"index":1});)");
  EXPECT_EQ(scripts[2], R"(window.__ravu_dispatch_channel(7,{"message":1,"index":2});)");
  // The close script carries 3, the number of messages sent, which is also the index that would
  // have come next. A page can tell from it whether messages are still missing.
  EXPECT_EQ(scripts[3], "window.__ravu_close_channel(7,3);");
  // The page fetches the parked message by the id from the script. The length is compared without
  // the quotes, as the answer holds the string itself.
  h.dispatch(main, 99, "__ravu:channel-payload", params("id", 1));
  auto fetched = h.responses();
  EXPECT_EQ(fetched.at(0).outcome->get_string().size(), max_inline_message - 1);
}

TEST_F(PluginChannels, ARefusedParkingTakesNoIndex) {
  auto channel = opened("__CHANNEL__:3");
  {
    // Fills the window's store so that nothing more can be parked. The block releases the lock
    // before emit needs the same store.
    auto state = h.runtime->state()->lock();
    for (int n = 0; n < 256; ++n) must(state->store_channel_payload(main, n));
  }
  EXPECT_EQ(channel.emit(letters(max_inline_message)).error(), ChannelError::payload_not_stored);
  // Gets index 0 although an emit came before it. Had the refused message used up an index, the
  // page would wait for it forever.
  must(channel.emit("small"));
  EXPECT_EQ(h.scripts(),
            (std::vector<std::string>{
                R"(window.__ravu_dispatch_channel(3,{"message":"small","index":0});)"}));

  // Once the window is gone, emit still succeeds, even for a large message, and simply sends
  // nothing.
  h.runtime->close_window("main");
  must(channel.emit(letters(max_inline_message)));
  EXPECT_TRUE(h.scripts().empty()) << "a page that is gone gets nothing";
}

TEST_F(PluginChannels, ANativeChannelGetsMessagesWithoutScripts) {
  auto native = h.runtime->state()->channels().open_native(main);
  // The handle leads to the native channel, so what is emitted lands in its queue and no script is
  // run.
  auto channel = opened(native->handle());
  must(channel.emit("hello"));
  EXPECT_EQ(native->messages().try_recv(), json::Value("hello"));
  // This window has opened a native channel, and a number that is not open is now taken as closed.
  // The window in the handle test had none, and there 42 was accepted as a page channel.
  EXPECT_EQ(from_page("__CHANNEL__:999").error(), "channel is closed");
  // Read before the channel is dropped, as the id is needed for the close command afterwards.
  auto id = native->id();
  native.reset();
  EXPECT_EQ(channel.emit("late").error(), ChannelError::closed);
  EXPECT_TRUE(h.scripts().empty());
  // The page cannot close a channel that was opened natively: it gets the same error as for a
  // channel it does not own.
  h.dispatch(main, 50, "__channel:close", params("channelId", id));
  EXPECT_EQ(Harness::text(h.responses().at(0)),
            R"({"id":50,"error":"Channel not owned by this window"})");
}

// A window's page asking for byte streams on its channels, with the transport allowed to start.
class BinaryChannels : public ::testing::Test {
 protected:
  BinaryChannels() {
    must(register_webview_commands(*h.runtime));
    main = h.runtime->open("main", nullptr);
    // Only permits the transport. It opens its port when the first endpoint is asked for.
    must(table().start({}, false));
  }

  ChannelTable& table() { return h.runtime->state()->channels(); }

  // The command's answer: its result or its error text.
  Result<json::Value> call(std::string cmd, json::Value arguments) {
    h.dispatch(main, ++id, std::move(cmd), std::move(arguments));
    // One command is sent per call, so the first answer is the right one.
    auto answer = h.responses().at(0).outcome;
    if (!answer) return fail(answer.error().message);
    return *answer;
  }

  struct Endpoint {
    std::string url;
    std::string token;
    std::string lease;
  };
  Endpoint endpoint(std::uint64_t channel) {
    auto text = must(call("__channel:binary_endpoint", params("channelId", channel)));
    // The command answers with JSON inside a string, so its text is parsed a second time. The
    // token is the second of the offered protocols.
    auto descriptor = must(json::parse(text.as_string())).as_object();
    return {std::string(descriptor.at("url").as_string()),
            std::string(descriptor.at("protocols").as_array().at(1).as_string()),
            std::string(descriptor.at("lease").as_string())};
  }

  ravu::testing::StreamClient connect(const Endpoint& endpoint) {
    // Reads the port without a check, so an endpoint must have been asked for first. The token
    // travels in the list of WebSocket protocols, next to the protocol's own name.
    return {*table().transport_port(), "/stream",
            ravu::testing::upgrade_lines("ravu.stream.v1," + endpoint.token)};
  }

  Harness h;
  WindowOwner main;
  std::uint64_t id = 0;
};

TEST_F(BinaryChannels, AnEndpointLeaseReplacesTheLastAndClosingTheChannelEndsItsStream) {
  EXPECT_FALSE(table().transport_port()) << "started on demand";
  // Asking twice for the same channel gives two leases, and the later one makes the earlier one
  // worthless.
  auto first = endpoint(5);
  auto second = endpoint(5);
  EXPECT_EQ(first.lease, "1");
  EXPECT_EQ(second.lease, "2");
  EXPECT_EQ(second.url, std::format("ws://127.0.0.1:{}/stream", *table().transport_port()));
  EXPECT_EQ(connect(first).status(), 401) << "the first lease was revoked";
  auto client = connect(second);
  ASSERT_EQ(client.status(), 101);

  // The header says that the stream holds the channel.
  EXPECT_EQ(client.next()->data,
            R"({"type":"header","status":200,"mime":"application/octet-stream","csp":null})");
  // The stream is ended by the command, not by the client, and with code 1000, the normal
  // WebSocket closure.
  must(call("__channel:close", params("channelId", 5)));
  auto messages = client.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, 1000);
  // The first close removed the channel, so the page no longer owns anything under this number.
  EXPECT_EQ(call("__channel:close", params("channelId", 5)).error().text(),
            "Channel not owned by this window");
}

TEST_F(BinaryChannels, ACancelTakesOnlyItsOwnLease) {
  auto live = endpoint(3);
  // A lease has to be a string of digits that fits 64 bits. The number 2 is refused for its type,
  // and the last value, 2 to the power of 64, for being one too large.
  for (json::Value lease : {json::Value(""), json::Value("-1"), json::Value("x"), json::Value(2),
                            json::Value("18446744073709551616")}) {
    json::Object arguments{{"channelId", 3}, {"lease", lease}};
    EXPECT_EQ(call("__channel:binary_cancel", arguments).error().text(), "Invalid endpoint lease")
        << json::write(lease);
  }
  // A well-formed lease that does not match, or one for another channel, is no error. A late
  // cancel may thus arrive after its lease has been replaced.
  must(call("__channel:binary_cancel", json::Object{{"channelId", 3}, {"lease", "99"}}));
  must(call("__channel:binary_cancel", json::Object{{"channelId", 4}, {"lease", live.lease}}));
  auto kept = live;
  // With channel and lease both right the endpoint is revoked, and connecting with its token is
  // refused.
  must(call("__channel:binary_cancel", json::Object{{"channelId", 3}, {"lease", live.lease}}));
  EXPECT_EQ(connect(kept).status(), 401);
  EXPECT_EQ(call("__channel:binary_cancel", json::Object{{"channelId", -1}, {"lease", "1"}})
                .error()
                .text(),
            "Invalid channel id");
}

TEST_F(BinaryChannels, TheChannelStreamFindsItsChannelByThePathKey) {
  // The path of a stream names this key and not the page's channel number: below, "/1" finds
  // channel 8.
  endpoint(8);  // the table's first entry: key 1
  auto frames = [&](std::string_view path) {
    auto stream = table().streams()->dispatch("channel", path);
    // Waits for the stream to end before reading, so that the loop sees all its frames. This suits
    // only streams that end by themselves, as the refused ones do.
    stream->writer().wait_until_terminal();
    std::vector<std::string> seen;
    while (auto frame = stream->writer().try_consume_frame()) {
      if (const auto* header = std::get_if<stream::Header>(&*frame)) {
        seen.push_back(std::format("header {} {}", header->status, header->content_type));
      } else if (const auto* failed = std::get_if<stream::Failed>(&*frame)) {
        seen.push_back(std::format("failed {} {}", failed->status, failed->message));
      } else {
        seen.push_back("end");
      }
      if (seen.back() == "end") break;
    }
    return seen;
  };
  EXPECT_EQ(frames("/abc"),
            (std::vector<std::string>{"header 400 text/plain",
                                      "failed 400 malformed channel id in binary stream path"}));
  EXPECT_EQ(frames("/99"), (std::vector<std::string>{"header 404 text/plain",
                                                     "failed 404 no channel under this id"}));
  // A plus sign and further path segments are accepted, so this is key 1 too. The wait for its
  // header is needed: without it the "/1" request below might take the channel first and never be
  // refused.
  auto attached = table().streams()->dispatch("channel", "/+1/extra");
  // Its header is written once it holds the channel.
  while (!attached->writer().try_consume_frame()) std::this_thread::yield();
  EXPECT_EQ(frames("/1"),
            (std::vector<std::string>{"header 409 text/plain",
                                      "failed 409 channel already has an active binary stream"}));
  // Removal goes by the owner and the page's number, 8. It ends the attached stream, and the wait
  // after it would not return otherwise.
  EXPECT_TRUE(table().remove(main, 8));
  attached->writer().wait_until_terminal();
}

TEST_F(BinaryChannels, NoTransportStartsBeforeStartOrAfterReset) {
  table().reset();
  // A second reset does no harm.
  table().reset();
  // Succeeds without starting anything, because the reset took back the permission. The missing
  // port shows up later, as an error to the page that asks for an endpoint.
  must(table().ensure_transport());
  EXPECT_FALSE(table().transport_port());
  EXPECT_EQ(call("__channel:binary_endpoint", params("channelId", 1)).error().text(),
            "Binary stream unavailable");
}

}  // namespace
}  // namespace ravu::runtime
