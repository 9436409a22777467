// The main window in the real program, driven with real keys against the demo service: signing in
// through the browser, mail arriving, a restart without the service, and the keys of the list.
// What the window draws is compared picture to picture; with RAVU_TEST_SCREENSHOTS set, each
// step is also kept as a PNG there.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/link_proxy.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// Keeps the screen, with the window and whatever pops up over it, as NAME.png in the screenshot
// folder, when there is one.
void keep(Desktop& desktop, std::string_view name) {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) return;
  const auto file = std::filesystem::path(folder) / std::format("program-{}.png", name);
  desktop.run({"import", "-window", "root", file.string()});
}

std::string settled(Desktop& desktop) {
  desktop.settle("^Zarno$", 1500ms, 10s);
  return desktop.pixels();
}

// Waits until the window draws something other than `before`.
bool changes_from(Desktop& desktop, const std::string& before) {
  return Desktop::wait_for([&] { return desktop.pixels() != before; }, 20s);
}

TEST(MainWindowProgram, SignsInFromTheGateThroughTheBrowserAndOpensTheInbox) {
  platform::TempDir bin;
  // A browser that follows the sign-in page's redirect and opens the address it leads to, as a
  // desktop does for an address of Zarno's own scheme.
  {
    std::ofstream script(bin / "xdg-open");
    script << std::format(
        "#!/bin/sh\n"
        "location=$(curl -s -o /dev/null -D - \"$1\" | tr -d '\\r' | sed -n "
        "'s/^[Ll]ocation: //p')\n"
        "echo \"$location\" >> \"$0.log\"\n"
        "exec '{}' \"$location\"\n",
        ZARNO_PROGRAM);
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  Desktop desktop({.signed_in = false,
                   .session_bus = true,
                   .environment = {{"PATH", bin.path().string() + ":" + std::getenv("PATH")}}});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  EXPECT_FALSE(std::filesystem::exists(desktop.data() / "session.json"));
  settled(desktop);
  // Signed out there is nowhere to go: Ctrl+K opens no palette over the gate, and a list asked
  // for with the keys there is not where the window opens once signed in.
  desktop.keys("ctrl+k");
  settled(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Check mail"));
  desktop.keys("Escape g s");
  const auto gate = settled(desktop);
  keep(desktop, "gate");

  desktop.keys("Tab Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return std::filesystem::exists(bin / "xdg-open.log"); }))
      << desktop.errors();
  const auto callback = platform::files::read(bin / "xdg-open.log").value_or("");
  EXPECT_TRUE(callback.starts_with("com.zarno:")) << callback;
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        return platform::files::read(desktop.data() / "session.json")
            .value_or("")
            .contains(desktop.token());
      },
      30s))
      << desktop.errors();
  EXPECT_TRUE(changes_from(desktop, gate));
  settled(desktop);
  keep(desktop, "signed-in");
  const auto list_named = [&](std::string_view title) {
    return std::ranges::any_of(accessible_tree(desktop), [&](const Accessible& object) {
      return object.role == "list" && object.name == title;
    });
  };
  EXPECT_TRUE(Desktop::wait_for([&] { return list_named("Inbox"); }, 20s)) << shown_texts(desktop);
  EXPECT_FALSE(list_named("Sent"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

constexpr std::string_view kFreshMail =
    "From: Elliot Hart <elliot@hartwoodworks.example>\r\n"
    "To: me@example.com\r\n"
    "Subject: Fresh news from the harbour\r\n"
    "Message-ID: <fresh-1@example.org>\r\n"
    "Date: Mon, 28 Dec 2026 10:00:00 +0000\r\n"
    "\r\n"
    "The boats are back.\r\n";

// The service's inbox row with `subject`, as JSON text; empty when it lists none.
std::string listed(Desktop& desktop, std::string_view subject) {
  const auto value = desktop.get("/workflow/views/inbox");
  const auto* page = value.if_object();
  if (page == nullptr || !page->contains("rows")) return {};
  for (const auto& row : page->at("rows").as_array()) {
    auto text = json::write(row);
    if (text.contains(subject)) return text;
  }
  return {};
}

TEST(MainWindowProgram, MailArrivesUnpromptedAndTheRowsStayWhenTheServiceGoes) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = settled(desktop);
  keep(desktop, "inbox");

  ASSERT_EQ(desktop.request("POST", "/__receive", kFreshMail).status, 200);
  ASSERT_FALSE(listed(desktop, "Fresh news from the harbour").empty());
  EXPECT_TRUE(changes_from(desktop, inbox)) << desktop.errors();
  const auto received = settled(desktop);
  keep(desktop, "received");

  // The service goes away under the running window: it says so, and a change made now waits.
  desktop.stop_service();
  EXPECT_TRUE(changes_from(desktop, received)) << desktop.errors();
  const auto gone = settled(desktop);
  keep(desktop, "offline");
  desktop.keys("p");
  EXPECT_TRUE(changes_from(desktop, gone));
  settled(desktop);
  keep(desktop, "offline-change");
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();

  // A restart without the service paints the rows this device keeps.
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto offline = settled(desktop);
  ASSERT_FALSE(offline.empty());
  keep(desktop, "restarted-offline");

  // The service's return brings the counts back, and the change that waited reaches it.
  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(changes_from(desktop, offline)) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return listed(desktop, "Re: Carpenter info").contains(R"("pinned":true)"); }, 60s))
      << listed(desktop, "Re: Carpenter info");
  settled(desktop);
  keep(desktop, "back-online");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A laptop's screen, and a window that stands low on it: the palette fits inside the window, so
// it opens there, and the place typed into it opens. One that cannot be placed closes at once,
// and the letters then fall to the list.
TEST(MainWindowProgram, ThePaletteOpensOverAWindowLowOnASmallScreen) {
  Desktop desktop({.screen = "1280x800", .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "windowmove", desktop.window(), "0", "240"});
  desktop.resize(1000, 540);
  settled(desktop);
  desktop.keys("ctrl+k");
  settled(desktop);
  keep(desktop, "palette-low");
  desktop.type("sent");
  desktop.keys("Return");
  // The list's title says where Enter went; the letters falling to the list would open Requests.
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        const auto tree = accessible_tree(desktop);
        return std::ranges::any_of(tree, [](const Accessible& object) {
          return (object.role == "label" || object.role == "list") && object.name == "Sent";
        });
      },
      10s))
      << shown_texts(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A click on the account button at the foot of the rail opens its menu, whose entries a screen
// reader then finds, on a bare X server and under a window manager.
TEST(MainWindowProgram, AClickOnTheAccountButtonOpensItsMenu) {
  for (bool manager : {false, true}) {
    Desktop desktop({.window_manager = manager, .session_bus = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    settled(desktop);
    ASSERT_FALSE(shown_texts(desktop).contains("Check mail")) << manager;
    const auto size = desktop.size();
    ASSERT_TRUE(size) << manager;
    // The button sits in the middle of the rail, its last control.
    desktop.click(52, size->second - 55);
    EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Check mail"); }))
        << manager << desktop.errors();
    keep(desktop, manager ? "account-menu-managed" : "account-menu");
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The account menu opens on its first command each time, whatever was picked in it before, and
// Escape closes it and gives the keys back to the list.
TEST(MainWindowProgram, TheAccountMenuOpensOnItsFirstCommandAndEscapeGivesTheKeysBackToTheList) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto size = desktop.size();
  ASSERT_TRUE(size);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    desktop.click(52, size->second - 55);
    ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Check mail"); }));
    EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "list item: Check mail"; }, 5s))
        << focused(desktop);
    // Down to the keyboard shortcuts, away from the first command, before closing.
    desktop.keys("Down Down");
    desktop.keys("Escape");
    EXPECT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains("Check mail"); }))
        << shown_texts(desktop);
    // The keyboard is back where the list keys act, not on the button that opened the menu.
    EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item"); }))
        << focused(desktop);
  }
  // Enter opens the row `j` moved to, and no menu.
  desktop.keys("j Return", 150ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Check mail"));
  EXPECT_TRUE(desktop.window("^Settings$", 2s).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A click on a rail's place leaves the keys with the list: Enter opens the row `j` moved to
// instead of picking the place again.
TEST(MainWindowProgram, AClickOnARailPlaceGivesTheKeysToTheList) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  // The Inbox, the rail's first place.
  desktop.click(52, 98);
  settled(desktop);
  desktop.keys("j Return", 300ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A place with nothing in it, picked with the keys or on the rail, gives the keys to its empty
// state, which a screen reader reads by its title, and the list's keys act from there: Enter
// opens nothing, "g s" opens Sent. The toolkit would leave them on the rail's first place, where
// Enter goes to the Inbox.
TEST(MainWindowProgram, AnEmptyPlacePickedGivesTheKeysToItsEmptyState) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto keys_on = [&](std::string_view start) {
    return Desktop::wait_for([&] { return focused(desktop).starts_with(start); });
  };
  desktop.keys("g d");
  EXPECT_TRUE(keys_on("grouping: No drafts")) << focused(desktop);
  desktop.keys("Return");
  settled(desktop);
  EXPECT_TRUE(shown_texts(desktop).contains("No drafts")) << shown_texts(desktop);
  desktop.keys("g s");
  EXPECT_TRUE(keys_on("list item: To: ")) << focused(desktop);
  // Drafts, the rail's seventh place.
  desktop.click(52, 362);
  EXPECT_TRUE(keys_on("grouping: No drafts")) << focused(desktop);
  desktop.keys("1");
  EXPECT_TRUE(keys_on("list item: ")) << focused(desktop);
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The place picked on the rail lights in the very picture that first shows its list coming, and
// the place left is no longer lit there: over a long Inbox the window is busy while the list
// changes, and a light that faded across would stand still on the list left meanwhile.
TEST(MainWindowProgram, ARailPlaceLightsAtOnceWhenPickedWhileItsListComes) {
  Desktop desktop({.scale = 1000, .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  // The fill of a lit rail button, at its left inside edge, clear of its icon; the Inbox is the
  // rail's first place and Sent its sixth.
  constexpr int kFillX = 40, kInboxY = 98, kSentY = 318;
  const auto lit = [](const Picture& shown, int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * shown.width + x) * 3;
    return static_cast<unsigned char>(shown.rgb[at + 2]) -
               static_cast<unsigned char>(shown.rgb[at]) >
           20;
  };
  // The Inbox lit, as the person sees it once the window has come; a loaded machine may take
  // longer than the settling allows to draw it.
  std::optional<Picture> before;
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        before = screen_picture(desktop);
        return before && lit(*before, kFillX, kInboxY) && !lit(*before, kFillX, kSentY);
      },
      60s));
  settled(desktop);
  before = screen_picture(desktop);
  ASSERT_TRUE(before);
  // Whether the list pane shows anything but the Inbox's rows of the picture before.
  const auto list_changed = [&](const Picture& shown) {
    if (shown.width != before->width || shown.height != before->height) return true;
    for (int y = 150; y < shown.height - 100; y += 4) {
      const auto from = (static_cast<std::size_t>(y) * shown.width + 200) * 3;
      const auto length = static_cast<std::size_t>(shown.width - 300) * 3;
      if (shown.rgb.compare(from, length, before->rgb, from, length) != 0) return true;
    }
    return false;
  };
  desktop.click(52, kSentY);
  std::optional<Picture> coming;
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        coming = screen_picture(desktop);
        return coming && list_changed(*coming);
      },
      20s));
  keep(desktop, "rail-picked");
  EXPECT_TRUE(lit(*coming, kFillX, kSentY));
  EXPECT_FALSE(lit(*coming, kFillX, kInboxY));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A rail place's tooltip stands beside the place it names, where the toolkit's own stood under
// it, over the next place down the rail; the keys stay where they were.
TEST(MainWindowProgram, ARailPlacesTooltipStandsBesideIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto place = desktop.place();
  ASSERT_TRUE(place);
  // The rail's second place and the third under it, at their middles, on the screen.
  const int place_x = place->first + 52, second_y = place->second + 142,
            third_y = place->second + 186;
  desktop.run({"xdotool", "mousemove", std::to_string(place->first + 600),
               std::to_string(place->second + 400)});
  ASSERT_TRUE(desktop.settle());
  // The whole screen's pixels, with what floats over the window.
  constexpr int kScreenWidth = 1600;
  const auto before = desktop.pixels("");
  ASSERT_FALSE(before.empty());
  // Whether the screen differs from the one before within the box.
  const auto changed = [&](const std::string& shown, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
      const auto from = (static_cast<std::size_t>(y) * kScreenWidth + left) * 3;
      const auto length = static_cast<std::size_t>(right - left) * 3;
      if (shown.size() != before.size() || shown.compare(from, length, before, from, length) != 0)
        return true;
    }
    return false;
  };
  const auto beside = [&](const std::string& shown) {
    return changed(shown, place_x + 40, second_y - 6, place_x + 150, second_y + 6);
  };
  const auto over_next = [&](const std::string& shown) {
    return changed(shown, place_x - 30, third_y - 12, place_x + 30, third_y + 12);
  };
  const auto keys_before = focused(desktop);
  desktop.run({"xdotool", "mousemove", std::to_string(place_x), std::to_string(second_y)});
  std::string shown;
  ASSERT_TRUE(Desktop::wait_for([&] {
    shown = desktop.pixels("");
    return beside(shown) || over_next(shown);
  })) << "no tooltip showed";
  ASSERT_TRUE(desktop.settle());
  shown = desktop.pixels("");
  keep(desktop, "rail-tooltip");
  EXPECT_TRUE(beside(shown)) << "nothing stands beside the place";
  EXPECT_FALSE(over_next(shown)) << "a tooltip stands over the next place";
  EXPECT_EQ(focused(desktop), keys_before) << "the tooltip took the keys";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A place picked on the rail while its list is still on its way gives the keys to the list once
// the list has come: asked for while the list's loading state stood in its place, they wait for
// it rather than go to a list the toolkit no longer shows, which the log would call an error.
TEST(MainWindowProgram, APlacePickedOnTheRailGivesTheKeysToItsListOnceItCame) {
  Desktop desktop({.scale = 1000, .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  // The Inbox is the rail's first place, Requests its second and Sent, which has no rows here,
  // its sixth.
  constexpr int kInboxY = 98, kRequestsY = 142, kSentY = 318;
  desktop.click(52, kSentY);
  settled(desktop);
  for (const int y : {kRequestsY, kInboxY, kRequestsY, kInboxY}) {
    desktop.click(52, y);
    EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item: "); }))
        << "after the place at " << y << " the keys are on " << focused(desktop);
  }
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The rows of the view as the service lists them; none when it lists none.
json::Array rows_of(Desktop& desktop, std::string_view view) {
  auto value = desktop.get(std::format("/workflow/views/{}", view));
  auto* page = value.if_object();
  return page != nullptr && page->contains("rows") ? page->at("rows").as_array() : json::Array();
}

// The keys typed after a place's chord belong to the place it opens: "g e" and Enter typed at
// once, as fast as a person types them, open the conversation at the head of Everything. Enter
// neither goes to the Inbox list that is leaving, nor, while Everything's rows are on their way,
// to the rail's first place, which would only open the Inbox again. Escape typed between them
// leaves Everything for the Inbox, and Enter, waiting for the Inbox to come back, then opens the
// Inbox's head rather than being lost.
TEST(MainWindowProgram, EnterTypedRightAfterAPlacesChordOpensTheHeadOfThatPlace) {
  for (const bool escape : {false, true}) {
    Desktop desktop({.scale = 1000, .window_manager = true, .session_bus = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    settled(desktop);
    const auto everything =
        desktop.get("/search?q=-tag%3Arole%3Atrash%20-tag%3Arole%3Ajunk").at("rows").at(0);
    const auto inbox = rows_of(desktop, "inbox").at(0);
    const auto id = [](const json::Value& row) {
      return std::string(row.at("message_id").as_string());
    };
    ASSERT_NE(id(everything), id(inbox)) << "the Inbox starts with another conversation";
    // A conversation's page is named by its title, one of its messages' subjects.
    const auto thread = desktop.get(std::format("/threads/{}", id(escape ? inbox : everything)));
    std::vector<std::string> titles;
    for (const auto& message : thread.at("messages").as_array()) {
      if (const auto* subject = message.at("subject").if_string()) titles.emplace_back(*subject);
    }
    desktop.keys(escape ? "g e Escape Return" : "g e Return", 30ms);
    // An open conversation has the keys on its Back button.
    EXPECT_TRUE(
        Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }, 20s))
        << "Escape " << escape << ": the keys are on " << focused(desktop);
    const auto tree = accessible_tree(desktop);
    EXPECT_TRUE(std::ranges::any_of(
        titles,
        [&](const std::string& title) { return find(tree, "scroll pane", title) < tree.size(); }))
        << "Escape " << escape << ": " << shown_texts(desktop);
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// How many of the records (rows or drafts) have the subject.
std::size_t titled(const json::Array& records, std::string_view subject) {
  return std::ranges::count_if(records, [&](const json::Value& record) {
    const auto* text = record.at("subject").if_string();
    return text != nullptr && *text == subject;
  });
}

json::Array drafts(Desktop& desktop) {
  auto value = desktop.get("/drafts");
  return value.is_array() ? value.as_array() : json::Array();
}

// Waits for the window, raises it and gives it the keyboard.
bool focused(Desktop& desktop, std::string_view title) {
  const auto id = desktop.window(title);
  return !id.empty() && desktop.run({"xdotool", "windowactivate", "--sync", id}) == 0;
}

// What the sign-out question says, in either window.
constexpr std::string_view kSignOutAsks =
    "This device forgets your sign-in and the mail it keeps for your workspaces. Your mail stays "
    "in your accounts.";

// Whether the window titled `title` shows an object named `name` (a menu's list, a question's
// words), as a screen reader finds it there.
bool shows_in(Desktop& desktop, std::string_view title, std::string_view role,
              std::string_view name) {
  const auto tree = accessible_tree(desktop);
  const auto window = find(tree, "frame", title);
  const auto found = find(tree, role, name);
  return window < tree.size() && found < tree.size() && within(tree, found, window);
}

// Writes a message to Elliot with the subject in a new compose window, which stays open.
void write_message(Desktop& desktop, std::string_view subject) {
  // A person types in the main window a moment after a message before has gone: keys in the
  // same run as the one that put it away act on no mail.
  std::this_thread::sleep_for(700ms);
  desktop.keys("c");
  ASSERT_TRUE(focused(desktop, "^New message$")) << desktop.errors();
  desktop.type("elliot@hartwoodworks.example");
  desktop.keys("Tab Tab Tab");
  desktop.type(subject);
  desktop.keys("Tab");
  desktop.type("Written with the old account.");
}

// Escape from the search gives the keys back to the list they came from: to its row, and on a
// place with nothing in it to its empty state, from where Enter opens nothing. A place gone to
// from the palette gives them to its list, or its empty state, as the palette closes. The toolkit
// would give them to the rail's first place, where Enter opens the Inbox.
TEST(MainWindowProgram, EscapeFromTheSearchGivesTheKeysBackToTheListOrItsEmptyState) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  struct Place {
    std::string_view keys;
    std::string_view holder;  // what has the keys there, as a screen reader says it
    std::string_view shown;   // what the place shows
  };
  for (const auto& place :
       {Place{"1", "list item: ", "Inbox"}, Place{"g d", "grouping: No drafts", "No drafts"},
        Place{"ctrl+k p i n n e d Return", "grouping: Nothing pinned yet", "Nothing pinned yet"}}) {
    const auto keys_on = [&](std::string_view start) {
      return Desktop::wait_for([&] { return focused(desktop).starts_with(start); });
    };
    desktop.keys(place.keys);
    ASSERT_TRUE(keys_on(place.holder)) << place.keys << ": " << focused(desktop);
    desktop.keys("slash");
    EXPECT_TRUE(keys_on("entry: Search")) << place.keys << ": " << focused(desktop);
    desktop.keys("Escape");
    EXPECT_TRUE(keys_on(place.holder)) << place.keys << ": " << focused(desktop);
    if (place.holder.starts_with("list item")) continue;
    desktop.keys("Return");
    settled(desktop);
    EXPECT_TRUE(focused(desktop).starts_with(place.holder)) << focused(desktop);
    EXPECT_TRUE(shown_texts(desktop).contains(place.shown)) << shown_texts(desktop);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The list that holds the keys keeps them as its rows go under them: on the row after the one
// that went, and on its empty state once the last has gone, whether deleted elsewhere or from its
// own compose window; from there Enter opens nothing, where the toolkit's first control, the
// rail's Inbox, would open the Inbox.
TEST(MainWindowProgram, RowsGoingFromUnderTheKeysLeaveThemOnTheNextRowThenTheEmptyState) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  const auto store = [&](std::string_view id, std::string_view subject) {
    const json::Object draft{{"from", "sam@rivera.test"},
                             {"to", "ada@example.com"},
                             {"subject", subject},
                             {"body_html", "<p>Words</p>"},
                             {"body_text", "Words"}};
    return desktop.request("PUT", std::format("/drafts/{}", id), json::write(json::Value(draft)))
        .status;
  };
  ASSERT_EQ(store("1700000000001", "Oldest plan"), 200);
  ASSERT_EQ(store("1700000000002", "Middle plan"), 200);
  ASSERT_EQ(store("1700000000003", "Newest plan"), 200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto keys_on = [&](std::string_view part) {
    return Desktop::wait_for([&] { return focused(desktop).contains(part); }, 30s);
  };
  desktop.keys("g d");
  ASSERT_TRUE(keys_on("list item: ")) << focused(desktop);
  const auto first = focused(desktop);
  const bool newest_first = first.contains("Newest plan");
  ASSERT_TRUE(newest_first || first.contains("Oldest plan")) << first;
  const auto [top, bottom] = newest_first ? std::pair{"1700000000003", "1700000000001"}
                                          : std::pair{"1700000000001", "1700000000003"};
  const auto gone = [&](std::string_view id) {
    return desktop.request("DELETE", std::format("/drafts/{}", id)).status == 200;
  };
  // The row with the keys goes: the one below it takes them, and at the end of the list the one
  // above.
  ASSERT_TRUE(gone(top));
  EXPECT_TRUE(keys_on("Middle plan")) << focused(desktop);
  desktop.keys("j");
  ASSERT_TRUE(keys_on(newest_first ? "Oldest plan" : "Newest plan")) << focused(desktop);
  ASSERT_TRUE(gone(bottom));
  EXPECT_TRUE(keys_on("Middle plan")) << focused(desktop);
  // The last row goes: its empty state takes them.
  ASSERT_TRUE(gone("1700000000002"));
  EXPECT_TRUE(keys_on("grouping: No drafts")) << focused(desktop);

  // A draft deleted from its own window, as the only row of the list.
  ASSERT_EQ(store("1700000000004", "Last plan"), 200);
  ASSERT_TRUE(keys_on("Last plan")) << focused(desktop);
  desktop.keys("Return");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  desktop.settle("^New message$");
  // The trash at the foot of the compose window.
  desktop.click(674, 598, "^New message$");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  EXPECT_TRUE(keys_on("grouping: No drafts")) << focused(desktop);
  desktop.keys("Return");
  settled(desktop);
  EXPECT_TRUE(focused(desktop).starts_with("grouping: No drafts")) << focused(desktop);
  EXPECT_TRUE(shown_texts(desktop).contains("No drafts")) << shown_texts(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Picks "Sign out" from the main window's account menu with the keys, and waits for the question
// in the window titled `asked_in`.
void ask_to_sign_out(Desktop& desktop, std::string_view asked_in) {
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  const auto size = desktop.size();
  ASSERT_TRUE(size);
  desktop.click(52, size->second - 55);
  ASSERT_TRUE(Desktop::wait_for([&] { return shows_in(desktop, "Zarno", "list", "Account"); }))
      << shown_texts(desktop);
  desktop.keys("Down Down Down Down Down Down Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return shows_in(desktop, asked_in, "label", kSignOutAsks); }))
      << shown_texts(desktop);
}

// Opens the settings window beside the main one, which stands at the screen's left edge with its
// account button in sight; the settings window's id, empty when it did not open.
std::string open_settings_beside(Desktop& desktop) {
  desktop.run({"xdotool", "windowmove", desktop.window(), "0", "0"});
  desktop.keys("comma");
  const auto settings = desktop.window("^Settings$");
  if (!settings.empty()) desktop.run({"xdotool", "windowmove", settings, "900", "0"});
  return settings;
}

// Signing out with the keys alone: the account menu's last entry opens the dialog, whose Enter
// cancels (signing out forgets this device's mail), so Tab goes on to its "Sign out". The
// account's open work ends while the account is still there: a message in its undo window goes,
// one being written is kept as a draft, the compose and settings windows close, and nothing
// reaches the service after the sign-out.
TEST(MainWindowProgram, SigningOutFromTheKeyboardEndsTheAccountsWindowsAndWorkFirst) {
  Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_FALSE(open_settings_beside(desktop).empty()) << desktop.errors();

  // The account's work is under way when the question comes: a message sent just before, which
  // the answer finds in its undo window, and one still being written, which the question puts
  // away as a draft.
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Sent before signing out"));
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Written before signing out"));
  // The compose window stands beside the main window's account button.
  desktop.run({"xdotool", "windowmove", desktop.window("^New message$"), "300", "100"});
  desktop.resize(640, 480, "^New message$");

  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  keep(desktop, "sign-out-dialog");
  // The question is asked where it was asked for: the main window stays in front with the keys.
  EXPECT_TRUE(Desktop::wait_for([&] {
    std::string active;
    if (desktop.run({"xdotool", "getactivewindow"}, &active) != 0) return false;
    while (!active.empty() && active.back() == '\n') active.pop_back();
    return active == desktop.window();
  }));
  desktop.keys("Tab Return");
  const auto session = desktop.data() / "session.json";
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return !platform::files::read(session).value_or("").contains(desktop.token()); }, 30s))
      << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.window("^New message$", 1s).empty() && desktop.window("^Settings$", 1s).empty();
  }));
  settled(desktop);
  keep(desktop, "signed-out");
  // Each window closed once: none was asked to close again after it had gone.
  EXPECT_FALSE(desktop.errors().contains("close_window")) << desktop.errors();

  EXPECT_EQ(titled(rows_of(desktop, "sent"), "Sent before signing out"), 1u);
  EXPECT_EQ(titled(drafts(desktop), "Written before signing out"), 1u);
  // Well past the undo window, nothing more has come from the old account.
  const auto sent = rows_of(desktop, "sent").size();
  const auto kept = drafts(desktop).size();
  std::this_thread::sleep_for(10s);
  EXPECT_EQ(rows_of(desktop, "sent").size(), sent);
  EXPECT_EQ(drafts(desktop).size(), kept);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The window under a point of the screen, as the pointer finds it there: the frame that the
// window manager draws around a window; empty when none.
std::string window_under(Desktop& desktop, int x, int y) {
  std::string out;
  if (desktop.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) != 0 ||
      desktop.run({"xdotool", "getmouselocation", "--shell"}, &out) != 0) {
    return {};
  }
  const auto at = out.find("WINDOW=");
  if (at == std::string::npos) return {};
  auto id = out.substr(at + 7);
  return id.substr(0, id.find('\n'));
}

// Asked for from the main window's menu with the settings window standing over the main one's
// middle, the sign-out question stands in front of both, where the settings window, kept above
// its parent, hid it.
TEST(MainWindowProgram, TheSignOutQuestionStandsInFrontOfTheSettingsWindowOverIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.run({"xdotool", "windowmove", desktop.window(), "0", "0"});
  desktop.resize(1500, 950, "^Zarno$");
  settled(desktop);
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window("^Settings$").empty()) << desktop.errors();
  // The settings window stands at the screen's right edge, past the main window's, and over the
  // main window's middle, where its dialogs stand.
  const auto settings_width = desktop.size("^Settings$").value_or(std::pair{0, 0}).first;
  ASSERT_GT(settings_width, 900);
  desktop.run({"xdotool", "windowmove", desktop.window("^Settings$"),
               std::to_string(1600 - settings_width), "20"});
  desktop.settle("^Settings$");
  // The main window shows alone on its rail, beside the settings window.
  const auto main_window = window_under(desktop, 54, 700);
  const auto in_middle = [&] { return window_under(desktop, 750, 475); };
  ASSERT_FALSE(main_window.empty());
  ASSERT_NE(in_middle(), main_window);
  desktop.click(54, 700);
  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  EXPECT_TRUE(Desktop::wait_for([&] { return in_middle() == main_window; }))
      << "the settings window stands over the question";
  keep(desktop, "sign-out-over-settings");
  // A click on the settings window where it stands clear of the main one brings the main window
  // and its question back in front of it, and the question keeps the keys.
  desktop.click(settings_width - 30, 200, "^Settings$");
  desktop.settle("");
  EXPECT_EQ(in_middle(), main_window) << "the settings window, clicked, stands over the question";
  EXPECT_TRUE(Desktop::wait_for([&] { return shows_in(desktop, "Zarno", "label", kSignOutAsks); }));
  // Cancelled, the question leaves the settings window a child of the main one again, which
  // stands above it once the main window is raised.
  desktop.keys("Escape");
  desktop.click(54, 700);
  EXPECT_TRUE(Desktop::wait_for([&] { return in_middle() != main_window; }))
      << "the settings window stays under the main window";
  EXPECT_TRUE(platform::files::read(desktop.data() / "session.json")
                  .value_or("")
                  .contains(desktop.token()));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Asked for from the main window's menu while the settings window has a rename open, the
// sign-out question stands in the main window and takes the keys there; cancelling it leaves the
// rename as it was, its words kept and no question of its own stacked on it.
TEST(MainWindowProgram, TheSignOutQuestionStandsWhereItWasAskedOverARenameInSettings) {
  Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_FALSE(open_settings_beside(desktop).empty()) << desktop.errors();
  ASSERT_TRUE(focused(desktop, "^Settings$"));
  desktop.keys("Down");
  desktop.settle("^Settings$");
  // The view's Rename button, told from the others by the view it names.
  const auto on_rename = [&] {
    const auto object = focused_object(desktop);
    return object && object->name == "Rename" && object->description == "Reading";
  };
  for (int i = 0; i < 30 && !on_rename(); ++i) {
    desktop.keys("Tab");
    desktop.settle("^Settings$", 300ms, 5s);
  }
  ASSERT_TRUE(on_rename()) << focused(desktop);
  desktop.keys("space End");
  desktop.type(" Kin");
  ASSERT_TRUE(Desktop::wait_for([&] {
    const auto object = focused_object(desktop);
    return object && object->text == "Reading Kin";
  })) << focused(desktop);

  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  EXPECT_FALSE(shows_in(desktop, "Settings", "label", kSignOutAsks));
  keep(desktop, "sign-out-over-settings-rename");
  desktop.keys("Escape");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return !shows_in(desktop, "Zarno", "label", kSignOutAsks); }));
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(shown_texts(desktop, "Settings").contains("Discard changes?"))
      << shown_texts(desktop, "Settings");
  EXPECT_TRUE(std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
    return object.text == "Reading Kin";
  })) << shown_texts(desktop, "Settings");
  EXPECT_TRUE(std::filesystem::exists(desktop.data() / "session.json"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A sign-in that ends without the question, as when the sign-in provider refuses to renew it,
// ends the account's windows as signing out does: the compose and settings windows open on it
// close, each once, and the main window asks to sign in again.
TEST(MainWindowProgram, ARefusedRenewalEndsTheAccountsWindowsAsSigningOutDoes) {
  Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
  // The renewal falls due while the windows open; until they are, the provider answers that it
  // is unavailable, which keeps the sign-in for another try, however long they take to open.
  std::atomic<bool> available = false;
  LinkProxy provider(desktop.service_port());
  provider.answer("POST", "/auth/oauth2/token", [&](const LinkProxy::Request& request) {
    if (!available) return LinkProxy::Reply{503, R"({"error":"temporarily_unavailable"})"};
    return provider.forward(request, request.body);
  });
  desktop.sign_in_expiring(provider.url(), "unknown-to-the-provider", 30s);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_FALSE(open_settings_beside(desktop).empty()) << desktop.errors();
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Written as the sign-in ends"));

  available = true;
  const auto session = desktop.data() / "session.json";
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return !platform::files::read(session).value_or("").contains(desktop.token()); }, 120s))
      << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.window("^New message$", 1s).empty() && desktop.window("^Settings$", 1s).empty();
  })) << desktop.errors();
  EXPECT_TRUE(Desktop::wait_for([&] { return shows_in(desktop, "Zarno", "button", "Sign in"); }))
      << shown_texts(desktop);
  keep(desktop, "renewal-refused");
  EXPECT_FALSE(desktop.errors().contains("close_window")) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The compose window stays in front of the main one, so a sign-out asked for with a message open
// puts that message away as a draft first: the question is seen and takes the keys at once, and
// Escape, which keeps the device signed in, opens the message again with the keyboard in its body
// at the words that were selected there. So it goes whether the settings window is open or not:
// the main window asks, where the sign-out was asked for.
TEST(MainWindowProgram, TheSignOutQuestionStandsInFrontOfAnOpenMessage) {
  for (const std::string_view beside : {"nothing", "Settings"}) {
    SCOPED_TRACE(beside);
    constexpr std::string_view asked_in = "Zarno";
    Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    settled(desktop);
    desktop.run({"xdotool", "windowmove", desktop.window(), "0", "0"});
    if (beside == "Settings") {
      ASSERT_FALSE(open_settings_beside(desktop).empty()) << desktop.errors();
      ASSERT_TRUE(focused(desktop, "^Zarno$"));
    }
    ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Open while asked"));
    desktop.keys("Left shift+ctrl+Left");
    // The compose window stands over the main one's middle, beside its account button, smaller
    // than it opens.
    desktop.run({"xdotool", "windowmove", desktop.window("^New message$"), "300", "100"});
    desktop.resize(640, 480, "^New message$");
    ASSERT_TRUE(
        Desktop::wait_for([&] { return desktop.size("^New message$") == std::pair(640, 480); }));
    const auto place = desktop.place("^New message$");
    ASSERT_TRUE(place) << desktop.errors();
    ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, asked_in));
    keep(desktop, std::format("sign-out-over-compose-{}", beside));
    EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }))
        << "the compose window still stands over the question";
    EXPECT_TRUE(
        Desktop::wait_for([&] { return titled(drafts(desktop), "Open while asked") == 1; }));

    desktop.keys("Escape");
    EXPECT_TRUE(
        Desktop::wait_for([&] { return !shows_in(desktop, asked_in, "label", kSignOutAsks); }));
    EXPECT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
    EXPECT_TRUE(Desktop::wait_for([&] {
      return std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
        return object.text == "Open while asked";
      });
    })) << shown_texts(desktop, "New message");
    // It comes back at the size and the place it had.
    EXPECT_EQ(desktop.size("^New message$"), std::pair(640, 480));
    EXPECT_TRUE(Desktop::wait_for([&] { return desktop.place("^New message$") == place; }, 5s))
        << testing::PrintToString(desktop.place("^New message$")) << " instead of "
        << testing::PrintToString(place);
    // The keyboard is back in the body with the word that was selected there shown selected, so
    // that the caret keys act on it at once: Right goes to its end, where the next letters go,
    // and the word stays.
    EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }, 10s))
        << focused(desktop);
    keep(desktop, std::format("compose-reopened-{}", beside));
    desktop.keys("Right");
    desktop.type("ing");
    desktop.keys("Escape");
    EXPECT_TRUE(Desktop::wait_for([&] {
      return std::ranges::any_of(drafts(desktop), [](const json::Value& draft) {
        const auto* text = draft.as_object().if_contains("body_text");
        return text != nullptr && text->is_string() &&
               std::string_view(text->as_string()).contains("Written with the old accounting.");
      });
    })) << json::write(json::Value(drafts(desktop)));
    EXPECT_TRUE(std::filesystem::exists(desktop.data() / "session.json"));
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// Cancel gives a selection in the Subject back as it does the body's: the next letters replace the
// selected word alone.
TEST(MainWindowProgram, CancellingTheSignOutGivesTheSubjectItsSelectionBack) {
  Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.run({"xdotool", "windowmove", desktop.window(), "0", "0"});
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Plans for Friday"));
  desktop.keys("shift+Tab End shift+ctrl+Left");
  desktop.run({"xdotool", "windowmove", desktop.window("^New message$"), "300", "100"});
  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  ASSERT_TRUE(Desktop::wait_for([&] { return titled(drafts(desktop), "Plans for Friday") == 1; }));
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "text: Subject"; }, 10s))
      << focused(desktop);
  desktop.type("Monday");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return titled(drafts(desktop), "Plans for Monday") == 1; }))
      << json::write(json::Value(drafts(desktop)));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Once the message that Cancel opened again is sent, the main window's keys are on its list, not
// on a button of the window: Enter opens the row `j` moved to, and no new message.
TEST(MainWindowProgram, AfterTheSignOutIsCancelledOverAMessageTheListHasTheKeysAgain) {
  Desktop desktop({.screen = "2100x1000", .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.run({"xdotool", "windowmove", desktop.window(), "0", "0"});
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Sent after cancelling"));
  desktop.run({"xdotool", "windowmove", desktop.window("^New message$"), "300", "100"});
  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  ASSERT_TRUE(
      Desktop::wait_for([&] { return titled(drafts(desktop), "Sent after cancelling") == 1; }));
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "entry: Message"; }, 30s))
      << focused(desktop);
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_TRUE(focused(desktop, "^Zarno$"));
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item"); }, 10s))
      << focused(desktop);
  std::this_thread::sleep_for(700ms);
  desktop.keys("j Return", 300ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);
  EXPECT_TRUE(desktop.window("^New message$", 2s).empty()) << "Enter opened a new message";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The menu key opens the lit row's context menu over the list, and Escape puts it away again.
TEST(MainWindowProgram, ARowsContextMenuOpensOverTheListFromTheKeyboard) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // The list is pictured with its first row lit and focused, and with the focus ring that a key
  // shows there and that stays while the keys are on the row: the menu opened and put away once
  // first.
  settled(desktop);
  desktop.keys("shift+F10");
  desktop.settle("", 1500ms, 10s);
  desktop.keys("Escape");
  desktop.settle("", 1500ms, 10s);
  const auto before = desktop.pixels("");
  desktop.keys("shift+F10");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.pixels("") != before; }, 10s));
  desktop.settle("", 1500ms, 10s);
  keep(desktop, "row-context-menu");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.pixels("") == before; }, 10s))
      << "the menu goes and leaves the list as it was";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// How many of the inbox's rows are unread, as the service lists them.
std::ptrdiff_t unread_in_inbox(Desktop& desktop) {
  return std::ranges::count_if(rows_of(desktop, "inbox"), [](const json::Value& row) {
    return row.as_object().at("unread").as_bool();
  });
}

// Escape gives the keys back to the row whose menu the menu key opened, not to the row's "…"
// button: Return then opens the conversation, which is read, instead of the menu again.
TEST(MainWindowProgram, EscapeFromARowsContextMenuGivesTheKeysBackToTheRow) {
  Desktop desktop({.window_manager = true});
  const auto unread = [&] { return unread_in_inbox(desktop); };
  const auto before = unread();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  // A wide window, and a step down first, so that the keys, and their focus ring, are on the list.
  desktop.resize(1280, 800);
  settled(desktop);
  desktop.keys("j");
  settled(desktop);
  for (const auto* key : {"shift+F10", "Menu"}) {
    const auto shown = desktop.pixels("");
    desktop.keys(key);
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.pixels("") != shown; }, 10s)) << key;
    desktop.settle("", 1500ms, 10s);
    desktop.keys("Escape");
    desktop.settle("", 1500ms, 10s);
  }
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return unread() == before - 1; }, 20s))
      << "Return after the menu did not open the row";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A click on a row's "…" button opens the row's menu, and leaves the conversation unread and shut.
TEST(MainWindowProgram, AClickOnARowsMenuButtonOpensItsMenuNotTheConversation) {
  Desktop desktop({.window_manager = true});
  const auto before = unread_in_inbox(desktop);
  ASSERT_GT(before, 0);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto size = desktop.size();
  ASSERT_TRUE(size);
  const auto before_click = desktop.pixels("");
  // The first row's button, at the row's end, below the requests card of the demo's inbox.
  desktop.click(size->first - 55, 213);
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.pixels("") != before_click; }, 10s));
  desktop.settle("", 1500ms, 10s);
  keep(desktop, "row-menu-button");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(unread_in_inbox(desktop), before) << "the click opened the conversation";
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The centre of the topmost button of the accent's fill as wide as a row's Approve button, in the
// window's pixels: the screen reader's places of the row's controls are not the window's own.
std::optional<std::pair<int, int>> row_approve_button(Desktop& desktop) {
  const auto tree = accessible_tree(desktop);
  const auto in_row = std::ranges::find_if(tree, [&](const Accessible& object) {
    return object.role == "button" && object.name.starts_with("Approve ") && object.parent >= 0 &&
           tree[static_cast<std::size_t>(object.parent)].role != "frame" &&
           std::ranges::any_of(tree, [&](const Accessible& row) {
             return row.role == "list item" &&
                    within(tree, static_cast<std::size_t>(&object - tree.data()),
                           static_cast<std::size_t>(&row - tree.data()));
           });
  });
  const auto shown = screen_picture(desktop);
  if (in_row == tree.end() || !shown) return std::nullopt;
  const auto [width, height] = std::pair(shown->width, shown->height);
  const auto accent = [&](int x, int y) { return shown->accent(x, y); };
  std::optional<std::pair<int, int>> centre;
  find_run(width, height, accent, [&](int start, int end, int y) {
    if (end - start != in_row->width) return false;
    centre = std::pair(start + in_row->width / 2, y + 8);
    return true;
  });
  return centre;
}

// A row's own Approve in Requests, clicked or pressed from the keyboard, approves its sender, and
// the window answers the keys after it.
TEST(MainWindowProgram, ARowsApproveButtonApprovesItsSenderAndTheWindowGoesOn) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.keys("s");
  settled(desktop);
  for (const std::string_view press : {"click", "Tab Return"}) {
    SCOPED_TRACE(press);
    const auto before = rows_of(desktop, "requests").size();
    ASSERT_GT(before, 0U);
    if (press == "click") {
      const auto at = row_approve_button(desktop);
      ASSERT_TRUE(at);
      desktop.click(at->first, at->second);
    } else {
      ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item"); }))
          << focused(desktop);
      desktop.keys(press, 300ms);
    }
    EXPECT_TRUE(Desktop::wait_for([&] { return rows_of(desktop, "requests").size() < before; }))
        << "the sender still waits";
    // The list keys act again: the key help opens and closes.
    desktop.keys("question");
    EXPECT_TRUE(Desktop::wait_for(
        [&] { return shown_texts(desktop).contains("Press ? from anywhere."); }, 10s))
        << "the window no longer answers the keys";
    desktop.keys("Escape");
    EXPECT_TRUE(Desktop::wait_for(
        [&] { return !shown_texts(desktop).contains("Press ? from anywhere."); }, 10s));
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A screen reader inside a row of Requests hears whom its verdicts are about: each row's Approve
// and Decline are named with the sender the row reads out first, and not the same "Approve" on
// every row.
TEST(MainWindowProgram, ARequestsRowsVerdictsAreNamedForItsSender) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.keys("s");
  settled(desktop);
  const auto tree = accessible_tree(desktop);
  std::size_t named = 0;
  for (std::size_t row = 0; row < tree.size(); ++row) {
    if (tree[row].role != "list item") continue;
    const auto sender = tree[row].name.substr(0, tree[row].name.find(", "));
    for (std::size_t at = row + 1; at < tree.size() && within(tree, at, row); ++at) {
      const auto& name = tree[at].name;
      if (tree[at].role != "button" ||
          !(name.starts_with("Approve") || name.starts_with("Decline")))
        continue;
      EXPECT_EQ(name,
                std::format("{} {}", name.starts_with("Approve") ? "Approve" : "Decline", sender));
      ++named;
    }
  }
  EXPECT_GE(named, 4U) << "fewer than two rows with their verdicts";
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item"); }));
  const auto row = focused(desktop);
  desktop.keys("Tab");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return focused(desktop) ==
           std::format("button: Approve {}", row.substr(11, row.find(", ") - 11));
  })) << row
      << " then " << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A conversation opened as a page, in place of the list, takes the keys that were on its row on
// its way back, the page's first control, and keeps them there once its messages have come: not
// on the view pills of the bar above, nor on its newest message's headers button, where the next
// Enter showed the raw headers. The same for the next conversation that `j` brings onto the page;
// Enter there goes back to the list, on that conversation's row.
TEST(MainWindowProgram, AConversationOpenedAsAPageTakesTheKeysOnItsWayBack) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("list item"); }));
  const auto first = focused(desktop);
  for (const auto* key : {"Return", "j"}) {
    desktop.keys(key);
    EXPECT_TRUE(
        Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }, 20s))
        << key << ": " << focused(desktop);
    // Its messages come and are drawn, and the keys stay.
    settled(desktop);
    EXPECT_TRUE(focused(desktop).starts_with("button: Back")) << key << ": " << focused(desktop);
  }
  desktop.keys("Return");
  std::string now;
  EXPECT_TRUE(Desktop::wait_for([&] {
    now = focused(desktop);
    return now.starts_with("list item") && now != first;
  })) << now;
  EXPECT_FALSE(shown_texts(desktop).contains("Message-ID:"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

TEST(MainWindowProgram, TheListsKeysOpenHelpPlacesSearchAndMarksAndACInTheFilterIsALetter) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto inbox = settled(desktop);

  desktop.keys("question");
  EXPECT_TRUE(changes_from(desktop, inbox));
  const auto help = settled(desktop);
  keep(desktop, "key-help");
  // Under the open key help a letter starts nothing; only Escape acts.
  desktop.keys("c");
  EXPECT_TRUE(desktop.window("^New message$", std::chrono::seconds(3)).empty());
  desktop.keys("Escape");
  EXPECT_TRUE(changes_from(desktop, help));
  settled(desktop);

  desktop.keys("ctrl+k");
  settled(desktop);
  keep(desktop, "palette");
  desktop.type("lat");
  settled(desktop);
  keep(desktop, "palette-lat");
  desktop.keys("Return");
  const auto later = settled(desktop);
  EXPECT_TRUE(later != inbox);
  keep(desktop, "later");

  // In the list's search field, "c" is a letter of the filter and opens no new message.
  desktop.keys("slash");
  desktop.type("zzzzc");
  EXPECT_TRUE(desktop.window("^New message$", std::chrono::seconds(3)).empty());
  desktop.keys("Escape Escape");
  settled(desktop);

  // A search of all mail from the palette that finds nothing.
  desktop.keys("ctrl+k");
  settled(desktop);
  desktop.type("zzzz");
  desktop.keys("Return");
  settled(desktop);
  keep(desktop, "nothing-found");
  desktop.keys("Escape Escape");
  settled(desktop);

  desktop.keys("s");
  const auto requests = settled(desktop);
  keep(desktop, "requests");

  // Back in the Inbox, Space marks rows: marking two draws more than moving the cursor does.
  desktop.keys("1");
  const auto back = settled(desktop);
  EXPECT_TRUE(back != requests);
  desktop.keys("j");
  const auto moved = settled(desktop);
  desktop.keys("k");
  settled(desktop);
  desktop.keys("space j space");
  EXPECT_TRUE(changes_from(desktop, moved));
  EXPECT_TRUE(settled(desktop) != moved);
  keep(desktop, "two-selected");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The name a screen reader begins the inbox row with: its sender and subject.
std::string row_start(const json::Value& row) {
  const auto& fields = row.as_object();
  const auto text = [&](std::string_view key) {
    const auto* value = fields.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
  };
  const auto sender = text("from_name").empty() ? text("from") : text("from_name");
  return std::format("{}, {}, ", sender, text("subject"));
}

// Each letter typed into the search over a long list searches anew: the rows on screen stay in
// sight until the new words' own come, never an empty list saying "Loading", nor "Nothing
// matches", in between. The word "lane" is in every generated message, so once it is typed the
// whole Inbox is its rows; its first letters, words of their own, match nothing.
TEST(MainWindowProgram, SearchWordsTypedOverALongListKeepItsRowsInSight) {
  Desktop desktop({.scale = 20000, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("slash");
  std::this_thread::sleep_for(1s);
  bool between = false;
  const auto watch = [&](std::string_view until, std::chrono::milliseconds limit) {
    return Desktop::wait_for(
        [&] {
          const auto shown = shown_texts(desktop);
          between = between || shown.contains("Loading") || shown.contains("Nothing matches");
          return shown.contains(until);
        },
        limit);
  };
  desktop.keys("l a n e", 20ms);
  // The Inbox's own rows stand in for the results of the first letters until those come: read
  // as the rows of "lane" before the field holds it, they would let a first letter's "Nothing
  // matches" come after the next words were typed.
  ASSERT_TRUE(Desktop::wait_for([&] { return focused_text(desktop) == "lane"; }, 30s))
      << focused(desktop);
  ASSERT_TRUE(watch("Scale message", 30s)) << shown_texts(desktop);
  between = false;
  desktop.keys("space 7", 20ms);
  EXPECT_TRUE(watch("Scale message 39 lane 7", 20s)) << shown_texts(desktop);
  EXPECT_FALSE(between);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Leaving a search brings the list back with the cursor row where it was and in sight, however
// far down the list it stood.
TEST(MainWindowProgram, LeavingASearchShowsTheCursorRowAgain) {
  Desktop desktop({.scale = 300, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  std::string down;
  for (int step = 0; step < 25; ++step) down += "j ";
  desktop.keys(down, 20ms);
  settled(desktop);
  const auto cursor_row = [&]() -> std::optional<Accessible> {
    for (const auto& object : accessible_tree(desktop)) {
      if (object.role == "list item" && object.focused) return object;
    }
    return std::nullopt;
  };
  const auto before = cursor_row();
  ASSERT_TRUE(before) << shown_texts(desktop);

  desktop.keys("slash");
  desktop.keys("l a n e space 7", 20ms);
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("lane 7"); }, 20s));
  settled(desktop);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        return std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
          return object.role == "list item" && !object.name.contains("lane 7");
        });
      },
      20s));
  settled(desktop);

  const auto tree = accessible_tree(desktop);
  const auto list = find(tree, "list", "Inbox");
  ASSERT_LT(list, tree.size()) << shown_texts(desktop);
  const auto row = std::ranges::find_if(tree, [&](const Accessible& object) {
    return object.role == "list item" && object.name == before->name;
  });
  ASSERT_NE(row, tree.end()) << "the cursor row is not drawn: " << before->name;
  EXPECT_GE(row->y, tree[list].y) << before->name;
  EXPECT_LE(row->y + row->height, tree[list].y + tree[list].height) << before->name;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The message ids of the rows that the service answers for `path`, in order; only the pinned
// ones with `pinned`.
std::vector<std::string> row_ids(Desktop& desktop, std::string_view path, bool pinned = false) {
  std::vector<std::string> ids;
  const auto value = desktop.get(path);
  const auto* page = value.if_object();
  if (page == nullptr || !page->contains("rows")) return ids;
  for (const auto& row : page->at("rows").as_array()) {
    const auto* pin = row.as_object().if_contains("pinned");
    if (pinned && !(pin != nullptr && pin->is_bool() && pin->get_bool())) continue;
    ids.emplace_back(row.at("message_id").as_string());
  }
  return ids;
}

// A result of a search opened as a page and left with Escape gives the keys back to its row among
// the results, where the ring is drawn, not to the search field shown again above them: `j` then
// steps to the next result. The field took them, and the letters typed next went into it.
TEST(MainWindowProgram, EscapeFromAResultOfASearchGivesTheKeysBackToItsRow) {
  Desktop desktop({.scale = 300, .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1100, 700);
  settled(desktop);
  // What a screen reader says of the row up to its date, which reading it leaves as it was.
  const auto row_of = [](const std::string& focused) {
    const auto subject = focused.find(", ");
    return subject == std::string::npos ? focused
                                        : focused.substr(0, focused.find(", ", subject + 2));
  };
  const auto keys_on = [&](const std::function<bool(const std::string&)>& holder) {
    return Desktop::wait_for([&] { return holder(focused(desktop)); });
  };
  desktop.keys("slash");
  ASSERT_TRUE(keys_on([](const std::string& now) { return now.starts_with("entry: Search"); }));
  desktop.keys("l a n e space 7", 20ms);
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Scale message 39 lane 7"); }, 20s));
  settled(desktop);
  desktop.keys("Down");
  ASSERT_TRUE(keys_on([](const std::string& now) { return now.starts_with("list item: "); }))
      << focused(desktop);
  const auto row = row_of(focused(desktop));
  desktop.keys("Return");
  // The page's way back names the search it goes back to.
  ASSERT_TRUE(keys_on([](const std::string& now) { return now.starts_with("button: “lane 7”"); }))
      << focused(desktop);
  settled(desktop);
  desktop.keys("Escape");
  EXPECT_TRUE(keys_on([&](const std::string& now) { return row_of(now) == row; }))
      << row << " / " << focused(desktop);
  desktop.keys("j");
  EXPECT_TRUE(keys_on([&](const std::string& now) {
    return now.starts_with("list item: ") && now.contains("lane 7") && row_of(now) != row;
  })) << row
      << " / " << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Leaving a search puts back the long list kept from before it. When another device changed that
// list meanwhile (it moved the conversation under the cursor to Trash), a key typed at once waits
// for the list read again and acts on the row the cursor then shows: it pinned the conversation
// that had left the Inbox, still drawn there from before the search.
TEST(MainWindowProgram, AKeyTypedAsASearchIsLeftActsOnTheListAsItIsNow) {
  Desktop desktop({.scale = 20000, .session_bus = true});
  constexpr std::string_view head = "/workflow/views/inbox?offset=0&limit=2";
  const auto before = row_ids(desktop, head);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("slash");
  std::this_thread::sleep_for(1s);
  desktop.keys("l a n e space 7", 20ms);
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Scale message 39 lane 7"); }, 30s))
      << shown_texts(desktop);
  desktop.settle();
  // The first result goes too: once the search no longer shows it, the window has the change to
  // the Inbox's head that came before it.
  const auto results = row_ids(desktop, "/search?q=lane%207");
  ASSERT_FALSE(results.empty());
  for (const auto& gone : {before[0], results[0]}) {
    ASSERT_EQ(desktop.request("POST", std::format("/messages/{}/trash", gone), R"({"commit":true})")
                  .status,
              200);
  }
  const auto first_result = desktop.get(std::format("/messages/{}", results[0]));
  const std::string subject(first_result.at("subject").as_string());
  ASSERT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains(subject + ","); }, 30s))
      << subject;
  const auto now = row_ids(desktop, head);
  ASSERT_FALSE(now.empty());
  ASSERT_NE(now[0], before[0]);
  desktop.keys("Escape p", 30ms);
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return std::ranges::contains(row_ids(desktop, head, true), now[0]); }, 60s))
      << desktop.errors();
  EXPECT_TRUE(row_ids(desktop, "/search?q=tag%3Arole%3Atrash", true).empty());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Down and Return typed at once after the words of a search, long before its results come over a
// long list, wait for them: the first result opens and is read, and the row the cursor stood on
// before the search, drawn meanwhile, stays unread.
TEST(MainWindowProgram, KeysTypedBeforeASearchsResultsComeActOnThem) {
  Desktop desktop({.scale = 20000, .session_bus = true});
  const auto unread = [&](std::string_view path) {
    const auto page = desktop.get(path);
    return page.at("rows").at(0).at("unread").as_bool();
  };
  constexpr std::string_view head = "/workflow/views/inbox?offset=0&limit=1";
  constexpr std::string_view first_result = "/search?q=lane%207&offset=0&limit=1";
  const auto results = row_ids(desktop, first_result);
  ASSERT_FALSE(results.empty());
  ASSERT_NE(row_ids(desktop, head), results);
  ASSERT_TRUE(unread(head));
  ASSERT_TRUE(unread(first_result));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("slash");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("entry: Search"); }));
  desktop.keys("l a n e space 7 Down Return", 40ms);
  EXPECT_TRUE(Desktop::wait_for([&] { return !unread(first_result); }, 60s)) << focused(desktop);
  desktop.settle();
  EXPECT_TRUE(unread(head));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A letter typed after that Down, the results still to come, is the list's key as the Down took
// the keys to the results: p pins the first result, where the field took it as a word of the
// search.
TEST(MainWindowProgram, ALetterTypedAfterADownBeforeASearchsResultsComeActsOnThem) {
  Desktop desktop({.scale = 20000, .session_bus = true});
  constexpr std::string_view first_result = "/search?q=lane%207&offset=0&limit=1";
  const auto pinned = [&] {
    const auto page = desktop.get(first_result);
    const auto& row = page.at("rows").at(0).as_object();
    return row.contains("pinned") && row.at("pinned").as_bool();
  };
  ASSERT_FALSE(row_ids(desktop, first_result).empty());
  ASSERT_FALSE(pinned());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("slash");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("entry: Search"); }));
  desktop.keys("l a n e space 7 Down p", 40ms);
  EXPECT_TRUE(Desktop::wait_for(pinned, 60s)) << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Home, End and the page keys over a long list whose last conversations, read, stand in an
// "Earlier" section leave the keyboard and its ring on a row in sight each time. End from the
// top left the keys on no row: the view went to the last row and straight back up.
TEST(MainWindowProgram, TheEndKeysOfALongListWithSectionsLeaveTheKeysOnARowInSight) {
  Desktop desktop({.scale = 20000, .window_manager = true, .session_bus = true});
  const auto total =
      desktop.get("/workflow/views/inbox?offset=0&limit=1").at("total").to_number<int>();
  ASSERT_GT(total, 40);
  for (const auto& id :
       row_ids(desktop, std::format("/workflow/views/inbox?offset={}&limit=40", total - 40))) {
    ASSERT_EQ(desktop.request("POST", std::format("/threads/{}/seen", id)).status, 200) << id;
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1100, 700);
  desktop.settle();
  const auto on_a_row = [&] { return focused(desktop).starts_with("list item: "); };
  desktop.keys("j");
  ASSERT_TRUE(Desktop::wait_for(on_a_row, 30s)) << focused(desktop);
  for (const auto* key :
       {"End", "Home", "End", "Prior", "Next", "Home", "Next", "End", "Home", "End"}) {
    desktop.keys(key);
    EXPECT_TRUE(Desktop::wait_for(on_a_row, 20s)) << key << ": " << focused(desktop);
    desktop.settle();
    const auto tree = accessible_tree(desktop);
    const auto list = find(tree, "list", "Inbox");
    ASSERT_LT(list, tree.size()) << key;
    const auto row = std::ranges::find_if(tree, [](const Accessible& object) {
      return object.role == "list item" && object.focused;
    });
    ASSERT_NE(row, tree.end()) << "after " << key << " no row has the keys";
    EXPECT_GE(row->y, tree[list].y) << key << ": " << row->name;
    EXPECT_LE(row->y + row->height, tree[list].y + tree[list].height) << key << ": " << row->name;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The view tabs that do not fit the head at 800 px, out of sight beyond the edge of the row that
// scrolls them, are not read by a screen reader either; those in sight are.
TEST(MainWindowProgram, ViewTabsOutOfSightAreNotRead) {
  Desktop desktop({.session_bus = true});
  for (const auto* label : {"Bills", "Trips", "Receipts", "Travel plans"}) {
    ASSERT_EQ(desktop.request("POST", "/views", std::format(R"({{"label":"{}"}})", label)).status,
              200)
        << label;
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(800, 600);
  settled(desktop);
  constexpr int kOverlap = 2;
  const auto tree = accessible_tree(desktop);
  const auto pane = find(tree, "scroll pane", "Views");
  ASSERT_LT(pane, tree.size());
  std::size_t read = 0;
  for (std::size_t at = pane + 1; at < tree.size(); ++at) {
    const auto& tab = tree[at];
    if (tab.role != "toggle button" || !within(tree, at, pane)) continue;
    ++read;
    EXPECT_TRUE(tab.x >= tree[pane].x - kOverlap &&
                tab.x + tab.width <= tree[pane].x + tree[pane].width + kOverlap)
        << "the tab '" << tab.name << "' at " << tab.x << " to " << tab.x + tab.width
        << " is read out of sight of the row of tabs at " << tree[pane].x << " to "
        << tree[pane].x + tree[pane].width;
  }
  EXPECT_GE(read, 1u);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// With rows marked, the cursor still shows: the row that j steps to holds the list's focus (and
// so its outline), apart from the marked rows, and the next Space marks that row.
TEST(MainWindowProgram, MarkingRowsTheCursorRowStillShows) {
  Desktop desktop({.session_bus = true});
  const auto page = desktop.get("/workflow/views/inbox?order=newest");
  const auto& rows = page.as_object().at("rows").as_array();
  ASSERT_GE(rows.size(), 4u);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto focused_row = [&] {
    for (const auto& object : accessible_tree(desktop)) {
      if (object.role == "list item" && object.focused) return object.name;
    }
    return std::string("(none)");
  };
  desktop.keys("space j space j");
  settled(desktop);
  keep(desktop, "marks-cursor");
  EXPECT_TRUE(focused_row().starts_with(row_start(rows[2]))) << focused_row();
  desktop.keys("j");
  settled(desktop);
  EXPECT_TRUE(focused_row().starts_with(row_start(rows[3]))) << focused_row();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A list that is none of the bar's tiles says its name above its rows, as an empty one does: the
// Sent list, Everything and the declined senders, each reached with the keys.
TEST(MainWindowProgram, EveryListBesideTheTilesSaysItsName) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  const auto titled_label = [&](std::string_view title) {
    return std::ranges::any_of(accessible_tree(desktop), [&](const Accessible& object) {
      return object.role == "label" && object.name == title;
    });
  };
  struct Place {
    std::string_view keys, typed, title;
  };
  for (const auto& place : {Place{"g s", "", "Sent"}, Place{"g e", "", "Everything"},
                            Place{"ctrl+k", "declin", "Declined"}}) {
    desktop.keys(place.keys);
    if (!place.typed.empty()) {
      settled(desktop);
      desktop.type(place.typed);
      desktop.keys("Return");
    }
    settled(desktop);
    EXPECT_TRUE(Desktop::wait_for([&] { return titled_label(place.title); }, 10s))
        << place.title << "\n"
        << shown_texts(desktop);
    keep(desktop, std::format("titled-{}", place.title));
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}
// Each time it opens, a question whose yes cannot be undone has the keyboard on Cancel, so that
// Enter keeps what it asks about: the second time as the first.
TEST(MainWindowProgram, TheQuestionsThatCannotBeUndoneOpenOnCancelEachTime) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.keys("BackSpace");
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        const auto found = desktop.get("/search?q=tag:role:trash");
        const auto* rows = found.is_object() ? found.as_object().if_contains("rows") : nullptr;
        return rows != nullptr && rows->is_array() && !rows->as_array().empty();
      },
      40s))
      << desktop.errors();
  desktop.keys("ctrl+k");
  settled(desktop);
  desktop.type("trash");
  desktop.keys("Return");
  settled(desktop);
  const auto focused_button = [&] {
    for (const auto& object : accessible_tree(desktop)) {
      if (object.role == "button" && object.focused) return object.name;
    }
    return std::string("(none)");
  };
  for (int opening = 1; opening <= 2; ++opening) {
    desktop.keys("BackSpace");
    settled(desktop);
    keep(desktop, std::format("delete-forever-{}", opening));
    EXPECT_EQ(focused_button(), "Cancel") << "Delete forever, opening " << opening;
    desktop.keys("Escape");
    settled(desktop);
  }
  for (int opening = 1; opening <= 2; ++opening) {
    ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
    settled(desktop);
    EXPECT_EQ(focused_button(), "Cancel") << "Sign out, opening " << opening;
    desktop.keys("Escape");
    settled(desktop);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The key help opened with ? has the keyboard inside it, each time, so that Escape closes it at
// once, as it does when opened from the account menu.
TEST(MainWindowProgram, TheKeyHelpTakesTheKeyboardAndEscapeClosesIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  for (int opening = 1; opening <= 2; ++opening) {
    desktop.keys("question");
    settled(desktop);
    const auto tree = accessible_tree(desktop);
    const auto help = find(tree, "scroll pane", "Keyboard shortcuts");
    ASSERT_LT(help, tree.size()) << "no key help, opening " << opening;
    const auto inside = std::ranges::find_if(tree, [&](const Accessible& object) {
      return object.focused && within(tree, static_cast<std::size_t>(&object - tree.data()),
                                      static_cast<std::size_t>(tree[help].parent));
    });
    EXPECT_NE(inside, tree.end()) << "focus outside the key help: " << focused(desktop)
                                  << ", opening " << opening;
    desktop.keys("Escape");
    EXPECT_TRUE(Desktop::wait_for(
        [&] { return !shown_texts(desktop).contains("Press ? from anywhere."); }, 10s))
        << "the key help stays after Escape, opening " << opening;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// An empty Trash says only that it is empty: the hint about new senders belongs to the Inbox.
TEST(MainWindowProgram, AnEmptyTrashSaysNothingOfRequests) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.keys("ctrl+k");
  settled(desktop);
  desktop.type("trash");
  desktop.keys("Return");
  std::string texts;
  ASSERT_TRUE(Desktop::wait_for([&] {
    texts = shown_texts(desktop);
    return texts.contains("Nothing in Trash");
  })) << texts;
  EXPECT_FALSE(texts.contains("waits in Requests")) << texts;
}

// The Requests card over the Inbox counts the people who wait, not their conversations: a sender
// who wrote many times is one new sender.
TEST(MainWindowProgram, TheRequestsCardCountsSendersNotConversations) {
  Desktop desktop({.scale = 1000, .session_bus = true});
  const auto senders =
      desktop.get("/senders/pending?limit=1").as_object().at("total").to_number<double>();
  const auto conversations =
      desktop.get("/workflow/counts").as_object().at("requests").as_object().at("total");
  ASSERT_GT(senders, 1);
  ASSERT_NE(conversations.to_number<double>(), senders) << "the seed tells them apart no more";
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto words = std::format("{} new senders", senders);
  std::string texts;
  EXPECT_TRUE(Desktop::wait_for([&] {
    texts = shown_texts(desktop);
    return texts.contains(words);
  })) << words
      << " is not among\n"
      << texts;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// "g" and the key after it are judged by when they were pressed, not by when the program got to
// them: held still between the two for longer than the chord waits, the program still opens Sent
// for "g s" typed a moment apart; while "g", a real wait of more than a second and then "s" opens
// Requests.
TEST(MainWindowProgram, TheGChordTakesAKeyTypedInTimeHoweverLateTheProgramGetsToIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  desktop.keys("g");
  // The program takes the "g" and starts the chord's second; then it stands still.
  std::this_thread::sleep_for(300ms);
  desktop.signal(SIGSTOP);
  desktop.keys("s");
  std::this_thread::sleep_for(1500ms);
  desktop.signal(SIGCONT);
  std::string texts;
  // Sent's rows begin with whom the mail went to; the rows of Requests offer their approval.
  const auto shown = [&](std::string_view words) {
    return Desktop::wait_for([&] {
      texts = shown_texts(desktop);
      return texts.contains(words);
    });
  };
  EXPECT_TRUE(shown("\nTo: ")) << texts;

  desktop.keys("1");
  ASSERT_TRUE(shown("waiting in Requests")) << texts;
  desktop.keys("g");
  std::this_thread::sleep_for(1500ms);
  desktop.keys("s");
  EXPECT_TRUE(shown("\nApprove\n")) << texts;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Ctrl+A pressed while a list is still arriving marks every row of it, those still to come too,
// and not what happened to be on screen. The program is held still while the keys are typed, so
// that it finds Ctrl+A waiting right behind the key that started the load.
TEST(MainWindowProgram, SelectAllWhileTheListArrivesMarksEveryRow) {
  Desktop desktop({.scale = 1000, .session_bus = true});
  const auto total =
      desktop.get("/workflow/views/inbox").as_object().at("total").to_number<double>();
  ASSERT_GT(total, 100);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  // The keyboard in the Sent list, on its second row.
  desktop.keys("g s");
  settled(desktop);
  desktop.keys("j");
  settled(desktop);
  desktop.signal(SIGSTOP);
  desktop.keys("Escape ctrl+a", 20ms);
  desktop.signal(SIGCONT);
  const auto words = std::format("{} selected", total);
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(words); }, 30s))
      << words << "\n"
      << shown_texts(desktop);
  keep(desktop, "select-all-while-loading");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In either scheme, in the Inbox and in Requests, whose bar holds more buttons: the window goes
// from wide down to its least width, the bar giving way as it narrows, and back up.
TEST(MainWindowProgram, TheWindowNarrowsToItsLeastWidthInEveryViewAndWidensAgain) {
  for (const std::string_view scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    Desktop desktop({.window_manager = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    desktop.run({"xdotool", "mousemove", "0", "0"});  // no tooltip over the pictures
    for (const std::string_view view : {"inbox", "requests"}) {
      SCOPED_TRACE(view);
      if (view == "requests") desktop.keys("s");
      int step = 0;
      for (const auto [width, height] :
           {std::pair(1100, 720), std::pair(800, 650), std::pair(640, 650), std::pair(1100, 720)}) {
        desktop.resize(width, height);
        EXPECT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(width, height); }))
            << width << " wide, but the window is "
            << desktop.size().value_or(std::pair(0, 0)).first;
        settled(desktop);
        keep(desktop, std::format("width-{}-{}-{}-{}", view, ++step, width, scheme));
      }
    }
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// On the hosted service the bar also holds the workspace menu, named for the workspace: however
// long the name, the menu gives way too, and the window narrows to the same least width.
// Signs the device of a hosted service in as Ada, and the requests here into her first workspace.
void sign_in_to_first_workspace(Desktop& desktop) {
  desktop.sign_in(desktop.person_token("ada@zarno.test"));
  const auto workspaces = desktop.get("/workspaces");
  ASSERT_TRUE(workspaces.is_object()) << json::write(workspaces);
  desktop.use_workspace(
      std::string(workspaces.as_object().at("workspaces").as_array()[0].at("id").as_string()));
}

TEST(MainWindowProgram, TheHostedWindowNarrowsToTheSameLeastWidthWithItsWorkspaceMenu) {
  Desktop desktop({.hosted = true, .window_manager = true});
  ASSERT_NO_FATAL_FAILURE(sign_in_to_first_workspace(desktop));
  const auto renamed = desktop.request(
      "PATCH", "/workspace", R"({"name":"The Lindqvist and Okafor family household workspace"})");
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  int step = 0;
  for (const auto [width, height] : {std::pair(1100, 720), std::pair(640, 650)}) {
    desktop.resize(width, height);
    EXPECT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(width, height); }))
        << width << " wide, but the window is " << desktop.size().value_or(std::pair(0, 0)).first;
    settled(desktop);
    keep(desktop, std::format("width-hosted-{}-{}", ++step, width));
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Launches the program wide enough for the status words in the head, and waits until they say
// that mail is up to date.
void launch_up_to_date(Desktop& desktop) {
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1600, 1000);
  ASSERT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Mail is up to date"); }, 30s))
      << shown_texts(desktop);
}

// How many texts of the window begin with the words.
std::size_t said(Desktop& desktop, std::string_view words) {
  return std::ranges::count_if(accessible_tree(desktop), [&](const Accessible& object) {
    return object.name.starts_with(words);
  });
}

// With the service gone the window says so at once, with the changes that wait, after every
// gesture, and never that mail is up to date; that comes back with the service, once a sync with
// it has finished. It says so once: in the bar where it is wide enough for its words, else above
// the list.
TEST(MainWindowProgram, OfflineTellsTheWaitingChangesAndNeverThatMailIsUpToDate) {
  Desktop desktop({.session_bus = true});
  std::atomic<bool> held = false;
  LinkProxy proxy(desktop.service_port());
  desktop.route_program(proxy.url());
  ASSERT_NO_FATAL_FAILURE(launch_up_to_date(desktop));

  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("Offline: showing mail on this device");
  })) << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("up to date")) << shown_texts(desktop);
  // Nor for a moment between the looks below, while the gestures redraw the window.
  std::optional<Watch> offline_throughout(std::in_place, desktop, "up to date");
  for (const auto& [keys, words] :
       {std::pair{"p", "Offline: showing mail on this device · 1 change waiting"},
        std::pair{"j", "Offline: showing mail on this device · 1 change waiting"},
        std::pair{"k", "Offline: showing mail on this device · 1 change waiting"}}) {
    desktop.keys(keys);
    EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(words); }))
        << keys << ": " << shown_texts(desktop);
    EXPECT_FALSE(shown_texts(desktop).contains("up to date")) << keys;
  }
  constexpr std::string_view offline = "Offline: showing mail on this device";
  EXPECT_EQ(said(desktop, offline), 1u) << shown_texts(desktop);
  desktop.resize(1000, 800);
  EXPECT_TRUE(Desktop::wait_for([&] {
    return said(desktop, offline) == 1 && shown_texts(desktop).contains("1 change waiting");
  })) << shown_texts(desktop);
  // A thread read alone hides the list, and with it the words above it: the bar tells them, and
  // the reading, marked seen, is one more change waiting.
  for (const auto& [width, height] : {std::pair{1000, 800}, std::pair{1600, 1000}}) {
    desktop.resize(width, height);
    desktop.keys("Return");
    EXPECT_TRUE(Desktop::wait_for([&] {
      const auto shown = shown_texts(desktop);
      return said(desktop, offline) == 1 && shown.contains("changes waiting") &&
             !shown.contains("up to date");
    })) << width
        << ": " << shown_texts(desktop);
    desktop.keys("Escape");
  }
  offline_throughout->mark();
  EXPECT_EQ(offline_throughout->seen(), "");

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Mail is up to date"); }, 60s))
      << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Offline"));
  // The watch hears the words once they are due: its silence above was no deafness.
  offline_throughout->mark();
  EXPECT_TRUE(offline_throughout->seen().contains("Mail is up to date"));
  offline_throughout.reset();

  // With no change waiting, the link is cut, with no answer of the service's own on the way that
  // tells the copy it is behind. The service answers again, but the first sync's reads of the
  // mail are held back while the window is watched: it is not up to date before they are done.
  proxy.cut();
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(offline); }))
      << shown_texts(desktop);
  std::optional<Watch> behind_throughout(std::in_place, desktop, "up to date");
  // Held until the test lets go below, however long its looks take on a busy machine; nothing on
  // the way there ends the test early.
  held = true;
  std::atomic<int> asked = 0;
  proxy.answer("GET", "/replica/snapshot", [&](const LinkProxy::Request& request) {
    ++asked;
    while (held) std::this_thread::sleep_for(100ms);
    return proxy.forward(request, request.body);
  });
  proxy.restore();
  EXPECT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains("Offline"); }, 30s))
      << shown_texts(desktop);
  std::string shown;
  bool early = false;
  for (int look = 0; look < 30 && !early; ++look) {
    shown = shown_texts(desktop);
    early = shown.contains("up to date");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(early) << shown;
  EXPECT_TRUE(shown.contains("Updating mail…")) << shown;
  behind_throughout->mark();
  EXPECT_EQ(behind_throughout->seen(), "");
  held = false;
  EXPECT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Mail is up to date"); }, 60s))
      << shown_texts(desktop);
  behind_throughout->mark();
  EXPECT_TRUE(behind_throughout->seen().contains("Mail is up to date"));
  EXPECT_GE(asked, 1) << "a new connection reads the mail again before it is up to date";
}

// A service that answers every change with a server error is no passing hiccup once it has done
// so a few times: the status says the change waits because of it, not "Updating mail…" for
// ever. Nothing is dropped: the change goes through once the service mends, and the words go.
TEST(MainWindowProgram, ChangesTheServiceKeepsFailingAreToldAsWaitingUntilItMends) {
  Desktop desktop({.session_bus = true});
  std::atomic<bool> broken = true;
  LinkProxy proxy(desktop.service_port());
  desktop.route_program(proxy.url());
  ASSERT_NO_FATAL_FAILURE(launch_up_to_date(desktop));
  proxy.answer("POST", "/batch", [&](const LinkProxy::Request& request) {
    if (broken) return LinkProxy::Reply{500, R"({"error":"database disk image is malformed"})"};
    return proxy.forward(request, request.body);
  });

  constexpr std::string_view failing = "1 change waiting: the mail server keeps failing";
  desktop.keys("p");
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(failing); }, 60s))
      << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Updating mail…")) << shown_texts(desktop);

  broken = false;
  EXPECT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Mail is up to date"); }, 60s))
      << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("keeps failing")) << shown_texts(desktop);
}

// A message sent while the service is out of reach waits in the mail kept on the device, which a
// sign-out forgets: so the sign-out waits for it, says why and leaves the device signed in. The
// message goes out once the service is back.
TEST(MainWindowProgram, AMessageThatHasNotGoneOutHoldsTheSignOutBack) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_NO_FATAL_FAILURE(launch_up_to_date(desktop));
  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("Offline: showing mail on this device");
  })) << shown_texts(desktop);
  ASSERT_NO_FATAL_FAILURE(write_message(desktop, "Sent while offline"));
  desktop.keys("ctrl+Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));

  // Signed out inside the message's undo window, which the sign-out ends first.
  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  settled(desktop);
  desktop.keys("Tab Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains("A message you sent has not gone out yet");
  })) << shown_texts(desktop);
  EXPECT_TRUE(platform::files::read(desktop.data() / "session.json")
                  .value_or("")
                  .contains(desktop.token()));

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return titled(rows_of(desktop, "sent"), "Sent while offline") == 1; }, 60s))
      << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Started with the service down over the mail kept on the device, the window says it is offline
// from the first moment and never flashes a bare failure; it comes back with the service.
TEST(MainWindowProgram, AStartWithTheServiceDownSaysOfflineAtOnceAndNoBareFailure) {
  Desktop desktop({.session_bus = true});
  ASSERT_NO_FATAL_FAILURE(launch_up_to_date(desktop));
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();

  desktop.stop_service();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1600, 1000);
  std::string shown;
  const auto offline = [&] {
    shown = shown_texts(desktop);
    EXPECT_FALSE(shown.contains("Request failed")) << shown;
    EXPECT_FALSE(shown.contains("up to date")) << shown;
    return shown.contains("Offline: showing mail on this device");
  };
  ASSERT_TRUE(Desktop::wait_for(offline, 3s)) << shown;
  // The words stay while the window retries in the background.
  for (int look = 0; look < 5; ++look) {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(offline()) << shown;
  }

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Mail is up to date"); }, 60s))
      << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("Offline"));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In a hosted workspace, a start without the service opens the copy of the workspace used last
// with the member's rights kept from the session before: Write is there, and a change made now
// waits for the service and then reaches that workspace.
TEST(MainWindowProgram, AHostedStartWithTheServiceDownKeepsTheMembersRights) {
  Desktop desktop({.hosted = true, .session_bus = true});
  ASSERT_NO_FATAL_FAILURE(sign_in_to_first_workspace(desktop));
  const auto inbox = desktop.get("/workflow/views/inbox");
  ASSERT_TRUE(inbox.is_object() && !inbox.as_object().at("rows").as_array().empty())
      << json::write(inbox);
  const std::string first(inbox.as_object().at("rows").as_array()[0].at("subject").as_string());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(first); }, 30s))
      << shown_texts(desktop);
  ASSERT_NO_FATAL_FAILURE(restart_offline(desktop));
  EXPECT_TRUE(shown_texts(desktop).contains("\nWrite\n")) << shown_texts(desktop);
  desktop.keys("p");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("1 change waiting"); }, 30s))
      << shown_texts(desktop);

  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  EXPECT_TRUE(
      Desktop::wait_for([&] { return listed(desktop, first).contains(R"("pinned":true)"); }, 60s))
      << listed(desktop, first) << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Signed out there is no account to set: on the sign-in screen the settings key opens nothing.
TEST(MainWindowProgram, SignedOutTheSettingsKeyOpensNothing) {
  Desktop desktop({.signed_in = false, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_TRUE(shown_texts(desktop).contains("Sign in")) << shown_texts(desktop);
  desktop.keys("comma");
  EXPECT_TRUE(desktop.window("^Settings$", 5s).empty()) << shown_texts(desktop);
  EXPECT_FALSE(shown_texts(desktop).contains("cancelled")) << shown_texts(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A sign-in that fails says why under the wordmark and leaves the keyboard on Sign in, so Enter
// tries again at once: on the sign-in screen a sign-out from the keyboard left.
TEST(MainWindowProgram, AFailedSignInKeepsTheKeyboardOnSignIn) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  settled(desktop);
  ASSERT_NO_FATAL_FAILURE(ask_to_sign_out(desktop, "Zarno"));
  desktop.keys("Tab Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Sign in"; }, 30s))
      << focused(desktop) << desktop.program_report();
  settled(desktop);
  for (int attempt = 0; attempt < 2; ++attempt) {
    desktop.keys("Return");
    ASSERT_TRUE(Desktop::wait_for([&] {
      return shown_texts(desktop).contains("Couldn't open your browser to sign in.");
    })) << attempt
        << "\n"
        << shown_texts(desktop) << desktop.program_report();
    settled(desktop);
    EXPECT_EQ(focused(desktop), "button: Sign in") << attempt;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
