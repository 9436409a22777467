/*
 * Feeds JSON frames to decode and checks which kind of message each becomes. A frame's "type"
 * separates link states from events, and an event carries its payload as JSON text inside the
 * "data" string, so that payload is parsed in a second step. Frames that cannot be read come back
 * as errors with a common prefix.
 */
#include "src/engine/events.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::events {
namespace {

StreamMessage decoded(std::string_view frame) { return must(decode(must(json::parse(frame)))); }

// The frame itself must be valid JSON, so the error text returned is decode's own.
std::string failure(std::string_view frame) {
  return must_fail(decode(must(json::parse(frame)))).text();
}

TEST(Events, LinkFramesBecomeLinkStates) {
  EXPECT_EQ(std::get<Link>(decoded(R"({"type":"open"})")), Link::open);
  EXPECT_EQ(std::get<Link>(decoded(R"({"type":"reconnecting","attempt":2,"delayMs":500})")),
            Link::reconnecting);
  EXPECT_EQ(std::get<Link>(decoded(R"({"type":"closed"})")), Link::closed);
}

TEST(Events, EventsWithoutTheApprovalNameAreMailEvents) {
  const auto invalidate = decoded(
      R"({"type":"event","data":"{\"kind\":\"invalidate\",\"epoch\":\"e\",\"revision\":\"4\"}"})");
  EXPECT_EQ(std::get<server::InvalidateEvent>(std::get<server::MailEvent>(invalidate)).revision,
            "4");
  // The name "message" is treated like no name at all; the payload's "kind" then picks the mail
  // event.
  const auto status = decoded(
      R"({"type":"event","event":"message","data":"{\"kind\":\"sync_status\",\"available\":true,\"accounts\":[]}"})");
  EXPECT_TRUE(std::get<server::SyncSnapshot>(std::get<server::MailEvent>(status)).available);
  const auto approval = decoded(
      R"({"type":"event","event":"approval","data":"{\"id\":7,\"client\":\"c1\",\"assistant\":\"Ann\",\"label\":\"Send\",\"summary\":\"to bo\",\"created\":5,\"outcome\":\"held\",\"can_undo\":false}"})");
  const auto& activity = std::get<Approval>(approval).activity;
  EXPECT_EQ(activity.id, 7);
  EXPECT_EQ(activity.assistant, "Ann");
  EXPECT_EQ(activity.outcome, "held");
}

TEST(Events, FramesThatDoNotReadFailWithTheirReason) {
  // In order: an approval without data, an unknown type, a payload without a kind, an array where
  // an object belongs, and a text id where a number is needed.
  for (auto frame :
       {R"({"type":"event","event":"approval"})", R"({"type":"later"})",
        R"({"type":"event","data":"{}"})", R"({"type":"event","data":"[1]","event":"approval"})",
        R"({"type":"event","event":"approval","data":"{\"id\":\"a1\"}"})"}) {
    EXPECT_TRUE(failure(frame).starts_with("invalid event stream frame: ")) << frame;
  }
  EXPECT_NE(failure(R"({"type":"later"})").find("later"), std::string::npos);
}

TEST(Events, TheStreamPathCarriesTheFlags) {
  EXPECT_EQ(stream_path(false), "/events?sync=1");
  EXPECT_EQ(stream_path(true), "/events?sync=1&approvals=1");
}

}  // namespace
}  // namespace zarno::events
