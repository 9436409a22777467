/*
 * Drives the draft routes over HTTP: saving, listing, deleting and fetching attachment content. A
 * save replaces the draft as a whole, except that an attachment sent without content keeps the
 * bytes already stored under its id. Content is addressed by epoch and version, so tests read the
 * epoch from the bucket before building such paths. Some tests also alter the tables directly to
 * force equal times or a store failure.
 */
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/base64.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/tests/api_send/send_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

using server::testing::run_sql;

class Drafts : public ::testing::Test {
 protected:
  // The id goes into the path unchanged, so a caller must pass one that needs no encoding. The
  // content type is a parameter so that a test can send a wrong one.
  Answer put(std::string_view id, std::string body, std::string content_type = "application/json") {
    return copy_.call(
        {"PUT", std::format("/drafts/{}", id), std::move(body), std::move(content_type)});
  }
  Answer get(std::string path) { return copy_.call({"GET", std::move(path), {}}); }

  // copy_ uses the folder and the runtime, so it is declared after both and destroyed before them.
  TempDir dir_;
  async::Runtime runtime_{{.name = "drafts", .threads = 2}};
  ServedCopy copy_{runtime_, dir_ / "zarno.db", nullptr, false};
};

constexpr std::string_view kWithAttachment =
    R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans","body_html":"<p>Hi</p>",
        "attachments":[{"id":"a1","filename":"notes.txt","content_type":"text/plain","size":1,
                        "content":"aGVsbG8="}]})";

TEST_F(Drafts, ASaveReplacesTheWholeDraftKeepingItsCreationAndUnsentContent) {
  auto first = put("d1", std::string(kWithAttachment));
  ASSERT_EQ(first.status, 200) << first.body;
  // The size sent, 1, is ignored. The content is eight base64 characters with one pad, so 8 / 4 *
  // 3 - 1 = 5 bytes.
  EXPECT_EQ(first.json().at("attachments").at(0).at("size"), 5) << "size is the decoded length";

  // This save names a1 again without content, so its bytes must stay and the size of 0 must not
  // count, while the recipient is replaced.
  auto again = put("d1", R"({"from":"me@example.org","to":"bob@example.org","subject":"Plans 2",
      "body_html":"","attachments":[{"id":"a1","filename":"n.txt","content_type":"text/plain",
      "size":0}]})");
  ASSERT_EQ(again.status, 200) << again.body;
  auto draft = get("/drafts/d1").json();
  EXPECT_EQ(draft.at("created_at"), first.json().at("created_at"));
  EXPECT_EQ(draft.at("to"), "bob@example.org");
  // An unsent body_text reads back as null, whereas an unsent cc has no key at all.
  EXPECT_EQ(draft.at("body_text"), nullptr);
  EXPECT_FALSE(draft.as_object().contains("cc"));
  EXPECT_EQ(draft.at("attachments").at(0).at("size"), 5) << "content kept without `content`";

  // The version is still 1 after two saves, because the second one brought no new content.
  auto content = get("/drafts/d1/attachments/a1?epoch=" + must(copy_.open().replica_state()).epoch +
                     "&version=1");
  EXPECT_EQ(content.status, 200) << content.body;
  EXPECT_EQ(content.json().at("content"), "aGVsbG8=");

  // Leaving out the attachments list removes the stored attachments; only an entry that names an
  // id keeps its content.
  put("d1", R"({"from":"me@example.org","to":"x","subject":"s","body_html":""})");
  EXPECT_FALSE(get("/drafts/d1").json().as_object().contains("attachments"));
}

TEST_F(Drafts, ListsNewestFirstAndAnswersUnknownDraftsAndDeletes) {
  EXPECT_EQ(get("/drafts").body, "[]");
  EXPECT_EQ(put("b", R"({"from":"f","to":"t","subject":"s","body_html":""})").status, 200);
  EXPECT_EQ(put("a", R"({"from":"f","to":"t","subject":"s","body_html":""})").status, 200);
  auto bucket = copy_.open();
  // Gives both drafts the same time, so only the id decides: a comes before b although it was
  // saved second.
  run_sql(bucket, "UPDATE drafts SET updated_at = '2026-01-01T00:00:00.000Z'");
  auto listed = get("/drafts").json().as_array();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("id"), "a") << "equal times go by id";

  auto unknown = get("/drafts/n%20o");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.error(), R"(unknown draft "n o")");

  EXPECT_EQ(copy_.call({"DELETE", "/drafts/a", {}}).body, R"({"ok":true})");
  // Deleting a draft that is already gone gives the same answer, so a client can repeat a delete
  // whose reply it lost.
  EXPECT_EQ(copy_.call({"DELETE", "/drafts/a", {}}).body, R"({"ok":true})");
  EXPECT_EQ(get("/drafts").json().as_array().size(), 1u);
}

TEST_F(Drafts, RefusedSavesAnswer400AndStoreNothing) {
  struct Case {
    std::string body;
    std::string content_type;
    std::string error;
  };
  // Each case breaks one rule: content type, required field, JSON syntax, unique attachment ids,
  // valid base64, and content for an attachment with none stored.
  const Case cases[] = {
      {R"({"from":"f","to":"t","subject":"s","body_html":""})", "text/plain",
       "Expected request with `Content-Type: application/json`"},
      {R"({"from":"f","to":"t","subject":"s"})", "application/json",
       "Failed to deserialize the JSON body into the target type"},
      {"{", "application/json", "Failed to parse the request body as JSON"},
      {R"({"from":"f","to":"t","subject":"s","body_html":"","attachments":[
          {"id":"x","filename":"a","content_type":"t","size":0,"content":"aGk="},
          {"id":"x","filename":"b","content_type":"t","size":0,"content":"aGk="}]})",
       "application/json", R"(duplicate attachment id "x")"},
      {R"({"from":"f","to":"t","subject":"s","body_html":"","attachments":[
          {"id":"x","filename":"a","content_type":"t","size":0,"content":"!!"}]})",
       "application/json", R"(attachment "x" has invalid base64)"},
      {R"({"from":"f","to":"t","subject":"s","body_html":"","attachments":[
          {"id":"x","filename":"a","content_type":"t","size":0}]})",
       "application/json", R"(attachment "x" requires content)"},
  };
  for (const auto& [body, content_type, error] : cases) {
    auto answer = put("d", body, content_type);
    EXPECT_EQ(answer.status, 400) << body;
    // Only the start is compared, which leaves room for further detail after the fixed words.
    EXPECT_TRUE(answer.error().starts_with(error)) << answer.body;
  }
  // All cases save under the same id, so an empty list shows that no refused save left a draft
  // behind.
  EXPECT_EQ(get("/drafts").body, "[]");
}

TEST_F(Drafts, AStoreFailureWhileComputingTheSaveIsTheServersFault) {
  auto bucket = copy_.open();
  // An attachment without content has to be looked up among the stored ones. With the table gone
  // that lookup itself fails, so the body that earns a 400 above must give a 500 here.
  run_sql(bucket, "DROP TABLE draft_attachments");
  auto answer = put("d", R"({"from":"f","to":"t","subject":"s","body_html":"","attachments":[
      {"id":"x","filename":"a","content_type":"t","size":0}]})");
  EXPECT_EQ(answer.status, 500) << answer.body;
  EXPECT_EQ(answer.error(), "no such table: draft_attachments");
}

TEST_F(Drafts, FiveMebibytesOfAttachmentPass) {
  // 5 << 20 is 5,242,880 bytes, which base64 turns into 6,990,508 characters. The route must
  // therefore accept a request body of nearly 7 million bytes.
  const auto content = base64::encode(std::string(5 << 20, 'z'));
  // Doubled braces are literal ones for std::format; the single {} takes the content.
  auto answer = put("big", std::format(R"({{"from":"f","to":"t","subject":"s","body_html":"",
      "attachments":[{{"id":"a","filename":"big.bin","content_type":"application/octet-stream",
      "size":0,"content":"{}"}}]}})",
                                       content));
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 200);
  EXPECT_EQ(answer.json().at("attachments").at(0).at("size"), 5 << 20);
}

TEST_F(Drafts, AttachmentContentFollowsTheEpochAndTheVersion) {
  ASSERT_EQ(put("d1", std::string(kWithAttachment)).status, 200);
  const auto epoch = must(copy_.open().replica_state()).epoch;
  struct Case {
    std::string path;
    int status;
    std::string code;
  };
  // The first case is wrong in draft, attachment and epoch at once and must report the epoch, so
  // that check comes first. Version 01 does not pass for 1, and a path without an epoch is a bad
  // request.
  const Case cases[] = {
      {"/drafts/none/attachments/none?epoch=other&version=1", 409, "epoch_changed"},
      {std::format("/drafts/d1/attachments/a1?epoch={}&version=01", epoch), 409, "changed"},
      {std::format("/drafts/d1/attachments/zz?epoch={}&version=1", epoch), 404, ""},
      {"/drafts/d1/attachments/a1?version=1", 400, ""},
  };
  for (const auto& [path, status, code] : cases) {
    auto answer = get(path);
    EXPECT_EQ(answer.status, status) << path << " " << answer.body;
    // An empty code marks a case where only the status is checked.
    if (!code.empty()) EXPECT_EQ(answer.json().at("code").as_string(), code) << path;
  }
  EXPECT_EQ(get(std::format("/drafts/d1/attachments/zz?epoch={}&version=1", epoch)).error(),
            R"(unknown draft attachment "zz")");

  // New content under the same id moves a1 from version 1 to 2, so the old path answers 409
  // instead of returning different bytes.
  put("d1", R"({"from":"f","to":"t","subject":"s","body_html":"","attachments":[{"id":"a1",
      "filename":"n","content_type":"t","size":0,"content":"Ynll"}]})");
  EXPECT_EQ(get(std::format("/drafts/d1/attachments/a1?epoch={}&version=1", epoch)).status, 409);
  EXPECT_EQ(get(std::format("/drafts/d1/attachments/a1?epoch={}&version=2", epoch)).status, 200);
}

}  // namespace
}  // namespace zarno::server::api::testing
