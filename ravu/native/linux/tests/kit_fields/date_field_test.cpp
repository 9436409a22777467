#include <format>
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
  EXPECT_TRUE(kinds::parse_date("2000-02-29"));
  for (const auto* invalid : {"2023-02-29", "1900-02-29", "2024-13-01", "2024-2-29", "0000-01-01",
                              "2024-04-31", "2024/01/01", "2024-01-0x", ""}) {
    EXPECT_FALSE(kinds::parse_date(invalid)) << invalid;
  }
}

// The button shows the day in words, with its year only when it is not this year's; the
// locale's all-digit form read as two different days.
TEST(DateField, TheDayShowsInWordsWithItsYearWhenNotThisYears) {
  run_application([] {
    GDateTime* now = g_date_time_new_now_local();
    const auto this_year = std::format("{:04}-03-07", g_date_time_get_year(now));
    GDateTime* day = g_date_time_new_local(g_date_time_get_year(now), 3, 7, 0, 0, 0);
    gchar* weekday = g_date_time_format(day, "%a");
    const std::string expected = std::format("{}, Mar 7", weekday);
    g_free(weekday);
    g_date_time_unref(day);
    g_date_time_unref(now);
    WindowDriver driver;
    driver.apply(ops_of({kRootOp,
                         create_op(1, 0, "date-field", R"({"value":"2024-05-12","label":"Until"})",
                                   R"("id":"then")"),
                         create_op(2, 0, "date-field",
                                   std::format(R"({{"value":"{}","label":"Until"}})", this_year),
                                   R"("id":"now")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    const auto shown = [&](std::string_view id) {
      return std::string(gtk_menu_button_get_label(GTK_MENU_BUTTON(driver.find(id)->inner.get())));
    };
    EXPECT_EQ(shown("then"), "Sun, May 12, 2024");
    EXPECT_EQ(shown("now"), expected);
  });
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
    EXPECT_EQ(driver.act("due", "select", json::Object{{"values", json::Array{"2024-05-10"}}}),
              std::nullopt);
    auto changes = driver.events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(changes[0], "value")), R"("2024-05-10")");
    EXPECT_EQ(driver.read("due").value, "2024-05-10");
    driver.apply(R"([{"op":"set","node":1,"seq":1,"props":{"value":"2024-06-01"}}])");
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

}  // namespace
}  // namespace ravu::native::testing
