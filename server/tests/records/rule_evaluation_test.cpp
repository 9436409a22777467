/*
 * Checks how a rule's condition and actions turn into changes to stored mail, and how the preview
 * queries report the same choice without making it. The first fixture stores five messages; its
 * tests save rules, apply them dry or for real, and compare the returned count with the rows in
 * tags, seen and thread_state. Rules are tried in the order they were created, so the order of the
 * create calls decides which one claims a message. The second fixture inherits that mail and asks
 * for pairings, misses and counts per sender.
 */
#include "server/src/bucket/rule_evaluation.hpp"

#include "server/src/bucket/rule_preview.hpp"
#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::Rule;
using bucket::RuleAction;
using testing::mail;

RuleAction put_in(std::string view) { return {RuleAction::PutInView{std::move(view)}}; }

class RuleEvaluation : public testing::RecordsTest {
 protected:
  // Among received mail, a@x has m1 and m2 while the subject Invoice is on m1 and m3, so a sender
  // rule and a subject rule compete for m1 alone.
  void SetUp() override {
    store(mail("m1", "a@x", "t1", 1, "Invoice"));
    store(mail("m2", "a@x", "t2", 2, "Hello"));
    store(mail("m3", "b@x", "t3", 3, "Invoice"));
    auto sent = mail("s1", "me@example.org", "t4", 4, "Invoice");
    // The whole tag list is replaced, so dir:sent stands in place of the received tag and rules
    // must pass s1 by despite its matching subject.
    sent.tags = {"thread:t4", "dir:sent", "account:a"};
    store(sent);
    auto bare = mail("m4", "c@x", "t5", 5);
    bare.subject.reset();
    bare.body_text.reset();
    store(bare);
  }

  Rule create(std::string_view q, std::vector<RuleAction> actions, bool enabled = true) {
    return must(bucket_.create_rule("rule", q, std::move(actions), enabled));
  }
  // Unwraps twice: must takes the success of the call, and the dereference needs a stored rule,
  // because an unknown id gives an empty optional.
  std::uint64_t apply(const Rule& rule, bool commit) {
    return *must(bucket::apply_rule(bucket_, rule.id, commit));
  }
  // Every tag that is not normalisation's, as "message tag source".
  std::vector<std::string> placed_tags() {
    return rows(
        "SELECT message_id || ' ' || tag || ' ' || source FROM tags "
        "WHERE source != 'normalize' ORDER BY message_id, tag");
  }
};

TEST_F(RuleEvaluation, ADryRunCountsWhatTheAppliedRuleActsOnAndSentMailIsNeverTouched) {
  auto rule = create("subject:invoice", {put_in("news")});
  // m1 and m3 match. s1 has the same subject but is sent mail, so the count is 2 and not 3.
  EXPECT_EQ(apply(rule, false), 2u);
  EXPECT_TRUE(placed_tags().empty());
  EXPECT_EQ(apply(rule, true), 2u);
  const auto source = " rule:" + rule.id;
  EXPECT_EQ(placed_tags(),
            (std::vector<std::string>{"m1 landing:news" + source, "m3 landing:news" + source}));
  // A blank condition selects all received mail, m1 to m4. The rule is handed over directly,
  // without being stored, and the stored invoice rule takes nothing away from it.
  EXPECT_EQ(must(bucket::evaluate_rule(bucket_, Rule{.q = "  "}, std::nullopt, {}, false)), 4u);
}

TEST_F(RuleEvaluation, TheFirstEnabledRuleWinsAndADisabledOneTakesNothing) {
  auto first = create("from:a@x", {put_in("first")});
  auto second = create("subject:invoice", {put_in("second")});
  // The condition matches m1 and m3, but the first rule claims m1 even before it has been applied,
  // which leaves 1.
  EXPECT_EQ(apply(second, false), 1u);
  EXPECT_EQ(apply(second, true), 1u);
  EXPECT_EQ(apply(first, true), 2u);
  EXPECT_EQ(placed_tags(), (std::vector<std::string>{"m1 landing:first rule:" + first.id,
                                                     "m2 landing:first rule:" + first.id,
                                                     "m3 landing:second rule:" + second.id}));

  // With the first rule off, m1 falls to the second one, and the dry run counts m1 and m3.
  must(bucket_.set_rule_enabled(first.id, false));
  EXPECT_EQ(apply(second, false), 2u);
  // A disabled rule still acts when applied by itself.
  EXPECT_EQ(apply(first, true), 2u);
}

// The earlier rule has no actions and still claims m1 and m3, leaving m2 and m4. m4 is the
// delicate one: in SQL a comparison with a NULL subject is NULL, and so is its negation, so a bare
// NOT of the earlier condition would lose m4 from the later rule as well.
TEST_F(RuleEvaluation, AnEarlierRuleDoesNotTakeMailItsConditionCannotSpeakFor) {
  // m4 has no subject and no body: the earlier condition does not select it, so it stays with
  // the later rule.
  create("subject:invoice OR body:nothing-like-this", {});
  auto later = create("", {put_in("rest")});
  EXPECT_EQ(apply(later, false), 2u);
  EXPECT_EQ(apply(later, true), 2u);
  EXPECT_EQ(rows("SELECT message_id FROM tags WHERE tag = 'landing:rest' ORDER BY message_id"),
            (std::vector<std::string>{"m2", "m4"}));
}

// m3 starts with a landing from another rule and one from the user, m1 with a provider landing of
// the very tag the new rule places. The other rule's landing goes, while the user's and the
// provider's rows stay with their sources unchanged.
TEST_F(RuleEvaluation, APlacementReplacesOtherRuleLandingsAndLeavesTheUsersAlone) {
  auto other = create("from:b@x", {put_in("old")});
  apply(other, true);
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m3', 'landing:user:mine', 'user'), "
      "('m1', 'landing:b', 'provider')"));
  auto rule =
      create("subject:invoice",
             {put_in("a"), put_in("b"), {RuleAction::MarkRead{}}, {RuleAction::AddTag{"paid"}}});
  // Calling evaluate_rule directly leaves earlier rules out of account. Through apply_rule, m3
  // would belong to the from:b@x rule, which was created first.
  must(bucket::evaluate_rule(bucket_, rule, std::nullopt, {}, true));
  const auto source = " rule:" + rule.id;
  // Of two PutInView actions the last one counts: m3 ends in b, with no trace of a. m1 already had
  // landing:b, so its row keeps the source provider.
  EXPECT_EQ(placed_tags(), (std::vector<std::string>{
                               "m1 landing:b provider", "m1 paid" + source, "m3 landing:b" + source,
                               "m3 landing:user:mine user", "m3 paid" + source}));
  EXPECT_EQ(rows("SELECT message_id FROM seen ORDER BY message_id"),
            (std::vector<std::string>{"m1", "m3", "s1"}));
  // The count is of messages selected, not of rows changed, so a second run over the same mail
  // gives 2 again.
  EXPECT_EQ(must(bucket::evaluate_rule(bucket_, rule, std::nullopt, {}, true)), 2u);
}

// m1 was stored in t1, which is then merged into t3, so the state must land on t3. Naming m1
// limits the evaluation to that message: the count is 1 although from:a@x matches m2 too.
TEST_F(RuleEvaluation, ALaterStateGoesToTheConversationTheMessageBelongsToNow) {
  must(bucket_.merge_thread("t1", "t3"));
  auto rule = create("from:a@x", {{RuleAction::SetState{"later"}}});
  EXPECT_EQ(must(bucket::evaluate_rule(bucket_, rule, "m1", {}, true)), 1u);
  EXPECT_EQ(rows("SELECT thread || ' ' || state || ' ' || ifnull(until, '-') FROM thread_state"),
            std::vector<std::string>{"t3 later -"});
}

TEST_F(RuleEvaluation, AFailingActionUndoesTheWholeApplication) {
  // Without a thread there is no conversation to hold m2's state, so SetState fails. The landings
  // placed by the action before it, m1's included, must be gone afterwards.
  must(bucket_.connection().run("UPDATE messages SET thread = NULL WHERE message_id = 'm2'"));
  auto rule = create("from:a@x", {put_in("news"), {RuleAction::SetState{"later"}}});
  must_fail(bucket::apply_rule(bucket_, rule.id, true));
  EXPECT_TRUE(placed_tags().empty());
  EXPECT_EQ(number("SELECT count(*) FROM thread_state"), 0);
}

// Saving a rule does not parse its condition, so the error appears on evaluation. Even a dry run
// of the later rule fails, since what the earlier one claims cannot be worked out; once that is
// disabled, its condition no longer matters.
TEST_F(RuleEvaluation, AConditionThatDoesNotParseFailsTheEvaluation) {
  auto broken = create("(subject:x", {}, true);
  auto rule = create("from:a@x", {});
  must_fail(bucket::apply_rule(bucket_, rule.id, false));
  must(bucket_.set_rule_enabled(broken.id, false));
  EXPECT_EQ(apply(rule, false), 2u);
  EXPECT_EQ(must(bucket::apply_rule(bucket_, "missing", false)), std::nullopt);
}

class RulePreview : public RuleEvaluation {
 protected:
  model::Workflow workflow() { return must(bucket_.active_workflow()); }
  // Keeps the order of the messages, so comparing the result checks the sorting too.
  std::vector<std::string> ids(const std::vector<bucket::Placed>& messages) {
    std::vector<std::string> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages) ids.push_back(message.message_id);
    return ids;
  }
};

// Three rules match m1, but the disabled one is skipped and the catch-all comes too late. The
// pairs are newest first: m3 has date 3 and m1 date 1.
TEST_F(RulePreview, EachMessageIsPairedWithTheFirstEnabledRuleThatClaimsIt) {
  create("from:a@x", {}, false);
  auto claims = create("subject:invoice", {});
  create("", {});
  auto preview = must(bucket::rule_preview(bucket_, workflow(), "subject:invoice"));
  ASSERT_EQ(preview.size(), 2u);
  EXPECT_EQ(preview[0].message.message_id, "m3");
  EXPECT_EQ(preview[0].rule, claims);
  EXPECT_EQ(preview[1].message.message_id, "m1");

  create("(broken", {});
  // The condition selects no mail, and the unparsable rule fails the preview all the same.
  must_fail(bucket::rule_preview(bucket_, workflow(), "subject:nothing"));
}

TEST_F(RulePreview, MissesAreTheOtherReceivedMailOfTheSendersTheConditionSelects) {
  for (int i = 0; i < 12; ++i) {
    store(mail("n" + std::to_string(i), "a@x", "n", 100 + i, "Note"));
  }
  auto misses = must(bucket::rule_misses(bucket_, workflow(), "subject:invoice", "", 10));
  // The condition selects m1 and m3, so the senders are a@x and b@x. a@x has m2 and the twelve
  // notes left over, b@x nothing: 13 in total, though the limit cuts the list to 10.
  EXPECT_EQ(misses.total, 13);
  ASSERT_EQ(misses.messages.size(), 10u);
  EXPECT_EQ(misses.messages[0].message_id, "n11");

  // The second condition narrows the misses themselves, here to m2. When a condition selects
  // everything its senders wrote, as from:b@x does, none remain.
  misses = must(bucket::rule_misses(bucket_, workflow(), "subject:invoice", "subject:hello", 10));
  EXPECT_EQ(misses.total, 1);
  EXPECT_EQ(ids(misses.messages), std::vector<std::string>{"m2"});
  EXPECT_EQ(must(bucket::rule_misses(bucket_, workflow(), "from:b@x", "", 10)).total, 0);
}

TEST_F(RulePreview, AMessageWithoutSubjectOrBodyIsAMissOfATextCondition) {
  auto bare = mail("blank", "a@x", "t9", 50);
  bare.subject.reset();
  bare.body_text.reset();
  store(bare);
  for (const char* condition : {"subject:invoice", "invoice"}) {
    auto misses = must(bucket::rule_misses(bucket_, workflow(), condition, "", 10));
    EXPECT_EQ(ids(misses.messages), (std::vector<std::string>{"blank", "m2"})) << condition;
    EXPECT_EQ(misses.total, 2) << condition;
  }
}

// Each rule is counted by its condition alone, so disabled rules appear and m1 counts for two
// rules at once. Rules that select none of the sender's mail are left out, and the address is
// compared with its case.
TEST_F(RulePreview, SenderRulesCountEveryRuleThatSelectsTheSendersMail) {
  auto disabled = create("subject:invoice", {}, false);
  create("from:b@x", {});
  auto all = create("", {});
  auto found = must(bucket::sender_rules(bucket_, "a@x", ""));
  EXPECT_EQ(found, (std::vector<bucket::SenderRule>{{disabled, 1}, {all, 2}}));
  found = must(bucket::sender_rules(bucket_, "a@x", "subject:hello"));
  EXPECT_EQ(found, (std::vector<bucket::SenderRule>{{all, 1}}));
  EXPECT_TRUE(must(bucket::sender_rules(bucket_, "A@x", "")).empty());
}

}  // namespace
}  // namespace zarno::server
