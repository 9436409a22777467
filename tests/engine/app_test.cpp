#include "src/engine/app.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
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
    must(session_->set(server::Session{.url = "http://127.0.0.1:9",
                                       .issuer = "http://127.0.0.1:9",
                                       .client_id = "zarno-desktop",
                                       .access = "hosted",
                                       .expires = 4'000'000'000'000}));
  }

  // A workspace list that answers `answer` and counts its calls.
  App::WorkspaceList list(Result<WorkspacesResponse> answer, std::function<void()> meanwhile = {}) {
    return [this, answer, meanwhile]() -> async::Task<Result<WorkspacesResponse>> {
      ++asked_;
      if (meanwhile) meanwhile();
      co_return answer;
    };
  }

  Result<void> initialize(App::WorkspaceList list) {
    return caller_.block_on(app_->initialize_workspace(std::move(list)));
  }

  TempDir dir_;
  async::Runtime engine_{{.name = "engine", .threads = 2}};
  async::Runtime caller_{{.name = "caller", .threads = 0}};
  std::shared_ptr<server::DeviceSession> session_;
  std::shared_ptr<engine::WorkspaceCopies> copies_;
  std::unique_ptr<App> app_;
  int asked_ = 0;
};

const std::vector<MemberOf> kThree = {
    {.id = "w-user", .name = "A", .role = Role::user},
    {.id = "w-owned", .name = "B", .role = Role::owner},
    {.id = "w-admin", .name = "C", .role = Role::admin},
};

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
    app_->selected.set(MemberOf{.id = "w", .name = "W", .role = role});
    EXPECT_EQ(app_->can_write(), write);
    EXPECT_EQ(app_->workspace_admin(), admin);
    EXPECT_EQ(app_->selected_workspace_id(), "w");
  }
}

TEST_F(AppTest, TheInitialisationOpensTheLastUsedElseTheOwnedElseTheFirstWorkspace) {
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
      std::ofstream(dir_ / "workspace") << *marker;
    } else {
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
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(app_->single_workspace());
  EXPECT_TRUE(app_->can_write());
  EXPECT_TRUE(app_->workspace_admin());
  EXPECT_EQ(app_->selected_workspace_id(), "");
  EXPECT_EQ(copies_->last_used(), "");
}

TEST_F(AppTest, NoWorkspaceIsRefusedAndForgetsTheMarker) {
  std::ofstream(dir_ / "workspace") << "w-old";
  const auto error = must_fail(initialize(list(WorkspacesResponse{})));
  EXPECT_EQ(error.text(), "No workspace is available.");
  EXPECT_TRUE(error.is(OpenError::refused));
  EXPECT_EQ(copies_->last_used(), std::nullopt);
  must_fail(initialize(list(WorkspacesResponse{})));
  EXPECT_EQ(asked_, 2);
}

TEST_F(AppTest, ASignOutDuringTheListCancelsAndStoresNothing) {
  const auto error = must_fail(initialize(
      list(WorkspacesResponse{.workspaces = kThree}, [&] { must(session_->set(std::nullopt)); })));
  EXPECT_TRUE(error.is(OpenError::cancelled));
  EXPECT_EQ(error.text(), "cancelled");
  EXPECT_TRUE(app_->memberships.get().empty());
  EXPECT_EQ(app_->selected_workspace_id(), std::nullopt);
}

TEST_F(AppTest, AnEndedSessionIsClearedOnceAndOnlyWhenSignedOut) {
  app_->selected.set(kThree[1]);
  app_->clear_ended_session();
  EXPECT_EQ(app_->selected_workspace_id(), "w-owned") << "still signed in";

  auto [later, fate] = async::oneshot::channel<Fate>();
  app_->add_undo_window(app_->next_undo_id(), std::move(later));
  app_->assistant_activity.set({{.id = 1, .outcome = "held"}});
  app_->notification_target.set("m1");
  must(session_->set(std::nullopt));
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
  EXPECT_EQ(app_->accounts.get(), Accounts{});
  EXPECT_EQ(app_->settings.get(), std::nullopt);

  const Accounts one{{.name = "work", .provider = "imap", .email = "me@example.org"}};
  read(accounts(one), settings(server::bucket::Settings{.start_space = "later"}));
  read(accounts(fail("offline")), settings(fail("offline")));
  EXPECT_EQ(app_->accounts.get(), one);
  EXPECT_EQ(app_->settings.get()->start_space, "later");
}

}  // namespace
}  // namespace zarno::app
