/*
 * Checks the routes that create, change, list and delete mail accounts and the sender identities
 * that belong to them. Creating an account also makes its first identity, which is the default;
 * renaming the account carries identities and mail along, and deleting it removes its identities.
 * Tests send JSON to a server of their own, compare the exact refusals, and open the bucket where
 * a reply does not show the result, as with passwords. A mirror refuses the changes but still
 * lists, and the last test sends two overlapping changes to one identity.
 */
#include <format>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

constexpr std::string_view kSecret = "s3cret-pass";

std::string imap_account(std::string_view name) {
  return std::format(R"({{"name":"{}","provider":"imap","email":"{}@example.org","password":"{}",
      "host":"imap.example.org","port":993,"display_name":"Ann"}})",
                     name, name, kSecret);
}

// An answer that holds no password, neither as a member nor as a value.
void expect_no_password(const Answer& answer) {
  EXPECT_EQ(answer.body.find("password"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find(kSecret), std::string::npos) << answer.body;
}

TEST(AccountEndpoints, NoReplyHoldsAPassword) {
  ConfigServer server;
  // Created out of order on purpose: the list below must come back as "abc", sorted by name and
  // not by creation.
  for (const auto* name : {"c", "a", "b"}) {
    auto created = server.send("POST", "/accounts", imap_account(name));
    ASSERT_EQ(created.status, 200) << created.body;
    expect_no_password(created);
  }
  auto listed = server.get("/accounts");
  expect_no_password(listed);
  std::string names;
  for (const auto& account : listed.json().at("accounts").as_array()) {
    names += account.at("name").as_string();
  }
  EXPECT_EQ(names, "abc");
  expect_no_password(server.get("/accounts/a"));
  // A null clears the display name, while the password, which is not cleared but replaced, must
  // not appear in the reply.
  auto patched = server.send("PATCH", "/accounts/a", R"({"display_name":null,"password":"new"})");
  EXPECT_TRUE(patched.json().at("display_name").is_null());
  expect_no_password(patched);
  // Since no reply shows the password, the bucket is the place to see that the change was stored.
  auto bucket = server.open();
  EXPECT_EQ(must(bucket.get_account("a"))->password, "new");
}

TEST(AccountEndpoints, CheckTheProviderThenTheRecord) {
  ConfigServer server;
  struct Case {
    std::string body;
    std::string refusal;
  };
  // Each body shows which check comes first. Provider names are compared with case, so "IMAP" is
  // unknown, and "pop3" is reported even though its password is empty too. The last body has a
  // host and port, which do not help a jmap account without a session_url.
  const Case cases[] = {
      {R"({"name":"x","provider":"IMAP","email":"e","password":"p","host":"h","port":1})",
       R"(unknown provider "IMAP"; valid providers: imap, jmap)"},
      {R"({"name":"x","provider":"pop3","email":"e","password":""})",
       R"(unknown provider "pop3"; valid providers: imap, jmap)"},
      {R"({"name":"x","provider":"imap","email":"e","password":"","host":"h","port":1})",
       "password must not be empty"},
      {R"({"name":"x","provider":"imap","email":"e","password":"p","host":"h"})",
       "imap accounts require host and port"},
      {R"({"name":"x","provider":"jmap","email":"e","password":"p","host":"h","port":1})",
       "jmap accounts require session_url"},
  };
  for (const auto& [body, refusal] : cases) {
    auto refused = server.send("POST", "/accounts", body);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error(), refusal);
  }
  // An empty host and port 0 are accepted: the check asks whether the members are there, not
  // whether their values can be used.
  EXPECT_EQ(server
                .send("POST", "/accounts",
                      R"({"name":"x","provider":"imap","email":"e","password":"p","host":"",
                          "port":0})")
                .status,
            200);
  // A count of one shows that the five refused bodies stored nothing.
  EXPECT_EQ(server.get("/accounts").json().at("accounts").as_array().size(), 1);
  auto twice = server.send("POST", "/accounts", imap_account("x"));
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.error(), R"(account "x" already exists)");
  EXPECT_EQ(server.get("/accounts/x").json().at("email").as_string(), "e");
}

TEST(AccountEndpoints, ARenameCarriesIdentitiesAndMailOrIsRefusedWhole) {
  ConfigServer server;
  server.send("POST", "/accounts", imap_account("a"));
  server.send("POST", "/accounts", imap_account("b"));
  {
    auto bucket = server.open();
    store(bucket, {received("m1", "ann@example.org", "t1", 100)});
  }
  auto taken = server.send("PATCH", "/accounts/a", R"({"name":"b"})");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.error(), R"(account "b" already exists)");
  // The new name is free, but the cleared port makes the record invalid. The account must still
  // answer under "a" with port 993, so neither half of the change was applied.
  auto cleared = server.send("PATCH", "/accounts/a", R"({"name":"c","port":null})");
  EXPECT_EQ(cleared.error(), "imap accounts require host and port");
  EXPECT_EQ(server.get("/accounts/a").json().at("port").as_int64(), 993);
  EXPECT_EQ(server.send("PATCH", "/accounts/a", R"({"password":null})").error(),
            "password must not be empty");
  EXPECT_EQ(server.send("PATCH", "/accounts/a", R"({"email":null})").error(),
            "email must not be null");

  auto renamed = server.send("PATCH", "/accounts/a", R"({"name":"c"})");
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(server.get("/accounts/a").error(), R"(unknown account "a")");
  // Mail and identities refer to the account by name, so both tables have to follow the rename.
  // Otherwise m1 would belong to an account that no longer exists.
  auto bucket = server.open();
  EXPECT_EQ(must(bucket.connection().one<std::string>(
                "SELECT account FROM messages WHERE message_id = 'm1'")),
            "c");
  EXPECT_EQ(must(bucket.connection().query<std::string>(
                "SELECT account FROM identities ORDER BY account")),
            (std::vector<std::string>{"b", "c"}));
}

TEST(AccountEndpoints, ADeletionTakesTheAccountsDataOnce) {
  ConfigServer server;
  server.send("POST", "/accounts", imap_account("a"));
  EXPECT_EQ(server.send("DELETE", "/accounts/a").body, R"({"ok":true})");
  EXPECT_EQ(server.send("DELETE", "/accounts/a").error(), R"(unknown account "a")");
  EXPECT_EQ(server.get("/identities").body, R"({"identities":[]})");
  // The path's %22 is decoded to a quote, which the message shows escaped. The name is looked up
  // like any other and is simply not found.
  EXPECT_EQ(server.get(R"(/accounts/a%22b)").error(), R"(unknown account "a\"b")");
}

TEST(AccountEndpoints, OnAMirrorRefuseChangesBeforeTheBodyAndStillList) {
  ConfigServer server(Copy::mirror);
  const std::string refusal = "accounts and identities are changed on the mail server";
  // The body is not JSON, yet the refusal is about the mirror, so the body has not been parsed.
  // Account "a" and identity 1 were never created either, so the refusal also comes before any
  // lookup.
  EXPECT_EQ(server.send("POST", "/accounts", "not json").error(), refusal);
  EXPECT_EQ(server.send("PATCH", "/accounts/a", "{}").error(), refusal);
  EXPECT_EQ(server.send("DELETE", "/accounts/a").error(), refusal);
  EXPECT_EQ(server.send("POST", "/accounts/a/identities", "{}").error(), refusal);
  EXPECT_EQ(server.send("DELETE", "/identities/1").error(), refusal);
  EXPECT_EQ(server.get("/accounts").status, 200);
  EXPECT_EQ(server.get("/identities").status, 200);
}

TEST(IdentityEndpoints, KeepOneDefaultPerAccount) {
  ConfigServer server;
  server.send("POST", "/accounts", imap_account("a"));
  // No identity has been posted yet: this one came with the account and is its default.
  auto first = server.get("/identities").json().at("identities").at(0);
  EXPECT_TRUE(first.at("is_default").as_bool());
  const std::string first_id(first.at("id").as_string());

  auto twin = server.send("POST", "/accounts/a/identities", R"({"email":"A@EXAMPLE.org"})");
  EXPECT_EQ(twin.status, 409);
  EXPECT_EQ(twin.error(), R"(identity email "A@EXAMPLE.org" already exists for account "a")");
  EXPECT_EQ(server.send("POST", "/accounts/a/identities", R"({"email":"  "})").error(),
            "email must not be empty");
  EXPECT_EQ(server.send("POST", "/accounts/z/identities", R"({"email":"z@x"})").error(),
            R"(unknown account "z")");

  auto second = server.send("POST", "/accounts/a/identities",
                            R"({"email":" work@example.org","default":true})");
  ASSERT_EQ(second.status, 200) << second.body;
  // A blank address was refused above, but the leading space here is kept as it was sent, so
  // nothing is trimmed before storing.
  EXPECT_EQ(second.json().at("email").as_string(), " work@example.org");
  const std::string second_id(second.json().at("id").as_string());
  // Joins the ids of all default identities. Comparing the result with one id therefore proves
  // both which identity is the default and that there is no second one; with none, the text would
  // be empty.
  auto defaults = [&] {
    std::string ids;
    for (const auto& identity : server.get("/identities").json().at("identities").as_array()) {
      if (identity.at("is_default").as_bool()) ids += identity.at("id").as_string();
    }
    return ids;
  };
  EXPECT_EQ(defaults(), second_id);

  EXPECT_EQ(server.send("PATCH", "/identities/" + second_id, R"({"default":false})").error(),
            "the default identity cannot be unset without choosing another default");
  EXPECT_EQ(server.send("PATCH", "/identities/" + second_id, R"({"default":null})").error(),
            "default must be a boolean");
  // The first identity lost its default to the second, so unsetting it changes nothing and is
  // allowed.
  EXPECT_EQ(server.send("PATCH", "/identities/" + first_id, R"({"default":false})").status, 200);
  // The new address differs from the identity's own in case alone. It is accepted, so an identity
  // is not counted as its own duplicate.
  auto recased =
      server.send("PATCH", "/identities/" + first_id, R"({"email":"A@example.org","name":null})");
  EXPECT_EQ(recased.status, 200) << recased.body;
  EXPECT_TRUE(recased.json().at("name").is_null());

  // Deleting the default hands that role to the one that remains, which keeps the account from
  // being left without a default.
  EXPECT_EQ(server.send("DELETE", "/identities/" + second_id).body, R"({"ok":true})");
  EXPECT_EQ(defaults(), first_id);
  EXPECT_EQ(server.send("DELETE", "/identities/" + first_id).error(),
            "cannot delete an account's last identity");
  EXPECT_EQ(server.send("DELETE", "/identities/x").error(), R"(unknown identity "x")");
}

TEST(IdentityEndpoints, OverlappingChangesOfOneIdentityAreAllKept) {
  ConfigServer server;
  server.send("POST", "/accounts", imap_account("a"));
  // The view points into a temporary JSON value that lives until the end of this statement. That
  // is long enough, because format has copied the id into path by then.
  const std::string path = std::format(
      "/identities/{}",
      std::string_view(
          server.get("/identities").json().at("identities").at(0).at("id").as_string()));
  constexpr int kRounds = 8;
  // New values in every round make a lost change visible: if one request wrote back the whole
  // record it had read earlier, the other member would still show the previous round's text.
  for (int round = 0; round < kRounds; ++round) {
    const auto name = std::format("Name {}", round);
    const auto signature = std::format("Signature {}", round);
    // Each thread writes its own element, so the two need no lock.
    std::vector<int> statuses(2);
    {
      // Both threads are joined when the inner block ends, so the statuses are complete and both
      // changes answered before anything is compared.
      std::jthread naming([&] {
        statuses[0] = server.send("PATCH", path, std::format(R"({{"name":"{}"}})", name)).status;
      });
      std::jthread signing([&] {
        statuses[1] =
            server.send("PATCH", path, std::format(R"({{"signature":"{}"}})", signature)).status;
      });
    }
    ASSERT_EQ(statuses, (std::vector<int>{200, 200}));
    const auto identity = server.get("/identities").json().at("identities").at(0);
    ASSERT_EQ(identity.at("name").as_string(), name);
    ASSERT_EQ(identity.at("signature").as_string(), signature);
  }
}

}  // namespace
}  // namespace zarno::server::api::testing
