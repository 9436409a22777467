/*
 * Builds one-line preview texts by putting a phrase for the action in front of a description of
 * the message. Both kinds of plan share that description, so a handle reads the same in each. The
 * action phrases here are for display and separate from the names that debug_text gives.
 */
#include "server/src/provider/plans.hpp"

#include <format>

#include "platform/src/error.hpp"

namespace zarno::server::provider {
namespace {

std::string action_text(const WriteAction& action) {
  // Indexed by the action's position in WriteAction, so the order must match its declaration:
  // Archive has index 4 and gives "ARCHIVE to Archive". Move, index 7, lies past the end of these
  // seven texts and must be handled before the lookup.
  static constexpr std::string_view kTexts[] = {"MARK READ",
                                                "MARK UNREAD",
                                                "PIN",
                                                "UNPIN",
                                                "ARCHIVE to Archive",
                                                "MOVE to Trash",
                                                "PERMANENTLY DELETE (expunge from Trash)"};
  if (const auto* move = std::get_if<Move>(&action)) return "MOVE to " + quoted(move->folder);
  return std::string(kTexts[action.index()]);
}

}  // namespace

std::string write_back_message(std::string_view account, std::string_view message_id,
                               const ProviderRef& provider_ref) {
  if (const auto* imap = std::get_if<Imap>(&provider_ref)) {
    return std::format("message {} (account {}, mailbox {}, UID {}, UIDVALIDITY {})",
                       quoted(message_id), account, quoted(imap->mailbox), imap->uid,
                       imap->uid_validity);
  }
  // A handle that is not IMAP must be JMAP, as the variant has two alternatives; std::get would
  // throw on a third.
  return std::format("message {} (account {}, JMAP id {})", quoted(message_id), account,
                     quoted(std::get<Jmap>(provider_ref).email_id));
}

std::string write_back_plan(std::string_view account, std::string_view message_id,
                            const ProviderRef& provider_ref, const WriteAction& action) {
  return std::format("would {}: {}", action_text(action),
                     write_back_message(account, message_id, provider_ref));
}

Result<std::string> write_back_noop_plan(std::string_view account, std::string_view message_id,
                                         const ProviderRef& provider_ref,
                                         const WriteAction& action) {
  std::string noop;
  // Nothing here compares the handle with the destination; the caller must already know that the
  // message lies there. For MarkRead the last branch fails with "MarkRead has no no-op plan".
  if (std::holds_alternative<Archive>(action)) {
    noop = "already archived";
  } else if (std::holds_alternative<Trash>(action)) {
    noop = "already in Trash";
  } else if (const auto* move = std::get_if<Move>(&action)) {
    noop = "already in " + quoted(move->folder);
  } else {
    return fail(std::format("{} has no no-op plan", debug_text(action)));
  }
  return std::format("{}: {}", noop, write_back_message(account, message_id, provider_ref));
}

}  // namespace zarno::server::provider
