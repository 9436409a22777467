#include "ravu/native/linux/kinds/text.hpp"

#include <format>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

// An object on the accessibility bus: the connection that serves it and its path there.
struct BusObject {
  std::string name, path;
};

// What a screen reader does on the accessibility bus: it finds the program's objects from the
// registry down and asks them questions without waiting on the program, which answers from its
// main loop while the test turns it. The answers come in on a loop of the reader's own.
class ScreenReader {
 public:
  ScreenReader() {
    auto session = gtk::Ref<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, gtk::out(error_)));
    if (!session) return;
    gtk::Variant address(g_dbus_connection_call_sync(
        session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, gtk::out(error_)));
    if (!address) return;
    const char* text = nullptr;
    g_variant_get(address.get(), "(&s)", &text);
    bus_ = gtk::Ref<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        text,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, gtk::out(error_)));
  }

  bool connected() const { return bool(bus_); }
  std::string why() const { return gtk::message_of(error_); }

  // Asks the question and turns the program's loop until the answer is in; null for an error.
  // The program has taken the question before the loop first turns: an object's connection
  // answers a ping itself, off the main loop, and after every message sent to it before.
  gtk::Variant ask(const BusObject& to, const char* interface, const char* method,
                   GVariant* arguments = nullptr) {
    std::optional<gtk::Variant> got;
    g_main_context_push_thread_default(replies_.get());
    g_dbus_connection_call(
        bus_.get(), to.name.c_str(), to.path.c_str(), interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* connection, GAsyncResult* result, gpointer data) {
          static_cast<std::optional<gtk::Variant>*>(data)->emplace(
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, nullptr));
        },
        &got);
    g_main_context_pop_thread_default(replies_.get());
    gtk::Variant pong(g_dbus_connection_call_sync(
        bus_.get(), to.name.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, gtk::out(error_)));
    // Without the ping's answer the question may still be on its way; the loop turns anyway.
    while (!got) {
      g_main_context_iteration(nullptr, false);
      g_main_context_iteration(replies_.get(), false);
    }
    return std::move(*got);
  }

  // The first object below the registry with that role and name, looked for until it shows.
  std::optional<BusObject> find(std::string_view role, std::string_view name) {
    std::optional<BusObject> found;
    wait_until([&] {
      found = below({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}, role, name);
      return found.has_value();
    });
    return found;
  }

 private:
  std::optional<BusObject> below(const BusObject& at, std::string_view role,
                                 std::string_view name) {
    auto children = ask(at, "org.a11y.atspi.Accessible", "GetChildren");
    if (!children) return std::nullopt;
    GVariantIter* each = nullptr;
    g_variant_get(children.get(), "(a(so))", &each);
    const char* bus_name = nullptr;
    const char* path = nullptr;
    std::optional<BusObject> found;
    while (!found && g_variant_iter_next(each, "(&s&o)", &bus_name, &path)) {
      BusObject child{bus_name, path};
      found = is(child, role, name) ? child : below(child, role, name);
    }
    g_variant_iter_free(each);
    return found;
  }

  bool is(const BusObject& object, std::string_view role, std::string_view name) {
    auto role_name = ask(object, "org.a11y.atspi.Accessible", "GetRoleName");
    const char* text = nullptr;
    if (!role_name) return false;
    g_variant_get(role_name.get(), "(&s)", &text);
    if (text != role) return false;
    auto said = ask(object, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"));
    if (!said) return false;
    gtk::Variant boxed(g_variant_get_child_value(said.get(), 0));
    gtk::Variant value(g_variant_get_variant(boxed.get()));
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) &&
           g_variant_get_string(value.get(), nullptr) == name;
  }

  std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> replies_{g_main_context_new(),
                                                                          g_main_context_unref};
  gtk::ErrorPtr error_;
  gtk::Ref<GDBusConnection> bus_;
};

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

// A screen reader asks where a text's characters lie as it found them a moment before. Its
// question may be taken in the very turn of the main loop that changed the text, right after the
// change and before anything of a higher priority runs: the text answers with the boxes of the
// words it now shows, whether it took new words, new marks or a new shape.
TEST(TextKind, AScreenReaderAskingRightAfterAChangeIsToldWhereTheCharactersLie) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", R"({"width":"sidebar"})"),
         create_op(2, 1, "text", R"({"text":"Offline: showing mail"})", R"("id":"offline")")}));
    ASSERT_TRUE(driver.wait_shown());
    ScreenReader reader;
    ASSERT_TRUE(reader.connected()) << reader.why();
    auto label = reader.find("label", "Offline: showing mail");
    ASSERT_TRUE(label) << "the text is not on the accessibility bus";
    const char* changes[] = {
        R"({"text":"Offline: showing mail · 1 change waiting"})",
        R"({"text":"Offline: showing mail · 1 change waiting","highlight":["mail"]})",
        R"({"text":"Offline: showing mail · 1 change waiting","truncate":false})",
        R"({"text":"Offline: showing mail · 2 changes waiting","style":"caption"})",
    };
    for (const char* props : changes) {
      SCOPED_TRACE(props);
      // Queued ahead of the question, so that the same turn of the loop takes both.
      auto change = gtk::Source::idle(G_PRIORITY_DEFAULT, [&] {
        driver.apply(std::format(R"([{{"op":"set","node":2,"props":{}}}])", props));
      });
      auto box = reader.ask(*label, "org.a11y.atspi.Text", "GetCharacterExtents",
                            g_variant_new("(iu)", 0, 1u /* in the window's coordinates */));
      EXPECT_FALSE(change.active());
      ASSERT_TRUE(box);
      int x = 0, y = 0, width = 0, height = 0;
      g_variant_get(box.get(), "(iiii)", &x, &y, &width, &height);
      EXPECT_GT(width, 0);
      EXPECT_GT(height, 0);
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
