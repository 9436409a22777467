/*
 * Exercises the edits the settings pages make to their account and identity lists after an account
 * or identity is saved, renamed or deleted. The lists are changed in place, and an identity points
 * to its account by name, so a rename or deletion has to reach both lists. The account list is
 * optional: absent is a state of its own, distinct from empty.
 */
#include "src/settings_view/account_lists.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::settings_view {
namespace {

server::AccountResponse account(std::string name, std::string email = "ann@example.com") {
  return {.name = std::move(name), .provider = "imap", .email = std::move(email)};
}

server::IdentityRecord identity(std::string id, std::string owner, bool is_default = false) {
  return {.id = std::move(id),
          .account = std::move(owner),
          .email = "ann@example.com",
          .is_default = is_default};
}

// value() throws on an absent list, so a test that expects rows fails there instead of comparing
// against an empty list.
std::vector<std::string> names(const std::optional<std::vector<server::AccountResponse>>& list) {
  std::vector<std::string> out;
  for (const auto& a : list.value()) out.push_back(a.name);
  return out;
}

TEST(AccountLists, RenamedAccountTakesItsOldRowAndKeepsItsIdentities) {
  std::optional<std::vector<server::AccountResponse>> accounts =
      std::vector{account("Home"), account("Work"), account("Club")};
  std::vector identities = {identity("1", "Work", true), identity("2", "Home", true)};

  // The second argument is the name the row had before the save. adopt_account is not handed the
  // identities, so rename_identities must follow or they would still point to "Work".
  adopt_account(accounts, "Work", account("Office", "office@example.com"));
  rename_identities(identities, "Work", "Office");

  EXPECT_EQ(names(accounts), (std::vector<std::string>{"Home", "Office", "Club"}));
  EXPECT_EQ(accounts->at(1).email, "office@example.com");
  EXPECT_EQ(identities[0].account, "Office");
  EXPECT_EQ(identities[1].account, "Home");
}

TEST(AccountLists, SavedAccountReplacesItsNameOrJoinsAtTheEnd) {
  std::optional<std::vector<server::AccountResponse>> absent;
  // With no old name and no list yet, the saved account starts the list.
  adopt_account(absent, std::nullopt, account("Work"));
  EXPECT_EQ(names(absent), (std::vector<std::string>{"Work"}));

  std::optional<std::vector<server::AccountResponse>> accounts = std::vector{account("Home")};
  adopt_account(accounts, std::nullopt, account("Work"));
  adopt_account(accounts, "Home", account("Home", "new@example.com"));
  EXPECT_EQ(names(accounts), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(accounts->at(0).email, "new@example.com");

  // Renamed onto a name another row still showed: one row remains, where the edited one stood.
  adopt_account(accounts, "Work", account("Home", "merged@example.com"));
  // "Work" stood at index 1 and the other "Home" at index 0; with that one gone, the merged row
  // moves up to index 0.
  EXPECT_EQ(names(accounts), (std::vector<std::string>{"Home"}));
  EXPECT_EQ(accounts->at(0).email, "merged@example.com");
}

TEST(AccountLists, DeletedAccountTakesItsIdentitiesAlong) {
  std::optional<std::vector<server::AccountResponse>> accounts =
      std::vector{account("Home"), account("Work")};
  // The two "Work" identities stand on either side of the "Home" one, so removal can't stop at the
  // first match.
  std::vector identities = {identity("1", "Work"), identity("2", "Home"), identity("3", "Work")};
  drop_account(accounts, identities, "Work");
  EXPECT_EQ(names(accounts), (std::vector<std::string>{"Home"}));
  ASSERT_EQ(identities.size(), 1U);
  EXPECT_EQ(identities[0].id, "2");

  std::optional<std::vector<server::AccountResponse>> absent;
  // Without an account list the identities are still dropped, and the list stays absent rather
  // than becoming empty.
  drop_account(absent, identities, "Home");
  EXPECT_FALSE(absent);
  EXPECT_TRUE(identities.empty());
}

TEST(AccountLists, NewDefaultIdentityIsTheAccountsOnlyDefault) {
  std::vector identities = {identity("1", "Work", true), identity("2", "Home", true),
                            identity("3", "Work")};
  // Id "3" is already listed, so its row is replaced in place, and "1" loses its default because
  // both belong to "Work".
  adopt_identity(identities, identity("3", "Work", true));
  // Id "4" is new and joins at the end; not being a default itself, it leaves "3" as the default.
  adopt_identity(identities, identity("4", "Work"));
  ASSERT_EQ(identities.size(), 4U);
  EXPECT_FALSE(identities[0].is_default);
  EXPECT_TRUE(identities[1].is_default);  // another account's default is left alone
  EXPECT_TRUE(identities[2].is_default);
  EXPECT_EQ(identities[3].id, "4");
}

}  // namespace
}  // namespace zarno::settings_view
