#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/identities.hpp"

// How the application's lists of accounts and sending identities follow a change that the
// service accepted, without a reload. Pure; the caller holds the lists' locks.
namespace zarno::settings_view {

// Puts the stored account into the list: in place of the account it was saved as (`previous`,
// its name before the save; none for a new account) or of one of the same name, else at the end.
// An absent list becomes a list of just that account.
void adopt_account(std::optional<std::vector<server::AccountResponse>>& accounts,
                   std::optional<std::string_view> previous, const server::AccountResponse& saved);

// Moves the identities of a renamed account to its new name.
void rename_identities(std::vector<server::IdentityRecord>& identities, std::string_view from,
                       std::string_view to);

// Takes the deleted account and its identities out of the lists; an absent list stays absent.
void drop_account(std::optional<std::vector<server::AccountResponse>>& accounts,
                  std::vector<server::IdentityRecord>& identities, std::string_view name);

// Puts the stored identity into the list, in place of the one with its id or at the end; when it
// is its account's default, the account's other identities stop being one.
void adopt_identity(std::vector<server::IdentityRecord>& identities,
                    const server::IdentityRecord& saved);

}  // namespace zarno::settings_view
