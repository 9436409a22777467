/*
 * Checks which events nodes report, how focus changes reach the driver, and when an act gets its
 * reply. The key and id checks run on bare Node records with no window, while the rest run inside
 * run_application with real GTK widgets, nearly all through a WindowDriver. Tests that count
 * events call clear_events first, so what the setup reported is not counted. Where a surplus event
 * would be the failure, the loop is run a little longer before the count is read.
 */
#include "ravu/native/linux/nodes/events.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/rows.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using nodes::Node;

// Makes a node without a widget, enough for the functions that work out keys and ids. The owner
// and parent come in as raw pointers, so the caller has to keep those nodes alive, as the test
// below does with its local shared_ptrs.
std::shared_ptr<Node> record(std::string kind, std::optional<std::string> id,
                             std::optional<std::string> key, Node* owner, Node* parent) {
  auto node = std::make_shared<Node>();
  // The kind is that of "text" for each record, even one named "list"; the ids below depend on
  // kind_name instead.
  node->kind = nodes::find_kind("text");
  node->kind_name = std::move(kind);
  node->static_id = std::move(id);
  node->row_key = std::move(key);
  node->instance_owner = owner;
  node->parent = parent;
  return node;
}

TEST(Events, APressOutsideRowsNamesOnlyTheWindowTheNodeAndTheEvent) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(4, 0, "text", R"({"text":"Open"})",
                                            R"("id":"open","events":["press"])")}));
    driver.clear_events();
    // The event is emitted straight from the node's record, with no click. The whole JSON text is
    // compared, so a stray "key" or "item" on a node outside rows would fail the test.
    nodes::emit(nodes::EventRecord::of(*driver.find("open")), "press");
    ASSERT_EQ(driver.events().size(), 1u);
    EXPECT_EQ(json::write(json::Value(driver.events()[0])),
              R"({"window":"main","generation":1,"node":4,"event":"press"})");
  });
}

TEST(Events, RowNodesGiveTheOuterRowAsKeyAndTheNestedRowAsItem) {
  auto outer_list = record("list", "inbox", std::nullopt, nullptr, nullptr);
  auto nested_list = record("list", std::nullopt, "thread-1", outer_list.get(), nullptr);
  auto in_nested = record("text", "subject", "message-7", nested_list.get(), nullptr);
  auto in_outer = record("text", "subject", "a/b%", outer_list.get(), nullptr);

  // The subject's own row key is "message-7", and the list that owns its instance is itself in row
  // "thread-1", so the owner's key becomes the key and its own becomes the item. For in_outer the
  // owner has no row key, so "a/b%" is the key and the item stays empty.
  auto keys = nodes::event_keys(*in_nested);
  EXPECT_EQ(keys.key, "thread-1");
  EXPECT_EQ(keys.item, "message-7");
  keys = nodes::event_keys(*in_outer);
  EXPECT_EQ(keys.key, "a/b%");
  EXPECT_EQ(keys.item, std::nullopt);

  // The slash and the percent sign in a row key are escaped as %2F and %25, so a slash in the key
  // cannot be taken for one that separates the parts of the id.
  EXPECT_EQ(nodes::accessible_id(*in_outer), "inbox/a%2Fb%25/subject");
  // The top node of a row without an id of its own, in a list without one.
  auto bare_list = record("list", std::nullopt, std::nullopt, nullptr, nullptr);
  // With no static id on the list, the id starts with its kind name, "list"; with none on the
  // node, it ends at the row key. This holds for a row's top node, whose parent is null. The inner
  // node below has a parent and no id of its own, so it gets none.
  auto top = record("row", std::nullopt, "a/b%", bare_list.get(), nullptr);
  EXPECT_EQ(nodes::accessible_id(*top), "list/a%2Fb%25");
  auto inner = record("text", std::nullopt, "k", outer_list.get(), top.get());
  EXPECT_EQ(nodes::accessible_id(*inner), std::nullopt);
}

TEST(Events, EchoedNumbersAreWrittenWithSeventeenDigits) {
  EXPECT_EQ(nodes::number_text(5), "5");
  EXPECT_EQ(nodes::number_text(0.5), "0.5");
  // Seventeen significant digits are enough to read back the same double. 0.1 has no exact binary
  // form, so its digits show the difference, while 0.5 is exact and stays short.
  EXPECT_EQ(nodes::number_text(0.1), "0.10000000000000001");
  EXPECT_EQ(nodes::quoted_json("say \"hi\"/"), R"("say \"hi\"\/")");
}

TEST(Events, AWidgetThatOutlivesItsNodeReportsNothing) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp,
         R"({"op":"create","node":1,"parent":0,"index":0,"kind":"column","props":{},"template":[{"node":2,"index":0,"kind":"text","props":{"text":{"field":"name"}},"events":["press"]}]})"}));
    auto* column = nodes::find_node(*driver.state(), 1);
    json::Object item{{"name", "Ada"}};
    // The row is built by hand from the column's template under the key "r1", and then mounted, so
    // the test holds the instance itself and can decide when it goes.
    auto instance = nodes::instantiate(*column->definitions[0], &item, "r1", column, nullptr);
    ASSERT_TRUE(instance && nodes::mount(*instance));
    GtkEventController* click = nullptr;
    // The list model and each item taken from it come with a reference the caller owns, so both
    // are adopted. The loop's reference to a controller ends with each turn, which leaves click as
    // a borrowed pointer.
    auto controllers =
        gtk::Ref<GListModel>::adopt(gtk_widget_observe_controllers(instance->inner.get()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
      auto controller = gtk::Ref<GtkEventController>::adopt(
          GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
      if (GTK_IS_GESTURE_CLICK(controller.get())) click = controller.get();
    }
    ASSERT_NE(click, nullptr);
    // This reference keeps the gesture alive for the second emission, after the node is gone.
    auto held = gtk::Ref<GtkEventController>::share(click);
    driver.clear_events();
    g_signal_emit_by_name(click, "released", 1, 1.0, 1.0);
    EXPECT_EQ(driver.events("press").size(), 1u);

    controllers.reset();
    // The label is held while the node is let go, so the gesture still has its widget when it
    // fires again. The count must stay at 1.
    auto label = instance->inner;
    instance.reset();
    g_signal_emit_by_name(click, "released", 1, 1.0, 1.0);
    EXPECT_EQ(driver.events("press").size(), 1u);
  });
}

// A focusable control that makes no widgets of its own: the test gives it one.
const nodes::Kind kFocusableKind{.name = "button"};

TEST(Focus, FocusChangesAreReportedOnceAndAnAreaOutsideControlsIsNodeZero) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp}));
    auto& state = *driver.state();
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* button = gtk_button_new_with_label("Send");
    auto* entry = gtk_entry_new();
    gtk_box_append(GTK_BOX(box), button);
    gtk_box_append(GTK_BOX(box), entry);
    gtk_overlay_set_child(GTK_OVERLAY(state.overlay), box);
    // This node is put around the existing button by hand and linked under the root, so focus on
    // the button is reported as node 5. The entry has no node, so focus there is reported as node
    // 0.
    auto control = std::make_shared<Node>();
    control->window = &state;
    control->kind = &kFocusableKind;
    control->kind_name = "button";
    control->id = 5;
    control->inner = gtk::Ref<GtkWidget>::share(button);
    control->mounted = true;
    nodes::link_child(*state.root, control);
    ASSERT_TRUE(driver.wait_shown());
    auto focused = [&] {
      std::vector<std::string> out;
      for (const auto& event : driver.events("focused")) {
        out.push_back(json::write(*nodes::member(event, "node")));
      }
      return out;
    };

    driver.clear_events();
    // Focus passes through the entry on its way to the button without the loop running in between.
    // One report, for node 5, is expected; the stop at the entry must not show up as a "0".
    gtk_widget_grab_focus(entry);
    gtk_widget_grab_focus(button);
    ASSERT_TRUE(driver.wait_for([&] { return !focused().empty(); }));
    // The wait ends at the first report, so the loop runs on for a while to let a second one
    // arrive if there is one.
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(focused(), std::vector<std::string>{"5"});
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(driver.wait_for([&] { return focused().size() == 2; }));
    EXPECT_EQ(focused()[1], "0");
    // Focus has not moved since the last report, so telling the state again must add nothing.
    nodes::focus_changed(state);
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(focused().size(), 2u);
    control->inner.reset();
  });
}

TEST(Acts, APressIsAnsweredAfterTheClickAndAPaintedFrame) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp}));
    auto button = gtk::Ref<GtkWidget>::share(gtk_button_new_with_label("Send"));
    gtk_overlay_set_child(GTK_OVERLAY(driver.state()->overlay), button.get());
    ASSERT_TRUE(driver.wait_shown());
    std::vector<std::string> order;
    auto clicked = gtk::Connection::connect(button.get(), "clicked",
                                            [&order](GtkButton*) { order.push_back("clicked"); });
    std::optional<bool> answer;
    // The reply writes to order and answer by reference, so both are declared before the act and
    // outlive it.
    nodes::Act act{.target = button, .reply = [&](bool success, std::string text) {
                     order.push_back("answered " + text);
                     answer = success;
                   }};
    bool handled = false;
    EXPECT_EQ(nodes::activate_act(act, "key", json::Object{{"key", "Enter"}}, handled),
              std::nullopt);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(driver.wait_for([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    // The order of the two entries is the point here: the button's handler has to run before the
    // reply, whose text on success is "null".
    EXPECT_EQ(order, (std::vector<std::string>{"clicked", "answered null"}));
  });
}

TEST(Acts, AnActWhoseControlGoesFirstFails) {
  run_application([] {
    std::optional<std::string> failure;
    {
      // The button is never clicked. Leaving the block drops the act and the last references the
      // test holds to the button, and failure lives outside the block so the reply can still write
      // to it. It is read without running the loop, so the reply has to come during that teardown.
      auto button = gtk::Ref<GtkWidget>::share(gtk_button_new());
      nodes::Act act{.target = button, .reply = [&](bool success, std::string text) {
                       if (!success) failure = text;
                     }};
      nodes::act_after(act, button.get(), "clicked");
    }
    EXPECT_EQ(failure, "the act's control went away before it responded");
  });
}

TEST(Acts, ALabelsInkLiesInsideItAndAnEmptyLabelHasNone) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text", R"({"text":"Ag"})", R"("id":"ink")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* label = GTK_LABEL(driver.find("ink")->inner.get());
    auto ink = nodes::label_ink(label);
    ASSERT_TRUE(ink);
    EXPECT_GT(ink->size.width, 2);
    EXPECT_LE(ink->origin.x + ink->size.width, gtk_widget_get_width(GTK_WIDGET(label)));
    EXPECT_LE(ink->origin.y + ink->size.height, gtk_widget_get_height(GTK_WIDGET(label)));
    // A single space is text without ink, so the result must be empty rather than a rectangle of
    // no size.
    gtk_label_set_text(label, " ");
    // The condition is never true, so this just gives the label 50 ms to settle after its text
    // changed.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(nodes::label_ink(label));
  });
}

}  // namespace
}  // namespace ravu::native::testing
