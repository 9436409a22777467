/*
 * Checks the date parser by itself and then the date field that takes its days as text. The parser
 * test needs no window. The field test creates one with a least allowed day, sends select acts on
 * both sides of that limit and then sets a value through props, counting change events to tell
 * accepted days from refused or silent ones.
 */
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/date_text.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(DateField, OnlyRealDaysInTheTenCharacterFormParse) {
  auto leap = kinds::parse_date("2024-02-29");
  ASSERT_TRUE(leap);
  EXPECT_EQ(leap->year, 2024);
  EXPECT_EQ(leap->month, 2);
  EXPECT_EQ(leap->day, 29);
  // 2000 is a leap year because 400 divides it; 1900, in the list below, is not, since 100 divides
  // it and 400 does not.
  EXPECT_TRUE(kinds::parse_date("2000-02-29"));
  // Each entry breaks one rule: 2024-2-29 is a character short, 2024-04-31 is a day April lacks,
  // 0000 is no accepted year, and 2024-01-0x has the right length but a letter for a digit.
  for (const auto* invalid : {"2023-02-29", "1900-02-29", "2024-13-01", "2024-2-29", "0000-01-01",
                              "2024-04-31", "2024/01/01", "2024-01-0x", ""}) {
    EXPECT_FALSE(kinds::parse_date(invalid)) << invalid;
  }
}

TEST(DateField, ADayBeforeMinIsRefusedAndAnAllowedOneIsEchoed) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "date-field",
                                            R"({"value":"2024-05-12","min":"2024-05-10",
                                                "presentation":"line","label":"Due"})",
                                            R"("id":"due")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("due");
    EXPECT_TRUE(gtk_widget_has_css_class(node->outer.get(), "ravu-line"));
    EXPECT_TRUE(gtk_widget_has_css_class(node->outer.get(), "ravu-line-caret"));
    EXPECT_EQ(driver.act("due", "select", json::Object{{"values", json::Array{"2024-05-09"}}}),
              "select value '2024-05-09' is before min '2024-05-10'");
    EXPECT_EQ(driver.act("due", "select", json::Object{{"values", json::Array{"2024-5-9"}}}),
              "select takes one YYYY-MM-DD value");
    EXPECT_TRUE(driver.events("change").empty());
    // The limit itself is allowed: 2024-05-10 passes where 2024-05-09 was refused.
    EXPECT_EQ(driver.act("due", "select", json::Object{{"values", json::Array{"2024-05-10"}}}),
              std::nullopt);
    auto changes = driver.events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(changes[0], "value")), R"("2024-05-10")");
    EXPECT_EQ(driver.read("due").value, "2024-05-10");
    driver.apply(R"([{"op":"set","node":1,"seq":1,"props":{"value":"2024-06-01"}}])");
    // The value set through props is not echoed, so the count stays at the one accepted select.
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

}  // namespace
}  // namespace ravu::native::testing
