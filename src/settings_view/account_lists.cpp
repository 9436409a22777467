/*
 * Edits lists of accounts and sending identities in place so that they match a record that was
 * just stored or deleted. Accounts are matched by name and identities by id, but an identity
 * points at its account by name, so a rename takes both adopt_account and rename_identities.
 */
#include "src/settings_view/account_lists.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

namespace zarno::settings_view {

void adopt_account(std::optional<std::vector<server::AccountResponse>>& accounts,
                   std::optional<std::string_view> previous, const server::AccountResponse& saved) {
  if (!accounts) {
    accounts.emplace(1, saved);
    return;
  }
  // When "Work" is saved as "Office", the row named "Work" is looked for first, so the renamed
  // account keeps its place in the list.
  const std::string_view was = previous ? *previous : std::string_view(saved.name);
  auto entry = std::ranges::find_if(*accounts, [&](const auto& a) { return a.name == was; });
  if (entry == accounts->end()) {
    entry = std::ranges::find_if(*accounts, [&](const auto& a) { return a.name == saved.name; });
  }
  if (entry == accounts->end()) {
    accounts->push_back(saved);
    return;
  }
  const auto kept = static_cast<std::size_t>(entry - accounts->begin());
  *entry = saved;
  // A rename onto a name that another row already held leaves one row for it.
  for (std::size_t i = accounts->size(); i-- > 0;) {
    // Running backwards, an erase before `kept` moves the saved row only to an index already
    // passed: with the saved row at 2 and a duplicate at 0, it ends at 1 and is not met again.
    if (i != kept && (*accounts)[i].name == saved.name) {
      accounts->erase(accounts->begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void rename_identities(std::vector<server::IdentityRecord>& identities, std::string_view from,
                       std::string_view to) {
  if (from == to) return;
  for (auto& identity : identities) {
    if (identity.account == from) identity.account = std::string(to);
  }
}

void drop_account(std::optional<std::vector<server::AccountResponse>>& accounts,
                  std::vector<server::IdentityRecord>& identities, std::string_view name) {
  if (accounts) std::erase_if(*accounts, [&](const auto& a) { return a.name == name; });
  std::erase_if(identities, [&](const auto& i) { return i.account == name; });
}

void adopt_identity(std::vector<server::IdentityRecord>& identities,
                    const server::IdentityRecord& saved) {
  // Defaults of other accounts stay, and saving an identity that is not the default clears no
  // flag.
  if (saved.is_default) {
    for (auto& identity : identities) {
      if (identity.account == saved.account && identity.id != saved.id) identity.is_default = false;
    }
  }
  auto entry = std::ranges::find_if(identities, [&](const auto& i) { return i.id == saved.id; });
  if (entry == identities.end()) {
    identities.push_back(saved);
  } else {
    *entry = saved;
  }
}

}  // namespace zarno::settings_view
