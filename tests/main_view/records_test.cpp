/*
 * Checks the records as they become JSON values: the keys they carry and their order, the texts
 * that choices turn into, and the lists nested inside. Fields left unset are still written with
 * empty values, so whoever reads a row finds its keys there. `Destination` is also read back,
 * which succeeds only for a complete and correctly typed value.
 */
#include "src/main_view/records.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"

namespace zarno::main_view {
namespace {

// Keeps the object's own order, so a comparison with a list checks the order of the keys as well
// as their presence.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  for (const auto& member : value.as_object()) keys.emplace_back(member.key());
  return keys;
}

TEST(Records, AnEmptyMailRowStillCarriesEveryKeyInOrder) {
  auto value = MailRow{}.into_value();
  const std::vector<std::string> expected = {
      "id",           "band",        "unread",         "initials",    "color",
      "name",         "account",     "account-tip",    "subject",     "until",
      "snippet",      "count",       "count-tip",      "clip",        "pinned",
      "when",         "when-full",   "commands",       "swipe-edit",  "swipe-read",
      "swipe-unread", "swipe-aside", "swipe-delete",   "swipe-move",  "swipe-move-start",
      "swipe-pin",    "swipe-unpin", "swipe-approve",  "swipe-back",  "swipe-approve-to",
      "swipe-deny",   "verdicts",    "approve-spoken", "deny-spoken", "spoken"};
  EXPECT_EQ(keys_of(value), expected);
  EXPECT_EQ(value.at("subject"), "");
  EXPECT_EQ(value.at("verdicts"), false);
  EXPECT_EQ(value.at("commands"), json::Array());
}

TEST(Records, ChoicesAndCommandsBecomeTheirWireTexts) {
  // The subject holds a quote, a line break and a letter outside ASCII. It must enter the value
  // unchanged, because escaping belongs to writing the JSON text.
  MailRow mail{.id = "m1", .subject = "Quote \" and\nline é"};
  mail.commands = {MailCommand::open, MailCommand::trash};
  auto row = mail.into_value();
  EXPECT_EQ(json::write(row.at("commands")), R"(["open","trash"])");
  EXPECT_EQ(row.at("subject"), "Quote \" and\nline é");

  // The underscore of the C++ name becomes a hyphen on the wire.
  FileRow file{.id = "m1#2", .commands = {FileCommand::save_file}};
  EXPECT_EQ(json::write(file.into_value().at("commands")), R"(["save-file"])");

  EXPECT_EQ(json::write(ScopeChip{"files", "Files", ChipGlyph::archive, true}.into_value()),
            R"({"key":"files","label":"Files","glyph":"archive","current":true})");

  Destination place{.key = "v", .glyph = Glyph::space, .tint = Tint::coral};
  auto value = place.into_value();
  EXPECT_EQ(value.at("glyph"), "space");
  EXPECT_EQ(value.at("tint"), "coral");
  // Three fields were set, yet all 16 keys are there. A key added or dropped changes this number.
  EXPECT_EQ(value.as_object().size(), 16u);
}

TEST(Records, KeyHelpLinesNestTheirCaps) {
  // The caps become objects inside the line's own object, and the second, with `true`, shows that
  // `or` is kept for each cap.
  Binding line{.at = "1", .caps = {{"a", "j", false}, {"b", "↓", true}}, .what = "Next"};
  EXPECT_EQ(json::write(line.into_value()),
            R"({"at":"1","caps":[{"at":"a","key":"j","or":false},{"at":"b","key":"↓","or":true}],)"
            R"("what":"Next"})");
  EXPECT_EQ(Binding{.at = "2"}.into_value().at("caps"), json::Array());

  Message card{.id = "m", .body = BodyKind::loading};
  auto value = card.into_value();
  EXPECT_EQ(value.at("body"), "loading");
  EXPECT_EQ(value.at("html"), "");
  EXPECT_EQ(value.as_object().size(), 32u);
  // a card holds its message's files, none here
  EXPECT_EQ(value.at("files"), json::Array());
  EXPECT_EQ(value.at("has-files"), false);
}

TEST(Records, SortEntriesMarkOnlyTheChosenMode) {
  // The entries follow the order offered, not the chosen mode: `newest` stays second and is the
  // only one marked.
  const SortMode offered[] = {SortMode::relevance, SortMode::newest, SortMode::oldest};
  auto entries = sort_entries(offered, SortMode::newest);
  const std::vector<MenuEntry> expected = {{"relevance", "Relevance", "", false, ""},
                                           {"newest", "Newest first", "", true, ""},
                                           {"oldest", "Oldest first", "", false, ""}};
  EXPECT_EQ(entries, expected);
}

TEST(Records, DestinationsReadBackOnlyWhenWhole) {
  Destination place{.key = "inbox",
                    .glyph = Glyph::inbox,
                    .label = "Inbox",
                    .current = true,
                    .tint = Tint::blue,
                    .badge_count = "3"};
  auto value = place.into_value();
  EXPECT_EQ(Destination::from_value(value), place);

  // Each case below changes one thing in a fresh copy of the whole value, so a refusal has a
  // single cause. A key that is not known is no such cause and is ignored.
  auto extra = value;
  extra.as_object()["more"] = 1;
  EXPECT_EQ(Destination::from_value(extra), place);

  // Choices are matched by exact case, so `Blue` is not `blue`.
  auto capital = value;
  capital.as_object()["tint"] = "Blue";
  EXPECT_EQ(Destination::from_value(capital), std::nullopt);

  auto wrapped = value;
  // A choice has to be a plain text. An object with the name as its key is refused, even though
  // `inbox` is a known glyph.
  wrapped.as_object()["glyph"] = json::parse(R"({"inbox": null})").value();
  EXPECT_EQ(Destination::from_value(wrapped), std::nullopt);

  auto missing = value;
  // A missing key is not read as an empty text, although an unset field is written as one.
  missing.as_object().erase("badge-count");
  EXPECT_EQ(Destination::from_value(missing), std::nullopt);

  auto mistyped = value;
  // The text `true` is not converted to a boolean.
  mistyped.as_object()["current"] = "true";
  EXPECT_EQ(Destination::from_value(mistyped), std::nullopt);
  EXPECT_EQ(Destination::from_value(json::Value("inbox")), std::nullopt);
}

}  // namespace
}  // namespace zarno::main_view
