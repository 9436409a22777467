/*
 * Drives the native view runtime through a window's life, with a fake framework in place of the
 * real one: register a view, open it, change inputs, flush, close. Changes made through a
 * ViewHandle are gathered by a scheduled flush into numbered JSON batches for the host, which a
 * test collects with take_batches(). That call hands a batch over once, so tests throw away the
 * opening batch, number 1, before looking at later changes. The fixture keeps the handles and
 * windows its mail factory received, so a test can go on using them after the view has closed.
 */
#include <gtest/gtest.h>

#include "mail_view.hpp"

namespace ravu::ui::testing {
namespace {

// A window label with its generation. A reopened `main` comes with a higher generation, which
// tells its batches from those of the earlier window.
const owner::WindowOwner kMain{"main", 1};

class Runtime : public UiTest {
 protected:
  // Registers the mail view; its factory runs `on_open` with the window's handle.
  void register_mail(std::function<void(ViewHandle&, NativeWindow&)> on_open = {}) {
    register_view(
        mail_view(),
        [this, on_open](ViewHandle handle, std::shared_ptr<NativeWindow> window) -> Dispatcher {
          // The callback runs while open() is still in progress, so it can set inputs ahead of the
          // first batch or close the window halfway through.
          if (on_open) on_open(handle, *window);
          handles_.push_back(handle);
          windows_.push_back(window);
          return [](const ActionEvent&) -> std::expected<void, EventError> { return {}; };
        });
  }

  ViewHandle open_main() {
    auto handle = open("mail", kMain);
    EXPECT_TRUE(handle) << handle.error().text();
    return *handle;
  }

  // Both vectors gain an entry when register_mail's factory completes, so equal indexes belong to
  // the same opening. Tests that register a factory of their own leave them empty.
  std::vector<ViewHandle> handles_;
  std::vector<std::shared_ptr<NativeWindow>> windows_;
};

TEST_F(Runtime, TheFirstBatchCarriesTheDesignTheTreeAndWhatTheFactorySet) {
  register_mail([](ViewHandle& handle, NativeWindow&) {
    // Ten writes to one input leave a single value: the tree is created with "title 9", and the
    // earlier nine never reach the host.
    for (int i = 0; i < 10; ++i) handle.set_input(0, json::Value(std::format("title {}", i)));
    handle.set_input(3, true);
  });
  open_main();
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  const auto& batch = batches[0].as_object();
  EXPECT_EQ(batch.begin()->key(), "window");
  EXPECT_EQ(batch.at("window"), "main");
  EXPECT_EQ(batch.at("generation"), 1);
  EXPECT_EQ(batch.at("batch"), 1);
  auto names = op_names(batches[0]);
  // The design op comes first and the window's own create op second, so in this batch node 2, the
  // title, sits at index 3.
  EXPECT_EQ(names[0], "design");
  const auto& root = ops(batches[0])[1].as_object();
  EXPECT_EQ(json::write(root.at("parent")), "null");
  EXPECT_EQ(root.at("kind"), "window");
  EXPECT_EQ(json::write(root.at("events")), R"(["size-class-change"])");
  EXPECT_EQ(json::write(ops(batches[0])[3].at("props")), R"({"text":"title 9"})");
  EXPECT_EQ(json::write(ops(batches[0])[5].at("props")), R"({"label":"Send","enabled":true})");
  // Changes made inside the factory are part of the create ops, so no second batch follows to
  // repeat them.
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Runtime, ChangesBeforeAFlushReachTheHostAsOneBatch) {
  register_mail();
  auto handle = open_main();
  take_batches();
  // "Sent" is overwritten before the flush and input 3 ends where it began, so of four writes one
  // set op remains.
  handle.set_input(0, "Sent");
  handle.set_input(0, "Drafts");
  handle.set_input(3, true);
  handle.set_input(3, false);  // back to what the host holds
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].at("batch"), 2);
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":2,"props":{"text":"Drafts"}}])");
}

TEST_F(Runtime, AFlushWithNothingToSendConsumesNoBatchNumber) {
  register_mail();
  auto handle = open_main();
  take_batches();
  // The title already starts as "Inbox", so this write changes nothing and the flush has nothing
  // to send. Had it used up a number, the next batch would be 3 instead of 2, and the host would
  // see a gap.
  handle.set_input(0, "Inbox");
  EXPECT_TRUE(take_batches().empty());
  handle.set_input(0, "Archive");
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].at("batch"), 2);
}

TEST_F(Runtime, BatchHoldsSendEverythingWhenTheOutermostEnds) {
  register_mail();
  auto handle = open_main();
  take_batches();
  auto& window = *windows_.at(0);
  // Four inputs change under the hold and give four ops in one batch. The end of the inner batch()
  // must not release the outer one, or the changes would arrive in two parts.
  window.batch([&] {
    handle.set_input(0, "a");
    handle.set_input(1, "b");
    window.batch([&] { handle.set_input(3, true); });
    settle();  // the flush task runs while held and sends nothing
    handle.set_input(4, true);
  });
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(ops(batches[0]).size(), 4u);
}

TEST_F(Runtime, OpeningFailsForUnknownClosedOrAlreadyOpenWindows) {
  register_mail();
  auto unknown = open("nothing", kMain);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "view `nothing` is not registered");
  open_main();
  auto twice = open("mail", kMain);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "native window `main` is already open");
  // Calls ui_ directly, for an owner this test has not opened in the framework. The name `mail` is
  // known, so the failure comes from the window and not from the view.
  auto gone = ui_->open("mail", {"other", 1}, [](std::string) {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "Window closed");
}

TEST_F(Runtime, AReopenedWindowNumbersItsBatchesFromOneAndOldHandlesGoQuiet) {
  register_mail();
  auto old = open_main();
  take_batches();
  // The order matters: the view closes first, then the framework forgets the window. One channel
  // close is counted over both steps.
  ui_->close(kMain);
  framework_->remove(kMain);
  EXPECT_EQ(framework_->channel_closes, 1);
  EXPECT_EQ(diagnostics_->views, (std::vector<std::string>{"mail:open", "mail:closed"}));

  // Same label, next generation. Numbering belongs to the opening, not to the label, so it starts
  // again at 1.
  owner::WindowOwner next{"main", 2};
  auto handle = open("mail", next);
  ASSERT_TRUE(handle);
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].at("batch"), 1);
  EXPECT_EQ(batches[0].at("generation"), 2);

  // The old handle still carries generation 1. Its write is logged and dropped, and its read gives
  // null instead of the new window's title, though both windows are called `main`.
  old.set_input(0, "stale");
  EXPECT_TRUE(old.input(0).is_null());
  EXPECT_EQ(log_.count("native view change dropped for a closed window generation"), 1);
  EXPECT_EQ(handle->input(0), "Inbox");
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Runtime, AFlushScheduledBeforeACloseSendsNothing) {
  register_mail();
  auto handle = open_main();
  take_batches();
  // The write schedules a flush that has not run when the window closes. It runs later, inside
  // take_batches(), finds its generation closed, and leaves a log line instead of a batch.
  handle.set_input(0, "late");
  ui_->close(kMain);
  framework_->remove(kMain);
  EXPECT_TRUE(take_batches().empty());
  EXPECT_EQ(log_.count("native view flush dropped for a closed window generation"), 1);
}

TEST_F(Runtime, RegistrationRefusesUnconfiguredDuplicateAndMissingViews) {
  // Nothing is opened in this test, so the factory does not run and its empty Dispatcher is not
  // called.
  auto add_mail = [](Views& views) {
    return views.add(mail_view(),
                     [](ViewHandle, std::shared_ptr<NativeWindow>) -> Dispatcher { return {}; });
  };
  // The second argument lists the views that windows are configured to show. Adding one outside
  // the list is an error.
  auto unconfigured = ui_->register_views(add_mail, std::vector<std::string>{"settings"});
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().text(), "view `mail` is not configured by any window");

  // With std::nullopt there is no list to check against, which leaves the duplicate as the one
  // possible fault. The callback's own error is what register_views returns.
  auto twice = ui_->register_views(
      [&](Views& views) -> std::expected<void, ViewError> {
        if (auto first = add_mail(views); !first) return first;
        return add_mail(views);
      },
      std::nullopt);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().text(), "view `mail` is already registered");

  // The empty callback adds nothing, yet the listed names are still checked against what is
  // registered.
  auto missing = ui_->register_views({}, std::vector<std::string>{"mail", "compose"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "view `compose` is not registered");
}

TEST_F(Runtime, AFactoryThatThrowsClosesTheWindow) {
  register_view(mail_view(), [](ViewHandle, std::shared_ptr<NativeWindow>) -> Dispatcher {
    throw std::runtime_error("broken");
  });
  auto opened = open("mail", kMain);
  ASSERT_FALSE(opened);
  // The exception stops at open(), which turns it into an error value and records the panic under
  // "view open".
  EXPECT_EQ(opened.error().text(), "native view `mail` open callback panicked");
  EXPECT_EQ(diagnostics_->panics, (std::vector<std::string>{"view open"}));
  EXPECT_TRUE(take_batches().empty());
  // The state is gone, so the next opening runs the factory again rather than finding it open.
  EXPECT_EQ(open("mail", kMain).error().kind(), ViewError::Kind::open_panicked);
}

TEST_F(Runtime, AWindowClosedWhileItsFactoryRunsDoesNotOpen) {
  // The factory itself returns normally here, so open() has to notice the close after the factory
  // is done. Otherwise it would send a first batch to a window that is gone.
  register_mail([this](ViewHandle&, NativeWindow&) { ui_->close(kMain); });
  auto opened = open("mail", kMain);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind(), ViewError::Kind::window_closed);
  EXPECT_TRUE(take_batches().empty());
}

TEST_F(Runtime, BatchesCarryDiagnosticsOnlyWhileTheyAreOn) {
  register_mail();
  EXPECT_FALSE(ui_->track_batch(R"({"window":"main","generation":1,"batch":1,"ops":[]})"));
  // Switched on before the opening, so that the first batch already carries the diagnostics
  // member.
  diagnostics_->on = true;
  std::vector<std::string> texts;
  // Opens through ui_ with its own sink because the raw text matters: diagnostics must be the very
  // first member, ahead of "window".
  framework_->open(kMain);
  ASSERT_TRUE(ui_->open("mail", kMain, [&](std::string text) { texts.push_back(text); }));
  handles_.at(0).set_list(2, {json_of(R"({"id":"a"})"), json_of(R"({"id":"b"})")});
  settle();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with(R"({"diagnostics":["mail",)"));
  EXPECT_TRUE(texts[1].starts_with(R"({"diagnostics":["mail",2,2],"window":"main")")) << texts[1];

  // The view name holds a bracket and an escaped quote, so the end of the array can't be found by
  // looking for the first `]`. The next three are refused: a negative number, a missing number and
  // text that breaks off.
  EXPECT_TRUE(ui_->track_batch(R"({"diagnostics":["a]\"[b",3,1],"window":"w","ops":[]})"));
  EXPECT_FALSE(ui_->track_batch(R"({"diagnostics":["mail",-1,0],"window":"w","ops":[]})"));
  EXPECT_FALSE(ui_->track_batch(R"({"diagnostics":["mail",1],"window":"w","ops":[]})"));
  EXPECT_FALSE(ui_->track_batch(R"({"diagnostics":)"));
  auto tracking = ui_->track_batch(texts[1]);
  ASSERT_TRUE(tracking);
  // `tracking` is still in scope, so the batch counts as unfinished. After 2.5 seconds on the test
  // clock one hang is reported.
  clock_->advance(std::chrono::milliseconds(2500));
  settle();
  EXPECT_EQ(diagnostics_->hangs, 1);
}

TEST_F(Runtime, InvokeEndsWithWindowClosedWhenTheWindowGoes) {
  register_mail();
  open_main();
  auto window = windows_.at(0);
  auto call = runtime_.spawn(window->invoke("mail:check", nullptr));
  // Lets the spawned call reach the framework before the close; otherwise the test would not cover
  // a command already under way.
  settle();
  ASSERT_EQ(framework_->commands, (std::vector<std::string>{"mail:check"}));
  ui_->close(kMain);
  auto result = runtime_.block_on(call.join());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Window closed");
  // Closing does two things to a pending call: the waiting side gets an error, and the command's
  // token is cancelled so that its work can stop.
  EXPECT_TRUE(framework_->tokens.at(0).cancelled());

  auto after = runtime_.block_on(window->invoke("mail:check", nullptr));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text(), "Window closed");
}

TEST_F(Runtime, CloseRequestsAreRememberedAndClosedWindowsDoNotWait) {
  register_mail();
  open_main();
  auto window = windows_.at(0);
  ui_->notify_close_requested(kMain);
  // The request came before this wait began, so it must have been stored rather than signalled to
  // current waiters alone.
  EXPECT_TRUE(runtime_.block_on(window->close_requested()));
  // A request still pending when the window goes is not reported as one.
  ui_->notify_close_requested(kMain);
  ui_->close(kMain);
  runtime_.block_on(window->closed());
  // After the close the wait ends at once with false, however often it is asked. A wait that
  // stayed pending would block the test here.
  EXPECT_FALSE(runtime_.block_on(window->close_requested()));
  EXPECT_FALSE(runtime_.block_on(window->close_requested()));
  auto channel = window->channel();
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().text(), "channel delivery is unavailable");
}

TEST_F(Runtime, AWindowIsNoLongerLiveOnceItsViewHasClosed) {
  register_mail();
  open_main();
  auto window = windows_.at(0);
  EXPECT_TRUE(window->live());
  // The host closes the view first and lets the framework's window record go a moment later:
  // work that asks in between must not take the window for open.
  ui_->close(kMain);
  // Establishes the premise: the framework still lists the window, so the false from live() can
  // come from nothing but the closed view.
  ASSERT_TRUE(framework_->is_window_live(kMain));
  EXPECT_FALSE(window->live());
  EXPECT_FALSE(window->channel());
}

TEST_F(Runtime, GoingWithAWindowStillOpenLetsItsDispatcherGo) {
  std::weak_ptr<int> held;
  // Once the factory returns, the lambda's `kept` holds the int alive, so `held` expires when the
  // dispatcher and its copies are destroyed.
  register_view(mail_view(), [&held](ViewHandle handle, std::shared_ptr<NativeWindow>) {
    auto kept = std::make_shared<int>(0);
    held = kept;
    // As the application's dispatchers do, this one holds its window's handle.
    return Dispatcher(
        [kept, handle](const ActionEvent&) -> std::expected<void, EventError> { return {}; });
  });
  open_main();
  ASSERT_FALSE(held.expired());
  // No close() comes first: destroying the runtime must itself release the dispatchers of open
  // windows, including one that holds a handle back to its window.
  ui_.reset();
  EXPECT_TRUE(held.expired());
}

TEST_F(Runtime, AnIndexBeyondTheInputsIsLoggedAndChangesNothing) {
  register_mail();
  auto handle = open_main();
  take_batches();
  // The mail view's inputs end at index 4, so 5 is the first one out of range.
  handle.set_input(5, "x");
  EXPECT_EQ(log_.count("unknown native view input"), 1);
  EXPECT_TRUE(take_batches().empty());
}

// The action interface of the mail view, as window code writes it.
struct MailActions {
  std::vector<std::string> opened;
};

// Ties a descriptor to an action interface: views.add<MailView>() takes the view from descriptor()
// and sends events through dispatch(), together with the actions object its factory returned.
struct MailView {
  static const ViewDescriptor& descriptor() { return mail_view(); }
  static std::expected<void, EventError> dispatch(MailActions& actions, const ViewHandle& handle,
                                                  const ActionEvent& event) {
    // Other actions count as handled and do nothing, while a press without a usable row key
    // returns the key's error.
    if (event.index != std::to_underlying(Act::open_thread)) return {};
    auto key = event.row_key();
    if (!key) return std::unexpected(key.error());
    actions.opened.emplace_back(*key);
    handle.set_input(0, json::Value(*key));
    return {};
  }
};

TEST_F(Runtime, TypedViewsDispatchToTheirActionInterface) {
  auto actions = std::make_shared<MailActions>();
  auto done = ui_->register_views(
      [&](Views& views) {
        return views.add<MailView>([&](ViewHandle handle, std::shared_ptr<NativeWindow>) {
          // The row has to exist before the event below can name its key "t1".
          handle.set_list(2, {json_of(R"({"id":"t1","label":"One"})")});
          return actions;
        });
      },
      std::vector<std::string>{"mail"});
  ASSERT_TRUE(done);
  auto handle = open_main();
  take_batches();
  // Goes through dispatch() with key "t1", which records the key and writes it to input 0. That
  // write leaves as one batch, like a change made from outside.
  ui_->handle_event(R"({"window":"main","generation":1,"node":8,"key":"t1","event":"press"})");
  auto batches = take_batches();
  EXPECT_EQ(actions->opened, (std::vector<std::string>{"t1"}));
  EXPECT_EQ(handle.input(0), "t1");
  ASSERT_EQ(batches.size(), 1u);
}

TEST_F(Runtime, TemplateNodesBoundToAnInputAreSetByTheirOwnId) {
  using namespace nodes;
  // Ids follow the nesting: window 0, list 1, item 2, text 3.
  static const auto view =
      *build_view("rows", window(list(item(text(kTitle))).rows(InputSlot{1}, "id", {})),
                  {{"title", ""}, {"rows", json::Array()}});
  std::optional<ViewHandle> handle;
  register_view(view, [&](ViewHandle h, std::shared_ptr<NativeWindow>) -> Dispatcher {
    handle = h;
    return {};
  });
  ASSERT_TRUE(open("rows", kMain));
  take_batches();
  handle->set_input(0, "shown in every row");
  handle->set_input(1, json_of(R"([{"id":"a"}])"));
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  // The text is bound to a window input, not to a row field. It is therefore set once through
  // template node 3, and the inserted row stays empty.
  EXPECT_EQ(json::write(batches[0].at("ops")),
            R"([{"op":"set","node":3,"props":{"text":"shown in every row"}},)"
            R"({"op":"insert","node":1,"index":0,"key":"a","row":{}}])");
}

}  // namespace
}  // namespace ravu::ui::testing
