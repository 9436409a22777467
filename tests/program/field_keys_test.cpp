// The keys a person types into the window's fields, as fast as they come, driven with real keys
// in the real program against the demo service.

#include <algorithm>
#include <csignal>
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

// The message ids of a view's rows, as the service lists them.
std::vector<std::string> view_rows(Desktop& desktop, std::string_view view) {
  std::vector<std::string> ids;
  const auto value = desktop.get(std::format("/workflow/views/{}", view));
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) {
      ids.emplace_back(row.as_object().at("message_id").as_string());
    }
  }
  return ids;
}

std::size_t found(Desktop& desktop, std::string_view query) {
  const auto value = desktop.get(std::format("/search?q={}", query));
  const auto* object = value.if_object();
  const auto* rows = object != nullptr ? object->if_contains("rows") : nullptr;
  return rows != nullptr && rows->is_array() ? rows->get_array().size() : 0;
}

// Whether the window comes to show the text within ten seconds; `shown` keeps what it showed last.
bool comes_to_show(Desktop& desktop, std::string_view text, std::string& shown) {
  return Desktop::wait_for(
      [&] {
        shown = shown_texts(desktop);
        return shown.contains(text);
      },
      10s);
}

// What the list's letter keys change: the Inbox, Requests and Declined views' rows and how many
// conversations are in Later, as the service holds them.
struct MailState {
  std::vector<std::string> inbox, requests, declined;
  std::size_t later = 0;
  bool operator==(const MailState&) const = default;
};

MailState mail_state(Desktop& desktop) {
  return {.inbox = view_rows(desktop, "inbox"),
          .requests = view_rows(desktop, "requests"),
          .declined = view_rows(desktop, "declined"),
          .later = found(desktop, "state:later")};
}

// "l", "s" and "d" are the list's Later, Requests and decline keys; typed at a person's pace right
// after the key that opens a field, they are letters of that field, all of them and in order, and
// change no mail. The program is held still while they are typed, so that it finds them all
// waiting behind the key that opens the field, as a busy machine hands them over.
TEST(FieldKeys, LettersTypedRightAfterTheKeyThatOpensAFieldGoToThatField) {
  Desktop desktop({.session_bus = true});
  const auto before = mail_state(desktop);
  ASSERT_GE(before.inbox.size(), 3u);
  ASSERT_FALSE(before.requests.empty());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  for (int round = 0; round < 2; ++round) {
    // What each field says of the word it holds: the search finds no mail for it, the palette
    // offers to search for it.
    for (const auto& [opener, holds] : {std::pair{"slash", "Nothing matches “lsd”"},
                                        std::pair{"ctrl+k", "Search all mail for “lsd”"},
                                        std::pair{"ctrl+f", "Nothing matches “lsd”"}}) {
      desktop.signal(SIGSTOP);
      desktop.keys(std::format("{} l s d", opener), round == 0 ? 20ms : 40ms);
      desktop.signal(SIGCONT);
      std::string shown;
      EXPECT_TRUE(comes_to_show(desktop, holds, shown)) << opener << " in round " << round << ":\n"
                                                        << shown;
      // Escape would undo a change the letters started: it closes the field only once the
      // change's undo time is over.
      std::this_thread::sleep_for(9s);
      desktop.keys("Escape Escape Escape", 100ms);
      std::this_thread::sleep_for(500ms);
    }
  }
  EXPECT_TRUE(mail_state(desktop) == before) << desktop.errors();
}

// A conversation read as a page covers the list; the search keys still search it: the page gives
// way to the list, and the letters typed right after the key are the search's words, not the
// conversation's Later, Requests and decline keys.
TEST(FieldKeys, TheSearchKeysInAConversationReadAsAPageSearchTheList) {
  Desktop desktop({.session_bus = true});
  // Reading the conversation moves its row: the views' rows are compared as sets.
  const auto as_sets = [](MailState state) {
    for (auto* rows : {&state.inbox, &state.requests, &state.declined}) std::ranges::sort(*rows);
    return state;
  };
  const auto before = as_sets(mail_state(desktop));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  for (const auto* opener : {"slash", "ctrl+f"}) {
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
        << opener << ": " << focused(desktop);
    desktop.signal(SIGSTOP);
    desktop.keys(std::format("{} l s d", opener), 30ms);
    desktop.signal(SIGCONT);
    std::string shown;
    EXPECT_TRUE(comes_to_show(desktop, "Nothing matches “lsd”", shown)) << opener << ":\n" << shown;
    std::this_thread::sleep_for(9s);
    desktop.keys("Escape Escape Escape", 100ms);
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_TRUE(as_sets(mail_state(desktop)) == before) << desktop.errors();
}

// The settings window is another window: the keys typed right after its key wait for it and go
// to it, and none runs in the list it was asked for from. It opens with its list of sections
// focused, where the letters do nothing and each Down goes one section further: three of them,
// between the letters, end on the fourth section, Notifications, which shows just as it does
// after the three Downs alone.
TEST(FieldKeys, LettersTypedRightAfterTheSettingsKeyChangeNoMail) {
  Desktop desktop({.session_bus = true});
  const auto before = mail_state(desktop);
  ASSERT_GE(before.inbox.size(), 3u);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto on_notifications = [&] {
    return Desktop::wait_for([&] { return focused(desktop) == "list item: Notifications"; }, 10s);
  };
  desktop.signal(SIGSTOP);
  desktop.keys("comma l Down s Down d Down e", 30ms);
  desktop.signal(SIGCONT);
  EXPECT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  EXPECT_TRUE(on_notifications()) << focused(desktop);
  std::this_thread::sleep_for(9s);
  EXPECT_TRUE(mail_state(desktop) == before) << desktop.errors();

  // A new start, whose main window has the keyboard again, shows the section without letters.
  const auto with_letters = shown_texts(desktop, "Settings");
  EXPECT_EQ(desktop.quit(), 0);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("comma Down Down Down", 30ms);
  ASSERT_TRUE(on_notifications()) << focused(desktop);
  EXPECT_EQ(shown_texts(desktop, "Settings"), with_letters);
}

// With the search field open and the keys elsewhere (its scope chosen with the mouse, or a thread
// read from the results and left), the search key takes them back to the field: the new word,
// typed at once over the old one, is searched for and runs none of the list's keys.
TEST(FieldKeys, TheSearchKeyBringsTheKeysBackToAnOpenSearchField) {
  Desktop desktop({.session_bus = true});
  // Reading the thread moves its row: the rows are compared as a set.
  const auto inbox_set = [&] {
    auto rows = view_rows(desktop, "inbox");
    std::ranges::sort(rows);
    return rows;
  };
  const auto inbox = inbox_set();
  const auto later = found(desktop, "state:later");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto shows = [&](std::string_view text) {
    return Desktop::wait_for([&] { return shown_texts(desktop).contains(text); }, 10s);
  };
  const auto left_the_field = [&] {
    return Desktop::wait_for([&] {
      const auto focus = focused(desktop);
      return !focus.empty() && !focus.starts_with("text") && !focus.starts_with("entry");
    });
  };

  // The demo's window is 800 wide: the one result is drawn at the top of the list, and the
  // scope's "Inbox" and "All mail" at the right of the field.
  desktop.keys("slash l e a s e", 30ms);
  ASSERT_TRUE(shows("Lease renewal: signed copy")) << shown_texts(desktop);
  desktop.click(661, 96);
  ASSERT_TRUE(left_the_field()) << focused(desktop);
  desktop.click(400, 175);
  ASSERT_TRUE(shows("Forward")) << shown_texts(desktop);
  desktop.keys("Escape slash ctrl+a c r a d l e s", 30ms);
  EXPECT_TRUE(shows("Nothing matches “cradles”")) << desktop.errors();

  desktop.click(731, 96);
  ASSERT_TRUE(left_the_field()) << focused(desktop);
  desktop.keys("slash ctrl+a p r a d l e s Return", 30ms);
  EXPECT_TRUE(shows("Nothing found for “pradles”")) << shown_texts(desktop);

  std::this_thread::sleep_for(9s);
  EXPECT_EQ(inbox_set(), inbox) << desktop.errors();
  EXPECT_EQ(found(desktop, "state:later"), later);
  EXPECT_TRUE(desktop.window("^(New message|Re: .*)$", 0s).empty());
}

// The names of the list's rows in sight, top first.
std::vector<std::string> rows_in_sight(Desktop& desktop) {
  auto tree = accessible_tree(desktop);
  std::erase_if(tree, [](const Accessible& object) { return object.role != "list item"; });
  std::ranges::sort(tree, {}, &Accessible::y);
  std::vector<std::string> names;
  for (const auto& object : tree) names.push_back(object.name);
  return names;
}

// Down from the search field enters its results at the top: the first result has the keys, and
// the next Down goes on to the second. So it does with the keys on a row further down before the
// search, which is among the results too.
TEST(FieldKeys, DownFromTheSearchFieldGoesToTheFirstResult) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("j");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto rows = rows_in_sight(desktop);
    return rows.size() >= 2 && focused(desktop) == "list item: " + rows[1];
  })) << focused(desktop);
  const auto second = rows_in_sight(desktop)[1];

  // "call" finds the first two conversations of the Inbox.
  desktop.keys("slash c a l l", 60ms);
  std::vector<std::string> results;
  ASSERT_TRUE(Desktop::wait_for([&] {
    results = rows_in_sight(desktop);
    return results.size() == 2 && results[1].starts_with(second.substr(0, second.find(',')));
  })) << shown_texts(desktop);
  desktop.keys("Down");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "list item: " + results[0]; }))
      << focused(desktop);
  desktop.keys("Down");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "list item: " + results[1]; }))
      << focused(desktop);
}

// The words are made of the list's own keys (Later, Requests, decline, done, reply, approve and
// write) and match no mail, so the list says what the field holds. Each is typed the moment the
// field is asked for, at a fast and at a person's pace, without holding the program still: every
// letter lands in the field, whole and in order, and no mail changes.
TEST(FieldKeys, WordsTypedAsTheSearchFieldOpensKeepEveryLetterAndChangeNoMail) {
  Desktop desktop({.session_bus = true});
  const auto before = mail_state(desktop);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  const std::vector<std::string> words{"sladecr", "cradles", "raclesd"};
  for (const auto delay : {20ms, 40ms}) {
    for (const auto* opener : {"slash", "ctrl+f"}) {
      for (const auto& word : words) {
        std::string keys = opener;
        for (const char letter : word) keys += std::format(" {}", letter);
        desktop.keys(keys, delay);
        const auto shown = std::format("Nothing matches “{}”", word);
        std::string texts;
        EXPECT_TRUE(comes_to_show(desktop, shown, texts))
            << word << " after " << opener << " at " << delay << ":\n"
            << texts;
        // Ctrl+F closes the field again and gives the keys back to the list.
        desktop.keys("ctrl+f");
        std::this_thread::sleep_for(300ms);
      }
    }
  }
  // A change the letters started is sent once its undo time is over.
  std::this_thread::sleep_for(9s);
  EXPECT_TRUE(mail_state(desktop) == before) << desktop.errors();
}

}  // namespace
}  // namespace zarno
