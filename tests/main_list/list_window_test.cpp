#include <cstdint>
#include <format>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/http/router.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/ui/fixture.hpp"
#include "server/src/api/send_records.hpp"
#include "server/src/demo/demo.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/ids.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/engine.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

using platform::must;

class NoCommands final : public client::Invoke {
 public:
  async::Task<std::expected<json::Value, std::string>> invoke(std::string, json::Value) override {
    co_return json::Value(nullptr);
  }
};

// A read the test stops on its way to the engine: the next GET of `path` once `go` is set.
struct Hold {
  std::mutex mutex;
  // All guarded by the mutex.
  std::string path;
  std::optional<async::oneshot::Sender<std::monostate>> reached;
  std::optional<async::oneshot::Receiver<std::monostate>> go;
};

// Passes the request on, at once unless it is the one the hold waits for: that one tells it has
// come and goes on only when it is let go.
async::Task<http::Response> pass(std::shared_ptr<Hold> hold, http::Request request,
                                 http::Next next) {
  std::optional<async::oneshot::Receiver<std::monostate>> go;
  {
    std::lock_guard lock(hold->mutex);
    if (hold->go && request.method() == "GET" && request.path() == hold->path) {
      std::exchange(hold->reached, std::nullopt)->send(std::monostate{});
      go = std::exchange(hold->go, std::nullopt);
    }
  }
  if (go) co_await go->receive();
  co_return co_await next(std::move(request));
}

// The real window tree over the mail engine's demo workspace, on the test's runtime: what the
// thread list sends to the host as it loads and redraws.
class ListWindow : public ravu::ui::testing::UiTest {
 protected:
  void SetUp() override {
    {
      async::Runtime seeding({.name = "seed", .threads = 1});
      must(seeding.block_on(server::demo::seed((dir_ / "zarno.db").string(),
                                               std::string(engine::kBucketKey), scale())));
    }
    engine_.emplace(must(engine::Engine::launch(dir_.path())));
    // The engine's routes, behind the hold the test may put on a read.
    const auto& engine = *engine_->handle();
    http::Router routes = **engine.routers.borrow();
    routes.layer([hold = hold_](http::Request request, http::Next next) {
      return pass(hold, std::move(request), std::move(next));
    });
    auto routers =
        async::watch::channel<engine::RouterSlot>(std::make_shared<const http::Router>(routes));
    app_ = std::make_shared<app::App>(app::App::Parts{
        .router = engine::LocalRouter(engine.runtime, engine.token, std::move(routers.second)),
        .session = session()});
    app_->install_composer(compose_view::composer());
    register_view(Zarno::descriptor(), [this](ravu::ui::ViewHandle handle,
                                              std::shared_ptr<ravu::ui::NativeWindow> window) {
      view_ = MainView::create({.app = app_,
                                .handle = handle,
                                .window = std::move(window),
                                .invoke = std::make_shared<NoCommands>(),
                                .runtime = engine::RuntimeHandle(runtime_)});
      return ravu::ui::Dispatcher(
          [](const ravu::ui::ActionEvent&) { return std::expected<void, ravu::ui::EventError>{}; });
    });
    ASSERT_TRUE(open("zarno", {"main", 1, ravu::owner::OwnerOrigin::window}));
    take_batches();
  }

  void TearDown() override {
    view_.reset();
    if (engine_) engine_->stop();
  }

  // The number of generated messages to seed, or the demo's own mail.
  virtual std::optional<std::uint64_t> scale() const { return std::nullopt; }
  // The device's sign-in; without one the window stands at its gate, its list out of sight.
  virtual std::shared_ptr<server::DeviceSession> session() const { return nullptr; }

  void load() { runtime_.block_on(view_->load(std::nullopt)); }

  // Holds the next GET of `path` before the engine answers it: `reached` comes once the request
  // waits, and it goes on when `go` is sent or dropped.
  struct Held {
    async::oneshot::Receiver<std::monostate> reached;
    async::oneshot::Sender<std::monostate> go;
  };
  Held hold_next(std::string path) {
    auto [reached, reached_here] = async::oneshot::channel<std::monostate>();
    auto [go, go_here] = async::oneshot::channel<std::monostate>();
    std::lock_guard lock(hold_->mutex);
    hold_->path = std::move(path);
    hold_->reached = std::move(reached);
    hold_->go = std::move(go_here);
    return Held{.reached = std::move(reached_here), .go = std::move(go)};
  }

  // A narrowing or a pick starts a read of its own, which can begin after the one the test waits
  // for and overtake it: runs the window's tasks until the newest read has landed whole, or
  // failed.
  void landed() {
    runtime_.block_on([](std::shared_ptr<MainView> view) -> async::Task<void> {
      for (;;) {
        {
          auto state = view->state();
          if (state->list_error || (state->loaded && !state->loaded->partial &&
                                    state->loaded->generation == state->generation)) {
            co_return;
          }
        }
        co_await async::yield_now();
      }
    }(view_));
  }

  // The operations of every batch sent since the last call, as one text.
  std::string sent() {
    std::string text;
    for (const auto& batch : take_batches()) text += json::write(batch);
    return text;
  }

  static int count(std::string_view text, std::string_view part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  }

  platform::TempDir dir_;
  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  std::shared_ptr<MainView> view_;
};

TEST_F(ListWindow, ARefreshKeepsTheRowsAndNeverShowsLoading) {
  load();
  const auto first = sent();
  EXPECT_GT(count(first, R"("op":"insert")"), 0);
  EXPECT_EQ(count(first, R"("value":"mail")"), 1) << first;
  EXPECT_EQ(view_->state()->loaded->at, R"(["inbox","",""])");

  load();
  const auto again = sent();
  EXPECT_EQ(count(again, R"("value":"loading")"), 0) << again;
  EXPECT_EQ(count(again, R"("op":"insert")"), 0);
  EXPECT_EQ(count(again, R"("op":"remove")"), 0);
}

// The window signed in, its list in sight.
class SignedInListWindow : public ListWindow {
 protected:
  std::shared_ptr<server::DeviceSession> session() const override {
    auto session = must(server::DeviceSession::open(dir_ / "session.json"));
    must(session->set(server::Session{.url = "https://hosted.example/",
                                      .issuer = "http://127.0.0.1:9",
                                      .client_id = "desk",
                                      .access = "first",
                                      .expires = server::now_ms() + 3'600'000}));
    return session;
  }
};

// The keys sent to a list drawn empty by a load before the one under way wait for that load: a
// draft it brings takes them on its row, and only a list that comes with none gives them to its
// empty state. Taking the old rows for the list would put them on the empty state at once.
TEST_F(SignedInListWindow, KeysSentToAListDrawnEmptyWaitForTheLoadUnderWay) {
  app_->accounts.set(std::vector<server::AccountResponse>(1));
  view_->state()->query = std::string(drafts_query);
  load();
  ASSERT_EQ(count(sent(), R"("value":"empty")"), 1);
  const auto focus_on = [](std::string_view name) {
    return std::format(R"({{"op":"focus","node":{}}})",
                       ravu::ui::node_named(Zarno::descriptor().nodes, name)->node);
  };
  // The keys come while the load's read of the drafts waits on its way to the engine, and the
  // read goes on once they were sent.
  const auto keys_meanwhile = [this](Held held) -> async::Task<void> {
    co_await held.reached.receive();
    {
      auto state = view_->state();
      EXPECT_GT(state->generation, state->loaded->generation);
    }
    view_->keys_to_list();
    // A redraw meanwhile, of the rows kept from before, does not answer for that load.
    view_->render_stream();
    held.go.send(std::monostate{});
  };
  const server::api::DraftRequest draft{
      .from = "sam@rivera.test", .to = "ada@example.com", .subject = "Plans"};
  ASSERT_TRUE(runtime_.block_on(view_->client().json<server::bucket::Draft>(
      client::Method::put, "/drafts/1700000000001", draft)));
  runtime_.block_on(async::join(view_->load(std::nullopt), keys_meanwhile(hold_next("/drafts"))));
  landed();
  const auto came = sent();
  EXPECT_EQ(count(came, R"("value":"mail")"), 1) << came;
  EXPECT_EQ(count(came, focus_on("empty-state")), 0) << came;
  EXPECT_EQ(count(came, focus_on("mail")), 1) << came;

  ASSERT_TRUE(runtime_.block_on(view_->client().drop_draft("1700000000001")));
  runtime_.block_on(async::join(view_->load(std::nullopt), keys_meanwhile(hold_next("/drafts"))));
  landed();
  const auto gone = sent();
  EXPECT_EQ(count(gone, R"("value":"empty")"), 1) << gone;
  EXPECT_EQ(count(gone, focus_on("empty-state")), 1) << gone;
}

// The window signed in over generated mail, whose subjects share words.
class SignedInScaleWindow : public SignedInListWindow {
 protected:
  std::optional<std::uint64_t> scale() const override { return 200; }
};

// Down then Return typed in the search field while its results are still to come: the Down
// takes the keys to the list, but the toolkit tells of the move only after both keys have
// acted, so the Return reaches the window as the field's submit. It opens the row the Down went
// to. Words typed in the field after a Down make its Return the field's own again.
TEST_F(SignedInScaleWindow, AReturnAfterADownFromTheSearchFieldOpensTheRowItWentTo) {
  app_->accounts.set(std::vector<server::AccountResponse>(1));
  load();
  view_->toggle_filter();
  take_batches();
  const auto filter = ravu::ui::node_named(Zarno::descriptor().nodes, "filter")->node;
  event(std::format(R"({{"window":"main","generation":1,"node":{},"event":"focused"}})", filter));
  ASSERT_EQ(view_->handle().focused(), filter);
  view_->state()->layout_split = false;

  view_->filter_changed("lane 7");
  ASSERT_TRUE(view_->key_waits(Action::step_down, Payload{}));
  ASSERT_TRUE(view_->key_waits(Action::run_search, Payload{}));
  load();
  landed();
  {
    auto state = view_->state();
    ASSERT_TRUE(state->loaded && !shown(*state, unix_now())->targets.empty());
    const auto first = shown(*state, unix_now())->targets.front().id;
    EXPECT_EQ(state->aimed, first);
    EXPECT_EQ(state->page, first);
    state->page.reset();
  }

  // New words typed after the Down are what the next Return submits.
  view_->step(1);
  view_->filter_changed("lane 9");
  EXPECT_FALSE(view_->return_left_search());
}

TEST_F(ListWindow, AViewChosenWhileTheLastOneLoadsShowsOnlyItsOwnRows) {
  // The Inbox's load is on its way to the engine when Records is chosen and loaded; whichever
  // answer comes back last, only the Records rows may land after the switch.
  auto choose_records = [this]() -> async::Task<void> {
    view_->state()->view = "records";
    co_await view_->load(std::nullopt);
  };
  sent();
  runtime_.block_on(async::join(view_->load(std::nullopt), choose_records()));
  const auto after = sent();
  auto state = view_->state();
  ASSERT_TRUE(state->loaded) << state->list_error.value_or("");
  EXPECT_EQ(state->loaded->at, R"(["records","",""])");
  const auto& rows = std::get<MessageRows>(state->loaded->rows);
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) EXPECT_TRUE(after.contains(row.message_id)) << row.message_id;
  EXPECT_EQ(count(after, R"("value":"loading")"), 0) << after;
}

// Thousands of generated messages, so that a redraw that walked every row would show.
class LargeListWindow : public ListWindow {
 protected:
  std::optional<std::uint64_t> scale() const override { return 3000; }
};

TEST_F(LargeListWindow, NewWordsKeepTheLastRowsInSightUntilTheirOwnLand) {
  load();
  // What the list shows while the load of the new words has not run: the runtime runs nothing
  // between the narrowing and this look.
  auto rows_shown = [this] {
    auto state = view_->state();
    return current_page(*state).messages ? shown(*state, unix_now())->targets.size() : 0;
  };
  const auto inbox = rows_shown();
  ASSERT_GT(inbox, 40U);

  // Each letter typed narrows the list anew; the rows on screen stay until the new ones come,
  // and of two searches under way only the later one's rows land.
  view_->narrow("", "Sender");
  EXPECT_EQ(rows_shown(), inbox);
  // The next letter comes while the read of "Sender" is on its way to the engine.
  auto type_more = [this, &rows_shown, inbox]() -> async::Task<void> {
    view_->narrow("", "Sender 7");
    EXPECT_EQ(rows_shown(), inbox);
    co_await view_->load(std::nullopt);
  };
  runtime_.block_on(async::join(view_->load(std::nullopt), type_more()));
  landed();
  const auto narrowed =
      runtime_.block_on(view_->client().view_in("inbox", "Sender 7", std::nullopt, {}));
  ASSERT_TRUE(narrowed && !narrowed->empty() && narrowed->size() < inbox);
  {
    auto state = view_->state();
    ASSERT_TRUE(state->loaded) << state->list_error.value_or("");
    EXPECT_EQ(state->loaded->at, R"(["inbox","","Sender 7"])");
    const auto& rows = std::get<MessageRows>(state->loaded->rows);
    ASSERT_EQ(rows.size(), narrowed->size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].message_id, (*narrowed)[i].message_id);
    }
  }

  // Words that matched nothing leave no rows while the next ones are read: the list says it is
  // loading them, not that nothing matches them.
  app_->accounts.set(std::vector<server::AccountResponse>(1));
  view_->narrow("", "nosuchword");
  load();
  landed();
  sent();
  view_->narrow("", "Sender");
  EXPECT_TRUE(current_page(*view_->state()).messages);
  EXPECT_EQ(rows_shown(), 0U);
  const auto waiting = sent();
  EXPECT_EQ(count(waiting, R"("value":"loading")"), 1) << waiting;
  EXPECT_EQ(count(waiting, R"("value":"empty")"), 0) << waiting;
  load();
  landed();
  EXPECT_EQ(rows_shown(), inbox);

  // Another list does not borrow the rows of this one.
  view_->pick("records");
  EXPECT_FALSE(current_page(*view_->state()).messages);
  load();
  landed();
  // Nor does a search of all mail take a view's own rows for its results.
  ASSERT_TRUE(current_page(*view_->state()).messages);
  view_->narrow("Sender", "");
  EXPECT_FALSE(current_page(*view_->state()).messages);
  load();
}

TEST_F(LargeListWindow, AnUnchangedListSendsNoRowAndOneChangeSendsOne) {
  load();
  sent();
  ASSERT_GE(std::get<MessageRows>(view_->state()->loaded->rows).size(), 1000u);
  view_->render_stream();
  EXPECT_EQ(count(sent(), R"("key")"), 0);

  std::string id;
  {
    auto state = view_->state();
    auto& rows = std::get<MessageRows>(state->loaded->rows);
    auto pinned = rows[1];
    pinned.pinned = !pinned.pinned;
    id = pinned.message_id;
    rows.replace(1, std::move(pinned));
  }
  view_->render_stream();
  const auto one = sent();
  EXPECT_EQ(count(one, R"("key")"), 1) << one;
  EXPECT_EQ(count(one, std::format(R"("key":"{}")", id)), 1) << one;
}

// A step of the cursor over a long list sends one operation, the list's new selection, and no
// row, over the rows shown that it kept.
TEST_F(LargeListWindow, AStepSendsTheSelectionAndNoRow) {
  load();
  sent();
  const auto before = shown(*view_->state(), unix_now());
  ASSERT_GE(before->targets.size(), 1000u);
  const auto row_ops = [](std::string_view text) { return count(text, R"("key":"scale-)"); };
  for (const auto [delta, at] : {std::pair{1, 1}, {1, 2}, {-1, 1}, {-5, 0}}) {
    view_->step(delta);
    const auto moved = sent();
    EXPECT_EQ(row_ops(moved), 0) << moved;
    EXPECT_EQ(count(moved, R"("op":)"), 1) << moved;
    EXPECT_EQ(view_->state()->aimed, before->targets[at].id);
    EXPECT_EQ(count(moved, std::format(R"("selection":["{}"])", before->targets[at].id)), 1)
        << moved;
  }
  EXPECT_EQ(shown(*view_->state(), unix_now()), before);
}

// Every marked row's menu is the marks' menu, held once by the window: marking all the rows and
// clearing the marks again send no row.
TEST_F(LargeListWindow, MarkingEveryRowSendsTheMarksMenuOnceAndNoRow) {
  app_->selected.set(server::api::MemberOf{.id = "ws-home", .role = server::api::Role::owner});
  load();
  sent();
  // Every row operation names its row by key, and the generated messages' keys are theirs.
  const auto row_ops = [](std::string_view text) { return count(text, R"("key":"scale-)"); };
  view_->select_all();
  view_->render_stream();
  const auto marked = sent();
  EXPECT_EQ(row_ops(marked), 0);
  EXPECT_EQ(count(marked, R"("trash")"), 1);

  view_->clear_marks();
  view_->render_stream();
  const auto cleared = sent();
  EXPECT_EQ(row_ops(cleared), 0);
  EXPECT_EQ(count(cleared, R"("trash")"), 0);
}

}  // namespace
}  // namespace zarno::main_view
