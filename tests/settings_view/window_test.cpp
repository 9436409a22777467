#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/ui/fixture.hpp"
#include "server/src/demo/demo.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/window_ops.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {
namespace {

constexpr std::string_view hosted = "http://hosted.example.com";

// The window's framework commands: its HTTP requests to the hosted service are answered by the
// engine's own server, which speaks the same API; every other command is answered with null.
class Commands final : public client::Invoke {
 public:
  explicit Commands(engine::LocalRouter router) : router_(std::move(router)) {}

  // Whether the stand-in takes settings writes itself, as the hosted service does, instead of
  // handing them to the device's server, which refuses them.
  std::atomic<bool> takes_settings = false;
  // Replies given in place of the device's server: the method and the beginning of the path, and
  // the body answered.
  std::vector<std::pair<std::string, std::string>> answers;

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override {
    if (!command.starts_with("http:")) co_return json::Value(nullptr);
    const auto& sent = arguments.get_object();
    std::string method = command == "http:get"    ? "GET"
                         : command == "http:post" ? "POST"
                                                  : std::string(sent.at("method").get_string());
    const std::string url(sent.at("url").get_string());
    std::optional<std::string> body;
    if (const auto* text = sent.if_contains("body")) body = std::string(text->get_string());
    if (takes_settings && method == "PUT" && url.ends_with("/settings")) {
      auto stored = json::parse(*body).value();
      stored.get_object()["start_space"] = nullptr;
      json::Object out;
      out["status"] = 200;
      out["body"] = json::write(stored);
      co_return json::Value(std::move(out));
    }
    for (const auto& [asked, answer] : answers) {
      if (!(method + " " + url.substr(hosted.size())).starts_with(asked)) continue;
      json::Object out;
      out["status"] = 200;
      out["body"] = answer;
      co_return json::Value(std::move(out));
    }
    auto reply = co_await router_.request(method, url.substr(hosted.size()), body, false);
    if (!reply) co_return std::unexpected(reply.error().full());
    json::Object out;
    out["status"] = reply->status;
    out["body"] = std::move(reply->body);
    co_return json::Value(std::move(out));
  }

 private:
  engine::LocalRouter router_;
};

// The settings window over the real mail engine, whose local workspace holds the demo mail: the
// window's inputs on the test's native UI runtime, its controller opened as the program opens it,
// its tasks on the test's runtime, and the host's window operations recorded.
class SettingsWindowTest : public ravu::ui::testing::UiTest {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    std::filesystem::create_directories(dir_.path());
    {
      async::Runtime seeding({.name = "seed", .threads = 1});
      must(seeding.block_on(server::demo::seed((dir_ / "zarno.db").string(),
                                               std::string(engine::kBucketKey), std::nullopt)));
    }
    engine_.emplace(must(engine::Engine::launch(dir_.path())));
    app::set_window_ops({.create = [this](ravu::config::WindowConfig entry) -> Result<void> {
                           ops_.push_back("create " + entry.label);
                           return {};
                         },
                         .show = [](std::string_view) -> Result<void> { return {}; },
                         .focus = [this](std::string_view label) -> Result<void> {
                           ops_.push_back("focus " + std::string(label));
                           return {};
                         },
                         .close = [this](std::string_view label) -> Result<void> {
                           ops_.push_back("close " + std::string(label));
                           return {};
                         }});
  }

  void TearDown() override {
    view_.reset();
    if (engine_) engine_->stop();
    // The recording operations reach this test's own list: the next test must not.
    app::set_window_ops(*window_ops_);
  }

  // Opens the window over the engine's own workspace, with `seed` waiting for it.
  SettingsView& open(SettingsSeed seed = seed::Plain{}) {
    const auto router = engine_->handle()->router();
    app_ = std::make_shared<app::App>(
        app::App::Parts{.router = router, .hosted_base = std::string(hosted)});
    app_->install_composer(compose_view::composer());
    app_->selected.set(server::MemberOf{.id = "w1", .name = "Home", .role = server::Role::owner});
    app_->settings_seed.set(std::move(seed));
    commands_ = std::make_shared<Commands>(router);
    register_view(Settings::descriptor(), [this](ravu::ui::ViewHandle handle,
                                                 std::shared_ptr<ravu::ui::NativeWindow> window) {
      view_ = SettingsView::open({.app = app_,
                                  .handle = handle,
                                  .window = std::move(window),
                                  .invoke = commands_,
                                  .runtime = engine::RuntimeHandle(runtime_)});
      return ravu::ui::Dispatcher(
          [view = std::weak_ptr(view_), handle](const ravu::ui::ActionEvent& event) {
            auto held = view.lock();
            if (!held) return std::expected<void, ravu::ui::EventError>{};
            return Settings::dispatch(*held, handle, event);
          });
    });
    auto handle = UiTest::open("settings", {"settings", 1, ravu::owner::OwnerOrigin::window});
    EXPECT_TRUE(handle);
    handle_ = *handle;
    return *view_;
  }

  // Runs the window's tasks until `done` holds, for at most two seconds.
  template <class Done>
  void settle_until(Done done) {
    for (int round = 0; round < 100 && !done(); ++round) {
      settle();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  json::Value input(ravu::ui::InputSlot slot) const { return handle_->input(slot.index); }
  std::vector<json::Value> list(ravu::ui::InputSlot slot) const {
    return handle_->list(slot.index);
  }
  bool loaded() {
    return view_->with_state([](SettingsState& state) { return state.settings.has_value(); });
  }

  platform::TempDir dir_;
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<Commands> commands_;
  std::shared_ptr<SettingsView> view_;
  std::optional<ravu::ui::ViewHandle> handle_;
  std::vector<std::string> ops_;
  std::shared_ptr<const app::WindowOps> window_ops_ = app::window_ops();
};

TEST_F(SettingsWindowTest, OpensOnTheSeedItWasShownWith) {
  auto& view = open(seed::Rule{{text::ConditionKind::domain, "example.com"}});
  EXPECT_EQ(input(input::page), json::Value("rule"));
  EXPECT_EQ(input(input::page_title), json::Value("New rule"));
  EXPECT_EQ(input(input::page_about), json::Value("domain:example.com"));
  EXPECT_EQ(input(input::save_label), json::Value("Add rule"));
  EXPECT_TRUE(std::holds_alternative<seed::Plain>(app_->settings_seed.get()));

  // A second showing goes to the open window and brings it to the front.
  ASSERT_TRUE(app::show_settings(*app_, seed::NewAccount{}));
  EXPECT_EQ(ops_, std::vector<std::string>{"focus settings"});
  EXPECT_EQ(input(input::page), json::Value("account"));
  EXPECT_EQ(input(input::page_title), json::Value("New account"));
  view.with_state([](SettingsState& state) { EXPECT_FALSE(state.rule_editor); });

  // Once the window is gone, showing stores the seed and creates the window.
  std::weak_ptr<SettingsView> gone = view_;
  view_.reset();
  settle_until([&] { return gone.expired(); });
  ASSERT_TRUE(gone.expired());
  ASSERT_TRUE(app::show_settings(*app_, seed::Accounts{}));
  EXPECT_EQ(ops_.back(), "create settings");
  EXPECT_TRUE(std::holds_alternative<seed::Accounts>(app_->settings_seed.get()));
}

TEST_F(SettingsWindowTest, EscapeClosesTheOpenFormBeforeTheWindow) {
  auto& view = open(seed::NewAccount{});
  view.escape();
  EXPECT_EQ(input(input::page), json::Value("accounts"));
  EXPECT_TRUE(ops_.empty());
  view.escape();
  EXPECT_EQ(ops_, std::vector<std::string>{"close settings"});
}

// A rule acts on mail as it arrives, so Escape on a changed one sends nothing and asks; a rule
// as it opened, from the list or from another window's seed, closes at once.
TEST_F(SettingsWindowTest, EscapeAsksBeforeDroppingAChangedRule) {
  auto& view = open(seed::Rule{{.kind = text::ConditionKind::from, .value = "vet@example.com"}});
  EXPECT_EQ(input(input::page), json::Value("rule"));
  view.escape();
  EXPECT_EQ(input(input::page), json::Value("rules"));
  EXPECT_EQ(input(input::discard_open), json::Value(false));

  // The rule below stands in for a stored one: the first load, which would replace the rules,
  // has come by then.
  settle_until([&] { return loaded(); });
  ASSERT_TRUE(loaded());
  view.with_state([](SettingsState& state) {
    state.rules.push_back({.id = "r1", .name = "Vet", .q = "from:vet", .enabled = false});
  });
  view.edit_rule_now("r1");
  view.rule_name_changed("Vets");
  view.escape();
  EXPECT_EQ(input(input::discard_open), json::Value(true));
  EXPECT_EQ(input(input::discard_message), json::Value("The changes to this rule are not saved."));
  settle();
  EXPECT_FALSE(view.snapshot().busy);
  EXPECT_EQ(view.snapshot().error, "");

  view.keep_editing();
  EXPECT_EQ(input(input::discard_open), json::Value(false));
  EXPECT_EQ(input(input::rule_name), json::Value("Vets"));
  EXPECT_EQ(input(input::rule_enabled), json::Value(false));
  view.escape();
  view.discard_changes();
  EXPECT_EQ(input(input::page), json::Value("rules"));
  EXPECT_EQ(input(input::discard_open), json::Value(false));
  EXPECT_EQ(view.snapshot().rules.front().name, "Vet");
  EXPECT_TRUE(ops_.empty());
}

// A view or space typed and not yet added is neither made by Escape nor dropped unasked. Discard
// drops it and goes on with the Escape that asked: with no rename open that one closes the
// window; over a space's rename it leaves the rename for the next Escape to end.
TEST_F(SettingsWindowTest, EscapeAsksOverANewViewOrSpaceAndMakesNothing) {
  auto& view = open();
  const model::WorkflowResponse workflow{
      .views = {{.name = "inbox", .label = "Inbox", .icon = "inbox", .space = "main"}},
      .spaces = {{.name = "main", .label = "Main"}, {.name = "trips", .label = "Trips"}}};
  app_->workflow.set(workflow);
  // Were it sent, the service would answer with a workflow that holds the new view.
  commands_->answers = {{"POST /views",
                         R"({"name":"w","label":"W","operations":[],"spaces":[],)"
                         R"("views":[{"name":"hike","label":"Hike","icon":"all"}]})"}};
  view.section_selected({"views"});
  for (const bool space : {false, true}) {
    space ? view.new_space_changed("Trips") : view.new_view_changed("main", "Hike");
    view.escape();
    EXPECT_EQ(input(input::discard_open), json::Value(true)) << space;
    EXPECT_EQ(input(input::discard_message), json::Value("The space or view typed is not added."));
    view.keep_editing();
    view.escape();
    settle();
    EXPECT_FALSE(view.snapshot().busy);
    EXPECT_EQ(app_->workflow.get()->views.size(), workflow.views.size());
    // The window closes without drawing again; the state it leaves holds no question and no words.
    view.discard_changes();
    const auto left = view.snapshot();
    EXPECT_FALSE(left.discard_open);
    EXPECT_EQ(left.new_space, "");
    EXPECT_TRUE(left.new_views.empty());
    EXPECT_EQ(ops_, std::vector<std::string>{"close settings"}) << space;
    ops_.clear();
  }
  view.rename_space("trips");
  view.new_view_changed("main", "Hike");
  view.escape();
  EXPECT_EQ(input(input::discard_open), json::Value(true));
  view.discard_changes();
  EXPECT_EQ(list(input::spaces)[0].get_object().at("new-view"), json::Value(""));
  EXPECT_EQ(list(input::spaces)[1].get_object().at("renaming"), json::Value(true));
  EXPECT_TRUE(ops_.empty());
  view.escape();
  EXPECT_EQ(list(input::spaces)[1].get_object().at("renaming"), json::Value(false));
  EXPECT_TRUE(ops_.empty());
  view.escape();
  EXPECT_EQ(ops_, std::vector<std::string>{"close settings"});
}

// Escape never changes a view's or a space's name: an untouched rename ends alone, leaving the
// window open; a changed one asks, Keep editing gives the draft back, Discard the old name.
TEST_F(SettingsWindowTest, EscapeAsksOverAChangedViewOrSpaceNameAndDiscardPutsBackTheOld) {
  auto& view = open();
  app_->workflow.set(model::WorkflowResponse{
      .views = {{.name = "inbox", .label = "Inbox", .icon = "inbox", .space = "main"},
                {.name = "records", .label = "Records", .icon = "paper", .space = "main"}},
      .spaces = {{.name = "main", .label = "Main"}, {.name = "trips", .label = "Trips"}}});
  view.section_selected({"views"});
  const auto space_row = [&] { return list(input::spaces)[1].get_object(); };
  for (const bool space : {false, true}) {
    const auto begin = [&] { space ? view.rename_space("trips") : view.rename_view("records"); };
    const auto renaming = [&] {
      return space ? space_row().at("renaming") == json::Value(true)
                   : input(input::view_rename_open) == json::Value(true);
    };
    begin();
    view.escape();
    EXPECT_FALSE(renaming()) << space;
    EXPECT_EQ(input(input::discard_open), json::Value(false)) << space;

    begin();
    space ? view.space_label_changed("Travel") : view.view_label_changed("Papers");
    view.escape();
    EXPECT_EQ(input(input::discard_open), json::Value(true)) << space;
    EXPECT_EQ(input(input::discard_message),
              json::Value(space ? "The space's new name is not saved."
                                : "The view's new name is not saved."));
    view.keep_editing();
    EXPECT_TRUE(renaming()) << space;
    EXPECT_EQ(space ? space_row().at("draft") : input(input::view_draft),
              json::Value(space ? "Travel" : "Papers"));
    view.escape();
    view.discard_changes();
    EXPECT_FALSE(renaming()) << space;
    EXPECT_EQ(space_row().at("label"), json::Value("Trips"));
    EXPECT_EQ(input(input::page), json::Value("views"));
  }
  settle();
  EXPECT_TRUE(ops_.empty());
  EXPECT_EQ(app_->workflow.get()->views[1].label, "Records");
}

// The bar that asks before a rule is applied to stored mail is what Escape answers first.
TEST_F(SettingsWindowTest, EscapeCancelsTheApplyQuestionAlone) {
  auto& view = open();
  view.section_selected({"rules"});
  view.with_state(
      [](SettingsState& state) { state.plan = Plan{.text = "2 messages", .rule = "r1"}; });
  view.render();
  EXPECT_EQ(input(input::plan_shown), json::Value(true));
  view.escape();
  EXPECT_EQ(input(input::plan_shown), json::Value(false));
  EXPECT_EQ(input(input::page), json::Value("rules"));
  EXPECT_TRUE(ops_.empty());
}

// An account's last identity is not offered to the service for removal, even when this window
// holds a stale list in which it has a second one: the question closes with why, in words a
// person reads, and the list is the service's again.
TEST_F(SettingsWindowTest, TheLastIdentityOfAnAccountIsKeptWithAReasonThatGoesWithTheNextDialog) {
  auto& view = open();
  settle_until([&] { return loaded(); });
  const auto stored = app_->identities.get();
  ASSERT_FALSE(stored.empty());
  auto stale = stored;
  auto gone = stale.front();
  gone.id = "gone";
  stale.push_back(gone);
  app_->identities.set(stale);
  view.ask_remove_identity(stored.front().id);
  view.remove_identity(stored.front().id);
  settle_until([&] { return !view.snapshot().busy; });
  const auto after = view.snapshot();
  EXPECT_FALSE(after.delete_asked);
  EXPECT_EQ(after.error, "This is the account's only identity, so it can't be removed.");
  EXPECT_EQ(app_->identities.get(), stored);
  // The reason goes when a new identity's dialog opens, and what that dialog is refused goes
  // when it closes.
  view.edit_identity_now("");
  EXPECT_EQ(view.snapshot().error, "");
  view.save_identity();
  EXPECT_EQ(view.snapshot().error, "An email address is required.");
  view.cancel_identity();
  EXPECT_EQ(view.snapshot().error, "");
}

TEST_F(SettingsWindowTest, ShowsTheWorkspaceSettingsOnceLoaded) {
  open();
  settle_until([&] { return loaded(); });
  ASSERT_TRUE(loaded());
  // The workspace's owner is offered every section of the mail.
  EXPECT_EQ(list(input::sections).front().get_object().at("id"), json::Value("accounts"));
  EXPECT_EQ(input(input::page), json::Value("accounts"));
}

TEST_F(SettingsWindowTest, DropsARefreshThatAChangeOvertook) {
  auto& view = open();
  view.mark_busy();
  settle();
  settle_until([&] { return loaded(); });
  EXPECT_FALSE(loaded());
  view.done();
  view.refresh();
  settle_until([&] { return loaded(); });
  EXPECT_TRUE(loaded());
}

// The views chosen for notifications in the window's settings, or "unset".
std::string notified(SettingsView& view) {
  return view.with_state([](SettingsState& state) -> std::string {
    const auto* chosen = state.settings->prefs.get_object().if_contains("notify_views");
    return chosen ? json::write(*chosen) : "unset";
  });
}

TEST_F(SettingsWindowTest, SavesANotificationSwitchAndKeepsTheServersAnswer) {
  auto& view = open();
  commands_->takes_settings = true;
  settle_until([&] { return loaded(); });
  ASSERT_TRUE(loaded());
  app_->workflow.set(model::WorkflowResponse{
      .views = {{.name = "inbox", .label = "Inbox"}, {.name = "reading", .label = "Reading"}}});
  view.section_selected({"notifications"});
  view.notify_view_activated("reading");
  EXPECT_EQ(input(input::busy), json::Value(true));
  EXPECT_EQ(notified(view), R"(["inbox","reading"])");
  settle_until([&] { return !view.snapshot().busy; });
  ASSERT_FALSE(view.snapshot().busy);
  EXPECT_EQ(view.snapshot().error, "");
  EXPECT_EQ(notified(view), R"(["inbox","reading"])");
  ASSERT_TRUE(app_->settings.get());
  EXPECT_EQ(json::write(app_->settings.get()->prefs.get_object().at("notify_views")),
            R"(["inbox","reading"])");
  const auto rows = list(input::notify_views);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].get_object().at("on"), json::Value(true));

  // The device's own copy has not caught up with the hosted write, so a load of it leaves the
  // window's settings alone and the write stays pending.
  ASSERT_TRUE(view.snapshot().pending_prefs);
  view.refresh();
  settle_until([&] { return false; });
  EXPECT_EQ(notified(view), R"(["inbox","reading"])");
  EXPECT_TRUE(view.snapshot().pending_prefs);
}

TEST_F(SettingsWindowTest, PutsBackASwitchThatTheServiceRefused) {
  auto& view = open();
  settle_until([&] { return loaded(); });
  ASSERT_TRUE(loaded());
  app_->workflow.set(model::WorkflowResponse{
      .views = {{.name = "inbox", .label = "Inbox"}, {.name = "reading", .label = "Reading"}}});
  view.notify_view_toggled("inbox", false);
  EXPECT_EQ(notified(view), "[]");
  settle_until([&] { return !view.snapshot().busy; });
  EXPECT_EQ(notified(view), "unset");
  EXPECT_EQ(view.snapshot().error, "settings are changed on the hosted server");
  EXPECT_EQ(input(input::error), json::Value("settings are changed on the hosted server"));
  EXPECT_EQ(list(input::notify_views)[0].get_object().at("on"), json::Value(true));
}

TEST_F(SettingsWindowTest, KeepsTheDeleteQuestionClosedUntilTheAddressMatches) {
  auto& view = open();
  view.with_state([](SettingsState& state) {
    state.people = {{.person = "p1", .email = "robin@example.com"}};
    state.you = "p1";
  });
  view.offer_delete_me();
  EXPECT_EQ(input(input::personal_delete), json::Value(true));
  EXPECT_EQ(input(input::personal_ask), json::Value("Type robin@example.com to confirm."));
  for (const auto* typed : {"Robin@example.com", "robin@example.com "}) {
    view.personal_email_changed(typed);
    EXPECT_EQ(input(input::personal_can_delete), json::Value(false)) << typed;
  }
  view.personal_email_changed("robin@example.com");
  EXPECT_EQ(input(input::personal_can_delete), json::Value(true));
  view.cancel_delete_me();
  view.offer_delete_me();
  EXPECT_EQ(input(input::personal_email), json::Value(""));
  // A confirmation while the dialog is closed asks nothing of the service.
  view.cancel_sign_out();
  view.sign_out();
  EXPECT_FALSE(view.snapshot().busy);
}

TEST_F(SettingsWindowTest, KeepsAnAppearanceChoiceThatCouldNotBeApplied) {
  auto& view = open();
  view.scheme_selected(Scheme::dark);
  EXPECT_EQ(app_->prefs.get().scheme, store::Scheme::dark);
  EXPECT_EQ(input(input::scheme), json::Value("dark"));
  EXPECT_EQ(must(store::load(time::Clock::h24)).scheme, store::Scheme::dark);
  // No native host runs here, so the design cannot be applied; the page says why.
  EXPECT_NE(view.snapshot().error, "");
  view.look_selected("anything");
  EXPECT_EQ(app_->prefs.get().look, store::Look::zarno);
  view.look_selected("native");
  EXPECT_EQ(app_->prefs.get().look, store::Look::native);
  view.clock_selected(Clock::h12);
  EXPECT_EQ(input(input::clock), json::Value("h12"));
}

// The device's own server stands in for the hosted service here, and it refuses the rule and
// account writes that only the hosted service takes: so these pages are seen checking their
// forms, sending them and keeping everything as it was when the service says no.
TEST_F(SettingsWindowTest, ChecksARuleBeforeSendingItAndKeepsItWhenRefused) {
  auto& view = open();
  settle_until([&] { return loaded(); });
  view.section_selected({"rules"});
  settle_until([&] { return false; });
  const auto before = view.snapshot().rules;
  view.head_action();
  EXPECT_EQ(input(input::page), json::Value("rule"));
  view.save();
  EXPECT_EQ(view.snapshot().error, "A name is required.");
  view.rule_name_changed("Receipts");
  view.add_condition();
  // A value that would not stay one term of the query is refused before anything is sent.
  view.condition_value_changed("0", "shop@example.com extra");
  view.add_action();
  view.set_action_target("0", "inbox");
  view.save();
  EXPECT_FALSE(view.snapshot().busy);
  EXPECT_NE(view.snapshot().error, "");
  view.condition_kind_selected("0", text::ConditionKind::domain);
  view.condition_value_changed("+0", "example.com");
  view.remove_condition("-1");
  EXPECT_EQ(input(input::rule_q), json::Value("domain:example.com"));
  ASSERT_EQ(list(input::conditions).size(), 1u);
  view.save();
  EXPECT_EQ(view.snapshot().error, "");
  settle_until([&] { return !view.snapshot().busy; });
  const auto refused = view.snapshot();
  EXPECT_EQ(refused.error, "rules are changed on the hosted server");
  ASSERT_TRUE(refused.rule_editor);
  EXPECT_EQ(refused.rule_editor->name, "Receipts");
  EXPECT_EQ(refused.rules, before);

  // A count that fails opens no confirmation.
  if (!before.empty()) {
    view.close_page();
    view.apply_rule(before.front().id);
    settle_until([&] { return !view.snapshot().busy; });
    EXPECT_FALSE(view.snapshot().plan);
    EXPECT_NE(view.snapshot().error, "");
  }
}

TEST_F(SettingsWindowTest, AccountFormShowsItsIdentitiesAndSurvivesARefusal) {
  auto& view = open();
  settle_until([&] { return loaded(); });
  auto accounts = runtime_.block_on(view.client().accounts()).value().accounts;
  app_->accounts.set(accounts);
  ASSERT_FALSE(accounts.empty());
  const auto name = accounts.front().name;
  const auto owned = std::ranges::count_if(app_->identities.get(),
                                           [&](const auto& i) { return i.account == name; });
  view.open_account(name);
  EXPECT_EQ(input(input::page), json::Value("account"));
  EXPECT_EQ(list(input::identities).size(), static_cast<std::size_t>(owned));
  EXPECT_EQ(input(input::delete_can_confirm), json::Value(false));
  view.account_field_changed(Action::account_label_changed, "Renamed");
  view.save();
  settle_until([&] { return !view.snapshot().busy; });
  EXPECT_NE(view.snapshot().error, "");
  EXPECT_EQ(app_->accounts.get().value(), accounts);
  ASSERT_TRUE(view.snapshot().account_form);
  EXPECT_EQ(view.snapshot().account_form->name, "Renamed");

  // The deletion asks for the exact name.
  view.offer_delete_account();
  view.continue_delete_account();
  EXPECT_EQ(input(input::delete_confirm_open), json::Value(true));
  view.delete_name_changed(name + " ");
  view.delete_account();
  EXPECT_FALSE(view.snapshot().busy);
}

TEST_F(SettingsWindowTest, DrawsSpacesWithTheirViewsAndShowsAFailureAtItsControl) {
  auto& view = open();
  app_->memberships.set(
      {server::MemberOf{.id = "w1", .name = "Home", .role = server::Role::owner}});
  app_->workflow.set(model::WorkflowResponse{
      .views = {{.name = "inbox", .label = "Inbox", .icon = "inbox", .space = "main"},
                {.name = "reading", .label = "Reading", .icon = "paper", .space = "main"},
                {.name = "work-inbox", .label = "Inbox", .icon = "inbox", .space = "work"},
                {.name = "requests", .label = "Requests", .icon = "shield"}},
      .spaces = {{.name = "main", .label = "Main"}, {.name = "work", .label = "Work"}}});
  view.section_selected({"views"});
  const auto spaces = list(input::spaces);
  ASSERT_EQ(spaces.size(), 2u);
  const auto& main_space = spaces[0].get_object();
  EXPECT_EQ(main_space.at("heading"), json::Value(true));
  EXPECT_EQ(main_space.at("editable"), json::Value(false));
  const auto& rows = main_space.at("views").get_array();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get_object().at("editable"), json::Value(false));
  EXPECT_EQ(rows[0].get_object().at("edge"), json::Value("bottom"));
  EXPECT_EQ(rows[1].get_object().at("editable"), json::Value(true));
  EXPECT_EQ(rows[1].get_object().at("edge"), json::Value("none"));
  EXPECT_EQ(spaces[1].get_object().at("editable"), json::Value(true));
  EXPECT_EQ(input(input::start_space_shown), json::Value(true));
  EXPECT_EQ(input(input::start_space), json::Value("main"));

  view.new_view_changed("work", "   ");
  EXPECT_EQ(list(input::spaces)[1].get_object().at("can-add"), json::Value(false));
  view.new_view_changed("work", "Clients");
  EXPECT_EQ(list(input::spaces)[1].get_object().at("can-add"), json::Value(true));
  // The device's server refuses workflow changes; the refusal shows under that space's field
  // only, and the draft stays.
  view.add_view("work");
  settle_until([&] { return !view.snapshot().busy; });
  const auto after = list(input::spaces);
  EXPECT_NE(after[1].get_object().at("add-error"), json::Value(""));
  EXPECT_EQ(after[0].get_object().at("add-error"), json::Value(""));
  EXPECT_EQ(after[1].get_object().at("new-view"), json::Value("Clients"));
  EXPECT_EQ(input(input::new_space_error), json::Value(""));

  view.rename_view("reading");
  EXPECT_EQ(input(input::view_rename_open), json::Value(true));
  EXPECT_EQ(input(input::view_draft), json::Value("Reading"));
  view.rename_view("nothing");
  EXPECT_EQ(input(input::view_rename_open), json::Value(false));
}

// With the server known to be away the page offers nothing to change, and a change asked for
// all the same (Enter in a field) sends nothing: its control says why.
TEST_F(SettingsWindowTest, TheViewsPageRestsAndSendsNothingWhileTheServerIsAway) {
  auto& view = open();
  const model::WorkflowResponse workflow{
      .views = {{.name = "inbox", .label = "Inbox", .icon = "inbox", .space = "main"},
                {.name = "reading", .label = "Reading", .icon = "paper", .space = "main"}},
      .spaces = {{.name = "main", .label = "Main"}}};
  app_->workflow.set(workflow);
  // Were it sent, the service would answer with a workflow that holds the new view.
  commands_->answers = {{"POST /views",
                         R"({"name":"w","label":"W","operations":[],"spaces":[],)"
                         R"("views":[{"name":"clients","label":"Clients","icon":"all"}]})"}};
  app_->sync_status.with([](app::SyncStatus& status) { status.reachable = false; });
  view.section_selected({"views"});
  view.new_view_changed("main", "Clients");
  EXPECT_EQ(input(input::server_away), json::Value(true));
  EXPECT_EQ(input(input::online_idle), json::Value(false));
  EXPECT_EQ(list(input::spaces)[0].get_object().at("can-add"), json::Value(false));

  view.add_view("main");
  EXPECT_FALSE(view.snapshot().busy);
  EXPECT_EQ(list(input::spaces)[0].get_object().at("add-error"), json::Value(kServerAway));
  EXPECT_EQ(list(input::spaces)[0].get_object().at("new-view"), json::Value("Clients"));
  EXPECT_EQ(app_->workflow.get()->views.size(), workflow.views.size());

  // Back, the window is drawn again, as the main window has it drawn when it hears of it.
  app_->sync_status.with([](app::SyncStatus& status) { status.reachable = true; });
  view.render();
  EXPECT_EQ(input(input::server_away), json::Value(false));
  EXPECT_EQ(input(input::online_idle), json::Value(true));
  EXPECT_EQ(list(input::spaces)[0].get_object().at("can-add"), json::Value(true));
  // The refusal said the server was away; it is back, so the reason goes.
  EXPECT_EQ(list(input::spaces)[0].get_object().at("add-error"), json::Value(""));
}

TEST_F(SettingsWindowTest, LateRepliesForAnotherAssistantOrAnOldPageAreDropped) {
  auto& view = open();
  commands_->answers = {
      {"GET /assistants/a/permissions", R"({"read":"off"})"},
      {"GET /assistant-activity",
       R"([{"id":7,"client":"a","assistant":"Ada","label":"","summary":"Drafted a reply",)"
       R"("created":1766000000000,"outcome":"succeeded","can_undo":false}])"}};
  settle_until([&] { return loaded(); });
  view.with_state([](SettingsState& state) {
    state.assistants = {{.client = "a", .name = "Ada", .accounts = {"work"}},
                        {.client = "b", .name = "Bo", .accounts = {"work"}}};
  });
  // Two loads of the first page are in flight; the one that lands second no longer follows the
  // rows held.
  view.more_activity();
  view.more_activity();
  settle_until([&] { return false; });
  EXPECT_EQ(view.snapshot().activity.size(), 1u);

  // Bo is open and his own permissions could not be loaded: nothing of Ada's shows there.
  const auto bo_open_without_permissions = [&] {
    const auto after = view.snapshot();
    ASSERT_TRUE(after.assistant_page);
    EXPECT_EQ(after.assistant_page->client, "b");
    EXPECT_FALSE(after.permissions);
    EXPECT_TRUE(list(input::permission_rows).empty());
  };
  view.open_assistant("nobody");
  EXPECT_FALSE(view.snapshot().assistant_page);
  view.open_assistant("a");
  settle_until([&] { return false; });
  view.permission_selected("read", "allow_always");
  EXPECT_EQ(view.snapshot().permissions->at("read"), "allow_always");
  // Before the service refuses Ada's choice, the user moves on to Bo.
  view.open_assistant("b");
  settle_until([&] { return false; });
  bo_open_without_permissions();

  // Ada's permissions arrive after the user went on to Bo.
  view.open_assistant("a");
  view.open_assistant("b");
  settle_until([&] { return false; });
  bo_open_without_permissions();
}

TEST_F(SettingsWindowTest, ClearingBodiesTakesTheFiguresFromTheReply) {
  auto& view = open();
  view.section_selected({"storage"});
  settle_until([&] { return view.snapshot().storage.has_value(); });
  ASSERT_TRUE(view.snapshot().storage);
  EXPECT_EQ(input(input::storage_shown), json::Value(true));
  ASSERT_EQ(list(input::stores).size(), 2u);
  view.ask_clear("metadata");
  EXPECT_EQ(input(input::clear_open), json::Value(false));
  view.ask_clear("bodies");
  EXPECT_EQ(input(input::clear_open), json::Value(true));
  EXPECT_EQ(input(input::clear_title), json::Value("Clear saved bodies?"));
  view.clear_store();
  settle_until([&] { return !view.snapshot().busy; });
  EXPECT_EQ(view.snapshot().error, "");
  EXPECT_EQ(view.snapshot().storage->body_bytes, 0);
  EXPECT_FALSE(view.snapshot().pending_clear);
  EXPECT_EQ(input(input::clear_open), json::Value(false));
}

}  // namespace
}  // namespace zarno::settings_view
