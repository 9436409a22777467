/*
 * Feeds byte chunks to an SseParser and compares the events it hands to a sink. Stream keeps one
 * parser and one event list across bodies, so a second call to body stands for a reconnect. The
 * table test takes a fresh Stream for each row.
 */
#include "platform/src/http/sse_parser.hpp"

#include <string>
#include <vector>

using namespace std::literals;

#include <gtest/gtest.h>

namespace platform::http {
namespace {

// Feeds the chunks and then ends the body; gives "event|data|lastEventId" for each dispatch.
struct Stream {
  SseParser parser;
  std::vector<std::string> events;

  void body(const std::vector<std::string_view>& chunks) {
    const SseParser::Sink sink = [&](const SseEvent& event) {
      events.push_back(std::string(event.type) + "|" + std::string(event.data) + "|" +
                       std::string(event.last_event_id));
      return false;
    };
    // Starts a new body but keeps the last id and the retry time, which the reconnect test relies
    // on.
    parser.reset();
    for (auto chunk : chunks) EXPECT_FALSE(parser.feed(chunk, sink));
    EXPECT_FALSE(parser.finish(sink));
  }
};

struct Case {
  std::string_view name;
  std::vector<std::string_view> chunks;
  std::vector<std::string> events;
};

TEST(SseParser, DispatchesEventsAsTheFormatDefinesThem) {
  // A blank line dispatches only if a data field came before it, even an empty one, and the type
  // is forgotten either way. One space after the colon goes, so two leave " x".
  const Case cases[] = {
      {"two data lines", {"data: a\ndata: b\n\n"}, {"message|a\nb|"}},
      {"one space is dropped",
       {"data:x\n\ndata: x\n\ndata:  x\n\n"},
       {"message|x|", "message|x|", "message| x|"}},
      {"a bare field name", {"data\n\n"}, {"message||"}},
      {"no data forgets the type", {"event: update\n\ndata: y\n\n"}, {"message|y|"}},
      {"a typed event", {"event: update\ndata: y\nid: 3\n\n"}, {"update|y|3"}},
      {"names are case-sensitive", {"Data: x\n\n"}, {}},
      {"comments change nothing", {": hi\ndata: x\n: there\n\n"}, {"message|x|"}},
      {"CR LF", {"data: x\r\n\r\n"}, {"message|x|"}},
      {"lone CR", {"data: x\r\r"}, {"message|x|"}},
      {"CR LF split across chunks", {"data: x\r", "\n\r", "\n"}, {"message|x|"}},
      {"leading byte-order mark",
       {"\xEF\xBB\xBF"
        "data: x\n\n"},
       {"message|x|"}},
      {"later byte-order marks name a field",
       {"data: x\n\xEF\xBB\xBF"
        "data: y\n\n"},
       {"message|x|"}},
      {"an unterminated event is dropped", {"data: x\n"}, {}},
      {"invalid UTF-8 is replaced", {"data: a\xFF\n\n"}, {"message|a\xEF\xBF\xBD|"}},
  };
  for (const auto& c : cases) {
    Stream run;
    run.body(c.chunks);
    EXPECT_EQ(run.events, c.events) << c.name;
  }
}

TEST(SseParser, TheIdAndRetrySurviveANewConnection) {
  Stream run;
  // The id and the retry time count once their lines end, though no blank line dispatches the
  // event.
  run.body({"id: 7\nretry: 2500\ndata: half"});
  EXPECT_TRUE(run.events.empty());
  EXPECT_EQ(run.parser.last_event_id(), "7");
  EXPECT_EQ(run.parser.retry_ms(), 2500u);

  // The dropped partial line does not leak into the next connection.
  run.body({"\n",
            "id: a\0b\nretry: 1x\nretry: -1\nretry:\nretry: 99999999999999999999\n"sv
            "data: z\n\n"sv});
  EXPECT_EQ(run.events, (std::vector<std::string>{"message|z|7"}));
  // A sign, a letter, an empty value and a number too large all leave 2500 in place, just as the
  // id with a NUL leaves 7.
  EXPECT_EQ(run.parser.retry_ms(), 2500u);

  // An id field without a value clears the id.
  run.body({"id\n\n"});
  EXPECT_EQ(run.parser.last_event_id(), "");
}

TEST(SseParser, StopsWhereTheSinkSaysSo) {
  SseParser parser;
  int calls = 0;
  // True from the first call on, so the second event in the same chunk must not reach the sink.
  const SseParser::Sink refuse = [&](const SseEvent&) { return ++calls > 0; };
  EXPECT_TRUE(parser.feed("data: 1\n\ndata: 2\n\n", refuse));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform::http
