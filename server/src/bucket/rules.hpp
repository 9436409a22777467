#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"

// Rules: a named condition in the rule form of the view query language with an ordered list of
// actions. The records are plain values with one JSON form, used by the API, the desktop, the
// replica and the `actions` column of the rules table.
namespace zarno::server::bucket {

// What a rule does to a message it selects, in one of four kinds.
struct RuleAction {
  // The message lands in the view.
  struct PutInView {
    std::string view;
    bool operator==(const PutInView&) const = default;
    static constexpr auto fields =
        json::fields(json::field("view", &PutInView::view)).named("RuleAction::PutInView");
  };
  // The message's conversation takes the state.
  struct SetState {
    std::string state;
    bool operator==(const SetState&) const = default;
    static constexpr auto fields =
        json::fields(json::field("state", &SetState::state)).named("RuleAction::SetState");
  };
  // The message gets the tag.
  struct AddTag {
    std::string tag;
    bool operator==(const AddTag&) const = default;
    static constexpr auto fields =
        json::fields(json::field("tag", &AddTag::tag)).named("RuleAction::AddTag");
  };
  // The message is marked read.
  struct MarkRead {
    bool operator==(const MarkRead&) const = default;
    static constexpr auto fields = json::fields<MarkRead>().named("RuleAction::MarkRead");
  };

  std::variant<PutInView, SetState, AddTag, MarkRead> action;

  // Equal kinds with byte-identical payloads.
  bool operator==(const RuleAction&) const = default;

  static constexpr auto variants = json::tagged_inside(
      "type", &RuleAction::action, {"put_in_view", "set_state", "add_tag", "mark_read"});
};

// A rule as stored and as exchanged. `position` is its place in evaluation order, dense from 0;
// `q` is a rule condition; the actions apply in list order. The store takes what the endpoints
// checked and checks nothing again.
struct Rule {
  std::string id;
  std::int64_t position = 0;
  std::string name;
  std::string q;
  std::vector<RuleAction> actions;
  bool enabled = false;

  bool operator==(const Rule&) const = default;

  static constexpr auto fields =
      json::fields(json::field("id", &Rule::id), json::field("position", &Rule::position),
                   json::field("name", &Rule::name), json::field("q", &Rule::q),
                   json::field("actions", &Rule::actions), json::field("enabled", &Rule::enabled));
};

// Withdraws the rule's landings, inside the caller's transaction. Tags, read marks and states
// that the rule set stay.
Result<void> clear_rule_landings(sqlite::Connection& db, std::string_view rule_id);

// Bucket::create_rule and Bucket::replace_rule inside the caller's write, which commits them.
Result<Rule> create_rule(sqlite::Connection& db, std::string_view name, std::string_view q,
                         std::vector<RuleAction> actions, bool enabled);
Result<std::optional<Rule>> replace_rule(sqlite::Connection& db, std::string_view id,
                                         std::optional<std::int64_t> position,
                                         std::string_view name, std::string_view q,
                                         std::vector<RuleAction> actions, bool enabled);

}  // namespace zarno::server::bucket
