/*
 * Drives the tray code against a platform that records calls as lines of text, and compares those
 * lines with what a configuration should cause. The tests hand successive configurations to
 * show_tray and read the calls through sent(), which empties the record, so an expectation covers
 * just the steps since the last look. Events run the other way: the tests invoke the platform
 * callbacks directly and watch the runtime's event listeners or the recorded calls. Payload and
 * menu JSON is compared as exact text, so key order counts.
 */
#include "ravu/core/host/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/host/callbacks.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/tests/host/fixture.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MenuPayloads, NameTheItemAndTheWindowItCameFrom) {
  // A missing window is written as explicit nulls, so a listener finds the same three keys in both
  // cases.
  EXPECT_EQ(json::write(*menu_event_payload("quit", std::nullopt)),
            R"({"item_id":"quit","window_id":null,"window_label":null})");
  EXPECT_EQ(
      json::write(*menu_event_payload("quit", std::pair<std::int64_t, std::string>{3, "main"})),
      R"({"item_id":"quit","window_id":3,"window_label":"main"})");
  // Without an item id there is no payload at all, rather than one with a null id.
  EXPECT_FALSE(menu_event_payload(std::nullopt, std::nullopt));
  EXPECT_EQ(json::write(*tray_event_payload("menu_item_clicked", "compose")),
            R"({"event_type":"menu_item_clicked","item_id":"compose"})");
  // An absent id gives no payload, while an empty one does: the listener test below hears
  // "activate" with an item_id of "".
  EXPECT_FALSE(tray_event_payload("activate", std::nullopt));
}

TEST(TrayMenuItems, WriteTheirOptionalKeysOnlyWhenSet) {
  EXPECT_EQ(json::write(TrayMenuItem{.id = "a", .label = "A"}.menu_value()),
            R"({"id":"a","label":"A","enabled":true,"checked":false,"separator":false})");
  // Sets the three optional keys at once. The accelerator comes right after the label, toggle and
  // submenu come last, and the child entry is written by the same rules, so it has only the five
  // basic keys.
  TrayMenuItem radio{.id = "r",
                     .label = "R",
                     .accelerator = "Ctrl+R",
                     .toggle = "radio",
                     .submenu = std::vector<TrayMenuItem>{{.id = "c", .label = "C"}}};
  EXPECT_EQ(json::write(radio.menu_value()),
            R"({"id":"r","label":"R","accelerator":"Ctrl+R","enabled":true,"checked":false,)"
            R"("separator":false,"toggle":"radio","submenu":[{"id":"c","label":"C","enabled":true,)"
            R"("checked":false,"separator":false}]})");
}

class Tray : public HostTest {
 protected:
  void TearDown() override {
    // The tray goes first, so the base teardown meets a host that no longer holds one.
    host().tray.reset();
    HostTest::TearDown();
  }
  // The tray calls the platform received since the last look.
  std::vector<std::string> sent() {
    std::vector<std::string> tray;
    for (auto& call : platform().calls) {
      if (call.starts_with("tray")) tray.push_back(call);
    }
    // The reset also drops the calls that were filtered out, so a later look starts from an empty
    // record.
    platform().reset();
    return tray;
  }
  // Leaves the id unset, which is why the first create line below shows the application's id,
  // org.zarno.HostTest. Tests take a copy and change single fields.
  TrayConfig config() {
    return {.tooltip = "Zarno",
            .menu = {{.id = "compose", .label = "New Message"}},
            .image = TrayImage{.path = "/icons/light.png", .dark_path = "/icons/dark.png"}};
  }
};

TEST_F(Tray, SendsOnlyWhatChangedAndRecreatesTheIconForANewId) {
  show_tray(host(), config());
  EXPECT_THAT(
      sent(),
      ElementsAre(
          "tray create org.zarno.HostTest -1 Zarno /icons/light.png",
          R"(tray menu [{"id":"compose","label":"New Message","enabled":true,"checked":false,"separator":false}])"));
  // An equal configuration is compared with the one on show and causes no call.
  show_tray(host(), config());
  EXPECT_THAT(sent(), IsEmpty());

  auto tooltip = config();
  tooltip.tooltip = "Zarno (3 new)";
  show_tray(host(), tooltip);
  EXPECT_THAT(sent(), ElementsAre("tray tooltip Zarno (3 new)"));

  // Builds on the tooltip step so that the image is the only difference. Losing it is sent as an
  // empty icon path, without a new tray.
  auto no_image = tooltip;
  no_image.image.reset();
  show_tray(host(), no_image);
  EXPECT_THAT(sent(), ElementsAre("tray icon ''"));

  // An id cannot be changed on a live icon, so the old one is removed before the new one is
  // created. The create line carries the current tooltip, and "(none)" stands in for the missing
  // image.
  auto renamed = no_image;
  renamed.id = "zarno-tray";
  renamed.menu.clear();
  show_tray(host(), renamed);
  EXPECT_THAT(sent(), ElementsAre("tray remove", "tray create zarno-tray -1 Zarno (3 new) (none)"))
      << "an empty menu is not sent at creation";

  // Id and tooltip match the tray on show, which leaves the icon and the menu as differences. With
  // the platform dark, dark_path is chosen over path, and the menu emptied in the step before is
  // sent again.
  platform().dark = true;
  auto dark = config();
  dark.id = "zarno-tray";
  dark.tooltip = "Zarno (3 new)";
  show_tray(host(), dark);
  EXPECT_THAT(sent(),
              ElementsAre("tray icon '/icons/dark.png'", ::testing::StartsWith("tray menu [")));
  platform().dark = false;
}

// The last case works at the edge of the limit: 4094 letters plus a two-byte character make 4096
// bytes, one too many, so the result ends at 4094 instead of keeping half a character.
TEST_F(Tray, TextsAreCutAtANulAndTo4095BytesOfWholeCharacters) {
  EXPECT_EQ(tray_text(std::string(5000, 'x')).size(), 4095u);
  // The explicit length of 15 keeps the NUL in the string: ten digits, the NUL and four letters. A
  // plain literal would already end at the NUL.
  EXPECT_EQ(tray_text(std::string("0123456789\0tail", 15)), "0123456789");
  // The bus takes only valid UTF-8: a character that the limit would split goes whole.
  EXPECT_EQ(tray_text(std::string(4094, 'x') + "\u00e9 and more"), std::string(4094, 'x'));
}

TEST_F(Tray, AMenuEntryClickReachesTheApplicationsListener) {
  std::vector<std::string> heard;
  auto id = host().runtime->events()->listen(
      "tray_event", std::nullopt,
      [&](std::string_view, const json::Value& payload) { heard.push_back(json::write(payload)); });
  platform::LogCapture log;
  callbacks::on_tray_event("menu_item_clicked", "compose");
  callbacks::on_tray_event("activate", "");
  // A null event type is dropped without an event, so three calls give two payloads.
  callbacks::on_tray_event(nullptr, "");
  // The listener holds a reference to the local vector, so it is taken off before the test ends.
  host().runtime->events()->unlisten(id);
  EXPECT_THAT(heard, ElementsAre(R"({"event_type":"menu_item_clicked","item_id":"compose"})",
                                 R"({"event_type":"activate","item_id":""})"));
  EXPECT_EQ(log.take(), "") << "no tray window to toggle is no error";
}

TEST_F(Tray, APagesContextMenuGoesToItsWindow) {
  auto window = record({.label = "page"});
  must(create_windows(host()));
  // Drops the calls made while creating the window, so the record holds the menu call alone.
  platform().reset();
  // The page's entries are passed on as they came: no "enabled" or "checked" defaults are added,
  // unlike with the tray's own menu.
  callbacks::on_js_message(
      window->id(),
      R"({"type":"ravu_context_menu","data":[{"id":"copy-link","label":"Copy Link"}]})");
  EXPECT_THAT(
      platform().calls,
      ElementsAre(std::format(R"(context menu {} 0 [{{"id":"copy-link","label":"Copy Link"}}])",
                              window->id())));
}

}  // namespace
}  // namespace ravu::host::testing
