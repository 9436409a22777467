#include "ravu/native/linux/kinds/text.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

TEST(TextKind, ElapsedTimeReadsInSecondsMinutesOrHours) {
  struct Case {
    std::int64_t micros;
    const char* text;
  };
  const Case cases[] = {{-5 * kSecond, "0s"},        {59'900'000, "59s"},
                        {60 * kSecond, "1m 00s"},    {65 * kSecond, "1m 05s"},
                        {3599 * kSecond, "59m 59s"}, {3600 * kSecond, "1h 00m"},
                        {7620 * kSecond, "2h 07m"}};
  for (auto c : cases) EXPECT_EQ(kinds::elapsed_text(c.micros), c.text) << c.micros;
  EXPECT_EQ(kinds::fill_elapsed("{elapsed} of {elapsed}", 42 * kSecond), "42s of 42s");
  EXPECT_EQ(kinds::next_elapsed_tick(2'250'000), 751u);
  EXPECT_EQ(kinds::next_elapsed_tick(-250'000), 251u);
}

TEST(TextKind, TheFirstMatchingTermWinsAndTheScanGoesOnAfterIt) {
  auto ranges = kinds::highlight_ranges("ABCD abx", {"ab", "abc"});
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].start, 0u);
  EXPECT_EQ(ranges[0].end, 2u);
  EXPECT_EQ(ranges[1].start, 5u);
  EXPECT_EQ(ranges[1].end, 7u);
  auto accented = kinds::highlight_ranges("Éclair", {"éc"});
  ASSERT_EQ(accented.size(), 1u);
  EXPECT_EQ(accented[0].end, 3u);
}

TEST(TextKind, AnEmptyTextHidesTheNodeAndAFixedWidthMakesItTruncate) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", R"({"width":"sidebar"})"),
                         create_op(2, 1, "text", R"({"text":""})", R"("id":"status")"),
                         create_op(3, 0, "text", R"({"text":"free"})", R"("id":"free")", 1)}));
    auto* status = driver.find("status");
    EXPECT_FALSE(gtk_widget_get_visible(status->outer.get()));
    EXPECT_TRUE(gtk_widget_has_css_class(status->outer.get(), "ravu-truncate"));
    driver.apply(R"([{"op":"set","node":2,"props":{"text":"Sending"}}])");
    EXPECT_TRUE(gtk_widget_get_visible(status->outer.get()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status->inner.get())), "Sending");
    auto* free = driver.find("free");
    EXPECT_FALSE(gtk_widget_has_css_class(free->outer.get(), "ravu-truncate"));
    EXPECT_TRUE(gtk_label_get_wrap(GTK_LABEL(free->inner.get())));
  });
}

// The keyboard comes to a selectable text to read from it, selecting nothing, and what was
// selected there is let go once the keyboard moves on: no greyed selection is left behind.
TEST(TextKind, TabIntoASelectableTextSelectsNothingAndLeavingItLetsGoOfASelection) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "button", R"({"label":"Before"})", R"("id":"before")"),
                create_op(3, 1, "text", R"({"text":"Both signatures are in.","selectable":true})",
                          R"("id":"body")", 1),
                create_op(4, 1, "button", R"({"label":"After"})", R"("id":"after")", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* body = driver.find("body")->inner.get();
    auto* after = driver.find("after")->inner.get();
    gtk_widget_grab_focus(driver.find("before")->inner.get());
    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(body); }));
    // What the window shows once the key is done, drawn.
    pump(std::chrono::milliseconds(50));
    int start = 0, end = 0;
    EXPECT_FALSE(gtk_label_get_selection_bounds(GTK_LABEL(body), &start, &end))
        << start << ".." << end;
    // The desktop's choice for every other label stays as it was.
    gboolean select_on_focus = false;
    g_object_get(gtk_widget_get_settings(body), "gtk-label-select-on-focus", &select_on_focus,
                 nullptr);
    EXPECT_TRUE(select_on_focus);
    gtk_label_select_region(GTK_LABEL(body), 0, 4);
    ASSERT_TRUE(gtk_label_get_selection_bounds(GTK_LABEL(body), &start, &end));
    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(after); }));
    EXPECT_FALSE(gtk_label_get_selection_bounds(GTK_LABEL(body), &start, &end))
        << start << ".." << end;
  });
}

// A long body asks for a few words' width at least, not its widest character's, yet no more than
// a narrow column has; once it is short again, it asks for its widest character again.
TEST(TextKind, ALongWrappingTextAsksForAFewWordsOfWidthAndAShortOneForACharacter) {
  run_application([] {
    WindowDriver driver;
    std::string words;
    while (words.size() < 5000) words += "body text ";
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text", std::format(R"({{"text":"{}"}})", words),
                                            R"("id":"body")")}));
    auto* label = driver.find("body")->inner.get();
    const auto least = [&] {
      int minimum = 0;
      gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr,
                         nullptr);
      return minimum;
    };
    const auto tall = [&](int width) {
      int minimum = 0;
      gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, width, &minimum, nullptr, nullptr,
                         nullptr);
      return minimum;
    };
    EXPECT_GT(least(), 40);
    EXPECT_LT(least(), 240);
    EXPECT_GT(tall(240), 4 * tall(2400));
    driver.apply(R"([{"op":"set","node":1,"props":{"text":"a b"}}])");
    EXPECT_LT(least(), 20);
  });
}

TEST(TextKind, ACountingTextShowsTheElapsedTimeAndKeepsCounting) {
  run_application([] {
    WindowDriver driver;
    auto start = g_date_time_new_now_utc();
    auto* earlier = g_date_time_add_seconds(start, -65);
    auto* iso = g_date_time_format_iso8601(earlier);
    driver.apply(ops_of(
        {kRootOp,
         create_op(1, 0, "text",
                   std::format(R"({{"text":"Sent {{elapsed}} ago","elapsed-from":"{}"}})", iso),
                   R"("id":"sent")")}));
    g_free(iso);
    g_date_time_unref(earlier);
    g_date_time_unref(start);
    ASSERT_TRUE(driver.wait_shown());
    auto* label = GTK_LABEL(driver.find("sent")->inner.get());
    EXPECT_EQ(std::string(gtk_label_get_text(label)), "Sent 1m 05s ago");
    EXPECT_TRUE(
        driver.wait_for([&] { return std::string(gtk_label_get_text(label)) == "Sent 1m 06s ago"; },
                        std::chrono::milliseconds(2500)));
  });
}

}  // namespace
}  // namespace ravu::native::testing
