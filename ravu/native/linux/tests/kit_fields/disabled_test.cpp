/*
 * Runs the same disabled-then-enabled check over a table of field kinds. Each row gives a kind,
 * its props and an act that the kind accepts when enabled, and each gets a fresh driver, so no
 * events carry over between rows.
 */
#include <format>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// props must be a JSON object with at least one member, because the test puts a member and a comma
// in front of the first one.
struct DisabledCase {
  std::string_view kind;
  std::string_view props;
  std::string_view action;
  json::Object args;
};

// Every field kind refuses acts and emits nothing while disabled, and takes acts again once
// enabled.
TEST(Fields, ADisabledFieldIsInsensitiveRefusesActsAndEmitsNothing) {
  const DisabledCase cases[] = {
      {"search-field", R"({"text":""})", "type", json::Object{{"text", "x"}}},
      {"combobox", R"({"label":"Folder","text":""})", "type", json::Object{{"text", "x"}}},
      {"token-field", R"({"text":"","names":[]})", "type", json::Object{{"text", "x"}}},
      {"date-field", R"({"value":"2024-05-12","label":"Due"})", "select",
       json::Object{{"values", json::Array{"2024-05-13"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    run_application([&c] {
      WindowDriver driver;
      auto props = std::string(c.props);
      // Position 1 is just after the opening brace, so {"text":""} becomes
      // {"enabled":false,"text":""}.
      props.insert(1, R"("enabled":false,)");
      driver.apply(ops_of({kRootOp, create_op(1, 0, c.kind, props,
                                              R"("id":"field","events":["change","select"])")}));
      ASSERT_TRUE(driver.wait_shown());
      auto* node = driver.find("field");
      ASSERT_NE(node, nullptr);
      EXPECT_FALSE(gtk_widget_is_sensitive(node->outer.get()));
      EXPECT_EQ(driver.act("field", c.action, c.args), "ref 'field' is disabled");
      // An insensitive widget can still emit signals, for example when code changes its text.
      // Sending "changed" by hand shows that the field's own handler stays quiet too.
      if (GTK_IS_EDITABLE(node->inner.get())) g_signal_emit_by_name(node->inner.get(), "changed");
      EXPECT_TRUE(driver.events("change").empty());
      EXPECT_TRUE(driver.events("select").empty());

      driver.apply(R"([{"op":"set","node":1,"props":{"enabled":true}}])");
      EXPECT_TRUE(gtk_widget_is_sensitive(node->outer.get()));
      // The same act that was refused now passes, so the refusal came from the disabled state and
      // not from bad arguments.
      EXPECT_EQ(driver.act("field", c.action, c.args), std::nullopt);
    });
  }
}

}  // namespace
}  // namespace ravu::native::testing
