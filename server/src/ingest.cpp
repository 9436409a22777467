/*
 * Applies one batch pulled from a mail provider to the local store. Each message is normalised,
 * stored together with its flags in one write, and only then offered to the rules if it is new;
 * the batch-wide flags, removals and cursor follow the message loop. Problems with a single
 * message are recorded and passed over, while a store error returns at once through TRY.
 */
#include "server/src/ingest.hpp"

#include <algorithm>
#include <exception>
#include <format>
#include <ranges>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/rule_evaluation.hpp"
#include "server/src/bucket/storage.hpp"

namespace zarno::server {
namespace {

// Normalisation must never take the batch down with it: whatever escapes it becomes an error
// of that one message.
Result<NormalizedMessage> normalize_guarded(MailAccount account,
                                            const provider::ProviderMetadata& metadata,
                                            std::string_view raw,
                                            const std::set<std::string>& own_addresses) {
  try {
    return normalize(account, metadata, raw, own_addresses);
  } catch (...) {
    return fail("message normalizer panicked");
  }
}

std::vector<FolderEntry> folder_entries(std::span<const provider::Folder> folders) {
  std::vector<FolderEntry> entries;
  entries.reserve(folders.size());
  for (const auto& folder : folders) entries.push_back({folder.name, folder.role});
  return entries;
}

std::vector<ProviderFlag> provider_flags(
    std::span<const std::pair<provider::ProviderRef, bool>> flags) {
  std::vector<ProviderFlag> converted;
  converted.reserve(flags.size());
  for (const auto& [provider_ref, value] : flags) converted.push_back({provider_ref, value});
  return converted;
}

// Runs the enabled rules over one new message until the first one acts on it.
void place_by_rules(Bucket& bucket, std::string_view place, std::span<const bucket::Rule> rules,
                    std::string_view message_id) {
  for (const auto& rule : rules) {
    auto acted = bucket::evaluate_rule(bucket, rule, message_id, {}, true);
    // A failing rule ends the chain for this message, so no later rule acts in its place. The
    // failure is only recorded; the message stays stored and still counts as new.
    if (!acted) {
      bucket.record_problem(place, std::nullopt, std::nullopt,
                            std::format("rule evaluation failed for message {}: {}", message_id,
                                        acted.error().full()));
      return;
    }
    // Zero means that the rule did nothing to the message, and the next one gets its turn.
    if (*acted > 0) return;
  }
}

}  // namespace

Result<PullOutcome> apply_pull(Bucket& bucket, MailAccount account, provider::Pull pull,
                               const std::set<std::string>& own_addresses, std::int64_t revision) {
  const auto place = std::format("sync {}", account.name);
  TRY(bucket.replace_folders(account.name, folder_entries(pull.folders)));
  auto rules = TRY(bucket.rules());
  // Filtered once for the whole batch, so each new message meets the same rules in the same order.
  std::erase_if(rules, [](const bucket::Rule& rule) { return !rule.enabled; });

  PullOutcome outcome;
  for (const auto& pulled : pull.messages) {
    auto message = normalize_guarded(account, pulled.metadata, pulled.raw, own_addresses);
    if (!message) {
      bucket.record_problem(
          place, std::nullopt, std::nullopt,
          std::format("skipping message {}: {}", provider::debug_text(pulled.metadata.provider_ref),
                      message.error().full()));
      outcome.skipped.push_back(message.error().full());
      continue;
    }
    // Copied out now because the message is moved into the store below, while the flags, the rules
    // and the outcome still need its id.
    auto message_id = message->message_id;
    // The message and its provider's read and pin flags go in one write.
    auto write = TRY(bucket.begin_write());
    const auto stored = TRY(bucket.upsert_pulled_in(*std::move(message)));
    // This path leaves without a commit, and the message appears in neither the stored count, the
    // new ids nor the skipped list.
    if (!stored) continue;  // A move or delete of it is still waiting to reach the provider.
    TRY(bucket::set_provider_seen(bucket.connection(), message_id, pulled.metadata.seen, revision));
    TRY(bucket::set_provider_pinned(bucket.connection(), message_id, pulled.metadata.pinned,
                                    revision));
    TRY(bucket.commit(std::move(write)));
    // True for a message stored for the first time. Its write is already committed here, so
    // nothing that happens in the rules can undo the storing.
    if (*stored) {
      place_by_rules(bucket, place, rules, message_id);
      outcome.new_message_ids.push_back(std::move(message_id));
    }
    ++outcome.stored;
  }

  TRY(bucket.apply_provider_seen(account.name, provider_flags(pull.seen), revision));
  TRY(bucket.apply_provider_pinned(account.name, provider_flags(pull.pinned), revision));
  TRY(bucket.remove_provider_messages(account.name, pull.removed));
  // The cursor goes last: an error return from any step above leaves the old one in place, so a
  // half-applied batch is never marked as done.
  TRY(bucket.set_sync_state(account.name, pull.cursor));
  outcome.backfill_done =
      std::visit([](const auto& cursor) { return cursor.backfill_done; }, pull.cursor.cursor);
  return outcome;
}

}  // namespace zarno::server
