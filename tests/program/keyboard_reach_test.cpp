// What a person reaches with the keyboard alone, in the real program against the demo service:
// every choice of a dialog, every field of a message, one stop for a list. The focus is read off
// the real accessibility tree, as a screen reader follows it.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <format>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// The rows the service lists for a search.
json::Array searched(Desktop& desktop, std::string_view query) {
  const auto value = desktop.get(std::format("/search?q={}", query));
  const auto* object = value.if_object();
  const auto* rows = object != nullptr ? object->if_contains("rows") : nullptr;
  return rows != nullptr && rows->is_array() ? rows->get_array() : json::Array{};
}

// Presses the keys and waits a moment for the focus to land.
std::string focus_after(Desktop& desktop, std::string_view keys) {
  desktop.keys(keys);
  std::this_thread::sleep_for(400ms);
  return focused(desktop);
}

// Presses Tab, at most `limit` times, until the focus is on an object whose "role: name" starts
// with `stop`; whether it came there.
bool tab_to(Desktop& desktop, std::string_view stop, int limit = 8) {
  for (int i = 0; i < limit; ++i) {
    if (focus_after(desktop, "Tab").starts_with(stop)) return true;
  }
  return false;
}

// Waits until a screen reader finds the text among the names the windows show, or no longer does.
bool shows(Desktop& desktop, std::string_view text, bool shown = true) {
  return Desktop::wait_for([&] { return shown_texts(desktop).contains(text) == shown; }, 20s);
}

// Opens a new message with c and waits for the keys to be in its To.
void new_message(Desktop& desktop) {
  desktop.keys("c");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "text: To"; }))
      << focused(desktop);
}

// The choices of the Move to Later dialog as a screen reader reads them, in order, the checked one
// in brackets.
std::string until_choices(Desktop& desktop) {
  std::string choices;
  for (const auto& object : accessible_tree(desktop)) {
    if (object.role != "radio button") continue;
    if (!choices.empty()) choices += ", ";
    choices += object.checked ? std::format("[{}]", object.name) : object.name;
  }
  return choices;
}

// The Move to Later dialog answers the keys from the first one, each time it opens: Escape right
// after Shift+L closes it, the keyboard starts on the chosen choice, and Tab walks on to Cancel,
// which Space presses. None of it moves the conversation, nothing in it that takes the focus is
// without a name, each choice is read out by its words and whether it is chosen, and the log
// holds no error.
TEST(KeyboardReach, EscapeAndTabLeaveTheMoveToLaterDialogEachTimeItOpens) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto later = searched(desktop, "state:later").size();
  for (int i = 0; i < 3; ++i) {
    desktop.keys("shift+l Escape", 40ms);
    std::this_thread::sleep_for(1500ms);
    ASSERT_FALSE(shown_texts(desktop).contains("Clear when they reply"))
        << "Escape left the dialog open at opening " << i + 1;
  }

  desktop.keys("shift+l");
  ASSERT_TRUE(shows(desktop, "Clear when they reply")) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: No time"; }))
      << focused(desktop);
  EXPECT_EQ(until_choices(desktop), "[No time], Later today, Tomorrow, Next week, Pick a date");
  for (const auto& object : accessible_tree(desktop)) {
    EXPECT_FALSE(object.focusable && object.width > 0 && object.name.empty())
        << "an unnamed " << object.role << " takes the focus";
  }
  EXPECT_TRUE(tab_to(desktop, "check box: Clear when they reply")) << focused(desktop);
  EXPECT_EQ(focus_after(desktop, "Tab"), "button: Cancel");
  desktop.keys("space");
  ASSERT_TRUE(shows(desktop, "Clear when they reply", false)) << "Space on Cancel left it open";
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(shown_texts(desktop).contains("Moved to Later"));
  EXPECT_EQ(searched(desktop, "state:later").size(), later);
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The keys go with the cursor they move. From a view tab, j lights the next row and puts the keys
// on it, so that Return opens that row and not the tab's view; from a rail place, a digit shows
// its view with the keys on the list, where the next letter acts on the row that is lit.
TEST(KeyboardReach, TheListKeysTakeTheKeysFromTheViewTabsAndTheRailToTheList) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto on_row = [&] { return focused(desktop).starts_with("list item: "); };
  ASSERT_TRUE(Desktop::wait_for(on_row)) << focused(desktop);
  const auto first = focused(desktop);

  ASSERT_TRUE(tab_to(desktop, "toggle button: Records")) << focused(desktop);
  desktop.keys("j");
  ASSERT_TRUE(Desktop::wait_for([&] { return on_row() && focused(desktop) != first; }))
      << "after j the keys are on " << focused(desktop);
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);

  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for(on_row)) << focused(desktop);
  ASSERT_TRUE(tab_to(desktop, "toggle button: Pinned", 16)) << focused(desktop);
  desktop.keys("1");
  EXPECT_TRUE(Desktop::wait_for(on_row)) << "after 1 the keys are on " << focused(desktop);
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A zone whose clock reads `hour` o'clock, give or take the minutes, now: its POSIX name, for the
// program's TZ, and its offset east of UTC.
std::pair<std::string, std::chrono::hours> zone_at_hour(int hour) {
  const auto now = std::chrono::system_clock::now();
  const auto utc_hour = std::chrono::floor<std::chrono::hours>(now.time_since_epoch()).count() % 24;
  const auto east = std::chrono::hours(hour - utc_hour);
  return {std::format("ZZZ{:+d}", -east.count()), east};
}

// Opens the Move to Later dialog with Shift+L, once the list has a row for it to act on; whether
// it came with the keyboard on "No time".
testing::AssertionResult open_move_to_later(Desktop& desktop) {
  if (!Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); })) {
    return testing::AssertionFailure() << "no row has the keyboard: " << focused(desktop);
  }
  desktop.keys("shift+l");
  if (!shows(desktop, "Clear when they reply")) {
    return testing::AssertionFailure() << "no Move to Later dialog\n" << desktop.errors();
  }
  if (!Desktop::wait_for([&] { return focused(desktop) == "radio button: No time"; })) {
    return testing::AssertionFailure() << "the keyboard is on " << focused(desktop);
  }
  return testing::AssertionSuccess();
}

// Opens the Move to Later dialog and goes down to its last choice, "Pick a date", whose date field
// then has the keyboard; whether it has.
testing::AssertionResult open_the_date_field(Desktop& desktop) {
  if (auto opened = open_move_to_later(desktop); !opened) return opened;
  desktop.keys("Down Down Down Down");
  if (!Desktop::wait_for([&] { return focused(desktop) == "button: Date"; })) {
    return testing::AssertionFailure() << "the keyboard is on " << focused(desktop);
  }
  return testing::AssertionSuccess();
}

// A screen reader that has read the Move to Later dialog leaves its choices known to it; closing
// the dialog and opening it again gives the toolkit choices it has not yet told the reader of,
// so it warns of no role changed under the reader's eyes.
TEST(KeyboardReach, TheMoveToLaterDialogOpensAgainAfterAScreenReaderReadIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  for (int opening = 0; opening < 3; ++opening) {
    ASSERT_TRUE(open_move_to_later(desktop)) << "opening " << opening + 1;
    desktop.keys("Escape");
    ASSERT_TRUE(shows(desktop, "Clear when they reply", false)) << "opening " << opening + 1;
  }
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains("-CRITICAL **")) << line;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A point of a choice of the Move to Later dialog in the window's pixels; the screen reader's
// places within the dialog are not the window's own. The chosen choice's filled mark, the one
// small spot of the accent above the confirm and within its width, gives the window's place of
// the chosen row; the other choices are as far from it as the screen reader finds them.
std::optional<std::pair<int, int>> choice_in_window(Desktop& desktop, std::string_view name) {
  const auto tree = accessible_tree(desktop);
  const auto object = find(tree, "radio button", name);
  const auto chosen = std::ranges::find_if(tree, [](const Accessible& choice) {
    return choice.role == "radio button" && choice.checked;
  });
  const auto shown = screen_picture(desktop);
  if (object == tree.size() || chosen == tree.end() || !shown) return std::nullopt;
  const auto [width, height] = std::pair(shown->width, shown->height);
  const auto accent = [&](int x, int y) { return shown->accent(x, y); };
  // The confirm: the lowest fill of the accent as wide as the screen reader finds it.
  const auto confirm = find(tree, "button", "Move to Later");
  if (confirm == tree.size()) return std::nullopt;
  std::optional<std::pair<int, int>> button;  // its left edge and its top
  find_run(width, height, accent, [&](int start, int end, int y) {
    if (end - start == tree[confirm].width && !button) button = std::pair(start, y);
    return false;
  });
  if (!button) return std::nullopt;
  std::optional<std::pair<int, int>> mark;  // the chosen mark's left edge and its top
  find_run(width, button->second, accent, [&](int start, int end, int y) {
    if (start < button->first || end > button->first + tree[confirm].width || end - start > 14) {
      return false;
    }
    mark = std::pair(start, y);
    return true;
  });
  if (!mark) return std::nullopt;
  return std::pair(mark->first - 150, mark->second + 4 + (tree[object].y - chosen->y));
}

// Whether, past the undo time, one conversation more than `later` is in Later, and exactly one
// of them is held until 09:00 of the day `ahead` of today (tomorrow by default) in the zone
// `east` of UTC.
testing::AssertionResult held_until(Desktop& desktop, std::size_t later, std::chrono::hours east,
                                    std::chrono::days ahead = std::chrono::days(1)) {
  if (!Desktop::wait_for([&] { return searched(desktop, "state:later").size() == later + 1; },
                         40s)) {
    return testing::AssertionFailure() << "nothing went to Later\n" << desktop.errors();
  }
  const std::chrono::sys_days today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + east)};
  const auto nine = std::chrono::sys_seconds(today + ahead) + std::chrono::hours(9);
  const auto until = std::format("{:%FT%T}", nine - east);
  std::size_t held = 0;
  for (const auto& row : searched(desktop, "state:later")) {
    const auto& value = row.as_object().at("until");
    if (value.is_string() && value.as_string().starts_with(until)) ++held;
  }
  if (held == 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "nothing is held until " << until;
}

// The Move to Later dialog opens with the keyboard on its choices: the arrows move the choice, up
// and down, or a click makes one the choice with the keyboard on it, and Enter carries out the
// choice, as Enter on its confirm does; here "Tomorrow", whose until time shows which choice
// went. The keyboard is then on the list again.
TEST(KeyboardReach, TheArrowsOrAClickChooseInMoveToLaterAndEnterCarriesItOut) {
  for (const bool by_click : {false, true}) {
    SCOPED_TRACE(by_click ? "a click on Tomorrow" : "the arrows to Tomorrow");
    const auto [zone, east] = zone_at_hour(12);
    Desktop desktop({.session_bus = true, .environment = {{"TZ", zone}}});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    const auto later = searched(desktop, "state:later").size();
    ASSERT_TRUE(open_move_to_later(desktop));
    if (by_click) {
      const auto tomorrow = choice_in_window(desktop, "Tomorrow");
      ASSERT_TRUE(tomorrow) << "no choice Tomorrow in sight";
      desktop.click(tomorrow->first, tomorrow->second);
    } else {
      desktop.keys("Down Down Down Up", 60ms);
    }
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: Tomorrow"; }))
        << focused(desktop);
    EXPECT_EQ(until_choices(desktop), "No time, Later today, [Tomorrow], Next week, Pick a date");
    desktop.keys("Return");
    ASSERT_TRUE(shows(desktop, "Clear when they reply", false)) << "Enter left the dialog open";
    // The keyboard is back on the list, whose row has gone to Later.
    EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }, 5s))
        << focused(desktop);
    EXPECT_TRUE(held_until(desktop, later, east));
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// Whether the calendar of a date field is open: its day names show.
bool calendar_shown(Desktop& desktop) {
  return std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
    return object.role == "label" && object.name == "Sun";
  });
}

// "Pick a date" by the keyboard alone: Enter on the empty date field opens the calendar, Enter
// there picks the day, and the next Enter, on the field that now holds it, confirms the move with
// that day instead of opening the calendar again.
TEST(KeyboardReach, ADayPickedByTheKeysIsConfirmedByTheNextEnter) {
  const auto [zone, east] = zone_at_hour(12);
  Desktop desktop({.session_bus = true, .environment = {{"TZ", zone}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto later = searched(desktop, "state:later").size();
  ASSERT_TRUE(open_the_date_field(desktop));
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return calendar_shown(desktop); })) << shown_texts(desktop);
  // The calendar opens on the first day that can be chosen, tomorrow past today's 09:00.
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto tree = accessible_tree(desktop);
    const auto confirm = find(tree, "button", "Move to Later");
    return confirm < tree.size() && tree[confirm].enabled;
  })) << "the picked day left the move unconfirmable";
  EXPECT_EQ(focused(desktop), "button: Date");
  desktop.keys("Return");
  EXPECT_TRUE(shows(desktop, "Clear when they reply", false))
      << "the second Enter left the dialog open; the keyboard on " << focused(desktop);
  EXPECT_FALSE(calendar_shown(desktop)) << "the second Enter opened the calendar again";
  EXPECT_TRUE(held_until(desktop, later, east));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The same keys in one stream, as fast as a person who knows them types: Enter on the empty date
// field, Right in its calendar, Enter there to pick the day after the first that can be chosen,
// and Enter at once on the field that now holds it confirm the move with that day, before the
// window has shown the move as one it can confirm.
TEST(KeyboardReach, ADayPickedByKeysInOneStreamIsConfirmedByTheNextEnter) {
  const auto [zone, east] = zone_at_hour(12);
  Desktop desktop({.session_bus = true, .environment = {{"TZ", zone}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto later = searched(desktop, "state:later").size();
  ASSERT_TRUE(open_the_date_field(desktop));
  desktop.keys("Return Right Return Return", 1ms);
  EXPECT_TRUE(shows(desktop, "Clear when they reply", false))
      << "the last Enter left the dialog open; the keyboard on " << focused(desktop);
  EXPECT_FALSE(calendar_shown(desktop)) << "the last Enter opened the calendar again";
  EXPECT_TRUE(held_until(desktop, later, east, std::chrono::days(2)));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A day as a screen reader hears it from the date field and its calendar.
std::string day_in_words(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  return std::format("{:%A}, {:%B} {}, {}", std::chrono::weekday(day), date.month(),
                     static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
}

// The description of the first object of the role and name; "none" when there is none.
std::string description_of(Desktop& desktop, std::string_view role, std::string_view name) {
  const auto tree = accessible_tree(desktop);
  const auto at = find(tree, role, name);
  return at < tree.size() ? tree[at].description : "none";
}

// A screen reader hears the date field say that it holds no day yet, then the day it holds; the
// calendar goes by the field's name and says the day its arrow keys have reached, and its
// month and year arrows say which way they turn.
TEST(KeyboardReach, TheDateFieldAndItsCalendarSayTheirDayAndArrows) {
  const auto [zone, east] = zone_at_hour(12);
  Desktop desktop({.session_bus = true, .environment = {{"TZ", zone}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(open_the_date_field(desktop));
  EXPECT_EQ(description_of(desktop, "button", "Date"), "No date picked");
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return calendar_shown(desktop); })) << shown_texts(desktop);
  const std::chrono::sys_days today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + east)};
  const auto tree = accessible_tree(desktop);
  const auto calendar = find(tree, "grouping", "Date");
  ASSERT_LT(calendar, tree.size()) << shown_texts(desktop);
  EXPECT_TRUE(tree[calendar].focused);
  // The calendar opens on the first day that can be chosen, tomorrow past today's 09:00.
  EXPECT_EQ(tree[calendar].description, day_in_words(today + std::chrono::days(1)));
  std::vector<std::string> arrows;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].role == "button" && within(tree, i, calendar)) arrows.push_back(tree[i].name);
  }
  EXPECT_EQ(arrows, (std::vector<std::string>{"Previous month", "Next month", "Previous year",
                                              "Next year"}));

  const auto reached = day_in_words(today + std::chrono::days(2));
  desktop.keys("Right");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return description_of(desktop, "grouping", "Date") == reached;
  })) << description_of(desktop, "grouping", "Date");
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return !calendar_shown(desktop); })) << shown_texts(desktop);
  EXPECT_EQ(description_of(desktop, "button", "Date"), reached);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the calendar of "Pick a date" the days gone, and today once its 09:00 has passed, are drawn
// as what cannot be chosen; the calendar opens on the first day that can, the arrows never rest
// on one that cannot, and Enter picks the day, as Space does. The day's 09:00 is the until time.
TEST(KeyboardReach, ThePickedDayIsTheFirstThatCanBeChosenAndEnterTakesIt) {
  const auto [zone, east] = zone_at_hour(12);
  Desktop desktop({.session_bus = true, .environment = {{"TZ", zone}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto later = searched(desktop, "state:later").size();
  ASSERT_TRUE(open_the_date_field(desktop));
  const auto calendar_open = [&] { return calendar_shown(desktop); };
  desktop.keys("space");
  ASSERT_TRUE(Desktop::wait_for(calendar_open)) << shown_texts(desktop);
  // The day cells follow the day names.
  std::vector<std::pair<std::string, bool>> days;
  bool named = false;
  for (const auto& object : accessible_tree(desktop)) {
    named = named || (object.role == "label" && object.name == "Sat");
    if (named && object.role == "label" && !object.name.empty() && object.name.size() <= 2 &&
        std::isdigit(static_cast<unsigned char>(object.name[0])) != 0) {
      days.emplace_back(object.name, object.enabled);
    }
  }
  const std::chrono::sys_days today{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + east)};
  const auto day_number = [](std::chrono::sys_days day) {
    return std::format("{}", static_cast<unsigned>(std::chrono::year_month_day(day).day()));
  };
  const auto first = std::ranges::find_if(days, [](const auto& day) { return day.second; });
  ASSERT_NE(first, days.end()) << "no day can be chosen";
  EXPECT_TRUE(std::ranges::is_sorted(days, {}, [](const auto& day) { return day.second; }))
      << "days gone and days to come are mixed";
  EXPECT_EQ(first->first, day_number(today + std::chrono::days(1)))
      << "past 09:00 the first day to choose is tomorrow";
  if (first != days.begin()) {
    EXPECT_EQ(std::prev(first)->first, day_number(today)) << "today is offered past its 09:00";
  }

  // Back from the first day that can be chosen, the arrows stay; Enter takes it, and the
  // calendar closes with no word of a day gone.
  desktop.keys("Left Up Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return !calendar_open(); })) << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("That date has gone")) << shown_texts(desktop);
  ASSERT_TRUE(tab_to(desktop, "button: Move to Later", 4)) << focused(desktop);
  desktop.keys("space");
  EXPECT_TRUE(held_until(desktop, later, east));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The Move to Later dialog takes the height of what it shows: the date field's room comes with
// "Pick a date" and goes with it. The dialog stands centred, so its title shows where its top is.
TEST(KeyboardReach, TheMoveToLaterDialogShrinksBackWhenTheDateFieldGoes) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto title_at = [&] {
    int top = -1;
    for (const auto& object : accessible_tree(desktop)) {
      if (object.role == "label" && object.name == "Move to Later" && object.height > 0 &&
          (top < 0 || object.y < top)) {
        top = object.y;
      }
    }
    return top;
  };
  desktop.keys("shift+l");
  ASSERT_TRUE(shows(desktop, "Clear when they reply")) << desktop.errors();
  std::this_thread::sleep_for(500ms);
  const int plain = title_at();
  ASSERT_GE(plain, 0) << "no title Move to Later";
  desktop.keys("Down Down Down Down");
  ASSERT_TRUE(Desktop::wait_for([&] { return title_at() < plain; }))
      << "the date field made no room: " << title_at() << " against " << plain;
  // Back from the date field to the choices, and up to "No time".
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Date"; }))
      << focused(desktop);
  desktop.keys("shift+Tab Up Up Up Up");
  EXPECT_TRUE(Desktop::wait_for([&] { return title_at() == plain; }))
      << "the dialog kept the date field's room: its title at " << title_at() << ", not " << plain;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Tab goes through a new message in the order its fields stand: from To over Cc/Bcc to the From
// line, then the subject and the body; the toolbar's Send leads on to To, not to From. On the From
// line the keys choose the sender.
TEST(KeyboardReach, TabGoesThroughANewMessageInTheOrderOfItsFields) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  // An address makes Send a stop of its own.
  desktop.type("ann@example.org");
  std::vector<std::string> stops{"text: To"};
  for (int i = 0; i < 14; ++i) stops.push_back(focus_after(desktop, "Tab"));
  ASSERT_GE(stops.size(), 5U);
  EXPECT_EQ(stops[1], "button: Cc/Bcc") << testing::PrintToString(stops);
  EXPECT_TRUE(stops[2].starts_with("button: From ")) << testing::PrintToString(stops);
  EXPECT_EQ(stops[3], "text: Subject") << testing::PrintToString(stops);
  EXPECT_EQ(stops[4], "entry: Message") << testing::PrintToString(stops);
  const auto send = std::ranges::find(stops, "button: Send");
  ASSERT_NE(send, stops.end()) << testing::PrintToString(stops);
  // The recipient's remove button belongs to To.
  ASSERT_GT(stops.end() - send, 2) << testing::PrintToString(stops);
  EXPECT_EQ(*(send + 1), "button: Remove ann@example.org") << testing::PrintToString(stops);
  EXPECT_EQ(*(send + 2), "text: To") << testing::PrintToString(stops);
  // Enter on From opens the identities, the arrows go down to the second, Work's, and Enter takes
  // it; the From line then names the new sender.
  ASSERT_TRUE(tab_to(desktop, "button: From ", 16)) << focused(desktop);
  desktop.keys("Return");
  EXPECT_TRUE(shows(desktop, "sam@example.com")) << "Enter on From showed no identities";
  const auto works = [](std::string_view stop) {
    return stop.starts_with("list item: ") && stop.contains("sam@example.com");
  };
  std::string lit;
  for (int i = 0; i < 3 && !works(lit); ++i) lit = focus_after(desktop, "Down");
  EXPECT_TRUE(works(lit)) << lit;
  desktop.keys("Return");
  EXPECT_TRUE(shows(desktop, "From Sam Rivera <sam@example.com>")) << shown_texts(desktop);
  EXPECT_TRUE(tab_to(desktop, "button: From Sam Rivera <sam@example.com>", 16)) << focused(desktop);
  EXPECT_EQ(focus_after(desktop, "Tab"), "text: Subject");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Tab round a window from where it is: the stops it makes, as "role: name".
std::vector<std::string> tab_round(Desktop& desktop, int presses) {
  std::vector<std::string> stops;
  for (int i = 0; i < presses; ++i) stops.push_back(focus_after(desktop, "Tab"));
  return stops;
}

// A list is one stop of Tab, on its current row, whose menu button is no stop of its own: Tab
// leaves the list, Shift+Tab comes back to that row and the arrows move in it (the Menu key opens
// the row's menu). So in the main window and in the settings' list of accounts.
TEST(KeyboardReach, AListIsOneStopOfTab) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }))
      << focused(desktop);
  const auto row = focused(desktop);
  for (const auto& stop : tab_round(desktop, 3)) {
    EXPECT_FALSE(stop.starts_with("list item: ")) << "Tab went on in the list to " << stop;
    EXPECT_FALSE(stop.ends_with(": Actions")) << "Tab stopped on a row's menu";
  }
  desktop.keys("shift+Tab shift+Tab");
  EXPECT_EQ(focus_after(desktop, "shift+Tab"), row);
  const auto next = focus_after(desktop, "Down");
  EXPECT_TRUE(next.starts_with("list item: ") && next != row) << next;

  desktop.keys("comma");
  ASSERT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  ASSERT_TRUE(shows(desktop, "sam@example.com"));
  // Round the window once and on into the list again: the head's Add account, the list, the Add
  // account under it, the profile card and the sidebar's row.
  const auto stops = tab_round(desktop, 8);
  const auto accounts = std::ranges::count_if(
      stops, [](const std::string& stop) { return stop.starts_with("list item: Sam Rivera, "); });
  EXPECT_LE(accounts, 2) << testing::PrintToString(stops);
  EXPECT_GE(accounts, 1) << testing::PrintToString(stops);
  EXPECT_FALSE(std::ranges::any_of(stops,
                                   [](const std::string& stop) {
                                     return stop.starts_with("list item: Sam Rivera, sam@example");
                                   }))
      << "Tab went from row to row: " << testing::PrintToString(stops);
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Every scroll pane in sight has a name to say.
void expect_named_panes(const std::vector<Accessible>& tree, std::string_view where) {
  for (const auto& object : tree) {
    if (object.role != "scroll pane" || object.width <= 0) continue;
    const auto& parent =
        object.parent >= 0 ? tree[static_cast<std::size_t>(object.parent)].role : "window";
    EXPECT_FALSE(object.name.empty()) << where << ": a scroll pane in a " << parent;
  }
}

// A screen reader says the account button's account, not its initials; names the scroll panes of
// the main and settings windows; and finds the body of a new message as a named text box of its
// real size, with nothing of no size that takes the focus.
TEST(KeyboardReach, TheAccountTheBodyAndThePanesHaveNames) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  auto tree = accessible_tree(desktop);
  const auto account = std::ranges::find_if(tree, [](const Accessible& object) {
    return object.focusable && object.role.ends_with("button") &&
           object.name.contains("sam@rivera.test");
  });
  EXPECT_NE(account, tree.end()) << "no button says the account";
  expect_named_panes(tree, "main window");

  desktop.keys("comma");
  ASSERT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  ASSERT_TRUE(shows(desktop, "sam@example.com"));
  expect_named_panes(accessible_tree(desktop), "settings");
  desktop.keys("Escape");

  ASSERT_TRUE(desktop.focus());
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  tree = accessible_tree(desktop);
  const auto body = find(tree, "entry", "Message");
  ASSERT_LT(body, tree.size()) << "no text box named Message";
  EXPECT_GT(tree[body].width, 100);
  EXPECT_GT(tree[body].height, 100);
  for (const auto& object : tree) {
    if (!object.focusable || object.role != "text") continue;
    EXPECT_GT(object.width, 0) << "a text box of no size named '" << object.name << "'";
  }
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the palette each list of places is one stop of Tab, and Tab comes round to the search field
// again, where typing goes on; the arrows alone move the lit place.
TEST(KeyboardReach, TabInThePaletteComesRoundToItsField) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("ctrl+k");
  ASSERT_TRUE(shows(desktop, "Jump to a view")) << desktop.errors();
  std::this_thread::sleep_for(500ms);
  constexpr std::string_view kField = "entry: Search mail, or jump to a view or place";
  auto stops = tab_round(desktop, 12);
  const auto field = std::ranges::find(stops, kField);
  ASSERT_NE(field, stops.end()) << "Tab never came back to the field: "
                                << testing::PrintToString(stops);
  stops.erase(field, stops.end());
  const auto rows = std::ranges::count_if(
      stops, [](const std::string& stop) { return stop.starts_with("list item: "); });
  EXPECT_LE(rows, 2) << "Tab went from row to row: " << testing::PrintToString(stops);
  // On round to the field again, where the typing goes on.
  bool back = false;
  for (int i = 0; i < 12 && !back; ++i) back = focus_after(desktop, "Tab") == kField;
  ASSERT_TRUE(back);
  desktop.type("zzq");
  EXPECT_TRUE(shows(desktop, "zzq")) << "what was typed after Tab went round reached no field";
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A screen reader finds the body of a new message as the one text box named Message, holding the
// words written in it and the keys; the buttons of its formatting bar by their names; and, once
// Link is pressed, the Link to field with the focus on it, where the keys then go.
TEST(KeyboardReach, TheBodyItsFormattingAndItsLinkFieldAreReadOut) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(new_message(desktop));
  ASSERT_TRUE(tab_to(desktop, "entry: Message")) << focused(desktop);
  desktop.type("Plans for Friday");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto focus = focused_object(desktop);
    return focus && focus->text == "Plans for Friday";
  })) << "the focused body does not hold the words";
  desktop.keys("shift+Home");
  std::this_thread::sleep_for(400ms);
  auto tree = accessible_tree(desktop);
  std::size_t bodies = 0;
  for (const auto& object : tree) {
    if (object.name != "Message" || (object.role != "text" && object.role != "entry")) continue;
    ++bodies;
    EXPECT_EQ(object.text, "Plans for Friday") << "a text box named Message without the words";
    EXPECT_TRUE(object.focusable && object.focused) << object.role << ": Message";
  }
  EXPECT_EQ(bodies, 1U);
  for (const auto* name :
       {"Bold", "Italic", "Code", "Link", "Bulleted list", "Numbered list", "Quote"}) {
    const auto button = std::ranges::find_if(tree, [&](const Accessible& object) {
      return object.name == name && object.role.ends_with("button");
    });
    EXPECT_NE(button, tree.end()) << "no button " << name << " in the formatting bar";
  }

  // Link, pressed as a screen reader presses it, asks where the selected words lead.
  tree = accessible_tree(desktop, {"Link"});
  EXPECT_LT(find(tree, "entry", "Link to"), tree.size()) << "no field Link to";
  EXPECT_EQ(std::ranges::count_if(tree,
                                  [](const Accessible& object) {
                                    return object.name == "Link" && object.role.ends_with("button");
                                  }),
            2)
      << "the field's Link button is missing";
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Link to"; }))
      << focused(desktop);
  desktop.type("https://example.org");
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto focus = focused_object(desktop);
    return focus && focus->name == "Link to" && focus->text == "https://example.org";
  })) << "what was typed did not reach Link to";
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }))
      << focused(desktop);
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
