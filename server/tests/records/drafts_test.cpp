/*
 * Exercises the drafts kept in a bucket: saving and reading them back, sizing and versioning
 * attachment content, listing, JSON forms, and putting back content that is absent from a row.
 * Saving takes two steps: draft_update checks the request, combines it with what is already stored
 * and returns a DraftSnapshot, and save_draft writes that snapshot. A snapshot holds the
 * attachment metadata and the base64 contents as parallel lists, which must have equal lengths.
 * Several tests read draft_attachments directly to see position, size and version.
 */
#include "server/src/bucket/drafts.hpp"

#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::DraftAttachmentInput;
using bucket::DraftSnapshot;

// The declared size of 999 fits none of the contents used here, so a stored 5 or 3 proves that the
// size was computed. An absent content asks to keep what is stored under that id.
DraftAttachmentInput input(std::string id, std::optional<std::string> content) {
  return {std::move(id), "file.txt", "text/plain", 999, std::move(content)};
}

class Drafts : public testing::RecordsTest {
 protected:
  // Returns the snapshot without passing it to save_draft, so a test can inspect or alter it
  // first.
  DraftSnapshot update(std::string_view id, std::vector<DraftAttachmentInput> inputs) {
    return must(bucket_.draft_update(id, "me@example.org", "a@example.org, b@example.org",
                                     "Subject", "<p>Hi</p>", std::nullopt, std::nullopt, inputs, "",
                                     ""));
  }
  DraftSnapshot save(std::string_view id, std::vector<DraftAttachmentInput> inputs) {
    auto snapshot = update(id, std::move(inputs));
    must(bucket_.save_draft(snapshot));
    return snapshot;
  }
  // Each attachment as "id position size version content".
  std::vector<std::string> attachment_rows() {
    // The draft id is not part of the text, so the rows are only unambiguous while one draft has
    // attachments. ifnull keeps a row without content from turning into NULL as a whole.
    return rows(
        "SELECT id || ' ' || position || ' ' || size || ' ' || content_version || ' ' || "
        "ifnull(content, 'null') FROM draft_attachments ORDER BY draft_id, position");
  }
};

TEST_F(Drafts, SavingAgainKeepsTheCreationTimeAndTheStoredRecordReadsBack) {
  // The size follows from the base64 text: 8 characters make 6 bytes, less one for the single "=",
  // which gives 5.
  auto first = save("d1", {input("a1", "aGVsbG8=")});
  EXPECT_EQ(first.draft.created_at, first.draft.updated_at);
  EXPECT_EQ(first.draft.attachments.at(0).size, 5u);
  EXPECT_EQ(must(bucket_.draft("d1")), first.draft);

  // Moving the creation time into the past makes the comparison below strict; two quick saves
  // could otherwise carry the same time.
  must(bucket_.connection().run("UPDATE drafts SET created_at = '2020-01-01T00:00:00.000Z'"));
  auto second = save("d1", {input("a1", std::nullopt)});
  EXPECT_EQ(second.draft.created_at, "2020-01-01T00:00:00.000Z");
  EXPECT_GT(second.draft.updated_at, second.draft.created_at);
  // An unknown id is a successful result holding nothing, not an error.
  EXPECT_EQ(must(bucket_.draft("missing")), std::nullopt);
}

TEST_F(Drafts, AContentVersionCountsOnlyChangesOfTheContent) {
  save("d1", {input("a1", "aGVsbG8="), input("a2", "d29ybGQ=")});
  EXPECT_EQ(attachment_rows(),
            (std::vector<std::string>{"a1 0 5 1 aGVsbG8=", "a2 1 5 1 d29ybGQ="}));

  // Omitted content is reused, the same text changes nothing, another text counts once, and
  // the new order is kept.
  save("d1", {input("a2", "d29ybGQ="), input("a1", std::nullopt)});
  EXPECT_EQ(attachment_rows(),
            (std::vector<std::string>{"a2 0 5 1 d29ybGQ=", "a1 1 5 1 aGVsbG8="}));
  // Only a2 has new text, so its version goes from 1 to 2 and its size to 3 (4 characters, no
  // padding), while a1 stays at version 1.
  save("d1", {input("a2", "YWJj"), input("a1", std::nullopt)});
  EXPECT_EQ(attachment_rows(), (std::vector<std::string>{"a2 0 3 2 YWJj", "a1 1 5 1 aGVsbG8="}));

  // Leaving an attachment out of the list deletes it, unlike listing it without content.
  save("d1", {});
  EXPECT_TRUE(attachment_rows().empty());
}

TEST_F(Drafts, ContentIsDecodedLenientlyAndTheSizeComesFromTheBytes) {
  // Whitespace is skipped and padding may be missing: the first text has 15 base64 characters, so
  // three full groups give 9 bytes and the last three characters 2 more, 11 in all. The second has
  // 2 characters, which give 1 byte. The content itself is kept as sent, line break included.
  auto snapshot = update("d1", {input("a1", "aGVs\r\nbG8 gd29y\tbGQ"), input("a2", "YQ")});
  EXPECT_EQ(snapshot.draft.attachments.at(0).size, 11u);
  EXPECT_EQ(snapshot.draft.attachments.at(1).size, 1u);
  EXPECT_EQ(snapshot.contents.at(0), "aGVs\r\nbG8 gd29y\tbGQ");
}

TEST_F(Drafts, ABadSaveRequestFailsBeforeAnythingIsWritten) {
  struct Case {
    std::vector<DraftAttachmentInput> inputs;
    std::string_view error;
  };
  // "-" and "_" belong to the URL-safe base64 alphabet, which is not accepted here. "new" fails
  // because no stored content exists that could be reused.
  for (const auto& [inputs, error] : {
           Case{{input("a1", "YQ=="), input("a1", "YQ==")}, R"(duplicate attachment id "a1")"},
           Case{{input("a1", "a-b_")}, R"(attachment "a1" has invalid base64)"},
           Case{{input("new", std::nullopt)}, R"(attachment "new" requires content)"},
       }) {
    EXPECT_EQ(must_fail(bucket_.draft_update("d1", "f", "t", "s", "b", std::nullopt, std::nullopt,
                                             inputs, "", ""))
                  .text(),
              error);
  }
}

TEST_F(Drafts, ThePositionalFormHoldsEveryFieldUpToTheEmptyLists) {
  // Nine of the twelve fields are given, up to updated_at; the rest fall back to empty.
  auto draft = must(json::read<bucket::Draft>(
      R"(["d","f","t","s","<p>x</p>",null,null,"2021-01-01T00:00:00.000Z",)"
      R"("2021-01-02T00:00:00.000Z"])"));
  EXPECT_EQ(draft.updated_at, "2021-01-02T00:00:00.000Z");
  EXPECT_TRUE(draft.attachments.empty());
  // Column 28 is the closing bracket, the point where the array proves too short.
  EXPECT_EQ(must_fail(json::read<bucket::Draft>(R"(["d","f","t","s","<p>x</p>"])")).text(),
            "invalid length 6, expected struct Draft with 12 elements at line 1 column 28");
}

TEST_F(Drafts, TheListIsNewestFirstWithEqualTimesById) {
  // a and b end up with equal times and were saved as b, a, so the expected a, b can't come from
  // insertion order. c is the oldest and goes last.
  for (const char* id : {"b", "a", "c"}) save(id, {});
  must(bucket_.connection().run(
      "UPDATE drafts SET updated_at = CASE id WHEN 'c' THEN '2020-01-01T00:00:00.000Z' "
      "ELSE '2021-01-01T00:00:00.000Z' END"));
  std::vector<std::string> ids;
  for (const auto& draft : must(bucket_.drafts())) ids.push_back(draft.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));

  // The result tells whether a draft was deleted, so repeating the call succeeds with false.
  EXPECT_TRUE(must(bucket_.delete_draft("a")));
  EXPECT_FALSE(must(bucket_.delete_draft("a")));
}

TEST_F(Drafts, ARowFromBeforeCcAndBccExistedReadsThemEmpty) {
  must(bucket_.connection().run(
      "INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, created_at, updated_at) "
      "VALUES ('d', 'f', 't', 's', 'b', 'c', 'u')"));
  auto draft = *must(bucket_.draft("d"));
  EXPECT_EQ(draft.cc, "");
  // Empty cc, bcc and attachments are left out, but body_text and reply_to are written as null.
  EXPECT_EQ(json::write(draft),
            R"({"id":"d","from":"f","to":"t","subject":"s","body_html":"b","body_text":null,)"
            R"("reply_to":null,"created_at":"c","updated_at":"u"})");
}

TEST(DraftJson, EmptyListsAndRecipientsAreLeftOutAndReadBackAsEmpty) {
  bucket::Draft draft{.id = "d",
                      .from = "f",
                      .to = "t",
                      .subject = "s",
                      .body_html = "b",
                      .created_at = "c",
                      .updated_at = "u",
                      .bcc = "x@example.org"};
  auto text = json::write(draft);
  EXPECT_EQ(text.find("\"cc\""), std::string::npos);
  EXPECT_NE(text.find(R"("bcc":"x@example.org")"), std::string::npos);
  EXPECT_EQ(must(json::read<bucket::Draft>(text)), draft);

  // The smallest object that reads as a draft; `member` must bring its own leading comma.
  auto bare = [](std::string_view member) {
    return R"({"id":"d","from":"f","to":"t","subject":"s","body_html":"b","created_at":"c",)"
           R"("updated_at":"u")" +
           std::string(member) + "}";
  };
  EXPECT_EQ(must(json::read<bucket::Draft>(bare(R"(,"body_text":null)"))),
            (bucket::Draft{.id = "d",
                           .from = "f",
                           .to = "t",
                           .subject = "s",
                           .body_html = "b",
                           .created_at = "c",
                           .updated_at = "u"}));
  // These fields may be absent but not null, unlike body_text.
  for (std::string_view member : {R"(,"cc":null)", R"(,"attachments":null)"}) {
    must_fail(json::read<bucket::Draft>(bare(member)));
  }
}

TEST(DraftJson, AnAttachmentInputLeavesOutAnAbsentContentAndRequiresItsSize) {
  // Absent content is dropped from the text instead of being written as null.
  auto text = json::write(input("a1", std::nullopt));
  EXPECT_EQ(text, R"({"id":"a1","filename":"file.txt","content_type":"text/plain","size":999})");
  EXPECT_EQ(must(json::read<DraftAttachmentInput>(text)), input("a1", std::nullopt));
  EXPECT_TRUE(must_fail(json::read<DraftAttachmentInput>(
                            R"({"id":"a1","filename":"f","content_type":"t"})"))
                  .text()
                  .starts_with("missing field `size`"));
}

class DraftSnapshots : public Drafts {};

TEST_F(DraftSnapshots, ASnapshotCarriesTheContentsAndItsInputsChangeNothingWhenSaved) {
  save("empty", {});
  auto empty = *must(bucket_.draft_snapshot("empty"));
  // An empty contents list is still written, although an empty attachments list is not.
  EXPECT_TRUE(json::write(empty).ends_with(R"("contents":[]})"));

  save("d1", {input("a1", "aGVsbG8="), input("a2", "d29ybGQ=")});
  auto snapshot = *must(bucket_.draft_snapshot("d1"));
  EXPECT_EQ(snapshot.contents, (std::vector<std::string>{"aGVsbG8=", "d29ybGQ="}));
  EXPECT_EQ(must(json::read<DraftSnapshot>(json::write(snapshot))), snapshot);

  auto inputs = snapshot.inputs();
  ASSERT_EQ(inputs.size(), 2u);
  // inputs() carries the computed size 5, not the 999 that was declared when saving.
  EXPECT_EQ(inputs[1], (DraftAttachmentInput{"a2", "file.txt", "text/plain", 5, "d29ybGQ="}));
  auto before = attachment_rows();
  save("d1", inputs);
  EXPECT_EQ(attachment_rows(), before);

  // Outgoing attachments hold the decoded bytes, no longer base64.
  auto outgoing = must(snapshot.outgoing_attachments());
  EXPECT_EQ(outgoing.at(1), (OutgoingAttachment{"a2", "file.txt", "text/plain", "world"}));
  EXPECT_EQ(must(bucket_.draft_snapshot("missing")), std::nullopt);
}

TEST_F(DraftSnapshots, SnapshotsWhoseListsDifferOrDoNotDecodeAreRefused) {
  auto snapshot = update("d1", {input("a1", "YQ==")});
  // One metadata entry now faces two contents. Both saving and sending check this, since entries
  // are matched by index.
  snapshot.contents.push_back("YQ==");
  constexpr std::string_view kDiffer = "draft attachment metadata and content lengths differ";
  EXPECT_EQ(must_fail(bucket_.save_draft(snapshot)).text(), kDiffer);
  EXPECT_EQ(must_fail(snapshot.outgoing_attachments()).text(), kDiffer);
  // The lengths agree again, so this reaches the decoding check.
  snapshot.contents = {"*"};
  EXPECT_EQ(must_fail(snapshot.outgoing_attachments()).text(),
            R"(attachment "a1" has invalid base64)");
}

TEST_F(DraftSnapshots, HydrationStoresOnlyTheContentOfTheListedVersionAndSize) {
  // Drafts and attachments are saved out of id order, so the list below shows its sorting: by
  // draft id, then by position, which puts a2 before a1.
  save("b", {input("x", "YQ==")});
  save("a", {input("a2", "YWJj"), input("a1", "aGVsbG8=")});
  // Only the content goes; size and version stay and decide later which content may be stored.
  must(bucket_.connection().run("UPDATE draft_attachments SET content = NULL"));
  EXPECT_EQ(must_fail(bucket_.draft_snapshot("a")).text(),
            R"(draft "a" has unavailable attachment content)");
  EXPECT_EQ(must(bucket_.draft_attachment_content("a", "a1")), std::nullopt);

  auto missing = must(bucket_.missing_draft_attachments());
  EXPECT_EQ(missing, (std::vector<bucket::MissingDraftAttachment>{
                         {"a", "a2", "1"}, {"a", "a1", "1"}, {"b", "x", "1"}}));

  constexpr std::string_view kChanged = "draft attachment changed during hydration";
  // The version matches, but this text decodes to 3 bytes where the row says 5. The next call has
  // the right content with version 2 where the row has 1.
  EXPECT_EQ(must_fail(bucket_.retain_draft_attachment("a", "a1", "1", "YWJj")).text(), kChanged);
  EXPECT_EQ(must_fail(bucket_.retain_draft_attachment("a", "a1", "2", "aGVsbG8=")).text(),
            kChanged);
  // The version travels as text and must parse as a number.
  must_fail(bucket_.retain_draft_attachment("a", "a1", "one", "aGVsbG8="));
  must(bucket_.retain_draft_attachment("a", "a1", "1", "aGVsbG8="));
  EXPECT_EQ(must(bucket_.draft_attachment_content("a", "a1")),
            (bucket::DraftAttachmentContent{"aGVsbG8=", "1"}));
  EXPECT_EQ(must(bucket_.missing_draft_attachments()).size(), 2u);
}

TEST_F(Drafts, OutgoingMessageIdsAreFreshHexadecimalTexts) {
  auto first = must(bucket_.outgoing_message_id());
  auto second = must(bucket_.outgoing_message_id());
  EXPECT_NE(first, second);
  // 32 hexadecimal digits plus the 6 characters of "@zarno".
  ASSERT_EQ(first.size(), 38u);
  EXPECT_TRUE(first.ends_with("@zarno"));
  EXPECT_EQ(first.substr(0, 32).find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace zarno::server
