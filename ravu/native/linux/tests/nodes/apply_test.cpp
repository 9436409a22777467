/*
 * Checks how a window takes batches of JSON operations: which ones it accepts, refuses or drops,
 * what it answers, and what the node tree and the GTK widgets look like afterwards. Tests send
 * batches through a WindowDriver, either as a list of operations or as the raw message with its
 * window, generation and batch number, and then read the recorded events and the state. Two tests
 * link a hand-made text field into the tree to try the sequence numbers that protect typed text.
 * The later ones follow the keyboard focus, which may arrive well after the batch that asked for
 * it.
 */
#include "ravu/native/linux/nodes/apply.hpp"

#include <format>

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

// The root is node 0 and has no parent. Nothing else can be created before it, so it opens the
// first batch in these tests.
constexpr const char* kRoot =
    R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Inbox"}})";

// The props are pasted in as they are and must already be valid JSON, which also lets a test pass
// "{}". Children that leave out the index share index 0 and so keep the order of creation.
std::string create(int node, int parent, std::string_view kind, std::string_view props,
                   int index = 0) {
  return std::format(R"({{"op":"create","node":{},"parent":{},"index":{},"kind":"{}","props":{}}})",
                     node, parent, index, kind, props);
}

std::string ops(std::initializer_list<std::string> list) {
  std::string out = "[";
  // The text holds just the opening bracket until the first operation is added, so its length
  // tells whether a comma is due. An empty list gives "[]".
  for (const auto& op : list) out += (out.size() > 1 ? "," : "") + op;
  return out + "]";
}

TEST(BatchApply, TheFirstBatchMakesTheContentAndARepeatedNumberChangesNothing) {
  run_application([] {
    WindowDriver driver;
    auto answer = driver.apply(ops({kRoot, create(1, 0, "text", R"({"text":"hello"})")}));
    EXPECT_EQ(json::write(json::Value(answer)),
              R"({"window":"main","generation":1,"node":0,"event":"applied","value":{"batch":1}})");
    EXPECT_EQ(gtk_window_get_title(driver.window()), std::string("Inbox"));
    ASSERT_NE(driver.state(), nullptr);
    EXPECT_NE(nodes::find_node(*driver.state(), 1), nullptr);

    // The message is written out by hand to repeat batch number 1, which the driver's first batch
    // has already used.
    driver.send(std::format(R"({{"window":"main","generation":1,"batch":1,"ops":[{}]}})",
                            create(2, 0, "text", "{}")));
    auto last = driver.events().back();
    EXPECT_EQ(json::write(*nodes::member(last, "value")),
              R"({"batch":1,"message":"batch is out of order"})");
    // The refused batch held a valid create operation, so the missing node shows that none of it
    // was run.
    EXPECT_EQ(nodes::find_node(*driver.state(), 2), nullptr);
    // The numbering goes on from the last batch taken.
    driver.apply(ops({create(2, 0, "text", "{}")}));
  });
}

TEST(BatchApply, DropsWithoutAnswerWhatIsNoBatchOfThisWindow) {
  run_application([] {
    // The window is of generation 3. The first message below is well formed but names generation
    // 2; the others name 3 and are wrong in another way: a negative or fractional batch number, a
    // window that is no string, an array around the message, and text after its end.
    WindowDriver driver(480, 320, 3);
    for (const std::string& text : {
             std::string(R"({"window":"main","generation":2,"batch":1,"ops":[]})"),
             std::string(R"({"window":"main","generation":3,"batch":-1,"ops":[]})"),
             std::string(R"({"window":"main","generation":3,"batch":1.5,"ops":[]})"),
             std::string(R"({"window":7,"generation":3,"batch":1,"ops":[]})"),
             std::string(R"([{"window":"main","generation":3,"batch":1,"ops":[]}])"),
             std::string(R"({"window":"main","generation":3,"batch":1,"ops":[]} x)"),
         }) {
      driver.send(text);
      EXPECT_TRUE(driver.events().empty()) << text;
    }
    // The state comes into being with the first batch taken, so a null here means that none of the
    // messages got as far as being applied.
    EXPECT_EQ(driver.state(), nullptr);
  });
}

TEST(BatchApply, AFailedOperationEndsTheBatchAndKeepsWhatCameBefore) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops({kRoot}));
    // The second of three operations fails. Node 1 from before it stays, as nothing is rolled
    // back, and node 3 after it is not made, although its operation is valid.
    auto message =
        driver.apply_failing(ops({create(1, 0, "text", "{}"), create(2, 0, "no-such-kind", "{}"),
                                  create(3, 0, "text", "{}")}));
    EXPECT_EQ(message, "invalid create operation");
    EXPECT_NE(nodes::find_node(*driver.state(), 1), nullptr);
    EXPECT_EQ(nodes::find_node(*driver.state(), 3), nullptr);
  });
}

TEST(BatchApply, AnswersEachMalformedOperationWithItsText) {
  // One operation and the answer it should get. An empty message marks an operation that has to
  // succeed, because a later case builds on it.
  struct Case {
    std::string op;
    std::string message;
  };
  // The order matters, as the cases run one after another on the same tree. Node 0 and node 1
  // exist from the start; the case with the template makes column 5 with definition 6, which is
  // why creating node 6 straight after it is a duplicate.
  const Case cases[] = {
      {R"(7)", "operation has no name"},
      {R"({"op":"paint"})", "unknown operation"},
      {kRoot, "duplicate node"},
      {R"({"op":"create","node":9,"index":0,"kind":"window","props":{}})", "invalid root node"},
      {create(4, 99, "text", "{}"), "parent node does not exist"},
      {R"({"op":"create","node":4,"parent":-1,"index":0,"kind":"text","props":{}})",
       "invalid parent node"},
      // A definition's id is taken as well.
      {R"({"op":"create","node":5,"parent":0,"index":0,"kind":"column","props":{},"template":[{"node":6,"index":0,"kind":"text","props":{}}]})",
       ""},
      {create(6, 0, "text", "{}"), "duplicate node"},
      {R"({"op":"set","node":1})", "invalid set operation"},
      {R"({"op":"set","node":1,"props":{},"seq":"1"})", "invalid text sequence"},
      {R"({"op":"set","node":77,"props":{}})", "set node does not exist"},
      {R"({"op":"focus","node":1,"key":3})", "invalid focus operation"},
      {R"({"op":"focus","node":1,"row":3})", "invalid focus operation"},
      {R"({"op":"focus","node":77})", "focus node is not mounted"},
      {R"({"op":"insert-text","node":1})", "invalid insert-text operation"},
      {R"({"op":"insert-text","node":1,"text":"x"})",
       "insert-text requires an enabled mounted text-field"},
      {R"({"op":"scroll-to-end","node":"1"})", "invalid scroll-to-end operation"},
      {R"({"op":"insert","node":1,"key":"a","index":0,"row":{}})",
       "row operation on a node without rows"},
      {R"({"op":"design","mode":"dark","metrics":{}})", "invalid design operation"},
      {R"({"op":"design","mode":"native","metrics":{"values":{}},"accent":{"light":"#fff","dark":"#ffffffff"}})",
       "invalid native accent"},
      {R"({"op":"design","mode":"native","metrics":{}})", "invalid native metrics"},
      {R"({"op":"design","mode":"custom","metrics":{"values":{},"scale":1},"appearance":{"scheme":"dim","light":{},"dark":{},"style":{}}})",
       "invalid custom appearance"},
  };
  run_application([&] {
    WindowDriver driver;
    driver.apply(ops({kRoot, create(1, 0, "text", "{}")}));
    // One window serves for the whole table, so this also shows that a failed batch does not keep
    // the window from taking the next one.
    for (const auto& c : cases) {
      if (c.message.empty()) {
        driver.apply("[" + c.op + "]");
      } else {
        EXPECT_EQ(driver.apply_failing("[" + c.op + "]"), c.message) << c.op;
      }
    }
  });
}

TEST(BatchApply, ChildrenOfOneIndexKeepTheirCreationOrderAndLowerIndexesGoFirst) {
  run_application([] {
    WindowDriver driver;
    // "b" and "c" both ask for index 1 and stay in that order; "a" is created last but asks for
    // index 0 and goes to the front.
    driver.apply(ops(
        {kRoot, create(1, 0, "column", "{}"), create(2, 1, "text", R"({"text":"b"})", 1),
         create(3, 1, "text", R"({"text":"c"})", 1), create(4, 1, "text", R"({"text":"a"})", 0)}));
    auto* column = nodes::find_node(*driver.state(), 1);
    std::vector<std::string> shown;
    // Walks the real GTK children and not the node tree, so it checks the order on the screen. The
    // cast holds because the column's children here are all text nodes, whose widgets are labels.
    for (auto* child = gtk_widget_get_first_child(column->container.get()); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      shown.push_back(gtk_label_get_text(GTK_LABEL(child)));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
  });
}

TEST(BatchApply, ASetOfADefinitionReachesItsProps) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops(
        {kRoot,
         R"({"op":"create","node":1,"parent":0,"index":0,"kind":"column","props":{},"template":[{"node":2,"index":0,"kind":"text","props":{"text":{"field":"name"}}}]})"}));
    // Node 2 exists just as a definition inside the template of node 1, and there are no rows made
    // from it. The set finds it all the same and merges: "text" stays bound to its field and
    // "tone" is added.
    driver.apply(R"([{"op":"set","node":2,"props":{"tone":"muted"}}])");
    auto* definition = nodes::find_definition(*driver.state(), 2);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(json::write(json::Value(definition->props)),
              R"({"text":{"field":"name"},"tone":"muted"})");
  });
}

TEST(BatchApply, AFontThatCannotBeLoadedIsReportedAndTheCustomDesignStillApplies) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops({kRoot}));
    // Drops the answer to the first batch, so that the list compared below starts with what batch
    // 2 caused.
    driver.clear_events();
    // The batch number is 2 because the driver's own batch before it was 1. The font list holds a
    // path that does not exist and a number, and the expected answers contain an error for the
    // path alone.
    driver.send(
        R"({"window":"main","generation":1,"batch":2,"ops":[{"op":"design","mode":"custom","metrics":{"values":{"gap.row":6},"scale":2},"appearance":{"scheme":"dark","light":{},"dark":{},"style":{"fonts":["/nonexistent/face.ttf",3]}}}]})");
    std::vector<std::string> answers;
    for (const auto& event : driver.events()) answers.push_back(json::write(json::Value(event)));
    // The order counts: the font error comes first and the same batch is then still answered as
    // applied, so an error event does not by itself mean that the batch was given up.
    EXPECT_EQ(
        answers,
        (std::vector<std::string>{
            R"({"window":"main","generation":1,"node":0,"event":"error","value":{"batch":2,"message":"could not register font '/nonexistent/face.ttf': fontconfig could not load the file"}})",
            R"({"window":"main","generation":1,"node":0,"event":"applied","value":{"batch":2}})"}));
    // The design's gap of 6 times its scale of 2 gives 12, which shows that the metrics took
    // effect despite the font.
    EXPECT_EQ(style::metric("gap.row", 0), 12);
  });
}

// A control that echoes its "text", as text fields do; it makes no widgets.
const nodes::Kind kEchoingKind{.name = "text-field"};

TEST(BatchApply, ASetOlderThanWhatTheUserTypedKeepsTheTypedText) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops({kRoot}));
    auto& state = *driver.state();
    // The node is put together by hand, so that the sequence number can be set directly without a
    // widget or real typing. Linking it under the root is what lets the operations find it as node
    // 9.
    auto field = std::make_shared<nodes::Node>();
    field->window = &state;
    field->kind = &kEchoingKind;
    field->kind_name = "text-field";
    field->id = 9;
    field->props = json::Object{{"text", "typed"}};
    field->echo_sequence = 3;
    nodes::link_child(*state.root, field);
    // Calls apply_ops directly and returns its result: no value on success, otherwise the message.
    // The parsed document has to live until the call is over, since the operations are read from
    // inside it.
    auto set = [&](std::string_view op) {
      auto parsed = json::parse(op);
      return nodes::apply_ops(state, parsed->get_array(), 2);
    };
    // Sequence 2 is older than the field's 3, so the text is left out while the tone, which the
    // user cannot type over, is still taken. The operation counts as a success.
    EXPECT_EQ(set(R"([{"op":"set","node":9,"props":{"text":"old","tone":"muted"},"seq":2}])"),
              std::nullopt);
    EXPECT_EQ(json::write(json::Value(field->props)), R"({"text":"typed","tone":"muted"})");
    EXPECT_EQ(field->echo_sequence, 3u);
    // A set that brings the echoed property has to say which state of the typing it answers.
    // Without "seq" it is refused, even though the text might be the right one.
    EXPECT_EQ(set(R"([{"op":"set","node":9,"props":{"text":"old"}}])"), "echo set is missing seq");
    // A sequence equal to the field's own is recent enough: 3 against 3 replaces "typed" with
    // "new".
    EXPECT_EQ(set(R"([{"op":"set","node":9,"props":{"text":"new"},"seq":3}])"), std::nullopt);
    EXPECT_EQ(json::write(json::Value(field->props)), R"({"text":"new","tone":"muted"})");
    // No "seq" is needed here, as the set does not touch the echoed text.
    EXPECT_EQ(set(R"([{"op":"set","node":9,"props":{"tone":"faint"}}])"), std::nullopt);
  });
}

TEST(BatchApply, InsertedTextReplacesTheSelectionAndIsEchoed) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops({kRoot}));
    auto& state = *driver.state();
    auto entry = gtk::Ref<GtkWidget>::share(gtk_entry_new());
    gtk_editable_set_text(GTK_EDITABLE(entry.get()), "Hello world");
    // Selects the characters from 6 up to but not including 11, which is "world". Inserting
    // "there" over it gives "Hello there"; with no selection the old word would remain.
    gtk_editable_select_region(GTK_EDITABLE(entry.get()), 6, 11);
    auto field = std::make_shared<nodes::Node>();
    field->window = &state;
    field->kind = &kEchoingKind;
    field->kind_name = "text-field";
    field->id = 9;
    field->inner = entry;
    // The operation is meant for a mounted, enabled field. Setting this by hand stands for the
    // mounting that a created node goes through.
    field->mounted = true;
    field->echo_sequence = 1;
    nodes::link_child(*state.root, field);
    driver.clear_events();
    driver.apply(R"([{"op":"insert-text","node":9,"text":"there"}])");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry.get())), "Hello there");
    // The insertion is reported like typing: one change event with the whole new text and the next
    // sequence number, 2 after the 1 set above. The node's props, empty until now, take the same
    // text.
    auto changes = driver.events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(
        json::write(json::Value(changes[0])),
        R"({"window":"main","generation":1,"node":9,"event":"change","value":"Hello there","seq":2})");
    EXPECT_EQ(json::write(json::Value(field->props)), R"({"text":"Hello there"})");
    // The node is still mounted, so the refusal below comes from the disabled widget alone.
    gtk_widget_set_sensitive(entry.get(), false);
    EXPECT_EQ(driver.apply_failing(R"([{"op":"insert-text","node":9,"text":"x"}])"),
              "insert-text requires an enabled mounted text-field");
  });
}

// A shown window gets a batch that brings a control and asks for the focus on it: the control
// takes the focus once it is mounted, whether the batch creates it, shows it or inserts the row
// whose widgets the list makes at its next layout, and a list's row asked for by its key does too.
TEST(BatchApply, AFocusOnANodeTheSameBatchMountsTakesEffectOnceItIsMounted) {
  // The batch "before" is applied and shown first, then "batch" asks for the focus. "node" and
  // "key" name the live node that should end up with it; the key picks the row for nodes that a
  // list makes from its template.
  struct Case {
    std::string name, before, batch;
    int node;
    std::optional<std::string> key;
  };
  // A piece of JSON without braces, shared by the cases that need a text field; each puts its own
  // node number, parent and index in front and the closing brace behind.
  const std::string field = R"("kind":"text-field","props":{"label":"Name"})";
  const std::string list =
      R"({"op":"create","node":1,"parent":0,"index":0,"kind":"list","props":{},"template":[{"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"button","props":{"label":{"field":"name"}}}]}]})";
  const Case cases[] = {
      {"created", ops({kRoot, create(1, 0, "column", "{}")}),
       ops({R"({"op":"create","node":2,"parent":1,"index":0,)" + field + "}",
            R"({"op":"focus","node":2})"}),
       2, std::nullopt},
      {"shown",
       ops({kRoot, create(1, 0, "column", "{}"), create(2, 1, "when", R"({"shown":false})"),
            R"({"op":"create","node":3,"parent":2,"index":0,)" + field + "}"}),
       ops({R"({"op":"set","node":2,"props":{"shown":true}})", R"({"op":"focus","node":3})"}), 3,
       std::nullopt},
      {"inserted row", ops({kRoot, list}),
       ops({R"({"op":"insert","node":1,"index":0,"key":"a","row":{"name":"Ada"}})",
            R"({"op":"focus","node":3,"key":"a"})"}),
       3, "a"},
      {"row of a list made in the batch", ops({kRoot}),
       ops({list, R"({"op":"insert","node":1,"index":0,"key":"a","row":{"name":"Ada"}})",
            R"({"op":"focus","node":3,"key":"a"})"}),
       3, "a"},
      // The list itself asked for the keyboard on one of its rows, which its row widget takes.
      {"list row", ops({kRoot, list}),
       ops({R"({"op":"insert","node":1,"index":0,"key":"a","row":{"name":"Ada"}})",
            R"({"op":"insert","node":1,"index":1,"key":"b","row":{"name":"Bo"}})",
            R"({"op":"focus","node":1,"row":"b"})"}),
       2, "b"},
      {"opened popover",
       ops({kRoot, create(1, 0, "button", R"({"label":"More"})"),
            create(2, 0, "popover", R"({"anchor":1,"open":false})", 1),
            R"({"op":"create","node":3,"parent":2,"index":0,)" + field + "}"}),
       ops({R"({"op":"set","node":2,"props":{"open":true},"seq":1})",
            R"({"op":"focus","node":3})"}),
       3, std::nullopt},
  };
  run_application([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Each case gets a window of its own, so a focus left by one case cannot satisfy the next.
      WindowDriver driver;
      driver.apply(c.before);
      ASSERT_TRUE(driver.wait_shown());
      driver.apply(c.batch);
      // Looks the node up afresh at each try, because a row's node and widget may not exist until
      // the list has been laid out. The null checks cover that time. The focus may sit on the
      // widget itself, on one inside it, as with a GTK entry that hands it to its inner text
      // widget, or on the row widget around a list item.
      auto focused = [&] {
        auto* node = nodes::find_live_node(*driver.state(), c.node, c.key);
        auto* root =
            node != nullptr && node->inner ? gtk_widget_get_root(node->inner.get()) : nullptr;
        auto* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
        return node != nullptr && node->inner && focus != nullptr &&
               (focus == node->inner.get() || gtk_widget_is_ancestor(focus, node->inner.get()) ||
                focus == kinds::row_widget(*node));
      };
      // The wait is part of what is tested: the batch may be answered before the focus has moved.
      EXPECT_TRUE(driver.wait_for(focused));
    }
  });
}

// While a dialog is over the window, and as long as it takes to close, the window's content keeps
// the keyboard out. A focus asked for on a control under it (the button that opened it, as the
// dialog closes) is not refused: the control takes the focus once the dialog has gone.
TEST(BatchApply, AFocusUnderADialogTakesEffectOnceTheDialogHasGone) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops({kRoot, create(1, 0, "button", R"({"label":"Rename"})"),
                      create(2, 0, "dialog", R"({"title":"Rename the view","open":true})", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = nodes::find_live_node(*driver.state(), 1, std::nullopt)->inner.get();
    // Climbs from the button to the top of the window. In GTK a widget whose can-focus is off also
    // keeps the focus from everything inside it, so one such ancestor is enough.
    const auto shut = [button] {
      for (auto* at = button; at != nullptr; at = gtk_widget_get_parent(at)) {
        if (!gtk_widget_get_can_focus(at)) return true;
      }
      return false;
    };
    // The dialog has to have shut the content off before the focus is asked for; otherwise the
    // button could take it at once and the test would prove nothing.
    ASSERT_TRUE(driver.wait_for(shut));
    // Goes through apply and not apply_failing: the operation is accepted although the button
    // cannot take the focus yet, which the check below confirms.
    driver.apply(ops({R"({"op":"focus","node":1})"}));
    const auto focused = [&] { return gtk_root_get_focus(GTK_ROOT(driver.window())) == button; };
    EXPECT_FALSE(focused());
    driver.apply(ops({R"({"op":"set","node":2,"props":{"open":false}})"}));
    // The request made under the open dialog is not repeated, so the focus that arrives here is
    // the one remembered from then.
    EXPECT_TRUE(driver.wait_for(focused));
    EXPECT_FALSE(shut());
  });
}

TEST(BatchApply, TheRootReportsWhenTheWindowBecomesActive) {
  run_application([] {
    WindowDriver driver;
    // The root is written out here and not taken from kRoot, because it has to list "focus" among
    // its events.
    driver.apply(ops(
        {R"({"op":"create","node":0,"index":0,"kind":"window","props":{},"events":["focus"]})"}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("focus").empty(); }));
    EXPECT_EQ(json::write(*nodes::member(driver.events("focus").back(), "value")), "true");
    // Nothing of the node tree keeps a closed window alive.
    GtkCloseWindow(driver.id());
    // Checked while the driver is still in scope, so the window has to leave the register through
    // the close itself and not through the driver's clean-up.
    EXPECT_TRUE(registered_windows().empty());
  });
}

}  // namespace
}  // namespace ravu::native::testing
