#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/src/error.hpp"
#include "server/src/normalize/normalize.hpp"
#include "server/src/provider/records.hpp"

namespace zarno::server {

class Bucket;

// What storing one pulled batch did.
struct PullOutcome {
  // The message ids that the batch stored for the first time, in batch order.
  std::vector<std::string> new_message_ids;
  // The batch's messages that were stored, new or known; skipped ones are not counted.
  std::uint64_t stored = 0;
  // Whether the batch's cursor reports the backfill as done.
  bool backfill_done = false;
  // Why each message that could not be normalised was skipped, in batch order.
  std::vector<std::string> skipped;

  bool operator==(const PullOutcome&) const = default;
};

// Stores a batch that a provider returned for the account: its folder list, then each message
// (normalised with `own_addresses`, stored, given the provider's flags and, when new, run
// through the enabled rules until the first that selects it), then the batch's flags, its
// removals and, last, its cursor. `revision` is the replica revision read before the batch was
// fetched: flags changed locally since then are left alone. A message that cannot be normalised
// and a rule that fails are recorded as problems of "sync <account>" and the batch goes on; a
// store error ends it there, with what was stored before kept and the cursor unchanged. Every
// step commits on its own; blocks the calling thread throughout.
Result<PullOutcome> apply_pull(Bucket& bucket, MailAccount account, provider::Pull pull,
                               const std::set<std::string>& own_addresses, std::int64_t revision);

}  // namespace zarno::server
