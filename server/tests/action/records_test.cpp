/*
 * Pins down the JSON forms of action intents, queued actions, target bases and batch actions, and
 * the mapping from a queued intent to a batch verb. Expected output is compared as exact text, so
 * member order and the choice between null and an omitted member are part of what the tests hold
 * fixed. Success cases unwrap a result with must, while must_fail takes the error out of a refused
 * one so that its wording can be checked.
 */
#include <format>

#include <gtest/gtest.h>

#include "platform/src/json/record.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/action/target_base.hpp"

namespace zarno::server::action {
namespace {

// Reading ignores members that the kind does not have, and kind need not come first. Writing puts
// kind first and spells out unset optional members as null, so a bare state intent gains three
// nulls.
TEST(ActionIntent, ReadsLeniently_WritesEveryMemberInOrder) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // Unpin has no message_id, so the one given here is dropped on writing. The send case shows that
  // nulls are also filled in inside the nested draft, here for body_text and reply_to.
  const Case cases[] = {
      {R"({"kind":"read","extra":1})", R"({"kind":"read"})"},
      {R"({"kind":"state"})", R"({"kind":"state","state":null,"until":null,"cancel":null})"},
      {R"({"view":"news","kind":"route"})", R"({"kind":"route","view":"news"})"},
      {R"({"kind":"unpin","message_id":"m1"})", R"({"kind":"unpin"})"},
      {R"({"kind":"send","draft":{"draft":{"id":"d","from":"f","to":"t","subject":"s",)"
       R"("body_html":"","created_at":"c","updated_at":"u"},"contents":[]},"account":"a",)"
       R"("message_id":"<x@y>","to":["t"],"cc":[],"bcc":[],"body_text":"hi"})",
       R"({"kind":"send","draft":{"draft":{"id":"d","from":"f","to":"t","subject":"s",)"
       R"("body_html":"","body_text":null,"reply_to":null,"created_at":"c","updated_at":"u"},)"
       R"("contents":[]},"account":"a","message_id":"<x@y>","from_name":null,"to":["t"],)"
       R"("cc":[],"bcc":[],"body_text":"hi","body_html":null,"in_reply_to":null,)"
       R"("references":null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_intent(must(read_intent(c.text))), c.written) << c.text;
  }
}

TEST(ActionIntent, RefusesMissingMembersAndUnknownKinds) {
  // Pin lacks its message_id, note has only its text, and send has no to list. The last two fail
  // on shape: kind appears twice, and a bare string is not an object.
  const std::string_view cases[] = {
      R"({"kind":"pin"})",
      R"({"kind":"note","text":"x"})",
      R"({"kind":"send","draft":{"draft":{"id":"d","from":"f","to":"t","subject":"s",)"
      R"("body_html":"","created_at":"c","updated_at":"u"},"contents":[]},"account":"a",)"
      R"("message_id":"m","cc":[],"bcc":[],"body_text":"hi"})",
      R"({"kind":"read","kind":"unread"})",
      R"("read")",
  };
  for (auto text : cases) must_fail(read_intent(text));
  // Kind names are case-sensitive. Column 14 is the closing quote of the value: eight characters
  // up to and including the colon, then six for the quoted Read.
  EXPECT_EQ(must_fail(read_intent(R"({"kind":"Read"})")).text(),
            "unknown variant `Read`, expected one of `read`, `unread`, `pin`, `unpin`, "
            "`archive`, `move`, `put_in_view`, `trash`, `state`, `note`, `rename`, `screen`, "
            "`route`, `save_draft`, `delete_draft`, `send` at line 1 column 14");
}

// The name from kind_name and the kind tag in the JSON are separate vocabularies. For drafts they
// differ in word order, draft_delete against delete_draft, so one cannot stand in for the other.
TEST(ActionIntent, DraftKindsHaveTheirOwnStoredNames) {
  EXPECT_EQ(kind_name({intent::SaveDraft{}}), "draft_save");
  EXPECT_EQ(kind_name({intent::DeleteDraft{}}), "draft_delete");
  EXPECT_EQ(kind_name({intent::PutInView{"x"}}), "put_in_view");
  EXPECT_EQ(write_intent({intent::DeleteDraft{}}), R"({"kind":"delete_draft"})");
}

TEST(QueuedActionJson, WritesErrorAndConflictAsNull_ReadsThemOptional) {
  QueuedAction queued;
  queued.id = "a1";
  queued.sequence = 3;
  queued.kind = "read";
  queued.target = "thread:t";
  queued.status = "queued";
  queued.gesture_at = "g";
  EXPECT_EQ(json::write(queued),
            R"({"id":"a1","sequence":3,"kind":"read","target":"thread:t","status":"queued",)"
            R"("gesture_at":"g","error":null,"conflict":null})");
  // Text without error and conflict still reads, and error then holds a JSON null. gesture_at has
  // no such default, so leaving it out is refused.
  auto read = must(json::read<QueuedAction>(
      R"({"id":"a1","sequence":3,"kind":"read","target":"thread:t","status":"queued","gesture_at":"g"})"));
  EXPECT_TRUE(read.error.is_null());
  must_fail(json::read<QueuedAction>(
      R"({"id":"a1","sequence":3,"kind":"read","target":"thread:t","status":"queued"})"));
}

// A message without landing reads as an empty list, but absent pins stay null. That difference
// matters to restore, which leaves pins alone on null and clears them on an empty list.
TEST(TargetBaseJson, ReadsOlderAndLooserBases) {
  auto thread = must(read_base(R"({"messages":[{"id":"m","seen":true,"placement":[]}],)"
                               R"("extra":0,"target":"thread"})"));
  EXPECT_EQ(write_base(thread),
            R"({"target":"thread","messages":[{"id":"m","seen":true,"placement":[],)"
            R"("landing":[]}],"state":null,"note":null,"name":null,"pins":null})");
  EXPECT_EQ(write_base(must(read_base(R"({"target":"sender"})"))),
            R"({"target":"sender","verdict":null,"route":null,"landing":null})");

  // Column 19 is the closing brace, the point at which the reader knows that messages never came.
  EXPECT_EQ(must_fail(read_base(R"({"target":"thread"})")).text(),
            "missing field `messages` at line 1 column 19");
  // Refused in turn: no target tag, an unknown target, a message without seen, and a landing entry
  // with one element where a message and tag pair is needed.
  must_fail(read_base(R"({"messages":[]})"));
  must_fail(read_base(R"({"target":"folder","messages":[]})"));
  must_fail(read_base(R"({"target":"thread","messages":[{"id":"m","placement":[]}]})"));
  must_fail(read_base(R"({"target":"sender","landing":[["m"]]})"));
}

TEST(BatchActionJson, KeepsTheFixedReaderTexts) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The text is parsed to a value first and converted afterwards, and these errors carry no line
  // or column, unlike those of read_intent. In the array form the first element is taken as the
  // tag, so a lone "read" leaves 0 elements where the verb needs 1.
  const Case cases[] = {
      {R"(true)", "invalid type: boolean `true`, expected internally tagged enum BatchAction"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"(["read"])", "invalid length 0, expected struct variant BatchAction::Read with 1 element"},
      {R"(["put_in_view"])",
       "invalid length 0, expected struct variant BatchAction::PutInView with 1 element"},
      {R"({"kind":"Trash"})",
       "unknown variant `Trash`, expected one of `screen`, `route`, `put_in_view`, `state`, "
       "`read`, `pin`, `trash`, `delete`, `delete_draft`"},
      {R"({"kind":"read","seen":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"kind":"screen"})", "missing field `verdict`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_fail(json::from_value<BatchAction>(must(json::parse(c.text)))).text(), c.error)
        << c.text;
  }
  // Unlike an intent, a batch action omits unset members when written: the null until disappears
  // and no cancel is added. A state member that was given is kept, and compares unequal to one
  // that was never set.
  auto state = must(json::read<BatchAction>(R"({"until":null,"kind":"state","state":""})"));
  EXPECT_EQ(json::write(state), R"({"kind":"state","state":""})");
  EXPECT_NE(state, (BatchAction{verb::State{}}));
  // The array form works when the tag is followed by the verb's fields in order.
  EXPECT_EQ(must(json::read<BatchAction>(R"(["screen","in"])")), (BatchAction{verb::Screen{"in"}}));
}

TEST(BatchActionJson, PublishesOneBranchPerVerb) {
  json::Schemas schemas;
  schemas.use<BatchAction>();
  // Builds the schema text of one verb. Doubled braces are literal ones for std::format. fields
  // must end with a comma because kind follows it, and required must start with one because it
  // follows "kind"; both are empty for a verb without fields, such as trash.
  auto branch = [](std::string_view fields, std::string_view tag, std::string_view required) {
    return std::format(
        R"({{"type":"object","properties":{{{}"kind":{{"type":"string","const":"{}"}}}},)"
        R"("required":["kind"{}]}})",
        fields, tag, required);
  };
  const std::string nullable = R"({"type":["string","null"]})";
  // Branches stand in the same order as the names in the unknown variant message above. State
  // passes nothing for required, since its three fields may be null or absent.
  const std::string expected =
      R"({"oneOf":[)" + branch(R"("verdict":{"type":"string"},)", "screen", R"(,"verdict")") + "," +
      branch(R"("view":{"type":"string"},)", "route", R"(,"view")") + "," +
      branch(R"("view":{"type":"string"},)", "put_in_view", R"(,"view")") + "," +
      branch(std::format(R"("state":{0},"until":{0},"cancel":{0},)", nullable), "state", "") + "," +
      branch(R"("seen":{"type":"boolean"},)", "read", R"(,"seen")") + "," +
      branch(R"("pinned":{"type":"boolean"},)", "pin", R"(,"pinned")") + "," +
      branch("", "trash", "") + "," + branch("", "delete", "") + "," +
      branch("", "delete_draft", "") + "]}";
  EXPECT_EQ(json::write(schemas.named().at("BatchAction")), expected);
}

// Covers the sixteen intent kinds: ten have a batch verb, and the other six replay as nullopt.
// Read and unread, like pin and unpin, fold into one verb with a boolean, and the message id of a
// pin is lost on the way.
TEST(BatchActionReplay, MapsQueuedGesturesToTheirBatchVerbs) {
  struct Case {
    ActionIntent intent;
    std::optional<BatchAction> verb;
  };
  const Case cases[] = {
      {{intent::Read{}}, BatchAction{verb::Read{true}}},
      {{intent::Unread{}}, BatchAction{verb::Read{false}}},
      {{intent::Pin{"m1"}}, BatchAction{verb::Pin{true}}},
      {{intent::Unpin{}}, BatchAction{verb::Pin{false}}},
      {{intent::PutInView{"v"}}, BatchAction{verb::PutInView{"v"}}},
      {{intent::Trash{}}, BatchAction{verb::Trash{}}},
      {{intent::State{"later", "2030-01-01", std::nullopt}},
       BatchAction{verb::State{"later", "2030-01-01", std::nullopt}}},
      {{intent::Screen{"out"}}, BatchAction{verb::Screen{"out"}}},
      {{intent::Route{"v"}}, BatchAction{verb::Route{"v"}}},
      {{intent::DeleteDraft{}}, BatchAction{verb::DeleteDraft{}}},
      {{intent::Archive{}}, std::nullopt},
      {{intent::Move{"f"}}, std::nullopt},
      {{intent::Note{"n", "0"}}, std::nullopt},
      {{intent::Rename{"n", "0"}}, std::nullopt},
      {{intent::SaveDraft{}}, std::nullopt},
      {{intent::Send{}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchAction::replay(c.intent), c.verb) << write_intent(c.intent);
  }
  // Pins of different messages replay as one verb; a state with and without an end do not.
  EXPECT_EQ(BatchAction::replay({intent::Pin{"a"}}), BatchAction::replay({intent::Pin{"b"}}));
  EXPECT_NE(BatchAction::replay({intent::State{"s", "u", std::nullopt}}),
            BatchAction::replay({intent::State{"s", std::nullopt, std::nullopt}}));
}

}  // namespace
}  // namespace zarno::server::action
