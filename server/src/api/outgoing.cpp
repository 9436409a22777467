/*
 * Chooses the identity and account a message goes out as, and puts together the message a provider
 * gets from a draft snapshot. A sender is found either by address or through the sole account, and
 * both ways end in the same check that the account exists and can send. The chosen pair points
 * into the caller's two lists, so neither list may be changed or freed while it is in use.
 */
#include "server/src/api/outgoing.hpp"

#include <algorithm>
#include <format>

#include "platform/src/text.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

bool same_address(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return text::ascii_lower(x) == text::ascii_lower(y); });
}

// `identity` must be an element of the caller's list and not a temporary, since its address is
// kept in the result.
Result<Sender> with_account(std::span<const AccountRecord> accounts,
                            const IdentityRecord& identity) {
  auto account = std::ranges::find(accounts, identity.account, &AccountRecord::name);
  if (account == accounts.end()) {
    return fail(std::format("identity references unknown account {}", quoted(identity.account)));
  }
  // Only IMAP accounts are tested for an SMTP host; other kinds of provider pass as they are.
  if (account->provider == ProviderKind::imap && !account->smtp_host) {
    return fail(missing_smtp_host(account->name));
  }
  return Sender{&identity, &*account};
}

}  // namespace

Result<std::vector<AccountRecord>> accounts(Bucket& bucket) { return bucket.list_accounts(); }

Result<Sender> sending_identity(std::span<const AccountRecord> accounts,
                                std::span<const IdentityRecord> identities,
                                std::optional<std::string_view> from) {
  if (from) {
    auto matches = [&](const IdentityRecord& identity) {
      return same_address(identity.email, *from);
    };
    auto found = std::ranges::find_if(identities, matches);
    if (found == identities.end()) return fail(std::format("no identity for {}", quoted(*from)));
    // The search starts after the first match, so that match does not count as its own duplicate.
    // Identities "Ann@x" and "ann@x" are two matches and fail.
    if (std::ranges::any_of(std::next(found), identities.end(), matches)) {
      return fail(std::format("multiple identities use {}", quoted(*from)));
    }
    return with_account(accounts, *found);
  }
  if (accounts.empty()) return fail("no sending account configured");
  if (accounts.size() > 1) return fail("multiple accounts configured; specify from");
  // `front()` is valid only because the empty list was turned away above.
  const auto& only = accounts.front();
  auto found = std::ranges::find_if(identities, [&](const IdentityRecord& identity) {
    return identity.account == only.name && identity.is_default;
  });
  if (found == identities.end()) {
    return fail(std::format("account {} has no default identity", quoted(only.name)));
  }
  return with_account(accounts, *found);
}

Result<OutgoingMessage> outgoing_message(
    const bucket::DraftSnapshot& snapshot, std::string message_id,
    std::optional<std::string> from_name, std::vector<std::string> to, std::vector<std::string> cc,
    std::vector<std::string> bcc, std::string body_text, std::optional<std::string> body_html,
    std::optional<std::string> in_reply_to, std::optional<std::vector<std::string>> references) {
  // A failure in the attachments returns from inside the initializer, after the by-value arguments
  // were moved; the caller gets the error and no partial message.
  return OutgoingMessage{
      .message_id = std::move(message_id),
      .from_email = snapshot.draft.from,
      .from_name = std::move(from_name),
      .to = std::move(to),
      .cc = std::move(cc),
      .bcc = std::move(bcc),
      .subject = snapshot.draft.subject,
      .body_text = std::move(body_text),
      .body_html = std::move(body_html),
      .in_reply_to = std::move(in_reply_to),
      .references = std::move(references),
      .attachments = TRY(snapshot.outgoing_attachments()),
  };
}

}  // namespace zarno::server::api
