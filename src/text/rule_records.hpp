#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"

// The rule records of the API as the settings window reads and sends them.
namespace zarno::text {

// One thing a rule does to the mail it matches, written as an object tagged by "type".
struct RuleAction {
  struct PutInView {
    std::string view;
    bool operator==(const PutInView&) const = default;
    static constexpr auto fields =
        json::fields(json::field("view", &PutInView::view)).named("RuleAction::PutInView");
  };
  struct AddTag {
    std::string tag;
    bool operator==(const AddTag&) const = default;
    static constexpr auto fields =
        json::fields(json::field("tag", &AddTag::tag)).named("RuleAction::AddTag");
  };
  struct MarkRead {
    bool operator==(const MarkRead&) const = default;
    static constexpr auto fields = json::fields<MarkRead>().named("RuleAction::MarkRead");
  };
  struct SetState {
    std::string state;
    bool operator==(const SetState&) const = default;
    static constexpr auto fields =
        json::fields(json::field("state", &SetState::state)).named("RuleAction::SetState");
  };

  std::variant<PutInView, AddTag, MarkRead, SetState> action;

  bool operator==(const RuleAction&) const = default;

  static constexpr auto variants = json::tagged_inside(
      "type", &RuleAction::action, {"put_in_view", "add_tag", "mark_read", "set_state"});
};

// A stored rule: a query in the view query language and what to do with the mail it matches.
struct Rule {
  std::string id;
  std::string name;
  std::string q;
  std::vector<RuleAction> actions;
  bool enabled = true;

  bool operator==(const Rule&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &Rule::id), json::field("name", &Rule::name), json::field("q", &Rule::q),
      json::field("actions", &Rule::actions), json::field("enabled", &Rule::enabled));
};

// The body that creates or replaces a rule.
struct RuleRequest {
  std::optional<std::int64_t> position;
  std::string name;
  std::string q;
  std::vector<RuleAction> actions;
  bool enabled = true;

  bool operator==(const RuleRequest&) const = default;

  static constexpr auto fields = json::fields(
      json::field("position", &RuleRequest::position), json::field("name", &RuleRequest::name),
      json::field("q", &RuleRequest::q), json::field("actions", &RuleRequest::actions),
      json::field("enabled", &RuleRequest::enabled));
};

}  // namespace zarno::text
