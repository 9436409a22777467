/*
 * Covers the JSON form of rules and the stored, ordered list of them. The RuleJson tests pin what
 * is written, what is accepted and the start of each error text. The RuleStore tests create, move,
 * switch and delete rules, then read the rules and tags tables to see that positions stay dense
 * from 0 and that a rule's landings are withdrawn when they may no longer hold. No rule is
 * evaluated here: land writes the tag row that an evaluation would leave.
 */
#include "server/src/bucket/rules.hpp"

#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::Rule;
using bucket::RuleAction;

RuleAction put_in(std::string view) { return {RuleAction::PutInView{std::move(view)}}; }
RuleAction tag(std::string tag) { return {RuleAction::AddTag{std::move(tag)}}; }

// Expects the read to fail; a text that parses as a rule fails the test here.
std::string read_error(std::string_view text) { return must_fail(json::read<Rule>(text)).text(); }

TEST(RuleJson, ARuleWritesAllSixKeysAndReadsBackEqual) {
  Rule rule{"r1",
            2,
            "News",
            "from:a@x",
            {put_in("news"), {RuleAction::SetState{"later"}}, tag("t"), {RuleAction::MarkRead{}}},
            true};
  auto text = json::write(rule);
  // Compared as text, so the order of the keys and the absence of spaces are fixed too, and
  // mark_read is written with its type alone.
  EXPECT_EQ(text, R"({"id":"r1","position":2,"name":"News","q":"from:a@x","actions":[)"
                  R"({"type":"put_in_view","view":"news"},{"type":"set_state","state":"later"},)"
                  R"({"type":"add_tag","tag":"t"},{"type":"mark_read"}],"enabled":true})");
  EXPECT_EQ(must(json::read<Rule>(text)), rule);
  EXPECT_EQ(json::write(std::vector<RuleAction>{}), "[]");
}

// The type may follow the fields that depend on it, so an action cannot be built until its whole
// object has been read. A view given to mark_read is dropped and not written back, while an empty
// view name is accepted as a value.
TEST(RuleJson, ActionsReadTheTypeAnywhereAndDropWhatTheirKindDoesNotCarry) {
  auto actions = must(json::read<std::vector<RuleAction>>(
      R"([{"view":"news","type":"put_in_view"},{"type":"mark_read","view":"x"},)"
      R"({"type":"put_in_view","view":""}])"));
  EXPECT_EQ(actions,
            (std::vector<RuleAction>{put_in("news"), {RuleAction::MarkRead{}}, put_in("")}));
  EXPECT_EQ(json::write(actions[1]), R"({"type":"mark_read"})");
}

TEST(RuleJson, MalformedRulesAndActionsAreRefusedWithTheFieldTheyLack) {
  struct Case {
    std::string_view text;
    std::string_view error_start;
  };
  // The first text lacks both q and enabled, and q is the one reported. Variant names are matched
  // with their case, and a null view is refused where an empty one is allowed. Comparing just the
  // start of the message leaves room for whatever the reader adds after it.
  for (const auto& [text, error_start] : {
           Case{R"({"id":"r","position":0,"name":"n","actions":[]})", "missing field `q`"},
           Case{R"({"id":"r","position":1.5,"name":"n","q":"","actions":[],"enabled":true})",
                "invalid type: floating point `1.5`"},
           Case{R"({"id":"r","id":"s","position":0,"name":"n","q":"","actions":[],"enabled":true})",
                "duplicate field `id`"},
           Case{R"({"id":"r","position":0,"name":"n","q":"","actions":[{"type":"Put_In_View"}],)"
                R"("enabled":true})",
                "unknown variant `Put_In_View`, expected one of `put_in_view`, `set_state`, "
                "`add_tag`, `mark_read`"},
           Case{R"({"id":"r","position":0,"name":"n","q":"","actions":[{"type":"put_in_view",)"
                R"("view":null}],"enabled":true})",
                "invalid type: null"},
       }) {
    EXPECT_TRUE(read_error(text).starts_with(error_start)) << read_error(text);
  }
  // An unknown key is skipped together with its nested value, and it does not survive a read
  // followed by a write.
  auto extra = must(json::read<Rule>(
      R"({"id":"r","position":1,"name":"n","q":"","actions":[],"enabled":false,"x":[1]})"));
  EXPECT_EQ(json::write(extra).find("\"x\""), std::string::npos);
}

// The order of the actions is part of equality because it has an effect: of several placements,
// the last one decides the view.
TEST(RuleJson, ActionListsAreEqualOnlyInTheSameOrderAndCase) {
  std::vector<RuleAction> list{put_in("News"), tag("t")};
  EXPECT_EQ(list, (std::vector<RuleAction>{put_in("News"), tag("t")}));
  EXPECT_NE(list, (std::vector<RuleAction>{tag("t"), put_in("News")}));
  EXPECT_NE(list, (std::vector<RuleAction>{put_in("news"), tag("t")}));
}

class RuleStore : public testing::RecordsTest {
 protected:
  void SetUp() override { store(testing::mail("m1", "a@x", "t1", 1)); }

  // Rules made here share one condition and one action list, so the name is what tells them apart
  // in order().
  Rule create(std::string name, bool enabled = true) {
    return must(bucket_.create_rule(name, "from:a@x", {put_in("news"), tag("t")}, enabled));
  }
  std::vector<std::string> order() {
    return rows("SELECT position || ' ' || name FROM rules ORDER BY position");
  }
  // Gives the message a landing of the rule, as an evaluation would have.
  void land(const Rule& rule) {
    // The replace form lets a test land the same rule repeatedly, whether or not the earlier row
    // has been withdrawn. The source "rule:" plus the id is what ties the landing to its rule.
    must(bucket_.connection().run(
        "INSERT OR REPLACE INTO tags(message_id, tag, source) VALUES ('m1', 'landing:news', ?1)",
        "rule:" + rule.id));
  }
  // Counts landings of every source, so a user's landing:user:news is included.
  std::int64_t landings() { return number("SELECT count(*) FROM tags WHERE tag GLOB 'landing:*'"); }
};

// A new rule takes the position after the last. Deleting b at 1 moves c and d down to 1 and 2, so
// the next rule gets 3 and not 4. Deleting the same id again reports false and is no error.
TEST_F(RuleStore, RulesAreAppendedAndKeepDensePositionsThroughDeletes) {
  auto a = create("a");
  EXPECT_EQ(a.position, 0);
  EXPECT_EQ(a.id.size(), 32u);
  create("b");
  auto c = create("c");
  create("d");
  EXPECT_EQ(c.position, 2);
  EXPECT_EQ(must(bucket_.rules()).at(2), c);

  auto b = must(bucket_.rules()).at(1);
  EXPECT_TRUE(must(bucket_.delete_rule(b.id)));
  EXPECT_EQ(order(), (std::vector<std::string>{"0 a", "1 c", "2 d"}));
  EXPECT_FALSE(must(bucket_.delete_rule(b.id)));
  EXPECT_EQ(create("e").position, 3);
}

TEST_F(RuleStore, ReplacingMovesTheRuleAndShiftsThoseBetween) {
  std::vector<Rule> rules;
  for (const char* name : {"a", "b", "c", "d", "e"}) rules.push_back(create(name));
  // Passes the rule's own name, condition and actions, so the position is all that can change. The
  // copies in rules hold outdated positions after the first move, which does no harm because that
  // field is not read.
  auto replace = [&](const Rule& rule, std::optional<std::int64_t> position) {
    return must(bucket_.replace_rule(rule.id, position, rule.name, rule.q, rule.actions, true))
        ->position;
  };
  // Moving d from 3 to 1 pushes b and c up by one and leaves a and e where they are.
  EXPECT_EQ(replace(rules[3], 1), 1);
  EXPECT_EQ(order(), (std::vector<std::string>{"0 a", "1 d", "2 b", "3 c", "4 e"}));
  // Positions beyond the ends are clamped: 10 becomes 4, the last of five, and -5 becomes 0. No
  // position at all means the rule stays where it is.
  EXPECT_EQ(replace(rules[0], 10), 4);
  EXPECT_EQ(order(), (std::vector<std::string>{"0 d", "1 b", "2 c", "3 e", "4 a"}));
  EXPECT_EQ(replace(rules[4], -5), 0);
  EXPECT_EQ(replace(rules[4], std::nullopt), 0);
  EXPECT_EQ(order(), (std::vector<std::string>{"0 e", "1 d", "2 b", "3 c", "4 a"}));
  EXPECT_EQ(must(bucket_.replace_rule("missing", 0, "n", "", {}, true)), std::nullopt);
}

// A landing stays valid while the condition, the actions and the enabled flag are the same, so a
// new name keeps it. The comparison is literal: a trailing space in the condition or the same
// actions in another order already withdraws it.
TEST_F(RuleStore, AReplacementWithdrawsTheLandingsOnlyWhenThePlacementMayChange) {
  struct Case {
    std::string_view what;
    std::string name;
    std::string q;
    std::vector<RuleAction> actions;
    bool enabled;
    bool keeps;
  };
  auto rule = create("a");
  for (const auto& [what, name, q, actions, enabled, keeps] : {
           Case{"renamed", "b", rule.q, rule.actions, true, true},
           Case{"reordered", "a", rule.q, {tag("t"), put_in("news")}, true, false},
           Case{"condition with a space", "a", rule.q + " ", rule.actions, true, false},
           Case{"switched off", "a", rule.q, rule.actions, false, false},
       }) {
    // Puts the rule back to its starting form before each case. This has to come before land,
    // because undoing the previous case is itself a change that may withdraw landings.
    must(bucket_.replace_rule(rule.id, std::nullopt, rule.name, rule.q, rule.actions, true));
    land(rule);
    must(bucket_.replace_rule(rule.id, std::nullopt, name, q, actions, enabled));
    EXPECT_EQ(landings(), keeps ? 1 : 0) << what;
  }
  // The last case left the rule switched off. Switching it on with nothing else changed keeps a
  // landing that is already there.
  land(rule);
  must(bucket_.replace_rule(rule.id, std::nullopt, rule.name, rule.q, rule.actions, true));
  EXPECT_EQ(landings(), 1) << "switched on";
}

// Withdrawal goes by source and by kind of tag: the user's landing stays, and so does the plain
// tag t, although it carries the rule's own source. Switching on a rule that is on already, or
// switching off b, which has no landing, changes nothing.
TEST_F(RuleStore, SwitchingOffAndDeletingWithdrawOnlyTheRulesOwnLandings) {
  auto a = create("a");
  auto b = create("b");
  land(a);
  must(
      bucket_.connection().run("INSERT INTO tags(message_id, tag, source) VALUES ('m1', 't', ?1), "
                               "('m1', 'landing:user:news', 'user')",
                               "rule:" + a.id));
  EXPECT_TRUE(must(bucket_.set_rule_enabled(a.id, true)));
  EXPECT_EQ(landings(), 2);
  EXPECT_TRUE(must(bucket_.set_rule_enabled(b.id, false)));
  EXPECT_EQ(landings(), 2);
  EXPECT_TRUE(must(bucket_.set_rule_enabled(a.id, false)));
  EXPECT_EQ(rows("SELECT tag FROM tags WHERE source != 'normalize' ORDER BY tag"),
            (std::vector<std::string>{"landing:user:news", "t"}));
  EXPECT_FALSE(must(bucket_.set_rule_enabled("missing", true)));

  must(bucket_.set_rule_enabled(a.id, true));
  land(a);
  EXPECT_TRUE(must(bucket_.delete_rule(a.id)));
  // What is left is the user's landing.
  EXPECT_EQ(landings(), 1);
}

// With the condition unchanged, whether the landings may stay depends on the old actions, and
// those cannot be read. A new condition withdraws the landings whatever the old actions were, so
// that replacement succeeds and overwrites the broken text, after which the rules can be read
// again.
TEST_F(RuleStore, StoredActionsThatDoNotReadFailAllButAReplacementOfTheCondition) {
  auto rule = create("a");
  must(bucket_.connection().run("UPDATE rules SET actions = '[{' WHERE id = ?1", rule.id));
  must_fail(bucket_.rules());
  must_fail(bucket_.replace_rule(rule.id, std::nullopt, "a", rule.q, rule.actions, true));
  must(bucket_.replace_rule(rule.id, std::nullopt, "a", "from:b@x", rule.actions, true));
  EXPECT_EQ(must(bucket_.rules()).at(0).actions, rule.actions);
}

}  // namespace
}  // namespace zarno::server
