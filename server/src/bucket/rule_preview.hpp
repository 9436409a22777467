#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/src/workflow.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/rules.hpp"

namespace zarno::server {
class Bucket;
}

// Read-only questions about a rule condition under edit, asked with the same selection as the
// evaluation, so that what they report is what an evaluation would do. They read without a
// transaction of their own, on the caller's thread.
namespace zarno::server::bucket {

// A received message the condition selects, with the enabled rule that claims it already.
struct PreviewedMessage {
  Placed message;
  std::optional<Rule> rule;

  bool operator==(const PreviewedMessage&) const = default;
};

// The newest of the messages a condition misses, and how many it misses.
struct RuleMisses {
  std::vector<Placed> messages;
  std::int64_t total = 0;

  bool operator==(const RuleMisses&) const = default;
};

// A rule that selects some of one sender's received mail, with how much.
struct SenderRule {
  Rule rule;
  std::int64_t count = 0;

  bool operator==(const SenderRule&) const = default;
};

// The received messages the rule condition selects, newest first, each paired with the first
// enabled stored rule whose condition also selects it.
Result<std::vector<PreviewedMessage>> rule_preview(Bucket& bucket, const model::Workflow& workflow,
                                                   std::string_view condition);

// The received messages that the condition does not select although it selects other received
// mail of their sender, that pass the filter (a plain query; empty passes all): at most `limit`
// of them, newest first, and their number.
Result<RuleMisses> rule_misses(Bucket& bucket, const model::Workflow& workflow,
                               std::string_view condition, std::string_view filter,
                               std::uint32_t limit);

// The stored rules, enabled or not, that select received mail of the sender (compared exactly)
// passing the filter, in list order, with the number of such messages.
Result<std::vector<SenderRule>> sender_rules(Bucket& bucket, std::string_view sender,
                                             std::string_view filter);

}  // namespace zarno::server::bucket
