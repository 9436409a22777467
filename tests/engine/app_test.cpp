/*
 * Drives the application state through its workspace initialisation, rights, typed keys, caches
 * and sign-out, with a real session and real workspace copies on disk and scripted answers in
 * place of the service. The fixture shares one session and one set of copies with each App it
 * builds, so replacing only the App plays a new start over what the earlier one left behind. Tests
 * arrange the marker, membership and mirror state first, then block on the initialisation and read
 * back the selection, caches and generation. That order matters, because what an App opens depends
 * on the files and session it finds.
 */
#include "src/engine/app.hpp"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::app {
namespace {

using server::api::MemberOf;
using server::api::Role;
using server::api::WorkspacesResponse;

// An application state over real workspace copies in a temporary data root, signed in.
class AppTest : public testing::Test {
 protected:
  // The session is opened first because the copies and the App both take a share of it. A later
  // `session_->set` in a test is therefore seen by both.
  AppTest() {
    session_ = must(server::DeviceSession::open(dir_ / "session.json"));
    sign_in();
    auto [sender, receiver] =
        async::watch::channel<engine::RouterSlot>(std::make_shared<const http::Router>());
    copies_ = std::make_shared<engine::WorkspaceCopies>(
        engine::WorkspaceCopies::Parts{.runtime = engine::RuntimeHandle(engine_),
                                       .root = dir_.path(),
                                       .token = "local",
                                       .session = session_,
                                       .hub = server::SyncControl::device(),
                                       .routers = std::move(sender)});
    app_ = std::make_unique<App>(App::Parts{.session = session_, .copies = copies_});
  }

  void sign_in() {
    // The session only has to be present: the workspace, account and settings answers in these
    // tests come from coroutines, not from this URL.
    must(session_->set(server::Session{.url = "http://127.0.0.1:9",
                                       .issuer = "http://127.0.0.1:9",
                                       .client_id = "zarno-desktop",
                                       .access = "hosted",
                                       .expires = 4'000'000'000'000}));
  }

  // A workspace list that answers `answer` and counts its calls.
  App::WorkspaceList list(Result<WorkspacesResponse> answer, std::function<void()> meanwhile = {}) {
    // The answer is captured by copy, so one list can serve several initialisations. The captures
    // live in the closure, not in the coroutine frame, so the closure must outlive the task it
    // returned.
    return [this, answer, meanwhile]() -> async::Task<Result<WorkspacesResponse>> {
      ++asked_;
      // Runs once the call is under way but before its answer is handed back, which lets a test
      // change the state while the request is in flight.
      if (meanwhile) meanwhile();
      co_return answer;
    };
  }

  Result<void> initialize(App::WorkspaceList list) {
    return caller_.block_on(app_->initialize_workspace(std::move(list)));
  }

  // Marks the copy of `id` (the data root's for an empty one) as mirrored, as a session that
  // went well leaves it.
  void mirror(std::string_view id) {
    // Writes straight into the copy's database file, so a test needs no real synchronisation to
    // get a copy that counts as mirrored.
    const auto copy = must(copies_->directory(id)) / "zarno.db";
    auto bucket = must(server::Bucket::open(copy.string(), engine::kBucketKey));
    must(bucket.connection().run(
        "INSERT INTO mirror_state VALUES (1, 'b', 'e', NULL, NULL, 0, '{\"messages\": 3}', 1)"));
  }

  // The state of the program's next start, over the same data root.
  void restart() {
    // The session and the copies stay the same objects; only what the App itself held is lost. The
    // new App is built before the assignment destroys the old one, so both exist for a moment.
    app_ = std::make_unique<App>(App::Parts{.session = session_, .copies = copies_});
  }

  // Members are destroyed in reverse order: the App and the copies go before the runtimes, and the
  // directory goes last, after everything that uses files in it.
  TempDir dir_;
  async::Runtime engine_{{.name = "engine", .threads = 2}};
  async::Runtime caller_{{.name = "caller", .threads = 0}};
  std::shared_ptr<server::DeviceSession> session_;
  std::shared_ptr<engine::WorkspaceCopies> copies_;
  std::unique_ptr<App> app_;
  // Counts over the whole test, across restarts and across different lists, so an expected value
  // includes the calls made while setting up.
  int asked_ = 0;
};

// The owned workspace is neither first nor last, so opening the owned one, the first one and the
// marked "w-admin" give three different results.
const std::vector<MemberOf> kThree = {
    {.id = "w-user", .name = "A", .role = Role::user},
    {.id = "w-owned", .name = "B", .role = Role::owner},
    {.id = "w-admin", .name = "C", .role = Role::admin},
};

// An answer read before the window saved is dropped; one read after it, or with nothing saved
// meanwhile, is kept.
TEST(FetchedCache, AnAnswerThatLeftBeforeAChangeDoesNotPutBackWhatTheChangeReplaced) {
  App::Fetched<std::vector<int>> cache;
  const auto early = cache.stamp();
  cache.with([](auto& values) { values.push_back(2); });
  // The stamp was taken before the `with` above, so {1} is refused and {2} stays.
  EXPECT_FALSE(cache.refresh(early, {1}));
  EXPECT_EQ(cache.get(), std::vector{2});

  const auto late = cache.stamp();
  EXPECT_TRUE(cache.refresh(late, {2, 3}));
  // A refresh does not outdate stamps: the same one is accepted twice, and only `with` and `set`
  // make it stale.
  EXPECT_TRUE(cache.refresh(late, {2, 3, 4}));
  EXPECT_EQ(cache.get(), (std::vector{2, 3, 4}));
  // Emptying the cache counts as a change like any other, so the older stamp cannot fill it again.
  cache.set({});
  EXPECT_FALSE(cache.refresh(late, {5}));
  EXPECT_TRUE(cache.get().empty());
}

// The main window's read of the workflow that left before a rename's answer came does not put
// back the names the rename replaced; a read that left after it is kept.
TEST_F(AppTest, AWorkflowReadThatLeftBeforeARenamesAnswerKeepsTheNewNames) {
  const auto generation = app_->session_generation();
  const auto early = app_->workflow.stamp();
  app_->workflow.set(model::WorkflowResponse{.name = "renamed"});
  // The result is true although the read's names are dropped, so it does not tell whether the
  // value was stored.
  EXPECT_TRUE(app_->keep_workflow(generation, std::nullopt, std::nullopt, early,
                                  model::WorkflowResponse{.name = "before"}));
  EXPECT_EQ(app_->workflow.get()->name, "renamed");
  EXPECT_TRUE(app_->keep_workflow(generation, std::nullopt, std::nullopt, app_->workflow.stamp(),
                                  model::WorkflowResponse{.name = "read"}));
  EXPECT_EQ(app_->workflow.get()->name, "read");
}

// The keys typed on after one that asked for a field that cannot come are the field's words, by
// the keys' own times, however slowly they come, until a pause as long as the notice saying why
// stands: a key typed at once after the asking one stays with them though the window handled it
// late, and the first after such a pause acts. Ending them makes the next key act at once.
TEST_F(AppTest, KeysTypedOnAfterAFieldThatCannotComeAreItsWordsUntilAPauseInTheirOwnTimes) {
  using Road = App::KeyRoad;
  app_->drop_keys_typed_on(1'000u, "No conversation to write a note on");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than a typing pause
  // This key is stamped 30 after the asking one, though at least 700 ms have really passed. Judged
  // by the clock of the call, it could have been taken for a new command.
  EXPECT_EQ(app_->keys_held_for_compose(1'030u), Road::field_missing);
  EXPECT_EQ(app_->keys_held_for_compose(1'730u), Road::field_missing);
  // The pause is measured from the previous key, not from the asking one: 4500 is 3500 after the
  // start but only 2770 after 1730, so it is still held. The next key comes 3100 after this one
  // and acts.
  EXPECT_EQ(app_->keys_held_for_compose(4'500u), Road::field_missing);
  EXPECT_EQ(app_->missing_field_notice(), "No conversation to write a note on");
  EXPECT_EQ(app_->keys_held_for_compose(7'600u), Road::acts);
  // Only 30 after the previous key, yet it acts: once a pause has ended the words, close keys do
  // not bring the state back.
  EXPECT_EQ(app_->keys_held_for_compose(7'630u), Road::acts);
  EXPECT_EQ(app_->missing_field_notice(), "");

  app_->drop_keys_typed_on(9'000u, "No conversation to rename");
  app_->end_typing();
  EXPECT_EQ(app_->keys_held_for_compose(9'030u), Road::acts);
}

TEST_F(AppTest, RightsFollowTheSelectedRole) {
  EXPECT_FALSE(app_->can_write());
  EXPECT_FALSE(app_->workspace_admin());
  EXPECT_EQ(app_->selected_workspace_id(), std::nullopt);
  const struct {
    Role role;
    bool write;
    bool admin;
  } cases[] = {{Role::viewer, false, false},
               {Role::user, true, false},
               {Role::admin, true, true},
               {Role::owner, true, true}};
  for (const auto& [role, write, admin] : cases) {
    // Sets the selection directly, with no initialisation, which shows that the rights come from
    // the selected membership alone.
    app_->selected.set(MemberOf{.id = "w", .name = "W", .role = role});
    EXPECT_EQ(app_->can_write(), write);
    EXPECT_EQ(app_->workspace_admin(), admin);
    EXPECT_EQ(app_->selected_workspace_id(), "w");
  }
}

TEST_F(AppTest, TheInitialisationOpensTheLastUsedElseTheOwnedElseTheFirstWorkspace) {
  // "gone" names a workspace missing from the list, so the marker is passed over for the owned
  // one. The last list has no owner, and its first entry wins although the other one is an
  // admin's.
  const struct {
    std::optional<std::string> marker;
    std::vector<MemberOf> list;
    std::string opened;
  } cases[] = {
      {"gone", kThree, "w-owned"},
      {"w-admin", kThree, "w-admin"},
      {std::nullopt, kThree, "w-owned"},
      {std::nullopt, {kThree[0], kThree[2]}, "w-user"},
  };
  for (const auto& [marker, members, opened] : cases) {
    app_ = std::make_unique<App>(App::Parts{.session = session_, .copies = copies_});
    if (marker) {
      // The temporary stream closes at the end of the statement, so the marker is on disk before
      // the initialisation reads it.
      std::ofstream(dir_ / "workspace") << *marker;
    } else {
      // The case before left "w-admin" as the last used. Without clearing it, this case would open
      // that one instead of "w-owned".
      copies_->clear_opening();
    }
    must(initialize(list(WorkspacesResponse{.workspaces = members})));
    EXPECT_EQ(app_->selected_workspace_id(), opened);
    EXPECT_EQ(copies_->last_used(), opened);
    EXPECT_EQ(app_->memberships.get(), members);
  }
}

TEST_F(AppTest, AServiceThatKeepsOneWorkspaceOpensTheCopyWithoutAnIdOnce) {
  must(initialize(list(fail("this server keeps one workspace"))));
  must(initialize(list(fail("this server keeps one workspace"))));
  // The first answer settles the mode, so the second initialisation succeeds without asking.
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(app_->single_workspace());
  EXPECT_TRUE(app_->can_write());
  EXPECT_TRUE(app_->workspace_admin());
  EXPECT_EQ(app_->selected_workspace_id(), "");
  EXPECT_EQ(copies_->last_used(), "");
}

TEST_F(AppTest, WithoutTheServiceTheCopyUsedLastOpensWithTheRightsItHadThere) {
  std::ofstream(dir_ / "workspace") << "w-admin";
  // This online start leaves the membership on disk, from which the later offline start takes the
  // admin's rights.
  must(initialize(list(WorkspacesResponse{.workspaces = kThree})));
  mirror("w-admin");

  restart();
  const auto away = list(fail("could not connect"));
  must(initialize(away));
  EXPECT_EQ(app_->selected_workspace_id(), "w-admin");
  EXPECT_TRUE(app_->can_write());
  EXPECT_TRUE(app_->workspace_admin());
  EXPECT_TRUE(app_->memberships.get().empty()) << "the list is still to be had";

  // Asked again while the service may be back; known to be away, it is not asked.
  app_->accounts.set(std::vector<server::AccountResponse>{{.name = "work"}});
  // Together with the accounts set above, this shows whether the copy is opened anew: a change of
  // workspace would move the generation.
  const auto opened = app_->workspace_generation();
  must(initialize(away));
  app_->sync_status.with([](SyncStatus& status) { status.reachable = false; });
  must(initialize(away));
  // One call online, one after the restart and one while the service may be back make three; the
  // initialisation with `reachable` false adds none.
  EXPECT_EQ(asked_, 3);

  // Back, it gives the same choice: the caches of the open copy stay.
  app_->sync_status.with([](SyncStatus& status) { status.reachable = true; });
  must(initialize(list(WorkspacesResponse{.workspaces = kThree})));
  EXPECT_EQ(app_->memberships.get(), kThree);
  EXPECT_EQ(app_->selected_workspace_id(), "w-admin");
  EXPECT_EQ(app_->workspace_generation(), opened);
  EXPECT_TRUE(app_->accounts.get());
}

TEST_F(AppTest, WithoutTheServiceTheCopyWithoutAnIdOpensInSingleWorkspaceMode) {
  must(initialize(list(fail("this server keeps one workspace"))));
  mirror("");
  restart();
  must(initialize(list(fail("could not connect"))));
  EXPECT_TRUE(app_->single_workspace());
  EXPECT_TRUE(app_->can_write());
}

TEST_F(AppTest, WithoutTheServiceAndNothingToShowTheFailureStands) {
  std::ofstream(dir_ / "workspace") << "w-user";
  must(initialize(list(WorkspacesResponse{.workspaces = kThree})));
  const auto membership = dir_ / "workspaces" / "w-user" / "membership";
  // Kept in memory because the second case deletes the file and the third writes it back.
  const auto kept = must(files::read(membership));
  // The cases build on each other. The first has a membership but no mirror, the second a mirror
  // but no membership. The third has both, so only the kind of failure, a refusal, keeps the copy
  // closed.
  const struct {
    const char* what;
    std::function<void()> before;
    Result<WorkspacesResponse> answer;
  } cases[] = {
      {"a copy never mirrored", [] {}, fail("could not connect")},
      {"no membership kept",
       [&] {
         mirror("w-user");
         std::filesystem::remove(membership);
       },
       fail("could not connect")},
      {"a refusal", [&] { std::ofstream(membership) << kept; },
       fail(OpenError::refused, "not yours")},
  };
  for (const auto& [what, before, answer] : cases) {
    before();
    restart();
    EXPECT_FALSE(initialize(list(answer))) << what;
    EXPECT_EQ(app_->selected_workspace_id(), std::nullopt) << what;
    EXPECT_FALSE(app_->can_write()) << what;
  }
}

TEST_F(AppTest, NoWorkspaceIsRefusedAndForgetsTheMarker) {
  std::ofstream(dir_ / "workspace") << "w-old";
  const auto error = must_fail(initialize(list(WorkspacesResponse{})));
  EXPECT_EQ(error.text(), "No workspace is available.");
  EXPECT_TRUE(error.is(OpenError::refused));
  EXPECT_EQ(copies_->last_used(), std::nullopt);
  // Unlike the single-workspace answer, an empty list is not remembered, so the service is asked
  // again.
  must_fail(initialize(list(WorkspacesResponse{})));
  EXPECT_EQ(asked_, 2);
}

TEST_F(AppTest, ASignOutDuringTheListCancelsAndStoresNothing) {
  // The list itself is good; the session ends before it is returned. The initialisation must
  // notice that after the wait and keep none of it.
  const auto error = must_fail(initialize(
      list(WorkspacesResponse{.workspaces = kThree}, [&] { must(session_->set(std::nullopt)); })));
  EXPECT_TRUE(error.is(OpenError::cancelled));
  EXPECT_EQ(error.text(), "cancelled");
  EXPECT_TRUE(app_->memberships.get().empty());
  EXPECT_EQ(app_->selected_workspace_id(), std::nullopt);
}

TEST_F(AppTest, AnEndedSessionIsClearedOnceAndOnlyWhenSignedOut) {
  app_->selected.set(kThree[1]);
  // With the session still present this call changes nothing, so it can be made without checking
  // first.
  app_->clear_ended_session();
  EXPECT_EQ(app_->selected_workspace_id(), "w-owned") << "still signed in";

  auto [later, fate] = async::oneshot::channel<Fate>();
  app_->add_undo_window(app_->next_undo_id(), std::move(later));
  app_->assistant_activity.set({{.id = 1, .outcome = "held"}});
  app_->notification_target.set("m1");
  must(session_->set(std::nullopt));
  // Read after the sign-out and before the two calls, so a rise of exactly one shows that the
  // second call found nothing left to clear.
  const auto before = app_->workspace_generation();
  app_->clear_ended_session();
  app_->clear_ended_session();
  EXPECT_EQ(app_->workspace_generation(), before + 1);
  EXPECT_EQ(app_->selected_workspace_id(), std::nullopt);
  EXPECT_EQ(fate.try_receive(), Fate::now) << "a pending write is carried out first";
  EXPECT_TRUE(app_->assistant_activity.get().empty());
  EXPECT_EQ(app_->notification_target.get(), std::nullopt);
}

TEST_F(AppTest, AFailedAccountsRequestKeepsAnEarlierList) {
  using Accounts = std::vector<server::AccountResponse>;
  auto accounts = [](Result<Accounts> answer) -> App::AccountsRequest {
    return [answer]() -> async::Task<Result<Accounts>> { co_return answer; };
  };
  auto settings = [](Result<server::bucket::Settings> answer) -> App::SettingsRequest {
    return [answer]() -> async::Task<Result<server::bucket::Settings>> { co_return answer; };
  };
  auto read = [&](App::AccountsRequest a, App::SettingsRequest s) {
    caller_.block_on(app_->read_mail_preferences(std::move(a), std::move(s)));
  };

  read(accounts(fail("offline")), settings(fail("offline")));
  // With no earlier list, a failure leaves an empty list rather than no value, while the settings
  // stay without one.
  EXPECT_EQ(app_->accounts.get(), Accounts{});
  EXPECT_EQ(app_->settings.get(), std::nullopt);

  const Accounts one{{.name = "work", .provider = "imap", .email = "me@example.org"}};
  read(accounts(one), settings(server::bucket::Settings{.start_space = "later"}));
  // The same failure after a good read leaves both values as they were.
  read(accounts(fail("offline")), settings(fail("offline")));
  EXPECT_EQ(app_->accounts.get(), one);
  EXPECT_EQ(app_->settings.get()->start_space, "later");
}

}  // namespace
}  // namespace zarno::app
