// Writing, keeping and sending mail in the real program, with real keys and the real editor page,
// against the demo service; what the keys did is read back from the service.

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/tests/support/temp_dir.hpp"
#include "server/src/normalize/normalize.hpp"
#include "server/tests/providers/support/servers.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/link_proxy.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// How long a deferred change waits before it is carried out, and a little more.
constexpr auto kUndoTime = 8s;
constexpr auto kUndoWait = 9s;

std::vector<json::Object> rows(Desktop& desktop, std::string_view view) {
  std::vector<json::Object> out;
  const auto value = desktop.get(std::format("/workflow/views/{}", view));
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) out.push_back(row.as_object());
  }
  return out;
}

std::vector<json::Object> drafts(Desktop& desktop) {
  std::vector<json::Object> out;
  const auto value = desktop.get("/drafts");
  if (const auto* list = value.if_array()) {
    for (const auto& draft : *list) out.push_back(draft.as_object());
  }
  return out;
}

// The subject of a reply to the subject.
std::string re(std::string_view subject) {
  return subject.starts_with("Re: ") ? std::string(subject) : "Re: " + std::string(subject);
}

// The sent messages whose snippet holds the text.
std::size_t sent_with(Desktop& desktop, std::string_view text) {
  std::size_t count = 0;
  for (const auto& row : rows(desktop, "sent")) {
    if (row.at("snippet").as_string().find(text) != std::string_view::npos) ++count;
  }
  return count;
}

// The messages of the thread whose text holds the text.
std::size_t in_thread(Desktop& desktop, std::string_view message_id, std::string_view text) {
  std::size_t count = 0;
  const auto thread = desktop.get(std::format("/threads/{}", message_id));
  if (const auto* found = thread.if_object(); found != nullptr && found->contains("messages")) {
    for (const auto& message : found->at("messages").as_array()) {
      const auto* body = message.as_object().if_contains("body_text");
      if (body != nullptr && body->is_string() &&
          body->as_string().find(text) != std::string_view::npos) {
        ++count;
      }
    }
  }
  return count;
}

// The first line of the latest message of the thread, as the service has it; empty when there is
// none.
std::string latest_line(Desktop& desktop, std::string_view message_id) {
  const auto thread = desktop.get(std::format("/threads/{}", message_id));
  const auto* found = thread.if_object();
  if (found == nullptr || !found->contains("messages")) return {};
  const auto& messages = found->at("messages").as_array();
  if (messages.empty()) return {};
  const auto* body = messages.back().as_object().if_contains("body_text");
  if (body == nullptr || !body->is_string()) return {};
  const std::string_view text = body->as_string();
  return std::string(text.substr(0, text.find('\n')));
}

// Where the tests keep the compose window's pictures: the folder of RAVU_TEST_SCREENSHOTS, if any.
std::optional<std::filesystem::path> shots() {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) return std::nullopt;
  return std::filesystem::path(folder);
}

void keep_picture(Desktop& desktop, std::string_view name, std::string_view title) {
  if (auto folder = shots()) {
    EXPECT_TRUE(desktop.screenshot(*folder / std::format("{}.png", name), title)) << name;
  }
}

// The sent messages with the subject.
std::size_t sent_titled(Desktop& desktop, std::string_view subject) {
  return std::ranges::count_if(rows(desktop, "sent"), [&](const json::Object& row) {
    return row.at("subject").as_string() == subject;
  });
}

// Waits up to a minute for the one sent message with the subject; the service's record of it, or
// null with a test failure.
json::Value sent_message(Desktop& desktop, std::string_view subject) {
  if (!Desktop::wait_for([&] { return sent_titled(desktop, subject) == 1; }, 60s)) {
    ADD_FAILURE() << "no message titled " << subject << " was sent: " << desktop.errors();
    return json::Value(nullptr);
  }
  std::string id;
  for (const auto& row : rows(desktop, "sent")) {
    if (row.at("subject").as_string() == subject) id = row.at("message_id").as_string();
  }
  return desktop.get(std::format("/messages/{}", id));
}

// Waits for the window and gives it the keyboard, which a loaded desktop may not yet have done.
bool focused(Desktop& desktop, std::string_view title) {
  const auto id = desktop.window(title);
  return !id.empty() && desktop.run({"xdotool", "windowfocus", "--sync", id}) == 0;
}

// How long a person takes to see a compose window go: the main window's keys typed sooner, in
// the same run as the key that put it away, act on no mail.
constexpr auto kSeenGone = 700ms;

// Opens a new message with c, its window given the keyboard, with the caret in To. The c waits
// for the main window to have the keyboard: on a loaded desktop it may not have it yet, at the
// start or after a compose window has gone, and a key sent before then is lost; and it comes a
// pause after a compose window put away just before.
void new_message(Desktop& desktop) {
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  std::this_thread::sleep_for(kSeenGone);
  desktop.keys("c");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
}

// Lists the drafts with g d, waits for the draft's row (one stored since the start comes with the
// next refresh), opens the first again with Enter and has the caret in its body, after the words
// written before: a draft with its To starts there, one without starts in To, four controls ahead.
// The g waits for the compose window just put away to have gone from the screen, and then for the
// main window to have the keyboard, as the c of a new message does: the draft is stored before its
// window goes, and while it stands it may take the keyboard back from the main window. The desktop
// needs its session bus, where the rows are read.
void reopen_draft(Desktop& desktop, std::string_view subject, bool addressed = true) {
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return desktop.window("^(New message|Reply|Forward)$", 0s).empty(); }, 30s))
      << desktop.errors();
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  std::this_thread::sleep_for(kSeenGone);
  desktop.keys("g d");
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).find(subject) != std::string::npos; }, 30s))
      << "the keys are on " << focused(desktop) << "\n"
      << desktop.errors() << shown_texts(desktop);
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  if (!addressed) desktop.keys("Tab Tab Tab Tab");
}

// Opens a reply to the first inbox row with r and writes the text: a reply has its To filled, so
// the caret starts in the first paragraph of its body.
void reply_with(Desktop& desktop, std::string_view text) {
  desktop.keys("r");
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  desktop.type(text);
}

// Opens a new message and writes its recipient, subject and body: To has the focus, the
// subject is three controls on (past Cc/Bcc and From) and the body one more.
void write_new(Desktop& desktop, std::string_view to, std::string_view subject,
               std::string_view body) {
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type(to);
  desktop.keys("Tab Tab Tab");
  desktop.type(subject);
  desktop.keys("Tab");
  desktop.type(body);
}

// Writes a new message to Ada under `subject` and keeps it in Drafts with Escape.
void keep_draft(Desktop& desktop, std::string_view subject) {
  write_new(desktop, "ada@example.com", subject, "First words");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
}

// Opens the draft under `subject` from Drafts, adds `more` to its body and sends it: it then waits
// out its undo time, its window gone.
void send_reopened_draft(Desktop& desktop, std::string_view subject, std::string_view more) {
  ASSERT_NO_FATAL_FAILURE(reopen_draft(desktop, subject));
  desktop.type(more);
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
}

// Opens a new message and writes only its subject, three controls on from To.
void write_subject(Desktop& desktop, std::string_view subject) {
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.keys("Tab Tab Tab");
  desktop.type(subject);
}

TEST(ComposeRoad, AReplyIsKeptAsOneDraftReopenedAndSentOnceWithEveryKey) {
  // The window manager gives the main window the keys back when the compose window closes; the
  // session bus shows what the To field reads.
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = rows(desktop, "inbox");
  ASSERT_FALSE(inbox.empty());
  const auto& first = inbox.front();
  ASSERT_TRUE(drafts(desktop).empty());

  reply_with(desktop, "Thanks Elliot");
  keep_picture(desktop, "program-reply-typed", "^Reply$");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return !drafts(desktop).empty(); })) << desktop.errors();
  std::this_thread::sleep_for(1s);
  const auto kept = drafts(desktop);
  ASSERT_EQ(kept.size(), 1u);
  const auto& draft = kept.front();
  // The reply's person keeps the name the message came with.
  EXPECT_TRUE(std::string_view(draft.at("to").as_string())
                  .ends_with(" <" + std::string(first.at("from").as_string()) + ">"))
      << draft.at("to").as_string();
  EXPECT_EQ(draft.at("subject").as_string(), re(first.at("subject").as_string()));
  EXPECT_EQ(draft.at("reply_to").as_string(), first.at("message_id").as_string());
  const std::string html(draft.at("body_html").as_string());
  EXPECT_TRUE(html.starts_with("<p>Thanks Elliot</p><blockquote><p>")) << html;
  const std::string text(draft.at("body_text").as_string());
  EXPECT_TRUE(text.starts_with("Thanks Elliot\n\n> ")) << text;

  // g d lists the drafts, and Enter opens the one there again with its text and its person's
  // name in To. Keys typed at once go on after the words written before, ahead of the quotation,
  // and Ctrl+Enter right after the last one sends it with them.
  desktop.keys("g d");
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(desktop.running()) << desktop.errors();
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  desktop.type(" So.");
  keep_picture(desktop, "program-reply-reopened", "^Reply$");
  EXPECT_TRUE(shown_texts(desktop, "Reply").contains("Elliot Hart"))
      << shown_texts(desktop, "Reply");
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  std::this_thread::sleep_for(1s);
  keep_picture(desktop, "program-message-queued", "^Zarno$");
  // Undo, on the notice "Message queued" at the foot of the main window (at its first size), opens
  // it again; sent
  // once more, it is sent once.
  const auto main = desktop.window();
  ASSERT_FALSE(main.empty());
  desktop.run({"xdotool", "mousemove", "--window", main, "525", "593", "click", "1"});
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  desktop.keys("ctrl+Return");
  const auto id = first.at("message_id").as_string();
  EXPECT_TRUE(
      Desktop::wait_for([&] { return in_thread(desktop, id, "Thanks Elliot So.") == 1; }, 30s))
      << json::write(desktop.get("/drafts")) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(in_thread(desktop, id, "Thanks Elliot"), 1u);
  EXPECT_EQ(sent_with(desktop, "Thanks Elliot So."), 1u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Undo of a send brings the message back with the caret where it was in the body, so that what is
// typed next goes on there and not at the start.
TEST(ComposeRoad, UndoOfASendPutsTheCaretBackWhereItWas) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Lunch", "Meet at noon");
  desktop.keys("Home Right Right Right Right Right ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  // Undo, pressed on the notice as a screen reader presses it.
  accessible_tree(desktop, {"Undo"});
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }, 10s))
      << focused(desktop);
  desktop.type("soon ");
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto body = focused_object(desktop);
    return body && body->text == "Meet soon at noon";
  })) << "the body reads "
      << (focused_object(desktop) ? focused_object(desktop)->text : "nothing");
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A draft handed over for sending is, inside its undo time, no longer one to open from Drafts:
// Enter on its row, where the keys stayed, undoes the send and brings back the message with the
// words written last, so that it goes out once, and with them.
TEST(ComposeRoad, EnterOnADraftWhoseSendWaitsBringsBackTheQueuedMessage) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(keep_draft(desktop, "Twice over"));
  ASSERT_NO_FATAL_FAILURE(send_reopened_draft(desktop, "Twice over", " and more"));
  std::this_thread::sleep_for(1s);
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }, 10s))
      << focused(desktop);
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto body = focused_object(desktop);
    return body && body->text == "First words and more";
  })) << (focused_object(desktop) ? focused_object(desktop)->text : "nothing");
  desktop.keys("ctrl+Return");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return sent_with(desktop, "First words and more") == 1; }, 30s))
      << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(sent_with(desktop, "First words"), 1u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A draft whose send waits out its undo time, deleted from Drafts, does not go: the delete takes
// the send back first. Its Undo brings the message back with the words written last, still
// unsent; deleted again and left, it is gone, and nothing was sent.
TEST(ComposeRoad, DeletingADraftWhoseSendWaitsSendsNothing) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(keep_draft(desktop, "Kept back"));
  const auto send_and_delete = [&](std::string_view more) {
    ASSERT_NO_FATAL_FAILURE(send_reopened_draft(desktop, "Kept back", more));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shows_after(
        desktop, [&] { desktop.keys("d"); }, "Draft deleted"))
        << shown_texts(desktop);
  };
  ASSERT_NO_FATAL_FAILURE(send_and_delete(" and more"));
  accessible_tree(desktop, {"Undo"});
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }, 10s))
      << focused(desktop);
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto body = focused_object(desktop);
    return body && body->text == "First words and more";
  })) << (focused_object(desktop) ? focused_object(desktop)->text : "nothing");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    return kept.size() == 1 && kept.front().at("body_text").as_string() == "First words and more";
  })) << json::write(desktop.get("/drafts"))
      << desktop.errors();
  EXPECT_EQ(sent_titled(desktop, "Kept back"), 0u);

  ASSERT_NO_FATAL_FAILURE(send_and_delete(" again"));
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }))
      << json::write(desktop.get("/drafts"));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(sent_titled(desktop, "Kept back"), 0u) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Deleting drafts as a selection takes back the send waiting for one of them too: none is sent.
TEST(ComposeRoad, DeletingSelectedDraftsWhoseSendWaitsSendsNone) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(keep_draft(desktop, "Kept back too"));
  ASSERT_NO_FATAL_FAILURE(send_reopened_draft(desktop, "Kept back too", " and more"));
  std::this_thread::sleep_for(1500ms);
  desktop.keys("space d");
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }))
      << json::write(desktop.get("/drafts")) << desktop.errors();
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_EQ(sent_titled(desktop, "Kept back too"), 0u) << desktop.errors();
  EXPECT_TRUE(drafts(desktop).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A key dropped as the sending Ctrl+Enter closes the message takes nothing of the notice of its
// send: "Message queued" still shows with its Undo, and that Undo brings the message back.
TEST(ComposeRoad, AKeyDroppedAfterTheSendingCtrlEnterLeavesTheQueuedNoticeWithItsUndo) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Noticed", "Still queued");
  // The notice is heard as it shows, and one Tab then takes the keys to its Undo, where they
  // hold the send for as long as they stay: the walks of the window below may outlast its undo
  // time on a busy machine.
  ASSERT_TRUE(shows_after(
      desktop, [&] { desktop.keys("ctrl+Return d", 100ms); }, "Message queued"))
      << shown_texts(desktop);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("Tab");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Undo"; }))
      << focused(desktop);
  std::this_thread::sleep_for(1500ms);
  // The notice that the Undo stands beside still says what it undoes, and the Undo is there.
  const auto shown = shown_texts(desktop);
  EXPECT_TRUE(shown.contains("Message queued\nUndo\n")) << shown;
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_EQ(sent_titled(desktop, "Noticed"), 0u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Online, the message queued on the device reaches the service after its undo time, and the
// notice says so: "Sent", not "Message queued" a second time.
TEST(ComposeRoad, OnlineTheNoticeSaysSentOnceTheMessageHasGone) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Gone", "On its way");
  // Each notice is heard as it shows: under load one walk of the windows can outlast it.
  EXPECT_TRUE(shows_in_turn_after(desktop, [&] { desktop.keys("ctrl+Return"); },
                                  {"Message queued", "Sent"}))
      << shown_texts(desktop);
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  EXPECT_EQ(sent_titled(desktop, "Gone"), 1u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Offline, the message is told as queued in its undo time, and then counts among the changes that
// wait for the service, once.
TEST(ComposeRoad, AMessageSentWhileTheServiceIsDownIsDeliveredOnceAfterARestart) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_FALSE(rows(desktop, "inbox").empty());
  desktop.stop_service();
  auto says_waiting = [&] {
    return shown_texts(desktop).find("1 change waiting") != std::string::npos;
  };

  write_new(desktop, "elliot@hartwoodworks.example", "Sent offline", "Written with no service.");
  keep_picture(desktop, "program-new-offline", "^New message$");
  // The notice is heard as it shows: under load one walk of the windows can outlast it.
  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("ctrl+Return"); }, "Message queued"))
      << shown_texts(desktop);
  // The undo window ends, and the message waits on the device for the service.
  EXPECT_TRUE(Desktop::wait_for(says_waiting, 20s)) << shown_texts(desktop);
  keep_picture(desktop, "program-sent-offline", "^Zarno$");
  // Quitting does not wait for the service to take the message: the device keeps it.
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }

  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return sent_titled(desktop, "Sent offline") == 1; }, 60s))
      << desktop.errors();
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(sent_titled(desktop, "Sent offline"), 1u);
  EXPECT_TRUE(drafts(desktop).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Ending the program as a log-out or a shutdown does loses nothing that was written: the message
// still in its undo time is sent, and the one being written in the compose window is kept as a
// draft, before the program leaves cleanly.
TEST(ComposeRoad, EndedByASignalTheProgramSendsTheQueuedMessageAndKeepsTheOpenOneAsADraft) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Desktop desktop({.window_manager = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    write_new(desktop, "ivy@example.com", "Queued at the end", "Sent in its undo time.");
    desktop.keys("ctrl+Return");
    // The undo time runs on the program's clock from a little after this, so a signal before
    // `in_undo_time` ends finds the message still waiting there.
    const auto in_undo_time = std::chrono::steady_clock::now() + kUndoTime;
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 0s).empty(); }));
    write_subject(desktop, "Written at the end");
    ASSERT_TRUE(drafts(desktop).empty());
    // On a loaded desktop the second compose window may take longer to open than the undo time
    // lasts: the message has then gone by itself, and only the rest can be seen.
    if (std::chrono::steady_clock::now() < in_undo_time) {
      ASSERT_EQ(sent_titled(desktop, "Queued at the end"), 0u);
    } else {
      std::cerr << "the undo time ended before the signal; its road out is not seen this time\n";
    }

    const int status = desktop.kill(signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << desktop.errors();
    EXPECT_NE(desktop.errors().find("clean shutdown"), std::string::npos) << desktop.errors();
    EXPECT_EQ(sent_titled(desktop, "Queued at the end"), 1u);
    const auto kept = drafts(desktop);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().at("subject").as_string(), "Written at the end");
  }
}

// Closing the main window sets it aside, and the compose window that belongs to it with it: the
// message being written is kept as a draft first, and the window asks no relaunch to give it back.
TEST(ComposeRoad, ClosingTheMainWindowKeepsTheMessageBeingWrittenAsADraft) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_subject(desktop, "Main closed under me");
  ASSERT_TRUE(desktop.focus("^Zarno$"));
  desktop.keys("alt+F4");
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  ASSERT_EQ(drafts(desktop).size(), 1u);
  EXPECT_EQ(drafts(desktop).front().at("subject").as_string(), "Main closed under me");
  EXPECT_TRUE(desktop.running());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The desktop keeps its own copy of the mail: a reply to a message read before opens from it while
// the service is away, and its draft reaches the service when the service is back.
TEST(ComposeRoad, AReplyOpensFromTheLocalCopyWhileTheServiceIsDown) {
  // The session bus shows what the reader draws.
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = rows(desktop, "inbox");
  ASSERT_FALSE(inbox.empty());
  const auto& first = inbox.front();
  // Read once, the thread's bodies are on the device: the reader draws the latest once it has
  // come, however long the service takes to give it, and the device keeps them while the program
  // goes quiet.
  const auto latest = latest_line(desktop, first.at("message_id").as_string());
  ASSERT_FALSE(latest.empty());
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(latest); }, 60s))
      << latest << "\n"
      << shown_texts(desktop);
  desktop.settle();
  desktop.stop_service();
  reply_with(desktop, "Offline thanks");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 60s))
      << desktop.errors();
  const auto kept = drafts(desktop).front();
  // The reader answers the thread's latest message.
  EXPECT_FALSE(kept.at("reply_to").as_string().empty());
  EXPECT_EQ(kept.at("subject").as_string(), re(first.at("subject").as_string()));
  EXPECT_TRUE(kept.at("body_text").as_string().starts_with("Offline thanks\n\n> "))
      << kept.at("body_text").as_string();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A stored draft is given to the editor page as it is; a script in it would post to the window
// and change the draft on Escape. It runs nothing: the draft stays as stored, byte for byte.
TEST(ComposeRoad, ADraftHoldingAScriptRunsNothingAndStaysAsStored) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const std::string body =
      R"js(<p>Hello</p><img src="x" onerror="window.ravuWeb.post(JSON.stringify({html:'<p>ran</p>',text:'ran'}))">)js";
  json::Object draft{{"from", "sam@rivera.test"},
                     {"to", "ada@example.com"},
                     {"subject", "Careful"},
                     {"body_html", body},
                     {"body_text", "Hello"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  desktop.keys("g d");
  // The draft was stored after the start: Enter waits until its row has come to the list.
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).find("Careful") != std::string::npos; }, 30s))
      << shown_texts(desktop);
  desktop.keys("Return");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  std::this_thread::sleep_for(2s);
  keep_picture(desktop, "program-draft-script", "^New message$");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  std::this_thread::sleep_for(2s);
  const auto kept = drafts(desktop);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].at("body_html").as_string(), body);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The message ids of the rows.
std::vector<std::string> ids(const std::vector<json::Object>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.emplace_back(row.at("message_id").as_string());
  return out;
}

std::size_t found(Desktop& desktop, std::string_view query) {
  const auto value = desktop.get(std::format("/search?q={}", query));
  const auto* object = value.if_object();
  const auto* rows = object != nullptr ? object->if_contains("rows") : nullptr;
  return rows != nullptr && rows->is_array() ? rows->get_array().size() : 0;
}

// What is typed at once after c, while the compose window is still on its way, is the new
// message's: the keys wait for the window and go to its To field, Tab goes on from there as it
// does in the window, and none of them fires a key of the list. "r" opens no reply in place of the
// new message, "l" moves nothing to Later, "a" and "d" screen no sender, and no row leaves the
// Inbox. The first time the program is held still while the keys are typed, so that all of them
// are waiting when the window comes, as on a busy machine; the second time they come at 20 ms a
// key as the window opens.
TEST(ComposeRoad, KeysTypedWhileTheComposeWindowOpensGoToItsFields) {
  Desktop desktop({.window_manager = true});
  const auto inbox = ids(rows(desktop, "inbox"));
  const auto requests = ids(rows(desktop, "requests"));
  const auto later = found(desktop, "state:later");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  for (const auto* subject : {"Held still", "Typed fast"}) {
    const bool still = subject == std::string_view("Held still");
    if (still) desktop.signal(SIGSTOP);
    desktop.keys("c", 20ms);
    desktop.run({"xdotool", "type", "--delay", "20", "lara.dell@example.org"});
    desktop.keys("Tab Tab Tab", 20ms);
    desktop.run({"xdotool", "type", "--delay", "20", subject});
    if (still) desktop.signal(SIGCONT);
    ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
    std::this_thread::sleep_for(2s);
    keep_picture(desktop, still ? "program-keys-held" : "program-keys-fast", "^New message$");
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  }
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 2; })) << desktop.errors();
  for (const auto& draft : drafts(desktop)) {
    const auto* to = draft.if_contains("to");
    EXPECT_TRUE(to != nullptr && to->is_string() && to->as_string() == "lara.dell@example.org")
        << json::write(json::Value(draft));
    const auto subject = draft.at("subject").as_string();
    EXPECT_TRUE(subject == "Held still" || subject == "Typed fast") << subject;
  }
  // Past the undo time that a key of the list would have started.
  std::this_thread::sleep_for(8s);
  EXPECT_TRUE(desktop.window("^Reply$", 1s).empty());
  EXPECT_EQ(ids(rows(desktop, "inbox")), inbox);
  EXPECT_EQ(ids(rows(desktop, "requests")), requests);
  EXPECT_EQ(found(desktop, "state:later"), later);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Opens a new message, types the address in To, then the keys fast and the text at the delay (in
// milliseconds), the program held still meanwhile when `still`, and puts the message away with
// Escape.
void write_after_to(Desktop& desktop, std::string_view to, std::string_view keys,
                    std::string_view text, bool still, const char* delay) {
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type(to);
  if (still) desktop.signal(SIGSTOP);
  desktop.keys(keys, 20ms);
  desktop.run({"xdotool", "type", "--delay", delay, std::string(text)});
  if (still) desktop.signal(SIGCONT);
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
}

// Cc/Bcc, pressed from the keyboard after To, shows the two fields and puts the caret in Cc: what
// is typed at once is the Cc, and To keeps only its own address. The first time the program is
// held still while the keys come, so that the letters after the press are all waiting before the
// fields show, as on a busy machine; the second time they come as a person types them.
TEST(ComposeRoad, CcBccPressedFromTheKeyboardGoesOnIntoCc) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  for (const bool still : {true, false}) {
    ASSERT_NO_FATAL_FAILURE(
        write_after_to(desktop, "ann@example.org", "Tab space", "bo@example.org", still, "20"));
  }
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 2; })) << desktop.errors();
  for (const auto& kept : drafts(desktop)) {
    EXPECT_EQ(kept.at("to").as_string(), "ann@example.org");
    ASSERT_TRUE(kept.contains("cc")) << json::write(json::Value(kept));
    EXPECT_EQ(kept.at("cc").as_string(), "bo@example.org");
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Words typed at once after Tab from To, which stops on Cc/Bcc, are the subject, every letter of
// them: the first letter goes on past the link and the From row into the subject, and the space
// after it presses nothing. Typed fast while the program is held still, fast as it runs, and at a
// person's pace.
TEST(ComposeRoad, WordsTypedAfterTabFromToGoOnIntoTheSubject) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  struct Pace {
    bool still;
    const char* delay;
  };
  for (const auto [still, delay] : {Pace{true, "20"}, Pace{false, "20"}, Pace{false, "200"}}) {
    ASSERT_NO_FATAL_FAILURE(
        write_after_to(desktop, "ann@example.org", "Tab", "Hello there", still, delay));
  }
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 3; })) << desktop.errors();
  for (const auto& kept : drafts(desktop)) {
    EXPECT_EQ(kept.at("to").as_string(), "ann@example.org");
    EXPECT_EQ(kept.at("subject").as_string(), "Hello there") << json::write(json::Value(kept));
    const auto* cc = kept.if_contains("cc");
    EXPECT_TRUE(cc == nullptr || !cc->is_string() || cc->as_string().empty())
        << json::write(json::Value(kept));
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Letters typed on Cc/Bcc, come back to with Shift+Tab once the subject is written, do not join
// the subject out of sight: the button keeps the keyboard and the subject stays as it was.
TEST(ComposeRoad, LettersTypedOnCcBccLeaveAWrittenSubjectAlone) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ann@example.org");
  desktop.keys("Tab Tab Tab");
  desktop.type("Plans");
  desktop.keys("shift+Tab shift+Tab");
  const auto on_cc_bcc = [&] { return focused(desktop).starts_with("button: Cc/Bcc"); };
  ASSERT_TRUE(Desktop::wait_for(on_cc_bcc, 5s)) << focused(desktop);
  desktop.type("xyz");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(on_cc_bcc()) << focused(desktop);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("to").as_string(), "ann@example.org");
  EXPECT_EQ(kept.at("subject").as_string(), "Plans") << json::write(json::Value(kept));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Words typed on the From row by mistake stay there: its spaces open and close the list of
// senders, and each time the list closes, by a pick or by Escape, the keyboard is back on the row,
// so no later space presses Cc/Bcc and no word lands in an opened Cc. Enter after Escape opens the
// list again.
TEST(ComposeRoad, WordsTypedOnTheFromRowGoIntoNoOtherField) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  desktop.keys("Tab Tab");
  desktop.run({"xdotool", "type", "--delay", "30", "Plans for Friday Alpha bravo"});
  std::this_thread::sleep_for(1s);
  const auto on_from = [&] { return focused(desktop).starts_with("button: From "); };
  EXPECT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Return Escape");
  EXPECT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return !on_from(); }, 5s)) << "the list did not open";
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("to").as_string(), "ada@example.com");
  const auto* cc = kept.if_contains("cc");
  EXPECT_TRUE(cc == nullptr || !cc->is_string() || cc->as_string().empty())
      << json::write(json::Value(kept));
  EXPECT_EQ(kept.at("subject").as_string(), "");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Shift+Tab out of a To that holds a recipient goes back to the recipient's remove button, and the
// window goes on taking keys: Tab returns to To, where a second address is typed, and the subject
// after it; the draft keeps them all, and the program still ends when asked.
TEST(ComposeRoad, ShiftTabOutOfAFilledToLeavesTheWindowTakingKeys) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ann@example.org");
  desktop.keys("Return shift+Tab Tab");
  desktop.type("bo@example.org");
  desktop.keys("Tab Tab Tab");
  desktop.type("Still here");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 20s))
      << desktop.errors().substr(0, 2000);
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("to").as_string(), "ann@example.org, bo@example.org");
  EXPECT_EQ(kept.at("subject").as_string(), "Still here");
  EXPECT_EQ(desktop.errors().find("GTK_IS_WIDGET"), std::string::npos);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors().substr(0, 2000);
}

// Stores the draft under the id and lists the drafts with g d until its row shows. The desktop
// needs its session bus, where the rows are read.
void list_stored_draft(Desktop& desktop, const json::Object& draft, std::string_view id) {
  ASSERT_EQ(
      desktop.request("PUT", std::format("/drafts/{}", id), json::write(json::Value(draft))).status,
      200);
  // Keys sent before the main window has the keyboard are lost on a loaded desktop.
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("g d");
  const auto subject = draft.at("subject").as_string();
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).find(subject) != std::string::npos; }, 30s))
      << shown_texts(desktop);
}

// Stores a draft to "Soon" with the recipients given, opens it again from Drafts with Enter and
// types the text at once, at a person's pace; then puts the window away with Escape.
void type_into_reopened(Desktop& desktop, std::string_view to, std::string_view text) {
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(desktop,
                                            {{"from", "sam@rivera.test"},
                                             {"to", to},
                                             {"subject", "Halfway"},
                                             {"body_html", "<p>Soon</p>"},
                                             {"body_text", "Soon"}},
                                            "1700000000003"));
  desktop.keys("Return", 20ms);
  desktop.run({"xdotool", "type", "--delay", "30", std::string(text)});
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
}

// A stored draft emptied again is deleted: its To was empty, and its subject and body are
// emptied with the keys.
TEST(ComposeRoad, AStoredDraftEmptiedAgainIsDeleted) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(desktop,
                                            {{"from", "sam@rivera.test"},
                                             {"to", ""},
                                             {"subject", "Halfway"},
                                             {"body_html", "<p>Soon</p>"},
                                             {"body_text", "Soon"}},
                                            "1700000000004"));
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.keys("Tab Tab Tab");
  desktop.keys("ctrl+a BackSpace Tab");
  desktop.keys("ctrl+a BackSpace");
  std::this_thread::sleep_for(1s);
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }))
      << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Enter on a stored draft in Drafts, and the address typed at once: the keys wait for the draft's
// window and are its To, where the caret starts.
TEST(ComposeRoad, AnAddressTypedRightAfterOpeningADraftIsItsTo) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(type_into_reopened(desktop, "", "lara.dell@example.org"));
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    const auto* to = kept.size() == 1 ? kept.front().if_contains("to") : nullptr;
    return to != nullptr && to->is_string() && to->as_string() == "lara.dell@example.org";
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Enter on a stored draft that has its To, and words typed at once: they go on from the words of
// its body, and To keeps only its address.
TEST(ComposeRoad, WordsTypedRightAfterOpeningAnAddressedDraftGoOnInItsBody) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(type_into_reopened(desktop, "ada@example.com", " after"));
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    return kept.size() == 1 && kept.front().at("body_text").as_string() == "Soon after";
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(drafts(desktop).front().at("to").as_string(), "ada@example.com");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// On the first opening of Drafts after a start, with many messages, Enter typed at once after
// g d waits for the list to come, and the words typed right after it wait with it: they go on
// in the body of the draft it opens.
TEST(ComposeRoad, WordsTypedAfterEnterOnAColdDraftsListGoOnInItsBody) {
  Desktop desktop({.scale = 20000, .window_manager = true, .session_bus = true});
  const json::Object draft{{"from", "sam@rivera.test"},
                           {"to", "ada@example.com"},
                           {"subject", "Halfway"},
                           {"body_html", "<p>Soon</p>"},
                           {"body_text", "Soon"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000003", json::write(json::Value(draft))).status,
            200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("g d Return", 30ms);
  desktop.run({"xdotool", "type", "--delay", "30", " COLDAPPEND"});
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    return kept.size() == 1 && kept.front().at("body_text").as_string() == "Soon COLDAPPEND";
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Letters typed on a recipient's remove button are the field's: Shift+Tab from To's input onto
// the button of the address written, and the next address typed goes on into To.
TEST(ComposeRoad, LettersTypedOnARecipientsRemoveButtonGoIntoItsField) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com,");
  desktop.keys("shift+Tab");
  ASSERT_TRUE(Desktop::wait_for([&] {
    return focused(desktop) == "button: Remove ada@example.com";
  })) << focused(desktop);
  desktop.type("bo@example.org");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    return kept.size() == 1 &&
           kept.front().at("to").as_string() == "ada@example.com, bo@example.org";
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Ctrl+Enter with an address still being typed, in To or in Cc, sends the message with it in one
// press; a piece that is no address stays in the window, marked with the reason, and nothing goes.
TEST(ComposeRoad, CtrlEnterSendsWithTheAddressStillBeingTyped) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  json::Object to_first{{"from", "sam@rivera.test"},
                        {"to", ""},
                        {"subject", "Typed To"},
                        {"body_html", "<p>One press</p>"},
                        {"body_text", "One press"}};
  json::Object cc_first{{"from", "sam@rivera.test"},
                        {"to", "ann@example.org"},
                        {"subject", "Typed Cc"},
                        {"body_html", "<p>One press</p>"},
                        {"body_text", "One press"}};
  // Each draft is stored when the one before has gone, so that it is the one row of Drafts.
  const auto reopen = [&](const json::Object& draft, std::string_view id) {
    ASSERT_NO_FATAL_FAILURE(list_stored_draft(desktop, draft, id));
    desktop.keys("Return");
    ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  };
  // The draft with its To starts in the body: Cc/Bcc is three controls back, past Subject and From.
  reopen(cc_first, "1700000000002");
  desktop.keys("shift+Tab shift+Tab shift+Tab space");
  desktop.type("bo@example.org");
  desktop.keys("ctrl+Return");
  const auto cc = sent_message(desktop, "Typed Cc");
  ASSERT_TRUE(cc.is_object());
  EXPECT_EQ(json::write(cc.as_object().at("to")), R"(["ann@example.org"])");
  EXPECT_EQ(json::write(cc.as_object().at("cc")), R"(["bo@example.org"])");
  EXPECT_EQ(json::write(cc.as_object().at("from_name")), R"("Sam Rivera")")
      << "the sender's own name, not the account's label";

  reopen(to_first, "1700000000001");
  desktop.type("pending@example.org");
  desktop.keys("ctrl+Return");
  const auto to = sent_message(desktop, "Typed To");
  ASSERT_TRUE(to.is_object());
  EXPECT_EQ(json::write(to.as_object().at("to")), R"(["pending@example.org"])");

  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("nobody");
  desktop.keys("ctrl+Return");
  desktop.settle("^New message$");
  const auto tree = accessible_tree(desktop);
  const auto refused = std::ranges::find(tree, "Remove nobody", &Accessible::name);
  ASSERT_NE(refused, tree.end());
  EXPECT_EQ(refused->description, "An address needs an @");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Ctrl+Enter on a message with a refused address sends nothing and says why in its window, naming
// the address: the keyboard stays in To, where the address at fault is taken back with BackSpace
// and the right one typed, and Ctrl+Enter then sends the message to it alone.
TEST(ComposeRoad, CtrlEnterWithARefusedAddressSaysWhyAndKeepsTheKeys) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_subject(desktop, "Refused first"));
  desktop.keys("shift+Tab shift+Tab shift+Tab");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "text: To"; }, 10s))
      << focused(desktop);
  desktop.type("ann@example.org, nobody");
  const std::string why = R"(Not sent: "nobody" is not an address. An address needs an @)";
  desktop.keys("ctrl+Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop, "New message").contains(why); }))
      << shown_texts(desktop, "New message");
  keep_picture(desktop, "program-compose-send-refused", "^New message$");
  EXPECT_EQ(focused(desktop), "text: To");
  EXPECT_FALSE(desktop.window("^New message$", 0s).empty());
  desktop.keys("BackSpace");
  desktop.type("bo@example.org");
  desktop.keys("ctrl+Return");
  const auto sent = sent_message(desktop, "Refused first");
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(json::write(sent.as_object().at("to")), R"(["ann@example.org","bo@example.org"])");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A reply has its recipient: the caret starts in the body, so that what is typed at once, as the
// window opens, is the reply's text and not addresses in To.
TEST(ComposeRoad, AReplyTypedAtOnceIsWrittenInItsBody) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = rows(desktop, "inbox");
  ASSERT_FALSE(inbox.empty());
  desktop.keys("r", 20ms);
  desktop.run({"xdotool", "type", "--delay", "30", "Thanks Elliot, quick reply."});
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  // The reply is to the sender by name, as the chip showed it.
  EXPECT_EQ(std::string(kept.at("to").as_string()),
            std::format("{} <{}>", std::string_view(inbox.front().at("from_name").as_string()),
                        std::string_view(inbox.front().at("from").as_string())));
  EXPECT_TRUE(kept.at("body_text").as_string().starts_with("Thanks Elliot, quick reply.\n\n> "))
      << kept.at("body_text").as_string();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The unread inbox rows that the service lists.
std::vector<std::string> unread_inbox(Desktop& desktop) {
  std::vector<std::string> unread;
  for (const auto& row : rows(desktop, "inbox")) {
    if (row.at("unread").as_bool()) unread.emplace_back(row.at("message_id").as_string());
  }
  return unread;
}

// Opens the first inbox row with Enter and waits until the service has it read. The Enter waits
// for the main window to have the keyboard, as the c of a new message does: a loaded desktop may
// give it late after the start, and the key is lost then.
void read_first_thread(Desktop& desktop) {
  const auto before = unread_inbox(desktop);
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return unread_inbox(desktop) != before; }))
      << desktop.errors();
}

// Clicks a control of the reply dock under the open thread: the bar itself ("Reply") or Forward at
// the dock's end. The thread is scrolled to its last message as it opens, which puts the dock at
// the foot of the window; the point is taken from there, as the places that the accessible tree
// gives are no window pixels (they leave out some of the margins around the reader).
void click_reply_bar(Desktop& desktop, std::string_view name) {
  desktop.settle();
  const auto size = desktop.size();
  ASSERT_TRUE(size.has_value());
  const auto y = size->second - 74;
  if (name == "Forward") {
    desktop.click(size->first - 105, y);
  } else {
    ASSERT_EQ(name, "Reply");
    desktop.click(size->first / 4, y);
  }
}

// Forward clicked with the mouse in an open thread, and the address typed at once: the keys wait
// for the Forward window and are its To. None runs a key of the list, where "j" would open and
// read the next thread and "n" put the rest into its note.
TEST(ComposeRoad, AnAddressTypedRightAfterClickingForwardIsItsTo) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(read_first_thread(desktop));
  const auto unread = unread_inbox(desktop);
  ASSERT_NO_FATAL_FAILURE(click_reply_bar(desktop, "Forward"));
  desktop.run({"xdotool", "type", "--delay", "30", "jonas@berg.example"});
  ASSERT_TRUE(focused(desktop, "^Forward$")) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  EXPECT_EQ(drafts(desktop).front().at("to").as_string(), "jonas@berg.example");
  EXPECT_EQ(unread_inbox(desktop), unread);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The HTML of the one draft kept; empty while there is not exactly one.
std::string kept_body(Desktop& desktop) {
  const auto kept = drafts(desktop);
  return kept.size() == 1 ? std::string(kept[0].at("body_html").as_string()) : std::string();
}

// The words written in a forward stand on a line of their own above "Begin forwarded message:",
// in a new forward and in one opened again from the drafts, instead of running on into that line.
TEST(ComposeRoad, WordsWrittenInAForwardStandAboveTheForwardedMessage) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(read_first_thread(desktop));
  ASSERT_NO_FATAL_FAILURE(click_reply_bar(desktop, "Forward"));
  ASSERT_TRUE(focused(desktop, "^Forward$")) << desktop.errors();
  desktop.type("jonas@berg.example");
  // Past Cc/Bcc, From and the subject to the body.
  desktop.keys("Tab Tab Tab Tab");
  desktop.type("Have a look");
  desktop.keys("Escape");
  const auto body = [&] { return kept_body(desktop); };
  ASSERT_TRUE(Desktop::wait_for([&] { return !body().empty(); })) << desktop.errors();
  EXPECT_TRUE(body().starts_with("<p>Have a look</p><p>Begin forwarded message:</p>")) << body();
  reopen_draft(desktop, "Fwd:");
  desktop.type(", Jonas.");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return body().contains("Jonas."); })) << body();
  EXPECT_TRUE(body().starts_with("<p>Have a look, Jonas.</p><p>Begin forwarded message:</p>"))
      << body();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Opens the first inbox thread, starts a reply there with the gesture and types the text at once,
// then does what `typed` does; the body of the draft that Escape then keeps.
std::string reply_typed_at_once(const std::function<void(Desktop&)>& gesture, std::string_view text,
                                const std::function<void(Desktop&)>& typed = {}) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  EXPECT_TRUE(desktop.launch()) << desktop.errors();
  read_first_thread(desktop);
  gesture(desktop);
  // Typing stalls while anything holds the X server to itself; a program stopped inside such a
  // hold stalls it until the command is given up.
  EXPECT_EQ(desktop.run({"xdotool", "type", "--delay", "30", std::string(text)}), 0)
      << "the text was not typed";
  if (typed) typed(desktop);
  EXPECT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  if (!Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) {
    ADD_FAILURE() << "no draft was kept: " << desktop.errors();
    return {};
  }
  auto body = std::string(drafts(desktop).front().at("body_text").as_string());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  return body;
}

// The reply bar under an open thread, clicked with the mouse, and the reply typed at once: the
// keys wait for the Reply window and are its body, from the first.
TEST(ComposeRoad, AReplyTypedRightAfterClickingTheReplyBarIsItsBody) {
  const auto body = reply_typed_at_once([](Desktop& desktop) { click_reply_bar(desktop, "Reply"); },
                                        "Friday works too.");
  EXPECT_TRUE(body.starts_with("Friday works too.\n\n> ")) << body;
}

// The reply bar is the whole card it is drawn as: a click on the card's margin above the words or
// before them starts the reply as a click on the words does, and the reply typed at once is its
// body. Such a click used to land on nothing, and the words then ran the list's keys ("c" wrote a
// new message with the rest of them in its To).
TEST(ComposeRoad, AClickOnTheReplyCardsMarginStartsTheReply) {
  struct Click {
    const char* where;
    int x;          // from the window's start, or its quarter when 0
    int from_foot;  // how far above the window's foot
  };
  // The card stands 41 pixels high from 89 above the foot of the window, 125 from its start, with
  // the words 12 pixels within; the clicks fall halfway between the card's edge and the words.
  for (const auto& [where, x, from_foot] :
       {Click{"above the words", 0, 83}, Click{"before them", 130, 69}}) {
    const auto body = reply_typed_at_once(
        [&](Desktop& desktop) {
          desktop.settle();
          const auto size = desktop.size();
          ASSERT_TRUE(size.has_value());
          desktop.click(x != 0 ? x : size->first / 4, size->second - from_foot);
        },
        "Quick reply here");
    EXPECT_TRUE(body.starts_with("Quick reply here\n\n> ")) << where << ": " << body;
  }
}

// At 1280 wide, clicks the reply card `from_end` pixels before the window's end, level with its
// buttons.
void click_wide_reply_card(Desktop& desktop, int from_end) {
  desktop.resize(1280, 650);
  desktop.settle();
  const auto size = desktop.size();
  ASSERT_TRUE(size.has_value());
  desktop.click(size->first - from_end, size->second - 66);
}

// At 1280 wide the whole card starts the reply: a click in the room between the words and
// Reply All, between Reply All and Forward, or in the margin after Forward opens it, and the words
// typed at once are its body. Such clicks used to land on nothing, and the words ran the list's
// keys ("l" put the conversation off until Later).
TEST(ComposeRoad, AClickAnywhereOnTheReplyCardBesideItsButtonsStartsTheReply) {
  struct Click {
    const char* where;
    int from_end;  // how far before the window's end
  };
  // The card ends 58 pixels before the window's end and stands from 86 to 45 above its foot;
  // Forward ends 12 pixels within it, the buttons 8 pixels apart.
  for (const auto& [where, from_end] :
       {Click{"before Reply All", 223}, Click{"between Reply All and Forward", 144},
        Click{"after Forward", 64}}) {
    const auto body = reply_typed_at_once(
        [&](Desktop& desktop) { click_wide_reply_card(desktop, from_end); }, "Will call later");
    EXPECT_TRUE(body.starts_with("Will call later\n\n> ")) << where << ": " << body;
  }
}

// The reply card clicked and a reply typed at once that starts with a space: the space is the
// reply's too, as is every key after it, on the card's words and between its buttons alike. With
// a button of the thread focused, the space used to run the window's Space ahead of the keys held
// for the reply, and the words after it then ran the window's keys, their r starting the reply
// again in place of the first.
TEST(ComposeRoad, ASpaceTypedRightAfterClickingTheReplyCardIsTheReplys) {
  struct Click {
    const char* where;
    int from_end;  // how far before the window's end
  };
  for (const auto& [where, from_end] :
       {Click{"on its words", 960}, Click{"between Reply All and Forward", 144}}) {
    const auto body =
        reply_typed_at_once([&](Desktop& desktop) { click_wide_reply_card(desktop, from_end); },
                            " and Friday works too.");
    EXPECT_TRUE(body.starts_with(" and Friday works too.\n\n> ")) << where << ": " << body;
  }
}

// In an open thread, r and the reply typed at once: every key is the reply's body, from the
// first, however late the quoted text it answers comes in.
TEST(ComposeRoad, AReplyTypedAtOnceFromAnOpenThreadKeepsEveryKey) {
  const auto body = reply_typed_at_once([](Desktop& desktop) { desktop.keys("r", 20ms); },
                                        "Thursday is fine, thanks Marcus.");
  EXPECT_TRUE(body.starts_with("Thursday is fine, thanks Marcus.\n\n> ")) << body;
}

// r and the reply typed while the program stands still for longer than the keys would wait for
// the Reply window, as a loaded machine may hold it: the wait counts the time the program runs,
// so every key is still the reply's body once it goes on; a dropped "T" would have left "hur" to
// the list, where "r" starts another reply.
TEST(ComposeRoad, AReplyTypedWhileTheProgramIsHeldUpKeepsEveryKey) {
  const auto body = reply_typed_at_once(
      [](Desktop& desktop) {
        desktop.keys("r", 20ms);
        // Past the answer to r, before the Reply window has the keyboard.
        std::this_thread::sleep_for(300ms);
        desktop.signal(SIGSTOP);
      },
      "Thursday is fine, thanks Marcus.",
      [](Desktop& desktop) {
        std::this_thread::sleep_for(6s);
        desktop.signal(SIGCONT);
      });
  EXPECT_TRUE(body.starts_with("Thursday is fine, thanks Marcus.\n\n> ")) << body;
}

// r and the reply typed while the Reply window's editor is slow to come, its page held still for
// longer than keys wait for a window that is not being built, as a loaded machine may hold it:
// the window is on its way all that while, and every key is its body once it shows. The keys
// used to be dropped after five seconds, and the reply was left unwritten.
TEST(ComposeRoad, AReplyTypedWhileItsEditorIsSlowToComeKeepsEveryKey) {
  const auto body = reply_typed_at_once(
      [](Desktop& desktop) {
        const auto before = desktop.signal_pages(0);
        desktop.keys("r", 20ms);
        // The page of the Reply window's editor has a process of its own.
        ASSERT_TRUE(Desktop::wait_for([&] { return desktop.signal_pages(0) > before; }));
        desktop.signal_pages(SIGSTOP);
      },
      "Thursday is fine, thanks Marcus.",
      [](Desktop& desktop) {
        std::this_thread::sleep_for(8s);
        desktop.signal_pages(SIGCONT);
      });
  EXPECT_TRUE(body.starts_with("Thursday is fine, thanks Marcus.\n\n> ")) << body;
}

// r and the reply typed while the window manager is held still, as a loaded desktop may keep it
// from putting the Reply window up and giving it the keyboard, for longer than the few seconds
// keys once waited for that: the window shows late, and every key is its body.
TEST(ComposeRoad, AReplyTypedWhileTheDesktopIsSlowToGiveItTheKeyboardKeepsEveryKey) {
  const auto body = reply_typed_at_once(
      [](Desktop& desktop) {
        desktop.keys("r", 20ms);
        desktop.signal_window_manager(SIGSTOP);
      },
      "Thursday is fine, thanks Marcus.",
      [](Desktop& desktop) {
        std::this_thread::sleep_for(8s);
        desktop.signal_window_manager(SIGCONT);
      });
  EXPECT_TRUE(body.starts_with("Thursday is fine, thanks Marcus.\n\n> ")) << body;
}

// What a person pastes into To is read the way a name with its address and a list split by
// semicolons are meant: bare addresses, the name on the chip. A piece that is no address is marked
// with the reason, which a screen reader hears with the chip, as it hears the sender with From.
TEST(ComposeRoad, PastedRecipientsAreReadAndOneThatIsNoAddressSaysWhy) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("Ann Lee <ann@example.org>");
  desktop.keys("Return");
  desktop.type("bob@example.org; carol@example.org");
  desktop.keys("Return");
  desktop.type("nobody");
  desktop.keys("Return");
  desktop.settle();
  keep_picture(desktop, "program-compose-refused-chip", "^New message$");
  const auto tree = accessible_tree(desktop);
  const auto named = [&](std::string_view name) {
    return std::ranges::find(tree, name, &Accessible::name) - tree.begin();
  };
  EXPECT_LT(named("Remove Ann Lee"), std::ssize(tree)) << desktop.errors();
  EXPECT_LT(named("Remove carol@example.org"), std::ssize(tree));
  const auto refused = named("Remove nobody");
  ASSERT_LT(refused, std::ssize(tree));
  EXPECT_EQ(tree[refused].description, "An address needs an @");
  EXPECT_LT(named("An address needs an @"), std::ssize(tree));
  // The From row is read out with the sender it shows.
  EXPECT_LT(named("From Sam Rivera <sam@rivera.test>"), std::ssize(tree));
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  EXPECT_EQ(std::string(drafts(desktop)[0].at("to").as_string()),
            "Ann Lee <ann@example.org>, bob@example.org, carol@example.org, nobody");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A draft's row in the list of drafts reads its body on one line, as every other row does: the
// body's line breaks come out as spaces, not as marks drawn in the line.
TEST(ComposeRoad, ADraftsRowReadsItsBodyOnOneLine) {
  Desktop desktop({.session_bus = true});
  json::Object draft{{"from", "sam@rivera.test"},
                     {"to", "ada@example.com"},
                     {"subject", "Lines"},
                     {"body_html", "<p>Hello Ada.</p><p>-- <br>Cheers,<br>Sam</p>"},
                     {"body_text", "Hello Ada.\n\n-- \nCheers,\nSam"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("g d");
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  EXPECT_LT(find(tree, "label", "Hello Ada. -- Cheers, Sam"), tree.size()) << desktop.errors();
  for (const auto& object : tree) EXPECT_FALSE(object.name.contains("Cheers,\n")) << object.name;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Formatting typed with the editor's keys and its input rules is kept as the allowed elements,
// with the plain text that goes with them. The first key, Ctrl+B, comes as the focus enters the
// page.
TEST(ComposeRoad, FormattingTypedInTheBodyIsKeptWithItsPlainText) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  desktop.keys("Tab Tab Tab");
  desktop.type("Formats");
  desktop.keys("Tab ctrl+b");
  desktop.type("Bold");
  desktop.keys("ctrl+b");
  desktop.type(" and ");
  desktop.keys("ctrl+i");
  desktop.type("italic");
  // Ended at the end of the line, the italic stays ended on the lines that follow.
  desktop.keys("ctrl+i Return");
  desktop.type("- item");
  desktop.keys("Return Return");
  desktop.type("> quoted");
  keep_picture(desktop, "program-formats", "^New message$");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return !drafts(desktop).empty(); })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("body_html").as_string(),
            "<p><strong>Bold</strong> and <em>italic</em></p><ul><li>item</li></ul>"
            "<blockquote><p>quoted</p></blockquote>");
  EXPECT_EQ(kept.at("body_text").as_string(), "Bold and italic\n\n- item\n\n> quoted");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The body given the keyboard back with Shift+Tab, from the paper clip under it, takes the words
// typed next where its caret stands, as it does when it is reached with Tab or a click.
TEST(ComposeRoad, ShiftTabBackIntoTheBodyWritesThere) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_new(desktop, "ada@example.com", "Back", "Before"));
  desktop.keys("Tab shift+Tab");
  desktop.type(" after");
  desktop.keys("Tab shift+Tab Tab shift+Tab");
  desktop.type(" again");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return !drafts(desktop).empty(); })) << desktop.errors();
  EXPECT_EQ(drafts(desktop).front().at("body_text").as_string(), "Before after again");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Return in the Subject is done with it: the words typed next, at once, are the body's.
TEST(ComposeRoad, ReturnInTheSubjectGoesOnToTheBody) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_subject(desktop, "Plans"));
  desktop.keys("Return");
  desktop.run({"xdotool", "type", "--delay", "20", "See you"});
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return !drafts(desktop).empty(); })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("subject").as_string(), "Plans");
  EXPECT_EQ(kept.at("body_text").as_string(), "See you");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Lists and quotes typed at full speed with the input rules, and a link of a stored draft, are kept
// through a reopening and a further edit, with their plain text.
TEST(ComposeRoad, ListsQuotesAndLinksSurviveARoundTripWithTheirPlainText) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  json::Object draft{{"from", "sam@rivera.test"},
                     {"to", "ada@example.com"},
                     {"subject", "Shapes"},
                     {"body_html", R"(<p>See <a href="https://example.com/a">the plan</a></p>)"},
                     {"body_text", "See the plan"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  // The caret goes before the link's line. Each key comes 40 ms after the last.
  reopen_draft(desktop, "Shapes");
  desktop.keys("ctrl+Home");
  desktop.type("Plan:");
  desktop.keys("Return Up End Return");
  desktop.type("- one");
  desktop.keys("Return");
  desktop.type("two");
  desktop.keys("Return Return");
  desktop.type("> said");
  desktop.keys("Escape");
  const auto body = [&] { return kept_body(desktop); };
  const std::string html =
      R"(<p>Plan:</p><ul><li>one</li><li>two</li></ul><blockquote><p>said</p></blockquote>)"
      R"(<p>See <a href="https://example.com/a">the plan</a></p>)";
  ASSERT_TRUE(Desktop::wait_for([&] { return body() == html; }, 10s)) << body() << desktop.errors();
  EXPECT_EQ(drafts(desktop)[0].at("body_text").as_string(),
            "Plan:\n\n- one\n- two\n\n> said\n\nSee the plan <https://example.com/a>");

  // Opened again from the list of drafts and written at its start, the draft keeps every shape.
  reopen_draft(desktop, "Shapes");
  desktop.keys("ctrl+Home");
  desktop.type("Not just ");
  desktop.keys("Escape");
  const std::string again = "<p>Not just " + html.substr(std::string_view("<p>").size());
  ASSERT_TRUE(Desktop::wait_for([&] { return body() == again; }, 10s))
      << body() << desktop.errors();
  EXPECT_EQ(drafts(desktop)[0].at("body_text").as_string(),
            "Not just Plan:\n\n- one\n- two\n\n> said\n\nSee the plan <https://example.com/a>");
  // The window came up holding the draft, so nothing typed went into its fields.
  EXPECT_EQ(drafts(desktop)[0].at("to").as_string(), "ada@example.com");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A link in the body keeps its target in the plain-text part of the message that leaves: the
// text that the service reads back out of the sent MIME has the words and then the address.
TEST(ComposeRoad, ALinkKeepsItsTargetInTheSentPlainText) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  json::Object draft{
      {"from", "sam@rivera.test"},
      {"to", "ada@example.com"},
      {"subject", "Linked"},
      {"body_html",
       R"(<p>See <a href="https://example.com/plan">the plan</a> or <a href="mailto:ada@example.com">write</a></p>)"},
      {"body_text", "See the plan or write"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  reopen_draft(desktop, "Linked");
  desktop.keys("ctrl+Return");
  const auto message = sent_message(desktop, "Linked");
  ASSERT_TRUE(message.is_object());
  const auto* text = message.as_object().if_contains("body_text");
  ASSERT_TRUE(text != nullptr && text->is_string()) << json::write(message);
  EXPECT_EQ(std::string(text->as_string()),
            "See the plan <https://example.com/plan> or write <ada@example.com>");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A blank line typed between two paragraphs of the body keeps its room in the HTML part of the
// message that leaves, as the service reads it back out of the sent MIME, and the plain-text
// part still has the two paragraphs a blank line apart.
TEST(ComposeRoad, ABlankLineInTheBodyKeepsItsRoomInTheSentHtml) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_new(desktop, "ada@example.com", "Spaced", "Hello"));
  desktop.keys("Return Return");
  desktop.type("World");
  desktop.keys("ctrl+Return");
  const auto message = sent_message(desktop, "Spaced");
  ASSERT_TRUE(message.is_object());
  const auto* html = message.as_object().if_contains("body_html");
  ASSERT_TRUE(html != nullptr && html->is_string()) << json::write(message);
  EXPECT_TRUE(std::string(html->as_string())
                  .contains(R"(<p style="margin:0">Hello</p><p style="margin:0"><br></p>)"
                            R"(<p style="margin:0">World</p>)"))
      << html->as_string();
  EXPECT_EQ(std::string(message.as_object().at("body_text").as_string()), "Hello\n\nWorld");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A file chosen in the file chooser by its typed path is sent byte for byte.
TEST(ComposeRoad, AChosenFileIsSentByteForByte) {
  Desktop desktop({.window_manager = true});
  std::string bytes;
  for (int i = 0; i < 70'000; ++i) bytes.push_back(static_cast<char>((i * 7) % 256));
  const auto file = desktop.home() / "plan.bin";
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Chosen", "Attached.");
  // The paper clip at the window's foot opens the chooser; Ctrl+L takes a typed path, from the
  // home folder: one typed from the root has the entry list every folder on its way, and the
  // shared temporary folder the home lies in can hold thousands, which leaves it seconds behind
  // the keys.
  desktop.click(45, 598, "^New message$");
  ASSERT_TRUE(focused(desktop, "^Attach$")) << desktop.errors();
  desktop.keys("ctrl+l");
  desktop.type("~/" + file.filename().string());
  // The entry completes a name as it is typed: what it put after the caret goes.
  std::this_thread::sleep_for(500ms);
  desktop.keys("shift+End Delete Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 1s).empty(); }));
  keep_picture(desktop, "program-new-attached", "^New message$");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.keys("ctrl+Return");
  const auto message = sent_message(desktop, "Chosen");
  ASSERT_TRUE(message.is_object());
  const std::string id(message.as_object().at("message_id").as_string());
  const auto* attachments = message.as_object().if_contains("attachments");
  ASSERT_TRUE(attachments != nullptr && attachments->as_array().size() == 1u)
      << json::write(message) << desktop.errors();
  const auto& attachment = attachments->as_array()[0].as_object();
  EXPECT_EQ(std::string(attachment.at("filename").as_string()), "plan.bin");
  const auto part =
      desktop.request("GET", std::format("/messages/{}/attachments/{}", id,
                                         std::string(attachment.at("part_id").as_string())));
  ASSERT_EQ(part.status, 200);
  EXPECT_EQ(part.body.size(), bytes.size());
  EXPECT_TRUE(part.body == bytes);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  // The copy follows the service while it sends, and a healthy send logs no error there either.
  EXPECT_EQ(desktop.errors().find("ERROR"), std::string::npos) << desktop.errors();
}

// The window that the X server names the transient owner of the window, as a decimal id; empty
// when it has none.
std::string transient_owner(Desktop& desktop, const std::string& window) {
  constexpr std::string_view script = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
owner = ctypes.c_ulong(0)
if x.XGetTransientForHint(x.XOpenDisplay(None), int(sys.argv[1]), ctypes.byref(owner)):
    print(owner.value, end="")
)";
  std::string output;
  if (desktop.run({"python3", "-c", std::string(script), window}, &output) != 0) return {};
  return output;
}

// Whether the window is the one the window manager has given the keyboard.
bool has_keyboard(Desktop& desktop, const std::string& window) {
  std::string active;
  return desktop.run({"xdotool", "getactivewindow"}, &active) == 0 &&
         active.substr(0, active.find('\n')) == window;
}

// The file chooser is the compose window's dialog: it comes up in front of it, over it, with the
// keyboard.
TEST(ComposeRoad, TheFileChooserIsADialogOfTheComposeWindow) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_subject(desktop, "Chooser");
  const auto compose = desktop.window("^New message$");
  desktop.click(45, 598, "^New message$");
  const auto chooser = desktop.window("^Attach$");
  ASSERT_FALSE(chooser.empty()) << desktop.errors();
  std::string active;
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.run({"xdotool", "getactivewindow"}, &active) == 0 &&
           active.substr(0, active.find('\n')) == chooser;
  })) << "the keyboard is with "
      << active << ", not the chooser " << chooser;
  EXPECT_TRUE(Desktop::wait_for([&] { return transient_owner(desktop, chooser) == compose; }))
      << transient_owner(desktop, chooser) << " owns the chooser, not " << compose;
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 1s).empty(); }));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The chooser holds its compose window as a modal dialog does: Escape in the window under it,
// which the person went back to, closes nothing there and gives the chooser the keyboard again;
// and the chooser goes with its window when that goes by another road (here the program's end),
// leaving nothing standing to choose in.
TEST(ComposeRoad, TheFileChooserHoldsItsComposeWindowAndGoesWithIt) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_subject(desktop, "Held");
  desktop.click(45, 598, "^New message$");
  const auto chooser = desktop.window("^Attach$");
  ASSERT_FALSE(chooser.empty()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return has_keyboard(desktop, chooser); }));
  ASSERT_TRUE(desktop.focus("^New message$"));
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return has_keyboard(desktop, chooser); }))
      << "the chooser did not take the keyboard back";
  EXPECT_FALSE(desktop.window("^New message$", 2s).empty()) << "Escape closed the window";
  EXPECT_FALSE(desktop.window("^Attach$", 1s).empty()) << "the chooser went";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 1s).empty(); }))
      << "the chooser outlived its window";
}

// Clicks in the compose window under its chooser do nothing there, as under a modal dialog, and
// bring the chooser forward; but the window's ways out, its close button and its Cancel, close it
// as ever, keeping the message as a draft, and the chooser goes with it.
TEST(ComposeRoad, ClicksInTheWindowUnderTheFileChooserBringTheChooserForward) {
  // Points at the window's head, where the chooser, over its middle, is not.
  const struct {
    const char* what;
    int x, y;
  } ways_out[] = {{"the close button", 691, 31}, {"Cancel", 562, 31}};
  for (const auto& way : ways_out) {
    SCOPED_TRACE(way.what);
    Desktop desktop({.window_manager = true, .session_bus = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    ASSERT_NO_FATAL_FAILURE(write_subject(desktop, "Clicked under"));
    const auto compose = desktop.window("^New message$");
    desktop.click(45, 598, "^New message$");
    const auto chooser = desktop.window("^Attach$");
    ASSERT_FALSE(chooser.empty()) << desktop.errors();
    ASSERT_TRUE(Desktop::wait_for([&] { return transient_owner(desktop, chooser) == compose; }));
    // Send, between the two, is held.
    ASSERT_TRUE(desktop.focus("^New message$"));
    desktop.click(630, 31, "^New message$");
    EXPECT_TRUE(Desktop::wait_for([&] { return has_keyboard(desktop, chooser); }))
        << "a click on Send did not bring the chooser forward";
    desktop.click(way.x, way.y, "^New message$");
    EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 0s).empty(); }))
        << "the window stayed";
    EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 0s).empty(); }))
        << "the chooser outlived its window";
    EXPECT_TRUE(Desktop::wait_for([&] {
      const auto kept = drafts(desktop);
      return kept.size() == 1 && kept[0].at("subject").as_string() == "Clicked under";
    })) << desktop.errors();
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The chooser holds only its compose window: the main window, clicked while the chooser stands,
// keeps the keyboard and its own keys (here the comma that opens the settings).
TEST(ComposeRoad, TheMainWindowKeepsItsKeysWhileTheFileChooserStands) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_subject(desktop, "Beside"));
  const auto main = desktop.window("^Zarno$");
  const auto compose = desktop.window("^New message$");
  // Half of the main window is left bare, with the compose window moved to its right.
  const auto size = desktop.size("^Zarno$");
  const auto at = desktop.place("^Zarno$");
  ASSERT_TRUE(size && at);
  ASSERT_EQ(desktop.run({"xdotool", "windowmove", "--sync", compose,
                         std::to_string(at->first + size->first / 2), std::to_string(at->second)}),
            0);
  desktop.click(45, 598, "^New message$");
  const auto chooser = desktop.window("^Attach$");
  ASSERT_FALSE(chooser.empty()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return transient_owner(desktop, chooser) == compose; }));
  ASSERT_TRUE(Desktop::wait_for([&] { return has_keyboard(desktop, chooser); }));
  desktop.click(size->first / 4, size->second / 2, "^Zarno$");
  ASSERT_TRUE(Desktop::wait_for([&] { return has_keyboard(desktop, main); }))
      << "the click did not give the main window the keyboard";
  desktop.keys("comma");
  EXPECT_FALSE(desktop.window("^Settings$", 10s).empty())
      << "the comma went elsewhere; the keyboard is with "
      << (has_keyboard(desktop, chooser) ? "the chooser" : "another window");
  EXPECT_FALSE(desktop.window("^Attach$", 1s).empty()) << "the chooser went";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Keys typed while the file chooser is on its way wait for it; when its window never comes (its
// program ends without one), they are the compose window's again and act there: Ctrl+Return typed
// right after the click on the paper clip sends the message.
TEST(ComposeRoad, KeysTypedForAChooserThatNeverComesActInTheComposeWindow) {
  // A chooser program that starts, waits to be let go and ends as dismissed, showing no window.
  const platform::TempDir bin;
  std::ofstream(bin / "zenity") << std::format(
      "#!/bin/sh\ntouch '{}'\nwhile [ ! -e '{}' ]; do sleep 0.05; done\nexit 1\n",
      (bin / "started").string(), (bin / "go").string());
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  Desktop desktop({.window_manager = true,
                   .environment = {{"PATH", bin.path().string() + ":" + std::getenv("PATH")}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Typed on", "Sent from under the chooser.");
  desktop.click(45, 598, "^New message$");
  ASSERT_TRUE(Desktop::wait_for([&] { return std::filesystem::exists(bin / "started"); }));
  desktop.keys("ctrl+Return");
  std::ofstream(bin / "go").flush();
  EXPECT_TRUE(sent_message(desktop, "Typed on").is_object());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Asks the window to close, as its close button does: the message that a window manager sends for
// its own (the window manager itself may hold back a window that has a modal dialog). The script
// waits for the server to have taken the message before it ends: a server that finds the
// connection already gone when it comes to read it drops what was still unread there.
void ask_to_close(Desktop& desktop, const std::string& window) {
  constexpr std::string_view script = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
display = x.XOpenDisplay(None)
event = Message(type=33, window=int(sys.argv[1]), format=32,
                message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(display, 0)
)";
  desktop.run({"python3", "-c", std::string(script), window});
}

// A chooser whose compose window is closed under it goes without a word: no notice in the main
// window and no warning in the log, as when the person dismisses it.
TEST(ComposeRoad, TheFileChooserGoesQuietlyWithTheWindowClosedUnderIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_subject(desktop, "Put away");
  const auto compose = desktop.window("^New message$");
  desktop.click(45, 598, "^New message$");
  const auto chooser = desktop.window("^Attach$");
  ASSERT_FALSE(chooser.empty()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return transient_owner(desktop, chooser) == compose; }));
  ask_to_close(desktop, compose);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 0s).empty(); }))
      << desktop.errors() << shown_texts(desktop);
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 0s).empty(); }))
      << "the chooser outlived its window";
  EXPECT_FALSE(Desktop::wait_for(
      [&] { return shown_texts(desktop, "Zarno").contains("Window closed"); }, 3s))
      << shown_texts(desktop, "Zarno");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  EXPECT_FALSE(desktop.errors().contains("dropped response")) << desktop.errors();
}

// A draft deleted from its compose window leaves the keyboard in the Drafts list: Enter then opens
// the draft on the row, not a new message.
TEST(ComposeRoad, EnterAfterADraftIsDeletedOpensTheDraftOnTheRow) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  for (const auto* id : {"1700000000001", "1700000000002"}) {
    const json::Object draft{{"from", "sam@rivera.test"},
                             {"to", "ada@example.com"},
                             {"subject", std::format("Draft {}", id)},
                             {"body_html", "<p>Kept</p>"},
                             {"body_text", "Kept"}};
    ASSERT_EQ(desktop.request("PUT", std::format("/drafts/{}", id), json::write(json::Value(draft)))
                  .status,
              200);
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  reopen_draft(desktop, "Draft 1700000000002");
  // The delete button at the foot of the compose window.
  desktop.click(674, 598, "^New message$");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  std::this_thread::sleep_for(1s);
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  // The body has the focus, the subject is one control back; what is typed there shows which
  // message the window holds once it is put away.
  desktop.keys("shift+Tab End");
  desktop.type(" kept");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  std::this_thread::sleep_for(1s);
  const auto left = drafts(desktop);
  ASSERT_EQ(left.size(), 1u) << "Enter opened a new message";
  EXPECT_EQ(left.front().at("subject").as_string(), "Draft 1700000000001 kept");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Picking another sender swaps the signature in the body once.
TEST(ComposeRoad, ChangingFromSwapsTheSignatureOnce) {
  Desktop desktop({.window_manager = true});
  ASSERT_EQ(desktop.request("PATCH", "/identities/1", R"({"signature":"Sam at home"})").status,
            200);
  ASSERT_EQ(desktop.request("PATCH", "/identities/2", R"({"signature":"Sam at work"})").status,
            200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Chosen", "Hello");
  // A click on the From row opens the list of senders; the keys go down to the second, Work's.
  desktop.click(160, 133, "^New message$");
  std::this_thread::sleep_for(1s);
  if (auto folder = shots()) {
    EXPECT_TRUE(desktop.screenshot_screen(*folder / "program-from-menu.png"));
  }
  desktop.keys("Down Down Return");
  std::this_thread::sleep_for(1s);
  keep_picture(desktop, "program-from-changed", "^New message$");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(std::string(kept.at("from").as_string()), "sam@example.com");
  EXPECT_EQ(std::string(kept.at("body_html").as_string()), "<p>Hello</p><p>-- <br>Sam at work</p>");
  EXPECT_EQ(std::string(kept.at("body_text").as_string()), "Hello\n\n-- \nSam at work");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// With the second sender in use, the list of senders opens with the keyboard on that sender,
// whose row a screen reader hears as checked and the first's as not: Enter pressed as soon as the
// list has the keyboard keeps it, as Escape does, and the draft goes from it.
TEST(ComposeRoad, TheFromListOpensOnTheIdentityInUse) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  const auto on_from = [&] { return focused(desktop).starts_with("button: From "); };
  const auto open_from = [&] {
    ASSERT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 5s))
        << "the list did not open: " << focused(desktop);
  };
  desktop.keys("Tab Tab");
  ASSERT_NO_FATAL_FAILURE(open_from());
  desktop.keys("Down Return");
  ASSERT_NO_FATAL_FAILURE(open_from());
  desktop.keys("Return");
  ASSERT_NO_FATAL_FAILURE(open_from());
  const auto row = focused_object(desktop);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Sam Rivera, sam@example.com");
  EXPECT_TRUE(row->checked);
  const auto tree = accessible_tree(desktop);
  const auto first = find(tree, "list item", "Sam Rivera, sam@rivera.test");
  ASSERT_LT(first, tree.size()) << shown_texts(desktop);
  EXPECT_FALSE(tree[first].checked);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  EXPECT_EQ(std::string(drafts(desktop).front().at("from").as_string()), "sam@example.com");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The open list of senders is named for a screen reader, and Tab and Shift+Tab in it close it and
// go on to the next and the previous field, as a screen reader names them, and the words typed
// after them are that field's: the message goes out with the subject and the body so written. The
// last time the program is held still while Return, the Tabs and the words come, so that the list
// opens only after they were all typed, as on a busy machine.
TEST(ComposeRoad, TabInTheOpenFromListGoesOnToTheNextFieldWithTheWordsAfterIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  const auto on = [&](std::string_view stop) {
    return Desktop::wait_for([&] { return focused(desktop).starts_with(stop); }, 5s);
  };
  const auto open_from = [&] {
    ASSERT_TRUE(on("button: From ")) << focused(desktop);
    desktop.keys("Return");
    ASSERT_TRUE(on("list item: ")) << "the list did not open: " << focused(desktop);
  };
  desktop.keys("Tab Tab");
  ASSERT_NO_FATAL_FAILURE(open_from());
  const auto tree = accessible_tree(desktop);
  EXPECT_LT(find(tree, "list", "From"), tree.size()) << "the list of senders has no name";
  desktop.keys("shift+Tab");
  EXPECT_TRUE(on("button: Cc/Bcc")) << focused(desktop);
  desktop.keys("Tab");
  ASSERT_NO_FATAL_FAILURE(open_from());
  desktop.keys("Tab");
  EXPECT_TRUE(on("text: Subject")) << focused(desktop);
  desktop.type("Plans for Friday");
  desktop.keys("shift+Tab");
  ASSERT_TRUE(on("button: From ")) << focused(desktop);
  desktop.signal(SIGSTOP);
  desktop.keys("Return Tab Tab", 20ms);
  desktop.run({"xdotool", "type", "--delay", "20", "See you there"});
  desktop.signal(SIGCONT);
  ASSERT_TRUE(on("entry: Message")) << focused(desktop);
  ASSERT_TRUE(desktop.settle("^New message$"));
  desktop.keys("ctrl+Return");
  const auto sent = sent_message(desktop, "Plans for Friday");
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent.as_object().at("body_text").as_string(), "See you there");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Brings the compose window to the smallest size a window has, and waits until it has drawn it.
void to_smallest(Desktop& desktop, std::string_view title = "^New message$") {
  desktop.resize(640, 480, title);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.size(title) == std::pair(640, 480); }))
      << "the window stays " << desktop.size(title).value_or(std::pair(0, 0)).second << " tall";
  ASSERT_TRUE(desktop.settle(title));
}

// Whole addresses typed with spaces between them become chips of their own, as with commas, and
// so does a name with its address after them, the name whole on its chip. In the smallest window
// an address too long for it, refused besides, is cut short on its chip, whose words a screen
// reader hears whole, and the window keeps its size.
TEST(ComposeRoad, AddressesPartedBySpacesAreChipsAndALongOneIsCutToTheWindow) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  ASSERT_NO_FATAL_FAILURE(to_smallest(desktop));
  desktop.type("ada@ashby.test bo@bell.test Ann Lee <ann@lee.test>");
  // On to Cc/Bcc, which opens Cc.
  desktop.keys("Tab Return");
  const std::string committee =
      "the.whole.planning.committee.of.the.spring.fair.at.ashby.green.and.the.autumn.market.at."
      "bell.end";
  desktop.type(committee);
  desktop.keys("Return");
  ASSERT_TRUE(desktop.settle("^New message$"));
  keep_picture(desktop, "program-compose-long-chip", "^New message$");
  EXPECT_EQ(desktop.size("^New message$"), std::pair(640, 480));
  const auto tree = accessible_tree(desktop);
  for (const auto* chip : {"Remove ada@ashby.test", "Remove bo@bell.test", "Remove Ann Lee"}) {
    EXPECT_NE(std::ranges::find(tree, chip, &Accessible::name), tree.end()) << chip;
  }
  const auto cut = find(tree, "label", committee);
  ASSERT_LT(cut, tree.size()) << shown_texts(desktop);
  EXPECT_TRUE(tree[cut].elided);
  EXPECT_LE(tree[cut].x + tree[cut].width, 640);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  EXPECT_EQ(std::string(drafts(desktop)[0].at("to").as_string()),
            "ada@ashby.test, bo@bell.test, Ann Lee <ann@lee.test>");
  EXPECT_EQ(std::string(drafts(desktop)[0].at("cc").as_string()), committee);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The attachments of a stored draft: a file of five bytes for each name, its id its name.
json::Array small_files(std::initializer_list<const char*> names) {
  json::Array files;
  for (const auto* name : names) {
    files.emplace_back(json::Object{{"id", name},
                                    {"filename", name},
                                    {"content_type", "application/octet-stream"},
                                    {"size", 5},
                                    {"content", "aGVsbG8="}});
  }
  return files;
}

// Stores a draft with Cc, Bcc and the named files, and opens it again in the smallest window.
void reopen_crowded(Desktop& desktop, std::string_view subject,
                    std::initializer_list<const char*> names,
                    std::string_view to = "ada@example.com") {
  auto files = small_files(names);
  json::Object draft{{"from", "sam@rivera.test"}, {"to", std::string(to)},
                     {"cc", "bo@example.com"},    {"bcc", "cy@example.com"},
                     {"subject", subject},        {"body_html", "<p>Room</p>"},
                     {"body_text", "Room"},       {"attachments", std::move(files)}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  reopen_draft(desktop, subject);
  ASSERT_NO_FATAL_FAILURE(to_smallest(desktop));
}

// Whether the caret of the compose window's body is in sight: a key typed at it and taken back
// again leaves the window as it was, but for the caret's own line, where the editor would scroll
// to a caret out of its view. The right edge, where a scroll bar may show for a moment, is left
// out of the comparison.
bool caret_in_sight(Desktop& desktop, std::string_view title) {
  EXPECT_TRUE(desktop.settle(title));
  const auto size = desktop.size(title);
  const auto before = desktop.pixels(title);
  desktop.keys("x BackSpace");
  EXPECT_TRUE(desktop.settle(title));
  const auto after = desktop.pixels(title);
  if (!size || before.empty() || before.size() != after.size()) return false;
  const auto width = static_cast<std::size_t>(size->first) * 3;
  const auto edge = width - 40 * 3;
  // The caret's own line may be caught as it blinks; a view that scrolled changes far more.
  constexpr std::size_t kCaretLine = 32;
  std::optional<std::size_t> first, last;
  for (std::size_t line = 0; line + width <= before.size(); line += width) {
    if (before.compare(line, edge, after, line, edge) == 0) continue;
    if (!first) first = line / width;
    last = line / width;
  }
  if (first && *last - *first + 1 > kCaretLine) {
    ADD_FAILURE() << "changed from line " << *first << " to " << *last << " of "
                  << before.size() / width;
    return false;
  }
  return true;
}

// The draft listed in Drafts opens with Enter with the caret in sight at the window's first size;
// put away and opened again in the smallest window, which it keeps, it has it in sight there too.
// `title` is the compose window's. The drafts stay with the written words they had.
void caret_in_sight_at_every_size(Desktop& desktop, std::string_view title,
                                  std::string_view words) {
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, title)) << desktop.errors();
  EXPECT_TRUE(caret_in_sight(desktop, title)) << "at the first size";
  ASSERT_NO_FATAL_FAILURE(to_smallest(desktop, title));
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window(title, 1s).empty(); }));
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, title)) << desktop.errors();
  ASSERT_EQ(desktop.size(title), std::pair(640, 480));
  EXPECT_TRUE(caret_in_sight(desktop, title)) << "in the smallest window";
  keep_picture(desktop, "program-draft-caret-smallest", title);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window(title, 1s).empty(); }));
  const std::string text(drafts(desktop).front().at("body_text").as_string());
  EXPECT_TRUE(text.starts_with(words)) << json::write(desktop.get("/drafts"));
}

// A draft whose written words stand above a long quotation opens with the caret after those
// words in sight, at the window's first size and again in the smallest: the window opens hidden,
// and the editor takes the keyboard before it has any room.
TEST(ComposeRoad, ADraftOpensWithItsCaretInSightAtEverySize) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  std::string quote;
  for (int i = 0; i < 40; ++i) quote += std::format("<p>Quoted line {}</p>", i);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(
      desktop,
      {{"from", "sam@rivera.test"},
       {"to", "ada@example.com"},
       {"subject", "Deep"},
       {"body_html", "<p>Written words</p><blockquote>" + quote + "</blockquote>"},
       {"body_text", "Written words"}},
      "1700000000004"));
  ASSERT_NO_FATAL_FAILURE(caret_in_sight_at_every_size(desktop, "^New message$", "Written words"));
  EXPECT_EQ(drafts(desktop).front().at("body_text").as_string(), "Written words");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A reply written above a long quotation, its caret left at the end of the quotation, and put
// away with Escape, opens again from Drafts with its caret in sight where the keys go.
TEST(ComposeRoad, AReplyPutAwayOpensWithItsCaretInSightAtEverySize) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(reply_with(desktop, "Quick reply here"));
  desktop.keys("Return");
  desktop.type("> ");
  for (int i = 1; i <= 24; ++i) {
    if (i > 1) desktop.keys("Return");
    desktop.type(std::format("Line {}", i));
  }
  // The keys are all in the body before Escape puts it away.
  ASSERT_TRUE(desktop.settle("^Reply$"));
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const std::string html(drafts(desktop).front().at("body_html").as_string());
  ASSERT_TRUE(html.contains("<p>Line 24</p></blockquote>")) << html;
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("g d");
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).find("Quick reply here") != std::string::npos; }, 30s))
      << shown_texts(desktop);
  ASSERT_NO_FATAL_FAILURE(caret_in_sight_at_every_size(desktop, "^Reply$", "Quick reply here"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Removing a file with its × leaves the keys among the files: on the × of the file that took its
// place, on the one before when it was the last, and on the paper clip once none is left.
TEST(ComposeRoad, RemovingAFileLeavesTheKeysOnTheNextFileAndThenOnThePaperClip) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  json::Object draft{{"from", "sam@rivera.test"},
                     {"to", "ada@example.com"},
                     {"subject", "Three files"},
                     {"body_html", "<p>Attached</p>"},
                     {"body_text", "Attached"},
                     {"attachments", small_files({"agenda.txt", "budget.txt", "minutes.txt"})}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000000", json::write(json::Value(draft))).status,
            200);
  ASSERT_NO_FATAL_FAILURE(reopen_draft(desktop, "Three files"));
  const auto focus_on = [&](std::string_view stop) {
    return Desktop::wait_for([&] { return focused(desktop) == stop; }, 10s);
  };
  bool reached = false;
  for (int i = 0; i < 16 && !reached; ++i) {
    desktop.keys("Tab");
    std::this_thread::sleep_for(400ms);
    reached = focused(desktop) == "button: Remove budget.txt";
  }
  ASSERT_TRUE(reached) << focused(desktop);
  for (const auto* next :
       {"button: Remove minutes.txt", "button: Remove agenda.txt", "button: Attach"}) {
    desktop.keys("Return");
    EXPECT_TRUE(focus_on(next)) << "after a removal the keys are on " << focused(desktop)
                                << ", not on " << next;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The body's editor of the New message window, read out as the document named "Message".
std::optional<Accessible> new_message_editor(const std::vector<Accessible>& tree) {
  const auto window = find(tree, "frame", "New message");
  std::optional<Accessible> editor;
  for (std::size_t i = 0; window < tree.size() && i < tree.size(); ++i) {
    if (tree[i].role == "document web" && tree[i].name == "Message" && within(tree, i, window)) {
      editor = tree[i];
    }
  }
  return editor;
}

// Expects the Subject whole in sight at its full height: in the header's pane where the pane
// shows it, or under the pane, where the addresses may scroll, within the window's frame.
void expect_subject_in_sight(Desktop& desktop) {
  const auto tree = accessible_tree(desktop);
  const auto window = find(tree, "frame", "New message");
  const auto header = find(tree, "scroll pane", "Message header");
  const auto subject = find(tree, "text", "Subject");
  ASSERT_LT(window, tree.size()) << shown_texts(desktop);
  ASSERT_LT(header, tree.size()) << shown_texts(desktop);
  ASSERT_LT(subject, tree.size()) << shown_texts(desktop);
  const auto& pane = tree[header];
  const auto& field = tree[subject];
  EXPECT_GT(field.height, 20) << "the Subject is " << field.height << " px tall";
  // In the pane it is seen only where the pane shows it; under it, where the window does.
  const bool seen =
      within(tree, subject, header)
          ? field.y >= pane.y && field.y + field.height <= pane.y + pane.height
          : field.y >= pane.y + pane.height && field.y + field.height <= tree[window].height;
  EXPECT_TRUE(seen) << "the Subject at " << field.y << "+" << field.height << ", the pane at "
                    << pane.y << "+" << pane.height << ", the window " << tree[window].height
                    << " tall";
}

// Brings the compose window to the size and, once it is drawn there, expects the Subject whole in
// sight.
void sized_with_subject_in_sight(Desktop& desktop, int width, int height) {
  desktop.resize(width, height, "^New message$");
  ASSERT_TRUE(
      Desktop::wait_for([&] { return desktop.size("^New message$") == std::pair(width, height); }));
  ASSERT_TRUE(desktop.settle("^New message$"));
  ASSERT_NO_FATAL_FAILURE(expect_subject_in_sight(desktop));
}

// In the smallest window, a draft with Cc, Bcc and two rows of files still leaves the body its
// formatting bar and two lines to write in: the files scroll instead.
TEST(ComposeRoad, TheBodyKeepsItsRoomInASmallWindowFullOfFieldsAndFiles) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(reopen_crowded(
      desktop, "Crowded", {"quarterly-report.pdf", "budget.xlsx", "team.jpg", "notes.txt"}));
  // The editor's page, its bar and its text, is read out as the document named "Message", at the
  // size the window gives it.
  const auto tree = accessible_tree(desktop);
  const auto editor = new_message_editor(tree);
  ASSERT_TRUE(editor) << shown_texts(desktop);
  // The editor's bar and two lines of text.
  EXPECT_GE(editor->height, 90) << "the body is " << editor->height << " tall";
  keep_picture(desktop, "program-compose-small", "^New message$");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the smallest window, four long addresses that wrap To over lines, with Cc, Bcc and files,
// leave the header's pane the height it keeps before it scrolls, the Subject whole under it, and
// the body its bar and two lines.
TEST(ComposeRoad, FourLongAddressesInTheSmallestWindowKeepTheHeadersHeight) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(reopen_crowded(
      desktop, "Wrapped", {"quarterly-report.pdf", "budget.xlsx"},
      "alexandra.montgomery-wellington@example.com, bartholomew.fitzgerald@longdomain.example.org, "
      "constance.vandermeer@accounts.example.net, dmitri.alexandrovich@research.example.com"));
  const auto tree = accessible_tree(desktop);
  const auto header = find(tree, "scroll pane", "Message header");
  ASSERT_LT(header, tree.size()) << shown_texts(desktop);
  EXPECT_GE(tree[header].height, 160) << "the header is " << tree[header].height << " tall";
  const auto editor = new_message_editor(tree);
  ASSERT_TRUE(editor) << shown_texts(desktop);
  EXPECT_GE(editor->height, 90) << "the body is " << editor->height << " tall";
  EXPECT_NO_FATAL_FAILURE(expect_subject_in_sight(desktop));
  keep_picture(desktop, "program-compose-smallest-wrapped", "^New message$");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the smallest window a new message shows To, From and Subject whole above its body: the
// header's pane has all the room it needs, and so no scroll bar.
TEST(ComposeRoad, ANewMessageInTheSmallestWindowShowsEveryFieldAboveTheBody) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  ASSERT_NO_FATAL_FAILURE(to_smallest(desktop));
  const auto tree = accessible_tree(desktop);
  const auto header = find(tree, "scroll pane", "Message header");
  ASSERT_LT(header, tree.size()) << shown_texts(desktop);
  for (std::size_t i = header + 1; i < tree.size(); ++i) {
    EXPECT_FALSE(tree[i].role == "scroll bar" && within(tree, i, header))
        << "the fields scroll in a window with room for them";
  }
  keep_picture(desktop, "program-compose-smallest", "^New message$");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Walks the header with the keys, step by step, and at each stop expects every field of it
// whole in its pane or out of it, never drawn in part, and the field with the keyboard in sight.
void expect_header_whole(Desktop& desktop, std::span<const char* const> steps,
                         std::string_view picture) {
  for (const auto* keys : steps) {
    SCOPED_TRACE(keys);
    desktop.keys(keys);
    ASSERT_TRUE(desktop.settle("^New message$"));
    const auto tree = accessible_tree(desktop);
    const auto header = find(tree, "scroll pane", "Message header");
    ASSERT_LT(header, tree.size()) << shown_texts(desktop);
    const auto& pane = tree[header];
    std::string fields;
    for (std::size_t i = header + 1; i < tree.size(); ++i) {
      const auto& field = tree[i];
      const bool row = field.focusable && tree[field.parent].role != "scroll bar" &&
                       field.role != "scroll bar" && !field.name.starts_with("Remove ");
      if (!row || !within(tree, i, header)) continue;
      fields += std::format("{} {} at {}+{}; ", field.role, field.name, field.y, field.height);
      const auto seen =
          std::min(field.y + field.height, pane.y + pane.height) - std::max(field.y, pane.y);
      EXPECT_TRUE(seen <= 0 || seen == field.height)
          << field.role << " " << field.name << " shows " << seen << " of " << field.height
          << " px in the pane at " << pane.y << "+" << pane.height;
      EXPECT_TRUE(!field.focused || seen == field.height)
          << "the keyboard is on " << field.role << " " << field.name << ", out of sight";
    }
    EXPECT_TRUE(fields.contains("Bcc")) << fields;
    keep_picture(desktop, std::format("{}-{}", picture, std::strlen(keys)), "^New message$");
  }
}

// In the smallest window with Cc and Bcc open the header's fields no longer all fit above the
// body, yet none is ever drawn in part: wherever the keyboard goes through them, each field of
// the header stands whole in its pane or out of it.
TEST(ComposeRoad, TheSmallestWindowWithCcAndBccCutsNoFieldOfTheHeader) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  ASSERT_NO_FATAL_FAILURE(to_smallest(desktop));
  desktop.type("ada@example.com");
  desktop.keys("Tab space");
  desktop.type("bo@example.com");
  constexpr std::array steps{"Tab", "Tab", "Tab", "shift+Tab shift+Tab shift+Tab shift+Tab"};
  expect_header_whole(desktop, steps, "program-compose-smallest-cc");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// With files attached as well, the strip of files and the body give up their room before the
// header does: Tab and Shift+Tab through it find each field whole.
TEST(ComposeRoad, TheSmallestWindowWithCcBccAndFilesCutsNoFieldOfTheHeader) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(
      reopen_crowded(desktop, "Filed", {"quarterly-report.pdf", "budget.xlsx", "team.jpg"}));
  // The keys start in the body: back through Subject, From, Bcc, Cc and To, then on again.
  constexpr std::array steps{"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab",
                             "Tab",       "Tab",       "Tab",       "Tab"};
  expect_header_whole(desktop, steps, "program-compose-smallest-files");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Four and more chips in To and in Cc, wrapped over lines, never take the Subject out of sight: a
// draft reopened with them, its keyboard in the body, shows its Subject whole at the window's
// first size and at smaller ones, the addresses scrolling above it instead.
TEST(ComposeRoad, TheSubjectStaysInSightUnderManyRecipients) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(
      desktop,
      {{"from", "sam@rivera.test"},
       {"to",
        "Ada Ashby <ada.ashby@example.com>, bo.bell@longdomain.example.org, "
        "cy.cole@accounts.example.net, dee.dale@research.example.com"},
       {"cc",
        "eve.east@example.com, fay.fern@example.org, gus.gale@example.net, hal.hill@example.com, "
        "ivy@ivy.test"},
       {"subject", "Many hands"},
       {"body_html", "<p>Room</p>"},
       {"body_text", "Room"}},
      "1700000000000"));
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  for (const auto [width, height] :
       {std::pair(720, 640), std::pair(700, 520), std::pair(640, 480)}) {
    SCOPED_TRACE(std::format("{}x{}", width, height));
    ASSERT_NO_FATAL_FAILURE(sized_with_subject_in_sight(desktop, width, height));
    keep_picture(desktop, std::format("program-compose-many-{}", height), "^New message$");
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The field with the keyboard stays in sight as the window shrinks under it: a draft whose long
// addresses wrap To over lines, with Cc and Bcc, has the keyboard on its Subject in a tall window,
// which is then brought down step by step to the smallest. At each size the Subject stands whole
// under the header's pane, and the words typed at the smallest are the Subject's.
TEST(ComposeRoad, TheFieldWithTheKeysStaysInSightAsTheWindowShrinks) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(
      desktop,
      {{"from", "sam@rivera.test"},
       {"to",
        "alexandra.montgomery-wellington@example.com, "
        "bartholomew.fitzgerald@longdomain.example.org, "
        "constance.vandermeer@accounts.example.net, dmitri.alexandrovich@research.example.com, "
        "eve.eleanor.longname@example.com"},
       {"cc", "bo@example.com"},
       {"bcc", "cy@example.com"},
       {"subject", "Shrinking"},
       {"body_html", "<p>Room</p>"},
       {"body_text", "Room"}},
      "1700000000000"));
  ASSERT_NO_FATAL_FAILURE(reopen_draft(desktop, "Shrinking"));
  desktop.resize(900, 900, "^New message$");
  ASSERT_TRUE(
      Desktop::wait_for([&] { return desktop.size("^New message$") == std::pair(900, 900); }));
  ASSERT_TRUE(desktop.settle("^New message$"));
  desktop.keys("shift+Tab");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("text: Subject"); }, 5s))
      << focused(desktop);
  for (const auto [width, height] :
       {std::pair(800, 640), std::pair(700, 560), std::pair(640, 480)}) {
    SCOPED_TRACE(std::format("{}x{}", width, height));
    ASSERT_NO_FATAL_FAILURE(sized_with_subject_in_sight(desktop, width, height));
    EXPECT_EQ(focused(desktop).substr(0, 13), "text: Subject");
  }
  keep_picture(desktop, "program-compose-shrunk-subject", "^New message$");
  desktop.type(" soon");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto kept = drafts(desktop);
    return kept.size() == 1 && kept.front().at("subject").as_string() == "Shrinking soon";
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The compose windows of the real program, new and reply, in the stored light and dark schemes.
TEST(ComposeRoad, TheNewAndReplyWindowsInLightAndDark) {
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true});
    std::filesystem::create_directories(desktop.config());
    std::ofstream(desktop.config() / "prefs.json")
        << std::format(R"({{"version":1,"payload":{{"scheme":"{}","look":"zarno","clock":"24h",)"
                       R"("split_fraction":0.3}}}})",
                       scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    desktop.keys("c");
    ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
    std::this_thread::sleep_for(1s);
    keep_picture(desktop, std::format("program-new-{}", scheme), "^New message$");
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
    desktop.keys("r");
    ASSERT_FALSE(desktop.window("^Reply$").empty()) << desktop.errors();
    std::this_thread::sleep_for(1s);
    keep_picture(desktop, std::format("program-reply-{}", scheme), "^Reply$");
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// Started with the service down over the mail kept on the device, the window works as it does when
// the link drops mid-session: a thread moved to Later, a draft kept from before opened and written
// again, and a new draft wait on the device, and each reaches the service once when it is back.
TEST(ComposeRoad, AStartWithTheServiceDownTriagesAndWritesAndEachChangeArrivesOnce) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = rows(desktop, "inbox");
  ASSERT_FALSE(inbox.empty());
  const std::string moved(inbox.front().at("subject").as_string());
  write_subject(desktop, "Kept before");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(restart_offline(desktop));
  // The notice is heard as it shows: under load one walk of the windows can outlast it.
  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("l"); }, "Moved to Later"))
      << shown_texts(desktop);
  const auto closed = [&] { return desktop.window("^New message$", 1s).empty(); };
  reopen_draft(desktop, "Kept before", false);
  desktop.type("Finished offline.");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for(closed));
  write_new(desktop, "elliot@hartwoodworks.example", "Written offline", "No service.");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for(closed));
  // The drafts' list says so too, with the changes that wait.
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Offline: showing mail on this device \u00b7 "); },
      30s))
      << shown_texts(desktop);

  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  const auto titled = [&](std::string_view subject) {
    return std::ranges::count_if(drafts(desktop), [&](const json::Object& d) {
      return d.at("subject").as_string() == subject;
    });
  };
  const auto later = [&] {
    const auto value = desktop.get("/search?q=state:later");
    const auto* page = value.if_object();
    if (page == nullptr || !page->contains("rows")) return std::ptrdiff_t{0};
    return std::ranges::count_if(page->at("rows").as_array(), [&](const json::Value& row) {
      return row.at("subject").as_string() == moved;
    });
  };
  const auto finished = [&] {
    for (const auto& draft : drafts(desktop)) {
      if (draft.at("subject").as_string() == "Kept before") {
        return std::string_view(draft.at("body_text").as_string()).contains("Finished offline.");
      }
    }
    return false;
  };
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return later() == 1 && titled("Written offline") == 1 && finished(); }, 60s))
      << json::write(desktop.get("/drafts")) << desktop.errors();
  // Nothing comes twice, however long the device goes on.
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(later(), 1);
  EXPECT_EQ(titled("Kept before"), 1);
  EXPECT_EQ(titled("Written offline"), 1);
  EXPECT_EQ(drafts(desktop).size(), 2u);
  EXPECT_TRUE(std::ranges::none_of(rows(desktop, "inbox"), [&](const json::Object& row) {
    return row.at("subject").as_string() == moved;
  }));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Undo on "Draft deleted" reopens the message in the compose window and keeps its stored draft, on
// the road where it was once seen lost: a start with the service down, the service back, the
// scheme switched to Dark in Settings, then a new message and a stored draft deleted and undone.
TEST(ComposeRoad, UndoOnADeletedDraftReopensItAfterAReconnectAndASchemeSwitch) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  const json::Object lunch{{"from", "sam@rivera.test"},
                           {"to", "ada@example.com"},
                           {"subject", "Lunch plan"},
                           {"body_html", "<p>Noon at the market</p>"},
                           {"body_text", "Noon at the market"}};
  ASSERT_EQ(desktop.request("PUT", "/drafts/1700000000001", json::write(json::Value(lunch))).status,
            200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(restart_offline(desktop));
  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return !shown_texts(desktop).contains("Offline: showing mail on this device"); }, 60s))
      << shown_texts(desktop);
  // Dark, on the Appearance page of Settings, which then closes.
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(desktop.focus("^Settings$"));
  desktop.keys("Down Down Down Down Down Down");
  desktop.settle("^Settings$");
  desktop.keys("Tab Left space");
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Settings$", 1s).empty(); }));
  ASSERT_TRUE(desktop.focus());

  const auto composing = [&] { return !desktop.window("^New message$", 1s).empty(); };
  // Deletes the open message with the trash at the foot of its window and, `after` that, clicks
  // Undo on the main window's notice: the window comes back with the message's subject.
  const auto delete_and_undo = [&](std::chrono::milliseconds after, std::string_view subject) {
    desktop.click(674, 598, "^New message$");
    ASSERT_TRUE(Desktop::wait_for([&] { return !composing(); }));
    std::this_thread::sleep_for(after);
    desktop.click(525, 593);
    ASSERT_TRUE(Desktop::wait_for(composing, 5s)) << desktop.errors();
    const auto tree = accessible_tree(desktop);
    EXPECT_TRUE(std::ranges::any_of(tree, [&](const Accessible& field) {
      return field.text == subject;
    })) << shown_texts(desktop, "New message");
    // Past the undo time nothing is deleted: the window, put away, keeps its message as a draft.
    std::this_thread::sleep_for(kUndoWait);
    ASSERT_TRUE(focused(desktop, "^New message$"));
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for([&] { return !composing(); }));
  };
  const auto titled = [&](std::string_view subject) {
    return std::ranges::count_if(drafts(desktop), [&](const json::Object& draft) {
      return draft.at("subject").as_string() == subject;
    });
  };

  write_subject(desktop, "Dark test");
  desktop.keys("Tab ctrl+b");
  desktop.type("Bold dark");
  ASSERT_NO_FATAL_FAILURE(delete_and_undo(1500ms, "Dark test"));
  EXPECT_TRUE(Desktop::wait_for([&] { return titled("Dark test") == 1; })) << desktop.errors();

  reopen_draft(desktop, "Lunch plan");
  ASSERT_NO_FATAL_FAILURE(delete_and_undo(3s, "Lunch plan"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(titled("Lunch plan"), 1) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The mean brightness, 0 to 255, of the middle of the compose window's body, below the words
// written at its top; -1 while the window's picture cannot be read.
double body_brightness(Desktop& desktop, std::string_view title) {
  const auto size = desktop.size(title);
  const auto pixels = desktop.pixels(title);
  if (!size || pixels.size() != static_cast<std::size_t>(size->first) * size->second * 3) return -1;
  const auto [width, height] = *size;
  double sum = 0;
  int count = 0;
  for (int y = height / 2; y < height * 3 / 4; ++y) {
    for (int x = width / 5; x < width * 4 / 5; ++x) {
      const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
      sum += (static_cast<unsigned char>(pixels[i]) + static_cast<unsigned char>(pixels[i + 1]) +
              static_cast<unsigned char>(pixels[i + 2])) /
             3.0;
      ++count;
    }
  }
  return count == 0 ? -1 : sum / count;
}

// A scheme chosen in Settings while a message is being written reaches its body as well as the
// rest of its window, and the words written in the body stay as they were.
TEST(ComposeRoad, TheBodyTakesASchemeChosenWhileTheMessageIsOpen) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  desktop.use_scheme("dark");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(write_new(desktop, "ada@example.com", "Schemes", "Written in the dark"));
  constexpr std::string_view kComposing = "^New message$";
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto now = body_brightness(desktop, kComposing);
    return now >= 0 && now < 80;
  })) << body_brightness(desktop, kComposing);

  // Light, on the Appearance page of Settings, from Dark one place to its left.
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  ASSERT_TRUE(focused(desktop, "^Settings$")) << desktop.errors();
  desktop.keys("Down Down Down Down Down Down");
  desktop.settle("^Settings$");
  desktop.keys("Tab Left space");
  EXPECT_TRUE(Desktop::wait_for([&] { return body_brightness(desktop, kComposing) > 180; }, 15s))
      << body_brightness(desktop, kComposing);
  keep_picture(desktop, "compose-body-turned-light", kComposing);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Settings$", 1s).empty(); }));

  ASSERT_TRUE(focused(desktop, kComposing)) << desktop.errors();
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return std::ranges::any_of(drafts(desktop), [](const json::Object& draft) {
      return draft.at("subject").as_string() == "Schemes" &&
             draft.at("body_text").as_string() == "Written in the dark";
    });
  })) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The inbox as its rows stand: each subject with whether it is unread, in order.
std::vector<std::pair<std::string, bool>> inbox_rows(Desktop& desktop) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& row : rows(desktop, "inbox")) {
    out.emplace_back(row.at("subject").as_string(), row.at("unread").as_bool());
  }
  return out;
}

// After a pause the main window's keys act again: j moves the list's cursor off its row.
void keys_act_after_a_pause(Desktop& desktop) {
  ASSERT_TRUE(focused(desktop, "^Zarno$")) << desktop.errors();
  std::this_thread::sleep_for(1500ms);
  const auto row = focused(desktop);
  ASSERT_TRUE(row.starts_with("list item: ")) << row;
  desktop.keys("j");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return focused(desktop) != row && focused(desktop).starts_with("list item: "); }, 30s))
      << focused(desktop);
}

// Keys typed in one run with the Escape that closes a message may have been meant for it, and the
// person cannot yet have seen it go: d and l trash nothing and move nothing to Later, the window
// says once that they were ignored, and none of them goes into the message on its way out. Once
// the person pauses, the list's keys act again.
TEST(ComposeRoad, KeysTypedOnAfterTheClosingEscapeActOnNoMail) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto before = inbox_rows(desktop);
  ASSERT_GE(before.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  desktop.keys("Escape d l", 30ms);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_NO_FATAL_FAILURE(keys_act_after_a_pause(desktop));
  // An l a quarter of a second after the Escape, when the main window has the keys back, is still
  // of the run.
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  // The notice clears itself after a few seconds, which one walk of the tree may outlast on a busy
  // machine: it is listened for as the keys go.
  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("Escape l", 250ms); },
      "Some keys typed as the message closed were ignored"))
      << shown_texts(desktop);
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_EQ(inbox_rows(desktop), before) << desktop.errors();
  const auto kept = drafts(desktop);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.front().at("to").as_string(), "ada@example.com");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// After the Ctrl+Enter that sends, the keys of the same run that only show act and those that
// would change mail are dropped, and the window says which: s shows Requests while l moves nothing
// to Later, and the words beside the send's notice say that some keys were ignored, not all.
// When none was, nothing is said of ignored keys: 1 goes back to the Inbox, and the send's notice
// stands alone.
TEST(ComposeRoad, AfterTheSendingCtrlEnterTheWindowSaysOnlyWhatItIgnored) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto before = inbox_rows(desktop);
  const auto in_requests = [&] {
    return shown_texts(desktop).contains("Every new sender waits here until you decide.");
  };

  write_new(desktop, "ada@example.com", "Some dropped", "s l after it");
  EXPECT_TRUE(shows_after(
      desktop, [&] { desktop.keys("ctrl+Return s l", 30ms); },
      "Some keys typed as the message closed were ignored. Message queued"))
      << shown_texts(desktop);
  EXPECT_TRUE(Desktop::wait_for(in_requests)) << shown_texts(desktop);
  // The send's notice has gone with its undo time.
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_EQ(inbox_rows(desktop), before) << desktop.errors();

  ASSERT_NO_FATAL_FAILURE(write_new(desktop, "ada@example.com", "Shown", "Only 1 after it"));
  desktop.keys("ctrl+Return 1", 30ms);
  // What the window shows as it comes back: a walk of it on a busy machine may outlast the
  // notice, which then says nothing either way.
  std::string shown;
  ASSERT_TRUE(Desktop::wait_for([&] {
    shown = shown_texts(desktop);
    return !shown.contains("Every new sender waits here until you decide.");
  })) << shown;
  EXPECT_FALSE(shown.contains("ignored")) << shown;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A key that opens a window acts at once after the Escape that closed a message, however soon it
// comes: r a tenth of a second on opens the reply, and the words typed after it are its body.
TEST(ComposeRoad, ReplyPressedJustAfterTheClosingEscapeOpensAndTakesTheWords) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  desktop.type("ada@example.com");
  desktop.keys("Escape r", 100ms);
  desktop.type("Right away");
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 2; })) << desktop.errors();
  bool written = false;
  for (const auto& draft : drafts(desktop)) {
    written |= std::string_view(draft.at("body_text").as_string()).starts_with("Right away\n\n> ");
  }
  EXPECT_TRUE(written) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A click in the empty room of a reply's body, below the quotation, puts the caret where a reply
// is written, above the quotation: the words typed then are the reply's first line, not the end
// of the last quoted one.
TEST(ComposeRoad, WordsClickedIntoAReplyBelowTheQuotationGoAboveIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("r");
  ASSERT_TRUE(focused(desktop, "^Reply$")) << desktop.errors();
  desktop.settle("^Reply$");
  const auto size = desktop.size("^Reply$");
  ASSERT_TRUE(size.has_value());
  desktop.click(size->first / 2, size->second - 100, "^Reply$");
  desktop.type("hello there");
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  const auto body = std::string(drafts(desktop).front().at("body_text").as_string());
  EXPECT_TRUE(body.starts_with("hello there\n\n> ")) << body;
  EXPECT_FALSE(body.ends_with("hello there")) << body;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Keys typed in one run with the Ctrl+Enter that sends a reply act on no mail of the main window:
// l l p d Space n moves nothing to Later, pins, trashes or opens nothing, and none of
// them goes into the reply on its way out. Once the person pauses, the list's keys act again.
TEST(ComposeRoad, KeysTypedOnAfterTheSendingCtrlEnterActOnNoMail) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto before = inbox_rows(desktop);
  ASSERT_GE(before.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(reply_with(desktop, "Sent in one go"));
  desktop.keys("ctrl+Return l l p d space n", 30ms);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  ASSERT_NO_FATAL_FAILURE(keys_act_after_a_pause(desktop));
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_TRUE(Desktop::wait_for([&] { return sent_with(desktop, "Sent in one go") == 1; }, 60s))
      << desktop.errors();
  EXPECT_EQ(sent_with(desktop, "Sent in one gol"), 0u);
  // The replied thread has its answer now; every other row stands as it was.
  const auto after = inbox_rows(desktop);
  ASSERT_EQ(after.size(), before.size()) << desktop.errors();
  EXPECT_TRUE(std::ranges::equal(after | std::views::drop(1), before | std::views::drop(1)));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// c a tenth of a second after the Ctrl+Enter that sent a reply opens a new message.
TEST(ComposeRoad, NewMessagePressedJustAfterTheSendingCtrlEnterOpens) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(reply_with(desktop, "Sent then another"));
  desktop.keys("ctrl+Return c", 100ms);
  EXPECT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// What the SMTP server receives is what was written, for a plain message, a reply and a message
// with a file: the name typed with an address and the name of a reply's person are in To, every
// line is within the 998 octets a message may carry, a long typed line and a long file name
// included, the text keeps its lines as the Returns made them, and the file comes byte for byte
// under its name. The typed name is of plain letters, quoted for its comma: the key events of
// other letters lean on a keymap that the X server changes as they are typed, and the words they
// make are encoded by the builder, whose own test reads them.
TEST(ComposeRoad, TheSmtpServerReceivesTheNamesAndTheLinesAsWritten) {
  using server::provider::testing::SubmissionServer;
  const SubmissionServer smtp(SubmissionServer::Mode::starttls);
  Desktop desktop(
      {.window_manager = true,
       .service_arguments = {"--submission", std::format("localhost:{}", smtp.port())}});
  // The SMTP server takes the test accounts' password.
  for (const auto* account : {"work", "personal"}) {
    ASSERT_EQ(
        desktop
            .request("PATCH", std::format("/accounts/{}", account),
                     std::format(R"({{"password":"{}"}})", server::provider::testing::kPassword))
            .status,
        200);
  }
  // A name longer than a header's line, and bytes of every value.
  const std::string filename =
      "Plan for the lease renewal, with the figures Ana asked for and the notes of the call.bin";
  std::string bytes;
  for (int i = 0; i < 5'000; ++i) bytes.push_back(static_cast<char>((i * 7) % 256));
  std::ofstream(desktop.home() / filename, std::ios::binary) << bytes;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  std::string long_line;
  while (long_line.size() < 1010) long_line += "word ";
  long_line.pop_back();
  ASSERT_NO_FATAL_FAILURE(
      write_new(desktop, R"("Muller, Ana" <ana@example.org>)", "Names and lines", "Hello Ana,"));
  desktop.keys("Return");
  desktop.type("first line");
  desktop.keys("Return Return");
  desktop.type(long_line);
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_NO_FATAL_FAILURE(reply_with(desktop, "Thanks"));
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  // The file is chosen as in the chooser's own test: a typed path from the home folder, with what
  // the entry completed after the caret taken away.
  ASSERT_NO_FATAL_FAILURE(
      write_new(desktop, "Ana Muller <ana@example.org>", "A file for Ana", "Attached."));
  desktop.click(45, 598, "^New message$");
  ASSERT_TRUE(focused(desktop, "^Attach$")) << desktop.errors();
  desktop.keys("ctrl+l");
  desktop.type("~/" + filename);
  std::this_thread::sleep_for(500ms);
  desktop.keys("shift+End Delete Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Attach$", 1s).empty(); }));
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return smtp.received() == 3; }, 60s))
      << desktop.service_log() << desktop.errors();

  std::string written;
  std::string reply;
  std::string with_file;
  for (const auto& text : smtp.messages()) {
    const auto record = json::parse(text);
    ASSERT_TRUE(record) << text;
    const std::string data(record->at("data").as_string());
    std::size_t longest = 0;
    for (std::size_t at = 0; at < data.size();) {
      const auto end = std::min(data.find("\r\n", at), data.size());
      longest = std::max(longest, end - at);
      at = end + 2;
    }
    EXPECT_LE(longest, 998U) << data;
    if (data.contains("\r\nSubject: Names and lines\r\n")) {
      written = data;
    } else if (data.contains("\r\nSubject: A file for Ana\r\n")) {
      with_file = data;
    } else {
      reply = data;
    }
  }
  EXPECT_TRUE(written.contains("\r\nTo: \"Muller, Ana\" <ana@example.org>\r\n")) << written;
  EXPECT_TRUE(reply.contains("\r\nTo: Elliot Hart <")) << reply;
  EXPECT_TRUE(with_file.contains("\r\nTo: Ana Muller <ana@example.org>\r\n")) << with_file;
  std::optional<server::MessagePart> file;
  for (std::size_t part = 1; !file && part < 8; ++part) {
    auto found = server::find_message_part(with_file, part);
    ASSERT_TRUE(found) << found.error().full();
    if (*found && (*found)->filename) file = **found;
  }
  ASSERT_TRUE(file.has_value()) << with_file;
  EXPECT_EQ(file->filename, filename);
  EXPECT_EQ(file->content.size(), bytes.size());
  EXPECT_TRUE(file->content == bytes);

  const auto sent = sent_message(desktop, "Names and lines");
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent.as_object().at("body_text").as_string(), "Hello Ana,\nfirst line\n\n" + long_line);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The desk's copies of messages not yet saved or sent that lie in the program's data folder.
std::vector<std::filesystem::path> unsent_copies(Desktop& desktop) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator walk(desktop.data(), error), end;
       !error && walk != end; walk.increment(error)) {
    if (walk->path().filename() == "message.json") found.push_back(walk->path());
  }
  return found;
}

// Kills the program as a crash or a power cut would, once the words typed are a few seconds old.
void kill_after_rest(Desktop& desktop) {
  std::this_thread::sleep_for(3s);
  const auto copies = unsent_copies(desktop);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::filesystem::status(copies.front()).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  desktop.kill(SIGKILL);
}

// A message being written when the program is killed, new or a stored draft opened again, is in
// Drafts after the next start with every word typed, and the start says so; its copy on the desk
// goes once it is there.
TEST(ComposeRoad, WordsWrittenBeforeAKillAreInDraftsAfterTheNextStart) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ada@example.com", "Killed mid-sentence", "Every word typed here stays.");
  ASSERT_NO_FATAL_FAILURE(kill_after_rest(desktop));
  ASSERT_TRUE(drafts(desktop).empty());

  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 60s))
      << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("to").as_string(), "ada@example.com");
  EXPECT_EQ(kept.at("subject").as_string(), "Killed mid-sentence");
  EXPECT_EQ(kept.at("body_text").as_string(), "Every word typed here stays.");
  EXPECT_TRUE(
      desktop.errors().contains("The message you were writing when Zarno stopped is in Drafts"))
      << desktop.errors();
  EXPECT_TRUE(unsent_copies(desktop).empty());

  // A stored draft opened again and edited keeps its edits the same way.
  ASSERT_NO_FATAL_FAILURE(list_stored_draft(desktop,
                                            {{"from", "sam@rivera.test"},
                                             {"to", "ada@example.com"},
                                             {"subject", "Reopened"},
                                             {"body_html", "<p>Soon</p>"},
                                             {"body_text", "Soon"}},
                                            "1700000000005"));
  desktop.keys("Return");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.type(" and then some");
  ASSERT_NO_FATAL_FAILURE(kill_after_rest(desktop));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  auto edited = [&] {
    for (const auto& draft : drafts(desktop)) {
      if (draft.at("subject").as_string() == "Reopened") {
        return std::string(draft.at("body_text").as_string());
      }
    }
    return std::string();
  };
  EXPECT_TRUE(Desktop::wait_for([&] { return edited() == "Soon and then some"; }, 60s))
      << edited() << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Writes a new message to Ivy and sends it: its window goes, and the message waits out its undo
// time, which ends at `ends`.
void send_to_ivy(Desktop& desktop, std::string_view subject, std::string_view body,
                 std::chrono::steady_clock::time_point& ends) {
  write_new(desktop, "ivy@example.com", subject, body);
  desktop.keys("ctrl+Return");
  ends = std::chrono::steady_clock::now() + kUndoTime;
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 0s).empty(); }));
}

// A message killed with the program in its undo time was not sent: after the next start it is in
// Drafts, and the start says it was not sent; nothing reaches Sent.
TEST(ComposeRoad, AMessageKilledInItsUndoTimeIsInDraftsNotSent) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  std::chrono::steady_clock::time_point in_undo_time;
  ASSERT_NO_FATAL_FAILURE(
      send_to_ivy(desktop, "Killed while queued", "Not sent, and not lost.", in_undo_time));
  std::this_thread::sleep_for(1s);
  ASSERT_LT(std::chrono::steady_clock::now(), in_undo_time) << "the undo time ended first";
  desktop.kill(SIGKILL);
  ASSERT_EQ(sent_titled(desktop, "Killed while queued"), 0u);

  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  keep_picture(desktop, "program-unsent-after-kill", "^Zarno$");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 60s))
      << desktop.errors();
  const auto kept = drafts(desktop).front();
  EXPECT_EQ(kept.at("subject").as_string(), "Killed while queued");
  EXPECT_EQ(kept.at("body_text").as_string(), "Not sent, and not lost.");
  EXPECT_TRUE(
      desktop.errors().contains("A message was not sent before Zarno stopped: it is in Drafts"))
      << desktop.errors();
  // The window says so too, and keeps saying it past a passing notice's time.
  std::this_thread::sleep_for(kUndoWait);
  EXPECT_TRUE(shown_texts(desktop).contains("A message was not sent before Zarno stopped"))
      << shown_texts(desktop);
  EXPECT_EQ(sent_titled(desktop, "Killed while queued"), 0u);
  EXPECT_TRUE(unsent_copies(desktop).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Two messages kept at one stop, one waiting out its undo time and one being written, are both
// in Drafts after the next start, and the window tells of both.
TEST(ComposeRoad, TwoMessagesKilledAtOnceAreBothToldOf) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  std::chrono::steady_clock::time_point in_undo_time;
  ASSERT_NO_FATAL_FAILURE(send_to_ivy(desktop, "Queued at the kill", "Not sent.", in_undo_time));
  write_new(desktop, "ada@example.com", "Written at the kill", "Half a");
  ASSERT_TRUE(Desktop::wait_for([&] { return unsent_copies(desktop).size() == 2; }, 5s));
  ASSERT_LT(std::chrono::steady_clock::now(), in_undo_time) << "the undo time ended first";
  desktop.kill(SIGKILL);

  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 2; }, 60s))
      << desktop.errors();
  constexpr std::string_view kTold =
      "2 messages from before Zarno stopped are in Drafts: 1 was not sent; 1 you were writing";
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(kTold); }))
      << shown_texts(desktop);
  EXPECT_EQ(sent_titled(desktop, "Queued at the kill"), 0u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The desk's copy of a message goes once the message is kept as a draft, deleted or sent.
TEST(ComposeRoad, TheDeskCopyGoesOnceTheMessageIsSavedDeletedOrSent) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  auto copied = [&] {
    std::this_thread::sleep_for(3s);
    return unsent_copies(desktop).size() == 1;
  };
  auto gone = [&] { return Desktop::wait_for([&] { return unsent_copies(desktop).empty(); }); };

  write_new(desktop, "ada@example.com", "Kept on the desk", "Saved as a draft.");
  ASSERT_TRUE(copied());
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; })) << desktop.errors();
  EXPECT_TRUE(gone()) << "after save";

  ASSERT_NO_FATAL_FAILURE(reopen_draft(desktop, "Kept on the desk"));
  desktop.type(" And more.");
  ASSERT_TRUE(copied());
  // The delete button at the foot of the compose window.
  desktop.click(674, 598, "^New message$");
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); })) << desktop.errors();
  EXPECT_TRUE(gone()) << "after delete";

  write_new(desktop, "ivy@example.com", "Sent from the desk", "Sent.");
  ASSERT_TRUE(copied());
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(sent_message(desktop, "Sent from the desk").is_object());
  EXPECT_TRUE(gone()) << "after send";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Rewrites the one desk copy as a stop while its send was asked for would leave it: at the
// sending stage, with that Message-ID or none.
void left_sending(Desktop& desktop, std::optional<std::string> message_id) {
  const auto copies = unsent_copies(desktop);
  ASSERT_EQ(copies.size(), 1u);
  std::ifstream in(copies.front());
  auto record = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(record.has_value()) << record.error().full();
  auto& object = record->as_object();
  object["stage"] = "sending";
  json::erase(object, "message_id");
  if (message_id) object["message_id"] = *message_id;
  std::ofstream(copies.front(), std::ios::trunc) << json::write(*record);
}

// A message whose send was asked for before a kill is decided by whether it went: one already in
// Sent leaves nothing in Drafts, and one that cannot be told is in Drafts with a notice to look in
// Sent first.
TEST(ComposeRoad, AMessageKilledWhileItsSendWasAskedForIsDecidedBySent) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ivy@example.com", "Went before the stop", "Sent once.");
  desktop.keys("ctrl+Return");
  const auto sent = sent_message(desktop, "Went before the stop");
  ASSERT_TRUE(sent.is_object());
  const std::string message_id(sent.as_object().at("message_id").as_string());

  write_new(desktop, "ivy@example.com", "Went before the stop", "Sent once.");
  ASSERT_NO_FATAL_FAILURE(kill_after_rest(desktop));
  ASSERT_NO_FATAL_FAILURE(left_sending(desktop, message_id));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return unsent_copies(desktop).empty(); }, 60s))
      << desktop.errors();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(drafts(desktop).empty()) << json::write(desktop.get("/drafts"));
  EXPECT_EQ(sent_titled(desktop, "Went before the stop"), 1u);

  write_new(desktop, "ivy@example.com", "Maybe gone", "Look in Sent.");
  ASSERT_NO_FATAL_FAILURE(kill_after_rest(desktop));
  ASSERT_NO_FATAL_FAILURE(left_sending(desktop, std::nullopt));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 60s))
      << desktop.errors();
  EXPECT_TRUE(
      desktop.errors().contains("A message may have been sent before Zarno stopped: it is "
                                "in Drafts; look in Sent before sending it again"))
      << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A message whose send was asked for before a kill, and whose read in Sent then fails with
// anything but the service's answer that there is no such message, may have gone: it is in Drafts
// with the notice to look in Sent first, never as one that was not sent.
TEST(ComposeRoad, AMessageWhoseReadInSentFailsAfterAKillMayHaveBeenSent) {
  Desktop desktop({.window_manager = true});
  // The program's copy of the mail is held back, so that Sent is read from the service.
  LinkProxy proxy(desktop.service_port());
  for (const auto* method : {"GET", "POST"}) {
    proxy.answer(method, "/replica/", [](const LinkProxy::Request&) {
      return LinkProxy::Reply{.status = 503, .body = R"({"error":"not now"})"};
    });
  }
  desktop.route_program(proxy.url());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  write_new(desktop, "ivy@example.com", "Read in Sent fails", "Maybe gone.");
  ASSERT_NO_FATAL_FAILURE(kill_after_rest(desktop));
  ASSERT_NO_FATAL_FAILURE(left_sending(desktop, "<read-fails@rivera.test>"));
  std::atomic<int> reads = 0;
  proxy.answer("GET", "/messages/", [&](const LinkProxy::Request&) {
    ++reads;
    return LinkProxy::Reply{500, R"({"error":"database is locked"})"};
  });

  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).size() == 1; }, 60s))
      << desktop.errors();
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(
      desktop.errors().contains("A message may have been sent before Zarno stopped: it is "
                                "in Drafts; look in Sent before sending it again"))
      << desktop.errors();
  EXPECT_FALSE(desktop.errors().contains("was not sent")) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The stage of the one desk copy ("writing", "queued" or "sending"); empty when there is not one.
std::string desk_stage(Desktop& desktop) {
  const auto copies = unsent_copies(desktop);
  if (copies.size() != 1) return {};
  std::ifstream in(copies.front());
  const auto record = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  const auto* object = record ? record->if_object() : nullptr;
  const auto* stage = object != nullptr ? object->if_contains("stage") : nullptr;
  return stage != nullptr && stage->is_string() ? std::string(stage->as_string()) : std::string();
}

// The number in the environment variable, or `otherwise`.
unsigned count_from(const char* name, unsigned otherwise) {
  const char* text = std::getenv(name);
  return text == nullptr ? otherwise : static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// The drafts on the service with the subject.
std::vector<json::Object> drafts_titled(Desktop& desktop, std::string_view subject) {
  auto all = drafts(desktop);
  std::erase_if(
      all, [&](const json::Object& draft) { return draft.at("subject").as_string() != subject; });
  return all;
}

// The crash loop: runs that type into compose (a new message, or a stored draft opened again, in
// turn) and kill the program at a random moment, and kills inside a send's undo time. After each
// next start every word typed more than two seconds before the kill is in the draft, the address
// in To as much as the subject's and the body's words, the message is in Drafts once and has not
// gone, and a message killed while queued is in Drafts once, whole, and never sent. By default a
// short loop of four runs and two undo kills; ZARNO_CRASH_RUNS and ZARNO_UNDO_KILLS raise the
// counts, and ZARNO_CRASH_SEED replays the moments of a loop whose seed a failure names. It prints
// its figures.
TEST(ComposeRoad, CrashLoop) {
  const unsigned runs = count_from("ZARNO_CRASH_RUNS", 4);
  const unsigned undo_kills = count_from("ZARNO_UNDO_KILLS", 2);
  const unsigned seed = count_from("ZARNO_CRASH_SEED", std::random_device{}());
  SCOPED_TRACE(std::format("ZARNO_CRASH_SEED={}", seed));
  std::cout << std::format("crash loop: seed {}\n", seed);
  std::mt19937 random(seed);
  auto between = [&](int low, int high) {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random));
  };
  using Clock = std::chrono::steady_clock;
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  std::size_t words_typed = 0;
  std::size_t words_due = 0;
  std::size_t words_lost = 0;
  std::size_t drafts_twice = 0;
  std::size_t in_drafts = 0;
  std::size_t sent = 0;
  std::size_t queued_in_drafts = 0;
  std::size_t queued_lost = 0;
  unsigned runs_done = 0;
  unsigned kills_done = 0;
  // The figures are printed however the loop ends, so that a loop that stopped says how far it
  // came.
  struct AtEnd {
    std::function<void()> print;
    ~AtEnd() { print(); }
  } figures{[&] {
    std::cout << std::format(
        "crash loop: {} writing runs, {} words typed, {} due, {} lost, {} kept twice; {} undo "
        "kills, {} sent, {} in Drafts, {} with words lost; {} drafts kept in all\n",
        runs_done, words_typed, words_due, words_lost, drafts_twice, kills_done, sent,
        queued_in_drafts, queued_lost, in_drafts);
  }};

  // A word typed, the field it went into ("to", "subject" or "body_text") and when.
  struct Typed {
    std::string field;
    std::string text;
    Clock::time_point at;
  };
  // Whether a draft holds the text in that field.
  auto holds = [](const json::Object& draft, const std::string& field, const std::string& text) {
    const auto* value = draft.if_contains(field);
    return value != nullptr && value->is_string() &&
           std::string_view(value->as_string()).contains(text);
  };

  for (unsigned run = 0; run < runs; ++run) {
    SCOPED_TRACE(std::format("writing run {}", run));
    const bool reopened = run % 2 == 1;
    const auto subject = std::format("Loop {}", run);
    const auto id = std::format("17000001{:05}", run);
    std::vector<Typed> typed;
    if (reopened) {
      ASSERT_NO_FATAL_FAILURE(list_stored_draft(desktop,
                                                {{"from", "sam@rivera.test"},
                                                 {"to", "ada@example.com"},
                                                 {"subject", subject},
                                                 {"body_html", "<p>Stored</p>"},
                                                 {"body_text", "Stored"}},
                                                id));
      desktop.keys("Return");
      ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
    } else {
      ASSERT_NO_FATAL_FAILURE(new_message(desktop));
      const auto address = std::format("ada{}@example.com", run);
      desktop.type(address);
      typed.push_back({"to", address, Clock::now()});
      desktop.keys("Tab Tab Tab");
      desktop.type(subject);
      typed.push_back({"subject", subject, Clock::now()});
      desktop.keys("Tab");
    }
    // Words at a person's pace, the kill at any moment among them or after.
    const auto kill_at = Clock::now() + between(500, 9000);
    for (unsigned word = 0; Clock::now() < kill_at; ++word) {
      const auto text = std::format("w{}x{}", run, word);
      desktop.type(" " + text);
      typed.push_back({"body_text", text, Clock::now()});
      std::this_thread::sleep_for(between(50, 700));
    }
    desktop.kill(SIGKILL);
    const auto killed = Clock::now();
    std::vector<Typed> due;
    for (const auto& each : typed) {
      if (killed - each.at > 2s) due.push_back(each);
    }
    words_typed += typed.size();
    words_due += due.size();
    // A stored draft opened again keeps its recipient whenever it was killed.
    if (reopened) due.push_back({"to", "ada@example.com", killed});

    // Each run leaves Drafts empty, so every draft there now is this run's: one killed soon
    // after its subject was typed may keep a part of it.
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    auto kept_in_drafts = [&](const Typed& word) {
      return std::ranges::any_of(drafts(desktop), [&](const json::Object& draft) {
        return holds(draft, word.field, word.text);
      });
    };
    // A desk copy left by the kill goes once it has landed in Drafts, whether or not any word of
    // it was due.
    ASSERT_TRUE(Desktop::wait_for([&] { return unsent_copies(desktop).empty(); }, 30s))
        << desktop.errors();
    if (!due.empty()) {
      Desktop::wait_for([&] { return kept_in_drafts(due.back()); }, 30s);
    }
    for (const auto& word : due) {
      if (!kept_in_drafts(word)) {
        ++words_lost;
        ADD_FAILURE() << "lost " << word.text << " in " << word.field << ": "
                      << json::write(desktop.get("/drafts"));
      }
    }
    const auto kept = drafts(desktop);
    if (kept.size() > 1) ++drafts_twice;
    in_drafts += kept.size();
    EXPECT_LE(kept.size(), 1u) << json::write(desktop.get("/drafts"));
    EXPECT_EQ(sent_titled(desktop, subject), 0u);
    for (const auto& draft : kept) {
      desktop.request("DELETE",
                      std::format("/drafts/{}", std::string_view(draft.at("id").as_string())));
    }
    ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }, 30s))
        << json::write(desktop.get("/drafts"));
    ++runs_done;
  }

  for (unsigned kill = 0; kill < undo_kills; ++kill) {
    SCOPED_TRACE(std::format("undo kill {}", kill));
    const auto subject = std::format("Queued {}", kill);
    const auto address = std::format("ivy{}@example.com", kill);
    const auto body = std::format("Waiting out its undo time q{}.", kill);
    ASSERT_NO_FATAL_FAILURE(write_new(desktop, address, subject, body));
    std::this_thread::sleep_for(1500ms);
    // The undo time starts after the Ctrl+Enter, as the window goes, however late a loaded
    // machine lets it go; the kill comes at a moment among it, a second and a half at least before
    // it can end.
    const auto asked = Clock::now();
    desktop.keys("ctrl+Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 0s).empty(); }));
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(asked + kUndoTime -
                                                                            1500ms - Clock::now());
    if (room > 0ms) std::this_thread::sleep_for(between(0, static_cast<int>(room.count())));
    // Held still, the program shows by its desk copy whether the undo time still ran: one whose
    // send was asked for is copied at the sending stage.
    desktop.signal(SIGSTOP);
    ASSERT_EQ(desk_stage(desktop), "queued") << "the undo time ended first";
    desktop.kill(SIGKILL);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    Desktop::wait_for([&] { return drafts_titled(desktop, subject).size() == 1; }, 30s);
    std::this_thread::sleep_for(kUndoWait);
    const auto kept = drafts_titled(desktop, subject);
    const auto gone = sent_titled(desktop, subject);
    sent += gone;
    in_drafts += kept.size();
    queued_in_drafts += kept.size();
    EXPECT_EQ(kept.size(), 1u) << json::write(desktop.get("/drafts"));
    EXPECT_EQ(gone, 0u);
    // The message handed over for sending was whole: its recipient and its body come back too.
    for (const auto& draft : kept) {
      const bool whole =
          draft.at("to").as_string() == address && draft.at("body_text").as_string() == body;
      if (!whole) ++queued_lost;
      EXPECT_TRUE(whole) << json::write(json::Value(draft));
    }
    for (const auto& draft : kept) {
      desktop.request("DELETE",
                      std::format("/drafts/{}", std::string_view(draft.at("id").as_string())));
    }
    ASSERT_TRUE(Desktop::wait_for([&] { return drafts(desktop).empty(); }, 30s))
        << json::write(desktop.get("/drafts"));
    ++kills_done;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
