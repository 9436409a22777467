/*
 * Checks how a bucket stores accounts and identities, mostly by writing through the Bucket calls
 * and then reading the tables with plain SQL, which shows what is really stored or left behind.
 * Direct SQL also sets up states for the calls to cope with, such as a password in the clear or an
 * unknown provider. The Accounts tests cover sealing, listing, renaming and deleting, and the
 * Identities tests cover the default identity and unique addresses. The two JSON tests need no
 * bucket.
 */
#include "server/src/bucket/accounts.hpp"

#include <filesystem>

#include <sys/stat.h>

#include "platform/src/files.hpp"
#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using testing::mail;

// smtp_host, smtp_port and session_url stay absent, which the JSON test sees as null.
AccountRecord imap_account(std::string name, std::string email = "me@example.org") {
  return {.name = std::move(name),
          .provider = ProviderKind::imap,
          .email = std::move(email),
          .password = "correct horse battery",
          .host = "imap.example.org",
          .port = 993,
          .display_name = "Me"};
}

class Accounts : public testing::RecordsTest {};

TEST_F(Accounts, APasswordIsSealedAtRestAndNeverWrittenAsJson) {
  const std::string secret = "s3cret-Pa55word-that-stands-out";
  auto account = imap_account("work");
  account.password = secret;
  must(bucket_.upsert_account(account));

  EXPECT_EQ(must(bucket_.get_account("work")), account);
  auto stored = rows("SELECT password FROM accounts");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].starts_with("sealed:v1:")) << stored[0];

  // The checkpoint moves the write-ahead log into the database file, so both places where SQLite
  // may keep the row are searched. A -wal file that cannot be read is skipped.
  must(bucket_.checkpoint(true));
  for (const auto& file : {path(), path() + "-wal"}) {
    auto bytes = files::read(file);
    if (bytes) EXPECT_EQ(bytes->find(secret), std::string::npos) << file;
  }
  struct stat key{};
  ASSERT_EQ(::stat((path() + "-passwords.key").c_str(), &key), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);

  auto json = json::write(account_response(account));
  EXPECT_EQ(
      json,
      R"({"name":"work","provider":"imap","email":"me@example.org","host":"imap.example.org",)"
      R"("port":993,"smtp_host":null,"smtp_port":null,"session_url":null,"display_name":"Me"})");
}

TEST_F(Accounts, PasswordsStoredInTheClearAreSealedWhenTheBucketIsNextOpened) {
  must(bucket_.upsert_account(imap_account("work")));
  // Kept to show that opening the bucket again leaves an already sealed password exactly as it
  // was.
  const auto sealed_before = rows("SELECT password FROM accounts WHERE name = 'work'").at(0);
  // Written past upsert_account, which would have sealed 'plain' at once.
  must(
      bucket_.connection().run("INSERT INTO accounts(name, provider, email, password) VALUES "
                               "('old', 'jmap', 'o@x', 'plain'), ('none', 'jmap', 'n@x', '')"));
  EXPECT_EQ(must(bucket_.get_account("old"))->password, "plain");

  auto reopened = must(Bucket::open(path(), "key"));
  auto stored = rows("SELECT name || ' ' || password FROM accounts ORDER BY name");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], "none ");
  EXPECT_TRUE(stored[1].starts_with("old sealed:v1:")) << stored[1];
  EXPECT_EQ(stored[2], "work " + sealed_before);
  EXPECT_EQ(must(reopened.get_account("old"))->password, "plain");
  EXPECT_EQ(must(reopened.get_account("work"))->password, "correct horse battery");
}

TEST_F(Accounts, ASealedPasswordThatDoesNotOpenIsAnErrorAndStaysStored) {
  must(bucket_.upsert_account(imap_account("work")));
  const auto key_file = path() + "-passwords.key";
  const auto stored = rows("SELECT password FROM accounts");

  // The bucket is still open and yet the next read fails, so a missing key file is noticed without
  // reopening. One password that cannot be opened also fails the whole listing.
  std::filesystem::remove(key_file);
  auto missing = bucket_.get_account("work");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(), "a sealed account password has no key file to open it");
  EXPECT_FALSE(bucket_.list_accounts());

  // Another key, as when the key file of another bucket is copied beside this one.
  must(files::write_atomic(key_file, std::string(32, 'k'), {.mode = 0600}));
  // and_then would pass on an error from opening the bucket too; the text below shows that it is
  // the password that failed. The stored value is compared last because opening a bucket seals
  // clear passwords and must leave this sealed one alone.
  auto other = Bucket::open(path(), "key").and_then([](Bucket bucket) {
    return bucket.get_account("work");
  });
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().full(), "a sealed account password does not open with its key");
  EXPECT_EQ(rows("SELECT password FROM accounts"), stored);
}

// An array is read by position. The short text has 22 characters, so column 22 in the error is its
// closing bracket, where the reader has found three values instead of nine.
TEST(AccountJson, ThePositionalFormHoldsAllNineValues) {
  const AccountResponse full{"work",       "imap",       "me@x",       "imap.x", 993,
                             std::nullopt, std::nullopt, std::nullopt, "Me"};
  EXPECT_EQ(must(json::read<AccountResponse>(
                R"(["work","imap","me@x","imap.x",993,null,null,null,"Me"])")),
            full);
  // Null stands for an absent optional; leaving it off is too short.
  EXPECT_EQ(
      must_fail(json::read<AccountResponse>(R"(["work","imap","me@x"])")).text(),
      "invalid length 3, expected struct AccountResponse with 9 elements at line 1 column 22");
}

TEST_F(Accounts, AnUpsertReplacesEveryFieldAndAddsTheFirstIdentityOnce) {
  auto account = imap_account("work");
  // Without a display name, the identity that the first upsert adds has no name either.
  account.display_name.reset();
  must(bucket_.upsert_account(account));
  auto identities = must(bucket_.list_identities());
  ASSERT_EQ(identities.size(), 1u);
  EXPECT_EQ(identities[0], (IdentityRecord{identities[0].id, "work", std::nullopt, "me@example.org",
                                           true, std::nullopt}));

  account.host.reset();
  account.password.clear();
  account.email = "changed@example.org";
  must(bucket_.upsert_account(account));
  EXPECT_EQ(must(bucket_.get_account("work")), account);
  EXPECT_EQ(rows("SELECT password FROM accounts").at(0), "");
  EXPECT_EQ(must(bucket_.list_identities()), identities);
}

TEST_F(Accounts, ListingOrdersByTheBytesOfTheNameAndRefusesAnUnknownProvider) {
  must(bucket_.upsert_account(imap_account("personal")));
  must(bucket_.upsert_account(imap_account("Work")));
  auto accounts = must(bucket_.list_accounts());
  ASSERT_EQ(accounts.size(), 2u);
  // "W" is byte 0x57 and "p" is 0x70, so Work comes first; an order that ignored case would put
  // personal first.
  EXPECT_EQ(accounts[0].name, "Work");

  // Lets the UPDATE below store a provider that the table's CHECK would refuse. One such row fails
  // the whole listing, while another account can still be read by name.
  must(bucket_.connection().run("PRAGMA ignore_check_constraints = ON"));
  must(bucket_.connection().run("UPDATE accounts SET provider = 'IMAP' WHERE name = 'Work'"));
  EXPECT_EQ(must_fail(bucket_.list_accounts()).text(), R"(invalid stored account provider "IMAP")");
  EXPECT_TRUE(must(bucket_.get_account("personal")).has_value());
}

TEST_F(Accounts, RenamingCarriesIdentitiesMessagesAndAccountTags) {
  must(bucket_.upsert_account(imap_account("a")));
  auto identity = must(bucket_.list_identities()).at(0);
  store(mail("m1", "x@example.org", "t1", 1));
  store(mail("m2", "x@example.org", "t2", 2));
  must(bucket_.connection().run(
      "UPDATE tags SET source = 'provider' WHERE message_id = 'm1' AND tag = 'account:a'"));
  // m2 now has account:b from the user besides its own account:a. The rename would make both
  // account:b; one row remains, with the source 'user'.
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m2', 'account:b', 'user')"));
  must(bucket_.connection().run("INSERT INTO folders(account, name) VALUES ('a', 'INBOX')"));

  EXPECT_TRUE(must(bucket_.rename_account("a", "b")));
  EXPECT_FALSE(must(bucket_.get_account("a")).has_value());
  identity.account = "b";
  EXPECT_EQ(must(bucket_.list_identities()), std::vector{identity});
  EXPECT_EQ(rows("SELECT DISTINCT account FROM messages"), std::vector<std::string>{"b"});
  EXPECT_EQ(rows("SELECT account FROM folders"), std::vector<std::string>{"b"});
  EXPECT_EQ(rows("SELECT message_id || ' ' || tag || ' ' || source FROM tags "
                 "WHERE tag GLOB 'account:*' ORDER BY message_id"),
            (std::vector<std::string>{"m1 account:b provider", "m2 account:b user"}));

  // The result tells whether the old name exists: a is gone by now, b is found although nothing
  // changes, and c was never there.
  EXPECT_FALSE(must(bucket_.rename_account("a", "c")));
  EXPECT_TRUE(must(bucket_.rename_account("b", "b")));
  EXPECT_FALSE(must(bucket_.rename_account("c", "c")));
}

TEST_F(Accounts, ARenameOntoAnotherAccountFailsWhole) {
  must(bucket_.upsert_account(imap_account("a")));
  must(bucket_.upsert_account(imap_account("b")));
  store(mail("m1", "x@example.org", "t1", 1));
  // The message keeps its account:a tag, so the refused rename leaves no half-done work there.
  must_fail(bucket_.rename_account("a", "b"));
  EXPECT_EQ(rows("SELECT tag FROM tags WHERE tag GLOB 'account:*'"),
            std::vector<std::string>{"account:a"});
}

TEST_F(Accounts, DeletingRemovesTheAccountWithItsIdentitiesAndMail) {
  EXPECT_FALSE(must(bucket_.delete_account_without_compact("a")));
  must(bucket_.upsert_account(imap_account("a")));
  must(bucket_.create_identity("a", std::nullopt, "other@example.org", false, std::nullopt));
  store(mail("m1", "x@example.org", "t1", 1));
  EXPECT_TRUE(must(bucket_.delete_account_without_compact("a")));
  EXPECT_EQ(number("SELECT count(*) FROM identities"), 0);
  EXPECT_EQ(number("SELECT count(*) FROM messages"), 0);
}

TEST_F(Accounts, ClearingPasswordsBlanksStoredOnesAndLeavesNullAlone) {
  must(bucket_.upsert_account(imap_account("a")));
  // ifnull below turns NULL into the text 'null', so a row that was left alone can be told from
  // one that was blanked.
  must(bucket_.connection().run(
      "INSERT INTO accounts(name, provider, email, password) VALUES ('n', 'jmap', 'n@x', NULL)"));
  must(bucket_.clear_account_passwords());
  EXPECT_EQ(rows("SELECT ifnull(password, 'null') FROM accounts ORDER BY name"),
            (std::vector<std::string>{"", "null"}));
  EXPECT_EQ(must(bucket_.get_account("a"))->password, "");
}

// The accounts are inserted with SQL because upsert_account would add an identity to each, and
// these tests have to create the first one themselves.
class Identities : public testing::RecordsTest {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      must(bucket_.connection().run(
          "INSERT INTO accounts(name, provider, email) VALUES (?1, 'imap', 'x@example.org')",
          name));
    }
  }
  IdentityRecord create(std::string_view account, std::string_view email, bool is_default) {
    return must(bucket_.create_identity(account, "Name", email, is_default, "-- sig"));
  }
  // A second default within one account would show up as an extra row.
  std::vector<std::string> defaults() {
    return rows(
        "SELECT account || ' ' || email FROM identities WHERE is_default = 1 "
        "ORDER BY account");
  }
};

TEST_F(Identities, TheFirstIdentityIsTheDefaultAndANewDefaultTakesItOver) {
  // Asks not to be the default and becomes it all the same, as the first identity of its account.
  // Later, three takes the default over within a, and b keeps its own.
  auto first = create("a", "one@example.org", false);
  EXPECT_TRUE(first.is_default);
  EXPECT_EQ(must(bucket_.get_identity(first.id)), first);
  create("b", "b@example.org", false);
  create("a", "two@example.org", false);
  EXPECT_EQ(defaults(), (std::vector<std::string>{"a one@example.org", "b b@example.org"}));
  create("a", "three@example.org", true);
  EXPECT_EQ(defaults(), (std::vector<std::string>{"a three@example.org", "b b@example.org"}));
}

TEST_F(Identities, UpdatingToDefaultClearsTheOthersAndAMissingIdChangesNothing) {
  create("a", "one@example.org", false);
  auto two = create("a", "two@example.org", false);
  two.is_default = true;
  two.name = std::nullopt;
  EXPECT_TRUE(must(bucket_.update_identity(two)));
  EXPECT_EQ(must(bucket_.get_identity(two.id)), two);
  EXPECT_EQ(defaults(), std::vector<std::string>{"a two@example.org"});

  // The copy still asks to be the default, so an update that cleared the other identities without
  // finding the id would leave the account with no default.
  auto missing = two;
  missing.id = "999";
  EXPECT_FALSE(must(bucket_.update_identity(missing)));
  EXPECT_EQ(defaults(), std::vector<std::string>{"a two@example.org"});
  EXPECT_EQ(must(bucket_.get_identity("not a number")), std::nullopt);
}

TEST_F(Identities, DeletingTheDefaultHandsItToTheLowestIdAndTheLastOneStays) {
  auto one = create("a", "one@example.org", false);
  auto two = create("a", "two@example.org", false);
  // three is the default and one is not. Once both are gone, two has taken the default over and
  // cannot be deleted, being the last. An id that is already gone is still reported as not found.
  auto three = create("a", "three@example.org", true);
  EXPECT_EQ(must(bucket_.delete_identity(one.id)), IdentityDeletion::deleted);
  EXPECT_EQ(must(bucket_.delete_identity(three.id)), IdentityDeletion::deleted);
  EXPECT_EQ(defaults(), std::vector<std::string>{"a two@example.org"});
  EXPECT_EQ(must(bucket_.delete_identity(two.id)), IdentityDeletion::last_identity);
  EXPECT_EQ(must(bucket_.delete_identity(one.id)), IdentityDeletion::not_found);

  auto four = create("a", "four@example.org", false);
  // three had the highest id when it was deleted, so a larger one here shows that its id is not
  // given out again. The ids are text and are compared as numbers, since as text "10" sorts before
  // "9".
  EXPECT_GT(std::stoll(four.id), std::stoll(three.id));
}

TEST_F(Identities, AnAddressIsUniquePerAccountWhateverItsCase) {
  create("a", "one@example.org", false);
  // The address differs in case alone: it is refused within a and accepted in b. The final count
  // of two shows that neither this refusal nor the one for an unknown account left a row.
  must_fail(bucket_.create_identity("a", std::nullopt, "ONE@example.org", false, std::nullopt));
  create("b", "ONE@example.org", false);
  must_fail(bucket_.create_identity("nobody", std::nullopt, "x@example.org", false, std::nullopt));
  auto listed = must(bucket_.list_identities());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].account, "a");
}

TEST(IdentityJson, WritesEveryMemberAndReadsMissingOptionalsAsAbsent) {
  IdentityRecord identity{"7", "a", std::nullopt, "me@example.org", true, std::nullopt};
  EXPECT_EQ(json::write(identity),
            R"({"id":"7","account":"a","name":null,"email":"me@example.org","is_default":true,)"
            R"("signature":null})");
  // The missing name and signature read as absent, and the unknown member x is ignored. A missing
  // is_default is an error, as the next check shows.
  EXPECT_EQ(must(json::read<IdentityRecord>(
                R"({"id":"7","account":"a","email":"me@example.org","is_default":true,"x":1})")),
            identity);
  EXPECT_TRUE(must_fail(json::read<IdentityRecord>(R"({"id":"7","account":"a","email":"e"})"))
                  .text()
                  .starts_with("missing field `is_default`"));
}

}  // namespace
}  // namespace zarno::server
