#include <format>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/tokens.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

std::vector<std::string> changes(const WindowDriver& driver) {
  std::vector<std::string> out;
  for (const auto& event : driver.events("change")) {
    out.emplace_back(nodes::member(event, "value")->get_string());
  }
  return out;
}

// The texts of the field's badges, in order, as their remove buttons name them.
std::vector<std::string> badges_of(nodes::Node& node) {
  std::vector<std::string> out;
  std::string name, label, role;
  for (int i = 0; node.kind->agent_entry(node, i, name, label, role) != nullptr; ++i) {
    out.push_back(label.substr(std::string_view("Remove ").size()));
  }
  return out;
}

TEST(TokenField, PiecesAreTrimmedAndEmptyOnesDropped) {
  EXPECT_EQ(kinds::split_tokens(" a ,, b,\t, c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(kinds::split_tokens(" , ").empty());
  EXPECT_EQ(kinds::join_tokens({"a", "b"}), "a, b");
}

TEST(TokenField, TypedCommasMakeBadgesAndTheHalfTypedTokenIsReported) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "token-field",
                                            R"({"text":"","names":[{"key":"k1","label":"Ann"}]})",
                                            R"("id":"to")")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("to")->inner.get());
    clear_log();
    ASSERT_TRUE(driver.press_keys("a comma b comma c"));
    ASSERT_TRUE(driver.wait_for([&] { return changes(driver).size() >= 3; }));
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    // The input is emptied after the comma's own edit, which the toolkit's undo history allows.
    EXPECT_FALSE(logged_contains("irreversible action"));
    auto sent = changes(driver);
    EXPECT_EQ(sent.back(), "a, b, c");
    EXPECT_EQ(std::ranges::count(sent, "a, b"), 1);
    std::string name, label, role;
    auto* node = driver.find("to");
    EXPECT_NE(node->kind->agent_entry(*node, 1, name, label, role), nullptr);
    EXPECT_EQ(label, "Remove b");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(node->inner.get())), "c");

    // An update with the same value leaves the half-typed input alone.
    driver.apply(R"([{"op":"set","node":1,"seq":99,"props":{"text":"a, b, c"}}])");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(node->inner.get())), "c");

    driver.clear_events();
    driver.apply(R"([{"op":"set","node":1,"seq":99,"props":{"text":"k1, b"}}])");
    EXPECT_EQ(node->kind->agent_entry(*node, 0, name, label, role) != nullptr, true);
    EXPECT_EQ(label, "Remove Ann");
    // The badge shown by its name says what stands behind it.
    auto* named = gtk_widget_get_parent(node->kind->agent_entry(*node, 0, name, label, role));
    const auto* tip = static_cast<const char*>(g_object_get_data(G_OBJECT(named), "ravu-tooltip"));
    EXPECT_STREQ(tip, "Ann\nk1");
    EXPECT_EQ(driver.act("to", "key", json::Object{{"key", "Enter"}}),
              "to does not know the act key");
    EXPECT_EQ(driver.act("to", "key", json::Object{{"key", "Backspace"}}), std::nullopt);
    EXPECT_EQ(changes(driver), std::vector<std::string>{"k1"});
  });
}

// Text that comes into the input in one go after a comma, before the comma's badge is made (keys
// let go together), stays in the input behind the badges made up to its last comma; a pasted list
// becomes badges whole.
TEST(TokenField, TextTypedRightAfterACommaStaysInTheInput) {
  struct Case {
    std::vector<const char*> edits;
    std::vector<std::string> badges;
    const char* left;
  };
  for (const auto& [edits, badges, left] :
       {Case{{"a,", "b"}, {"a"}, "b"}, Case{{"a,", "b,", "c"}, {"a", "b"}, "c"},
        Case{{"a, b"}, {"a", "b"}, ""}}) {
    SCOPED_TRACE(badges.size());
    run_application([&] {
      WindowDriver driver;
      driver.apply(
          ops_of({kRootOp, create_op(1, 0, "token-field", R"({"text":""})", R"("id":"to")")}));
      ASSERT_TRUE(driver.wait_shown());
      auto* node = driver.find("to");
      auto* input = GTK_EDITABLE(node->inner.get());
      for (const auto* edit : edits) {
        int at = -1;
        gtk_editable_insert_text(input, edit, -1, &at);
      }
      driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
      EXPECT_EQ(badges_of(*node), badges);
      EXPECT_STREQ(gtk_editable_get_text(input), left);
    });
  }
}

// The runtime's answer to the latest key rewrites the list (a semicolon read as a comma, a name
// with its address in angle brackets read as the address) while a piece is being typed: the
// pieces before it become badges, and the piece stays in the input with the keys typed after
// it, however late the answer comes. Only a piece the runtime reads as something else becomes a
// badge.
TEST(TokenField, AListTheRuntimeRewritesKeepsThePieceBeingTypedInTheInput) {
  struct Case {
    const char* badge;  // made before the typing, when not empty
    const char* typed;
    const char* answer;
    std::vector<std::string> badges;
    const char* left;
  };
  for (const auto& [badge, typed, answer, badges, left] :
       {Case{"", "bob@example.org; c", "bob@example.org, c", {"bob@example.org"}, "c"},
        Case{"", "bob@example.org;", "bob@example.org", {"bob@example.org"}, ""},
        Case{"Ann <ann@example.org>", "b ", "ann@example.org, b", {"ann@example.org"}, "b "},
        Case{"", "Ann <ann@example.org>", "ann@example.org", {"ann@example.org"}, ""}}) {
    SCOPED_TRACE(typed);
    run_application([&] {
      WindowDriver driver;
      driver.apply(
          ops_of({kRootOp, create_op(1, 0, "token-field", std::format(R"({{"text":"{}"}})", badge),
                                     R"("id":"to")")}));
      ASSERT_TRUE(driver.wait_shown());
      auto* node = driver.find("to");
      auto* input = GTK_EDITABLE(node->inner.get());
      gtk_widget_grab_focus(node->inner.get());
      // Typed where the caret is, at the end, as keys are.
      int at = gtk_editable_get_position(input);
      gtk_editable_insert_text(input, typed, -1, &at);
      gtk_editable_set_position(input, at);
      driver.apply(std::format(R"([{{"op":"set","node":1,"seq":{},"props":{{"text":"{}"}}}}])",
                               node->echo_sequence, answer));
      EXPECT_EQ(badges_of(*node), badges);
      EXPECT_STREQ(gtk_editable_get_text(input), left);
      // The keys after it go on in the same piece.
      driver.clear_events();
      at = gtk_editable_get_position(input);
      gtk_editable_insert_text(input, "x", -1, &at);
      ASSERT_TRUE(driver.wait_for([&] { return !changes(driver).empty(); }));
      auto after = badges;
      after.push_back(std::string(left) + "x");
      EXPECT_EQ(changes(driver).back(), kinds::join_tokens(after));
    });
  }
}

// A list pasted with Ctrl+V, which the runtime reads apart where the field sees no comma (whole
// addresses parted by spaces), becomes badges whole, as a list pasted with commas does: nothing
// of it is being typed.
TEST(TokenField, APastedListTheRuntimeReadsApartBecomesBadgesWhole) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "token-field", R"({"text":""})", R"("id":"to")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("to");
    gtk_widget_grab_focus(node->inner.get());
    gdk_clipboard_set_text(gtk_widget_get_clipboard(node->inner.get()), "ada@a.test bo@b.test");
    ASSERT_TRUE(driver.press_keys("ctrl+v"));
    ASSERT_TRUE(driver.wait_for([&] { return !changes(driver).empty(); }));
    EXPECT_EQ(changes(driver).back(), "ada@a.test bo@b.test");
    driver.apply(std::format(
        R"([{{"op":"set","node":1,"seq":{},"props":{{"text":"ada@a.test, bo@b.test"}}}}])",
        node->echo_sequence));
    EXPECT_EQ(badges_of(*node), (std::vector<std::string>{"ada@a.test", "bo@b.test"}));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(node->inner.get())), "");
  });
}

// A badge never asks for more room than the window has: one longer than the line is cut with an
// ellipsis, refused or not, and says its whole text in its tooltip and to a screen reader, while
// short badges beside it stay whole.
TEST(TokenField, ALongBadgeIsCutToTheLineAndSaysItsWholeText) {
  const std::string long_text(160, 'x');
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    run_application([&] {
      WindowDriver driver(480, 200);
      const auto faults =
          refused ? std::format(R"(,"faults":[{{"key":"{}","label":"An address needs an @"}}])",
                                long_text)
                  : std::string();
      driver.apply(
          ops_of({kRootOp, create_op(1, 0, "token-field",
                                     std::format(R"({{"text":"bo@bell.test, {}, al@ash.test"{}}})",
                                                 long_text, faults),
                                     R"("id":"to")")}));
      ASSERT_TRUE(driver.wait_shown());
      driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
      int least = 0;
      gtk_widget_measure(GTK_WIDGET(driver.window()), GTK_ORIENTATION_HORIZONTAL, -1, &least,
                         nullptr, nullptr, nullptr);
      EXPECT_LE(least, 480);
      EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(driver.window())), 480);
      auto* node = driver.find("to");
      std::vector<GtkLabel*> labels;
      std::string name, label, role;
      for (int i = 0; auto* remove = node->kind->agent_entry(*node, i, name, label, role); ++i) {
        labels.push_back(GTK_LABEL(gtk_widget_get_first_child(gtk_widget_get_parent(remove))));
      }
      ASSERT_EQ(labels.size(), 3U);
      const auto cut = [](GtkLabel* shown) {
        return pango_layout_is_ellipsized(gtk_label_get_layout(shown));
      };
      EXPECT_FALSE(cut(labels[0]));
      EXPECT_TRUE(cut(labels[1]));
      EXPECT_FALSE(cut(labels[2]));
      auto* badge = gtk_widget_get_parent(GTK_WIDGET(labels[1]));
      EXPECT_LE(gtk_widget_get_width(badge), 480);
      const auto* tip =
          static_cast<const char*>(g_object_get_data(G_OBJECT(badge), "ravu-tooltip"));
      ASSERT_TRUE(tip != nullptr && gtk_widget_get_has_tooltip(badge));
      EXPECT_TRUE(std::string_view(tip).starts_with(long_text)) << tip;
      EXPECT_EQ(std::string_view(tip).contains("An address needs an @"), refused) << tip;
      g_autofree char* unnamed = gtk_test_accessible_check_property(
          GTK_ACCESSIBLE(labels[1]), GTK_ACCESSIBLE_PROPERTY_LABEL, long_text.c_str());
      EXPECT_EQ(unnamed, nullptr) << unnamed;
    });
  }
}

TEST(TokenField, TearingTheFieldDownWithFocusInsideEmitsNothing) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "token-field", R"({"text":"a"})", R"("id":"to")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* input = driver.find("to")->inner.get();
    gtk_widget_grab_focus(input);
    gtk_editable_set_text(GTK_EDITABLE(input), "half");
    driver.clear_events();
    auto* node = driver.find("to");
    node->kind->destroy(*node);
    gtk_window_set_focus(driver.window(), nullptr);
    driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(driver.events("change").empty());
  });
}

}  // namespace
}  // namespace ravu::native::testing
