#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "src/compose_view/slots.hpp"
#include "src/theme/theme.hpp"
#include "tests/compose_view/desk.hpp"

namespace zarno::compose_view::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Sends = std::pair<std::uint64_t, std::uint64_t>;

json::Value posted(std::string html, std::string text, std::optional<std::uint64_t> flush = {}) {
  json::Object out;
  out["html"] = html;
  out["text"] = text;
  if (flush) out["flush"] = *flush;
  return json::Value(std::move(out));
}

class ComposeWindow : public ComposeDesk {
 protected:
  // Opens the message and waits until its window has shown, which it does on the page's first
  // report; a window shown earlier in the test does not count. The window before must have gone
  // first: while it still puts its message away it takes the next one in, and being shown
  // already, it only takes the focus.
  void open_shown(compose::Message message) {
    ASSERT_TRUE(eventually([&] { return !view(); }));
    const auto html = message.body_html;
    const auto before = shows();
    open(std::move(message));
    ASSERT_TRUE(view());
    post(posted(html, ""));
    ASSERT_TRUE(eventually([&] { return shows() > before; }));
  }
  std::size_t shows() { return std::ranges::count(host_calls(), "show compose"); }
  bool closed() {
    auto calls = host_calls();
    return std::ranges::find(calls, "close compose") != calls.end();
  }
  // The number of a new flush request, once the window has asked. An answer echoed back to the
  // page carries the number it answered, so only a higher one is new.
  std::uint64_t flush_asked() {
    EXPECT_TRUE(eventually([&] {
      const auto value = body_value();
      if (!value.is_object() || !value.as_object().contains("flush")) return false;
      const auto number = value.at("flush").to_number<std::uint64_t>();
      if (number <= last_flush_) return false;
      last_flush_ = number;
      return true;
    }));
    return last_flush_;
  }
  std::uint64_t last_flush_ = 0;
  // Closes the window as Cancel does and answers the editor's flush with its HTML.
  void cancel_and_answer(const std::string& html, const std::string& text) {
    fire("cancel", "press");
    post(posted(html, text, flush_asked()));
  }
  // Whether the window, sending, hands the main window its one undo and then closes.
  bool handed_over_and_closed() {
    return eventually([&] {
             std::lock_guard hold(main_->mutex);
             return main_->undos.size() == 1;
           }) &&
           eventually([&] { return closed(); });
  }
  std::vector<std::string> flashes() {
    std::lock_guard hold(main_->mutex);
    return main_->flashes;
  }
  void pick_bo();
};

TEST_F(ComposeWindow, OpensHiddenSeedsTheEditorAndShowsOnItsFirstReportOnly) {
  open(compose::Message::blank({}, std::chrono::system_clock::now()));
  EXPECT_THAT(host_calls(), ElementsAre("create compose visible=false theme=system"));
  EXPECT_EQ(json::write(body_value()),
            std::format(R"({{"html":"","form":"desk","limit":{},"text_size":{}}})",
                        kAttachmentLimit, json::write(json::Value(theme::body_size(false)))));
  EXPECT_EQ(input(input::window_title), R"("New message")");
  EXPECT_TRUE(windows_->held);

  post(posted("<p></p>", ""));
  post(posted("<p>a</p>", "a"));
  ASSERT_TRUE(eventually([&] { return message() && message()->body_text == "a"; }));
  EXPECT_THAT(host_calls(),
              ElementsAre("create compose visible=false theme=system", "show compose"));
  // The page's own text comes back as the node's value, which sends it nothing.
  EXPECT_EQ(json::write(body_value()), R"({"html":"<p>a</p>","text":"a"})");
}

TEST_F(ComposeWindow, ClosingSavesAnEditedMessageOnceAndLeavesAnUntouchedOneAlone) {
  open_shown(compose::Message::blank({}, std::chrono::system_clock::now()));
  cancel_and_answer("", "");
  ASSERT_TRUE(eventually([&] { return closed(); }));
  EXPECT_TRUE(drafts().empty());
  EXPECT_FALSE(message());

  auto fresh = compose::Message::blank({}, std::chrono::system_clock::now());
  fresh.id = "draft-1";
  open_shown(fresh);
  fire("to", "change", json::Value("ada@example.com, bob@example.com"));
  fire("subject", "change", json::Value("Plans"));
  ASSERT_TRUE(eventually([&] { return input(input::can_send) == "true"; }));
  fire("cancel", "press");
  fire("cancel", "press");  // A second press finds the message gone.
  post(posted("<p>Ten?</p>", "Ten?", flush_asked()));
  ASSERT_TRUE(eventually([&] { return !message() && drafts().size() == 1; }));
  const auto draft = drafts().front();
  EXPECT_EQ(draft.id, "draft-1");
  EXPECT_EQ(draft.to, "ada@example.com, bob@example.com");
  EXPECT_EQ(draft.subject, "Plans");
  EXPECT_EQ(draft.body_html, "<p>Ten?</p>");
  EXPECT_GE(main_->refreshes, 1);

  // Reopened and emptied, the stored draft is deleted.
  open_shown(compose::Message::draft(draft));
  fire("to", "change", json::Value(""));
  fire("subject", "change", json::Value(""));
  cancel_and_answer("", "Ten?");
  ASSERT_TRUE(eventually([&] { return !message() && drafts().empty(); }));
}

// The names of the people a message is written to are kept with their addresses in the stored
// draft, a name typed with its address and a name the message knew alike, and come back as the
// people of the draft reopened, its fields showing the addresses.
TEST_F(ComposeWindow, TheDraftKeepsTheNamesOfItsRecipients) {
  auto reply = written("draft-named");
  reply.people = {{"elliot@example.org", "Elliot Hart"}};
  open_shown(reply);
  fire("to", "change", json::Value("Ana Müller <ana@example.org>; elliot@example.org"));
  fire("cc", "change", json::Value("\"Hart, Kim\" <kim@example.org>, bo@example.org"));
  ASSERT_TRUE(eventually([&] { return message() && message()->to.starts_with("ana@"); }));
  cancel_and_answer("<p>Hi</p>", "Hi");
  ASSERT_TRUE(eventually([&] { return !message() && drafts().size() == 1; }));
  const auto draft = drafts().front();
  EXPECT_EQ(draft.to, "Ana Müller <ana@example.org>, Elliot Hart <elliot@example.org>");
  EXPECT_EQ(draft.cc, "\"Hart, Kim\" <kim@example.org>, bo@example.org");

  const auto reopened = compose::Message::draft(draft);
  EXPECT_EQ(reopened.to, "ana@example.org, elliot@example.org");
  EXPECT_EQ(reopened.cc, "kim@example.org, bo@example.org");
  EXPECT_THAT(reopened.people,
              ElementsAre(std::pair<std::string, std::string>{"ana@example.org", "Ana Müller"},
                          std::pair<std::string, std::string>{"elliot@example.org", "Elliot Hart"},
                          std::pair<std::string, std::string>{"kim@example.org", "Hart, Kim"}));
  EXPECT_EQ(compose::named_field(reopened.to, reopened.people), draft.to);
}

// The main window's shortcuts stand back for a moment after the window shows, so that letters
// typed for it do not run them. Keys typed on after the Cancel or Escape that puts it away were
// meant for it too: each one that comes within a typing pause of the last is held back, and the
// first after a pause acts. The keys' own times decide, however late they are handled.
TEST_F(ComposeWindow, KeysTypedOnAfterTheWindowIsPutAwayWaitForAPause) {
  app_->hold_keys_for_compose();
  open_shown(compose::Message::blank({}, std::chrono::system_clock::now()));
  using Road = app::App::KeyRoad;
  ASSERT_EQ(app_->keys_held_for_compose(), Road::held);
  fire("cancel", "press");
  // The window asks its editor for the last of the message once it is being put away.
  const auto flush = flush_asked();
  // A click is no key of the run.
  EXPECT_EQ(app_->keys_held_for_compose(), Road::acts);
  EXPECT_EQ(app_->keys_held_for_compose(4'294'967'000u), Road::after_put_away);
  EXPECT_TRUE(app_->tell_dropped_key());
  // The clock of key times wraps round; 500 ms on is still the same run, told of once.
  EXPECT_EQ(app_->keys_held_for_compose(204u), Road::after_put_away);
  EXPECT_FALSE(app_->tell_dropped_key());
  EXPECT_EQ(app_->keys_held_for_compose(800u), Road::after_put_away);
  EXPECT_EQ(app_->keys_held_for_compose(1'500u), Road::acts);
  EXPECT_EQ(app_->keys_held_for_compose(1'510u), Road::acts);
  post(posted("", "", flush));
  ASSERT_TRUE(eventually([&] { return closed(); }));
}

TEST_F(ComposeWindow, OnlyTheAnswerToThePendingFlushCompletesItAndLaterChangesRenewIt) {
  open_shown(written());
  fire("cancel", "press");
  const auto asked = flush_asked();
  post(posted("<p>stale</p>", "stale", asked + 1000));
  post(posted("<p>newer</p>", "newer"));
  ASSERT_TRUE(eventually([&] { return message() && message()->body_text == "newer"; }));
  EXPECT_EQ(json::write(body_value()),
            std::format(R"({{"flush":{},"html":"<p>newer</p>"}})", asked));
  EXPECT_FALSE(closed());

  post(posted("<p>last</p>", "last", asked));
  ASSERT_TRUE(eventually([&] { return closed(); }));
  EXPECT_EQ(drafts().at(0).body_html, "<p>last</p>");
}

// A scheme chosen while the window waits for its editor's last words leaves the request for them
// standing: the editor that answers it is not left waiting for a request it never saw.
TEST_F(ComposeWindow, ASchemeChosenWhileTheWindowIsBeingPutAwayLeavesItsFlushRequestStanding) {
  open_shown(written());
  ASSERT_TRUE(view());
  view()->follow_scheme();
  EXPECT_TRUE(body_value().as_object().contains("restyle")) << json::write(body_value());

  fire("cancel", "press");
  const auto asked = flush_asked();
  view()->follow_scheme();
  EXPECT_EQ(json::write(body_value()).find("restyle"), std::string::npos)
      << json::write(body_value());
  post(posted("<p>last words</p>", "last words", asked));
  ASSERT_TRUE(eventually([&] { return closed(); }));
  EXPECT_EQ(drafts().at(0).body_html, "<p>last words</p>");
}

TEST_F(ComposeWindow, AnEditorThatNeverAnswersHoldsTheCloseOnlyAFewSeconds) {
  auto held = written();
  held.body_html = "<p>held</p>";
  open_shown(held);
  fire("cancel", "press");
  flush_asked();
  // The desk's copy of the message sleeps on the same clock, and either wait may be the first to
  // start: time goes on past the limit until the wait on the editor has run out too.
  run(clock_->until_sleepers(1));
  ASSERT_TRUE(eventually([&] {
    clock_->advance(ComposeView::kFlushLimit);
    return closed();
  }));
  EXPECT_EQ(drafts().at(0).body_html, "<p>held</p>");
}

TEST_F(ComposeWindow, AFailedSaveKeepsTheMessageInTheWindowAndEveryCloseIsAnsweredAgain) {
  auto kept = written();
  // An attachment said to be in the store that is not there: the store refuses the draft.
  kept.attachments.push_back(
      {.id = "missing", .filename = "a.txt", .content_type = "text/plain", .size = 1});
  open_shown(kept);
  cancel_and_answer("<p>keep me</p>", "keep me");
  ASSERT_TRUE(eventually([&] { return flashes().size() == 1; }));
  EXPECT_THAT(flashes()[0], HasSubstr("error: "));
  ASSERT_TRUE(message());
  EXPECT_EQ(message()->body_html, "<p>keep me</p>");
  EXPECT_FALSE(closed());

  // The window's own close button asks again, and is answered again.
  ui_->notify_close_requested({"compose", generation_});
  post(posted("<p>keep me</p>", "keep me", flush_asked()));
  ASSERT_TRUE(eventually([&] { return flashes().size() == 2; }));
  EXPECT_TRUE(message());
  EXPECT_FALSE(closed());

  // Nor may a quit or a workspace switch go ahead.
  std::atomic<int> outcome = -1;
  runtime_
      .spawn([](std::shared_ptr<app::App> app, std::atomic<int>* out) -> async::Task<void> {
        *out = co_await put_away(app) ? 1 : 0;
      }(app_, &outcome))
      .detach();
  post(posted("<p>keep me</p>", "keep me", flush_asked()));
  ASSERT_TRUE(eventually([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(message());
}

TEST_F(ComposeWindow, AMessageLeftByAWindowThatNeverOpenedIsKeptBeforeTheNextOne) {
  app_->compose_message.set(written("waiting"));
  open(written("next"));
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0].id, "waiting");
  EXPECT_EQ(message()->id, "next");
}

TEST_F(ComposeWindow, AWaitingMessageTheStoreRefusesStaysAndTheNextOneIsSavedInstead) {
  auto refused = written("refused");
  refused.attachments.push_back(
      {.id = "missing", .filename = "a.txt", .content_type = "text/plain", .size = 1});
  app_->compose_message.set(refused);
  open(written("undone"));
  ASSERT_TRUE(message());
  EXPECT_EQ(message()->id, "refused");
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_THAT(flashes()[0], HasSubstr("error: "));
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0].id, "undone");
  EXPECT_EQ(drafts()[0].body_html, "<p>Tomorrow at ten.</p>");
}

TEST_F(ComposeWindow, AMessageOpenedWhileAFailedSaveWasOnItsWayTakesTheOtherPlace) {
  auto refused = written("refused");
  refused.attachments.push_back(
      {.id = "missing", .filename = "a.txt", .content_type = "text/plain", .size = 1});
  open_shown(refused);
  // Another message reaches the window while the refused save comes back.
  std::atomic<bool> arrived = false;
  main_->on_refresh = [&] {
    if (!arrived.exchange(true)) app_->compose_message.set(written("arrived"));
  };
  cancel_and_answer("<p>keep me</p>", "keep me");
  ASSERT_TRUE(eventually([&] { return drafts().size() == 1; }));
  EXPECT_EQ(drafts()[0].id, "arrived");
  ASSERT_TRUE(eventually([&] { return message() && message()->id == "refused"; }));
  EXPECT_EQ(message()->body_html, "<p>keep me</p>");
  EXPECT_FALSE(closed());
}

TEST_F(ComposeWindow, AMessageOpenedWhileTheLastOneWasSavedKeepsTheWindowUntilItIsPutAway) {
  open_shown(written("first"));
  // A reply opens in the window while the first message's save is on its way back.
  std::atomic<bool> arrived = false;
  main_->on_refresh = [&] {
    if (!arrived.exchange(true)) app_->compose_message.set(written("second"));
  };
  cancel_and_answer("<p>first</p>", "first");
  ASSERT_TRUE(eventually([&] { return arrived.load(); }));

  std::atomic<int> outcome = -1;
  runtime_
      .spawn([](std::shared_ptr<app::App> app, std::atomic<int>* out) -> async::Task<void> {
        *out = co_await put_away(app) ? 1 : 0;
      }(app_, &outcome))
      .detach();
  // The quit's finish starts only once the first one has ended, and finds the window still open.
  const auto asked = flush_asked();
  EXPECT_FALSE(closed());
  post(posted("<p>second</p>", "second", asked));
  ASSERT_TRUE(eventually([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_TRUE(closed());
  const auto kept = drafts();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_THAT((std::vector{kept[0].id, kept[1].id}),
              ::testing::UnorderedElementsAre("first", "second"));
}

TEST_F(ComposeWindow, AWindowThatOpensWhileTheMessageBeforeIsKeptShowsTheNewOne) {
  defer_views_ = true;
  open(written("first"));
  // The window of the first open appears while the second open keeps the first message.
  main_->on_refresh = [&] {
    if (!view()) open_deferred_view();
  };
  auto second = written("second");
  second.body_html = "<p>second</p>";
  open(second);
  ASSERT_TRUE(view());
  EXPECT_EQ(body_value().at("html"), "<p>second</p>");
  EXPECT_EQ(message()->id, "second");
  EXPECT_TRUE(flashes().empty());
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0].id, "first");
}

TEST_F(ComposeWindow, ReuseKeepsThePreviousMessageAndFocusesOnlyAShownWindow) {
  open_shown(written("first"));
  auto reply = written("second");
  reply.reply_to = "m1";
  open(reply);
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0].id, "first");
  EXPECT_EQ(message()->id, "second");
  EXPECT_EQ(input(input::window_title), R"("Reply")");
  EXPECT_EQ(host_calls().back(), "focus compose");
  EXPECT_EQ(body_value().at("html"), "<p>Tomorrow at ten.</p>");
}

// Two senders, Ann (in use) and Bo, each signing with the name, and a new message from Ann in a
// shown window; then Bo is picked, and the body's value holds the swap.
void ComposeWindow::pick_bo() {
  app_->identities.set({{.id = "1",
                         .account = "a",
                         .name = "Ann",
                         .email = "ann@example.com",
                         .is_default = true,
                         .signature = std::string("Ann")},
                        {.id = "2",
                         .account = "a",
                         .name = "Bo",
                         .email = "bo@example.com",
                         .is_default = false,
                         .signature = std::string("Bo")}});
  open_shown(compose::Message::blank(app_->identities.get(), std::chrono::system_clock::now()));
  fire("from-line", "press");
  ASSERT_TRUE(eventually([&] { return input(input::from_open) == "true"; }));
  fire("from-identity-row", "activate", std::nullopt, "bo@example.com");
  // The message changes first; the body field follows from the window's own task.
  ASSERT_TRUE(eventually([&] {
    const auto body = body_value();
    return message()->from == "bo@example.com" && body.is_object() &&
           json::write(body.at("html")).contains("Bo<");
  }));
}

TEST_F(ComposeWindow, PickingAnIdentitySwapsTheSignatureOnceAndIsNoEditAlone) {
  ASSERT_NO_FATAL_FAILURE(pick_bo());
  EXPECT_EQ(input(input::from_open), "false");
  EXPECT_EQ(message()->body_html, "<p></p><p>-- <br>Bo</p>");
  EXPECT_EQ(json::write(body_value().at("html")), R"("<p></p><p>-- <br>Bo</p>")");
  // The page swaps the blocks in its own content, which may hold keys not yet reported.
  const auto swap = body_value().at("signature");
  EXPECT_EQ(swap.at("old"), "<p>-- <br>Ann</p>");
  EXPECT_EQ(swap.at("new"), "<p>-- <br>Bo</p>");
  EXPECT_EQ(message()->opening.body_html, "<p></p><p>-- <br>Bo</p>");
  EXPECT_EQ(message()->contents(), message()->opening);
  EXPECT_EQ(input(input::from_label), R"("Bo <bo@example.com>")");
}

// A change message the page wrote before the swap reached it (the keys came faster than the
// window took its messages) leaves the swap the body's value, where the echo of that message would
// have replaced it before the page was given it, and the window's copy swapped. A close meanwhile
// asks for the content with the swap in the request; the answer that names the swap is kept.
TEST_F(ComposeWindow, AChangeMessageWrittenBeforeTheSwapKeepsTheSwapForThePage) {
  ASSERT_NO_FATAL_FAILURE(pick_bo());
  const auto number = body_value().at("signature").at("number");
  post(posted("<p>Hi</p><p>-- <br>Ann</p>", "Hi\n\n-- \nAnn"));
  fire("subject", "change", json::Value("Plans"));
  ASSERT_TRUE(eventually([&] { return message()->subject == "Plans"; }));
  ASSERT_TRUE(body_value().as_object().contains("signature")) << json::write(body_value());
  EXPECT_EQ(body_value().at("signature").at("number"), number);
  EXPECT_EQ(message()->body_html, "<p></p><p>-- <br>Bo</p>");

  fire("cancel", "press");
  const auto asked = flush_asked();
  EXPECT_EQ(body_value().at("signature").at("number"), number) << json::write(body_value());
  auto answer = posted("<p>Hi</p><p>-- <br>Bo</p>", "Hi\n\n-- \nBo", asked);
  answer.as_object()["swapped"] = number;
  post(answer);
  ASSERT_TRUE(eventually([&] { return closed(); }));
  ASSERT_EQ(drafts().size(), 1u);
  EXPECT_EQ(drafts()[0].body_html, "<p>Hi</p><p>-- <br>Bo</p>");
}

TEST_F(ComposeWindow, ChosenFilesAreAttachedInOrderAndUnreadableOrTooLargeOnesAreTold) {
  const auto first = dir_ / "one.txt";
  const auto big = dir_ / "big.bin";
  std::ofstream(first) << "hello";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kAttachmentLimit + 1);
  {
    std::lock_guard hold(windows_->mutex);
    json::Array paths{json::Value(first.string()), json::Value((dir_ / "gone.txt").string()),
                      json::Value(7), json::Value(big.string()), json::Value(first.string())};
    windows_->chosen.push_back(json::Value(std::move(paths)));
    windows_->chosen.push_back(json::Value("error: no chooser"));
  }
  open_shown(written());
  fire("attach-desk", "press");
  ASSERT_TRUE(eventually([&] { return message()->attachments.size() == 2; }));
  const auto added = message()->attachments;
  EXPECT_EQ(added[0].filename, "one.txt");
  EXPECT_EQ(added[0].content, "aGVsbG8=");
  EXPECT_EQ(added[0].size, 5u);
  EXPECT_EQ(added[0].content_type, "text/plain");
  EXPECT_EQ(added[0].id.size(), 22u);
  EXPECT_NE(added[0].id, added[1].id);
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_THAT(flashes()[0], HasSubstr("gone.txt: "));
  // The file over the limit is refused in the compose window itself, beside its files, not in
  // the main window behind it.
  EXPECT_EQ(input(input::refused_files), R"("big.bin is larger than 25 MB and was not attached")");

  fire("attachment-remove", "press", std::nullopt, added[0].id);
  ASSERT_TRUE(eventually([&] { return message()->attachments.size() == 1; }));
  EXPECT_NE(message()->contents(), message()->opening);

  fire("attach", "press");
  ASSERT_TRUE(eventually([&] { return flashes().size() == 2; }));
  EXPECT_EQ(flashes()[1], "error: error: no chooser");
}

// Pressed again while its chooser is open, Attach opens no second one; once that one has
// answered, the next press opens a chooser again.
TEST_F(ComposeWindow, AttachOpensOneChooserAtATime) {
  const auto file = dir_ / "one.txt";
  std::ofstream(file) << "hello";
  auto [answer, chooser] = async::oneshot::channel<bool>();
  const auto choosers = [&] {
    std::lock_guard hold(windows_->mutex);
    return std::ranges::count(windows_->commands, "dialog:open");
  };
  {
    std::lock_guard hold(windows_->mutex);
    windows_->chooser = std::move(chooser);
    windows_->chosen.push_back(json::Value(json::Array{json::Value(file.string())}));
  }
  open_shown(written());
  fire("attach-desk", "press");
  ASSERT_TRUE(eventually([&] { return choosers() == 1; }));
  fire("attach-desk", "press");
  fire("attach", "press");
  EXPECT_FALSE(eventually([&] { return choosers() > 1; }, 300ms));
  answer.send(true);
  ASSERT_TRUE(eventually([&] { return message()->attachments.size() == 1; }));
  fire("attach-desk", "press");
  EXPECT_TRUE(eventually([&] { return choosers() == 2; }));
}

// A message that takes the window's place while its chooser stands (Write in the main window)
// gets none of the files chosen for the one put away; the person is told.
TEST_F(ComposeWindow, FilesChosenForAMessagePutAwayJoinNoOther) {
  const auto file = dir_ / "one.txt";
  std::ofstream(file) << "hello";
  auto [answer, chooser] = async::oneshot::channel<bool>();
  {
    std::lock_guard hold(windows_->mutex);
    windows_->chooser = std::move(chooser);
    windows_->chosen.push_back(json::Value(json::Array{json::Value(file.string())}));
  }
  open_shown(written());
  fire("attach-desk", "press");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard hold(windows_->mutex);
    return std::ranges::count(windows_->commands, "dialog:open") == 1;
  }));
  open(written("1700000000001"));
  ASSERT_TRUE(eventually([&] { return message() && message()->id == "1700000000001"; }));
  answer.send(true);
  ASSERT_TRUE(eventually([&] { return !flashes().empty(); }));
  EXPECT_EQ(flashes().back(), "error: The files were chosen for a message that was put away");
  EXPECT_TRUE(message()->attachments.empty());
}

TEST_F(ComposeWindow, PastedFilesJoinTheAttachmentsUnlessTooLarge) {
  open_shown(written());
  json::Object small{{"id", "p1"},
                     {"filename", "dot.png"},
                     {"content_type", "image/png"},
                     {"size", 3},
                     {"content", "AAAA"}};
  // The page states the size of a file over the bound and leaves its content out.
  json::Object huge{{"id", "p2"},
                    {"filename", "huge.png"},
                    {"content_type", "image/png"},
                    {"size", kAttachmentLimit + 1}};
  json::Object understated{{"id", "p3"},
                           {"filename", "big.png"},
                           {"content_type", "image/png"},
                           {"size", 3},
                           {"content", std::string(kAttachmentLimit / 3 * 4 + 8, 'A')}};
  json::Object bare{
      {"id", "p4"}, {"filename", "bare.png"}, {"content_type", "image/png"}, {"size", 3}};
  auto change = posted("<p>x</p>", "x");
  change.as_object()["files"] = json::Array{json::Value(small), json::Value(huge),
                                            json::Value(understated), json::Value(bare)};
  post(change);
  ASSERT_TRUE(eventually([&] { return message()->attachments.size() == 1; }));
  EXPECT_EQ(message()->attachments[0].id, "p1");
  EXPECT_EQ(message()->body_html, "<p>x</p>");
  // Said in the compose window, beside its files, not in the main window behind it.
  EXPECT_TRUE(flashes().empty());
  // The window is drawn again after the files are taken.
  const std::string refused = R"("huge.png is larger than 25 MB and was not attached\n)"
                              R"(big.png is larger than 25 MB and was not attached")";
  EXPECT_TRUE(eventually([&] { return input(input::refused_files) == refused; }))
      << input(input::refused_files);

  // The next files offered to the message clear what was said.
  auto next = posted("<p>xy</p>", "xy");
  next.as_object()["files"] = json::Array{json::Value(small)};
  post(next);
  ASSERT_TRUE(eventually([&] { return input(input::refused_files) == R"("")"; }));
}

TEST_F(ComposeWindow, SendingWaitsInTheUndoWindowAndAnUndoReopensTheMessage) {
  auto unaddressed = written();
  unaddressed.to = "nobody";
  open_shown(unaddressed);
  fire("send", "press");
  clock_->advance(ComposeView::kFlushLimit);
  EXPECT_FALSE(eventually([&] { return !main_->undos.empty(); }, 100ms));

  fire("to", "change", json::Value("ada@example.com"));
  fire("send", "press");
  post(posted("<p>Go</p>", "Go", flush_asked()));
  ASSERT_TRUE(handed_over_and_closed());
  EXPECT_FALSE(message());
  EXPECT_EQ(app_->queued_sends.get(), (Sends{1, 0}));
  auto undo = main_->undos[0];
  EXPECT_EQ(undo.text, "Message queued");
  EXPECT_EQ(undo.glyph, "send");

  run(undo.then(false));
  ASSERT_TRUE(message());
  EXPECT_EQ(message()->body_html, "<p>Go</p>");
  EXPECT_EQ(message()->to, "ada@example.com");
  EXPECT_EQ(app_->queued_sends.get(), (Sends{0, 0}));
  EXPECT_TRUE(drafts().empty());
}

TEST_F(ComposeWindow, AMessageOpenedWhileTheLastOneWasHandedOverKeepsTheWindowForIt) {
  open_shown(written("sent"));
  // A reply opens in the window while the message sent goes to the undo window.
  main_->on_undo = [&] { app_->compose_message.set(written("arrived")); };
  fire("send", "press");
  post(posted("<p>Go</p>", "Go", flush_asked()));
  cancel_and_answer("<p>Later</p>", "Later");
  ASSERT_TRUE(eventually([&] { return closed(); }));
  const auto kept = drafts();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, "arrived");
  EXPECT_EQ(kept[0].body_html, "<p>Later</p>");
  std::lock_guard hold(main_->mutex);
  ASSERT_EQ(main_->undos.size(), 1u);
}

TEST_F(ComposeWindow, AFailedSendIsToldAndTheMessageComesBack) {
  open_shown(written());
  fire("send", "press");
  post(posted("<p>Go</p>", "Go", flush_asked()));
  ASSERT_TRUE(handed_over_and_closed());
  // This workspace has no account to send through.
  run(main_->undos[0].then(true));
  ASSERT_EQ(flashes().size(), 1u);
  EXPECT_THAT(flashes()[0], HasSubstr("error: "));
  EXPECT_EQ(app_->queued_sends.get(), (Sends{0, 0}));
  ASSERT_TRUE(message());
  EXPECT_EQ(message()->body_text, "Go");
}

// A send taken back while it waits, as its draft is deleted, gives its message with the words
// written last to the one taking it, and the end of its undo time sends nothing.
TEST_F(ComposeWindow, ASendTakenBackInItsUndoTimeGivesItsMessageAndSendsNothing) {
  open_shown(written("waiting"));
  fire("send", "press");
  post(posted("<p>Go on</p>", "Go on", flush_asked()));
  ASSERT_TRUE(handed_over_and_closed());
  EXPECT_FALSE(withdraw_send(*app_, "other"));
  auto taken = withdraw_send(*app_, "waiting");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->message.body_html, "<p>Go on</p>");
  EXPECT_FALSE(withdraw_send(*app_, "waiting"));
  run(main_->undos[0].then(true));
  EXPECT_TRUE(flashes().empty());
  EXPECT_EQ(app_->queued_sends.get(), (Sends{0, 0}));
  EXPECT_FALSE(message());
}

TEST_F(ComposeWindow, ADraftDeletedElsewhereClosesTheWindowOnlyWhenItShowsIt) {
  open_shown(written("shown"));
  EXPECT_FALSE(discard_draft(*app_, "other"));
  EXPECT_FALSE(closed());
  auto taken = discard_draft(*app_, "shown");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->subject, "Plans");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(drafts().empty());
}

// An undo of the deletion opens the message again at once, while the closed window's view may not
// yet be gone: the message gets a new window, which shows it.
TEST_F(ComposeWindow, ADeletedDraftOpenedAgainAtOnceGetsAWindowOfItsOwn) {
  open_shown(written("shown"));
  const auto leaving = view();
  auto taken = discard_draft(*app_, "shown");
  ASSERT_TRUE(taken && closed());
  run(compose_view::open(app_, *std::move(taken)));
  EXPECT_EQ(std::ranges::count(host_calls(), "create compose visible=false theme=system"), 2);
  ASSERT_TRUE(eventually([&] { return view() && view() != leaving; }));
  post(posted("<p>Tomorrow at ten.</p>", ""));
  EXPECT_TRUE(eventually([&] { return shows() == 2; }));
  ASSERT_TRUE(message());
  EXPECT_EQ(message()->subject, "Plans");
}

TEST_F(ComposeWindow, AQuitSavesTheOpenMessageFirst) {
  open_shown(written("leaving"));
  std::atomic<int> outcome = -1;
  runtime_
      .spawn([](std::atomic<int>* out) -> async::Task<void> {
        *out = co_await quitting::finish_windows() ? 1 : 0;
      }(&outcome))
      .detach();
  post(posted("<p>Bye</p>", "Bye", flush_asked()));
  ASSERT_TRUE(eventually([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(drafts().at(0).body_html, "<p>Bye</p>");
  EXPECT_TRUE(closed());
  EXPECT_TRUE(run(put_away(app_)));
}

}  // namespace
}  // namespace zarno::compose_view::testing
