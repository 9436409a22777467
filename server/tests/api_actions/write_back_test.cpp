/*
 * Checks the routes that act on a message at the provider: read, trash and delete. Without a
 * commit in the body a request answers with a plan and changes nothing; with it, the same request
 * queues a provider write and updates the copy. The tests compare the plan's text with the rows in
 * provider_writes, and cover bodies that cannot be read, messages without a provider handle and
 * deletes outside the Trash.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/commit_records.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::message;
using testing::texts;

constexpr std::string_view kCommit = R"({"commit": true})";

class MessageActions : public ::testing::Test {
 protected:
  // In t1, m1 lies in the inbox with a handle, m2 has no handle and m3 is already in the Trash, by
  // its replaced tags. "lone" is the whole of t2 and has no handle.
  MessageActions() {
    auto bucket = copy_.open();
    auto trashed = message("m3", "t1", 3);
    trashed.tags = {"thread:t1", "dir:received", "account:a", "folder:Trash", "role:trash"};
    testing::store(bucket, {message("m1", "t1", 1), message("m2", "t1", 2, false), trashed,
                            message("lone", "t2", 4, false)});
  }

  std::vector<std::string> writes() {
    auto bucket = copy_.open();
    return texts(bucket, "SELECT kind || ' ' || message_id FROM provider_writes ORDER BY id");
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "message-actions", .threads = 2}};
  testing::ServedCopy copy_{runtime_, testing::bucket_file(dir_, "copy")};
};

TEST_F(MessageActions, ReadPlansWithoutCommitAndQueuesTheWriteWithIt) {
  const auto plan = copy_.post("/messages/m1/read");
  ASSERT_EQ(plan.status, 200) << plan.body;
  EXPECT_EQ(copy_.validate("post", "/messages/{message_id}/read", plan), "valid");
  EXPECT_EQ(
      must(json::read<WriteBackResponse>(plan.body)),
      (WriteBackResponse{
          false,
          R"(would MARK READ: message "m1" (account a, mailbox "INBOX", UID 1, UIDVALIDITY 7))"}));
  EXPECT_TRUE(writes().empty());

  const auto done = copy_.post("/messages/m1/read", std::string(kCommit));
  ASSERT_EQ(done.status, 200) << done.body;
  // The reply has the same wording as the plan, with "would" turned into "committed", so both name
  // the same message and mailbox.
  EXPECT_EQ(
      must(json::read<WriteBackResponse>(done.body)).plan,
      R"(committed MARK READ: message "m1" (account a, mailbox "INBOX", UID 1, UIDVALIDITY 7))");
  EXPECT_EQ(writes(), (std::vector<std::string>{"mark_read m1"}));
  auto bucket = copy_.open();
  EXPECT_EQ(texts(bucket, "SELECT message_id FROM seen"), (std::vector<std::string>{"m1"}));
}

TEST_F(MessageActions, BodiesThatAreNotACommitRequestAreRefused) {
  struct Case {
    std::string body;
    std::string_view content_type;
    int status;
    std::string_view starts;
  };
  // The first three bodies are refused for the content type, the syntax and the type of a member,
  // in that order. The last two are accepted: unknown members are ignored, an empty array counts
  // as no commit, and a JSON suffix or a charset in the content type does no harm. Their empty
  // prefix is not compared.
  for (const auto& [body, type, status, starts] : std::vector<Case>{
           {std::string(kCommit), "text/plain", 400, "Expected request with `Content-Type"},
           {"", "application/json", 400, "Failed to parse the request body as JSON"},
           {R"({"commit": "yes"})", "application/json", 400, "Failed to deserialize"},
           {R"({"commit": false, "other": 1})", "application/vnd.x+json", 200, ""},
           {"[]", "application/json; charset=utf-8", 200, ""}}) {
    const auto answer = copy_.send("POST", "/messages/m1/read", body, type);
    EXPECT_EQ(answer.status, status) << body;
    if (status != 200) EXPECT_TRUE(answer.error().starts_with(starts)) << answer.error();
  }
  // The two accepted bodies ask for no commit, so they too must leave the queue empty.
  EXPECT_TRUE(writes().empty());
}

TEST_F(MessageActions, TrashMovesTheConversationPassingOverMessagesWithoutAHandle) {
  // The addressed message has no handle: the plan names the first one that has.
  const auto done = copy_.post("/messages/m2/trash", std::string(kCommit));
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(
      must(json::read<WriteBackResponse>(done.body)).plan,
      R"(committed MOVE to Trash: message "m1" (account a, mailbox "INBOX", UID 1, UIDVALIDITY 7))");
  // Three messages give one write: m2 has no handle and m3 is in the Trash already.
  EXPECT_EQ(writes(), (std::vector<std::string>{"trash m1"}));
}

TEST_F(MessageActions, TrashOfAConversationWithoutAnyHandleChangesNothing) {
  // The first round sends no body and the second a commit. Both get 404, so even a plan needs a
  // message with a handle.
  for (const auto& body : {std::optional<std::string>(), std::optional<std::string>(kCommit)}) {
    const auto refused = copy_.post("/messages/lone/trash", body);
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.error(),
              R"(message "lone" has no stored provider handle; re-pull to refresh)");
  }
  const auto unknown = copy_.post("/messages/nobody/trash", std::string(kCommit));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.error(), R"(unknown message_id "nobody")");
  EXPECT_TRUE(writes().empty());
}

TEST_F(MessageActions, DeleteTakesOnlyWhatLiesInTrash) {
  // Sent without a commit, and still refused: the place of the message is checked before a plan is
  // given.
  const auto outside = copy_.post("/messages/m1/delete");
  EXPECT_EQ(outside.status, 409);
  EXPECT_EQ(outside.json().as_object().at("code").as_string(), "not_in_trash");

  const auto done = copy_.post("/messages/m3/delete", std::string(kCommit));
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(writes(), (std::vector<std::string>{"delete m3"}));
  auto bucket = copy_.open();
  // The row for m3 leaves the copy at once, while its delete still waits in the queue for the
  // provider.
  EXPECT_EQ(texts(bucket, "SELECT message_id FROM messages ORDER BY 1"),
            (std::vector<std::string>{"lone", "m1", "m2"}));
}

}  // namespace
}  // namespace zarno::server::api
