#include "src/text/draft_rows.hpp"

#include <gtest/gtest.h>

namespace zarno::text {
namespace {

server::bucket::Draft draft(std::string id, std::string to, std::string subject,
                            std::optional<std::string> body = std::nullopt) {
  return {.id = std::move(id),
          .from = "me@example.org",
          .to = std::move(to),
          .subject = std::move(subject),
          .body_text = std::move(body),
          .updated_at = "2024-05-01T12:30:45.600Z"};
}

TEST(DraftRows, KeepTheDraftsThatHoldTheNarrowingWords) {
  // One draft has a recipient and subject, one is blank, and one has its words in the body alone,
  // so a match shows which field was searched.
  const std::vector drafts{draft("1", "ann@example.org", "Plans"), draft("2", "", ""),
                           draft("3", "bob@example.org", "", "no subject here")};
  auto ids = [](const std::vector<DraftRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.row.message_id);
    return out;
  };
  EXPECT_EQ(ids(draft_rows(drafts, "  ")), (std::vector<std::string>{"1", "2", "3"}));
  // Case and surrounding blanks are ignored, and the recipient is searched.
  EXPECT_EQ(ids(draft_rows(drafts, " ANN@Example ")), std::vector<std::string>{"1"});
  // The shown "(no subject)" is not what narrowing matches.
  EXPECT_EQ(ids(draft_rows(drafts, "(no subject)")), std::vector<std::string>{});
  // Draft 3 matches through its body, as its subject is empty.
  EXPECT_EQ(ids(draft_rows(drafts, "no subject")), std::vector<std::string>{"3"});

  auto rows = draft_rows(drafts, "");
  EXPECT_EQ(rows[1].row.subject, "(no subject)");
  EXPECT_EQ(rows[1].row.from_name, "To —");
  EXPECT_EQ(rows[0].row.from_name, "To ann@example.org");
  EXPECT_EQ(rows[0].row.recipient, "ann@example.org");
  EXPECT_EQ(rows[1].row.recipient, std::nullopt);
  // With several recipients the first one is taken, without the blank before it.
  EXPECT_EQ(draft_rows({draft("4", " nora@example.com , jo@example.com", "")}, "")[0].row.recipient,
            "nora@example.com");
  // Named recipients are shown by their names, a comma inside quotes kept in the name.
  const auto named =
      draft_rows(
          {draft("5",
                 "Ana Müller <ana@example.org>, \"Hart, Kim\" <kim@example.org>, jo@example.com",
                 "")},
          "")[0]
          .row;
  EXPECT_EQ(named.from_name, "To Ana Müller, Hart, Kim, jo@example.com");
  EXPECT_EQ(named.recipient, "Ana Müller");
  // A draft without a body gets an empty snippet, not a missing one.
  EXPECT_EQ(rows[0].row.snippet, "");
  // The row carries the whole draft along beside the texts made from it.
  EXPECT_EQ(rows[0].draft, drafts[0]);
}

TEST(DraftRows, MarkADraftWithFilesAsHavingAttachments) {
  auto with_file = draft("1", "ann@example.org", "Plans");
  with_file.attachments.push_back(
      {.id = "a1", .filename = "plan.pdf", .content_type = "application/pdf", .size = 3});
  const auto rows = draft_rows({with_file, draft("2", "bob@example.org", "Notes")}, "");
  EXPECT_TRUE(rows[0].row.has_attachment);
  EXPECT_FALSE(rows[1].row.has_attachment);
}

TEST(DraftRows, CutTheSnippetAtTwoHundredCharacters) {
  std::string body;
  // In UTF-8 "é" takes two bytes, so 200 characters are the 400 bytes expected below. A cut at 200
  // bytes would keep just 100 of them.
  for (int i = 0; i < 300; ++i) body += "é";
  auto rows = draft_rows({draft("1", "a", "s", body)}, "");
  EXPECT_EQ(rows[0].row.snippet->size(), 400u);
}

TEST(StampSeconds, RoundToTheNearestSecondAndHonourTheZone) {
  const std::int64_t noon_half = 1714566645;  // 2024-05-01T12:30:45Z
  // A fraction of .600 rounds up to second 46, .400 falls back to 45, and an exact half goes up.
  EXPECT_EQ(stamp_seconds("2024-05-01T12:30:45.600Z"), noon_half + 1);
  EXPECT_EQ(stamp_seconds("2024-05-01T12:30:45.400Z"), noon_half);
  EXPECT_EQ(stamp_seconds("2024-05-01T12:30:45.5Z"), noon_half + 1);
  // The offset is taken away to reach UTC: 14:30:45 at +02:00 is 12:30:45, and 10:30:45 at -02:00
  // is the same moment.
  EXPECT_EQ(stamp_seconds("2024-05-01T14:30:45+02:00"), noon_half);
  EXPECT_EQ(stamp_seconds("2024-05-01T10:30:45-02:00"), noon_half);
  // The "T", plain digits in the day and a zone are required. A stamp without a zone gives nullopt
  // and isn't read as UTC.
  EXPECT_EQ(stamp_seconds("2024-05-01 12:30:45Z"), std::nullopt);
  EXPECT_EQ(stamp_seconds("2024-05-0x1T12:30:45Z"), std::nullopt);
  EXPECT_EQ(stamp_seconds("2024-05-01T12:30:45"), std::nullopt);
}

}  // namespace
}  // namespace zarno::text
