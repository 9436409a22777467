#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"
#include "server/src/bucket/rules.hpp"

namespace zarno::server {
class Bucket;
}

// Running rules over received mail. A received message belongs to the first enabled rule, in
// list order, whose condition selects it; sent mail is never touched. These run on the caller's
// thread, on a bucket it opened for them.
namespace zarno::server::bucket {

// The negation of a condition. A condition that comes to NULL for a message (one without a
// subject or a body) does not select it, so its negation must select it.
std::string excluding(std::string_view condition);

// The condition, as SQL over the messages row `m`, of the received messages that `q` selects
// and that none of the `earlier` conditions selects. Fails with the parser's text.
Result<model::SqlQuery> rule_selection(std::string_view q,
                                       std::span<const Rule* const> earlier = {});

// The number of received messages that the rule selects, leaving out those of the earlier
// rules, restricted to one message when `message_id` is given. With `commit` the rule also acts
// on them, in one write that takes the write lock at once: all of it or nothing happens. The
// rule's own flag is not consulted.
Result<std::uint64_t> evaluate_rule(Bucket& bucket, const Rule& rule,
                                    std::optional<std::string_view> message_id,
                                    std::span<const Rule* const> earlier, bool commit);

// Evaluates the stored rule over all received mail, leaving out what the enabled rules before
// it select; nothing when no rule has the id.
Result<std::optional<std::uint64_t>> apply_rule(Bucket& bucket, std::string_view rule_id,
                                                bool commit);

}  // namespace zarno::server::bucket
