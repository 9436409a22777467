// Where the keyboard goes in the reader and around it, in the real program with real keys: off the
// note, off a control that greys out, and back to the list after a search. The focus is read off
// the real accessibility tree, as a screen reader follows it.

#include <algorithm>
#include <chrono>
#include <format>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// Whether the object with the keyboard focus lies wholly in sight: in the window, below its head
// bar (whose view tabs end it), where what scrolls up out of the panes goes.
bool focus_in_sight(Desktop& desktop) {
  constexpr int kEdge = 2;
  const auto size = desktop.size();
  const auto tree = accessible_tree(desktop);
  const auto held = std::ranges::find_if(tree, &Accessible::focused);
  const auto tabs = find(tree, "scroll pane", "Views");
  if (!size || held == tree.end() || tabs == tree.size()) return false;
  return held->y >= tree[tabs].y + tree[tabs].height - kEdge &&
         held->y + held->height <= size->second + kEdge;
}

// Opens the note of the conversation shown and waits for the keyboard to be in it.
bool into_note(Desktop& desktop) {
  desktop.keys("n");
  return Desktop::wait_for([&] { return focused(desktop).starts_with("text"); });
}

// Tab out of the note of a conversation open as a page goes on down the page, to what follows the
// note in sight, whether the note was changed (and "Save note", passed on the way, goes with the
// save) or not; never back up to the page's back arrow, where Enter would close the thread.
TEST(ReaderFocus, TabOutOfTheNoteGoesOnDownThePageInSight) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(open_conversation(desktop)) << desktop.errors() << focused(desktop);
  for (const bool typed : {true, false}) {
    ASSERT_TRUE(into_note(desktop)) << focused(desktop);
    if (typed) desktop.type("Ask Ada");
    desktop.keys("Tab");
    std::this_thread::sleep_for(2s);  // the note is saved and the thread drawn again
    const auto now = focused(desktop);
    EXPECT_FALSE(now.empty()) << typed;
    EXPECT_FALSE(now.starts_with("button: Back")) << typed;
    EXPECT_FALSE(now.starts_with("text")) << typed << " " << now;
    EXPECT_TRUE(focus_in_sight(desktop)) << typed << " " << now;
  }
  // Enter then answers the thread instead of closing it.
  desktop.keys("Return");
  EXPECT_FALSE(desktop.window("^Reply$", 15s).empty()) << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A note being written in the reader beside the list stays in sight, with the keyboard in it, as
// the window narrows and lowers step by step down to its least size, where the reader becomes a
// page; the letters typed at each size all go into the note.
TEST(ReaderFocus, ANoteBeingWrittenStaysInSightAsTheWindowShrinks) {
  Desktop desktop({.session_bus = true});
  // The newest conversation, open beside the list: a long letter, whose head the reader keeps in
  // sight as it opens at its end.
  std::string body;
  for (int line = 1; line <= 40; ++line) body += std::format("Line {} of the plan.\r\n\r\n", line);
  ASSERT_EQ(desktop
                .request("POST", "/__receive",
                         std::format("From: Elliot Hart <elliot@hartwoodworks.example>\r\n"
                                     "To: you@demo.test\r\nSubject: The whole plan\r\n"
                                     "Message-ID: <plan@zarno.test>\r\n"
                                     "Date: {:%a, %d %b %Y %H:%M:%S} +0000\r\n\r\n{}",
                                     std::chrono::floor<std::chrono::seconds>(
                                         std::chrono::system_clock::now()),
                                     body))
                .status,
            200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1600, 1000);
  desktop.settle();
  desktop.keys("shift+s");
  desktop.settle();
  ASSERT_TRUE(into_note(desktop)) << focused(desktop);
  desktop.type("Ask");
  std::string typed = "Ask";
  for (const auto& [width, height] :
       {std::pair(1600, 640), std::pair(1200, 640), std::pair(1000, 560), std::pair(800, 600),
        std::pair(640, 480)}) {
    const auto where = std::format("{}x{}", width, height);
    desktop.resize(width, height);
    desktop.settle();
    EXPECT_TRUE(focused(desktop).starts_with("text")) << where << " " << focused(desktop);
    EXPECT_TRUE(focus_in_sight(desktop)) << where << " " << focused(desktop);
    desktop.type(" a");
    typed += " a";
  }
  EXPECT_EQ(focused_text(desktop), typed);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Tab walks the whole conversation and comes round: from the verbs through a folded card opened
// by Enter (its file's Save button on the way), the newest message, the note and the reply bar to
// Forward, each stop in sight, past the last card before the newest message; Shift+Tab walks back
// over the same cards.
TEST(ReaderFocus, TabWalksTheWholeConversationThroughItsCardsFilesNoteAndReplyBar) {
  Desktop desktop({.session_bus = true});
  // The first conversation: two messages, the earlier one folded and holding a file.
  ASSERT_TRUE(open_conversation(desktop)) << desktop.errors() << focused(desktop);
  ASSERT_TRUE(into_note(desktop)) << focused(desktop);
  desktop.type("Ask Ada");
  desktop.keys("Escape");
  std::this_thread::sleep_for(2s);  // the note is saved and the thread drawn again
  auto tab = [&](std::string_view key) {
    desktop.keys(key);
    std::this_thread::sleep_for(400ms);
    return focused(desktop);
  };
  std::string now;
  for (int i = 0; i < 16 && !now.starts_with("button: Elliot Hart"); ++i) now = tab("Tab");
  ASSERT_TRUE(now.starts_with("button: Elliot Hart")) << now;
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Save"); }));
  // Forward from the opened card, in order: its Save, the note, the reply bar, Reply All, Forward.
  const std::vector<std::string> stops{"button: Save", "text", "button: Reply", "button: Reply All",
                                       "button: Forward"};
  std::vector<std::string> walked;
  std::size_t reached = 0;
  for (int i = 0; i < 30 && reached < stops.size(); ++i) {
    now = tab("Tab");
    walked.push_back(now);
    EXPECT_FALSE(now.empty()) << "Tab " << i << " left the keyboard nowhere";
    EXPECT_TRUE(focus_in_sight(desktop)) << "Tab " << i << " " << now;
    if (now.starts_with(stops[reached])) ++reached;
  }
  EXPECT_EQ(reached, stops.size()) << ::testing::PrintToString(walked);
  // On from Forward the keyboard leaves the thread for the rest of the window and comes round.
  EXPECT_NE(tab("Tab"), walked.back());
  desktop.keys("shift+Tab");
  std::this_thread::sleep_for(400ms);
  // Back over the newest message to the opened card's file, each stop in sight.
  bool back = false;
  for (int i = 0; i < 30 && !back; ++i) {
    now = tab("shift+Tab");
    EXPECT_TRUE(focus_in_sight(desktop)) << "Shift+Tab " << i << " " << now;
    back = now.starts_with("button: Save");
  }
  EXPECT_TRUE(back) << now;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A conversation read as a page in a small window opens at its newest message, and whatever takes
// the keyboard there is in sight at once: the newest message it opens on, the rename field at its
// title, the note, and each control that Tab reaches on the way down. At 800 by 650 the first
// conversation is a little taller than the pane once its verbs take two lines.
TEST(ReaderFocus, WhatTakesTheKeyboardInTheReaderIsInSight) {
  for (const auto& [width, height] : {std::pair(640, 480), std::pair(800, 650)}) {
    const auto where = std::format("{}x{}", width, height);
    Desktop desktop({.session_bus = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    ASSERT_TRUE(Desktop::wait_for([&] {
      desktop.resize(width, height);
      std::this_thread::sleep_for(300ms);
      return desktop.size() == std::pair(width, height);
    })) << where;
    desktop.settle();
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
        << where << " " << focused(desktop);
    desktop.settle();
    EXPECT_TRUE(focus_in_sight(desktop)) << where << " " << focused(desktop);
    for (int i = 0; i < 4; ++i) {
      desktop.keys("Tab");
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(focus_in_sight(desktop)) << where << " Tab " << i << " " << focused(desktop);
    }
    // The rename field and the note, each taken at once and typed into at a person's pace.
    for (const auto* key : {"shift+n", "n"}) {
      desktop.keys(key, 25ms);
      ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("text"); }))
          << where << " " << key << " " << focused(desktop);
      desktop.keys("k e p t", 25ms);
      desktop.settle();
      EXPECT_TRUE(focus_in_sight(desktop)) << where << " " << key << " " << focused(desktop);
      // Enter saves the name; Escape leaves the note, keeping it.
      desktop.keys(std::string_view(key) == "n" ? "Escape" : "Return");
      std::this_thread::sleep_for(1s);
    }
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// A message opened from the keyboard keeps the keyboard, in sight: Enter on a folded line opens
// its card with the focus in the card's head, and "Show earlier messages", which goes as it is
// pressed, hands the focus on to the first of the messages it held back: neither leaves the
// keyboard on nothing the next Tab could go on from.
TEST(ReaderFocus, OpeningAFoldedMessageKeepsTheKeyboardOnItInSight) {
  Desktop desktop({.session_bus = true});
  // The second conversation: twelve messages, eight of them behind "Show earlier messages".
  ASSERT_TRUE(open_conversation(desktop, 1)) << desktop.errors() << focused(desktop);
  desktop.settle();
  auto step = [&](std::string_view key) {
    desktop.keys(key);
    std::this_thread::sleep_for(400ms);
    return focused(desktop);
  };
  auto to = [&](std::string_view key, std::string_view stop) {
    std::string now;
    for (int i = 0; i < 20 && !now.starts_with(stop); ++i) now = step(key);
    return now;
  };
  ASSERT_EQ(to("Tab", "button: Show earlier messages"), "button: Show earlier messages");
  const auto line = step("Tab");
  ASSERT_TRUE(line.starts_with("button: ")) << line;
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Email headers"; }))
      << focused(desktop);
  desktop.settle();
  EXPECT_TRUE(focus_in_sight(desktop)) << focused(desktop);

  ASSERT_EQ(to("shift+Tab", "button: Show earlier messages"), "button: Show earlier messages");
  desktop.keys("Return");
  std::string now;
  EXPECT_TRUE(Desktop::wait_for([&] {
    now = focused(desktop);
    return now.starts_with("button: ") && now != "button: Show earlier messages";
  })) << now;
  desktop.settle();
  EXPECT_TRUE(focus_in_sight(desktop)) << focused(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Show earlier messages"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Leaving a search over a long list, or clearing its words, shows the list at once, as it was,
// the cursor on the row it was on: no "Loading", no jump to the top; and the whole of it, down to
// its last row, comes after.
TEST(ReaderFocus, LeavingASearchShowsTheLongListAtOnceWithItsCursorOnTheSameRow) {
  // Five thousand rows are more than the list puts back at once and more than one step of the
  // rest that follows them, as a list of any length is; a larger seed only makes the service's
  // start longer, which the sanitized build cannot afford.
  Desktop desktop({.scale = 5000, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  const auto row_named = [&](const std::string& name) {
    return Desktop::wait_for([&] { return focused(desktop) == name; });
  };
  desktop.keys("End");
  desktop.settle();
  const auto last = focused(desktop);
  ASSERT_TRUE(last.starts_with("list item: ")) << last;
  const auto to_cursor_row = [&] {
    desktop.keys("Home");
    desktop.settle();
    desktop.keys("j j j j j");
    desktop.settle();
    return focused(desktop);
  };
  const auto row = to_cursor_row();
  ASSERT_TRUE(row.starts_with("list item: ")) << row;
  ASSERT_NE(row, last);
  const auto name = row.substr(std::string_view("list item: ").size());
  // The list's own search field, closed or emptied first, and a search of the palette.
  struct Search {
    const char* open;
    const char* run;
    const char* leave;
  };
  for (const auto& [open, run, leave] :
       {Search{"slash", "", "ctrl+f"}, Search{"slash", "", "ctrl+a BackSpace ctrl+f"},
        Search{"ctrl+k", "Return", "Escape"}}) {
    desktop.keys(open);
    std::this_thread::sleep_for(1s);
    desktop.type("nothingmatchesthis");
    if (*run != 0) desktop.keys(run);
    ASSERT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains(name); })) << open;
    desktop.settle();
    desktop.keys(leave, 100ms);
    // The rows come back from the list kept, with nothing to wait for in between.
    bool loading = false;
    EXPECT_TRUE(Desktop::wait_for([&] {
      const auto shown = shown_texts(desktop);
      loading = loading || shown.contains("Loading");
      return shown.contains(name);
    })) << open
        << " " << leave;
    EXPECT_FALSE(loading) << open << " " << leave;
    EXPECT_TRUE(row_named(row)) << open << " " << leave << ": " << focused(desktop);
    // The rest of the list follows: its last row is there to go to.
    desktop.settle();
    desktop.keys("End");
    EXPECT_TRUE(row_named(last)) << open << " " << leave << ": " << focused(desktop);
    ASSERT_EQ(to_cursor_row(), row) << open << " " << leave;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Back from a conversation read far down a long list as a page, which another client moved out of
// the list meanwhile, the keyboard is on the row that took its place, wholly in sight, and stays
// so as the window grows.
TEST(ReaderFocus, BackFromAConversationMovedElsewhereTheRowWithTheKeysIsInSight) {
  Desktop desktop({.scale = 1000, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1100, 700);
  desktop.settle();
  std::string steps = "j";
  for (int row = 1; row < 40; ++row) steps += " j";
  desktop.keys(steps, 30ms);
  desktop.settle();
  const auto row = focused(desktop);
  ASSERT_TRUE(row.starts_with("list item: ")) << row;
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);
  const auto open = desktop.get("/workflow/views/inbox?limit=500");
  std::string id;
  // The conversation open is the one whose row was focused: its subject is in the row's name.
  for (const auto& each : open.as_object().at("rows").as_array()) {
    const auto* subject = each.as_object().if_contains("subject");
    if (subject != nullptr && subject->is_string() && !subject->as_string().empty() &&
        row.contains(std::format("{},", std::string_view(subject->as_string())))) {
      id = std::string(each.as_object().at("message_id").as_string());
    }
  }
  ASSERT_FALSE(id.empty()) << row;
  ASSERT_EQ(
      desktop.request("POST", std::format("/threads/{}/move", id), R"({"view":"reading"})").status,
      200);
  std::this_thread::sleep_for(6s);  // the list is loaded again behind the page
  desktop.keys("alt+Left");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }))
      << focused(desktop);
  desktop.settle();
  EXPECT_TRUE(focus_in_sight(desktop)) << focused(desktop);
  desktop.resize(1300, 900);
  desktop.settle();
  EXPECT_TRUE(focus_in_sight(desktop)) << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Tab goes down a conversation in the order it is drawn: along each line from left to right, then
// on to the line below, from the verbs to the reply bar. In a message's head that is who sent it,
// when, and then its headers button at the end of the line, though it is half a pixel shorter
// than the sender's name.
TEST(ReaderFocus, TabGoesThroughAConversationAsItIsDrawn) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(open_conversation(desktop)) << desktop.errors() << focused(desktop);
  // The places of the stops are compared with each other: the whole conversation is in view, so
  // that the page does not scroll between them.
  desktop.resize(1100, 980);
  desktop.settle();
  std::vector<Accessible> stops;
  for (int i = 0; i < 30; ++i) {
    desktop.keys("Tab");
    std::this_thread::sleep_for(400ms);
    const auto tree = accessible_tree(desktop);
    const auto held = std::ranges::find_if(tree, &Accessible::focused);
    ASSERT_NE(held, tree.end()) << "Tab " << i << " left the keyboard nowhere";
    stops.push_back(*held);
    // Past Forward, the end of the reply bar, the keyboard leaves the conversation.
    if (stops.size() > 2 && held->name == "Forward" && stops[stops.size() - 2].name == "Reply All")
      break;
  }
  ASSERT_GT(stops.size(), 2U);
  EXPECT_EQ(stops.back().name, "Forward") << "Tab never reached the reply bar's end";
  const auto said = [](const Accessible& stop) {
    return std::format("{}: {} at {},{}", stop.role, stop.name, stop.x, stop.y);
  };
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const auto& before = stops[i - 1];
    const auto& after = stops[i];
    const bool one_line = after.y < before.y + before.height && before.y < after.y + after.height;
    if (one_line) {
      EXPECT_GT(after.x, before.x) << said(before) << " then " << said(after);
    } else {
      EXPECT_GT(after.y, before.y) << said(before) << " then " << said(after);
    }
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// However a rename ends, by Enter, by Escape over the name unchanged or by Discard over a changed
// one, the keyboard goes back to where the rename began: where the page opened, a message's line
// in the fold, its sender's header, or the "…" button whose menu began it; never to the newest
// message's headers button.
TEST(ReaderFocus, TheKeyboardGoesBackFromARenameToWhereItBegan) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(open_conversation(desktop)) << desktop.errors() << focused(desktop);
  // A key of an ending, and the focus it leads to before the next is pressed (none: the last).
  struct Step {
    std::string_view key;
    std::string_view then;
  };
  struct Ending {
    std::string_view name;
    std::string_view typed;
    std::vector<Step> keys;
  };
  const std::vector<Ending> endings{
      {"Enter", "R e n a m e d", {{"Return", ""}}},
      {"Escape", "", {{"Escape", ""}}},
      {"Discard",
       "D r o p p e d",
       {{"Escape", "button: Keep editing"}, {"Tab", "button: Discard"}, {"Return", ""}}},
  };
  // Tab (or Shift+Tab) on to the stop whose words start so, the `times`th met; whether it came.
  const auto tab_to = [&](std::string_view start, int times, std::string_view key) {
    for (int i = 0; i < 20 && times > 0; ++i) {
      if (focused(desktop).starts_with(start) && --times == 0) break;
      desktop.keys(key);
      std::this_thread::sleep_for(300ms);
    }
    return times == 0;
  };
  struct Start {
    std::string_view name;
    std::string_view stop;  // the Tab stop it begins on; empty for where the page opens
    std::string_view key;   // the key that goes there
    int times;              // of the stops so named, the one met this often
    bool menu;              // begun from the stop's menu rather than by Shift+N
  };
  // Down from the back arrow to an earlier message's line, then on to a sender's header, then up
  // to the verbs' "…" button.
  for (const auto& [start, stop, key, times, menu] : std::vector<Start>{
           {"page opened", "", "", 0, false},
           {"message line", "button: Elliot Hart", "Tab", 1, false},
           {"sender header", "button: Sam Rivera", "Tab", 1, false},
           {"more menu", "button: More", "shift+Tab", 1, true},
       }) {
    for (const auto& [name, typed, keys] : endings) {
      // Each ending leaves the keys on the stop again, counted once.
      if (!stop.empty()) {
        ASSERT_TRUE(tab_to(stop, &name == &endings.front().name ? times : 1, key))
            << start << " " << focused(desktop);
      }
      const auto began = focused(desktop);
      if (menu) {
        // The menu opens on its first entry, "Rename thread".
        desktop.keys("Return");
        ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) != began; }))
            << start << " " << name << ": the menu did not open";
        desktop.keys("Return");
      } else {
        desktop.keys("shift+n", 25ms);
      }
      if (!Desktop::wait_for([&] { return focused(desktop).starts_with("text"); })) {
        ADD_FAILURE() << start << " " << name << ": no rename field, " << focused(desktop);
        continue;
      }
      if (!typed.empty()) desktop.keys(typed, 25ms);
      for (const auto& [pressed, then] : keys) {
        desktop.keys(pressed);
        if (then.empty()) continue;
        ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == then; }))
            << start << " " << name << ": " << pressed << " led to " << focused(desktop);
      }
      EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == began; }))
          << start << " " << name << ": " << focused(desktop) << " in place of " << began;
      // It stays there once the thread is read again with its new name.
      std::this_thread::sleep_for(2s);
      EXPECT_EQ(focused(desktop), began) << start << " " << name << ", a moment later";
    }
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
