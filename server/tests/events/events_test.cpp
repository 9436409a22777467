/*
 * Checks how mail events are written as JSON and as server-sent event frames, and how they are
 * read back. Reading tries the alternatives in order and keeps the first whose fields parse, so
 * the fields decide the type. The frame scan works on raw bytes and reports where the first
 * complete frame ends.
 */
#include "server/src/events.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::server {
namespace {

TEST(MailEvent, TheFirstAlternativeWhoseFieldsFitWins) {
  EXPECT_EQ(must(read_mail_event(R"({"kind":"invalidate","epoch":"0f","revision":"7"})")),
            MailEvent(InvalidateEvent{.epoch = "0f", .revision = "7"}));
  // The kind does not choose the alternative: text epoch and revision are enough for
  // InvalidateEvent, which keeps the given kind and drops the other fields.
  EXPECT_EQ(
      must(read_mail_event(
          R"({"kind":"sync_status","epoch":"0f","revision":"7","available":true,"accounts":[]})")),
      MailEvent(InvalidateEvent{.kind = "sync_status", .epoch = "0f", .revision = "7"}));
  auto sync = must(read_mail_event(R"({"kind":"sync_status","available":false,"accounts":[]})"));
  EXPECT_EQ(sync, MailEvent(SyncSnapshot{}));
  // A numeric revision does not fit the text field, and no other alternative takes these fields.
  EXPECT_EQ(must_fail(read_mail_event(R"({"kind":"invalidate","epoch":"0f","revision":7})")).full(),
            "data did not match any variant of untagged enum MailEvent");
}

TEST(MailEvent, InvalidationsCarryTheRevisionAsText) {
  auto event = InvalidateEvent::from({.bucket_id = "b", .epoch = "0f", .revision = "42"});
  EXPECT_EQ(write_mail_event(event), R"({"kind":"invalidate","epoch":"0f","revision":"42"})");
  EXPECT_EQ(mail_event_frame(event),
            "data: {\"kind\":\"invalidate\",\"epoch\":\"0f\",\"revision\":\"42\"}\n\n");
  EXPECT_EQ(arrival_frame(Arrival{Arrival::Mail{{"a1"}}}),
            "event: arrival\ndata: {\"kind\":\"mail\",\"ids\":[\"a1\"]}\n\n");
}

TEST(SseFrameEnd, FindsTheEarliestTerminator) {
  using End = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Case {
    std::string_view bytes;
    // Offset and length of the terminator: in "a\n\nb\r\n\r\n" the one at 1 wins over the longer
    // one at 4. Half a terminator, or mixed endings as in "\n\r\n", gives nullopt.
    End end;
  };
  for (const auto& [bytes, end] : {
           Case{"abcdefg\n\n", End({7, 2})},
           Case{"abcdefg\r\n\r\n", End({7, 4})},
           Case{"a\n\nb\r\n\r\n", End({1, 2})},
           Case{"a\r\rb\n\n", End({1, 2})},
           Case{"\r\n\n", End({1, 2})},
           Case{"\r\n\r\n", End({0, 4})},
           Case{"x\r\n\r", std::nullopt},
           Case{"abcdefg\n\r\n", std::nullopt},
           Case{"", std::nullopt},
           Case{"\n", std::nullopt},
       }) {
    EXPECT_EQ(sse_frame_end(bytes), end) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace zarno::server
