// The settings window in the real program against the demo service, worked from the keyboard;
// what the keys did is read back from the service, the stored preferences and the window's
// picture.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gdk/gdk.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/link_proxy.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSettings = "^Settings$";

// Where the picture of a step goes: the folder that RAVU_TEST_SCREENSHOTS names, or the home.
std::filesystem::path shot(const Desktop& desktop, std::string_view name) {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  std::filesystem::path place = folder != nullptr ? folder : desktop.home().c_str();
  return place / std::format("settings-road-{}.png", name);
}

struct Area {
  double left = 0, top = 0, right = 0.5, bottom = 0.5;  // fractions of the picture
};

// The mean brightness, 0 to 255, of an area of the picture: by default its top left quarter,
// the window's ground.
double brightness(const std::filesystem::path& file, Area area = {}) {
  GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), nullptr);
  if (texture == nullptr) return -1;
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
  g_object_unref(texture);
  double sum = 0;
  int count = 0;
  for (int y = static_cast<int>(area.top * height); y < static_cast<int>(area.bottom * height);
       ++y) {
    for (int x = static_cast<int>(area.left * width); x < static_cast<int>(area.right * width);
         ++x) {
      const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++count;
    }
  }
  return count > 0 ? sum / count : -1;
}

// The views whose new mail notifies, as the service stores them; "unset" before any choice.
std::string notified(Desktop& desktop) {
  const auto settings = desktop.get("/settings");
  const auto* prefs = settings.is_object() ? settings.as_object().if_contains("prefs") : nullptr;
  const auto* chosen =
      prefs && prefs->is_object() ? prefs->as_object().if_contains("notify_views") : nullptr;
  return chosen ? json::write(*chosen) : "unset";
}

std::string stored_prefs(const Desktop& desktop) {
  std::ifstream in(desktop.config() / "prefs.json");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool settings_open(Desktop& desktop) { return !desktop.window(kSettings, 1s).empty(); }

// The sidebar, one stop of Tab moved through with the arrows, lists Accounts, Spaces and views,
// Rules, Notifications, People, Storage and Appearance; the window opens on the first, with the
// list focused.
void open_section(Desktop& desktop, int below_first) {
  ASSERT_TRUE(desktop.focus());
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  std::this_thread::sleep_for(1s);
  // The keyboard is with the settings window, not the main window behind it, before the keys go.
  const auto settings = desktop.window(kSettings);
  std::string with;
  ASSERT_TRUE(Desktop::wait_for([&] {
    return desktop.focus(kSettings) && desktop.run({"xdotool", "getwindowfocus"}, &with) == 0 &&
           with.substr(0, with.find('\n')) == settings;
  })) << "the keyboard is with "
      << with << ", not the settings window " << settings;
  for (int i = 0; i < below_first; ++i) desktop.keys("Down");
  desktop.settle(kSettings);  // the page is drawn before the keys go into it
}

// Presses Tab until the focus is on the object named by `target` ("role: name"), at most
// `limit` times; whether it got there.
bool tab_to(Desktop& desktop, std::string_view target, int limit = 16) {
  for (int i = 0; i < limit; ++i) {
    desktop.settle(kSettings, 300ms, 5s);
    if (focused(desktop) == target) return true;
    desktop.keys("Tab");
  }
  return focused(desktop) == target;
}

// The object that has the keyboard focus as "role: name", followed by ", " and its description
// when it has one: alike controls on several rows tell their row by it.
std::string focused_control(Desktop& desktop) {
  const auto object = focused_object(desktop);
  if (!object) return {};
  auto out = std::format("{}: {}", object->role, object->name);
  if (!object->description.empty()) out += ", " + object->description;
  return out;
}

// Whether the keyboard comes to rest within a few seconds on the object that `object` begins to
// describe.
bool rests_on(Desktop& desktop, std::string_view object) {
  return Desktop::wait_for([&] { return focused_control(desktop).starts_with(object); },
                           std::chrono::seconds(5));
}

TEST(SettingsRoad, OpensAndClosesFromTheKeyboardSavesASwitchAndHoldsDarkAcrossARestart) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});  // no tooltip over the pictures

  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));

  // Enter on the Reading row of the notification list switches it on, and the service keeps it.
  ASSERT_EQ(notified(desktop), "unset");
  open_section(desktop, 3);
  desktop.keys("Tab Down Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return notified(desktop) == R"(["inbox","reading"])"; }))
      << notified(desktop);

  // The keyboard is left on the row's switch, where Space switches it, as it presses a button.
  EXPECT_EQ(focused(desktop), "check box: Reading");
  desktop.keys("space");
  EXPECT_TRUE(Desktop::wait_for([&] { return notified(desktop) == R"(["inbox"])"; }))
      << notified(desktop);
  EXPECT_EQ(focused(desktop), "check box: Reading");
  desktop.keys("space");
  EXPECT_TRUE(Desktop::wait_for([&] { return notified(desktop) == R"(["inbox","reading"])"; }))
      << notified(desktop);

  // With the service gone the switches rest, and the page says why before one is tried; a row
  // asked to switch says so too.
  desktop.stop_service();
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Offline: showing mail on this device"); }, 30s));
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return shown_texts(desktop, "Settings")
            .contains("Zarno's server can't be reached, so notifications can't be changed");
      },
      10s))
      << shown_texts(desktop, "Settings");
  // The list of views is one stop of Tab, walked with the arrows.
  const auto in_views = [&] {
    const auto now = focused(desktop);
    return now == "list item: Inbox" || now == "list item: Reading" ||
           now == "list item: Records" || now == "list item: Requests";
  };
  for (int i = 0; i < 16 && !in_views(); ++i) desktop.keys("Tab");
  ASSERT_TRUE(in_views()) << focused(desktop);
  desktop.keys("Up Up Up Down Down");
  ASSERT_EQ(focused(desktop), "list item: Records");
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains(
        "Zarno's server can't be reached, so this can't be changed until it's back.");
  })) << shown_texts(desktop);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "refused-switch"), kSettings));
  ASSERT_TRUE(desktop.start_service());
  EXPECT_EQ(notified(desktop), R"(["inbox","reading"])");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));

  // Dark, chosen on the Appearance page, applies to the main window at once.
  const auto light = shot(desktop, "main-light");
  ASSERT_TRUE(desktop.screenshot(light));
  open_section(desktop, 6);
  desktop.keys("Tab Left space");  // from the chosen System to Dark
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop).contains("dark"); }))
      << stored_prefs(desktop);
  // The main window follows with its next frame, which a loaded machine may draw late.
  const auto dark = shot(desktop, "main-dark");
  EXPECT_TRUE(
      Desktop::wait_for([&] { return desktop.screenshot(dark) && brightness(dark) < 80; }, 15s))
      << brightness(dark);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "appearance-dark"), kSettings));
  EXPECT_GT(brightness(light), 180);

  // And it is still dark after a restart.
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto again = shot(desktop, "main-dark-again");
  ASSERT_TRUE(desktop.screenshot(again));
  EXPECT_LT(brightness(again), 80);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The message ids that the service lists in a view.
std::vector<std::string> listed(Desktop& desktop, std::string_view view) {
  std::vector<std::string> ids;
  const auto page = desktop.get(std::format("/workflow/views/{}", view));
  if (const auto* object = page.if_object(); object != nullptr && object->contains("rows")) {
    for (const auto& row : object->at("rows").as_array()) {
      ids.emplace_back(row.as_object().at("message_id").as_string());
    }
  }
  return ids;
}

// Presses the keys one after another, each once the screen has settled: a key sent while the
// window is still answering the one before, or still filling the page it shows (a count, a form
// opening, a list the service has not yet given), would land where the focus was then.
void press(Desktop& desktop, std::initializer_list<std::string_view> steps) {
  for (auto step : steps) {
    desktop.settle("", 500ms, 10s);
    if (step.starts_with('@')) {
      desktop.type(step.substr(1));
    } else {
      desktop.keys(step);
    }
    std::this_thread::sleep_for(300ms);
  }
  desktop.settle("", 500ms, 10s);
}

// Presses the key until the focused control, with its description, begins with `object`, at
// most 30 times, each once the screen has settled from the one before; whether it came there.
bool reach(Desktop& desktop, std::string_view object, std::string_view key = "Tab") {
  desktop.settle("", 500ms, 10s);
  for (int i = 0; i < 30 && !focused_control(desktop).starts_with(object); ++i) {
    desktop.keys(key);
    std::this_thread::sleep_for(300ms);
    desktop.settle("", 500ms, 10s);
  }
  return focused_control(desktop).starts_with(object);
}

// Presses the key until the focus is on the object whose "role: name" begins with `object`, at
// most `limit` times; whether it came there.
bool press_to(Desktop& desktop, std::string_view key, std::string_view object, int limit = 20) {
  for (int i = 0; i < limit && !focused(desktop).starts_with(object); ++i) press(desktop, {key});
  return focused(desktop).starts_with(object);
}

// Whether the pixel at (x, y) of a picture `width` pixels wide, three bytes a pixel, is of the
// focus ring's blue.
bool ring_blue(const std::string& picture, int width, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * width + x) * 3;
  return static_cast<unsigned char>(picture[at + 2]) - static_cast<unsigned char>(picture[at]) > 80;
}

// A focus ring in a picture: where its top line starts across the window, the line's length and
// the height from it to the ring's foot.
struct Ring {
  int left = 0, width = 0, height = 0;

  // The same ring, give or take a pixel, wherever it stands down the window: a page scrolls only
  // up and down.
  bool alike(const Ring& other) const {
    return std::abs(left - other.left) <= 1 && std::abs(width - other.width) <= 1 &&
           std::abs(height - other.height) <= 1;
  }
};

// The focus rings that the settings window shows now: outlines of the ring's blue, a line along
// the top and one as long along the foot, the ring's sides between them and the control's ground
// just inside. They are found in the pixels themselves, since the places that the accessible tree
// gives are no window pixels: they leave out the margins of the page around the controls. None
// while the window's picture cannot be read.
std::optional<std::vector<Ring>> rings_shown(Desktop& desktop) {
  constexpr int kShortest = 16;  // longer than any stroke of a link's blue letters
  const auto size = desktop.size(kSettings);
  const auto picture = desktop.pixels(kSettings);
  if (!size) return std::nullopt;
  const auto [width, height] = *size;
  if (picture.size() != static_cast<std::size_t>(width) * height * 3) return std::nullopt;
  const auto ringed = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && ring_blue(picture, width, x, y);
  };
  std::vector<std::vector<std::pair<int, int>>> lines(height);
  find_run(width, height, ringed, [&](int start, int end, int y) {
    if (end - start >= kShortest) lines[y].emplace_back(start, end);
    return false;
  });
  const auto side_at = [&](int from, int to, int y) {
    for (int x = from; x <= to; ++x) {
      if (ringed(x, y)) return true;
    }
    return false;
  };
  std::vector<Ring> rings;
  for (int top = 0; top < height; ++top) {
    for (const auto [start, end] : lines[top]) {
      const int middle = (start + end) / 2;
      int inside = top;
      while (inside < height && ringed(middle, inside)) ++inside;
      if (ringed(middle, top - 1) || inside - top > 4) continue;
      for (int foot = inside + 8; foot < height; ++foot) {
        const bool matches = std::ranges::any_of(lines[foot], [&](const auto& line) {
          return std::abs(line.first - start) <= 1 && std::abs(line.second - end) <= 1;
        });
        if (!matches || ringed(middle, foot + 1)) continue;
        // A rounded ring's sides stand out from its lines by up to half its height.
        const int bend = (foot - top) / 2 + 2, across = (top + foot) / 2;
        if (side_at(start - bend, start + 1, across) && side_at(end - 2, end + bend, across)) {
          rings.push_back({.left = start, .width = end - start, .height = foot - top});
        }
        break;
      }
    }
  }
  return rings;
}

// Presses the key and tells whether the control that the keyboard then comes to rest on
// (`object` begins to describe it) shows its focus ring, once the window has drawn where the key
// left it: the ring that the control shows after Tab and Shift+Tab walk away from it and back, a
// walk that shows the ring. The walk may scroll the page, which moves the ring down or up. A
// loaded machine may draw the window's next frame late, or fail to give its picture, so the
// pictures are taken until they show a ring, for a while.
bool rings_after(Desktop& desktop, std::string_view key, std::string_view object) {
  const auto rings_drawn = [&] {
    desktop.settle(kSettings, 500ms, 10s);
    std::vector<Ring> rings;
    Desktop::wait_for([&] {
      rings = rings_shown(desktop).value_or(std::vector<Ring>{});
      return !rings.empty();
    });
    return rings;
  };
  desktop.keys(key);
  if (!rests_on(desktop, object)) {
    ADD_FAILURE() << "the keyboard rests on " << focused_control(desktop);
    return false;
  }
  const auto shown = rings_drawn();
  press(desktop, {"Tab", "shift+Tab"});
  EXPECT_TRUE(rests_on(desktop, object)) << "the walk did not come back";
  const auto walked = rings_drawn();
  EXPECT_EQ(walked.size(), 1u) << "after the walk the window shows no one focus ring";
  return walked.size() == 1 &&
         std::ranges::any_of(shown, [&](const Ring& ring) { return ring.alike(walked.front()); });
}

// A switch worked from the keyboard keeps its own ring, the one left when its row gives up its own.
TEST(SettingsRoad, ASwitchUsedFromTheKeyboardShowsItsRing) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 3);
  desktop.keys("Tab Down Return");
  ASSERT_TRUE(rests_on(desktop, "check box: Reading")) << focused_control(desktop);
  EXPECT_TRUE(rings_after(desktop, "space", "check box: Reading"));
}

TEST(SettingsRoad, ARuleNeedsANameIsSavedAndAppliedToExistingMail) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto records = listed(desktop, "records");

  // The head's + opens a new rule with the focus on its name, just after the head's Save;
  // saving it without a name is refused on the form, and the typing goes back to the name.
  open_section(desktop, 2);
  press(desktop, {"Tab", "Return", "shift+Tab", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-without-name"), kSettings));
  EXPECT_EQ(desktop.get("/rules"), json::Value(json::Array()));
  EXPECT_TRUE(shown_texts(desktop).contains("A name is required.")) << desktop.errors();

  // Named, the refusal goes; the line under the title follows the condition as it is typed.
  // Add condition puts the focus in the new condition's value, where what is typed at once lands.
  press(desktop, {"@Vet", "Tab Tab"});
  desktop.keys("Return");
  desktop.type("vet");
  desktop.settle(kSettings);
  const auto typed = shown_texts(desktop);
  EXPECT_FALSE(typed.contains("A name is required.")) << typed;
  EXPECT_TRUE(typed.contains("from:vet")) << typed;
  // With one action chosen from the keyboard, it is saved.
  // Add action puts the keyboard on the new action's type; its view follows it.
  press(desktop, {"Tab Tab Tab", "space", "Tab", "space", "Down Down", "Return"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-form"), kSettings));
  press(desktop, {"shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab",
                  "space"});
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.get("/rules").as_array().size() == 1; }));
  // The editor gone, the keyboard is on the saved rule's card, on its Edit.
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Edit"; }, 10s))
      << focused(desktop);
  const auto rule = desktop.get("/rules").as_array()[0].as_object();
  EXPECT_EQ(rule.at("name"), json::Value("Vet"));
  EXPECT_EQ(rule.at("q"), json::Value("from:vet"));
  EXPECT_EQ(json::write(rule.at("actions")), R"([{"type":"put_in_view","view":"records"}])");

  // "Apply to existing mail" counts what the rule matches; Confirm moves it into Records.
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));
  open_section(desktop, 2);
  press(desktop, {"Tab Tab Tab Tab Tab", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-plan"), kSettings));
  // Once counted, the plan's Confirm has the keyboard.
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Confirm"; }, 10s))
      << focused(desktop);
  press(desktop, {"space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return listed(desktop, "records").size() > records.size(); }))
      << json::write(desktop.get("/workflow/views/records"));
  // The focus is back on the rule's Apply, past its Edit and Delete. Edit opens the form on the
  // rule's name, and the head's Save just before it keeps the longer name.
  press(desktop, {"shift+Tab shift+Tab", "space", "End", "@s", "shift+Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto rules = desktop.get("/rules");
    return rules.is_array() && !rules.as_array().empty() &&
           rules.as_array()[0].at("name") == json::Value("Vets");
  })) << json::write(desktop.get("/rules"));
  desktop.keys("Escape");
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-main-after")));
}

// The labels of the workflow's views, or of its spaces, as the service lists them.
std::vector<std::string> labels(Desktop& desktop, std::string_view member) {
  std::vector<std::string> out;
  const auto workflow = desktop.get("/workflow");
  if (const auto* object = workflow.if_object(); object != nullptr && object->contains(member)) {
    for (const auto& entry : object->at(member).as_array()) {
      out.emplace_back(entry.as_object().at("label").as_string());
    }
  }
  return out;
}

bool lists(Desktop& desktop, std::string_view member, std::string_view label) {
  return std::ranges::contains(labels(desktop, member), label);
}

void close_settings(Desktop& desktop) {
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));
}

// Escape in a rule being written neither saves it (it would act on arriving mail) nor drops it:
// it asks. Keeping goes back to the rule as typed, where a reason it was refused for goes once
// the rule answers it; discarding closes it and sends nothing.
TEST(SettingsRoad, EscapeOnAChangedRuleAsksBeforeDroppingIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto before = desktop.get("/rules");
  open_section(desktop, 2);
  press(desktop, {"Tab", "Return", "@Cats", "Tab Tab", "space", "@cats", "Escape"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-discard-asked"), kSettings));
  auto texts = shown_texts(desktop);
  EXPECT_TRUE(texts.contains("Discard changes?")) << texts;
  EXPECT_TRUE(texts.contains("The changes to this rule are not saved.")) << texts;
  EXPECT_EQ(desktop.get("/rules"), before);

  // Keeping, by Escape or by Enter on Keep editing, gives the field back with its caret after
  // the words and nothing selected: what is typed next goes on from there.
  press(desktop, {"Escape", "@up", "Escape", "Return", "@s"});
  texts = shown_texts(desktop);
  EXPECT_FALSE(texts.contains("Discard changes?")) << texts;
  EXPECT_TRUE(texts.contains("from:catsups")) << texts;
  // Back in the value field: the head's Save lies four stops before it, past the condition's
  // kind, the switch and the name, and the form's Add action three after it. Saving finds only
  // the action missing, so the name and the condition were kept as typed.
  press(desktop, {"shift+Tab shift+Tab shift+Tab shift+Tab", "space"});
  EXPECT_TRUE(shown_texts(desktop).contains("Add at least one action.")) << shown_texts(desktop);
  press(desktop, {"Tab Tab Tab Tab", "Tab Tab Tab", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-action-added"), kSettings));
  EXPECT_FALSE(shown_texts(desktop).contains("Add at least one action.")) << shown_texts(desktop);

  // Discard lies to the right of Keep editing.
  press(desktop, {"Escape", "Tab", "Right", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rule-discarded"), kSettings));
  texts = shown_texts(desktop);
  EXPECT_FALSE(texts.contains("Discard changes?")) << texts;
  EXPECT_FALSE(texts.contains("from:cats")) << texts;
  EXPECT_TRUE(settings_open(desktop));
  EXPECT_EQ(desktop.get("/rules"), before);
  // The keyboard is back on what opened the new rule, not at the top of the window.
  EXPECT_TRUE(rests_on(desktop, "button: Add rule")) << focused_control(desktop);
}

// The rules' names in the service's order.
std::vector<std::string> rule_names(Desktop& desktop) {
  std::vector<std::string> names;
  const auto rules = desktop.get("/rules");
  for (const auto& rule : rules.is_array() ? rules.as_array() : json::Array()) {
    names.emplace_back(rule.as_object().at("name").as_string());
  }
  return names;
}

// Stores a rule for each name, in order, that marks the mail from that name read.
void store_rules(Desktop& desktop, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    ASSERT_EQ(desktop
                  .request("POST", "/rules",
                           std::format(R"({{"name":"{}","q":"from:{}","actions":[{{"type":)"
                                       R"("mark_read"}}],"enabled":true}})",
                                       name, name))
                  .status,
              200);
  }
}

// The bar that asks before a rule is applied to stored mail takes the keyboard on its Confirm,
// however its Apply was pressed, and Escape closes the bar alone; after Confirm the keyboard is
// back on the rule's Apply.
TEST(SettingsRoad, TheApplyQuestionHasTheKeyboardAndEscapeClosesItAlone) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(store_rules(desktop, {"Shop"}));
  open_section(desktop, 2);
  // The rule's card is the page's only one; its Apply lies at the foot of the card, to the right
  // of the Delete.
  const auto click_apply = [&] {
    ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("from:Shop"); }));
    desktop.click(543, 342, kSettings);
  };

  ASSERT_NO_FATAL_FAILURE(click_apply());
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Confirm"; }, 10s))
      << focused(desktop);
  press(desktop, {"Escape"});
  EXPECT_TRUE(settings_open(desktop));
  EXPECT_FALSE(shown_texts(desktop).contains("Confirm")) << shown_texts(desktop);

  ASSERT_NO_FATAL_FAILURE(click_apply());
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Confirm"; }, 10s));
  press(desktop, {"space"});
  EXPECT_TRUE(rests_on(desktop, "button: Apply to existing mail, Shop")) << focused(desktop);
  EXPECT_TRUE(settings_open(desktop));
}

// A rule's buttons keep the keyboard on the rule they act on: a moved rule keeps it on its row,
// its delete question takes it to Cancel, Escape answers the question and nothing else, and a
// deleted rule leaves it on the next one.
TEST(SettingsRoad, TheKeyboardStaysWithARuleMovedAskedAboutAndDeleted) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(store_rules(desktop, {"News", "Shop"}));
  open_section(desktop, 2);
  // The list is drawn again when the service's answer comes, which under a checker can be after
  // the service already holds the change; the keyboard is looked at once it has settled.
  const auto settles_on = [&](std::string_view name) {
    return Desktop::wait_for([&] { return focused(desktop) == name; }, std::chrono::seconds(5));
  };
  // The first rule's Move down (the last rule's rests): the rule, now last, keeps the keyboard
  // on its Edit, after the Move up that takes it back.
  ASSERT_TRUE(tab_to(desktop, "button: Move down")) << focused(desktop);
  press(desktop, {"Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return rule_names(desktop).front() == "Shop"; }));
  EXPECT_TRUE(settles_on("button: Edit")) << focused(desktop);
  press(desktop, {"shift+Tab", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return rule_names(desktop).front() == "News"; }));
  EXPECT_TRUE(settles_on("button: Edit")) << focused(desktop);

  press(desktop, {"Tab", "Return"});
  auto texts = shown_texts(desktop);
  EXPECT_TRUE(texts.contains("Delete News?")) << texts;
  EXPECT_TRUE(settles_on("button: Cancel")) << focused(desktop);
  press(desktop, {"Escape"});
  EXPECT_TRUE(settings_open(desktop));
  texts = shown_texts(desktop);
  EXPECT_FALSE(texts.contains("Delete News?")) << texts;
  EXPECT_TRUE(texts.contains("Rules")) << texts;
  EXPECT_TRUE(settles_on("button: Delete")) << focused(desktop);

  press(desktop, {"Return", "shift+Tab"});
  EXPECT_TRUE(rings_after(desktop, "Return", "button: Delete")) << "the keyboard's place is unseen";
  EXPECT_TRUE(Desktop::wait_for([&] { return rule_names(desktop).size() == 1; }));
  EXPECT_EQ(rule_names(desktop), std::vector<std::string>{"Shop"});
  EXPECT_TRUE(settles_on("button: Delete")) << focused(desktop);
  press(desktop, {"Return"});
  EXPECT_TRUE(shown_texts(desktop).contains("Delete Shop?"));
}

// The page of spaces and views lists, after the sidebar's stop (its current row), Rename and
// Remove of each view of the main space (Inbox can be neither), its new-view field and then the
// new-space field; a view's coloured tile does nothing and is no stop.
constexpr std::string_view kToViews = "Tab";

TEST(SettingsRoad, AViewIsAddedRenamedAndRemovedASpaceAddedAndRemovedAndTheMainWindowFollows) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab", "@Bills", "Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", "Bills"); }));
  close_settings(desktop);

  // The main window goes to the new view through the palette.
  ASSERT_TRUE(desktop.focus());
  press(desktop, {"ctrl+k", "@Bills", "Return"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "main-on-bills")));

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "view-rename"), kSettings));
  press(desktop, {"ctrl+a", "@Invoices"});
  press(desktop, {"Return"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "view-renamed"), kSettings));
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", "Invoices"); }))
      << json::write(desktop.get("/workflow"));
  EXPECT_FALSE(lists(desktop, "views", "Bills"));
  close_settings(desktop);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "main-follows-rename")));

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return !lists(desktop, "views", "Invoices"); }));
  // The last view gone, the keyboard is in its space's new-view field.
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "text: New view"; }, 10s))
      << focused(desktop);
  close_settings(desktop);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "main-after-removal")));

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab", "@Family", "Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "spaces", "Family"); }))
      << json::write(desktop.get("/workflow"));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "space-added"), kSettings));
  close_settings(desktop);

  // The new space's heading follows the main space's views and field: Rename, then Remove.
  // Rename puts the heading's field in its place; Tab goes on to its Cancel, then its Save.
  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab", "space", "ctrl+a", "@Kin", "Tab Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "spaces", "Kin"); }))
      << json::write(desktop.get("/workflow"));
  EXPECT_FALSE(lists(desktop, "spaces", "Family"));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "space-renamed"), kSettings));
  close_settings(desktop);

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return labels(desktop, "spaces").size() == 1; }))
      << json::write(desktop.get("/workflow"));
  // No other space can be removed: the keyboard is in the new-space field.
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "text: New space"; }, 10s))
      << focused(desktop);
}

// A view or a space goes at its Remove without a question, so the keyboard then lands where one
// more Enter removes nothing: in the space's new-view field, or in the new-space field.
TEST(SettingsRoad, AfterARemovalByTheKeyboardEnterRemovesNothingMore) {
  Desktop desktop({.session_bus = true});
  for (const auto& [path, body] : {std::pair{"/views", R"({"label":"Bills","space":"main"})"},
                                   std::pair{"/views", R"({"label":"Trips","space":"main"})"},
                                   std::pair{"/spaces", R"({"label":"Family"})"},
                                   std::pair{"/spaces", R"({"label":"Kin"})"}}) {
    ASSERT_EQ(desktop.request("POST", path, body).status, 200) << path << " " << body;
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  struct Removal {
    std::string_view member, gone, kept, remove, lands;
  };
  for (const auto& step :
       {Removal{"views", "Bills", "Trips", "button: Remove, Bills", "text: New view"},
        Removal{"spaces", "Family", "Kin", "button: Remove, Family", "text: New space"}}) {
    ASSERT_TRUE(reach(desktop, step.remove)) << focused_control(desktop);
    press(desktop, {"Return"});
    EXPECT_TRUE(Desktop::wait_for([&] { return !lists(desktop, step.member, step.gone); }))
        << json::write(desktop.get("/workflow"));
    EXPECT_TRUE(rests_on(desktop, step.lands)) << focused_control(desktop);
    const auto before = labels(desktop, step.member);
    press(desktop, {"Return"});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(labels(desktop, step.member), before) << step.gone;
    EXPECT_TRUE(lists(desktop, step.member, step.kept));
  }
}

// A view that still holds mail is not removed: the reason shows under its row, and the keyboard
// stays on the Remove it pressed, so that what is typed next goes nowhere else.
TEST(SettingsRoad, ARefusedRemovalKeepsTheKeyboardOnItsRemove) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  ASSERT_TRUE(reach(desktop, "button: Remove, Records")) << focused_control(desktop);
  press(desktop, {"Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop, "Settings")
        .contains("Move this view's mail out before removing it.");
  })) << shown_texts(desktop, "Settings");
  EXPECT_TRUE(rests_on(desktop, "button: Remove, Records")) << focused_control(desktop);
  press(desktop, {"shift+Tab"});
  EXPECT_TRUE(focused_control(desktop).starts_with("button: Rename, Records"))
      << focused_control(desktop);
  EXPECT_TRUE(lists(desktop, "views", "Records"));
}

// Escape never changes a view's or a space's name. Over a changed name it asks; Keep editing gives
// the field back with its caret where it was and nothing selected, and Discard puts back the old
// name, the window staying open. An untouched rename ends at one Escape, the window open for the
// next. Enter saves. The keyboard comes back to the pencil, ring and all.
TEST(SettingsRoad, EscapeInARenameAsksOverAChangedNameAndEndsAnUntouchedOneAlone) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.request("POST", "/spaces", R"({"label":"Family"})").status == 200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto asked = [&] { return shown_texts(desktop, "Settings").contains("Discard changes?"); };
  open_section(desktop, 1);
  struct Rename {
    std::string_view member, button, label;
  };
  for (const auto& [member, button, label] :
       {Rename{"views", "button: Rename, Reading", "Reading"},
        Rename{"spaces", "button: Rename, Family", "Family"}}) {
    SCOPED_TRACE(label);
    const auto before = desktop.get("/workflow");
    ASSERT_TRUE(reach(desktop, button)) << focused_control(desktop);
    press(desktop, {"space", "End", "@ Kin", "Left Left", "Escape"});
    EXPECT_TRUE(asked()) << shown_texts(desktop, "Settings");
    EXPECT_EQ(desktop.get("/workflow"), before);
    // Keep editing, by Escape on the question: the next letter goes in where the caret was.
    press(desktop, {"Escape", "@x"});
    EXPECT_FALSE(asked());
    EXPECT_EQ(focused_text(desktop), std::string(label) + " Kxin") << focused_control(desktop);
    // Discard, to the right of Keep editing, puts back the old name.
    press(desktop, {"Escape", "Tab", "Right"});
    EXPECT_TRUE(rings_after(desktop, "space", button));
    EXPECT_FALSE(asked());
    ASSERT_TRUE(settings_open(desktop));
    EXPECT_EQ(desktop.get("/workflow"), before);
    EXPECT_TRUE(lists(desktop, member, label));
    EXPECT_FALSE(shown_texts(desktop, "Settings").contains(std::string(label) + " Kxin"));

    // Untouched, one Escape ends the rename alone.
    ASSERT_TRUE(reach(desktop, button)) << focused_control(desktop);
    press(desktop, {"space", "Escape"});
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(settings_open(desktop)) << "one Escape ended the rename and closed the window";
    EXPECT_FALSE(asked());
    EXPECT_FALSE(shown_texts(desktop, "Settings").contains("Rename view"));
    EXPECT_TRUE(rests_on(desktop, button)) << focused_control(desktop);

    ASSERT_TRUE(reach(desktop, button)) << focused_control(desktop);
    press(desktop, {"space", "End", "@ Kin", "Return"});
    EXPECT_TRUE(Desktop::wait_for([&] {
      return lists(desktop, member, std::string(label) + " Kin");
    })) << json::write(desktop.get("/workflow"));
    // The renamed view's or space's pencil has the keyboard again.
    EXPECT_TRUE(rests_on(desktop, std::string(button) + " Kin")) << focused_control(desktop);
  }
  // Nothing on the way asked the keyboard onto a row that went or a control that was resting.
  for (auto range : desktop.errors() | std::views::split('\n')) {
    const std::string_view line(range.begin(), range.end());
    EXPECT_FALSE(line.contains(" ERROR ")) << line;
  }
}

// Where the control with the keyboard lies and where the page it scrolls in (the pane named by
// the page's title) shows, as "top-bottom in top-bottom", window coordinates; "whole" when the
// control is shown whole.
std::string focus_in_view(Desktop& desktop, std::string_view page) {
  const auto tree = accessible_tree(desktop);
  const auto focus = std::ranges::find_if(tree, &Accessible::focused);
  if (focus == tree.end()) return "no focus";
  std::string chain;
  for (auto at = focus->parent; at >= 0; at = tree[static_cast<std::size_t>(at)].parent) {
    const auto& pane = tree[static_cast<std::size_t>(at)];
    chain += std::format(" [{}: {} {}+{}]", pane.role, pane.name, pane.y, pane.height);
    if (pane.name != page) continue;
    if (focus->y >= pane.y && focus->y + focus->height <= pane.y + pane.height) return "whole";
    return std::format("{}-{} in {}-{}", focus->y, focus->y + focus->height, pane.y,
                       pane.y + pane.height);
  }
  return std::format("{} at {}+{}, not in the page:{}", focus->name, focus->y, focus->height,
                     chain);
}

// A space or a view added from its field's Enter puts its row above the field, which the keyboard
// stays in: the page follows the field down, so it is never left under the bottom edge.
TEST(SettingsRoad, TheFieldANameWasAddedFromStaysInView) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  desktop.resize(900, 520, kSettings);
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space", 30)) << focused(desktop);
  for (const auto* name : {"Family", "Kin", "Pets"}) {
    press(desktop, {std::string("@") + name, "Return"});
    ASSERT_TRUE(Desktop::wait_for([&] { return lists(desktop, "spaces", name); })) << name;
    desktop.settle(kSettings);
    EXPECT_EQ(focused(desktop), "text: New space");
    EXPECT_EQ(focus_in_view(desktop, "Spaces and views"), "whole") << name;
  }
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "field-in-view"), kSettings));
  // The last space's new-view field lies just above the new-space field.
  ASSERT_TRUE(press_to(desktop, "shift+Tab", "text: New view")) << focused(desktop);
  for (const auto* name : {"Bills", "Trips"}) {
    press(desktop, {std::string("@") + name, "Return"});
    ASSERT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", name); })) << name;
    desktop.settle(kSettings);
    EXPECT_EQ(focus_in_view(desktop, "Spaces and views"), "whole") << name;
  }
}

// What Tab reaches once round the settings window: the stops from the next one on, until the
// first of them comes back (the same object, where it was), at most 24.
std::vector<std::string> tab_stops(Desktop& desktop) {
  const auto same = [](const Accessible& one, const Accessible& other) {
    return std::tie(one.role, one.name, one.description, one.x, one.y, one.width, one.height) ==
           std::tie(other.role, other.name, other.description, other.x, other.y, other.width,
                    other.height);
  };
  std::vector<std::string> reached;
  std::optional<Accessible> first;
  for (int i = 0; i < 24; ++i) {
    desktop.keys("Tab");
    desktop.settle(kSettings, 300ms, 5s);
    const auto now = focused_object(desktop);
    if (first && now && same(*first, *now)) break;
    if (!first) first = now;
    reached.push_back(now ? std::format("{}: {}", now->role, now->name) : std::string());
  }
  return reached;
}

// Whether the settings window comes to show, or to no longer show, the words `words`.
bool comes_to_show(Desktop& desktop, std::string_view words, bool shown = true) {
  return Desktop::wait_for(
      [&] { return shown_texts(desktop, "Settings").contains(words) == shown; }, 30s);
}

// With the service gone the page's buttons rest, the views' and the spaces' alike, and the page
// says why before one is tried; a name typed into a field is kept, though it cannot be added.
TEST(SettingsRoad, SpacesAndViewsRestWhileTheServerIsAwayAndSayWhy) {
  Desktop desktop({.session_bus = true});
  ASSERT_EQ(desktop.request("POST", "/spaces", R"({"label":"Trips"})").status, 200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  ASSERT_THAT(tab_stops(desktop), testing::IsSupersetOf({"button: Rename", "button: Remove"}));
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space")) << focused(desktop);
  press(desktop, {"@Family"});

  desktop.stop_service();
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return shown_texts(desktop, "Settings")
            .contains("Zarno's server can't be reached, so spaces and views can't be changed");
      },
      30s))
      << shown_texts(desktop, "Settings");
  EXPECT_THAT(tab_stops(desktop),
              testing::AllOf(testing::Not(testing::Contains("button: Rename")),
                             testing::Not(testing::Contains("button: Remove")),
                             testing::Not(testing::Contains("button: Add space")),
                             testing::Contains("text: New space")));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "views-offline"), kSettings));

  // Back, the page offers them again, with the name as typed.
  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        return !shown_texts(desktop, "Settings").contains("spaces and views can't be changed");
      },
      30s));
  EXPECT_THAT(tab_stops(desktop), testing::IsSupersetOf({"button: Remove", "button: Add space"}));
  EXPECT_FALSE(lists(desktop, "spaces", "Family"));
}

// Scrolled down to its last field, the page still shows why its controls rest: the line stands
// under the title, below it and above what scrolls, never scrolled away under the title.
TEST(SettingsRoad, TheServerAwayLineStaysInSightOnAScrolledPage) {
  Desktop desktop({.session_bus = true});
  for (const auto* label : {"Trips", "Family", "Pets", "Garden"}) {
    ASSERT_EQ(desktop.request("POST", "/spaces", std::format(R"({{"label":"{}"}})", label)).status,
              200);
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  desktop.resize(900, 480, kSettings);
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space", 40)) << focused(desktop);
  desktop.stop_service();
  constexpr std::string_view words = "Zarno's server can't be reached, so spaces and views";
  ASSERT_TRUE(comes_to_show(desktop, words)) << shown_texts(desktop, "Settings");
  desktop.settle(kSettings);
  const auto tree = accessible_tree(desktop);
  const auto named = [&](auto pick) { return std::ranges::find_if(tree, pick); };
  const auto line = named([&](const Accessible& a) { return a.text.starts_with(words); });
  // The page's title, the highest of the labels of that name (the sections list has another).
  auto title = tree.end();
  for (auto at = tree.begin(); at != tree.end(); ++at) {
    if (at->role == "label" && at->text == "Spaces and views" &&
        (title == tree.end() || at->y < title->y)) {
      title = at;
    }
  }
  const auto page = named([](const Accessible& a) { return a.name == "Spaces and views"; });
  ASSERT_NE(line, tree.end());
  ASSERT_NE(title, tree.end());
  ASSERT_NE(page, tree.end());
  EXPECT_GE(line->y, title->y + title->height) << line->y << " under the title at " << title->y;
  EXPECT_LE(line->y + line->height, page->y) << line->y << " in the page from " << page->y;
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "away-line-scrolled"), kSettings));
}

// Opens the settings on the accounts and Enter on the demo's account opens its form, with the
// keyboard in its first field.
void open_account(Desktop& desktop) {
  open_section(desktop, 0);
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(rests_on(desktop, "text: Label")) << focused_control(desktop);
}

// With the service gone the rules page says so before anything is tried, and the buttons that
// would need it rest; a rule still opens, says the same, and its Save rests until the service is
// back.
TEST(SettingsRoad, RulesRestWhileTheServerIsAwayAndSayWhy) {
  constexpr std::string_view kAway =
      "Zarno's server can't be reached, so rules can't be added or changed";
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(store_rules(desktop, {"Shop"}));
  open_section(desktop, 2);
  ASSERT_TRUE(comes_to_show(desktop, "from:Shop")) << shown_texts(desktop, "Settings");
  ASSERT_THAT(tab_stops(desktop),
              testing::IsSupersetOf(
                  {"button: Add rule", "button: Apply to existing mail", "check box: Enabled"}));

  desktop.stop_service();
  EXPECT_TRUE(comes_to_show(desktop, kAway)) << shown_texts(desktop, "Settings");
  EXPECT_THAT(tab_stops(desktop),
              testing::AllOf(testing::Not(testing::Contains("button: Add rule")),
                             testing::Not(testing::Contains("button: Apply to existing mail")),
                             testing::Not(testing::Contains("check box: Enabled")),
                             testing::Contains("button: Edit")));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rules-offline"), kSettings));

  ASSERT_TRUE(tab_to(desktop, "button: Edit", 24)) << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(rests_on(desktop, "text: Rule name")) << focused_control(desktop);
  EXPECT_TRUE(comes_to_show(desktop, kAway)) << shown_texts(desktop, "Settings");
  EXPECT_THAT(tab_stops(desktop), testing::Not(testing::Contains("button: Save")));

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(comes_to_show(desktop, kAway, false)) << shown_texts(desktop, "Settings");
  EXPECT_THAT(tab_stops(desktop), testing::Contains("button: Save"));
}

// Offline an account's form still takes what is typed, and says up front why it cannot be saved.
TEST(SettingsRoad, AnAccountsFormSaysWhyItCannotBeSavedWhileTheServerIsAway) {
  constexpr std::string_view kAway =
      "Zarno's server can't be reached, so accounts can't be added or changed";
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(open_account(desktop));
  EXPECT_FALSE(shown_texts(desktop, "Settings").contains(kAway));

  desktop.stop_service();
  EXPECT_TRUE(comes_to_show(desktop, kAway)) << shown_texts(desktop, "Settings");
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-offline"), kSettings));
  const auto label = focused_text(desktop);
  press(desktop, {"@x"});
  EXPECT_EQ(focused_text(desktop), label + "x");

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(comes_to_show(desktop, kAway, false)) << shown_texts(desktop, "Settings");
}

// Enter in the new-space field, the new-view field and a space's name field does what the button
// beside it does, as a person who typed a name expects.
TEST(SettingsRoad, EnterInANameFieldAddsTheSpaceOrViewAndSavesTheSpacesName) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab", "@Family", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "spaces", "Family"); }))
      << json::write(desktop.get("/workflow"));
  close_settings(desktop);

  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab", "@Bills", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", "Bills"); }))
      << json::write(desktop.get("/workflow"));
  close_settings(desktop);

  // The new space's Rename comes after the main space's views and its new-view field.
  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab Tab Tab Tab", "space", "ctrl+a", "@Kin", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "spaces", "Kin"); }))
      << json::write(desktop.get("/workflow"));
  EXPECT_FALSE(lists(desktop, "spaces", "Family"));
}

// Escape on the page of spaces and views makes nothing new: a space or a view typed and not added
// is asked about first. Keep editing gives the words back; Discard drops them and goes on with
// the Escape, which closes the window, as it does when nothing was typed.
TEST(SettingsRoad, EscapeAsksOverANewSpaceOrViewAndMakesNothing) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto closes = [&] {
    return Desktop::wait_for([&] { return !settings_open(desktop); }, 10s);
  };
  const auto before = desktop.get("/workflow");

  open_section(desktop, 1);
  for (const auto& [field, typed] :
       {std::pair{"text: New view", "@Hike"}, std::pair{"text: New space", "@Trips"}}) {
    ASSERT_TRUE(reach(desktop, field)) << focused_control(desktop);
    press(desktop, {typed, "Escape"});
    EXPECT_TRUE(shown_texts(desktop).contains("Discard changes?")) << typed;
    EXPECT_EQ(desktop.get("/workflow"), before) << typed;
    // Escape on the question keeps editing: the words stay, the next letter adds to them.
    press(desktop, {"Escape", "@s"});
    EXPECT_FALSE(shown_texts(desktop).contains("Discard changes?"));
    ASSERT_TRUE(settings_open(desktop));
    EXPECT_EQ(focused_text(desktop), std::string(typed).substr(1) + "s");
    // Discard, to the right of Keep editing, drops the words and closes the window at once.
    press(desktop, {"Escape"});
    ASSERT_TRUE(shown_texts(desktop).contains("Discard changes?")) << typed;
    press(desktop, {"Tab", "Right", "space"});
    EXPECT_TRUE(closes()) << typed << ": Discard finishes the Escape";
    EXPECT_EQ(desktop.get("/workflow"), before) << typed;
    open_section(desktop, 1);
  }
}

// Letters typed fast into a field of a list's row (a space's new-view field) all arrive, in
// order, while the window echoes the row's value back after each one: with the program held to
// one core that it shares with a busy loop, the echo of a letter can leave after the next one
// was typed, and it must not take that one back.
TEST(SettingsRoad, LettersTypedFastIntoARowsFieldAllArriveInOrder) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  press(desktop, {kToViews, "Tab Tab Tab Tab"});
  ASSERT_EQ(focused(desktop), "text: New view");
  std::string pid;
  ASSERT_EQ(desktop.run({"xdotool", "getwindowpid", desktop.window(kSettings)}, &pid), 0);
  pid = pid.substr(0, pid.find('\n'));
  ASSERT_EQ(desktop.run({"taskset", "-a", "-p", "-c", "0", pid}), 0);
  std::jthread busy([](std::stop_token stop) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
    for (volatile std::uint64_t spin = 0; !stop.stop_requested(); spin = spin + 1) {
    }
  });
  constexpr std::string_view kTyped = "abcdefghijklmnopqrstuvwxyz";
  desktop.run({"xdotool", "type", "--delay", "20", "--", std::string(kTyped)});
  busy.request_stop();
  busy.join();
  const auto field = [&] {
    for (const auto& object : accessible_tree(desktop)) {
      if (object.focused) return object.text;
    }
    return std::string();
  };
  EXPECT_TRUE(Desktop::wait_for([&] { return field() == kTyped; }, 10s)) << field();
  press(desktop, {"Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", kTyped); }))
      << json::write(desktop.get("/workflow"));
}

// Enter on an account's row goes into its page, with the keyboard in its first field.
TEST(SettingsRoad, EnterOnAnAccountTakesTheKeyboardIntoItsPage) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(open_account(desktop));
  const auto label = focused_text(desktop);
  press(desktop, {"@x"});
  EXPECT_EQ(focused_text(desktop), label + "x");
}

// The new-account form takes what is typed right after + in its Label field, and a problem that
// Save found stays in its line only until the field it names is filled in.
TEST(SettingsRoad, ANewAccountIsTypedAtOnceAndItsProblemGoesWhenMended) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});

  // The head's "Add account" lies two stops before the Label field, the scrolled page between.
  const std::string_view to_save = "shift+Tab shift+Tab";
  open_section(desktop, 0);
  press(desktop, {"Tab"});
  desktop.keys("Return");
  desktop.type("club");
  press(desktop, {to_save, "space"});
  auto texts = shown_texts(desktop);
  EXPECT_TRUE(texts.contains("New account")) << texts;
  EXPECT_FALSE(texts.contains("A label is required.")) << "the typed label was lost\n" << texts;

  press(desktop, {"Tab Tab", "ctrl+a", "BackSpace", to_save, "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-problem"), kSettings));
  EXPECT_TRUE(shown_texts(desktop).contains("A label is required."));
  press(desktop, {"Tab Tab", "@club"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-problem-mended"), kSettings));
  texts = shown_texts(desktop);
  EXPECT_TRUE(texts.contains("New account")) << texts;
  EXPECT_FALSE(texts.contains("A label is required.")) << texts;
}

TEST(SettingsRoad, ClearingTheSavedBodiesLowersTheirFigure) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  // Reading two conversations keeps their bodies on the device, once each has been drawn.
  press(desktop, {"Return"});
  desktop.settle();
  press(desktop, {"Escape", "j Return"});
  desktop.settle();
  press(desktop, {"Escape"});
  open_section(desktop, 5);
  desktop.settle(kSettings);
  const auto before = shot(desktop, "storage-before");
  EXPECT_TRUE(desktop.screenshot(before, kSettings));
  // The Bodies row's Clear asks first; its answer lies to the right of Cancel.
  press(desktop, {"Tab", "space", "Tab", "Right", "space"});
  // The Bodies figure and its Clear button, which has nothing left to clear: "564 B" becomes
  // "0 B" and the button greys, so the strip grows lighter.
  const Area figure{.left = 0.80, .top = 0.36, .right = 0.95, .bottom = 0.42};
  const auto after = shot(desktop, "storage-after");
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.screenshot(after, kSettings) &&
           brightness(after, figure) > brightness(before, figure) + 2;
  })) << brightness(after, figure)
      << " after " << brightness(before, figure) << " before";
}

// Signs the device in to the hosted service as Ada, and sends the requests here to her own
// workspace, the first she belongs to.
void sign_in_as_ada(Desktop& desktop) {
  desktop.sign_in(desktop.person_token("ada@zarno.test"));
  const auto workspaces = desktop.get("/workspaces");
  ASSERT_TRUE(workspaces.is_object()) << json::write(workspaces);
  desktop.use_workspace(
      std::string(workspaces.as_object().at("workspaces").as_array()[0].at("id").as_string()));
}

// The names of the accounts, as the service lists them.
std::vector<std::string> account_names(Desktop& desktop) {
  std::vector<std::string> names;
  const auto accounts = desktop.get("/accounts");
  if (const auto* object = accounts.if_object();
      object != nullptr && object->contains("accounts")) {
    for (const auto& account : object->at("accounts").as_array()) {
      names.emplace_back(account.at("name").as_string());
    }
  }
  return names;
}

// Whether any file under the folder holds the text.
bool any_file_holds(const std::filesystem::path& folder, std::string_view text) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (content.contains(text)) return true;
  }
  return false;
}

constexpr std::string_view kPassword = "s3cret-pass";

// Accounts and identities change on the hosted service, whatever the local copy holds.
// Escape on a changed account form neither saves it (that would connect the account) nor drops
// it: it asks. Keeping goes back to the form as typed; discarding closes it and adds nothing.
TEST(SettingsRoad, EscapeOnAChangedAccountFormAsksBeforeDroppingIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto before = account_names(desktop);
  open_section(desktop, 0);
  press(desktop, {"Tab", "Return", "Tab Tab Tab Tab", "@club", "Escape"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-discard-asked"), kSettings));
  EXPECT_TRUE(shown_texts(desktop).contains("Discard changes?")) << desktop.errors();
  press(desktop, {"Return", "@s"});
  EXPECT_FALSE(shown_texts(desktop).contains("Discard changes?"));
  EXPECT_TRUE(settings_open(desktop));
  EXPECT_EQ(focused_text(desktop), "clubs") << "the label's words were replaced";
  // Still on the form with the typed label: the question comes again, and this time drops it.
  press(desktop, {"Escape"});
  ASSERT_TRUE(shown_texts(desktop).contains("Discard changes?"));
  // Discard lies to the right of Keep editing.
  press(desktop, {"Tab", "Right", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-discarded"), kSettings));
  const auto after = shown_texts(desktop);
  EXPECT_FALSE(after.contains("Discard changes?"));
  EXPECT_FALSE(after.contains("New account")) << after;
  EXPECT_TRUE(settings_open(desktop));
  EXPECT_EQ(account_names(desktop), before);
  EXPECT_TRUE(rests_on(desktop, "button: Add account")) << focused_control(desktop);

  // A stored account's form, discarded, gives the keyboard back to that account's row.
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(reach(desktop, "text: ")) << focused_control(desktop);
  press(desktop, {"@x", "Escape"});
  ASSERT_TRUE(shown_texts(desktop).contains("Discard changes?")) << focused_control(desktop);
  press(desktop, {"Tab", "Right", "space"});
  EXPECT_TRUE(rests_on(desktop, "list item: Sam Rivera, sam@rivera.test"))
      << focused_control(desktop);
}

// The account's name, typed at once after Continue in the dialog that asks for it, goes whole into
// its field, where Enter deletes the account: none of its letters reaches the window behind.
// Personal, an account of five fields, leads the list, then Work, one of eight; both send as Sam
// Rivera, and their addresses tell them apart.
TEST(SettingsRoad, TheNameTypedRightAfterContinueDeletesTheAccount) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto reach = [&](std::string_view key, std::string_view object) {
    return press_to(desktop, key, object);
  };
  struct Account {
    std::string_view name, label, typed;
  };
  for (const auto& account : {Account{"personal", "Sam Rivera, sam@rivera.test", "p e r s o n a l"},
                              Account{"work", "Sam Rivera, sam@example.com", "w o r k"}}) {
    ASSERT_TRUE(std::ranges::contains(account_names(desktop), account.name));
    open_section(desktop, 0);
    ASSERT_TRUE(reach("Tab", std::format("list item: {}", account.label))) << focused(desktop);
    press(desktop, {"Return"});
    ASSERT_TRUE(Desktop::wait_for([&] {
      const auto tree = accessible_tree(desktop);
      return find(tree, "button", "Delete account from Zarno") < tree.size();
    })) << shown_texts(desktop);
    // "Delete account from Zarno" explains first; Continue lies to the right of Cancel.
    accessible_tree(desktop, {"Delete account from Zarno"});
    ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == "button: Cancel"; }))
        << focused(desktop) << "\n"
        << shown_texts(desktop);
    ASSERT_TRUE(reach("Right", "button: Continue")) << focused(desktop);
    desktop.keys(std::format("Return {} Return", account.typed), 30ms);
    EXPECT_TRUE(Desktop::wait_for([&] {
      return !std::ranges::contains(account_names(desktop), account.name);
    })) << account.name
        << "\n"
        << shown_texts(desktop);
    desktop.settle(kSettings);  // the page is back on the list before Escape closes the window
    close_settings(desktop);
  }
}

// Deleting an account can take a while: until it is done the last question's button says that it
// is under way, and cannot be pressed again.
TEST(SettingsRoad, AnAccountBeingDeletedSaysSo) {
  Desktop desktop({.session_bus = true});
  std::atomic<bool> held = true;
  LinkProxy proxy(desktop.service_port());
  // The deletion waits until the test has read its button, and goes on however the test ends,
  // before the proxy is let go.
  struct LetGo {
    std::atomic<bool>& held;
    ~LetGo() { held = false; }
  } let_go{held};
  desktop.route_program(proxy.url());
  proxy.answer("DELETE", "/accounts/work", [&](const LinkProxy::Request& request) {
    while (held) std::this_thread::sleep_for(100ms);
    return proxy.forward(request, request.body);
  });
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 0);
  // The list of accounts is one stop of Tab, on Personal; Work follows it.
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  ASSERT_TRUE(press_to(desktop, "Down", "list item: Sam Rivera, sam@example.com"))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Delete account from Zarno", 30))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(press_to(desktop, "Right", "button: Continue")) << focused(desktop);
  press(desktop, {"Return", "@work"});
  desktop.keys("Return");
  const auto button = [&](std::string_view name) {
    const auto tree = accessible_tree(desktop);
    const auto at = find(tree, "button", name);
    return at < tree.size() ? std::optional(tree[at]) : std::nullopt;
  };
  // The button as one reading of the tree shows it, read from the Return on: the window gives a
  // request half a minute, which a settling of the screen and a few walks of the tree can take up
  // on a loaded desktop.
  std::optional<Accessible> deleting;
  ASSERT_TRUE(Desktop::wait_for([&] {
    return (deleting = button("Deleting account…")).has_value();
  })) << shown_texts(desktop, "Settings");
  EXPECT_FALSE(deleting->enabled);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-deleting"), kSettings));
  held = false;
  EXPECT_TRUE(
      Desktop::wait_for([&] { return !std::ranges::contains(account_names(desktop), "work"); }));
  EXPECT_TRUE(Desktop::wait_for([&] { return !button("Deleting account…"); }));
}

// A workspace of this device alone keeps no name and no people: its People page says so and
// offers neither a name to change nor an invitation.
TEST(SettingsRoad, PeopleOfAWorkspaceOfThisDeviceAloneSaysItHasNone) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  open_section(desktop, 4);
  const auto texts = shown_texts(desktop);
  EXPECT_TRUE(
      texts.contains("This workspace is kept on this device alone, so it has no name to "
                     "change and no one to invite."))
      << texts;
  EXPECT_FALSE(texts.contains("Invite someone")) << texts;
  EXPECT_FALSE(texts.contains("Members")) << texts;
}

// A rename that the service refuses says so by the name field, and keeps saying it after the
// invite dialog has come and gone; the dialog opens without it.
// Ada's People page follows Accounts, Spaces and views, Rules, Notifications and Workspace.
TEST(SettingsRoad, ARefusedWorkspaceRenameKeepsItsReasonByTheName) {
  Desktop desktop({.hosted = true, .session_bus = true});
  sign_in_as_ada(desktop);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 5);
  press(desktop, {"Tab", "ctrl+a", "BackSpace", "Return"});
  desktop.settle(kSettings);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rename-refused"), kSettings));
  constexpr std::string_view kRefused = "name must not be empty";
  const auto reasons = [&](const std::vector<std::string>& presses = {}) {
    const auto tree = accessible_tree(desktop, presses);
    return std::ranges::count(tree, kRefused, &Accessible::name);
  };
  EXPECT_EQ(reasons(), 1) << desktop.errors();
  EXPECT_EQ(reasons({"Invite someone"}), 1);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "rename-refused-invite"), kSettings));
  press(desktop, {"Escape"});
  EXPECT_EQ(reasons(), 1);
  EXPECT_TRUE(settings_open(desktop));
}

TEST(SettingsRoad, HostedAccountsAndIdentities) {
  Desktop desktop({.hosted = true, .session_bus = true});
  sign_in_as_ada(desktop);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});

  // The head's + opens the form with the focus on its first field, the label; the password
  // comes last.
  open_section(desktop, 0);
  press(desktop, {"Tab", "Return", "@club", "Tab", "@sam@club.example.com", "Tab", "@Sam Rivera",
                  "Tab", "@imap.club.example.com", "Tab", "@993", "Tab", "@smtp.club.example.com",
                  "Tab", "@587", "Tab"});
  desktop.type(kPassword);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-form"), kSettings));
  press(
      desktop,
      {"shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab",
       "space"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return std::ranges::contains(account_names(desktop), "club");
  })) << desktop.request("GET", "/accounts").body;
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-added"), kSettings));
  EXPECT_FALSE(desktop.request("GET", "/accounts").body.contains(kPassword));

  // The new account leads the page's list; Enter on it opens its page with the keys on its
  // Label. Its page asks for no password: the field is empty.
  const std::string_view to_list = "Tab Tab";
  close_settings(desktop);
  open_section(desktop, 0);
  press(desktop, {to_list, "Return"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-page"), kSettings));
  // Renamed on its Label field, where the page opens, and saved with the head's Save, before the
  // kind: the account keeps its place, under its new name only.
  press(desktop, {"ctrl+a", "@clubs", "shift+Tab shift+Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return account_names(desktop).front() == "clubs"; }))
      << desktop.request("GET", "/accounts").body;
  EXPECT_FALSE(std::ranges::contains(account_names(desktop), "club"));

  // "Add identity" follows the password and the first identity's Edit and Remove. Tab leaves the
  // signature, a text of several lines, for the default switch, as it leaves every field; then
  // come Cancel and Add.
  close_settings(desktop);
  open_section(desktop, 0);
  press(desktop, {to_list, "Return", "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", "space",
                  "@Sam at the club", "Tab", "@club@club.example.com", "Tab", "@Cheers, Sam", "Tab",
                  "space", "Tab Tab", "space"});
  const auto identity = [&] {
    const auto answer = desktop.get("/identities");
    const auto* list = answer.is_object() ? answer.as_object().if_contains("identities") : nullptr;
    if (list == nullptr) return std::string();
    for (const auto& entry : list->as_array()) {
      if (entry.at("email") == "club@club.example.com" && entry.at("account") == "clubs") {
        return json::write(entry);
      }
    }
    return std::string();
  };
  EXPECT_TRUE(Desktop::wait_for([&] { return !identity().empty(); }))
      << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(identity().contains(R"("is_default":true,"signature":"Cheers, Sam")")) << identity();
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-added"), kSettings));

  // A new message from the main window is written from that identity, under its signature.
  ASSERT_TRUE(desktop.focus());
  press(desktop, {"c"});
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "compose-signature"), "^New message$"));

  // Neither an answer of the service nor a file on this machine's side shows the password.
  EXPECT_FALSE(any_file_holds(desktop.home(), kPassword));

  // The empty message goes with Escape; the settings window is still on the account's page,
  // which Escape leaves for the list first. The new identity follows the first one on that
  // page: its Edit opens the form on its name, which Enter saves.
  press(desktop, {"Escape"});
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }));
  ASSERT_TRUE(desktop.focus(kSettings));
  press(desktop, {"Escape"});
  close_settings(desktop);
  const std::string_view to_identity = "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab";
  open_section(desktop, 0);
  press(desktop, {to_list, "Return", to_identity, "space", "ctrl+a", "@Sam of the club", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return identity().contains(R"("name":"Sam of the club")"); }))
      << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-renamed"), kSettings));
  press(desktop, {"Escape"});
  close_settings(desktop);

  // Its Remove asks on the row itself, with the focus on Cancel, after the row's own Remove.
  open_section(desktop, 0);
  press(desktop, {to_list, "Return", to_identity, "Tab", "space"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-remove-ask"), kSettings));
  // Escape answers the question alone: the account's page stays, with the focus back on Remove,
  // which asks again.
  press(desktop, {"Escape"});
  EXPECT_FALSE(shown_texts(desktop).contains("Remove club@club.example.com?"));
  EXPECT_FALSE(identity().empty());
  press(desktop, {"space"});
  EXPECT_TRUE(shown_texts(desktop).contains("Remove club@club.example.com?"));
  press(desktop, {"shift+Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return identity().empty(); }))
      << desktop.request("GET", "/identities").body;
  press(desktop, {"Escape"});
  close_settings(desktop);

  // The account's page ends with "Delete account from Zarno", which explains, then asks for the
  // account's name before it deletes; Enter in that field deletes, as the enabled button would.
  open_section(desktop, 0);
  press(desktop,
        {to_list, "Return", to_identity, "Tab", "space", "Tab", "Right", "space", "@clubs"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "account-delete-ask"), kSettings));
  press(desktop, {"Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return !std::ranges::contains(account_names(desktop), "clubs");
  })) << desktop.request("GET", "/accounts").body;
  EXPECT_FALSE(account_names(desktop).empty());
}

// The open account page lists the account's identities as the service holds them after each
// change made on it: an added one at once, a renamed one under its new name, a removed one no
// more.
TEST(SettingsRoad, TheAccountPageListsAnIdentityAsSoonAsItIsAddedChangedOrRemoved) {
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto page = [&] { return shown_texts(desktop, "Settings"); };
  open_section(desktop, 0);
  // The list of accounts is one stop of Tab, on Personal; Work follows it.
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  press(desktop, {"Down"});
  ASSERT_TRUE(focused(desktop).starts_with("list item: Sam Rivera, sam@example.com"))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Add identity", 30)) << focused(desktop);
  press(desktop, {"space", "@Sam Alt", "Tab", "@alt@example.com", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.request("GET", "/identities").body.contains("alt@example.com");
  })) << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(Desktop::wait_for([&] { return page().contains("Sam Alt"); }, 10s)) << page();
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-listed"), kSettings));

  // The new identity's Edit follows the first one's Edit and Remove.
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Add identity", 30)) << focused(desktop);
  // Enter in the changed name saves it and the dialog closes, leaving the account's page to the
  // next Escape, which goes from the page back to the list.
  press(desktop, {"shift+Tab shift+Tab", "space", "ctrl+a", "@Sam Away", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return desktop.request("GET", "/identities").body.contains("Sam Away");
  })) << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(Desktop::wait_for([&] { return page().contains("Sam Away"); }, 10s)) << page();
  EXPECT_TRUE(page().contains("Add identity")) << page();
  press(desktop, {"Escape"});
  EXPECT_TRUE(Desktop::wait_for([&] { return !page().contains("Add identity"); }, 10s)) << page();
  EXPECT_TRUE(settings_open(desktop));
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  ASSERT_TRUE(press_to(desktop, "Down", "list item: Sam Rivera, sam@example.com"))
      << focused(desktop);
  press(desktop, {"Return"});
  // Opened again, the page lists the identity under its new name, by Add identity.
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Add identity", 30)) << focused(desktop);
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        const auto texts = page();
        return texts.contains("Sam Away") && !texts.contains("Sam Alt");
      },
      10s))
      << page();

  // Its Remove asks on the row, where the confirming Remove comes before Cancel.
  press(desktop, {"shift+Tab", "space"});
  ASSERT_TRUE(page().contains("Remove alt@example.com?")) << page();
  press(desktop, {"shift+Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return !desktop.request("GET", "/identities").body.contains("alt@example.com");
  })) << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(Desktop::wait_for([&] { return !page().contains("alt@example.com"); }, 10s))
      << page();
  EXPECT_TRUE(page().contains("sam@example.com")) << page();
}

// Opens Add identity on the first account, types the name and the address ("@" and the words, as
// `press` takes them) and Tabs on to the "Default address" switch.
void add_identity_to_switch(Desktop& desktop, std::string_view name, std::string_view email) {
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 0);
  ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
      << focused(desktop);
  press(desktop, {"Return"});
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Add identity", 30)) << focused(desktop);
  press(desktop, {"space", name, "Tab", email, "Tab", "Tab"});
  ASSERT_TRUE(focused(desktop).ends_with(": Default address")) << focused(desktop);
}

// In the identity dialog Enter on the "Default address" switch saves, as it does in the fields
// above it; Space is what switches it.
TEST(SettingsRoad, EnterOnTheDefaultSwitchOfAnIdentitySavesIt) {
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(add_identity_to_switch(desktop, "@Sam Alt", "@alt@example.com"));
  press(desktop, {"space", "Return"});
  const auto saved = [&] {
    const auto answer = desktop.get("/identities");
    const auto* list = answer.is_object() ? answer.as_object().if_contains("identities") : nullptr;
    if (list == nullptr) return std::string();
    for (const auto& entry : list->as_array()) {
      if (entry.at("email") == "alt@example.com") return json::write(entry);
    }
    return std::string();
  };
  ASSERT_TRUE(Desktop::wait_for([&] { return !saved().empty(); }))
      << "Enter saved nothing: " << desktop.request("GET", "/identities").body;
  EXPECT_TRUE(saved().contains(R"("is_default":true)")) << saved();
  EXPECT_TRUE(Desktop::wait_for([&] {
    return !shown_texts(desktop, "Settings").contains("Default address");
  })) << "the dialog stayed open";
}

// Escape never adds an identity. With words typed it asks, from the dialog's Cancel button as from
// a field: keeping brings the dialog back as typed, discarding drops it and leaves the account's
// page open; on an untouched dialog it just closes it.
TEST(SettingsRoad, EscapeInTheIdentityDialogAsksAndNeverSaves) {
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(add_identity_to_switch(desktop, "@Sam Kept", "@kept@example.com"));
  const auto page = [&] { return shown_texts(desktop, "Settings"); };
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Cancel")) << focused(desktop);
  press(desktop, {"Escape"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-discard-asked"), kSettings));
  ASSERT_TRUE(Desktop::wait_for([&] { return page().contains("Discard changes?"); }, 10s))
      << page();
  press(desktop, {"Escape"});
  ASSERT_TRUE(Desktop::wait_for([&] { return !page().contains("Discard changes?"); }, 10s));
  // Kept, the words typed next go on in the field that had the keyboard, after its words.
  ASSERT_TRUE(press_to(desktop, "shift+Tab", "text: Email")) << focused(desktop);
  press(desktop, {"Escape"});
  ASSERT_TRUE(Desktop::wait_for([&] { return page().contains("Discard changes?"); }, 10s));
  press(desktop, {"Return", "@z"});
  EXPECT_EQ(focused_control(desktop), "text: Email");
  EXPECT_EQ(focused_text(desktop), "kept@example.comz") << "the keys went elsewhere";
  ASSERT_TRUE(press_to(desktop, "shift+Tab", "text: Name")) << focused(desktop);
  EXPECT_EQ(focused_text(desktop), "Sam Kept") << "keeping lost the words typed";
  press(desktop, {"Escape"});
  ASSERT_TRUE(Desktop::wait_for([&] { return page().contains("Discard changes?"); }, 10s))
      << page();
  // Discard lies to the right of Keep editing.
  press(desktop, {"Tab", "Right", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return !page().contains("kept@example.com"); }, 10s))
      << page();
  EXPECT_TRUE(page().contains("Add identity")) << "discarding left the account's page: " << page();
  // The untouched Edit dialog of the first identity closes on Escape and changes nothing.
  ASSERT_TRUE(press_to(desktop, "shift+Tab", "button: Edit", 30)) << focused(desktop);
  press(desktop, {"space", "Escape"});
  EXPECT_TRUE(Desktop::wait_for([&] { return !page().contains("Edit identity"); }, 10s)) << page();
  EXPECT_FALSE(page().contains("Discard changes?")) << page();
  EXPECT_TRUE(page().contains("Add identity")) << page();
  const auto stored = desktop.request("GET", "/identities").body;
  EXPECT_FALSE(stored.contains("kept@example.com")) << stored;
}

// Where the words `words` show in the settings window: how many times within the dialog it
// shows, and how many times elsewhere.
std::pair<int, int> shown_in_dialog(Desktop& desktop, std::string_view words) {
  const auto tree = accessible_tree(desktop);
  const auto dialog = std::ranges::find_if(
      tree, [](const Accessible& object) { return object.role == "dialog" && object.width > 0; });
  std::pair<int, int> out;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (!tree[i].name.contains(words)) continue;
    const bool inside =
        dialog != tree.end() && within(tree, i, static_cast<std::size_t>(dialog - tree.begin()));
    ++(inside ? out.first : out.second);
  }
  return out;
}

// With the server gone while a view's Rename dialog is open, the dialog itself says why its Save
// rests, where the reason showed only on the page behind its overlay; Enter saves nothing and
// the words typed stay.
TEST(SettingsRoad, TheRenameDialogSaysWhyItCannotSaveWhileTheServerIsAway) {
  constexpr std::string_view kAway = "Zarno's server can't be reached, so spaces and views";
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
  ASSERT_TRUE(reach(desktop, "button: Rename, Reading")) << focused_control(desktop);
  press(desktop, {"space"});
  ASSERT_TRUE(rests_on(desktop, "text: Name")) << focused_control(desktop);
  EXPECT_EQ(shown_in_dialog(desktop, kAway).first, 0);
  desktop.stop_service();
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_in_dialog(desktop, kAway).first == 1; }))
      << shown_texts(desktop, "Settings");
  press(desktop, {"End", "@ Kin", "Return"});
  EXPECT_EQ(shown_in_dialog(desktop, kAway).first, 1) << "the dialog went";
  EXPECT_EQ(focused_text(desktop), "Reading Kin") << focused_control(desktop);
}

// Opens the Edit dialog of the account's first identity, the keyboard in its Name.
void edit_first_identity(Desktop& desktop) {
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Edit", 30)) << focused(desktop);
  press(desktop, {"space"});
  ASSERT_TRUE(rests_on(desktop, "text: Name")) << focused_control(desktop);
}

// What the identity dialog refuses it says in the dialog, once: the page behind it stays quiet,
// while the dialog is open and while the question over its changes is.
TEST(SettingsRoad, TheIdentityDialogSaysWhatItRefusesOnceAndInTheDialog) {
  constexpr std::string_view kRequired = "An email address is required.";
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch());
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(open_account(desktop));
  ASSERT_NO_FATAL_FAILURE(edit_first_identity(desktop));
  press(desktop, {"Tab", "ctrl+a", "BackSpace", "Return"});
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_in_dialog(desktop, kRequired).first == 1; }))
      << shown_texts(desktop, "Settings");
  EXPECT_EQ(shown_in_dialog(desktop, kRequired), std::pair(1, 0));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-refused"), kSettings));

  press(desktop, {"Escape"});
  ASSERT_TRUE(comes_to_show(desktop, "Discard changes?")) << shown_texts(desktop, "Settings");
  EXPECT_EQ(shown_in_dialog(desktop, kRequired).second, 0) << shown_texts(desktop, "Settings");
}

// Offline an identity can still be opened; its dialog says why its Save rests, in the words of
// the page behind it.
TEST(SettingsRoad, TheIdentityDialogSaysWhyItCannotBeSavedWhileTheServerIsAway) {
  constexpr std::string_view kAway =
      "Zarno's server can't be reached, so accounts can't be added or changed";
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch());
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(open_account(desktop));
  desktop.stop_service();
  ASSERT_TRUE(comes_to_show(desktop, kAway)) << shown_texts(desktop, "Settings");
  ASSERT_NO_FATAL_FAILURE(edit_first_identity(desktop));
  EXPECT_EQ(shown_in_dialog(desktop, kAway).first, 1) << shown_texts(desktop, "Settings");
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-offline"), kSettings));

  ASSERT_TRUE(desktop.start_service());
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_in_dialog(desktop, kAway).first == 0; }, 30s))
      << shown_texts(desktop, "Settings");
}

// The identity dialog is as tall as what it holds: under its buttons is only its padding, as
// wide as at its sides, its wrapped lines measured at the width they are shown at.
TEST(SettingsRoad, TheIdentityDialogLeavesNoRoomUnderItsButtons) {
  Desktop desktop({.screen = "1280x900", .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  ASSERT_NO_FATAL_FAILURE(open_account(desktop));
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Add identity", 30)) << focused(desktop);
  press(desktop, {"space"});
  ASSERT_TRUE(rests_on(desktop, "text: Name")) << focused_control(desktop);
  desktop.settle(kSettings);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "identity-room"), kSettings));
  const auto tree = accessible_tree(desktop);
  const auto dialog = find(tree, "dialog", "Add identity");
  ASSERT_LT(dialog, tree.size()) << shown_texts(desktop, "Settings");
  const auto in_dialog = [&](std::string_view role, std::string_view name) {
    for (std::size_t i = dialog; i < tree.size(); ++i) {
      if (tree[i].role == role && tree[i].name == name && within(tree, i, dialog)) return i;
    }
    return tree.size();
  };
  const auto title = in_dialog("label", "Add identity");
  const auto add = in_dialog("button", "Add");
  ASSERT_LT(title, tree.size()) << shown_texts(desktop, "Settings");
  ASSERT_LT(add, tree.size()) << shown_texts(desktop, "Settings");
  // The dialog's box is the nearest one that holds both; its first row holds the title.
  auto row = static_cast<std::ptrdiff_t>(title);
  while (tree[static_cast<std::size_t>(row)].parent >= 0 &&
         !within(tree, add, static_cast<std::size_t>(tree[static_cast<std::size_t>(row)].parent))) {
    row = tree[static_cast<std::size_t>(row)].parent;
  }
  ASSERT_GE(tree[static_cast<std::size_t>(row)].parent, 0);
  const auto& box = tree[static_cast<std::size_t>(tree[static_cast<std::size_t>(row)].parent)];
  const int sides = box.width - tree[static_cast<std::size_t>(row)].width;
  const int ends = box.height - (tree[add].y + tree[add].height - tree[title].y);
  EXPECT_NEAR(ends, sides, 6) << "the dialog is " << box.height << " tall, its title at "
                              << tree[title].y << ", its Add at " << tree[add].y << "+"
                              << tree[add].height;
}

// The role and state of the person with the address, as the service lists the workspace's
// people; empty when there is none.
std::string member(Desktop& desktop, std::string_view email) {
  const auto people = desktop.get("/people");
  if (const auto* object = people.if_object(); object != nullptr && object->contains("people")) {
    for (const auto& person : object->at("people").as_array()) {
      const auto& fields = person.as_object();
      if (fields.at("email").as_string() == email) {
        return std::format("{} {}", std::string_view(fields.at("role").as_string()),
                           std::string_view(fields.at("state").as_string()));
      }
    }
  }
  return {};
}

std::string permission(Desktop& desktop, std::string_view client, std::string_view name) {
  const auto permissions = desktop.get(std::format("/assistants/{}/permissions", client));
  const auto* object = permissions.if_object();
  const auto* mode = object != nullptr ? object->if_contains(name) : nullptr;
  return mode != nullptr && mode->is_string() ? std::string(mode->as_string()) : "";
}

// The workspace's name, as the service has it.
std::string workspace_name(Desktop& desktop) {
  const auto workspaces = desktop.get("/workspaces");
  const auto* list =
      workspaces.is_object() ? workspaces.as_object().if_contains("workspaces") : nullptr;
  if (list == nullptr || list->as_array().empty()) return {};
  return std::string(list->as_array()[0].at("name").as_string());
}

// Escape closes the window from the people page, and keeps what was typed there: the workspace's
// name is saved, as its Enter would; an invitation is not sent, since it mails someone, but its
// address is there again in the next window's invite dialog.
TEST(SettingsRoad, EscapeKeepsTheWorkspacesNameAndTheAddressOfAnInvitation) {
  Desktop desktop({.hosted = true, .session_bus = true});
  sign_in_as_ada(desktop);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto closes = [&] {
    return Desktop::wait_for([&] { return !settings_open(desktop); }, 10s);
  };
  open_section(desktop, 5);
  press(desktop, {"Tab", "ctrl+a", "@Ada and friends", "Escape"});
  EXPECT_TRUE(Desktop::wait_for([&] { return workspace_name(desktop) == "Ada and friends"; }))
      << json::write(desktop.get("/workspaces"));
  EXPECT_TRUE(closes()) << "the window stayed open behind the name";

  const auto people = json::write(desktop.get("/people"));
  open_section(desktop, 5);
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Invite someone")) << focused(desktop);
  // The first Escape closes the dialog alone, the second the window.
  press(desktop, {"space", "@cy@example.com", "Escape"});
  EXPECT_TRUE(settings_open(desktop)) << "one Escape closed the dialog and the window";
  press(desktop, {"Escape"});
  EXPECT_TRUE(closes()) << "the window stayed open behind the invitation";
  EXPECT_EQ(json::write(desktop.get("/people")), people);
  open_section(desktop, 5);
  ASSERT_TRUE(press_to(desktop, "Tab", "button: Invite someone")) << focused(desktop);
  press(desktop, {"space"});
  EXPECT_TRUE(Desktop::wait_for([&] { return focused_text(desktop) == "cy@example.com"; }))
      << focused_text(desktop);
}

// Against the hosted service, signed in as Ada, the owner of the first workspace, whose
// assistant was connected before the window opened.
TEST(SettingsRoad, HostedInvitesAPersonChangesAnAssistantAndSaysWhyASwitchIsRefused) {
  Desktop desktop({.hosted = true, .session_bus = true});
  sign_in_as_ada(desktop);
  const auto accounts = desktop.get("/accounts").at("accounts").as_array();
  ASSERT_FALSE(accounts.empty());
  const auto added = desktop.request(
      "PUT", "/assistants/scribe",
      json::write(json::Object{{"name", "Scribe"}, {"accounts", {accounts[0].at("name")}}}));
  ASSERT_EQ(added.status, 200) << added.body;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  // People: the members' controls, then "Invite someone", whose dialog asks for the address.
  open_section(desktop, 5);
  press(desktop, {"Tab Tab Tab Tab", "space", "@cy@example.com", "Tab Tab Tab", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return member(desktop, "cy@example.com") == "user invited";
  })) << json::write(desktop.get("/people"));
  desktop.settle(kSettings);  // the new row is drawn before the focus moves back into it
  // The focus is back on "Invite someone"; before it lie the new row's More and role menu, each
  // read with the member it acts on. The role menu lists Admin, User and Viewer.
  for (const auto* control : {"More", "User"}) {
    press(desktop, {"shift+Tab"});
    const auto read = focused_control(desktop);
    EXPECT_TRUE(read.contains(control) && read.contains("cy@example.com")) << read;
  }
  press(desktop, {"space", "Up", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return member(desktop, "cy@example.com") == "viewer invited";
  })) << json::write(desktop.get("/people"));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "people-invited"), kSettings));
  close_settings(desktop);

  // The assistant's page, opened from its row: each permission is one stop, on its chosen mode;
  // Read mail goes from "Allow always" to "Ask every time".
  open_section(desktop, 7);
  press(desktop, {"Tab", "Down", "Return"});
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "assistant"), kSettings));
  ASSERT_EQ(permission(desktop, "scribe", "read"), "allow_always");
  press(desktop, {"Tab", "Left", "space"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return permission(desktop, "scribe", "read") == "ask_every_time";
  })) << json::write(desktop.get("/assistants/scribe/permissions"));
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "assistant-changed"), kSettings));
  close_settings(desktop);
  close_settings(desktop);

  // Bo, an admin of Ada's workspace, opens its notifications, and Ada makes him a user while the
  // page is open: the switch he turns is refused, goes back, and the window gives the reason.
  const auto people = desktop.get("/people").at("people").as_array();
  const auto bo = std::ranges::find_if(
      people, [](const json::Value& person) { return person.at("email") == "bo@zarno.test"; });
  ASSERT_NE(bo, people.end());
  const std::string bo_id(bo->at("person").as_string());
  const std::string ada = desktop.token();
  ASSERT_EQ(desktop.request("PATCH", "/people/" + bo_id, R"({"role":"admin"})").status, 200);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  desktop.sign_in(desktop.person_token("bo@zarno.test"));
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  open_section(desktop, 3);
  // Past the sidebar's row to the notification list's Reading row.
  press(desktop, {"Tab", "Down"});
  const auto before = shot(desktop, "before-refusal");
  EXPECT_TRUE(desktop.screenshot(before, kSettings));
  ASSERT_EQ(desktop.request("PATCH", "/people/" + bo_id, R"({"role":"user"})", ada).status, 200);
  press(desktop, {"Return"});
  std::this_thread::sleep_for(2s);
  const auto refused = shot(desktop, "refused-by-role");
  EXPECT_TRUE(desktop.screenshot(refused, kSettings));
  EXPECT_EQ(notified(desktop), "unset");
  // The switch is off again and the page's foot gives the service's words, in red: "Only the
  // owner and admins can change this workspace's settings."
  const Area foot{.left = 0.27, .top = 0.93, .right = 0.75, .bottom = 0.96};
  EXPECT_LT(brightness(refused, foot), brightness(before, foot) - 2);
  const Area reading{.left = 0.90, .top = 0.29, .right = 0.97, .bottom = 0.32};
  EXPECT_NEAR(brightness(refused, reading), brightness(before, reading), 3);
}

// An account changed elsewhere shows in the open settings window once the program hears of it.
TEST(SettingsRoad, AnAccountChangedElsewhereShowsInTheOpenWindow) {
  // A long list, whose reload the accounts wait for.
  Desktop desktop({.scale = 1000, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  // What the settings window itself shows, not the main window behind it.
  const auto settings = [&] { return shown_texts(desktop, "Settings"); };
  ASSERT_TRUE(Desktop::wait_for([&] { return settings().contains("sam@example.com"); }))
      << settings();

  ASSERT_EQ(desktop.request("PATCH", "/accounts/work", R"({"email":"night@example.com"})").status,
            200);
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        const auto texts = settings();
        return texts.contains("night@example.com") && !texts.contains("sam@example.com");
      },
      30s))
      << settings() << desktop.errors();

  // A screen reader hears the row by what it shows now, each line once, and the sidebar's count
  // as it is after the account goes.
  const auto named = [&](std::string_view part) {
    for (const auto& object : accessible_tree(desktop)) {
      if (object.role == "list item" && object.name.contains(part)) return object.name;
    }
    return std::string();
  };
  const auto row = named("night@example.com");
  EXPECT_FALSE(row.empty()) << shown_texts(desktop);
  EXPECT_EQ(std::ranges::count(std::string_view(row), ','), 2) << row;
  ASSERT_EQ(desktop.request("DELETE", "/accounts/work").status, 200);
  EXPECT_TRUE(Desktop::wait_for([&] { return named("Accounts") == "Accounts, 1"; }, 30s))
      << named("Accounts");
}

// The sidebar's rows are one stop of Tab each, the tile in a row none; the profile card above
// them is a stop on the way round the window and just before the rows, where Enter opens the
// accounts.
TEST(SettingsRoad, TheSidebarIsOneStopAndTheProfileCardIsReachedByTab) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 3);
  const std::string row = "list item: Notifications";
  ASSERT_TRUE(Desktop::wait_for([&] { return focused(desktop) == row; })) << focused(desktop);
  std::vector<std::string> stops;
  for (int i = 0; i < 12 && (stops.empty() || stops.back() != row); ++i) {
    press(desktop, {"Tab"});
    stops.push_back(focused(desktop));
  }
  ASSERT_EQ(stops.back(), row) << "Tab never came round: " << testing::PrintToString(stops);
  EXPECT_EQ(stops.front(), "list item: Inbox") << testing::PrintToString(stops);
  EXPECT_EQ(std::ranges::count(stops, "button: Accounts"), 1) << testing::PrintToString(stops);
  EXPECT_FALSE(std::ranges::contains(stops, "button: Notifications"))
      << testing::PrintToString(stops);

  press(desktop, {"shift+Tab"});
  EXPECT_EQ(focused(desktop), "button: Accounts");
  // A screen reader reads the card as a person sees it: whose accounts it opens, and which.
  EXPECT_EQ(focused_control(desktop), "button: Accounts, Sam Rivera, personal, work");
  press(desktop, {"Return"});
  EXPECT_TRUE(Desktop::wait_for([&] {
    return shown_texts(desktop).contains(
        "Every account lands in the same bucket. Your views cut across all of them.");
  })) << shown_texts(desktop);
}

// The index of the showing object of the role and name within the window titled `window`; the
// tree's size when there is none.
std::size_t find_in(const std::vector<Accessible>& tree, std::string_view window,
                    std::string_view role, std::string_view name) {
  const auto frame = find(tree, "frame", window);
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].role == role && tree[i].name == name && within(tree, i, frame)) return i;
  }
  return tree.size();
}

// Clicks the middle of the showing object of the role and name in the settings window.
void click_on(Desktop& desktop, std::string_view role, std::string_view name) {
  const auto tree = window_tree(desktop, "Settings");
  const auto at = find_in(tree, "Settings", role, name);
  ASSERT_LT(at, tree.size()) << role << ": " << name << " is not shown\n" << shown_texts(desktop);
  desktop.click(tree[at].x + tree[at].width / 2, tree[at].y + tree[at].height / 2, kSettings);
  desktop.settle(kSettings);
}

// Every way out of a changed account form asks what Escape asks: the Back link, another section
// and the window's close. Keep editing stays on the form with the words as typed, the caret
// after them; Discard goes where the person was going, and the service never has the change.
TEST(SettingsRoad, EveryWayOutOfAChangedAccountFormAsksFirst) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto before = desktop.get("/accounts");
  const auto asked = [&] { return shown_texts(desktop, "Settings").contains("Discard changes?"); };
  const auto shows = [&](std::string_view words) {
    return Desktop::wait_for([&] { return shown_texts(desktop, "Settings").contains(words); });
  };
  // How the form is left, and what shows once it is: the accounts' list, or the rules' page.
  struct Way {
    std::string_view name;
    std::function<void()> leave;
    std::string_view lands;
  };
  const Way ways[] = {
      {"the Back link", [&] { click_on(desktop, "button", "Accounts"); },
       "Every account lands in the same bucket."},
      {"another section", [&] { click_on(desktop, "list item", "Rules"); },
       "What happens to mail as it arrives."},
      // Escape with the keyboard gone back to the sidebar, whose Keep editing gave the keyboard
      // to the sidebar and not to the words.
      {"Escape in the sidebar",
       [&] {
         ASSERT_TRUE(press_to(desktop, "shift+Tab", "list item: Accounts", 30)) << focused(desktop);
         press(desktop, {"Escape"});
       },
       "Every account lands in the same bucket."},
      {"the window's close",
       [&] {
         ASSERT_TRUE(desktop.focus(kSettings));
         press(desktop, {"alt+F4"});
       },
       ""},
  };
  open_section(desktop, 0);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(press_to(desktop, "Tab", "list item: Sam Rivera, sam@rivera.test"))
        << focused(desktop);
    press(desktop, {"Return"});
    ASSERT_TRUE(reach(desktop, "text: ")) << focused_control(desktop);
    const auto typed = focused_text(desktop) + "x";
    press(desktop, {"@x"});
    way.leave();
    EXPECT_TRUE(asked()) << shown_texts(desktop, "Settings");
    ASSERT_TRUE(settings_open(desktop));
    // Keep editing, the question's first button, has the keyboard.
    press(desktop, {"Return", "@y"});
    EXPECT_FALSE(asked());
    EXPECT_EQ(focused_text(desktop), typed + "y") << focused_control(desktop);
    way.leave();
    ASSERT_TRUE(asked()) << shown_texts(desktop, "Settings");
    press(desktop, {"Tab", "Right", "space"});
    EXPECT_EQ(desktop.get("/accounts"), before);
    if (way.lands.empty()) {
      EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));
      continue;
    }
    EXPECT_FALSE(asked());
    EXPECT_TRUE(shows(way.lands)) << shown_texts(desktop, "Settings");
    click_on(desktop, "list item", "Accounts, 2");  // with the count of its two accounts
  }
}

// A clock chosen with the keyboard keeps the keyboard on the choice, so that the next Tab goes on
// from there rather than from the top of the window.
TEST(SettingsRoad, ChoosingAClockKeepsTheKeyboardOnIt) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 6);
  // Dark first, from the chosen System, as a choice that draws the window anew.
  press(desktop, {"Tab", "Left", "space"});
  ASSERT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop).contains("dark"); }));
  press(desktop, {"Tab Tab"});
  const auto on_clock = focused(desktop);
  ASSERT_THAT(on_clock, testing::StartsWith("radio button:"));
  const auto before = stored_prefs(desktop);
  press(desktop, {"Left", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop) != before; }))
      << stored_prefs(desktop);
  EXPECT_TRUE(Desktop::wait_for([&] {
    return focused(desktop).starts_with("radio button:") && focused(desktop) != on_clock;
  })) << focused(desktop);
  press(desktop, {"shift+Tab"});
  EXPECT_EQ(focused(desktop), "toggle button: Look");
}

// The Look choice is named "Look" and says the look chosen after that name, and nothing inside it
// is a control of its own. Choosing a look keeps the Appearance row in sight in the sidebar,
// which the native look, whose rows all fit, leaves at its top.
TEST(SettingsRoad, TheLookChoiceIsNamedAndKeepsTheSidebarOnAppearance) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 6);
  press(desktop, {"Tab Tab"});
  EXPECT_EQ(focused(desktop), "toggle button: Look");
  // Whether the sidebar shows the Appearance row whole; the look the choice says it has.
  const auto row_in_sight = [&](const std::vector<Accessible>& tree) {
    const auto pane = find_in(tree, "Settings", "scroll pane", "Settings sections");
    const auto row = find_in(tree, "Settings", "list item", "Appearance");
    if (pane == tree.size() || row == tree.size()) return false;
    return tree[row].y >= tree[pane].y &&
           tree[row].y + tree[row].height <= tree[pane].y + tree[pane].height;
  };
  const auto says = [&](const std::vector<Accessible>& tree) {
    const auto choice = find_in(tree, "Settings", "combo box", "Look");
    return choice < tree.size() ? tree[choice].description : "no combo box named Look";
  };
  auto tree = window_tree(desktop, "Settings");
  EXPECT_EQ(says(tree), "Zarno");
  EXPECT_TRUE(row_in_sight(tree));
  const auto choice = find_in(tree, "Settings", "combo box", "Look");
  for (std::size_t i = choice + 1; i < tree.size() && within(tree, i, choice); ++i) {
    EXPECT_EQ(tree[i].focusable, tree[i].role == "toggle button")
        << tree[i].role << " '" << tree[i].name << "' inside the Look choice";
  }

  press(desktop, {"Return", "Up", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop).contains(R"("native")"); }))
      << stored_prefs(desktop);
  press(desktop, {"Return", "Down", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop).contains(R"("zarno")"); }))
      << stored_prefs(desktop);
  desktop.settle(kSettings);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "look-chosen-again"), kSettings));
  tree = window_tree(desktop, "Settings");
  EXPECT_EQ(says(tree), "Zarno");
  EXPECT_TRUE(row_in_sight(tree)) << "the sidebar went back to its top";
  EXPECT_EQ(focused(desktop), "toggle button: Look");
}

// The descriptions of the showing objects of the role and name in the settings window, in order.
std::vector<std::string> descriptions(Desktop& desktop, std::string_view role,
                                      std::string_view name) {
  const auto tree = window_tree(desktop, "Settings");
  const auto frame = find(tree, "frame", "Settings");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].role == role && tree[i].name == name && within(tree, i, frame)) {
      out.push_back(tree[i].description);
    }
  }
  return out;
}

// Controls that look alike on every card or row say, after their name, what they belong to: each
// rule's switch and buttons the rule, each notification switch its list.
TEST(SettingsRoad, AlikeControlsSayTheRuleOrTheListTheyBelongTo) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_NO_FATAL_FAILURE(store_rules(desktop, {"News", "Shop"}));
  open_section(desktop, 2);
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("from:Shop"); }))
      << shown_texts(desktop);
  const std::vector<std::string> rules{"News", "Shop"};
  for (const auto& [role, name] : {std::pair("check box", "Enabled"),
                                   {"button", "Move up"},
                                   {"button", "Move down"},
                                   {"button", "Edit"},
                                   {"button", "Delete"},
                                   {"button", "Apply to existing mail"}}) {
    EXPECT_EQ(descriptions(desktop, role, name), rules) << role << ": " << name;
  }
  close_settings(desktop);

  open_section(desktop, 3);
  const std::vector<std::string> lists{"Notify me about new mail in", "Badge counts unread in"};
  for (const auto* view : {"Inbox", "Reading", "Records", "Requests"}) {
    EXPECT_EQ(descriptions(desktop, "check box", view), lists) << view;
  }
}

// A space's and a view's controls, a storage row's Clear and the Remove of each of a new rule's
// conditions and actions say, after their name, the row they act on.
TEST(SettingsRoad, AlikeControlsSayTheirSpaceViewStoreOrCondition) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_EQ(desktop.request("POST", "/spaces", R"({"label":"Family"})").status, 200);
  // Every space but the main one, and every view but a space's first, can be renamed and removed.
  std::vector<std::string> editable;
  std::vector<std::string> spaces;
  const auto workflow = desktop.get("/workflow");
  for (const auto& space : workflow.at("spaces").as_array()) {
    const auto& name = space.at("name").as_string();
    spaces.emplace_back(space.at("label").as_string());
    if (name != "main") editable.emplace_back(space.at("label").as_string());
    bool first = true;
    for (const auto& view : workflow.at("views").as_array()) {
      if (!view.at("space").is_string() || view.at("space").as_string() != name) continue;
      if (!first) editable.emplace_back(view.at("label").as_string());
      first = false;
    }
  }
  open_section(desktop, 1);
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Family"); }))
      << shown_texts(desktop);
  EXPECT_EQ(descriptions(desktop, "button", "Rename"), editable);
  EXPECT_EQ(descriptions(desktop, "button", "Remove"), editable);
  EXPECT_EQ(descriptions(desktop, "text", "New view"), spaces);
  EXPECT_EQ(descriptions(desktop, "button", "Add view"), spaces);

  press(desktop, {"Down Down Down Down"});
  ASSERT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("Attachments"); }))
      << shown_texts(desktop);
  EXPECT_EQ(descriptions(desktop, "button", "Clear"),
            (std::vector<std::string>{"Bodies", "Attachments"}));

  // A new rule and Add condition, which puts the focus in its value; the kind's menu before it
  // names each of its entries.
  press(desktop, {"Up Up Up", "Tab", "Return", "Tab Tab", "Return", "shift+Tab", "space"});
  const auto tree = accessible_tree(desktop);
  std::vector<std::string> entries;
  for (const auto& object : tree) {
    if (object.role == "list item" && object.focusable) entries.push_back(object.name);
  }
  EXPECT_THAT(entries, ::testing::IsSupersetOf({"Sender is", "Subject contains", "Lands in view"}));
  EXPECT_THAT(entries, ::testing::Not(::testing::Contains("")));
  // Add condition again and Add action.
  press(desktop, {"Escape", "Tab", "Tab Tab", "Return", "Tab Tab Tab", "space"});
  EXPECT_EQ(descriptions(desktop, "button", "Remove"),
            (std::vector<std::string>{"Condition 1", "Condition 2", "Action 1"}));
}

// Removing a condition or an action of a rule being written keeps the keyboard in that list: on
// the Remove of the one before when the last went, and on the list's Add button when none is left.
TEST(SettingsRoad, TheKeyboardStaysInARulesConditionsAndActionsAsTheyAreRemoved) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 2);
  // The head's + opens a new rule on its name, two stops before Add condition, which puts the
  // keyboard in the new condition's value; its Remove and Add condition follow.
  press(desktop, {"Tab", "Return", "Tab Tab", "Return", "Tab Tab", "Return", "Tab"});
  ASSERT_EQ(descriptions(desktop, "button", "Remove"),
            (std::vector<std::string>{"Condition 1", "Condition 2"}));
  ASSERT_EQ(focused_control(desktop), "button: Remove, Condition 2");
  press(desktop, {"Return"});
  EXPECT_EQ(descriptions(desktop, "button", "Remove"), std::vector<std::string>{"Condition 1"});
  EXPECT_TRUE(rests_on(desktop, "button: Remove, Condition 1")) << focused_control(desktop);
  press(desktop, {"Return"});
  EXPECT_TRUE(descriptions(desktop, "button", "Remove").empty());
  EXPECT_TRUE(rests_on(desktop, "button: Add condition")) << focused_control(desktop);

  // Add action, the next stop, gives the keyboard to the new action's type, as Add condition
  // gives it to the new condition; past its view and Remove, Add action again does the same.
  press(desktop, {"Tab", "space"});
  EXPECT_TRUE(rests_on(desktop, "toggle button: Action 1 type")) << focused_control(desktop);
  press(desktop, {"Tab Tab Tab", "space"});
  EXPECT_TRUE(rests_on(desktop, "toggle button: Action 2 type")) << focused_control(desktop);
  press(desktop, {"Tab Tab", "Return"});
  EXPECT_EQ(descriptions(desktop, "button", "Remove"), std::vector<std::string>{"Action 1"});
  EXPECT_TRUE(rests_on(desktop, "button: Remove, Action 1")) << focused_control(desktop);
  press(desktop, {"Return"});
  EXPECT_TRUE(rests_on(desktop, "button: Add action")) << focused_control(desktop);
}

// The account's page goes back to the list of accounts when it saves or deletes the account, and
// an identity's row goes when it is removed: the keyboard stays where the next key carries on,
// on the next identity's Remove (the one before when the last went), the saved account's row and
// the row of the account left, and the page's Add account once none is left.
TEST(SettingsRoad, TheKeyboardStaysWithTheAccountsAndIdentitiesLeft) {
  Desktop desktop({.session_bus = true});
  for (const auto* email : {"desk@example.com", "team@example.com"}) {
    ASSERT_EQ(desktop
                  .request("POST", "/accounts/work/identities",
                           std::format(R"({{"name":null,"email":"{}","signature":null}})", email))
                  .status,
              200);
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  const auto reach = [&](std::string_view key, std::string_view object) {
    return zarno::reach(desktop, object, key);
  };
  // The list of accounts is one stop of Tab, walked with the arrows: personal, then work.
  open_section(desktop, 0);
  ASSERT_TRUE(reach("Tab", "list item: Sam Rivera, sam@rivera.test")) << focused_control(desktop);
  ASSERT_TRUE(reach("Down", "list item: Sam Rivera, sam@example.com")) << focused_control(desktop);
  press(desktop, {"Return"});
  // A row's Remove asks on the row, with the keyboard on Cancel after the row's own Remove.
  ASSERT_TRUE(reach("Tab", "button: Remove, desk@example.com")) << focused_control(desktop);
  press(desktop, {"Return", "shift+Tab"});
  EXPECT_TRUE(rings_after(desktop, "Return", "button: Remove, team@example.com"))
      << "the keyboard's place is unseen";
  press(desktop, {"Return", "shift+Tab", "Return"});
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return !desktop.request("GET", "/identities").body.contains("team@example.com"); }));
  // The last row gone, the keyboard goes up to the account's own identity, which stays.
  EXPECT_TRUE(rests_on(desktop, "button: Remove, sam@example.com")) << focused_control(desktop);

  // Renamed for display and saved with the head's Save, the account is listed under its new
  // name, with the keyboard on its row.
  ASSERT_TRUE(reach("shift+Tab", "text: Name")) << focused_control(desktop);
  press(desktop, {"ctrl+a", "@Sam at work"});
  ASSERT_TRUE(reach("shift+Tab", "button: Save")) << focused_control(desktop);
  press(desktop, {"space"});
  EXPECT_TRUE(rests_on(desktop, "list item: Sam at work, sam@example.com"))
      << focused_control(desktop);

  // From the account's row to the name field of its deletion's last question, past the first
  // question's Cancel.
  const auto ask_deletion = [&] {
    press(desktop, {"Return"});
    ASSERT_TRUE(reach("Tab", "button: Delete account from Zarno")) << focused_control(desktop);
    press(desktop, {"Return"});
    ASSERT_TRUE(rests_on(desktop, "button: Cancel")) << focused_control(desktop);
    ASSERT_TRUE(reach("Right", "button: Continue")) << focused_control(desktop);
    press(desktop, {"Return"});
  };
  // Deleted, the account leaves the keyboard on the one left.
  ASSERT_NO_FATAL_FAILURE(ask_deletion());
  press(desktop, {"w o r k", "Return"});
  EXPECT_TRUE(
      Desktop::wait_for([&] { return !std::ranges::contains(account_names(desktop), "work"); }));
  EXPECT_TRUE(rests_on(desktop, "list item: Sam Rivera, sam@rivera.test"))
      << focused_control(desktop);

  // The last one deleted, the keyboard is on the page's Add account, not back in the sidebar.
  ASSERT_NO_FATAL_FAILURE(ask_deletion());
  press(desktop, {"@personal"});
  EXPECT_TRUE(rings_after(desktop, "Return", "button: Add account"))
      << "the keyboard's place is unseen";
  EXPECT_TRUE(account_names(desktop).empty());
}

// With the server away the start-space choice still takes the keyboard, where a dimmed one was
// passed over and left the keys typed for it with the sidebar; a space picked there is refused
// beside it with the reason, and the start space stays.
// The choice is offered to a member of a hosted workspace of more than one space: Ada's, with
// "Trips" and "Kids" beside Main, open on the page of spaces and views.
void open_spaces_of_three(Desktop& desktop) {
  sign_in_as_ada(desktop);
  for (const auto* label : {"Trips", "Kids"}) {
    ASSERT_EQ(desktop.request("POST", "/spaces", std::format(R"({{"label":"{}"}})", label)).status,
              200);
  }
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  open_section(desktop, 1);
}

std::string stored_start_space(Desktop& desktop) {
  const auto settings = desktop.get("/settings");
  const auto* start =
      settings.is_object() ? settings.as_object().if_contains("start_space") : nullptr;
  return start && start->is_string() ? std::string(start->as_string()) : "unset";
}

TEST(SettingsRoad, TheStartSpaceChoiceTakesTheKeysWhileTheServerIsAwayAndSaysWhy) {
  Desktop desktop({.hosted = true, .session_bus = true});
  ASSERT_NO_FATAL_FAILURE(open_spaces_of_three(desktop));
  desktop.stop_service();
  ASSERT_TRUE(comes_to_show(desktop, "Zarno's server can't be reached, so spaces and views"))
      << shown_texts(desktop, "Settings");
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space", 40)) << focused(desktop);
  press(desktop, {"Tab"});
  ASSERT_TRUE(rests_on(desktop, "toggle button: Start in, Main")) << focused_control(desktop);
  // Typed there, the name opens the list of spaces, and the last of them is picked.
  press(desktop, {"@Kids", "Return"});
  EXPECT_TRUE(rests_on(desktop, "list item: Main")) << focused_control(desktop);
  press(desktop, {"End", "Return"});
  EXPECT_TRUE(rests_on(desktop, "toggle button: Start in, Main")) << focused_control(desktop);
  EXPECT_TRUE(comes_to_show(desktop, "Zarno's server can't be reached, so this can't be changed"))
      << shown_texts(desktop, "Settings");
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "start-space-offline"), kSettings));
}

// A space picked online is saved with the keyboard still on the choice, where a choice dimmed
// while it saved let the keyboard fall to the sidebar and took the letters typed next there.
TEST(SettingsRoad, TheStartSpaceChoiceKeepsTheKeysWhileAPickSaves) {
  Desktop desktop({.hosted = true, .session_bus = true});
  ASSERT_NO_FATAL_FAILURE(open_spaces_of_three(desktop));
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space", 60)) << focused(desktop);
  press(desktop, {"Tab"});
  ASSERT_TRUE(rests_on(desktop, "toggle button: Start in, Main")) << focused_control(desktop);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "start-space-focused"), kSettings));
  // Scrolled to the choice at the page's foot, the page shows its focus ring whole: both its top
  // and its foot are drawn, long lines of the ring's blue one above the other, where the page
  // stopped at the choice's own foot and cut the ring's foot off.
  const auto size = desktop.size(kSettings);
  ASSERT_TRUE(size);
  const auto pixels = desktop.pixels(kSettings);
  ASSERT_GE(pixels.size(), static_cast<std::size_t>(size->first) * size->second * 3);
  const auto ringed = [&](int x, int y) { return ring_blue(pixels, size->first, x, y); };
  std::vector<int> lines;
  find_run(size->first, size->second, ringed, [&](int start, int end, int y) {
    if (end - start > size->first / 3) lines.push_back(y);
    return false;
  });
  ASSERT_FALSE(lines.empty()) << "no focus ring shows";
  EXPECT_GT(lines.back() - lines.front(), 20) << "the choice's focus ring is cut at its foot";
  press(desktop, {"Return"});
  EXPECT_TRUE(rests_on(desktop, "list item: Main")) << focused_control(desktop);
  press(desktop, {"End", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_start_space(desktop) == "kids"; }))
      << stored_start_space(desktop);
  EXPECT_TRUE(rests_on(desktop, "toggle button: Start in, Kids")) << focused_control(desktop);
  // Keys typed next still act on the choice: Return opens its list again.
  press(desktop, {"Return"});
  EXPECT_TRUE(rests_on(desktop, "list item: Main")) << focused_control(desktop);
  press(desktop, {"Escape"});
  EXPECT_TRUE(rests_on(desktop, "toggle button: Start in, Kids")) << focused_control(desktop);
}

// The desk's copies of the settings window's changed forms in the program's data folder.
std::size_t form_copies(Desktop& desktop) {
  std::size_t found = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator walk(desktop.data(), error), end;
       !error && walk != end; walk.increment(error)) {
    found += walk->path().filename() == "form.json";
  }
  return found;
}

// A view's new name being typed when the program is killed comes back in its rename dialog the
// next time Settings opens, which says it is not yet saved; the keys are in the field, Enter
// saves it, and the desk's copy goes. An identity's changed form comes back the same way.
TEST(SettingsRoad, AFormBeingChangedAtAKillComesBackWhenSettingsOpensAgain) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});
  // Kills the program once the changes typed are a few seconds old, starts it again and opens
  // Settings, which says what came back.
  const auto killed_and_reopened = [&] {
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(form_copies(desktop), 1u);
    desktop.kill(SIGKILL);
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    ASSERT_TRUE(desktop.focus());
    desktop.keys("comma");
    ASSERT_TRUE(Desktop::wait_for(
        [&] {
          return shown_texts(desktop, "Settings")
              .contains("What you were changing here when Zarno stopped is back, not yet saved");
        },
        30s))
        << shown_texts(desktop, "Settings") << desktop.errors();
  };
  const auto before = desktop.get("/workflow");
  open_section(desktop, 1);
  ASSERT_TRUE(reach(desktop, "button: Rename, Reading")) << focused_control(desktop);
  press(desktop, {"space", "End", "@ room"});
  ASSERT_NO_FATAL_FAILURE(killed_and_reopened());
  EXPECT_EQ(desktop.get("/workflow"), before);
  EXPECT_EQ(focused_text(desktop), "Reading room") << focused_control(desktop);
  press(desktop, {"@s", "Return"});
  EXPECT_TRUE(Desktop::wait_for([&] { return lists(desktop, "views", "Reading rooms"); }))
      << json::write(desktop.get("/workflow"));
  EXPECT_TRUE(Desktop::wait_for([&] { return form_copies(desktop) == 0; }));
  close_settings(desktop);

  // An identity's form, changed and not saved.
  open_section(desktop, 0);
  press(desktop, {"Tab Tab", "Return"});
  ASSERT_TRUE(reach(desktop, "button: Add identity")) << focused_control(desktop);
  press(desktop, {"space", "@Robin Kept"});
  ASSERT_NO_FATAL_FAILURE(killed_and_reopened());
  EXPECT_EQ(focused_text(desktop), "Robin Kept") << focused_control(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Typed on the start-space choice, the beginning of a space's name picks that space, whatever the
// letters' case, as in any list of choices; the keyboard stays on the choice for the next letters.
TEST(SettingsRoad, TypingOnTheStartSpaceChoicePicksTheSpaceItsNameBegins) {
  Desktop desktop({.hosted = true, .session_bus = true});
  ASSERT_NO_FATAL_FAILURE(open_spaces_of_three(desktop));
  ASSERT_TRUE(press_to(desktop, "Tab", "text: New space", 60)) << focused(desktop);
  press(desktop, {"Tab"});
  ASSERT_TRUE(rests_on(desktop, "toggle button: Start in, Main")) << focused_control(desktop);
  for (const auto& [typed, key, read] :
       {std::tuple{"@ki", "kids", "Kids"}, std::tuple{"@TR", "trips", "Trips"},
        std::tuple{"@m", "unset", "Main"}}) {
    press(desktop, {typed});
    EXPECT_TRUE(Desktop::wait_for([&] { return stored_start_space(desktop) == key; }))
        << typed << " left " << stored_start_space(desktop);
    EXPECT_TRUE(rests_on(desktop, std::format("toggle button: Start in, {}", read)))
        << typed << ": " << focused_control(desktop);
    std::this_thread::sleep_for(1500ms);  // a pause: the next letters begin another name
  }
}

}  // namespace
}  // namespace zarno
