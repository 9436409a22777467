// What a new user meets, read off the real program: its accessible tree as a screen reader walks
// it, its smallest window, the steps of its mail rows, the ink of its initials and what it says
// as it starts.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "src/theme/theme.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// The roles of the controls a person reaches with the keyboard.
const std::set<std::string, std::less<>> kControls{
    "button", "push button", "toggle button", "check box",     "radio button",  "text",
    "entry",  "combo box",   "slider",        "spin button",   "menu item",     "link",
    "switch", "list item",   "page tab",      "password text", "toggle switch", "menu button"};

// Keeps a picture of the window as NAME.png in the folder RAVU_TEST_SCREENSHOTS names, if any.
void picture(Desktop& desktop, std::string_view name, std::string_view title = "^Zarno$") {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) return;
  EXPECT_TRUE(
      desktop.screenshot(std::filesystem::path(folder) / std::format("{}.png", name), title));
}

// The inbox rows as the service lists them.
std::vector<json::Object> inbox(Desktop& desktop) {
  std::vector<json::Object> rows;
  const auto value = desktop.get("/workflow/views/inbox");
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) rows.push_back(row.as_object());
  }
  return rows;
}

std::string text_of(const json::Object& row, std::string_view key) {
  const auto* value = row.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

// One stop of a walk through the views: the keys that lead there from the stop before, and the
// window that shows it; with `account_menu`, the keys are followed by a click on the account
// button at the foot of the main window's rail.
struct Stop {
  std::string_view name;
  std::string_view keys;
  std::string_view window = "^Zarno$";
  bool account_menu = false;
};

// Where the object stands: its role and name, and what holds it, the named holders up to its
// window.
std::string path_of(const std::vector<Accessible>& tree, const Accessible& object) {
  std::string path = std::format("a {} '{}'", object.role, object.name);
  for (auto at = object.parent; at >= 0; at = tree[static_cast<std::size_t>(at)].parent) {
    const auto& holder = tree[static_cast<std::size_t>(at)];
    if (at == object.parent || !holder.name.empty()) {
      path += std::format(" in a {} '{}'", holder.role, holder.name);
    }
  }
  return path;
}

// Every control that takes the focus has a name to say, and a role of a control; with
// `every_role`, so does everything else that takes the focus (a pane, a divider), and its role
// says more than a bare panel or filler would.
void expect_named_controls(const std::vector<Accessible>& tree, std::string_view where,
                           bool every_role = false) {
  for (const auto& object : tree) {
    if (!object.focusable || object.width <= 0) continue;
    if (!every_role && !kControls.contains(object.role)) continue;
    EXPECT_FALSE(object.role.empty() || object.role == "panel" || object.role == "filler")
        << where << ": " << path_of(tree, object) << " has no role of its own";
    EXPECT_FALSE(object.name.empty()) << where << ": " << path_of(tree, object) << " has no name";
  }
}

// Larger than an X screen's coordinates reach (sixteen bits, signed): no size a widget can have.
constexpr int kLargest = 32'768;

// Whether the toolkit gave the object a box: an unrealized one's sizes are none a widget can have.
bool placed(const Accessible& object) {
  return object.width > 0 && object.height > 0 && object.width < kLargest &&
         object.height < kLargest;
}

// Everything in sight that a screen reader finds has a box the screen can hold, none made of
// whatever memory held: so does what a stack keeps out of sight, the other face of an icon or the
// months a calendar does not show.
void expect_real_boxes(const std::vector<Accessible>& tree, std::string_view where) {
  for (const auto& object : tree) {
    EXPECT_TRUE(object.width < kLargest && object.height < kLargest)
        << where << ": " << path_of(tree, object) << " is " << object.width << "x" << object.height;
  }
}

// The list rows of the mail list say in their names their sender, subject, the marks they show,
// date and whether they are unread, and each holds its menu as one button; a conversation's note
// and the To field of a new message are named text boxes.
TEST(Accessibility, ControlsAndRowsSayWhatTheyAre) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto rows = inbox(desktop);
  ASSERT_GE(rows.size(), 3u);
  auto tree = accessible_tree(desktop);
  ASSERT_FALSE(tree.empty());
  expect_named_controls(tree, "main window");
  expect_real_boxes(tree, "main window");

  std::vector<const Accessible*> items;
  for (const auto& object : tree) {
    if (object.role == "list item") items.push_back(&object);
  }
  ASSERT_GE(items.size(), 3u);
  for (const auto& row : rows) {
    const auto sender =
        text_of(row, "from_name").empty() ? text_of(row, "from") : text_of(row, "from_name");
    const auto start = std::format("{}, {}, ", sender, text_of(row, "subject"));
    const auto item = std::ranges::find_if(
        items, [&](const Accessible* object) { return object->name.starts_with(start); });
    if (item == items.end()) continue;  // a row scrolled out of sight is not drawn
    // the date follows, as a screen reader says it in full
    EXPECT_TRUE(std::ranges::any_of((*item)->name.substr(start.size()), [](char c) {
      return c >= '0' && c <= '9';
    })) << (*item)->name;
    // the name says "unread" itself, for a reader that leaves descriptions out
    EXPECT_EQ((*item)->name.ends_with(", unread"), row.at("unread").as_bool()) << (*item)->name;
    EXPECT_EQ((*item)->description.contains("unread"), row.at("unread").as_bool())
        << (*item)->name << ": " << (*item)->description;
    // and the marks the row shows: its account, its count where it shows one, its files
    const auto count = row.at("count").to_number<std::int64_t>();
    EXPECT_TRUE((*item)->name.contains(std::format(", Account: {}, ", text_of(row, "account"))))
        << (*item)->name;
    EXPECT_EQ((*item)->name.contains(std::format(", {} messages, ", count)), count >= 2)
        << (*item)->name;
    EXPECT_EQ((*item)->name.contains(", has attachments, "), row.at("has_attachment").as_bool())
        << (*item)->name;
    // its menu is read once, as a button, not as a button around a toggle button
    const auto at = static_cast<std::size_t>(*item - tree.data());
    std::vector<std::string> menus;
    for (std::size_t i = 0; i < tree.size(); ++i) {
      if (tree[i].name == "Actions" && within(tree, i, at)) menus.push_back(tree[i].role);
    }
    EXPECT_EQ(menus, std::vector<std::string>{"button"}) << (*item)->name;
    for (std::size_t i = 0; i < tree.size(); ++i) {
      if (tree[i].name != "Actions" || !within(tree, i, at)) continue;
      // and it says that it opens, and is shut
      EXPECT_TRUE(tree[i].expandable && !tree[i].expanded) << path_of(tree, tree[i]);
      EXPECT_EQ(tree[i].key_shortcuts, std::nullopt) << path_of(tree, tree[i]);
    }
    std::erase(items, *item);
  }
  EXPECT_TRUE(items.empty()) << "a row says what the service does not list: " << items[0]->name;

  // The note of a conversation is read by its heading, not by the words it shows while empty.
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    tree = accessible_tree(desktop);
    return find(tree, "text", "Note — only you") < tree.size();
  })) << shown_texts(desktop);
  // Its buttons say the keys that press them, and those that no key presses say none; its menus
  // say that they open, and are shut.
  const std::pair<const char*, std::optional<std::string>> keys[] = {
      {"Reply", "r"},
      {"Trash", "Backspace"},
      {"Forward", std::nullopt},
      {"Move to", std::nullopt},
      {"More", std::nullopt},
      {"Later until…", std::nullopt},
  };
  for (const auto& [name, key] : keys) {
    const auto at = find(tree, "button", name);
    ASSERT_LT(at, tree.size()) << "no button " << name;
    EXPECT_EQ(tree[at].key_shortcuts, key) << path_of(tree, tree[at]);
  }
  for (const auto* menu : {"Move to", "More"}) {
    const auto at = find(tree, "button", menu);
    EXPECT_TRUE(tree[at].expandable && !tree[at].expanded) << path_of(tree, tree[at]);
  }
  desktop.keys("Escape");
  std::this_thread::sleep_for(1s);

  desktop.keys("c");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  std::this_thread::sleep_for(2s);
  tree = accessible_tree(desktop);
  expect_named_controls(tree, "new message");
  expect_real_boxes(tree, "new message");
  const auto to = find(tree, "text", "To");
  ASSERT_LT(to, tree.size()) << "no text box named To";
  EXPECT_TRUE(tree[to].focusable);
  EXPECT_LT(find(tree, "text", "Subject"), tree.size());
  // The sender's button says that it opens a list, which it controls, and whether it is open.
  const auto from = std::ranges::find_if(tree, [](const Accessible& object) {
    return object.role == "button" && object.name.starts_with("From ");
  });
  ASSERT_NE(from, tree.end()) << "no button for the sender";
  EXPECT_TRUE(from->has_popup && from->expandable && !from->expanded) << path_of(tree, *from);
  const auto sender = from->name;
  tree = accessible_tree(desktop, {sender});
  const auto open = find(tree, "button", sender);
  ASSERT_LT(open, tree.size()) << "no button " << sender;
  EXPECT_TRUE(tree[open].expandable && tree[open].expanded) << path_of(tree, tree[open]);
  EXPECT_GE(tree[open].controls, 0) << path_of(tree, tree[open]) << " names no list it opens";
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] {
    tree = accessible_tree(desktop);
    const auto shut = find(tree, "button", sender);
    return shut < tree.size() && tree[shut].expandable && !tree[shut].expanded;
  })) << "the sender's button still says that its list is open";
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Everything in the main window that takes the focus says what it is, also in the palette and the
// account menu, and so does every control of the sign-out dialog. The account menu is as wide as
// its entries: each stands on one line, as tall as the others.
TEST(Accessibility, EverythingTheMainWindowFocusesHasANameAndARole) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  expect_named_controls(accessible_tree(desktop), "main window", true);
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  expect_named_controls(accessible_tree(desktop), "palette", true);
  desktop.keys("Escape");

  const auto size = desktop.size();
  ASSERT_TRUE(size);
  desktop.click(52, size->second - 55);
  std::this_thread::sleep_for(1s);
  picture(desktop, "account-menu");
  auto tree = accessible_tree(desktop);
  expect_named_controls(tree, "account menu", true);
  const auto menu = find(tree, "list", "Account");
  ASSERT_LT(menu, tree.size()) << "no list named Account";
  std::vector<const Accessible*> entries;
  for (std::size_t i = menu + 1; i < tree.size(); ++i) {
    if (tree[i].role == "list item" && within(tree, i, menu)) entries.push_back(&tree[i]);
  }
  ASSERT_GE(entries.size(), 3u);
  for (const auto* entry : entries) {
    EXPECT_EQ(entry->height, entries.front()->height) << entry->name << " wraps";
    EXPECT_GT(entry->width, 2 * entry->height) << entry->name;
  }

  desktop.keys("Up Up Up Up Up Up Down Down Down Down Down Down Return");
  std::this_thread::sleep_for(1s);
  tree = accessible_tree(desktop);
  // The dialog's own sheet, the toolkit's, takes the focus too; a screen reader names the dialog.
  expect_named_controls(tree, "sign-out dialog");
  EXPECT_LT(find(tree, "button", "Sign out"), tree.size());
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A screen reader reads each control once, by its own name: a view's tab says its unread count
// as words rather than the gap the tab draws before it, and the open message's card is named by
// its sender, its date, headers button, words and quote toggle read as its own parts rather
// than run together into the card's name.
TEST(Accessibility, TabsAndMessageCardsSayTheirOwnNames) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(open_conversation(desktop)) << desktop.errors() << focused(desktop);
  const auto tree = accessible_tree(desktop);
  ASSERT_FALSE(tree.empty());
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto& object = tree[i];
    if (object.role == "label" || object.role == "text" || object.name.empty()) continue;
    EXPECT_FALSE(object.name.contains("  ")) << path_of(tree, object) << " says a gap";
    for (std::size_t j = i + 1; j < tree.size() && within(tree, j, i); ++j) {
      const auto& part = tree[j];
      if (!part.focusable || part.name.empty() || part.name == object.name) continue;
      EXPECT_FALSE(object.name.contains(part.name))
          << path_of(tree, object) << " says the name of its part " << path_of(tree, part);
    }
  }
  const auto tab = std::ranges::find_if(tree, [](const Accessible& object) {
    return object.role == "toggle button" && object.name.starts_with("Inbox, ");
  });
  ASSERT_NE(tab, tree.end()) << "no tab of the Inbox that says its count";
  EXPECT_TRUE(tab->name.ends_with(" unread")) << tab->name;
  const auto headers = find(tree, "button", "Email headers");
  ASSERT_LT(headers, tree.size());
  auto card = tree[headers].parent;
  while (card >= 0 && tree[static_cast<std::size_t>(card)].name.empty()) {
    card = tree[static_cast<std::size_t>(card)].parent;
  }
  ASSERT_GE(card, 0) << "the card of the open message has no name";
  EXPECT_EQ(tree[static_cast<std::size_t>(card)].name, "Sam Rivera")
      << path_of(tree, tree[static_cast<std::size_t>(card)]);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Every object named `name` that a screen reader reads as a control is a button with no other
// control of that name inside it: a menu is read once, as a button that opens a menu, not as a
// button around a toggle button of the same name.
void expect_read_once(const std::vector<Accessible>& tree, std::string_view name,
                      std::string_view where) {
  const auto control = [&](std::size_t i) {
    return tree[i].name == name && tree[i].role != "label" && tree[i].role != "grouping";
  };
  std::size_t seen = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (!control(i)) continue;
    ++seen;
    EXPECT_EQ(tree[i].role, "button") << where << ": " << path_of(tree, tree[i]);
    for (std::size_t j = 0; j < tree.size(); ++j) {
      EXPECT_FALSE(j != i && control(j) && within(tree, j, i))
          << where << ": " << path_of(tree, tree[j]) << " within " << path_of(tree, tree[i]);
    }
  }
  EXPECT_GT(seen, 0u) << where << ": nothing is named " << name;
}

// The menus of the main window and the date field of Move to Later are each read once.
TEST(Accessibility, EveryMenuButtonIsReadOnce) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  // Each stop's keys, then the menu that shows once they are in.
  const std::vector<std::pair<std::string, std::string_view>> stops{
      {"", "Sort"},
      {"space", "Move to…"},
      {"space Return", "More"},
      {"Escape shift+l Down Down Down Down space", "Date"},
  };
  for (const auto& [keys, menu] : stops) {
    if (!keys.empty()) desktop.keys(keys, 150ms);
    std::vector<Accessible> tree;
    EXPECT_TRUE(Desktop::wait_for([&] {
      tree = accessible_tree(desktop);
      return std::ranges::contains(tree, std::string_view(menu), &Accessible::name);
    })) << menu
        << " never shows: " << shown_texts(desktop);
    expect_read_once(tree, menu, keys);
  }
  desktop.keys("Escape Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The entries of a menu are read out by their words, as the menu shows them: a list row's menu and
// a conversation's "…" menu.
TEST(Accessibility, EveryEntryOfAMenuIsReadByItsWords) {
  Desktop desktop({.session_bus = true});
  // Waits for the open menu's entries and finds each named; whether `entry` is among them.
  const auto entries_read = [&](std::string_view where, std::string_view entry) {
    std::vector<Accessible> tree;
    EXPECT_TRUE(Desktop::wait_for([&] {
      tree = accessible_tree(desktop);
      return std::ranges::contains(tree, std::string_view("menu item"), &Accessible::role);
    })) << where
        << ": no menu opened, " << focused(desktop);
    for (const auto& object : tree) {
      if (object.role != "menu item") continue;
      EXPECT_FALSE(object.name.empty()) << where << ": " << path_of(tree, object) << " has no name";
    }
    EXPECT_LT(find(tree, "menu item", entry), tree.size()) << where << ": no entry " << entry;
    desktop.keys("Escape");
    std::this_thread::sleep_for(500ms);
  };
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("shift+F10");
  entries_read("a row's menu", "Open");

  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop).starts_with("button: Back"); }))
      << focused(desktop);
  for (int i = 0; i < 20 && focused(desktop) != "button: More"; ++i) {
    desktop.keys("Tab");
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_EQ(focused(desktop), "button: More");
  desktop.keys("Return");
  entries_read("a conversation's menu", "Rename thread");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Gives the workspace a rule, so that the settings' Rules section shows a rule's card.
void add_rule(Desktop& desktop) {
  ASSERT_EQ(desktop
                .request("POST", "/rules",
                         R"({"name":"News","q":"from:news","actions":[{"type":"mark_read"}],)"
                         R"("enabled":true})")
                .status,
            200);
}

// Past the main window, each window and dialog says what everything in it that takes the focus
// is: the reader with a thread open, the Move to Later dialog, the key help, a reply, and every
// section of the settings, the Rules section with a rule's card.
TEST(Accessibility, EveryWindowAndDialogNamesWhatTakesTheFocus) {
  constexpr std::string_view kSettings = "^Settings$";
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  add_rule(desktop);
  // Each stop with a text that shows once it is there.
  const std::vector<std::pair<Stop, std::string_view>> walk{
      {{"reader", "Return"}, "Reply"},
      {{"Move to Later dialog", "shift+l"}, "Move to Later"},
      {{"key help", "Escape Escape question"}, "Keyboard shortcuts"},
      {{"reply", "Escape r", "^Reply$"}, "To"},
  };
  for (const auto& [stop, shown] : walk) {
    desktop.keys(stop.keys, 150ms);
    ASSERT_FALSE(desktop.window(stop.window).empty()) << stop.name << desktop.errors();
    std::this_thread::sleep_for(1500ms);
    desktop.settle(stop.window);
    const auto tree = accessible_tree(desktop);
    EXPECT_TRUE(std::ranges::any_of(
        tree, [&](const Accessible& object) { return object.name == shown && placed(object); }))
        << stop.name << " shows no '" << shown << "'";
    expect_named_controls(tree, stop.name, true);
  }
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
  ASSERT_TRUE(desktop.focus());
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  ASSERT_TRUE(desktop.focus(kSettings));
  for (int section = 0; section < 7; ++section) {
    if (section > 0) desktop.keys("Down");
    desktop.settle(kSettings);
    expect_named_controls(accessible_tree(desktop), std::format("settings section {}", section),
                          true);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The words typed in a field are what a screen reader reads from the field that has the keyboard:
// the main window's search, the palette's field and a new message's address and subject.
TEST(Accessibility, TheWordsTypedInAFieldAreReadFromIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto reads = [&](std::string_view where, std::string_view words) {
    desktop.type(words);
    std::string found;
    const bool read = Desktop::wait_for(
        [&] {
          const auto tree = accessible_tree(desktop);
          const auto focus = std::ranges::find_if(tree, &Accessible::focused);
          found = focus == tree.end() ? "nothing has the focus"
                                      : std::format("{}: {}", path_of(tree, *focus), focus->text);
          return focus != tree.end() && focus->text == words && !focus->name.empty();
        },
        10s);
    EXPECT_TRUE(read) << where << " reads " << found;
  };
  desktop.keys("slash");
  std::this_thread::sleep_for(1s);
  reads("the search", "invoice");
  desktop.keys("Escape Escape", 200ms);
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  reads("the palette", "sent");
  desktop.keys("Escape");
  std::this_thread::sleep_for(500ms);
  desktop.keys("c");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  std::this_thread::sleep_for(2s);
  reads("the To field", "ann@example.com");
  desktop.keys("Tab Tab Tab", 200ms);  // past the Cc/Bcc button and the From line
  reads("the subject", "Lunch");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The object as a failure names it: its role, name and box.
std::string described(const Accessible& object) {
  return std::format("a {} '{}' at {},{} of {}x{}", object.role, object.name, object.x, object.y,
                     object.width, object.height);
}

// Nothing sticks out of what holds it, outside a scrolled area, and no two things that stand side
// by side in one container are drawn over each other. What a scroll pane holds, through its
// viewport, may reach past the pane. Layers are told apart by their ground: the one child that
// covers all of its container (the content under a toast or a floating bar) may have others over
// it. A window holds its content and the surfaces that float over it, a tooltip or a popover, each
// placed from the window's corner: what starts at that corner under a parent that does not is one
// of them. The header bar's own pixel of overlap on each side, on the window's border, is allowed.
// No words end in an ellipsis outside the rows whose lines trail off.
void expect_nothing_cut_off(const std::vector<Accessible>& tree, std::string_view where) {
  constexpr int kOverlap = 2;
  const auto at = [&](std::ptrdiff_t index) -> const Accessible& {
    return tree[static_cast<std::size_t>(index)];
  };
  const auto window_of = [&](const Accessible& object) -> const Accessible& {
    const auto* top = &object;
    while (top->parent >= 0) top = &at(top->parent);
    return *top;
  };
  const auto cornered = [&](const Accessible& object) {
    const auto& window = window_of(object);
    return object.x == window.x && object.y == window.y;
  };
  // A button's popover is a surface of its own, placed beside the button: larger than it, or
  // taller and standing above or below it. It hangs from the button, or from the menu button
  // that holds it beside its button, the one that says it opens a popup and controls this one.
  const auto opens = [&](const Accessible& object) {
    const auto& parent = at(object.parent);
    const auto index = &object - tree.data();
    return parent.role.ends_with("button") ||
           std::ranges::any_of(tree, [&](const Accessible& other) {
             return other.parent == object.parent && other.has_popup && other.controls == index;
           });
  };
  const auto floating = [&](const Accessible& object) {
    const auto& parent = at(object.parent);
    const int middle = object.y + object.height / 2;
    const bool beside =
        object.height > parent.height && (middle < parent.y || middle > parent.y + parent.height);
    const bool popover =
        opens(object) && ((object.width > parent.width && object.height > parent.height) || beside);
    return parent.parent < 0 || popover || (cornered(object) && !cornered(parent));
  };
  // Words may be cut short only where a line of a row stands for more: in a list's row, in a
  // table's cell (a grid's tile) but for the words its name begins with, its title (a file's
  // name), and in a one-line row that a button draws for a message, named by its sender, whose
  // summary trails off. Anywhere else a word cut short is words lost.
  const auto may_be_cut_short = [&](const Accessible& label) {
    for (auto up = label.parent; up >= 0; up = at(up).parent) {
      const auto& holder = at(up);
      if (holder.role == "list item") return true;
      if (holder.role == "table cell") return !holder.name.starts_with(label.name);
      if (holder.role.ends_with("button")) return holder.name != label.name;
    }
    return false;
  };
  const auto scrolled = [&](const Accessible& holder) {
    return holder.role == "scroll pane" ||
           (holder.parent >= 0 && at(holder.parent).role == "scroll pane");
  };
  const auto covers = [&](const Accessible& child, const Accessible& parent) {
    return child.x <= parent.x + kOverlap && child.y <= parent.y + kOverlap &&
           child.x + child.width >= parent.x + parent.width - kOverlap &&
           child.y + child.height >= parent.y + parent.height - kOverlap;
  };
  std::map<std::ptrdiff_t, std::vector<const Accessible*>> children;
  for (const auto& object : tree) {
    if (object.parent < 0 || !placed(object) || !placed(at(object.parent)) || floating(object)) {
      continue;
    }
    const auto& parent = at(object.parent);
    children[object.parent].push_back(&object);
    // A child as large as what holds it fills it. The toolkit reports some such (the label of a
    // menu button's face) off to one side, while it draws them in place.
    if (scrolled(parent) || (object.width == parent.width && object.height == parent.height)) {
      continue;
    }
    EXPECT_TRUE(object.x >= parent.x - kOverlap && object.y >= parent.y - kOverlap &&
                object.x + object.width <= parent.x + parent.width + kOverlap &&
                object.y + object.height <= parent.y + parent.height + kOverlap)
        << where << ": " << described(object) << " sticks out of " << described(parent);
  }
  for (const auto& object : tree) {
    EXPECT_FALSE(object.elided && !may_be_cut_short(object))
        << where << ": " << path_of(tree, object) << " is cut short";
  }
  // A row that scrolls sideways (the view tabs of the head) cuts the words that cross its edge:
  // they are cut off, though each keeps within the row that holds it.
  for (const auto& object : tree) {
    if (object.role != "label" || object.name.empty() || !placed(object)) continue;
    for (auto up = object.parent; up >= 0; up = at(up).parent) {
      const auto& pane = at(up);
      if (pane.role != "scroll pane") continue;
      EXPECT_FALSE((object.x < pane.x - kOverlap && object.x + object.width > pane.x) ||
                   (object.x < pane.x + pane.width &&
                    object.x + object.width > pane.x + pane.width + kOverlap))
          << where << ": " << path_of(tree, object) << " is cut by the edge of " << described(pane);
      break;
    }
  }
  // A pane that shows no scroll bar and scrolls down (the rail's places) tells no one that it
  // holds more: nothing a person uses or reads in it may cross its top or bottom edge, as a place
  // half hidden under the account's face would. The view tabs, which scroll sideways and fade out
  // where more follow, are held to their words above.
  const auto shows_a_scroll_bar = [&](std::ptrdiff_t pane) {
    return std::ranges::any_of(tree, [&](const Accessible& object) {
      return object.parent == pane && object.role == "scroll bar" && placed(object);
    });
  };
  for (const auto& object : tree) {
    if (!placed(object) || !(object.focusable || object.role == "label") ||
        object.role == "scroll bar") {
      continue;
    }
    auto up = object.parent;
    while (up >= 0 && at(up).role != "scroll pane") up = at(up).parent;
    if (up < 0 || shows_a_scroll_bar(up)) continue;
    const auto& pane = at(up);
    const int top = pane.y, bottom = pane.y + pane.height;
    EXPECT_FALSE((object.y < top - kOverlap && object.y + object.height > top) ||
                 (object.y < bottom && object.y + object.height > bottom + kOverlap))
        << where << ": " << path_of(tree, object) << " is cut by the edge of " << described(pane);
  }
  for (const auto& [index, siblings] : children) {
    const auto& parent = at(index);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      for (std::size_t j = i + 1; j < siblings.size(); ++j) {
        const auto &a = *siblings[i], &b = *siblings[j];
        const int across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
        const int down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
        if (across <= kOverlap || down <= kOverlap) continue;
        if (covers(a, parent) || covers(b, parent)) continue;
        ADD_FAILURE() << where << ": " << described(a) << " and " << described(b) << " overlap in "
                      << described(parent);
      }
    }
  }
  // Words are never drawn over other words, wherever each sits in the tree (the view tabs and
  // what the end of the head bar holds stand in different rows): two labels in sight do not
  // overlap, unless one lies on a layer over the other's. From where their branches meet, a branch
  // that goes through something floating, or through the ground that covers its container, is on
  // a layer of its own. A label that its scroll pane cuts is not in sight.
  std::vector<std::size_t> words;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto& label = tree[i];
    if (label.role != "label" || label.name.empty() || !placed(label) || label.parent < 0) continue;
    bool in_sight = true;
    for (auto up = label.parent; up >= 0 && in_sight; up = at(up).parent) {
      const auto& pane = at(up);
      in_sight = pane.role != "scroll pane" ||
                 (label.x >= pane.x - kOverlap && label.y >= pane.y - kOverlap &&
                  label.x + label.width <= pane.x + pane.width + kOverlap &&
                  label.y + label.height <= pane.y + pane.height + kOverlap);
    }
    if (in_sight) words.push_back(i);
  }
  // A layer's ground is the one child that covers a container that holds more than it.
  std::vector<int> held(tree.size());
  for (const auto& object : tree) {
    if (object.parent >= 0 && placed(object)) ++held[static_cast<std::size_t>(object.parent)];
  }
  const auto layered = [&](std::ptrdiff_t from, std::ptrdiff_t meet) {
    for (auto up = from; up >= 0 && up != meet; up = at(up).parent) {
      const auto parent = at(up).parent;
      if (parent < 0 || !placed(at(up))) continue;
      if (floating(at(up)) ||
          (held[static_cast<std::size_t>(parent)] > 1 && covers(at(up), at(parent)))) {
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      const auto &a = tree[words[i]], &b = tree[words[j]];
      const int across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
      const int down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
      if (across <= kOverlap || down <= kOverlap) continue;
      auto meet = a.parent;
      while (meet >= 0 && !within(tree, words[j], static_cast<std::size_t>(meet))) {
        meet = at(meet).parent;
      }
      if (meet < 0 || layered(static_cast<std::ptrdiff_t>(words[i]), meet) ||
          layered(static_cast<std::ptrdiff_t>(words[j]), meet)) {
        continue;
      }
      ADD_FAILURE() << where << ": " << path_of(tree, a) << " and " << path_of(tree, b)
                    << " are drawn over each other";
    }
  }
}

// The view tabs of the head stand wholly in sight: the three views of a workflow as it comes fit
// the smallest window in every view, so that none gives way at the edge of the row that scrolls
// them, whatever else the head holds there.
void expect_view_tabs_in_sight(const std::vector<Accessible>& tree, std::string_view where) {
  constexpr int kOverlap = 2;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto& pane = tree[i];
    if (pane.role != "scroll pane" || pane.name != "Views" || !placed(pane)) continue;
    for (std::size_t j = i + 1; j < tree.size(); ++j) {
      const auto& tab = tree[j];
      if (tab.role != "toggle button" || !placed(tab) || !within(tree, j, i)) continue;
      EXPECT_TRUE(tab.x >= pane.x - kOverlap && tab.x + tab.width <= pane.x + pane.width + kOverlap)
          << where << ": the tab '" << tab.name << "' at " << tab.x << " to " << tab.x + tab.width
          << " is out of sight of the row of tabs at " << pane.x << " to " << pane.x + pane.width;
    }
  }
}

// Resizes the window and waits until the X server has it at that size: the window may take its
// own size once more as its first content arrives.
void sized(Desktop& desktop, int width, int height, std::string_view title = "^Zarno$") {
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        desktop.resize(width, height, title);
        std::this_thread::sleep_for(500ms);
        return desktop.size(title) == std::pair(width, height);
      },
      15s))
      << "the window stays " << desktop.size(title).value_or(std::pair(0, 0)).first << "x"
      << desktop.size(title).value_or(std::pair(0, 0)).second;
  desktop.settle(title);
}

// The subject of the first conversation that the service holds in the Trash; empty when none.
std::string trashed_subject(Desktop& desktop) {
  const auto found = desktop.get("/search?q=tag:role:trash");
  const auto* rows = found.is_object() ? found.as_object().if_contains("rows") : nullptr;
  if (rows == nullptr || !rows->is_array() || rows->as_array().empty()) return {};
  return std::string(rows->as_array().front().as_object().at("subject").as_string());
}

// What floats from the control of that role and name, a popover say, lies within the window: the
// window does not hold it, so that nothing else keeps it from reaching past an edge.
void expect_within_window(const std::vector<Accessible>& tree, std::string_view role,
                          std::string_view name, std::string_view where) {
  constexpr int kOverlap = 2;
  const auto control = find(tree, role, name);
  ASSERT_LT(control, tree.size()) << where << ": no " << role << " '" << name << "'";
  auto window = control;
  while (tree[window].parent >= 0) window = static_cast<std::size_t>(tree[window].parent);
  std::size_t held = 0;
  for (std::size_t i = control + 1; i < tree.size(); ++i) {
    if (!placed(tree[i]) || !within(tree, i, control)) continue;
    ++held;
    EXPECT_TRUE(tree[i].x >= -kOverlap && tree[i].y >= -kOverlap &&
                tree[i].x + tree[i].width <= tree[window].width + kOverlap &&
                tree[i].y + tree[i].height <= tree[window].height + kOverlap)
        << where << ": " << described(tree[i]) << " reaches out of the window, "
        << tree[window].width << "x" << tree[window].height;
  }
  EXPECT_GT(held, 0U) << where << ": nothing floats from the " << role << " '" << name << "'";
}

// The smallest window, 640 by 480, in light and in dark, in every view of the main window, in a
// new message and a reply, and in the dialogs, the account menu and the calendar of a picked date
// over the main window; under a window manager, which holds the window to the least size it asks
// for.
TEST(Look, NothingIsCutOffAtTheSmallestWindow) {
  const std::vector<Stop> walk{
      {"list", ""},
      {"reader", "Return"},
      {"split", "Escape shift+s"},
      {"palette", "ctrl+k"},
      {"search", "Escape slash z z"},
      {"help", "Escape Escape question"},
      {"requests", "Escape s"},
      {"requests-thread", "Return"},
      {"files", "Escape g f"},
      {"drafts", "g d"},
      {"compose", "c", "^New message$"},
      {"compose with Cc and Bcc", "Tab space", "^New message$"},
  };
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    // Two-digit counts on the view tabs, as a busy Inbox has them.
    for (int n = 0; n < 8; ++n) {
      ASSERT_EQ(desktop
                    .request("POST", "/__receive",
                             std::format("From: Ada Ashby <ada@ashby.test>\r\nTo: you@demo.test\r\n"
                                         "Subject: Step {}\r\nMessage-ID: <step-{}@zarno.test>\r\n"
                                         "\r\nStep {} is done.\r\n",
                                         n, n, n))
                    .status,
                200);
    }
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, 640, 480);
    const auto visit = [&](const Stop& stop, std::string_view shown = {}) {
      const auto where = std::format("{} {}", scheme, stop.name);
      desktop.keys(stop.keys, 150ms);
      if (stop.account_menu) desktop.click(52, 480 - 55);
      std::this_thread::sleep_for(1500ms);
      if (stop.window != "^Zarno$") {
        ASSERT_FALSE(desktop.window(stop.window).empty()) << where << desktop.errors();
        sized(desktop, 640, 480, stop.window);
      }
      desktop.settle(stop.window);
      picture(desktop, std::format("smallest-{}-{}", stop.name, scheme), stop.window);
      const auto tree = accessible_tree(desktop);
      EXPECT_TRUE(shown.empty() || std::ranges::any_of(tree,
                                                       [&](const Accessible& object) {
                                                         return object.name == shown &&
                                                                placed(object);
                                                       }))
          << where << " shows no '" << shown << "'";
      expect_nothing_cut_off(tree, where);
      expect_view_tabs_in_sight(tree, where);
      expect_real_boxes(tree, where);
      EXPECT_EQ(desktop.size(stop.window), std::pair(640, 480)) << where;
    };
    for (const auto& stop : walk) {
      visit(stop);
      if (stop.name != "reader") continue;
      // A reply to the conversation open in the reader, which stays open behind it.
      visit({"reply", "r", "^Reply$"}, "To");
      desktop.keys("Escape");
      ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^Reply$", 1s).empty(); }));
      ASSERT_TRUE(desktop.focus());
    }
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
    ASSERT_TRUE(desktop.focus());
    desktop.keys("Escape 1 BackSpace", 150ms);
    std::string trashed;
    ASSERT_TRUE(
        Desktop::wait_for([&] { return !(trashed = trashed_subject(desktop)).empty(); }, 40s))
        << desktop.errors();
    // The dialogs, each with a text that shows once it is there: over the Inbox, whose first
    // conversation went to the Trash.
    visit({"Move to Later dialog", "shift+l"}, "Move to Later");
    // Delete forever is asked of a row of the Trash: the key waits for the Trash to show it.
    desktop.keys("Escape ctrl+k t r a s h Return", 150ms);
    EXPECT_TRUE(Desktop::wait_for(
        [&] {
          const auto tree = accessible_tree(desktop);
          return std::ranges::any_of(tree, [&](const Accessible& object) {
            return object.role == "list item" &&
                   object.name.contains(std::format(", {},", trashed)) && placed(object);
          });
        },
        40s))
        << scheme << ": the Trash shows no '" << trashed << "'";
    visit({"Delete forever dialog", "BackSpace"}, "Delete forever");
    visit({"account menu", "Escape", "^Zarno$", true}, "Account");
    visit({"sign-out dialog", "Up Up Up Up Up Up Down Down Down Down Down Down Return"},
          "Sign out");
    // The calendar of Move to Later's last choice, "Pick a date", open: its last week in sight.
    desktop.keys("Escape shift+l", 150ms);
    // The arrows wait for the dialog: under load a second was not always enough for it to show.
    EXPECT_TRUE(
        Desktop::wait_for([&] { return shown_texts(desktop).contains("Pick a date"); }, 20s))
        << scheme << ": " << shown_texts(desktop);
    desktop.settle();
    visit({"date picker", "Down Down Down Down space"}, "Sat");
    expect_within_window(accessible_tree(desktop), "button", "Date",
                         std::format("{} date picker", scheme));
    desktop.keys("Escape Escape");
    // A conversation read as a page while the service is away says so beside its back arrow.
    desktop.stop_service();
    desktop.keys("Return", 150ms);
    ASSERT_TRUE(Desktop::wait_for(
        [&] { return shown_texts(desktop).contains("Offline: showing mail on this device"); }, 30s))
        << scheme << ": " << shown_texts(desktop);
    visit({"reader offline", "p"});
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The split layout, the reader beside the list, gives way to one pane at the smallest window as
// the one-column layout does: one step from a wide window to 640 by 480 reaches it, with nothing
// cut off: the two panes' least width does not hold the window wider.
TEST(Look, TheSplitLayoutReachesTheSmallestWindowInOneStep) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1280, 800);
  desktop.keys("shift+s");
  desktop.settle();
  desktop.resize(640, 480);
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(640, 480); }, 10s))
      << "the window stays " << desktop.size().value_or(std::pair(0, 0)).first << " wide";
  desktop.settle();
  expect_nothing_cut_off(accessible_tree(desktop), "split at 640");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The Later list beside the reader: every row's sender is drawn whole, the marks and the hold's
// long date giving way to it: the hold leaves the name more than a few letters, and the account's
// chip, count and clip leave a sent row's "To: Maple Street Vet" whole.
TEST(Look, TheHoldInLaterLeavesTheSenderItsRoomBesideTheReader) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1280, 880);
  // Our reply to the vet: a long "To: " name beside the account's chip, a count and a clip.
  const auto rows = inbox(desktop);
  const auto vet = std::ranges::find_if(
      rows, [](const json::Object& row) { return text_of(row, "subject").contains("vaccine"); });
  ASSERT_NE(vet, rows.end());
  desktop.settle();
  for (auto down = vet - rows.begin(); down > 0; --down) desktop.keys("j");
  desktop.keys("shift+l");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: No time"; }))
      << focused(desktop);
  desktop.keys("Down Down", 60ms);
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: Tomorrow"; }));
  desktop.keys("Return");
  std::this_thread::sleep_for(1s);
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.type("later");
  std::this_thread::sleep_for(500ms);
  desktop.keys("Return");
  std::this_thread::sleep_for(1s);
  // Per row of the list: its first line's name label, and the hold when it shows one.
  struct Row {
    std::size_t name;
    std::optional<std::size_t> hold;
  };
  const auto rows_of = [](const std::vector<Accessible>& tree) {
    std::vector<Row> rows;
    for (std::size_t item = 0; item < tree.size(); ++item) {
      if (tree[item].role != "list item") continue;
      const auto name = tree[item].name.substr(0, tree[item].name.find(", "));
      std::optional<std::size_t> label, hold;
      for (std::size_t at = item + 1; at < tree.size() && within(tree, at, item); ++at) {
        if (!label && tree[at].role == "label" && tree[at].name == name) label = at;
        if (tree[at].name.starts_with("until ")) hold = at;
      }
      if (label) rows.push_back({*label, hold});
    }
    return rows;
  };
  const auto shows_hold = [&] {
    const auto rows = rows_of(accessible_tree(desktop));
    return std::ranges::any_of(rows, [](const Row& row) { return row.hold.has_value(); });
  };
  ASSERT_TRUE(Desktop::wait_for(shows_hold, 60s)) << "no row shows a hold";
  desktop.settle();
  // The width each name takes across the whole window, where it has room.
  std::map<std::string, int, std::less<>> whole;
  const auto wide = accessible_tree(desktop);
  for (const auto& row : rows_of(wide)) whole[wide[row.name].name] = wide[row.name].drawn_width;
  desktop.keys("shift+s");
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(Desktop::wait_for(shows_hold, 20s)) << "no row shows a hold beside the reader";
  desktop.settle();
  picture(desktop, "later-beside-the-reader");
  const auto tree = accessible_tree(desktop);
  const auto later = rows_of(tree);
  EXPECT_GE(later.size(), 3u);
  for (const auto& [label, hold] : later) {
    const auto& name = tree[label];
    EXPECT_FALSE(name.elided) << name.name << " is cut short";
    ASSERT_TRUE(whole.contains(name.name)) << name.name;
    EXPECT_GT(whole.at(name.name), 0) << name.name;
    EXPECT_GE(name.width, whole.at(name.name)) << name.name << " is cut short";
    // The hold's long date is on a line of its own, not the one the name shares with the date.
    if (hold) {
      EXPECT_GE(tree[*hold].y, name.y + name.height) << name.name << " beside " << tree[*hold].name;
    }
  }
  // Lit, the held row's actions button shares its line with nothing it would cover.
  desktop.keys("j");
  desktop.settle();
  picture(desktop, "held-in-later-lit");
  expect_nothing_cut_off(accessible_tree(desktop), "the held row lit");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A conversation of one long generated message, at the smallest window, keeps to the window's
// width: its verbs, text, note and reply bar stay within the pane that scrolls them, and the
// window keeps its size.
TEST(Look, ALongMessageKeepsTheReaderWithinTheSmallestWindow) {
  Desktop desktop({.scale = 30, .window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 640, 480);
  desktop.keys("Return");
  // The window goes quiet while the service is still to answer on a busy machine: the message
  // is waited for, and then for its drawing.
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("deterministic searchable scale"); }, 60s));
  desktop.settle();
  picture(desktop, "smallest-long-message");
  const auto tree = accessible_tree(desktop);
  expect_nothing_cut_off(tree, "long message");
  for (std::size_t pane = 0; pane < tree.size(); ++pane) {
    if (tree[pane].role != "scroll pane" || !placed(tree[pane])) continue;
    const int right = tree[pane].x + tree[pane].width;
    for (std::size_t i = pane + 1; i < tree.size(); ++i) {
      if (!placed(tree[i]) || !within(tree, i, pane)) continue;
      EXPECT_LE(tree[i].x + tree[i].width, right + 2)
          << described(tree[i]) << " reaches past " << described(tree[pane]);
    }
  }
  EXPECT_EQ(desktop.size(), std::pair(640, 480));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Twenty-four lines of words, longer than the smallest window.
std::string long_plan() {
  std::string words;
  for (int n = 1; n <= 24; ++n) words += std::format("Point {} of the plan stands.\r\n\r\n", n);
  return words;
}

// Gives the service message `n` of the conversation "The plan", from Elliot Hart, a minute after
// the one before it; true when it took it.
bool receive_plan(Desktop& desktop, int n, std::string_view words) {
  return desktop
             .request("POST", "/__receive",
                      std::format("From: Elliot Hart <elliot@hartwoodworks.example>\r\n"
                                  "To: you@demo.test\r\nSubject: The plan\r\n"
                                  "Message-ID: <plan-{}@zarno.test>\r\n"
                                  "References: <plan-1@zarno.test>\r\n"
                                  "Date: {:%a, %d %b %Y %H:%M:%S} +0000\r\n\r\n{}",
                                  n,
                                  std::chrono::floor<std::chrono::seconds>(
                                      std::chrono::system_clock::now() - 2min + n * 1min),
                                  words))
             .status == 200;
}

// The scroll pane of the open conversation "The plan", or the tree's end.
auto plan_pane(const std::vector<Accessible>& tree) {
  return std::ranges::find_if(tree, [](const Accessible& object) {
    return object.role == "scroll pane" && object.name == "The plan" && placed(object);
  });
}

// The tree places what the conversation's column holds its padding up and to the left of where
// it is drawn.
constexpr int kReaderPadding = 24;

// A conversation whose newest message is longer than the smallest window opens at its end, but no
// further than shows that message's head, who sent it, whole below the back arrow's strip; in
// light and in dark.
TEST(Look, TheNewestMessagesHeadIsInSightAtTheSmallestWindow) {
  const std::string words = long_plan();
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    for (int n = 1; n <= 2; ++n) {
      ASSERT_TRUE(receive_plan(desktop, n, n == 2 ? words : "The first part.\r\n"));
    }
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, 640, 480);
    desktop.keys("Return");
    const bool opened = Desktop::wait_for(
        [&] { return shown_texts(desktop).contains("Point 24 of the plan stands."); }, 20s);
    ASSERT_TRUE(opened) << desktop.errors() << shown_texts(desktop);
    // Long enough for the page to have settled, had it been going to slip back to its end.
    std::this_thread::sleep_for(1500ms);
    desktop.settle();
    picture(desktop, std::format("smallest-newest-head-{}", scheme));
    const auto tree = accessible_tree(desktop);
    const auto pane = plan_pane(tree);
    ASSERT_NE(pane, tree.end()) << scheme;
    const auto address = find(tree, "label", "elliot@hartwoodworks.example");
    ASSERT_LT(address, tree.size()) << scheme;
    const auto sender = std::ranges::find_if(tree, [&](const Accessible& object) {
      return object.role == "label" && object.name == "Elliot Hart" && placed(object) &&
             object.y < tree[address].y && object.y > tree[address].y - 40;
    });
    ASSERT_NE(sender, tree.end()) << scheme;
    // Scrolled to the end, the name lay hundreds of pixels above the view.
    EXPECT_GE(sender->y + kReaderPadding, pane->y)
        << scheme << ": the sender's name lies above the conversation's view " << described(*sender)
        << " " << described(*pane);
    EXPECT_LE(tree[address].y + tree[address].height, pane->y + pane->height) << scheme;
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// A conversation of one message longer than the window opens with its head in sight: its verbs
// and its subject stand in the view, at the smallest window and at one a little larger, both
// showing the conversation as a page.
TEST(Look, AConversationOfOneMessageOpensWithItsVerbsAndSubjectInSight) {
  for (const auto& [width, height] : {std::pair(640, 480), std::pair(800, 648)}) {
    const auto where = std::format("{}x{}", width, height);
    Desktop desktop({.window_manager = true, .session_bus = true});
    ASSERT_TRUE(receive_plan(desktop, 1, long_plan()));
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, width, height);
    desktop.keys("Return");
    const bool opened = Desktop::wait_for(
        [&] { return shown_texts(desktop).contains("Point 24 of the plan stands."); }, 20s);
    ASSERT_TRUE(opened) << where << desktop.errors() << shown_texts(desktop);
    desktop.settle();
    picture(desktop, std::format("one-message-head-{}", where));
    const auto tree = accessible_tree(desktop);
    const auto pane = plan_pane(tree);
    ASSERT_NE(pane, tree.end()) << where;
    for (const auto& [role, name] : {std::pair("label", "The plan"), std::pair("button", "Pin")}) {
      const auto head = std::ranges::find_if(tree, [&](const Accessible& object) {
        return object.role == role && object.name == name && placed(object) &&
               within(tree, static_cast<std::size_t>(&object - tree.data()),
                      static_cast<std::size_t>(pane - tree.begin()));
      });
      ASSERT_NE(head, tree.end()) << where << ": no " << role << " " << name;
      // Opened at its end, or at its message's sender, both lay above the view.
      EXPECT_GE(head->y + kReaderPadding, pane->y)
          << where << ": " << described(*head) << " lies above " << described(*pane);
      EXPECT_LE(head->y + head->height, pane->y + pane->height) << where << described(*head);
    }
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The verbs above an open conversation stand on one line at every width from the smallest window
// to a wide one, read as a page and beside the list (from where the reader beside it is wide
// enough for their icons): where the reader is narrow they give up their words for their icons
// rather than wrap onto a second line, and none is cut short or reaches past the window.
TEST(Look, TheVerbsOfAConversationStandOnOneLineAtEveryWidth) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 640, 600);
  desktop.keys("Return");
  ASSERT_TRUE(
      Desktop::wait_for([&] { return shown_texts(desktop).contains("Note — only you"); }, 30s))
      << desktop.errors();
  const auto check = [&](std::string_view layout, int width) {
    sized(desktop, width, 600);
    std::this_thread::sleep_for(500ms);
    desktop.settle();
    const auto where = std::format("{} at {}", layout, width);
    picture(desktop, std::format("verbs-{}-{}", layout, width));
    const auto tree = accessible_tree(desktop);
    const auto verb = [&](std::string_view name) {
      return std::ranges::find_if(tree, [&](const Accessible& object) {
        return object.name == name && object.role.ends_with("button") && placed(object);
      });
    };
    const auto reply = verb("Reply");
    ASSERT_NE(reply, tree.end()) << where << desktop.errors();
    for (const auto* name : {"Reply", "Forward", "Move to", "More", "Trash"}) {
      const auto at = verb(name);
      ASSERT_NE(at, tree.end()) << where << ": no " << name;
      EXPECT_LT(std::abs((at->y + at->height / 2) - (reply->y + reply->height / 2)),
                reply->height / 2)
          << where << ": " << described(*at) << " is not on the line of " << described(*reply);
      EXPECT_LE(at->x + at->width, width) << where << ": " << described(*at);
      const auto button = static_cast<std::size_t>(at - tree.begin());
      for (std::size_t i = button + 1; i < tree.size() && within(tree, i, button); ++i) {
        EXPECT_FALSE(tree[i].elided) << where << ": " << path_of(tree, tree[i]) << " is cut short";
      }
    }
  };
  for (const int width : {640, 720, 800, 880, 960, 1040, 1120, 1200, 1280, 1440, 1600}) {
    check("page", width);
  }
  desktop.keys("Escape shift+s");
  for (const int width : {880, 960, 1040, 1120, 1200, 1280, 1440, 1600}) {
    check("split", width);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Marking a row low in the list at the smallest window, in light and in dark: the bar of marks
// stands on one line, its count, first menu and Clear side by side, and the marked row, which
// holds the keys, stays whole in the list that the bar shortened.
TEST(Look, TheBarOfMarksKeepsToOneLineAndTheMarkedRowWhole) {
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, 640, 480);
    desktop.keys("j j j j j j", 150ms);
    std::this_thread::sleep_for(500ms);
    desktop.keys("space");
    ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("1 selected"); }, 20s))
        << scheme << ": " << shown_texts(desktop);
    std::this_thread::sleep_for(500ms);
    desktop.settle();
    picture(desktop, std::format("marked-smallest-{}", scheme));
    const auto tree = accessible_tree(desktop);
    const auto shown = [&](std::string_view role, std::string_view name) {
      const auto at = std::ranges::find_if(tree, [&](const Accessible& object) {
        return object.role == role && object.name == name && placed(object);
      });
      return at == tree.end() ? tree.size() : static_cast<std::size_t>(at - tree.begin());
    };
    const auto count = shown("label", "1 selected");
    ASSERT_LT(count, tree.size()) << scheme;
    const int line = tree[count].y + tree[count].height / 2;
    for (const auto* name : {"Mark", "Clear"}) {
      const auto at = std::ranges::find_if(tree, [&](const Accessible& object) {
        return object.name == name && object.role.ends_with("button") && placed(object);
      });
      ASSERT_NE(at, tree.end()) << scheme << ": no " << name;
      EXPECT_LT(std::abs(at->y + at->height / 2 - line), tree[count].height)
          << scheme << ": " << described(*at) << " is not on the line of the count";
    }
    const auto row = std::ranges::find_if(tree, [](const Accessible& object) {
      return object.role == "list item" && object.focused;
    });
    ASSERT_NE(row, tree.end()) << scheme << ": no row holds the keys";
    auto list = row->parent;
    while (list >= 0 && tree[static_cast<std::size_t>(list)].role != "list") {
      list = tree[static_cast<std::size_t>(list)].parent;
    }
    ASSERT_GE(list, 0) << scheme;
    const auto& box = tree[static_cast<std::size_t>(list)];
    EXPECT_TRUE(row->y >= box.y && row->y + row->height <= box.y + box.height)
        << scheme << ": " << described(*row) << " is cut by the list at " << box.y << " to "
        << box.y + box.height;
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The first row's menu, opened from the keys at the smallest window, has less room below the row
// and above it than its entries take: it opens wholly within the window all the same. The key
// waits for the window to have the keyboard, which a loaded desktop may give it late after the
// start, and the window is read once the menu is there: a key typed while the list is still coming
// opens it only once the list is on screen, after a settle that a starved program, drawing
// nothing and using little of a core, can end early.
TEST(Look, ARowsMenuOpensWithinTheSmallestWindow) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 640, 480);
  ASSERT_TRUE(desktop.focus("^Zarno$"));
  desktop.keys("Menu");
  const auto is_menu = [](const Accessible& object) {
    return object.role == "menu" && object.name == "Actions" && placed(object);
  };
  std::vector<Accessible> tree;
  ASSERT_TRUE(Desktop::wait_for(
      [&] {
        desktop.settle();
        tree = accessible_tree(desktop);
        return std::ranges::any_of(tree, is_menu);
      },
      20s))
      << "the row's menu does not open";
  const auto menu = std::ranges::find_if(tree, is_menu);
  EXPECT_TRUE(menu->y >= 0 && menu->y + menu->height <= 480)
      << described(*menu) << " reaches out of the window, 640x480";
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The settings window goes down to the same smallest size, and every section of its sidebar
// (Accounts, Spaces and views, Rules, Notifications, People, Storage, Appearance) fits it
// without widening it, the Rules section with a rule's card.
TEST(Look, EverySettingsSectionFitsTheSmallestWindow) {
  constexpr std::string_view kSettings = "^Settings$";
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    add_rule(desktop);
    desktop.keys("comma");
    ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
    sized(desktop, 640, 480, kSettings);
    ASSERT_TRUE(desktop.focus(kSettings));
    for (int section = 0; section < 7; ++section) {
      const auto where = std::format("{} settings section {}", scheme, section);
      if (section > 0) desktop.keys("Down");
      desktop.settle(kSettings);
      picture(desktop, std::format("smallest-settings-{}-{}", section, scheme), kSettings);
      expect_nothing_cut_off(accessible_tree(desktop), where);
      EXPECT_EQ(desktop.size(kSettings), std::pair(640, 480)) << where;
    }
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// Presses Tab until the keyboard is on an object whose role and name begin with `target`
// ("role: name"), at most 30 times, each once the window has settled; whether it got there.
bool tab_to(Desktop& desktop, std::string_view target, std::string_view window) {
  for (int i = 0; i < 30; ++i) {
    desktop.settle(window, 300ms, 5s);
    if (focused(desktop).starts_with(target)) return true;
    desktop.keys("Tab");
  }
  return focused(desktop).starts_with(target);
}

// What the settings' sections open fits the smallest window as the sections do, in light and in
// dark: an account's page and the identity dialog over it, the new account's form and the rule
// editor.
TEST(Look, EverySettingsPageAndDialogFitsTheSmallestWindow) {
  constexpr std::string_view kSettings = "^Settings$";
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    desktop.keys("comma");
    ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
    sized(desktop, 640, 480, kSettings);
    ASSERT_TRUE(desktop.focus(kSettings));
    // Each page or dialog with a text that shows once it is there.
    const auto check = [&](std::string_view page, std::string_view shown) {
      const auto where = std::format("{} {}", scheme, page);
      std::this_thread::sleep_for(1s);
      desktop.settle(kSettings);
      picture(desktop, std::format("smallest-settings-{}-{}", page, scheme), kSettings);
      const auto tree = accessible_tree(desktop);
      EXPECT_TRUE(std::ranges::any_of(
          tree, [&](const Accessible& object) { return object.name == shown && placed(object); }))
          << where << " shows no '" << shown << "'";
      expect_nothing_cut_off(tree, where);
      expect_real_boxes(tree, where);
      EXPECT_EQ(desktop.size(kSettings), std::pair(640, 480)) << where;
    };
    ASSERT_TRUE(tab_to(desktop, "list item: Sam Rivera, sam@rivera.test", kSettings))
        << scheme << ": " << focused(desktop);
    desktop.keys("Return");
    check("account page", "Label");
    ASSERT_TRUE(tab_to(desktop, "button: Add identity", kSettings))
        << scheme << ": " << focused(desktop);
    desktop.keys("space");
    check("identity dialog", "Default address");
    // Untouched, the dialog and then the page close at Escape, each once it has shown.
    const auto shows = [&](std::string_view words) {
      return Desktop::wait_for([&] { return shown_texts(desktop, "Settings").contains(words); },
                               10s);
    };
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for(
        [&] { return !shown_texts(desktop, "Settings").contains("Default address"); }, 10s))
        << scheme << ": the identity dialog stays";
    desktop.keys("Escape");
    ASSERT_TRUE(shows("Add account")) << scheme << ": " << shown_texts(desktop, "Settings");
    ASSERT_TRUE(tab_to(desktop, "button: Add account", kSettings))
        << scheme << ": " << focused(desktop);
    desktop.keys("space");
    check("new account form", "New account");
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for(
        [&] { return !shown_texts(desktop, "Settings").contains("New account"); }, 10s))
        << scheme << ": the new account's form stays";
    // The sidebar is one stop of Tab, its sections a step of the arrows apart.
    ASSERT_TRUE(tab_to(desktop, "list item: Accounts", kSettings))
        << scheme << ": " << focused(desktop);
    desktop.keys("Down Down");
    ASSERT_TRUE(shows("Add rule")) << scheme << ": " << shown_texts(desktop, "Settings");
    ASSERT_TRUE(tab_to(desktop, "button: Add rule", kSettings))
        << scheme << ": " << focused(desktop);
    desktop.keys("space");
    check("rule editor", "Add condition");
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// The page a signed-out start shows fits the smallest window, in light and in dark.
TEST(Look, TheSignInGateFitsTheSmallestWindow) {
  for (const auto* scheme : {"light", "dark"}) {
    Desktop desktop({.signed_in = false, .window_manager = true, .session_bus = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, 640, 480);
    picture(desktop, std::format("smallest-sign-in-{}", scheme));
    const auto tree = accessible_tree(desktop);
    EXPECT_LT(find(tree, "button", "Sign in"), tree.size())
        << scheme << ": " << shown_texts(desktop);
    expect_nothing_cut_off(tree, std::format("{} sign-in gate", scheme));
    expect_real_boxes(tree, std::format("{} sign-in gate", scheme));
    EXPECT_EQ(desktop.size(), std::pair(640, 480)) << scheme;
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// At the smallest window the key help fits within it, its title and Close in sight: its keys
// scroll instead, one line of keys under the other, so that what they do reads on whole lines.
// The chord's caps keep to their own column, also in a wide window: its words stand as wide as
// those of a single key.
TEST(Look, TheKeyHelpFitsTheSmallestWindow) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  constexpr std::string_view chord = "Sent · Drafts · Files · Everything";
  for (const auto& [width, height] : {std::pair(640, 480), std::pair(1280, 900)}) {
    SCOPED_TRACE(std::format("{}x{}", width, height));
    sized(desktop, width, height);
    desktop.keys("question");
    std::this_thread::sleep_for(1500ms);
    desktop.settle();
    picture(desktop, std::format("help-{}", width));
    const auto tree = accessible_tree(desktop);
    const auto dialog = std::ranges::find_if(
        tree, [](const Accessible& object) { return object.role == "dialog" && object.width > 0; });
    ASSERT_NE(dialog, tree.end()) << "no key help shown";
    EXPECT_LE(dialog->height, height) << "the key help is " << dialog->height << " tall";
    expect_nothing_cut_off(tree, "key help");
    const auto line = find(tree, "label", chord);
    const auto write = find(tree, "label", "write");
    ASSERT_LT(line, tree.size());
    ASSERT_LT(write, tree.size());
    // On one line of its own words, not a word a line.
    EXPECT_LE(tree[line].height, 2 * tree[write].height) << tree[line].height;
    EXPECT_EQ(tree[line].width, tree[write].width);
    desktop.keys("Escape");
    desktop.settle();
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The objects of the tree whose name is `name` and whose role is one of `roles`.
std::size_t named(const std::vector<Accessible>& tree, std::string_view name,
                  std::initializer_list<std::string_view> roles) {
  return std::ranges::count_if(tree, [&](const Accessible& object) {
    return object.name == name && object.width > 0 && std::ranges::contains(roles, object.role);
  });
}

// What is one choice is drawn once: the search scope in the filter bar, and the palette's "Check
// mail", whose button beside the row's words shows its icon alone.
TEST(Look, TheSearchScopeAndThePalettesCheckMailAreDrawnOnce) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1100, 720);
  desktop.keys("slash");
  desktop.type("zz");
  std::this_thread::sleep_for(1s);
  picture(desktop, "filter-bar");
  EXPECT_EQ(named(accessible_tree(desktop), "All mail",
                  {"button", "push button", "toggle button", "radio button"}),
            1u);
  desktop.keys("Escape Escape");
  std::this_thread::sleep_for(1s);
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(named(accessible_tree(desktop), "Check mail", {"label"}), 1u);
  desktop.keys("Escape");
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The widest object of the tree whose role is one of `roles` and whose name is `name`; 0 when
// there is none.
int width_of(const std::vector<Accessible>& tree, std::string_view name,
             std::initializer_list<std::string_view> roles) {
  int widest = 0;
  for (const auto& object : tree) {
    if (object.name == name && std::ranges::contains(roles, object.role)) {
      widest = std::max(widest, object.width);
    }
  }
  return widest;
}

// All Files' kinds stand side by side as chips rather than as bars across the list.
TEST(Look, TheKindsOfFilesAreChipsSideBySide) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1100, 720);
  desktop.keys("g f", 150ms);
  std::this_thread::sleep_for(1500ms);
  desktop.settle();
  picture(desktop, "files-kinds");
  auto tree = accessible_tree(desktop);
  for (const auto* kind : {"All", "Documents", "Images"}) {
    const int width = width_of(tree, kind, {"button", "push button", "toggle button"});
    EXPECT_GT(width, 0) << kind;
    EXPECT_LT(width, 300) << kind << " is " << width << " wide";
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

using Colour = std::array<unsigned char, 3>;

// The colour a theme role has in a scheme, without its alpha.
Colour theme_colour(std::string_view scheme, std::string_view name) {
  const auto& palette = scheme == "dark" ? theme::zarno().dark : theme::zarno().light;
  const auto role = std::ranges::find(palette, name, &ravu::ui::ThemeRole::name);
  EXPECT_NE(role, palette.end()) << name;
  if (role == palette.end()) return {};
  const std::string hex(std::get<ravu::ui::ThemeRole::Rgba>(role->value).colour);
  Colour colour{};
  for (std::size_t c = 0; c < 3; ++c) {
    colour[c] = static_cast<unsigned char>(std::stoi(hex.substr(1 + 2 * c, 2), nullptr, 16));
  }
  return colour;
}

// Whether two drawn colours are one, but for the steps that rounding and blending leave.
bool alike(Colour a, Colour b, int steps = 3) {
  return std::ranges::all_of(std::array{0, 1, 2},
                             [&](int c) { return std::abs(a[c] - b[c]) <= steps; });
}

// A part of a window's picture, its edges within it.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The colour words are drawn in, read from the window's picture: of what lies within the box
// around them, the ground is its most common colour and the ink the next, the glyphs' solid cores
// rather than their blended edges.
Colour ink_of(const std::string& pixels, int width, Box box) {
  std::map<Colour, int> counts;
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
      if (x < 0 || y < 0 || x >= width || i + 2 >= pixels.size()) continue;
      ++counts[{static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])}];
    }
  }
  std::vector<std::pair<int, Colour>> common;
  for (const auto& [colour, count] : counts) common.emplace_back(count, colour);
  std::ranges::sort(common, std::greater{});
  return common.size() < 2 ? Colour{} : common[1].second;
}

struct Rgb {
  double r, g, b;
};

double luminance(Rgb c) {
  auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A face of initials as drawn: its category, its place, whether its glyphs reach the theme's ink
// for its initials, and that ink's contrast with the drawn fill.
struct Face {
  std::string category;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool inked = false;
  double contrast = 0;
};

// The faces drawn in the window, each found by the exact colour of its category's fill.
std::vector<Face> faces_in(Desktop& desktop, std::string_view scheme) {
  std::vector<Face> faces;
  const auto size = desktop.size();
  const auto pixels = desktop.pixels();
  EXPECT_TRUE(size);
  if (!size) return faces;
  const auto [width, height] = *size;
  EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 3);
  if (pixels.size() != static_cast<std::size_t>(width) * height * 3) return faces;
  auto at = [&](int x, int y) {
    const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
    return std::array<unsigned char, 3>{static_cast<unsigned char>(pixels[i]),
                                        static_cast<unsigned char>(pixels[i + 1]),
                                        static_cast<unsigned char>(pixels[i + 2])};
  };
  const auto to_rgb = [](Colour c) -> Rgb { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}; };
  // Rounding leaves a drawn colour a step off the one it was given.
  const auto near = [](Colour a, Colour b) {
    return std::ranges::all_of(std::array{0, 1, 2},
                               [&](int c) { return std::abs(a[c] - b[c]) <= 1; });
  };
  // A translucent fill is drawn over what lies under the face: one of the picture's grounds, its
  // most common colours.
  std::map<Colour, int> counts;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) ++counts[at(x, y)];
  }
  std::vector<std::pair<int, Colour>> common;
  for (const auto& [colour, count] : counts) common.emplace_back(count, colour);
  std::ranges::sort(common, std::greater{});
  common.resize(std::min<std::size_t>(common.size(), 6));
  const auto& palette = scheme == "dark" ? theme::zarno().dark : theme::zarno().light;
  for (const auto& role : palette) {
    if (!role.name.starts_with("categorical.") || !role.name.ends_with(".soft")) continue;
    const std::string hex(std::get<ravu::ui::ThemeRole::Rgba>(role.value).colour);
    const auto channel = [&](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16); };
    const auto category = role.name.substr(0, role.name.size() - std::string_view(".soft").size());
    const auto ink = theme_colour(scheme, category + ".text");
    const double alpha = hex.size() >= 9 ? channel(7) / 255.0 : 1.0;
    std::vector<Colour> fills;
    for (const auto& [count, ground] : common) {
      Colour fill{};
      for (std::size_t c = 0; c < 3; ++c) {
        fill[c] = static_cast<unsigned char>(
            std::lround(channel(1 + 2 * c) * alpha + ground[c] * (1.0 - alpha)));
      }
      fills.push_back(fill);
      if (alpha == 1.0) break;
    }
    for (const auto& fill : fills) {
      // Each badge is one connected patch of the fill, its initials the holes in it.
      std::vector<bool> seen(static_cast<std::size_t>(width) * height, false);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (seen[static_cast<std::size_t>(y) * width + x] || !near(at(x, y), fill)) continue;
          int left = x, right = x, top = y, bottom = y;
          std::vector<std::pair<int, int>> todo{{x, y}};
          seen[static_cast<std::size_t>(y) * width + x] = true;
          while (!todo.empty()) {
            const auto [px, py] = todo.back();
            todo.pop_back();
            left = std::min(left, px), right = std::max(right, px);
            top = std::min(top, py), bottom = std::max(bottom, py);
            for (const auto [dx, dy] : {std::pair(1, 0), {-1, 0}, {0, 1}, {0, -1}}) {
              const int nx = px + dx, ny = py + dy;
              if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
              auto mark = seen[static_cast<std::size_t>(ny) * width + nx];
              if (mark || !near(at(nx, ny), fill)) continue;
              mark = true;
              todo.emplace_back(nx, ny);
            }
          }
          // A face is a round patch, its corners outside it; a row's wash or a square tile of the
          // same colour is no face.
          const int across = right - left + 1, down = bottom - top + 1;
          if (across < 14 || across > 48 || std::abs(across - down) > 3 ||
              near(at(left + across / 10, top + down / 10), fill)) {
            continue;
          }
          // The initials are what the fill encloses, along the row and along the column; the
          // ground outside the face's corners is not theirs.
          const auto enclosed = [&](int x0, int y0) {
            const auto reaches = [&](int dx, int dy) {
              for (int px = x0 + dx, py = y0 + dy;
                   px >= left && px <= right && py >= top && py <= bottom; px += dx, py += dy) {
                if (near(at(px, py), fill)) return true;
              }
              return false;
            };
            return reaches(1, 0) && reaches(-1, 0) && reaches(0, 1) && reaches(0, -1);
          };
          // The glyphs are painted in the theme's colour for the initials, whole: their ink
          // reaches it, not a lighter blend of it.
          int glyph = 0;
          bool inked = false;
          for (int yy = top; yy <= bottom; ++yy) {
            for (int xx = left; xx <= right; ++xx) {
              if (near(at(xx, yy), fill) || !enclosed(xx, yy)) continue;
              ++glyph;
              inked = inked || alike(at(xx, yy), ink);
            }
          }
          if (glyph < 12) continue;
          faces.push_back(
              {category, left, top, right, bottom, inked, contrast(to_rgb(ink), to_rgb(fill))});
        }
      }
    }
  }
  return faces;
}

// Each face's glyphs are painted in the theme's ink for its initials, which meets the fill at
// 4.5:1; the categories seen are added to `seen`.
void check_faces(Desktop& desktop, std::string_view scheme, std::set<std::string>& seen) {
  for (const auto& face : faces_in(desktop, scheme)) {
    seen.insert(face.category);
    EXPECT_TRUE(face.inked) << face.category << " face at " << face.left << "," << face.top
                            << " is not drawn in its initials' colour";
    EXPECT_GE(face.contrast, 4.5) << face.category << " face at " << face.left << "," << face.top;
  }
}

// The initials' faces of one scheme's inbox and Requests, where the senders are many.
void check_initials(std::string_view scheme) {
  Desktop desktop({.session_bus = true});
  desktop.use_scheme(scheme);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1100, 800);
  picture(desktop, std::format("initials-{}", scheme));
  std::set<std::string> faces;
  check_faces(desktop, scheme, faces);
  desktop.keys("s");
  std::this_thread::sleep_for(1500ms);
  desktop.settle();
  picture(desktop, std::format("initials-requests-{}", scheme));
  check_faces(desktop, scheme, faces);
  // Further down, past the senders in sight.
  desktop.keys("j j j j j j j j", 60ms);
  std::this_thread::sleep_for(1s);
  desktop.settle();
  picture(desktop, std::format("initials-requests-on-{}", scheme));
  check_faces(desktop, scheme, faces);
  // The demo's senders in sight take four of the five colours a face may have.
  EXPECT_GE(faces.size(), 4u) << "the list shows faces of many colours";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The initials as they are drawn on the screen, in the inbox and among the many senders of
// Requests: each face is found by the exact colour of its category's fill, its glyphs must be
// painted in the theme's colour for its initials, and that colour must meet the drawn fill at
// 4.5:1, in light and in dark.
TEST(Look, InitialsAreDrawnReadableOnEveryCategoryColour) {
  for (const auto* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    check_initials(scheme);
  }
}

// The lines of words within a box of the picture, from the top: the runs of pixel rows that hold
// more than their ground.
std::vector<Box> lines_in(const std::string& pixels, int width, Box box) {
  const auto at = [&](int x, int y) {
    const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
    return Colour{static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                  static_cast<unsigned char>(pixels[i + 2])};
  };
  const auto ground = at(box.right, box.top);
  std::vector<Box> lines;
  bool open = false;
  for (int y = box.top; y <= box.bottom; ++y) {
    bool inked = false;
    for (int x = box.left; x <= box.right && !inked; ++x) inked = !alike(at(x, y), ground, 12);
    if (inked && !open) lines.push_back({box.left, y, box.right, y});
    if (inked) lines.back().bottom = y;
    open = inked;
  }
  return lines;
}

// The label named `name` within the list item; the tree's size when there is none.
std::size_t label_in(const std::vector<Accessible>& tree, std::size_t item, std::string_view name) {
  for (std::size_t i = item + 1; i < tree.size(); ++i) {
    if (tree[i].role == "label" && tree[i].name == name && within(tree, i, item)) return i;
  }
  return tree.size();
}

// In a row the sender stands a clear step above the subject, and an unread row's sender above a
// read one's, so that a glance tells them apart: by weight, and by the colours the theme gives
// them, the sender and an unread subject in the default text colour, a read subject a step back
// in the secondary one.
void check_row_looks(std::string_view scheme) {
  Desktop desktop({.session_bus = true});
  desktop.use_scheme(scheme);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1100, 1000);
  auto listed = inbox(desktop);
  ASSERT_GE(listed.size(), 2u);
  // The second row is opened and so read (its row moves down among the read ones); the first
  // stays unread.
  const auto first = text_of(listed[0], "message_id"), second = text_of(listed[1], "message_id");
  desktop.keys("j Return");
  const auto row_of = [&](const std::string& id) {
    return *std::ranges::find_if(
        listed, [&](const json::Object& row) { return text_of(row, "message_id") == id; });
  };
  ASSERT_TRUE(Desktop::wait_for([&] {
    listed = inbox(desktop);
    return !row_of(second).at("unread").as_bool();
  })) << desktop.errors();
  desktop.keys("Escape");
  desktop.settle();
  picture(desktop, std::format("rows-{}", scheme));
  const std::array<json::Object, 2> rows{row_of(first), row_of(second)};
  ASSERT_TRUE(rows[0].at("unread").as_bool());
  const auto tree = accessible_tree(desktop);
  const auto size = desktop.size();
  ASSERT_TRUE(size);
  const auto pixels = desktop.pixels();
  // The faces of the list's rows, from the top; those of the Requests card above are smaller.
  auto faces = faces_in(desktop, scheme);
  std::erase_if(faces, [](const Face& face) { return face.right - face.left < 21; });
  std::ranges::sort(faces, {}, &Face::top);
  struct Look {
    int sender = 0, subject = 0;
    Colour sender_ink{}, subject_ink{};
  };
  std::array<Look, 2> looks;
  for (std::size_t n = 0; n < 2; ++n) {
    const auto sender = text_of(rows[n], "from_name").empty() ? text_of(rows[n], "from")
                                                              : text_of(rows[n], "from_name");
    const auto subject = text_of(rows[n], "subject");
    const auto start = std::format("{}, {}, ", sender, subject);
    const auto item = std::ranges::find_if(tree, [&](const Accessible& object) {
      return object.role == "list item" && object.name.starts_with(start);
    });
    ASSERT_NE(item, tree.end()) << start;
    const auto at = static_cast<std::size_t>(item - tree.begin());
    const auto name_label = label_in(tree, at, sender), subject_label = label_in(tree, at, subject);
    ASSERT_LT(name_label, tree.size()) << sender;
    ASSERT_LT(subject_label, tree.size()) << subject;
    // The row's face, found on the screen, stands at the head of its lines of words: the sender's
    // and then the subject's. (The reported places of the words are not the drawn ones.)
    const auto rank = std::ranges::count_if(tree, [&](const Accessible& object) {
      return object.role == "list item" && object.width > 0 && object.y < item->y;
    });
    ASSERT_LT(static_cast<std::size_t>(rank), faces.size());
    const auto& face = faces[rank];
    const auto lines =
        lines_in(pixels, size->first,
                 {face.right + 8, face.top - 6, face.right + 168, face.top + item->height - 16});
    ASSERT_GE(lines.size(), 2u) << sender;
    looks[n] = {tree[name_label].weight, tree[subject_label].weight,
                ink_of(pixels, size->first, lines[0]), ink_of(pixels, size->first, lines[1])};
    ASSERT_GT(looks[n].sender, 0) << sender;
    ASSERT_GT(looks[n].subject, 0) << subject;
  }
  const auto [unread, seen] = looks;
  EXPECT_GE(unread.sender - unread.subject, 200) << unread.sender << " " << unread.subject;
  EXPECT_GT(seen.sender, seen.subject);
  EXPECT_GE(unread.sender - seen.sender, 200);
  EXPECT_GT(unread.subject, seen.subject);
  const auto strong = theme_colour(scheme, "fg.default"),
             quiet = theme_colour(scheme, "fg.secondary");
  const auto hex = [](Colour c) { return std::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]); };
  EXPECT_TRUE(alike(unread.sender_ink, strong)) << "unread sender " << hex(unread.sender_ink);
  EXPECT_TRUE(alike(seen.sender_ink, strong)) << "read sender " << hex(seen.sender_ink);
  EXPECT_TRUE(alike(unread.subject_ink, strong)) << "unread subject " << hex(unread.subject_ink);
  EXPECT_TRUE(alike(seen.subject_ink, quiet)) << "read subject " << hex(seen.subject_ink);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

TEST(Look, SenderSubjectAndUnreadAreToldApartAtAGlance) {
  for (const auto* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    check_row_looks(scheme);
  }
}

// The colour of a picture's pixel; the picture is `width` pixels wide.
Colour pixel_at(const std::string& pixels, int width, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
          static_cast<unsigned char>(pixels[i + 2])};
}

// Of the buttons named, those that the window draws without a frame of their own. A frame is
// found on the screen by its top edge: a line of one colour over the ground, as long as the button
// is wide but for its round corners. The buttons stand in one row, so their edges are on one line
// of pixels, spaced as the accessible tree spaces the buttons (its places are not the drawn ones,
// its widths and gaps are).
std::vector<std::string> unframed(Desktop& desktop, const std::vector<std::string>& names) {
  const auto tree = accessible_tree(desktop);
  const auto size = desktop.size();
  const auto pixels = desktop.pixels();
  if (!size || pixels.size() != static_cast<std::size_t>(size->first) * size->second * 3) {
    ADD_FAILURE() << "the window's picture cannot be read";
    return names;
  }
  const auto [width, height] = *size;
  std::vector<const Accessible*> buttons;
  for (const auto& name : names) {
    const auto at = find(tree, "button", name);
    if (at >= tree.size()) {
      ADD_FAILURE() << "no button " << name;
      return names;
    }
    buttons.push_back(&tree[at]);
  }
  // The lines of one colour on a row of pixels that the row above does not go on with: the middle
  // and the length of each.
  const auto edges_on = [&](int y) {
    std::vector<std::pair<int, int>> edges;
    for (int x = 0; x < width;) {
      const auto colour = pixel_at(pixels, width, x, y);
      int end = x + 1;
      while (end < width && pixel_at(pixels, width, end, y) == colour) ++end;
      if (end - x >= 20 && pixel_at(pixels, width, (x + end) / 2, y - 1) != colour) {
        edges.emplace_back((x + end) / 2, end - x);
      }
      x = end;
    }
    return edges;
  };
  const auto middle = [](const Accessible* button) { return button->x + button->width / 2; };
  const auto edge_of = [&](const std::vector<std::pair<int, int>>& edges, int at, int wide) {
    return std::ranges::any_of(edges, [&](const std::pair<int, int>& edge) {
      return std::abs(edge.first - at) <= 1 && edge.second >= wide - 16 && edge.second <= wide - 2;
    });
  };
  // Each line that may be the edge of the first button places the row; the one that finds the most
  // frames in it is the row of buttons.
  auto missing = names;
  for (int y = 1; y < height && !missing.empty(); ++y) {
    const auto edges = edges_on(y);
    for (const auto& [at, wide] : edges) {
      if (!edge_of(edges, at, buttons[0]->width)) continue;
      const int shift = at - middle(buttons[0]);
      std::vector<std::string> here;
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!edge_of(edges, middle(buttons[i]) + shift, buttons[i]->width)) {
          here.push_back(names[i]);
        }
      }
      if (here.size() < missing.size()) missing = std::move(here);
    }
  }
  return missing;
}

// The verbs of an open conversation and the buttons of the batch bar are all drawn as buttons,
// each in a frame of its own: "Later until…" as much as the "Later" beside it.
TEST(Look, EveryVerbAndBatchButtonIsDrawnInAFrame) {
  const std::vector<std::string> none;
  for (const auto* scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    Desktop desktop({.session_bus = true});
    desktop.use_scheme(scheme);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    sized(desktop, 1300, 900);
    const auto shows = [&](std::string_view name) {
      return Desktop::wait_for([&] {
        const auto tree = accessible_tree(desktop);
        return find(tree, "button", name) < tree.size();
      });
    };
    desktop.keys("Return");
    ASSERT_TRUE(shows("Pin")) << shown_texts(desktop);
    desktop.settle();
    picture(desktop, std::format("look-verbs-{}", scheme));
    EXPECT_EQ(unframed(desktop, {"Reply", "Forward", "Move to", "Later", "Later until…", "Pin"}),
              none);
    desktop.keys("Escape");
    desktop.settle();
    desktop.keys("space");
    ASSERT_TRUE(shows("Mark")) << shown_texts(desktop);
    desktop.settle();
    picture(desktop, std::format("look-batch-bar-{}", scheme));
    EXPECT_EQ(unframed(desktop, {"Mark", "Move to…", "Later", "Later until…", "Trash"}), none);
    EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  }
}

// In Move to Later the chosen option's radio mark stands clear of the edge of its lit row, where
// the row's focus ring is drawn: the mark is the rightmost small round spot of accent in the
// window, and the lit ground runs on beyond it for more than the ring's width, so that the mark
// does not touch the ring.
TEST(Look, TheChosenLaterOptionsMarkStandsClearOfItsRing) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 640, 480);
  // The dialog opens with the keys on its first choice; the picture is read once they moved on,
  // which a busy machine may take longer to draw than the window's quiet suggests.
  desktop.keys("shift+l");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: No time"; }))
      << focused(desktop);
  desktop.keys("Down");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "radio button: Later today"; }))
      << focused(desktop);
  desktop.settle();
  const auto size = desktop.size();
  const auto pixels = desktop.pixels();
  ASSERT_TRUE(size);
  const auto [width, height] = *size;
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 3);
  const auto at = [&](int x, int y) { return pixel_at(pixels, width, x, y); };
  const auto accent = [&](int x, int y) {
    const auto c = at(x, y);
    return c[0] < 80 && c[1] < 160 && c[2] > 200;
  };
  // The round spots of accent, each as its box; larger ones (a button) and glyphs are left out.
  struct Box {
    int left, top, right, bottom;
  };
  std::vector<Box> spots;
  std::vector<bool> seen(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[static_cast<std::size_t>(y) * width + x] || !accent(x, y)) continue;
      Box box{x, y, x, y};
      std::vector<std::pair<int, int>> todo{{x, y}};
      seen[static_cast<std::size_t>(y) * width + x] = true;
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px),
               std::max(box.bottom, py)};
        for (const auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          auto&& mark = seen[static_cast<std::size_t>(ny) * width + nx];
          if (mark || !accent(nx, ny)) continue;
          mark = true;
          todo.emplace_back(nx, ny);
        }
      }
      const int across = box.right - box.left, down = box.bottom - box.top;
      if (across >= 4 && across <= 12 && std::abs(across - down) <= 1) spots.push_back(box);
    }
  }
  const auto mark = std::ranges::max_element(spots, {}, &Box::right);
  ASSERT_NE(mark, spots.end()) << "no radio mark in accent";
  // The lit ground is the row's beside the mark; past the mark's own thin edge it runs on.
  const int y = (mark->top + mark->bottom) / 2;
  const auto lit = at(mark->left - 3, y);
  int x = mark->right + 1;
  while (x < std::min(width, mark->right + 4) && at(x, y) != lit) ++x;
  int room = 0;
  while (x + room < width && at(x + room, y) == lit) ++room;
  EXPECT_GE(room, 6) << "the mark's right edge at " << mark->right << "," << y
                     << " leaves its lit row after " << room << " pixels";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// On this display without a compositor the account menu is a window of its own that cannot be
// see-through: it is drawn to its corners, which match its edge, with no light square left
// around a rounded shape; and the entry the keys light shows its focus ring on every side.
TEST(Look, TheAccountMenuIsDrawnWholeToItsCorners) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1100, 700);
  desktop.click(52, 700 - 55);
  // The menu's own window is named after the program, the main window after its title.
  ASSERT_FALSE(desktop.window("^zarno$").empty()) << "the account menu did not open";
  desktop.keys("Down");
  std::this_thread::sleep_for(1s);
  picture(desktop, "account-menu-lit", "^zarno$");
  const auto size = desktop.size("^zarno$");
  const auto pixels = desktop.pixels("^zarno$");
  ASSERT_TRUE(size);
  const auto [width, height] = *size;
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 3);
  const auto at = [&](int x, int y) { return pixel_at(pixels, width, x, y); };

  // Its edge runs straight into each corner: a pixel in from a corner is the edge, as it is in
  // from the middle of the top and the bottom, not a light patch outside a rounded edge.
  const auto top = at(width / 2, 1), bottom = at(width / 2, height - 2);
  for (const auto& [x, y, side] : {std::tuple{1, 1, top},
                                   {width - 2, 1, top},
                                   {1, height - 2, bottom},
                                   {width - 2, height - 2, bottom}}) {
    EXPECT_TRUE(alike(at(x, y), side, 6)) << "the corner at " << x << "," << y << " is not drawn";
  }

  // The ring is the accent in the menu; each of its sides runs most of its height.
  const auto ring = theme_colour("light", "accent.default");
  Box box{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!alike(at(x, y), ring, 24)) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  ASSERT_GE(box.right, box.left) << "no entry shows a focus ring";
  for (const int x : {box.left, box.right}) {
    int inked = 0;
    for (int y = box.top; y <= box.bottom; ++y) inked += alike(at(x, y), ring, 24) ? 1 : 0;
    EXPECT_GT(2 * inked, box.bottom - box.top) << "the ring's side at " << x << " is cut";
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The ring around the From row of a new message, with the keyboard on the row, is drawn whole at
// the smallest window and at a wide one: the fields reach the card's end edge, where their scroll
// would cut it.
TEST(Look, TheFromRowsFocusRingIsDrawnWhole) {
  Desktop desktop({.window_manager = true});
  desktop.use_scheme("light");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("c");
  ASSERT_TRUE(desktop.focus("^New message$")) << desktop.errors();
  // To has the keyboard; From is two controls on, past Cc/Bcc.
  desktop.keys("Tab Tab");
  const auto ring = theme_colour("light", "accent.default");
  for (const auto& [width, height] : {std::pair(640, 480), std::pair(1280, 800)}) {
    SCOPED_TRACE(width);
    sized(desktop, width, height, "^New message$");
    // The toolkit hides the ring while the pointer is used, as a resize may count: on to the
    // subject and back shows it again.
    desktop.keys("Tab shift+Tab");
    desktop.settle("^New message$");
    picture(desktop, std::format("look-compose-from-ring-{}", width), "^New message$");
    const auto pixels = desktop.pixels("^New message$");
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 3);
    const auto on_ring = [&](int x, int y) {
      const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
      return alike(
          {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
           static_cast<unsigned char>(pixels[i + 2])},
          ring, 24);
    };
    // The ring's top and bottom edges are the only long runs of its colour: the first and the
    // last pixel rows with one, and where the top one starts and ends.
    int top = -1, bottom = -1, left = 0, right = 0;
    for (int y = 0; y < height; ++y) {
      int start = 0, longest = 0, from = 0;
      for (int x = 0; x < width; ++x) {
        if (!on_ring(x, y)) {
          start = x + 1;
        } else if (x - start + 1 > longest) {
          longest = x - start + 1;
          from = start;
        }
      }
      if (longest < width / 3) continue;
      if (top < 0) {
        top = y;
        left = from;
        right = from + longest - 1;
      }
      bottom = y;
    }
    ASSERT_GT(bottom - top, 10) << "no ring around the From row";
    // Halfway down, the ring's sides stand just past both ends of its top edge, beyond its round
    // corners.
    const auto side = [&](int from, int to) {
      for (int x = std::max(from, 0); x <= std::min(to, width - 1); ++x) {
        if (on_ring(x, (top + bottom) / 2)) return true;
      }
      return false;
    };
    EXPECT_TRUE(side(left - 12, left + 2)) << "the ring's start side is cut at " << left;
    EXPECT_TRUE(side(right - 2, right + 12)) << "the ring's end side is cut at " << right;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The list of identities marks the one the message goes from with a check, and the mark follows
// the pick: told by where it stands against the keyboard's ring, which Down puts on the second row.
TEST(Look, TheFromListMarksTheIdentityInUse) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  desktop.use_scheme("light");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // The c waits for the main window to have the keyboard, which a loaded desktop may give late.
  ASSERT_TRUE(desktop.focus()) << desktop.errors();
  desktop.keys("c");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.focus("^New message$"); }, 30s))
      << desktop.errors();
  const auto accent = theme_colour("light", "accent.default");
  // Where the check stands in the screen's picture, which holds the list that floats: -1 above
  // the ring's row, 0 within it, 1 below it; nothing when the ring or the check is not drawn.
  const auto mark_against_ring = [&](const std::string& pixels) -> std::optional<int> {
    constexpr int width = 1600, height = 1000;
    if (pixels.size() < static_cast<std::size_t>(width) * height * 3) return std::nullopt;
    const auto on = [&](int x, int y) { return alike(pixel_at(pixels, width, x, y), accent, 24); };
    // The row's ring: its top and bottom edges are the runs of the accent a row of the list wide,
    // alike in where they start and end and a row apart; what the list leaves in sight of the
    // From line's own ring is cut to another length.
    struct Run {
      int y, from, length;
    };
    std::vector<Run> runs;
    find_run(width, height, on, [&](int from, int past, int y) {
      if (past - from >= 120 && past - from <= 400) runs.push_back({y, from, past - from});
      return false;
    });
    int top = -1, bottom = -1, left = 0, right = 0;
    for (std::size_t i = 0; i < runs.size() && top < 0; ++i) {
      for (std::size_t j = i + 1; j < runs.size(); ++j) {
        if (std::abs(runs[j].from - runs[i].from) > 3 ||
            std::abs(runs[j].length - runs[i].length) > 3 || runs[j].y - runs[i].y < 10 ||
            runs[j].y - runs[i].y > 60) {
          continue;
        }
        top = runs[i].y;
        bottom = runs[j].y;
        left = runs[i].from;
        right = runs[i].from + runs[i].length - 1;
      }
    }
    if (top < 0) return std::nullopt;
    // The check: the accent within the ring's sides and off its edges, from a row above it to a
    // row below.
    const int row = bottom - top;
    long sum = 0;
    int count = 0;
    for (int y = std::max(0, top - row); y <= std::min(height - 1, bottom + row); ++y) {
      if (std::abs(y - top) <= 2 || std::abs(y - bottom) <= 2) continue;
      for (int x = left + 4; x <= right - 4; ++x) {
        if (on(x, y)) {
          sum += y;
          ++count;
        }
      }
    }
    if (count < 6) return std::nullopt;
    const auto middle = sum / count;
    return middle < top ? -1 : (middle > bottom ? 1 : 0);
  };
  // Down, onto the list's last row, and where the check then stands against the ring, which
  // stays on the row that has the keys. The accessible tree, slower than the ring on a loaded
  // machine, says first that the focus is on the last row; the reading is then that of the first
  // two pictures alike (a frame drawn whole) that show the ring.
  const auto on_last = [&] { return focused(desktop) == "list item: Sam Rivera, sam@example.com"; };
  const auto mark_after_down = [&]() -> std::optional<int> {
    desktop.keys("Down");
    EXPECT_TRUE(Desktop::wait_for(on_last, 5s)) << focused(desktop);
    std::optional<int> mark, last;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!mark && std::chrono::steady_clock::now() < end) {
      const auto read = mark_against_ring(desktop.pixels(""));
      if (read && read == last) mark = read;
      last = read;
    }
    return mark;
  };
  const auto on_from = [&] { return focused(desktop).starts_with("button: From "); };
  // To has the keyboard; From is two controls on, past Cc/Bcc.
  desktop.keys("Tab Tab");
  ASSERT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return !on_from(); }, 5s)) << "the list did not open";
  EXPECT_EQ(mark_after_down(), -1) << "the first identity, in use, is not marked";
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for(on_from, 5s)) << focused(desktop);
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return !on_from(); }, 5s)) << "the list did not open";
  EXPECT_EQ(mark_after_down(), 0) << "the second identity, picked, is not marked";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Signed out, Tab shows the focus on "Sign in", the one control of the page, which may hold the
// focus already: the button and the ring around it look other than they did before Tab.
TEST(Look, TabShowsTheFocusOnSignIn) {
  Desktop desktop({.signed_in = false, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  const auto found = find(tree, "button", "Sign in");
  ASSERT_LT(found, tree.size()) << shown_texts(desktop);
  const auto& button = tree[found];
  const auto size = desktop.size();
  ASSERT_TRUE(size);
  constexpr int kRing = 4;
  ASSERT_TRUE(button.x >= kRing && button.y >= kRing &&
              button.x + button.width + kRing <= size->first &&
              button.y + button.height + kRing <= size->second);
  // The button with room for its ring around it.
  const auto around = [&](const std::string& pixels) {
    std::string part;
    for (int y = button.y - kRing; y < button.y + button.height + kRing; ++y) {
      const auto i = (static_cast<std::size_t>(y) * size->first + button.x - kRing) * 3;
      part += pixels.substr(i, static_cast<std::size_t>(button.width + 2 * kRing) * 3);
    }
    return part;
  };
  const auto before = around(desktop.pixels());
  desktop.keys("Tab");
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Sign in"; }, 5s))
      << focused(desktop);
  std::this_thread::sleep_for(500ms);
  picture(desktop, "sign-in-focused");
  EXPECT_TRUE(around(desktop.pixels()) != before) << "Sign in looks as it did before Tab";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A line of the program's own log that is an error, or a toolkit's warning or critical: none
// belongs in the output of a healthy run.
bool alarming(std::string_view line) {
  return line.contains(" ERROR ") || line.contains("-WARNING **") || line.contains("-CRITICAL **");
}

// Without a session bus, as in a demo, the program starts without an error or a toolkit warning:
// it says once that there is no bus and once that the launcher badge is not set, and nothing more
// about them.
TEST(Start, WithoutASessionBusSaysSoOnceAndReportsNoError) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // The counts are read again as the list refreshes.
  std::this_thread::sleep_for(6s);
  const auto said = desktop.errors();
  std::istringstream lines(said);
  int badge = 0, bus = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(alarming(line)) << line;
    if (line.contains("badge")) {
      ++badge;
    } else if (line.contains("session bus")) {
      ++bus;
    }
  }
  EXPECT_LE(badge, 1) << said;
  EXPECT_EQ(bus, 1) << said;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A message's editor is a page of its own: opening compose and closing it again, twice, leaves
// nothing in the output but the program's own words.
TEST(Start, OpeningAndClosingComposeWarnsOfNothing) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  for (int round = 0; round < 2; ++round) {
    desktop.keys("c");
    ASSERT_TRUE(Desktop::wait_for([&] { return !desktop.window("^New message$", 1s).empty(); }))
        << desktop.errors();
    std::this_thread::sleep_for(1500ms);
    desktop.keys("Escape");
    ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
    std::this_thread::sleep_for(1500ms);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  std::istringstream lines(desktop.errors());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(alarming(line)) << line;
  }
}

// The pixel rows of the window's picture that hold a run of the accent, the focus ring's colour,
// at least `least` pixels long: the top and bottom edges of a ring round a wide control.
int ring_edges(Desktop& desktop, int width, int least) {
  const auto pixels = desktop.pixels();
  const auto ring = theme_colour("light", "accent.default");
  int edges = 0;
  for (int y = 0; static_cast<std::size_t>((y + 1) * width * 3) <= pixels.size(); ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < width; ++x) {
      const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
      const Colour at{static_cast<unsigned char>(pixels[i]),
                      static_cast<unsigned char>(pixels[i + 1]),
                      static_cast<unsigned char>(pixels[i + 2])};
      run = alike(at, ring, 24) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest >= least) ++edges;
  }
  return edges;
}

// The ring stays round the row the keys are on whatever changes the window around it: a
// narrowing, a widening, and the offline line coming and going above the list.
TEST(Look, TheFocusRingStaysWhereTheKeysAreAsTheWindowChangesAroundIt) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  desktop.use_scheme("light");
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  sized(desktop, 1600, 1000);
  desktop.keys("j");
  desktop.settle("^Zarno$");
  ASSERT_GE(ring_edges(desktop, 1600, 300), 2) << "no ring round the row the keys are on";
  sized(desktop, 1100, 700);
  EXPECT_GE(ring_edges(desktop, 1100, 300), 2) << "after a narrowing";
  sized(desktop, 1600, 1000);
  EXPECT_GE(ring_edges(desktop, 1600, 300), 2) << "after a widening";
  constexpr std::string_view offline = "Offline: showing mail on this device";
  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains(offline); }));
  desktop.settle("^Zarno$");
  EXPECT_GE(ring_edges(desktop, 1600, 300), 2) << "after the offline line came";
  ASSERT_TRUE(desktop.start_service()) << desktop.service_log();
  ASSERT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains(offline); }, 60s));
  desktop.settle("^Zarno$");
  EXPECT_GE(ring_edges(desktop, 1600, 300), 2) << "after the offline line went";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
