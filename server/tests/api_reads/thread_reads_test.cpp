/*
 * Checks the conversation and message detail routes over HTTP, and then the JSON reader of their
 * replies on its own. The fixture stores two messages in t1 and one in t2, and tests change that
 * state through the bucket before asking the server. Replies are read both as typed records and as
 * raw JSON, since only the raw form tells a null from a missing key.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/read_records.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::received;
using testing::ServedWorkspace;

// kOddPath is kOddId percent-encoded by hand: / is %2F, % is %25, + is %2B and @ is %40. The two
// must change together, because get() sends the path as it is and a bare slash would split the id
// into two segments.
constexpr std::string_view kOddId = "a/b%c+d@example.org";
constexpr std::string_view kOddPath = "a%2Fb%25c%2Bd%40example.org";

// Leaves the filename and content id unset, so replies have absent values to show.
Attachment attachment(std::string part_id) {
  return {.part_id = std::move(part_id),
          .content_type = "text/plain",
          .size = 3,
          .disposition = "attachment"};
}

class ThreadReads : public ::testing::Test {
 protected:
  ThreadReads() {
    auto odd = received(std::string(kOddId), "t1", 200);
    // The part ids are stored out of order on purpose, so that the order in the reply must come
    // from sorting.
    odd.attachments = {attachment("2"), attachment("10"), attachment("1")};
    odd.attachments[0].filename = "notes.txt";
    odd.cc_addrs = {"cc@example.org"};
    // Gives the message detail test a placement tag that has to be filtered out.
    odd.tags.push_back("landing:rule:x");
    auto undated = received("undated@example.org", "t1", std::nullopt);
    undated.to_addrs.clear();
    served_.store({odd, undated, received("other@example.org", "t2", 100)});
  }

  ServedWorkspace served_;
};

TEST_F(ThreadReads, ConversationOfAnIdWithReservedCharactersReadsOldestFirst) {
  const auto answer = served_.get(std::format("/threads/{}", kOddPath));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/threads/{message_id}", answer), "valid");
  const auto thread = must(json::read<ThreadResponse>(answer.body));
  EXPECT_EQ(thread.thread, "t1");
  ASSERT_EQ(thread.messages.size(), 2);
  // A message without a date sorts ahead of the one dated 200, although it was stored after it.
  EXPECT_EQ(thread.messages[0].message_id, "undated@example.org");
  EXPECT_EQ(thread.messages[0].date, std::nullopt);
  EXPECT_TRUE(thread.messages[0].to.empty());
  EXPECT_EQ(thread.messages[1].message_id, kOddId);
  std::vector<std::string> parts;
  for (const auto& entry : thread.messages[1].attachments) parts.push_back(entry.part_id);
  // Parts are ordered by number: sorted as text, "10" would come before "2".
  EXPECT_EQ(parts, (std::vector<std::string>{"1", "2", "10"}));
  // Absent values are written as null, and an unpinned conversation has no "pinned" key.
  const auto written = answer.json();
  const auto& object = written.as_object();
  for (std::string_view key : {"name", "note", "state", "until"}) {
    ASSERT_TRUE(object.contains(key)) << key;
    EXPECT_TRUE(object.at(key).is_null()) << key;
  }
  EXPECT_FALSE(object.contains("pinned"));
  const auto& entry = object.at("messages").as_array()[1].as_object().at("attachments");
  // Index 1 is part "2" after sorting, which has a filename but no content id.
  EXPECT_TRUE(entry.as_array()[1].as_object().at("content_id").is_null());
}

TEST_F(ThreadReads, PinnedConversationSaysSo) {
  auto pinned = received("pinned@example.org", "t3", 300);
  // The pin is stored as a tag on a message, but the reply reports it for the whole conversation.
  pinned.tags.push_back("is:pinned");
  served_.store({pinned});
  const auto answer = served_.get("/threads/pinned%40example.org");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(answer.json().as_object().at("pinned").as_bool());
}

TEST_F(ThreadReads, MessageDetailLeavesPlacementTagsAndThePinOut) {
  {
    // The inner block closes this bucket before the request is sent.
    auto bucket = served_.open();
    must(bucket.set_thread_name("t1", "Plans"));
    must(bucket.set_note_if_version("t1", "call back", std::nullopt));
  }
  const auto answer = served_.get(std::format("/messages/{}", kOddPath));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(served_.validate("/messages/{message_id}", answer), "valid");
  const auto detail = must(json::read<MessageDetailResponse>(answer.body));
  EXPECT_EQ(detail.message_id, kOddId);
  EXPECT_EQ(detail.account, "a");
  EXPECT_EQ(detail.cc, (std::vector<std::string>{"cc@example.org"}));
  EXPECT_EQ(detail.thread, "t1");
  EXPECT_EQ(detail.thread_name, "Plans");
  EXPECT_EQ(detail.thread_note, "call back");
  // The stored message carries landing:rule:x, so an unfiltered list fails here, while the check
  // on dir:received below shows that other tags survive.
  EXPECT_TRUE(std::ranges::none_of(detail.tags, [](const std::string& tag) {
    return tag.starts_with("landing:") || tag == "is:pinned";
  }));
  EXPECT_TRUE(std::ranges::contains(detail.tags, "dir:received"));
  EXPECT_EQ(detail.attachments.size(), 3);
}

TEST_F(ThreadReads, ClearedBodiesReadAsUnavailableOnBothRoutes) {
  // Clearing takes the body text but keeps the message, so both routes still find it and must say
  // the body is unavailable.
  must(served_.open().clear_retained_bodies());
  const auto detail =
      must(json::read<MessageDetailResponse>(served_.get("/messages/other%40example.org").body));
  EXPECT_FALSE(detail.body_available);
  EXPECT_EQ(detail.body_text, std::nullopt);
  const auto thread =
      must(json::read<ThreadResponse>(served_.get("/threads/other%40example.org").body));
  EXPECT_FALSE(thread.messages.at(0).body_available);
  EXPECT_EQ(thread.messages.at(0).body_text, std::nullopt);
}

TEST_F(ThreadReads, UnknownOrUnthreadedMessagesAreRefused) {
  // The message row stays and only its thread is removed, which makes this a different case from
  // an id that was never stored.
  must(served_.open().connection().run(
      "UPDATE messages SET thread = NULL WHERE message_id = 'other@example.org'"));
  for (std::string_view route : {"/threads/", "/messages/"}) {
    // The path decodes to an id ending in a backslash with a quote inside it; the error must show
    // both escaped.
    const auto unknown = served_.get(std::format("{}no%22such%5C", route));
    EXPECT_EQ(unknown.status, 404) << route;
    EXPECT_EQ(unknown.json().as_object().at("error").as_string(),
              R"(unknown message_id "no\"such\\")");
    const auto unthreaded = served_.get(std::format("{}other%40example.org", route));
    // The message exists, so the answer is a server error about its stored state, not a 404.
    EXPECT_EQ(unthreaded.status, 500) << route;
    EXPECT_EQ(unthreaded.json().as_object().at("error").as_string(),
              R"(message "other@example.org" has no resolved thread)");
  }
}

TEST(ThreadResponseReader, ReadsTheShortFormAndRefusesMalformedOnes) {
  // The unknown key x is ignored, and the fields left out keep their defaults.
  const auto minimal = must(json::read<ThreadResponse>(R"({"thread":"t","messages":[],"x":1})"));
  EXPECT_EQ(minimal, (ThreadResponse{.thread = "t"}));
  EXPECT_NE(must_fail(json::read<ThreadResponse>(R"({"messages":[]})")).text().find("thread"),
            std::string::npos);
  // pinned may be missing but not null, matching the writer, which leaves the key out for an
  // unpinned conversation.
  must_fail(json::read<ThreadResponse>(R"({"thread":"t","pinned":null,"messages":[]})"));
  must_fail(json::read<ThreadResponse>(R"("t")"));
  // A record can also be read from an array, by position. The two nulls stand for the absent
  // filename and content id, so the result equals the object form that omits them.
  const auto entry =
      must(json::read<AttachmentResponse>(R"(["2",null,"text/plain",3,"inline",null])"));
  EXPECT_EQ(entry,
            must(json::read<AttachmentResponse>(
                R"({"part_id":"2","content_type":"text/plain","size":3,"disposition":"inline"})")));
  // size is missing here, and unlike the filename it is required.
  must_fail(json::read<AttachmentResponse>(
      R"({"part_id":"2","content_type":"text/plain","disposition":"inline"})"));
}

}  // namespace
}  // namespace zarno::server::api
