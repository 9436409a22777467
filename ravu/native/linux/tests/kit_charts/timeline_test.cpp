#include "ravu/native/linux/kinds/timeline.hpp"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/kit_charts/fills.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// A thread's life: sent, read and a reply due; the first two can be pressed.
constexpr const char* kMarks =
    R"({"label":"Thread","summary":"Sent, read, reply due","marks":[{"key":"sent","at":0.1,"name":"Sent","pressable":true,"tip":"Sent at 9:00"},{"key":"read","at":0.5,"name":"Read","pressable":true},{"key":"due","at":0.9,"tip":"Reply due"}],"labels":[{"key":"mon","text":"Mon","at":0,"tick":true}]})";

GtkWidget* open(WindowDriver& driver, std::string_view props) {
  driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                       create_op(2, 1, "timeline", props, R"("id":"life","events":["press"])")}));
  EXPECT_TRUE(driver.wait_shown());
  return driver.find("life")->inner.get();
}

TEST(TimelineKind, TonesWithoutADesignTakeTheThemesColours) {
  run_application([] {
    WindowDriver driver;
    auto* widget = open(
        driver,
        R"({"marks":[{"key":"done","at":0.3,"tone":"success.text","name":"Merged","name-tone":"danger","note":"late","note-tone":"accent"}]})");
    auto& node = *driver.find("life");
    auto fills = drawn_fills(widget);
    auto success = kinds::theme_color(widget, "success_color");
    auto error = kinds::theme_color(widget, "error_color");
    auto accent = kinds::theme_color(widget, "accent_color");
    ASSERT_TRUE(success && error && accent);
    // The dot of a role, and names and notes of a tone, in the theme's colour for it.
    EXPECT_TRUE(has_colour(fills, *success));
    auto danger = kinds::tone_color(node, "danger");
    auto accented = kinds::tone_color(node, "accent");
    EXPECT_TRUE(gdk_rgba_equal(&danger, &*error));
    EXPECT_TRUE(gdk_rgba_equal(&accented, &*accent));
    // An unknown tone is the text colour of "fg.default".
    auto plain = kinds::tone_color(node, "sparkly");
    auto fallback = kinds::text_color(node, "fg.default");
    EXPECT_TRUE(gdk_rgba_equal(&plain, &fallback));
  });
}

TEST(TimelineKind, TheFirstUpdateSwapsAtOnceAndNewDataAnimatesByKey) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    EXPECT_EQ(gtk_widget_get_height(widget), 160);
    EXPECT_EQ(driver.read("life").value, "Sent, read, reply due");
    // The same props again restart nothing.
    driver.apply(ops_of({set_op(2, kMarks)}));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"read","at":0.7,"pressable":true}]})")}));
    EXPECT_TRUE(kinds::timeline_transitioning(widget));
    ASSERT_TRUE(driver.wait_for([&] { return !kinds::timeline_transitioning(widget); }));
    ASSERT_EQ(kinds::timeline_current(widget)->marks.size(), 1U);
    EXPECT_DOUBLE_EQ(kinds::timeline_current(widget)->marks[0].at, 0.7);
  });
}

TEST(TimelineKind, OnlyAPulseChangeStartsThePulseWithoutATransition) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, R"({"marks":[{"key":"a","at":0.5}]})");
    EXPECT_FALSE(kinds::timeline_pulsing(widget));
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"a","at":0.5,"pulse":true}]})")}));
    EXPECT_TRUE(kinds::timeline_pulsing(widget));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    auto* settings = gtk_widget_get_settings(widget);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"a","at":0.2,"pulse":true}]})")}));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    pump(50ms);
    EXPECT_FALSE(kinds::timeline_pulsing(widget));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  });
}

TEST(TimelineKind, HoverFindsTippedMarksAndADataChangeClearsIt) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    double width = gtk_widget_get_width(widget);
    double axis_y = std::floor(0.6 * gtk_widget_get_height(widget));
    double due = 24 + 0.9 * (width - 48);
    kinds::timeline_point(widget, due + 3, axis_y);
    EXPECT_EQ(kinds::timeline_hovered(widget), 2);
    kinds::timeline_point(widget, due, axis_y + 30);
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
    kinds::timeline_point(widget, due, axis_y);
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"due","at":0.8,"tip":"Reply due"}]})")}));
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
    // While the transition runs nothing is hit.
    kinds::timeline_point(widget, 24 + 0.8 * (width - 48), axis_y);
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
  });
}

TEST(TimelineKind, TheKeyboardWalksPressableMarksAndPressesThem) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    gtk_widget_grab_focus(widget);
    EXPECT_EQ(kinds::timeline_focused(widget), 0);
    ASSERT_TRUE(driver.press_keys("Right"));
    ASSERT_TRUE(driver.wait_for([&] { return kinds::timeline_focused(widget) == 1; }));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
    EXPECT_EQ(driver.events("press")[0].at("value").as_string(), "read");
    // The focused mark keeps the focus by its key when it moves to another index.
    driver.apply(ops_of({set_op(
        2,
        R"({"marks":[{"key":"new","at":0.05},{"key":"sent","at":0.1,"pressable":true},{"key":"read","at":0.5,"pressable":true}]})")}));
    EXPECT_EQ(kinds::timeline_focused(widget), 2);
    // When it goes while focused, the first pressable mark takes the focus.
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"sent","at":0.1,"pressable":true}]})")}));
    EXPECT_EQ(kinds::timeline_focused(widget), 0);
    // Without pressable marks the timeline gives the focus up.
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"due","at":0.9}]})")}));
    EXPECT_FALSE(gtk_widget_get_focusable(widget));
    EXPECT_FALSE(gtk_widget_has_focus(widget));
  });
}

TEST(TimelineKind, SelectPressesAPressableMarkAndNamesWhatItCannot) {
  run_application([] {
    WindowDriver driver(480, 320);
    open(driver, kMarks);
    json::Object sent, due, bad;
    sent["values"] = json::Array{"sent"};
    due["values"] = json::Array{"due"};
    bad["values"] = json::Array{"sent", "read"};
    EXPECT_EQ(driver.act("life", "select", sent), std::nullopt);
    ASSERT_EQ(driver.events("press").size(), 1U);
    EXPECT_EQ(driver.events("press")[0].at("value").as_string(), "sent");
    EXPECT_EQ(driver.act("life", "select", due), "mark 'due' is not pressable");
    EXPECT_EQ(driver.act("life", "select", bad), "no mark ''");
  });
}

// A mark's picture is read while the timeline draws: a path that names a pipe must not hold the
// window until someone writes to it. A writer opens the pipe after a long while, so that a drawing
// that waits for it is still seen to have waited, and is told to stand down when it did not.
// A picture mark is read off the window's thread, then drawn from a render at its own size, so
// that a pulsing picture is not rendered again for every frame.
TEST(TimelineKind, APictureIsDrawnFromARenderAtItsOwnSize) {
  platform::TempDir folder;
  auto path = (folder.path() / "sent.svg").string();
  {
    std::ofstream file(path);
    file
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="28" fill="#d8703b"/></svg>)";
  }
  run_application([&] {
    kinds::forget_kept_pictures();
    WindowDriver driver(480, 320);
    auto* widget = open(
        driver,
        std::format(
            R"({{"marks":[{{"key":"a","at":0.5,"picture":{},"width":48,"height":48,"pulse":true}}]}})",
            nodes::quoted_json(path)));
    ASSERT_TRUE(driver.wait_for([&] {
      auto widths = drawn_by(widget).texture_widths;
      return std::ranges::find(widths, 48) != widths.end();
    }));
    // It went through the cache that image frames share.
    EXPECT_EQ(kinds::kept_pictures().count, 1u);
  });
}

TEST(TimelineKind, APictureThatIsAPipeDrawsNothingAndDoesNotHoldTheWindow) {
  platform::TempDir folder;
  auto pipe = (folder.path() / "picture.svg").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::atomic<bool> released = false;
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    done.wait_for(lock, 20s, [&] { return finished; });
    released = true;
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  run_application([&] {
    WindowDriver driver(480, 320);
    open(driver,
         std::format(R"({{"marks":[{{"key":"a","at":0.5,"picture":{},"width":24,"height":24}}]}})",
                     nodes::quoted_json(pipe)));
    EXPECT_TRUE(driver.screenshot((folder.path() / "shown.png").string()));
    EXPECT_FALSE(released);
  });
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  writer.join();
}

}  // namespace
}  // namespace ravu::native::testing
