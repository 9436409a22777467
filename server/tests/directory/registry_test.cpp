/*
 * Checks how the registry keeps people, workspaces, memberships and assistants, and how the data
 * folder's file modes are kept narrow. The RegistryTest cases run on a database in memory, new for
 * each test, and use its connection directly to look up ids, count rows and plant states such as
 * an expired action. An assistant's action moves from held to running to succeeded to undoing, and
 * a claim goes through only when the stored outcome is the one the caller names. The last test
 * uses real files, since modes exist only there.
 */
#include "server/src/workspaces/registry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/workspaces/data_folder.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server {
namespace {

// The mask drops the file type, so a folder compares equal to 0700, but keeps the setuid, setgid
// and sticky bits. If stat fails, the expectation reports it and the zeroed status gives 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class RegistryTest : public ::testing::Test {
 protected:
  // Compares the address exactly as stored, so it has to be given trimmed and in lower case. The
  // person must still exist: a test that removes someone fetches the id first.
  std::string id_of(std::string_view email) {
    return must(
        registry.connection().one<std::string>("SELECT id FROM people WHERE email = ?1", email));
  }
  // An action of the person in the workspace, as the service that receives assistants' requests
  // writes it.
  std::int64_t held(std::string_view person, std::string_view workspace, std::string_view client,
                    std::optional<std::int64_t> expires, std::string_view outcome = "held",
                    std::string_view undo = "null") {
    // Each row is created at time 1, so a listing cannot tell their age by that column. No
    // deadline becomes a NULL in expires, while the default undo is the JSON text null.
    must(registry.connection().run(
        "INSERT INTO assistant_actions(person, workspace, action, created, expires, outcome, "
        "request, undo) VALUES (?1, ?2, json_object('client', ?3, 'assistant', 'A', "
        "'operation', 'op', 'label', 'organize', 'summary', 's'), 1, ?4, ?5, '{\"x\":1}', ?6)",
        person, workspace, client, expires, outcome, undo));
    // Must directly follow the insert on the same connection, as another insert would change it.
    return registry.connection().last_insert_rowid();
  }

  Registry registry = must(Registry::open(":memory:"));
};

TEST_F(RegistryTest, InvitesByNormalisedAddressAndClaimsAnInvitationOnce) {
  // The blanks and capitals do not reach the stored address, which is why the lookups below find
  // it in other spellings.
  const auto workspace = must(registry.invite("  Ada@Example.ORG "));
  EXPECT_TRUE(must(registry.has("ADA@example.org")));
  EXPECT_EQ(must(registry.workspaces_of(id_of("ada@example.org"))),
            (std::vector<MemberOf>{{workspace, "Ada's workspace", Role::owner}}));
  // The person is in the registry by address but has no subject until the claim binds one.
  EXPECT_EQ(must(registry.person("sub-1")), std::nullopt);

  const auto claimed = must(registry.claim("sub-1", "ada@EXAMPLE.org"));
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->status, "active");
  EXPECT_EQ(must(registry.person("sub-1")), claimed);
  // The invitation is used up: neither the same subject nor another can claim it again.
  EXPECT_EQ(must(registry.claim("sub-1", "ada@example.org")), std::nullopt);
  EXPECT_EQ(must(registry.claim("sub-2", "ada@example.org")), std::nullopt);

  EXPECT_EQ(must_fail(registry.add("ada@example.org", "w2", "k")).text(),
            "ada@example.org is already in the registry");
  // The refused add named a workspace "w2"; a count of one shows that it left nothing behind.
  EXPECT_EQ(must(registry.connection().one<std::int64_t>("SELECT count(*) FROM workspaces")), 1);
}

TEST_F(RegistryTest, NamesFirstWorkspacesFromTheAddress) {
  EXPECT_EQ(first_workspace_name("ada@x.test"), "Ada's workspace");
  // Upper-casing follows Unicode, where one letter may become two: ß gives SS.
  EXPECT_EQ(first_workspace_name("ßig@x.test"), "SSig's workspace");
  EXPECT_EQ(first_workspace_name("nobody"), "Nobody's workspace");
  // An empty part before the @ is no error and leaves the name empty.
  EXPECT_EQ(first_workspace_name("@x.test"), "'s workspace");
}

TEST_F(RegistryTest, ListsTheOwnerFirstAndRemovesAPersonWithTheirLastMembership) {
  // The owner's address sorts after the others, so finding it first cannot be the work of an
  // alphabetical order.
  const auto home = must(registry.invite("zed@x.test"));
  const auto other = must(registry.invite("other@x.test"));
  must(registry.add_person(home, "amy@x.test", Role::admin));
  must(registry.add_person(home, "bob@x.test", Role::viewer));
  must(registry.add_person(other, "bob@x.test", Role::user));
  const auto people = must(registry.people(home));
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].email, "zed@x.test");
  EXPECT_EQ(people[1],
            (WorkspacePerson{id_of("amy@x.test"), "amy@x.test", Role::admin, "invited"}));

  // Bob still belongs to the other workspace and stays in the registry; Amy has no second one, so
  // removing her membership removes her too.
  must(registry.remove_person(id_of("bob@x.test"), home));
  EXPECT_TRUE(must(registry.has("bob@x.test")));
  must(registry.remove_person(id_of("amy@x.test"), home));
  EXPECT_FALSE(must(registry.has("amy@x.test")));

  // A workspace's rows and its members who belong nowhere else go with it.
  must(registry.set_start_space(id_of("zed@x.test"), home, "Work"));
  must(registry.delete_workspace(home));
  EXPECT_FALSE(must(registry.has("zed@x.test")));
  EXPECT_EQ(must(registry.workspaces_of(id_of("bob@x.test"))).size(), 1u);
  EXPECT_EQ(must(registry.connection().one<std::int64_t>("SELECT count(*) FROM start_spaces")), 0);
}

TEST_F(RegistryTest, RefusesTokensIssuedNoLaterThanTheDeletion) {
  must(registry.invite("ada@x.test"));
  must(registry.claim("sub", "ada@x.test"));
  // The deletion is recorded at time 100. A token issued at 100 or without an issue time is
  // refused, and one issued at 101 passes, so a person can sign in again afterwards.
  must(registry.delete_person(id_of("ada@x.test"), "sub", 100));
  EXPECT_EQ(must(registry.connection().one<std::int64_t>("SELECT count(*) FROM memberships")), 0);
  EXPECT_TRUE(must(registry.session_deleted("sub", std::nullopt)));
  EXPECT_TRUE(must(registry.session_deleted("sub", 100)));
  EXPECT_FALSE(must(registry.session_deleted("sub", 101)));
  EXPECT_FALSE(must(registry.session_deleted("other", std::nullopt)));
}

TEST_F(RegistryTest, KeepsTheFirstConnectionTimeAcrossAReconnectionAndForgetsGrantsOnRemoval) {
  const auto ws = must(registry.invite("ada@x.test"));
  const auto ada = id_of("ada@x.test");
  const std::vector<std::string> accounts = {"home"};
  must(registry.save_assistant(ada, "c2", "Two", accounts, 5));
  must(registry.save_assistant(ada, "c1", "One", accounts, 5));
  // Saving a known client replaces its name and accounts but not its time: the 9 given here is
  // dropped for the first 5.
  must(registry.save_assistant(ada, "c1", "Uno", {}, 9));
  const auto list = must(registry.assistants(ada));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (Assistant{"c1", "Uno", {}, 5}));
  EXPECT_EQ(list[1].client, "c2");

  EXPECT_EQ(must(registry.assistant_permissions(ada, "c1")), Permissions{});
  EXPECT_EQ(must(registry.assistant_permissions(ada, "nobody")), std::nullopt);
  // An unknown client gives false, not an error, and no permissions are stored for it.
  EXPECT_FALSE(must(registry.set_assistant_permissions(ada, "nobody", {})));
  const Permissions open{.send = Mode::allow_always};
  EXPECT_TRUE(must(registry.set_assistant_permissions(ada, "c1", open)));

  // Three held actions that the removal must tell apart: one still waiting, one whose deadline
  // passed long ago, and one of another client.
  const auto waiting = held(ada, ws, "c1", now_ms() + 60'000);
  const auto lapsed = held(ada, ws, "c1", 1);
  const auto others = held(ada, ws, "c2", now_ms() + 60'000);
  must(registry.remove_assistant(ada, "c1"));
  EXPECT_EQ(must(registry.assistant_permissions(ada, "c1")), std::nullopt);
  // A waiting action is denied and loses its request, so it can no longer be run. The lapsed one
  // reads as expired, and the other client's stays held.
  EXPECT_EQ(must(registry.assistant_action(ada, ws, waiting))->activity.outcome, "denied");
  EXPECT_EQ(must(registry.assistant_action(ada, ws, waiting))->request, std::nullopt);
  EXPECT_EQ(must(registry.assistant_action(ada, ws, lapsed))->activity.outcome, "expired");
  EXPECT_EQ(must(registry.assistant_action(ada, ws, others))->activity.outcome, "held");

  // Connecting again starts from the default permissions, not from the allow_always granted before
  // the removal.
  must(registry.save_assistant(ada, "c1", "Back", accounts, 20));
  EXPECT_EQ(must(registry.assistant_permissions(ada, "c1")), Permissions{});
}

TEST_F(RegistryTest, AConnectionMadeAgainDoesNotTakeUpGrantsLeftByAnOlderRemoval) {
  must(registry.invite("ada@x.test"));
  const auto ada = id_of("ada@x.test");
  must(registry.save_assistant(ada, "c1", "One", {}, 5));
  // Plants permissions with no assistant beside them, which the next save must not take over.
  must(registry.connection().run(
      "INSERT INTO assistant_permissions(person, client, settings) VALUES (?1, 'gone', ?2)", ada,
      json::write(Permissions{.send = Mode::allow_always, .destructive = Mode::allow_always})));
  must(registry.save_assistant(ada, "gone", "Back", {}, 9));
  EXPECT_EQ(must(registry.assistant_permissions(ada, "gone")), Permissions{});
  const Permissions open{.send = Mode::allow_always};
  EXPECT_TRUE(must(registry.set_assistant_permissions(ada, "c1", open)));
  // Here the assistant is still connected, so saving it again is a mere update and the user's
  // grants stay.
  must(registry.save_assistant(ada, "c1", "Uno", {}, 9));
  EXPECT_EQ(must(registry.assistant_permissions(ada, "c1")), open);
}

TEST_F(RegistryTest, ReadsPermissionsSavedBeforePeopleExistedAndRefusesIncompleteOnes) {
  // Only "people" may be missing, and it then takes its default, although the other settings are
  // off. Unknown keys are passed over.
  EXPECT_EQ(must(json::read<Permissions>(
                     R"({"read":"off","drafts":"off","organize":"off","senders":"off",)"
                     R"("rules_settings":"off","send":"off","destructive":"off","extra":1})"))
                .people,
            Mode::ask_every_time);
  // This one lacks "send", and the read fails instead of filling in a default.
  EXPECT_FALSE(json::read<Permissions>(
      R"({"read":"off","drafts":"off","organize":"off","senders":"off","rules_settings":"off",)"
      R"("people":"off","destructive":"off"})"));
  // Pins the stored form and the defaults together: sending and destructive actions start switched
  // off.
  EXPECT_EQ(json::write(Permissions{}),
            R"({"read":"allow_always","drafts":"allow_always","organize":"allow_always",)"
            R"("senders":"ask_every_time","rules_settings":"ask_every_time",)"
            R"("people":"ask_every_time","send":"off","destructive":"off"})");
}

TEST_F(RegistryTest, ClaimsAnActionOnlyFromItsStoredOutcomeAndBeforeItsDeadline) {
  const auto ws = must(registry.invite("ada@x.test"));
  const auto ada = id_of("ada@x.test");
  const auto now = now_ms();
  const auto waiting = held(ada, ws, "c", now + 60'000);
  const auto unbounded = held(ada, ws, "c", std::nullopt);
  const auto done = held(ada, ws, "c", std::nullopt, "succeeded");

  // Of the three rows one counts as waiting: done has its outcome, and a held action without a
  // deadline cannot be claimed, as shown below.
  EXPECT_EQ(must(registry.assistant_activity(ada, ws, true, 25, 0, std::nullopt)).size(), 1u);
  // The claim compares and sets in one call. The first turns held into running, so the second,
  // still expecting held, changes nothing and gets false.
  EXPECT_TRUE(must(registry.claim_assistant_action(ada, ws, waiting, "held", "running")));
  EXPECT_FALSE(must(registry.claim_assistant_action(ada, ws, waiting, "held", "denied")));
  // Running the action needs the request, so it is kept until the action is finished.
  EXPECT_TRUE(must(registry.assistant_action(ada, ws, waiting))->request.has_value());
  EXPECT_FALSE(must(registry.claim_assistant_action(ada, ws, unbounded, "held", "running")));
  // A success without an undo record cannot be undone.
  EXPECT_FALSE(must(registry.assistant_action(ada, ws, done))->activity.can_undo);
  EXPECT_FALSE(must(registry.claim_assistant_action(ada, ws, done, "succeeded", "undoing")));

  // Finishing stores the undo record, which makes the action undoable, and drops the request.
  must(registry.finish_assistant_action(ada, ws, waiting, "succeeded", std::nullopt,
                                        json::Value(json::Object{{"Read", json::Object{}}})));
  const auto finished = must(registry.assistant_action(ada, ws, waiting));
  EXPECT_TRUE(finished->activity.can_undo);
  EXPECT_EQ(finished->request, std::nullopt);
  EXPECT_TRUE(must(registry.claim_assistant_action(ada, ws, waiting, "succeeded", "undoing")));

  // Newest first, paged, and narrowed to a client; read rows are left out.
  held(ada, ws, "other", std::nullopt, "failed");
  must(registry.connection().run("UPDATE assistant_actions SET is_read = 1 WHERE id = ?1", done));
  // Four rows exist by now; with done marked as read, three remain.
  const auto listed = must(registry.assistant_activity(ada, ws, false, 25, 0, std::nullopt));
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].client, "other");
  // One row after skipping one, for client "c": its unread rows are unbounded and then waiting, so
  // the second is the older one.
  EXPECT_EQ(must(registry.assistant_activity(ada, ws, false, 1, 1, "c"))[0].id, waiting);
  EXPECT_EQ(must(registry.assistant_action(ada, "elsewhere", waiting)), std::nullopt);
}

// The directory holds every workspace's bucket key.
TEST(DataFolder, TheDirectoryIsItsOwnersAloneAndTheStartCheckNarrowsWhatWasWider) {
  TempDir dir;
  const auto root = dir / "data";
  const auto workspace = root / "workspaces" / "w";
  // A common umask is set so that the narrow modes must come from the code, not from the tester's
  // settings. It belongs to the whole process, hence the restoring below.
  const mode_t umask = ::umask(0022);
  must(protect_data_folder(root));
  must(Registry::open((root / "directory.db").string()));
  std::filesystem::create_directories(workspace);
  ::umask(umask);
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "directory.db"), 0600u);

  ::chmod((root / "directory.db").c_str(), 0644);
  // The directory file was widened by hand, and the workspace folders were made under umask 0022,
  // which gives 0755. The check must reach the file, and the folders at both depths.
  must(protect_data_folder(root));
  EXPECT_EQ(mode_of(root / "directory.db"), 0600u);
  EXPECT_EQ(mode_of(root / "workspaces"), 0700u);
  EXPECT_EQ(mode_of(workspace), 0700u);
}

}  // namespace
}  // namespace zarno::server
