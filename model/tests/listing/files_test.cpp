/*
 * Tests the attachment list against a mailbox database: the accepted kinds, the SQL that
 * classifies an attachment, the listed rows and the counts. The fixture runs each listing query
 * and flattens its rows into one string, so a single comparison covers content and order.
 */
#include "model/src/files.hpp"

#include <gtest/gtest.h>

#include "model/tests/support/mailbox.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

using testing::Row;

class Files : public ::testing::Test, public testing::Mailbox {
 protected:
  // Writes up to 50 rows as "message/part:kind", such as "b1/2:document", from columns 0, 1 and
  // 10.
  std::string listed(std::string_view text, std::optional<std::string> kind = {}) {
    std::string out;
    for (const Row& row : db.rows(files_window(text, kind, 0, 50))) {
      out += std::format("{}{}/{}:{}", out.empty() ? "" : " ", *row.at(0), *row.at(1), *row.at(10));
    }
    return out;
  }
};

TEST(FilesKind, AcceptsOnlyTheFourKinds) {
  EXPECT_EQ(must(files_kind(std::nullopt)), std::nullopt);
  EXPECT_EQ(must(files_kind("archive")), "archive");
  // Case matters, and an empty string is an error rather than no kind.
  for (std::string_view bad : {"Image", "", "files"}) {
    EXPECT_EQ(must_fail(files_kind(bad)).text(),
              "kind must be one of document, image, archive, other");
  }
}

TEST_F(Files, KindComesFromTheContentTypeThenTheExtension) {
  struct Case {
    std::optional<std::string> filename;
    std::string_view content_type;
    std::string_view kind;
  };
  // A telling content type wins: drawing.PDF sent as image/svg+xml is an image. application/json
  // and application/octet-stream leave it to the extension, whose case is ignored; a name without
  // a dot, like "pdf", counts as one.
  const std::initializer_list<Case> cases{
      {"pdf", "application/octet-stream", "document"},
      {"backup.tar.gz", "application/octet-stream", "archive"},
      {"drawing.PDF", "image/svg+xml", "image"},
      {"notes", "text/plain", "document"},
      {"data.zip", "application/json", "archive"},
      {"Report.DOCX", "application/octet-stream", "document"},
      {"odd.", "application/octet-stream", "other"},
      {std::nullopt, "application/x-7z-compressed", "archive"},
      {std::nullopt, "audio/ogg", "other"},
  };
  int part = 100;
  for (const Case& c : cases) db.attach("d1", std::to_string(part++), c.filename, c.content_type);
  // Restarts the numbering so each case reads back its own row. The query selects by part_id
  // alone, so the numbers must differ from the mailbox's parts 2 and 10.
  part = 100;
  for (const Case& c : cases) {
    EXPECT_EQ(db.value({"SELECT " + files_kind_sql() + " FROM attachments a WHERE part_id = ?",
                        {std::to_string(part++)}}),
              c.kind)
        << c.filename.value_or("(none)") << " " << c.content_type;
  }
}

TEST_F(Files, ListsAttachmentsOfTheFilesViewNewestFirstByPartNumber) {
  db.attach("c1", "1", "menu.pdf", "application/pdf");
  db.tag("c1", "has:attachment");
  commit();
  // Part 2 precedes part 10, which a text comparison would reverse.
  EXPECT_EQ(listed(""), "b1/2:document b1/10:image c1/1:document");
  // Outer blanks and letter case do not matter; the searches below match the sender and the
  // content type.
  EXPECT_EQ(listed(" MENU "), "c1/1:document");
  EXPECT_EQ(listed("bob@"), "b1/2:document b1/10:image");
  EXPECT_EQ(listed("image/"), "b1/10:image");
  EXPECT_EQ(listed("", "document"), "b1/2:document c1/1:document");
  EXPECT_EQ(listed("menu", "image"), "");
  EXPECT_EQ(db.rows(files_window("", {}, 1, 1)).size(), 1u);
  EXPECT_EQ(db.rows(files_window("chart", {}, 0, 50)).at(0),
            (Row{"b1", "10", "chart.png", "image/png", "100", "bob@x.org", std::nullopt, "Status",
                 "300", "work", "image"}));
}

TEST_F(Files, StoredCountAgreesWithCountedRows) {
  // Blank text without a kind needs no parameters; with a kind, the blank text is still bound
  // ahead of it.
  const SqlQuery stored = files_count("  ", std::nullopt);
  EXPECT_TRUE(stored.params.empty());
  EXPECT_EQ(db.value(stored), "2");
  EXPECT_EQ(db.value(files_count("", "image")), "1");
  EXPECT_EQ(db.value(files_count("report", std::nullopt)), "1");
  EXPECT_EQ(files_count("", "image").params, (std::vector<std::string>{"", "image"}));
}

}  // namespace
}  // namespace zarno::model
