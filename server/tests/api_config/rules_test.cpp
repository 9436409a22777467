/*
 * Covers rules at two levels: validate_rule called directly on parsed requests, and the HTTP
 * endpoints that create, reorder, delete and apply rules. The endpoint tests follow positions
 * through a series of changes, separate counting from committing, and check which refusal wins
 * when several could apply. Small helpers build the JSON bodies and read back the names in served
 * order.
 */
#include "server/src/api/rules.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

// The query is written as a JSON string, so quotes in it are escaped, while actions is pasted in
// raw and must already be a valid JSON array.
RuleRequest rule_with(std::string q, std::string actions) {
  auto text = std::format(R"({{"name":"r","q":{},"actions":{},"enabled":true}})",
                          json::write(json::Value(q)), actions);
  return must(json::read<RuleRequest>(text));
}

// Some rows hold more than one fault to pin the order of the checks. The second has both a broken
// query and no actions, and the missing actions are reported; the last has two bad tags, and the
// earlier one, "A", is named.
TEST(ValidateRule, RefusesTheFirstFaultInOrder) {
  const auto workflow = must(model::workflow_template("focused"));
  struct Case {
    std::string q;
    std::string actions;
    std::optional<std::int64_t> position;
    std::string refusal;
  };
  const Case cases[] = {
      {"from:a", R"([{"type":"mark_read"}])", -1, "position must not be negative"},
      {"from:(", "[]", std::nullopt, "rule must have at least one action"},
      {"from:a", R"([{"type":"set_state","state":"Later"}])", std::nullopt,
       R"(unknown state "Later"; valid states: later)"},
      {"from:a", R"([{"type":"put_in_view","view":"requests"}])", std::nullopt,
       R"(rule view "requests" must be routable)"},
      {"from:a", R"([{"type":"put_in_view","view":"Inbox"}])", std::nullopt,
       R"(unknown view "Inbox"; valid views: inbox, reading, records, requests)"},
      {"from:a",
       R"([{"type":"mark_read"},{"type":"add_tag","tag":"A"},{"type":"add_tag","tag":""}])",
       std::nullopt, R"(invalid rule tag "A")"},
  };
  for (const auto& [q, actions, position, refusal] : cases) {
    auto rule = rule_with(q, actions);
    // Set on the parsed request because rule_with has no position in its JSON.
    rule.position = position;
    auto checked = validate_rule(workflow, rule);
    ASSERT_FALSE(checked) << refusal;
    EXPECT_EQ(checked.error().status, 400);
    EXPECT_EQ(checked.error().message, refusal);
  }
  // A tag may not contain a space, be empty, or take a reserved form such as the landing prefix or
  // "bulk".
  for (const auto* tag : {"a b", "", "landing:inbox", "bulk"}) {
    auto checked = validate_rule(
        workflow, rule_with("from:a", std::format(R"([{{"type":"add_tag","tag":"{}"}}])", tag)));
    EXPECT_EQ(checked.error().message, std::format("invalid rule tag \"{}\"", tag));
  }
  // The accepted counterpart: a lower-case tag with a hyphen, a routable view and a known state
  // together in one rule.
  EXPECT_TRUE(validate_rule(workflow, rule_with("from:a", R"([{"type":"add_tag","tag":"project-x"},
      {"type":"put_in_view","view":"reading"},{"type":"set_state","state":"later"}])")));
}

// The position fragment brings its own trailing comma, so leaving it out keeps the JSON valid: 7
// yields "position":7, before the actions, and nullopt yields no field at all.
std::string rule_body(std::string_view name, std::optional<int> position = std::nullopt) {
  return std::format(R"({{"name":"{}","q":"from:{}",{}"actions":[{{"type":"mark_read"}}],
      "enabled":true}})",
                     name, name, position ? std::format(R"("position":{},)", *position) : "");
}

std::vector<std::string> names_in_order(ConfigServer& server) {
  std::vector<std::string> names;
  for (const auto& rule : server.get("/rules").json().as_array()) {
    names.emplace_back(rule.at("name").as_string());
  }
  return names;
}

// Positions past the end are clamped, and the remaining rules close up after each change. The ids
// keep creation order (a, b, c, d) however the rules move, so ids[0] is a throughout.
TEST(RuleEndpoints, KeepTheOrderDenseThroughCreateReplaceAndDelete) {
  ConfigServer server;
  EXPECT_EQ(server.get("/rules").body, "[]");
  std::vector<std::string> ids;
  for (const auto* name : {"a", "b", "c", "d"}) {
    // Asking for 7 each time appends, which gives a to d the positions 0 to 3.
    auto created = server.send("POST", "/rules", rule_body(name, 7));
    ASSERT_EQ(created.status, 200) << created.body;
    ids.emplace_back(created.json().at("id").as_string());
  }
  // Position 99 becomes 3, the last of four, and b, c and d each shift down by one.
  auto moved = server.send("PUT", "/rules/" + ids[0], rule_body("a", 99));
  EXPECT_EQ(moved.json().at("position").as_int64(), 3);
  EXPECT_EQ(names_in_order(server), (std::vector<std::string>{"b", "c", "d", "a"}));
  // Moving a to 1 gives b, a, c, d. Replacing d without a position then renames it to d2 and
  // leaves it where it is.
  server.send("PUT", "/rules/" + ids[0], rule_body("a", 1));
  server.send("PUT", "/rules/" + ids[3], rule_body("d2"));
  EXPECT_EQ(names_in_order(server), (std::vector<std::string>{"b", "a", "c", "d2"}));
  EXPECT_EQ(server.send("DELETE", "/rules/" + ids[0]).body, R"({"ok":true})");
  EXPECT_EQ(names_in_order(server), (std::vector<std::string>{"b", "c", "d2"}));
  // After the delete the three rules left must sit at 0, 1 and 2, with no gap where a was.
  std::int64_t position = 0;
  for (const auto& rule : server.get("/rules").json().as_array()) {
    EXPECT_EQ(rule.at("position").as_int64(), position++);
  }
}

// Valid bodies reach the id lookup and get the unknown-rule answer. The last request has both an
// unknown id and no actions, and its 400 shows that the body is checked first.
TEST(RuleEndpoints, AnswerAnUnknownIdWith404AfterCheckingTheBody) {
  ConfigServer server;
  const std::string unknown = R"(unknown rule "nope")";
  EXPECT_EQ(server.send("PUT", "/rules/nope", rule_body("a")).error(), unknown);
  EXPECT_EQ(server.send("DELETE", "/rules/nope").error(), unknown);
  EXPECT_EQ(server.send("PATCH", "/rules/nope/enabled", R"({"enabled":false})").status, 404);
  EXPECT_EQ(server.send("POST", "/rules/nope/apply").error(), unknown);
  auto invalid = server.send("PUT", "/rules/nope", R"({"name":"a","q":"","actions":[],
      "enabled":true})");
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(invalid.error(), "rule must have at least one action");
}

TEST(RuleEndpoints, RefuseABodyOfFiveMebibytesAndStoreNothing) {
  ConfigServer server;
  // 5 << 20 is 5,242,880 characters, and rule_body uses the name in both the name and the query,
  // so the body is over twice that size.
  const std::string name(5 << 20, 'x');
  auto refused = server.send("POST", "/rules", rule_body(name));
  // Any client error will do here; what matters is that the rule list is still empty afterwards.
  EXPECT_GE(refused.status, 400);
  EXPECT_LT(refused.status, 500);
  EXPECT_EQ(server.get("/rules").body, "[]");
}

// The count is the number of matching messages, here m1 and m2 but not m3 from another sender,
// whether or not anything is written.
TEST(RuleApply, ReadsAnOptionalBodyAndActsOnlyWithCommit) {
  ConfigServer server;
  {
    auto bucket = server.open();
    store(bucket, {received("m1", "ann@example.org", "t1", 100),
                   received("m2", "ann@example.org", "t2", 200),
                   received("m3", "bob@example.org", "t3", 300)});
  }
  auto created = server.send("POST", "/rules", R"({"name":"ann","q":"from:ann@example.org",
      "actions":[{"type":"add_tag","tag":"ann"}],"enabled":true})");
  const std::string apply =
      std::format("/rules/{}/apply", std::string_view(created.json().at("id").as_string()));
  // No body at all is fine, but an empty body declared as JSON is refused, as is a JSON body sent
  // as plain text.
  EXPECT_EQ(server.send("POST", apply).body, R"({"count":2})");
  EXPECT_EQ(server.send("POST", apply, "", "application/json").status, 400);
  EXPECT_EQ(server.send("POST", apply, "{}").body, R"({"count":2})");
  EXPECT_EQ(server.send("POST", apply, "{}", "text/plain").status, 400);
  auto bucket = server.open();
  const std::string tagged = "SELECT message_id FROM tags WHERE tag = 'ann' ORDER BY message_id";
  // The two accepted calls above lacked commit, so no message may carry the tag yet.
  EXPECT_TRUE(must(bucket.connection().query<std::string>(tagged)).empty());
  // The second commit still answers 2 although both messages are tagged by then, and it must not
  // add duplicate tag rows.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(server.send("POST", apply, R"({"commit":true})").body, R"({"count":2})");
  }
  EXPECT_EQ(must(bucket.connection().query<std::string>(tagged)),
            (std::vector<std::string>{"m1", "m2"}));
}

// The mirror refusal comes before the body is parsed or the id is looked up: text that is not JSON
// gets 403, and so does a commit to a rule that does not exist.
TEST(RuleEndpoints, OnAMirrorRefuseEveryChangeButStillReadAndCount) {
  ConfigServer server(Copy::mirror);
  const std::string refusal = "rules are changed on the hosted server";
  auto created = server.send("POST", "/rules", "not json");
  EXPECT_EQ(created.status, 403);
  EXPECT_EQ(created.error(), refusal);
  EXPECT_EQ(server.send("PUT", "/rules/x", rule_body("a")).error(), refusal);
  EXPECT_EQ(server.send("DELETE", "/rules/x").error(), refusal);
  EXPECT_EQ(server.send("PATCH", "/rules/x/enabled", R"({"enabled":true})").error(), refusal);
  EXPECT_EQ(server.send("POST", "/rules/x/apply", R"({"commit":true})").error(), refusal);
  // Without commit, apply only counts, so it passes the mirror check and goes on to the lookup,
  // which fails on the id.
  EXPECT_EQ(server.send("POST", "/rules/x/apply").error(), R"(unknown rule "x")");
  EXPECT_EQ(server.get("/rules").status, 200);
  EXPECT_EQ(server.send("POST", "/rules/preview", R"({"q":"from:a"})").status, 200);
}

}  // namespace
}  // namespace zarno::server::api::testing
