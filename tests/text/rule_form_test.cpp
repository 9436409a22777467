/*
 * Checks the way of a mail rule from its stored query to an editable form and back. rule_form
 * splits the query into conditions, or keeps it as raw text when they cannot express it, and
 * rule_query and rule_input write the form out again. rule_problem gives the first thing that
 * stops a form from being saved. The query is plain text without escapes, so quotes and blanks
 * inside a value decide whether it still reads back as one condition.
 */
#include "src/text/rule_form.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::text {
namespace {

using Kind = ConditionKind;

// The blanks around the name and the disabled state differ from what a fresh or trimmed form would
// hold, so the tests can see that both are carried over.
Rule stored(std::string q) {
  return {.id = "r1",
          .name = " Receipts ",
          .q = std::move(q),
          .actions = {{RuleAction::PutInView{"paper"}}, {RuleAction::MarkRead{}}},
          .enabled = false};
}

TEST(RuleForm, SplitsAQueryIntoConditions) {
  // Quotes are taken off for subject and body but stay part of a from value. A no-break space
  // parts terms like any blank, and the has: conditions carry an empty value.
  const std::pair<std::string, std::vector<RuleCondition>> cases[] = {
      {R"(from:ann subject:"big news" has:attachment)",
       {{Kind::from, "ann"}, {Kind::subject, "big news"}, {Kind::attachment, ""}}},
      {R"(body:""hi"")", {{Kind::body, "hi"}}},
      {R"(from:"ann")", {{Kind::from, "\"ann\""}}},
      {"  domain:example.org\u00A0to:bob  cc:c@d view:inbox has:calendar ",
       {{Kind::domain, "example.org"},
        {Kind::to, "bob"},
        {Kind::cc, "c@d"},
        {Kind::view, "inbox"},
        {Kind::calendar, ""}}},
      {"", {}},
  };
  for (const auto& [q, conditions] : cases) {
    const auto form = rule_form(stored(q));
    EXPECT_EQ(form.conditions, conditions) << q;
    EXPECT_EQ(form.query, std::nullopt) << q;
  }
  const auto form = rule_form(stored("from:ann"));
  EXPECT_EQ(form.id, "r1");
  // The name is not trimmed on the way into the form; that happens in rule_input.
  EXPECT_EQ(form.name, " Receipts ");
  EXPECT_EQ(form.actions, stored("").actions);
  EXPECT_FALSE(form.enabled);
}

TEST(RuleForm, KeepsAQueryThatConditionsCannotSay) {
  // One term that does not fit is enough to keep the whole query raw: "from:ann -tag:x" gives no
  // condition for from:ann either, since showing half of it would lose the rest on saving.
  // Keywords are matched with their case, and a missing value or an unclosed quote does not fit.
  for (const std::string q : {"from:ann -tag:x", "from:", "FROM:ann", R"(subject:"open)", "invoice",
                              "has:file", "from:ann older:3d"}) {
    const auto form = rule_form(stored(q));
    EXPECT_EQ(form.conditions, std::vector<RuleCondition>{}) << q;
    EXPECT_EQ(form.query, q);
    // While the raw query is set it is what gets saved, so a rule the form cannot show survives an
    // edit of its name or actions.
    EXPECT_EQ(rule_input(form).q, q);
  }
}

TEST(RuleQuery, WritesEachConditionAsATerm) {
  // Values are trimmed, and those of subject and body are put in quotes. Quotes inside a value are
  // written as they are, and a value on a calendar condition is ignored.
  const std::pair<std::vector<RuleCondition>, std::string> cases[] = {
      {{{Kind::from, "ann"}, {Kind::subject, "big news"}, {Kind::attachment, ""}},
       R"(from:ann subject:"big news" has:attachment)"},
      {{{Kind::from, "  ann  "}}, "from:ann"},
      {{{Kind::calendar, "x"}}, "has:calendar"},
      {{{Kind::body, " say \"hi\" "}}, R"(body:"say "hi"")"},
      {{}, ""},
  };
  for (const auto& [conditions, q] : cases) EXPECT_EQ(rule_query(conditions), q) << q;
}

TEST(RuleInput, SavesTheTrimmedNameAndTheQuery) {
  auto form = rule_form(stored(R"(from:ann subject:"big news")"));
  form.conditions.push_back({Kind::view, " inbox "});
  EXPECT_EQ(json::write(rule_input(form)),
            R"({"name":"Receipts","q":"from:ann subject:\"big news\" view:inbox",)"
            R"("actions":[{"type":"put_in_view","view":"paper"},{"type":"mark_read"}],)"
            R"("enabled":false})");
}

TEST(RuleProblem, GivesTheFirstProblem) {
  // Starts each case from a form without problems, so the message can come from nothing but the
  // change.
  const auto with = [](auto change) {
    RuleForm form = {.name = "Receipts",
                     .conditions = {{Kind::from, "ann"}},
                     .actions = {{RuleAction::MarkRead{}}}};
    change(form);
    return form;
  };
  // An empty raw query counts as no condition, while a filled one stands in for them. Attachment
  // conditions need no value; for the other kinds shown, and for the targets of actions, blanks
  // alone count as missing.
  const std::pair<RuleForm, std::optional<std::string>> cases[] = {
      {with([](auto&) {}), std::nullopt},
      {rule_form(std::nullopt), "A name is required."},
      {with([](auto& f) { f.conditions.clear(); }), "Add at least one condition."},
      {with([](auto& f) {
         f.conditions.clear();
         f.query = "";
       }),
       "Add at least one condition."},
      {with([](auto& f) {
         f.conditions.clear();
         f.query = "-tag:x";
       }),
       std::nullopt},
      {with([](auto& f) { f.conditions.push_back({Kind::view, " "}); }),
       "Every condition needs a value."},
      {with([](auto& f) { f.conditions.push_back({Kind::attachment, ""}); }), std::nullopt},
      {with([](auto& f) { f.actions.clear(); }), "Add at least one action."},
      {with([](auto& f) { f.conditions.push_back({Kind::subject, " big news "}); }), std::nullopt},
      {with([](auto& f) { f.actions.push_back({RuleAction::PutInView{" "}}); }),
       "Every action needs a target."},
      {with([](auto& f) { f.actions.push_back({RuleAction::AddTag{""}}); }),
       "Every action needs a target."},
      {with([](auto& f) { f.actions.push_back({RuleAction::SetState{"later"}}); }), std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rule_problem(cases[i].first), cases[i].second) << "case " << i;
  }
  // A value typed or taken from a message must not add terms to the rule's query.
  constexpr auto kSplits =
      "Quotes, and blanks outside a subject or body, cannot be part of a condition.";
  for (const RuleCondition& condition :
       {RuleCondition{Kind::from, "ann@x.org -tag:paid"},
        RuleCondition{Kind::subject, R"(a" OR from:"b)"}, RuleCondition{Kind::to, "\"bob"}}) {
    EXPECT_EQ(rule_problem(with([&](auto& f) { f.conditions.push_back(condition); })), kSplits)
        << condition.value;
  }
  auto fresh = rule_form(std::nullopt);
  EXPECT_TRUE(fresh.enabled);
  EXPECT_EQ(fresh.id, std::nullopt);
  fresh.name = "New";
  // With the name filled in, the next missing part is reported: conditions come before actions,
  // which are empty here too.
  EXPECT_EQ(rule_problem(fresh), "Add at least one condition.");
}

TEST(RuleRecords, ReadActionsTaggedByType) {
  // The type key chooses which kind of action is read, and the key beside it (tag or state) fills
  // that kind's value.
  const auto rule = must(json::read<Rule>(
      R"({"id":"r","name":"n","q":"from:a","position":3,"enabled":true,"actions":[)"
      R"({"type":"add_tag","tag":"t"},{"type":"set_state","state":"later"}]})"));
  EXPECT_EQ(rule.actions,
            (std::vector<RuleAction>{{RuleAction::AddTag{"t"}}, {RuleAction::SetState{"later"}}}));
}

}  // namespace
}  // namespace zarno::text
