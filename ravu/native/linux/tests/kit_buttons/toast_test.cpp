#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/animations.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

std::string toast_window() {
  return column_window(
      {create_op(2, 1, "text", R"({"text":"Inbox"})"),
       create_op(3, 0, "toast", R"({"text":"Archived 3 conversations","action-label":"Undo"})",
                 R"("id":"toast","events":["action","dismiss"])", 1)});
}

// The action button of the window's toast ("toast") once it shows, or null.
GtkWidget* action_once_shown(WindowDriver& driver) {
  auto* toast = driver.find("toast");
  if (!driver.wait_shown() ||
      !driver.wait_for([&] { return toast->kind->agent_widget(*toast) != nullptr; })) {
    return nullptr;
  }
  std::string name, label, role;
  auto* action = toast->kind->agent_entry(*toast, 0, name, label, role);
  EXPECT_EQ(name, "action");
  EXPECT_EQ(label, "Undo");
  return action;
}

TEST(ToastKind, UndoEmitsActionAndADismissedToastStaysAwayUntilTheTextChanges) {
  run_application([] {
    WindowDriver driver;
    driver.apply(toast_window());
    auto* node = driver.find("toast");
    auto* undo = action_once_shown(driver);
    ASSERT_NE(undo, nullptr);
    gtk_widget_activate(undo);
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("action").size() == 1; }));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("dismiss").size() == 1; }));
    std::vector<std::string> order;
    for (const auto& event : driver.events()) {
      auto name = std::string(event.at("event").as_string());
      if (name == "action" || name == "dismiss") order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"action", "dismiss"}));

    // Refreshing with the same text brings nothing back; a new text does.
    driver.apply(ops_of({set_op(3, R"({"action-label":"Undo"})")}));
    EXPECT_FALSE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; },
                                 std::chrono::milliseconds(300)));
    driver.apply(ops_of({set_op(3, R"({"text":"Moved to Later"})")}));
    EXPECT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; }));
  });
}

TEST(ToastKind, ANewTextReplacesTheToastSilentlyAndAnEmptyOneRemovesIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(toast_window());
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("toast");
    ASSERT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; }));
    driver.apply(ops_of({set_op(3, R"({"text":"Sent"})")}));
    driver.apply(ops_of({set_op(3, R"({"text":""})")}));
    EXPECT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) == nullptr; }));
    EXPECT_TRUE(driver.events("dismiss").empty());
  });
}

// The design's own toast drawn over the overlay, or null.
GtkWidget* hosted_toast(GtkWidget* overlay) {
  for (auto* child = gtk_widget_get_first_child(overlay); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (g_object_get_data(G_OBJECT(child), "ravu-hosted-toast") != nullptr) return child;
  }
  return nullptr;
}

// A hosted toast sits at the top of its host column, centred on it.
TEST(ToastKind, AHostedToastIsPlacedOnItsHostColumn) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(ops_of(
        {R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{}},"metrics":{"scale":1,"values":{"gap.control":8,"toast.bottom":20,"width.host":200}}})",
         kRootOp, create_op(1, 0, "row", R"({"grow":true})"),
         create_op(2, 1, "column", R"({"width":"host"})"),
         create_op(3, 2, "text", R"({"text":"Folders"})"),
         create_op(4, 1, "column", R"({"toasts":true,"grow":true})", R"("id":"host")", 1),
         create_op(5, 4, "text", R"({"text":"Inbox"})"),
         create_op(6, 0, "toast", R"({"text":"Archived","action-label":"Undo"})",
                   R"("id":"toast","events":["action","dismiss"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* overlay = driver.state()->overlay;
    auto* host = driver.find("host")->outer.get();
    auto* box = hosted_toast(overlay);
    ASSERT_NE(box, nullptr);
    graphene_rect_t toast_at, host_at;
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(box) > 0; }));
    ASSERT_TRUE(gtk_widget_compute_bounds(box, overlay, &toast_at));
    ASSERT_TRUE(gtk_widget_compute_bounds(host, overlay, &host_at));
    EXPECT_NEAR(toast_at.origin.y, host_at.origin.y + 8, 1);
    EXPECT_NEAR(toast_at.origin.x + toast_at.size.width / 2,
                host_at.origin.x + host_at.size.width / 2, 1);
  });
}

// A custom design's window of three buttons, "first", "second" and "third", in a column that
// hosts the toast (node 5) with the given props and events.
std::string buttons_under_a_toast(std::string_view props, std::string_view events) {
  return ops_of(
      {R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{}},"metrics":{"scale":1,"values":{}}})",
       kRootOp, create_op(1, 0, "column", R"({"toasts":true,"grow":true})"),
       create_op(2, 1, "button", R"({"label":"First"})", R"("id":"first")"),
       create_op(3, 1, "button", R"({"label":"Second"})", R"("id":"second")", 1),
       create_op(4, 1, "button", R"({"label":"Third"})", R"("id":"third")", 2),
       create_op(5, 0, "toast", std::string(props),
                 std::format(R"("id":"toast","events":{})", events), 1)});
}

// A toast with an action is one Tab away from wherever the keys are. While they are on it, it
// outlasts its time and says so with "hold"; Tab on out of it goes on from where they came from,
// and then it goes. One that goes with the keys on it gives them back to where they were.
TEST(ToastKind, AToastIsOneTabAwayAndStaysWhileItHoldsTheKeys) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(buttons_under_a_toast(R"({"text":"Archived","action-label":"Undo","timeout":1})",
                                       R"(["action","dismiss","hold"])"));
    auto* undo = action_once_shown(driver);
    ASSERT_NE(undo, nullptr);
    auto* toast = driver.find("toast");
    auto* root = GTK_ROOT(driver.window());
    const auto focus = [&] { return gtk_root_get_focus(root); };
    // What the last "hold" said: 1 the keys came, 0 they left, -1 nothing yet.
    const auto holds = [&] {
      auto held = driver.events("hold");
      return held.empty() ? -1 : static_cast<int>(held.back().at("value").as_bool());
    };
    auto* second = driver.find("second")->inner.get();
    gtk_widget_grab_focus(second);

    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for([&] { return focus() == undo; }));
    EXPECT_TRUE(driver.wait_for([&] { return holds() == 1; }));
    EXPECT_FALSE(driver.wait_for([&] { return !driver.events("dismiss").empty(); },
                                 std::chrono::milliseconds(2500)))
        << "the toast went with the keys on it";
    ASSERT_TRUE(driver.press_keys("Tab Tab"));
    EXPECT_TRUE(driver.wait_for([&] { return focus() == driver.find("third")->inner.get(); }));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("dismiss").size() == 1; }));
    EXPECT_EQ(holds(), 0);

    driver.apply(ops_of({set_op(5, R"({"text":"Moved","timeout":0})")}));
    ASSERT_TRUE(driver.wait_for([&] { return toast->kind->agent_widget(*toast) != nullptr; }));
    ASSERT_TRUE(driver.press_keys("shift+Tab"));
    undo = action_once_shown(driver);
    ASSERT_TRUE(driver.wait_for([&] { return undo != nullptr && focus() == undo; }));
    driver.apply(ops_of({set_op(5, R"({"text":""})")}));
    EXPECT_TRUE(driver.wait_for([&] { return focus() == driver.find("third")->inner.get(); }));
  });
}

// Return on the Undo of a toast that holds the keys tells of the action before it tells that they
// left: a window that kept a change waiting for them takes the change back, rather than first
// hearing that they left and letting it go ahead.
TEST(ToastKind, TheActionOfAToastThatHoldsTheKeysIsToldBeforeTheyLeaveIt) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(buttons_under_a_toast(R"({"text":"Archived","action-label":"Undo"})",
                                       R"(["action","dismiss","hold"])"));
    auto* undo = action_once_shown(driver);
    ASSERT_NE(undo, nullptr);
    gtk_widget_grab_focus(driver.find("second")->inner.get());
    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("hold").empty(); }));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("dismiss").empty(); }));
    std::vector<std::string> told;
    for (const auto& event : driver.events()) {
      const auto name = event.at("event").as_string();
      if (name == "hold") {
        told.push_back(event.at("value").as_bool() ? "came" : "left");
      } else if (name == "action" || name == "dismiss") {
        told.emplace_back(name);
      }
    }
    EXPECT_EQ(told, (std::vector<std::string>{"came", "action", "left", "dismiss"}));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(driver.window())), driver.find("second")->inner.get());
  });
}

// Having been on the toast and left it, the keys still find it one Tab away from wherever they
// go, rail and head alike. Tab on out of it walks on through the window without coming back to it
// at every stop, until the keys move some other way.
TEST(ToastKind, AToastStaysOneTabAwayAfterTheKeysHaveLeftIt) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(buttons_under_a_toast(R"({"text":"Archived","action-label":"Undo"})",
                                       R"(["action","dismiss"])"));
    auto* undo = action_once_shown(driver);
    ASSERT_NE(undo, nullptr);
    auto* root = GTK_ROOT(driver.window());
    const auto button = [&](const char* id) { return driver.find(id)->inner.get(); };
    // Where the keys are after the keys pressed: a button's id, "undo", or what else holds them.
    const auto after = [&](std::string_view keys) -> std::string {
      if (!driver.press_keys(keys)) return "keys not pressed";
      std::string at = "nothing";
      driver.wait_for(
          [&] {
            auto* focus = gtk_root_get_focus(root);
            for (const auto* id : {"first", "second", "third"}) {
              if (focus == button(id)) at = id;
            }
            if (focus == undo) at = "undo";
            return false;
          },
          std::chrono::milliseconds(300));
      return at;
    };
    gtk_widget_grab_focus(button("second"));

    EXPECT_EQ(after("shift+Tab"), "undo");
    EXPECT_EQ(after("shift+Tab"), "second");
    EXPECT_EQ(after("shift+Tab"), "first");
    EXPECT_EQ(after("Tab"), "undo") << "the toast was not one Tab away once left";
    EXPECT_EQ(after("Tab Tab"), "second");
    EXPECT_EQ(after("Tab"), "third") << "Tab on out of the toast came back to it";
    gtk_widget_grab_focus(button("first"));
    EXPECT_EQ(after("Tab"), "undo");
    EXPECT_TRUE(driver.events("dismiss").empty());
  });
}

// A window of a pressable row ("row") and, over it, a toast (node 4) that says "Moved to Trash"
// with an Undo. Where the middle of Undo is in the window once the toast has come to rest, found by
// showing the toast once without its slide and taking it away again; none when it does not show.
std::optional<graphene_point_t> trash_window_and_undo_point(WindowDriver& driver) {
  Animations still(false);
  driver.apply(column_window(
      {create_op(2, 1, "column", R"({"grow":true})", R"("id":"row","events":["press","hover"])"),
       create_op(3, 2, "text", R"({"text":"Scale Sender 26"})"),
       create_op(4, 0, "toast", R"({"text":"Moved to Trash","action-label":"Undo"})",
                 R"("id":"toast","events":["action","dismiss"])", 1)}));
  auto* undo = action_once_shown(driver);
  if (undo == nullptr) return std::nullopt;
  auto* window = GTK_WIDGET(driver.window());
  graphene_point_t at{};
  if (!driver.wait_for([&] {
        auto middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(undo) / 2.0f,
                                          gtk_widget_get_height(undo) / 2.0f);
        return gtk_widget_get_width(undo) > 0 &&
               gtk_widget_compute_point(undo, window, &middle, &at);
      })) {
    return std::nullopt;
  }
  auto* toast = driver.find("toast");
  driver.apply(ops_of({set_op(4, R"({"text":""})")}));
  if (!driver.wait_for([&] { return toast->kind->agent_widget(*toast) == nullptr; })) {
    return std::nullopt;
  }
  return at;
}

// Brings the toast of `trash_window_and_undo_point` up again, and gives its Undo once it is drawn
// at the point; null when it is not.
GtkWidget* undo_drawn_at(WindowDriver& driver, graphene_point_t at) {
  driver.apply(ops_of({set_op(4, R"({"text":"Moved to Trash"})")}));
  auto* undo = action_once_shown(driver);
  auto* window = GTK_WIDGET(driver.window());
  if (undo == nullptr || !driver.wait_for([&] {
        auto* drawn = gtk_widget_pick(window, at.x, at.y, GTK_PICK_DEFAULT);
        return drawn == undo || (drawn != nullptr && gtk_widget_is_ancestor(drawn, undo));
      })) {
    return nullptr;
  }
  return undo;
}

// A toast that comes up under a pointer that rests there takes the click that follows, with no
// move of the pointer first: its Undo acts, and the row drawn beneath it is not pressed.
TEST(ToastKind, AClickOnAToastThatCameUpUnderAStillPointerReachesTheToast) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto at = trash_window_and_undo_point(driver);
    ASSERT_TRUE(at.has_value());
    auto* window = GTK_WIDGET(driver.window());

    // The pointer rests over the row, and the toolkit knows it; the toast slides up under it.
    ASSERT_TRUE(pointer_to(driver, window, at->x, at->y));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("hover").size() == 1; }));
    ASSERT_NE(undo_drawn_at(driver, *at), nullptr);
    EXPECT_TRUE(driver.wait_for([&] {
      auto hovers = driver.events("hover");
      return hovers.size() == 2 && !hovers.back().at("value").as_bool();
    })) << "the row under the toast still shows the pointer over it";
    ASSERT_TRUE(click_in_place());
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("action").size() == 1; }))
        << "the click did not reach the toast";
    EXPECT_TRUE(driver.events("press").empty()) << "the click went to the row under the toast";
  });
}

// The toast most often comes up from a click: the row is clicked, and what the click asked for
// brings the toast up under the pointer, which has not moved since. The next click is the toast's.
TEST(ToastKind, AToastThatAClickBroughtUpUnderTheStillPointerTakesTheNextClick) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto at = trash_window_and_undo_point(driver);
    ASSERT_TRUE(at.has_value());

    auto* window = GTK_WIDGET(driver.window());
    // From elsewhere on the row: a move to where the pointer already is waits for a motion that
    // never comes.
    ASSERT_TRUE(pointer_to(driver, window, at->x, at->y - 20));
    ASSERT_TRUE(click_at(driver, window, at->x, at->y));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 1; }));
    ASSERT_NE(undo_drawn_at(driver, *at), nullptr);
    ASSERT_TRUE(click_in_place());
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("action").size() == 1; }))
        << "the click did not reach the toast";
    EXPECT_EQ(driver.events("press").size(), 1u) << "the click went to the row under the toast";
  });
}

// A toast keeps clear of the control with the keys, in both its forms: over a button at its own
// place, it stands beside the button (above it, or below when there is no room above) while the
// keys are there, and it goes back to its place once they move out of its way. The platform's toast
// stands at the window's foot, the design's own at the top of its host.
TEST(ToastKind, AToastStandsClearOfTheControlWithTheKeys) {
  struct Form {
    std::string_view design;
    std::string_view covered, clear;  // The button under the toast's own place, and another.
  };
  constexpr std::string_view kCustom =
      R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{}},"metrics":{"scale":1,"values":{"gap.control":8,"toast.bottom":20}}})";
  for (const auto& form : {Form{"", "foot", "top"}, Form{kCustom, "top", "foot"}}) {
    SCOPED_TRACE(form.design.empty() ? "platform" : "design");
    run_application([&form] {
      Animations still(false);
      WindowDriver driver(480, 320);
      std::vector<std::string> ops{
          std::string(kRootOp),
          create_op(1, 0, "column", R"({"grow":true,"toasts":true})", R"("id":"host")"),
          create_op(2, 1, "button", R"({"label":"Top"})", R"("id":"top")"),
          create_op(3, 1, "text", R"({"text":"Inbox","grow":true})", "", 1),
          create_op(4, 1, "button", R"({"label":"Foot"})", R"("id":"foot")", 2)};
      if (!form.design.empty()) ops.insert(ops.begin(), std::string(form.design));
      std::string all;
      for (const auto& op : ops) all += (all.empty() ? "[" : ",") + op;
      driver.apply(all + "]");
      auto* covered = driver.find(form.covered)->inner.get();
      auto* clear = driver.find(form.clear)->inner.get();
      ASSERT_TRUE(driver.wait_shown());
      gtk_widget_grab_focus(clear);
      driver.apply(ops_of({create_op(5, 0, "toast", R"({"text":"Archived","action-label":"Undo"})",
                                     R"("id":"toast","events":["action","dismiss"])", 1)}));
      auto* toast = driver.find("toast");
      GtkWidget* box = nullptr;
      ASSERT_TRUE(driver.wait_for([&] {
        box = toast->kind->agent_widget(*toast);
        return box != nullptr && gtk_widget_get_width(box) > 0;
      }));
      auto* window = GTK_WIDGET(driver.window());
      const auto bounds = [&](GtkWidget* widget) {
        graphene_rect_t at = GRAPHENE_RECT_INIT(0, 0, 0, 0);
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, window, &at));
        return at;
      };
      const auto over = [&](GtkWidget* widget) {
        const auto toast_at = bounds(box), control = bounds(widget);
        return graphene_rect_intersection(&toast_at, &control, nullptr);
      };
      driver.wait_for([] { return false; }, std::chrono::milliseconds(150));
      const auto own_place = bounds(box).origin.y;
      ASSERT_TRUE(over(covered)) << "the toast's own place is clear of the button";

      gtk_widget_grab_focus(covered);
      EXPECT_TRUE(driver.wait_for([&] { return !over(covered); }))
          << "the toast stands over the button with the keys";

      gtk_widget_grab_focus(clear);
      EXPECT_TRUE(driver.wait_for([&] { return std::abs(bounds(box).origin.y - own_place) < 1; }))
          << "the toast stays away from its place with the keys elsewhere";
    });
  }
}

}  // namespace
}  // namespace ravu::native::testing
