/*
 * Fixes the JSON text of the two list rows, ViewMessage and FileRow, by comparing exact strings,
 * so key order, null handling and error wording all count. Each row is also written and read back,
 * and must equal the value it started from. The last test checks the schemas generated for the
 * same two types.
 */
#include "model/src/list_rows.hpp"

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

// Most absent members are written as null, but correspondent, pinned and recipient drop their keys
// altogether, so the bare row ends at "until".
TEST(ViewMessageJson, LeavesOutAbsentCorrespondentPinAndRecipient) {
  const ViewMessage bare{.message_id = "m", .account = "work"};
  EXPECT_EQ(json::write(bare),
            R"({"message_id":"m","subject":null,"from":null,"from_name":null,"date":null,)"
            R"("snippet":null,"unread":false,"has_attachment":false,"account":"work","count":1,)"
            R"("state":null,"until":null})");
  EXPECT_EQ(must(json::read<ViewMessage>(json::write(bare))), bare);

  ViewMessage full = bare;
  full.correspondent = "ann@x.org";
  full.pinned = true;
  full.recipient = "Ann";
  // A negative date shows that the member is signed. The tail compared below does not contain it,
  // so the read back at the end checks it.
  full.date = -5;
  EXPECT_TRUE(json::write(full).ends_with(
      R"("count":1,"state":null,"until":null,"correspondent":"ann@x.org","pinned":true,)"
      R"("recipient":"Ann"})"));
  EXPECT_EQ(must(json::read<ViewMessage>(json::write(full))), full);
}

TEST(ViewMessageJson, RequiresFiveKeys) {
  const auto read = [](std::string_view text) {
    return json::from_value<ViewMessage>(must(json::parse(text)));
  };
  const ViewMessage minimal = must(
      read(R"({"count":3,"account":"a","has_attachment":true,"unread":true,"message_id":"m"})"));
  EXPECT_EQ(
      minimal,
      (ViewMessage{
          .message_id = "m", .unread = true, .has_attachment = true, .account = "a", .count = 3}));
  // from_value works on a parsed value and has no text position to report, whereas json::read adds
  // a line and column.
  EXPECT_EQ(
      must_fail(read(R"({"account":"a","has_attachment":true,"unread":true,"message_id":"m"})"))
          .text(),
      "missing field `count`");
  // An array is read by position; 15 is the 12 keys written for a bare row plus the three that may
  // be dropped.
  EXPECT_EQ(must_fail(read(R"(["m"])")).text(),
            "invalid length 1, expected struct ViewMessage with 15 elements");
  EXPECT_EQ(must_fail(read("7")).text(), "invalid type: integer `7`, expected struct ViewMessage");
}

TEST(FileRowJson, WritesEveryKeyAndRequiresSix) {
  const FileRow row{.message_id = "m",
                    .part_id = "2",
                    .content_type = "application/pdf",
                    .size = 10,
                    .account = "a",
                    .kind = "document"};
  EXPECT_EQ(json::write(row),
            R"({"message_id":"m","part_id":"2","filename":null,"content_type":"application/pdf",)"
            R"("size":10,"from":null,"from_name":null,"subject":null,"date":null,"account":"a",)"
            R"("kind":"document"})");
  EXPECT_EQ(must(json::read<FileRow>(json::write(row))), row);
  // Column 74 is the closing brace: a key can be called missing only once the object has ended.
  EXPECT_EQ(
      must_fail(
          json::read<FileRow>(
              R"({"message_id":"m","part_id":"2","content_type":"x","size":1,"account":"a"})"))
          .text(),
      "missing field `kind` at line 1 column 74");
}

TEST(ListRowSchemas, RequiredListsAndDescriptions) {
  json::Schemas schemas;
  schemas.use<ViewMessage>();
  schemas.use<FileRow>();
  const json::Value& message = schemas.named().at("ViewMessage");
  EXPECT_EQ(json::write(message.at("required")),
            R"(["message_id","unread","has_attachment","account","count"])");
  EXPECT_EQ(json::write(message.at("properties").at("date")),
            R"({"type":["integer","null"],"format":"int64"})");
  EXPECT_EQ(message.at("properties").at("pinned").at("description"),
            json::Value("One of the conversation's messages is pinned (`is:pinned`)."));
  EXPECT_EQ(json::write(schemas.named().at("FileRow").at("required")),
            R"(["message_id","part_id","content_type","size","account","kind"])");
}

}  // namespace
}  // namespace zarno::model
