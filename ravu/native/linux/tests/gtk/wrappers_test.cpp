/*
 * Tests the wrappers that tie GObject references, signal handlers and main loop sources to C++
 * lifetimes, and some functions that level out differences between GTK versions. The lifetime
 * tests watch from outside, through a weak reference's flag, a shared_ptr's use count or a count
 * of runs, so that a leak or an early release shows as a wrong number. Sources and presented
 * windows need the main loop to turn, which wait_until and pump do.
 */
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::gtk {
namespace {

using namespace std::chrono_literals;
using native::testing::ensure_display;
using native::testing::pump;
using native::testing::wait_until;

// A plain object that tells when it is finalised.
struct Watched {
  // A plain GObject isn't floating: the reference g_object_new returns is the caller's, so it is
  // adopted and not shared.
  Ref<GObject> object = Ref<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  std::shared_ptr<bool> gone = std::make_shared<bool>(false);
  Watched() {
    // The callback writes through a raw pointer to the flag, so the object has to be finalised
    // while the flag still exists.
    g_object_weak_ref(
        object.get(), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; },
        gone.get());
  }
};

TEST(References, LiveAsLongAsTheirLastHolder) {
  Watched watched;
  WeakRef<GObject> weak(watched.object.get());
  auto copy = watched.object;
  watched.object.reset();
  EXPECT_FALSE(*watched.gone);
  EXPECT_TRUE(weak.lock());
  // Moving hands the reference over without adding one, so resetting `moved` drops the last and
  // finalises the object.
  auto moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from reference is empty
  moved.reset();
  EXPECT_TRUE(*watched.gone);
  EXPECT_FALSE(weak.lock());
}

TEST(References, ShareSinksAFloatingReference) {
  ensure_display();
  auto label = Ref<GtkWidget>::share(gtk_label_new("x"));
  EXPECT_FALSE(g_object_is_floating(label.get()));
  // A new label starts with one floating reference. Sharing turns that into an owned one, so the
  // count stays 1 instead of rising to 2.
  EXPECT_EQ(G_OBJECT(label.get())->ref_count, 1u);
}

TEST(Connections, DisconnectWhenDroppedAndFreeTheirLambdaWithTheObject) {
  ensure_display();
  auto label = Ref<GtkWidget>::share(gtk_label_new("a"));
  auto token = std::make_shared<int>(0);
  int calls = 0;
  // Holds a copy of the token, so token.use_count() tells how many copies of this lambda are
  // alive.
  auto count = [&calls, token](GtkLabel*, GParamSpec*) { ++calls; };
  {
    auto connection = Connection::connect(label.get(), "notify::label", count);
    // The move must keep the handler connected: "b" is counted through `kept`, while "c", set
    // after the scope, is not.
    auto kept = std::move(connection);
    gtk_label_set_label(GTK_LABEL(label.get()), "b");
    EXPECT_TRUE(kept.connected());
  }
  gtk_label_set_label(GTK_LABEL(label.get()), "c");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(token.use_count(), 2);  // The lambda `count` itself.
  auto lasting = Connection::connect(label.get(), "notify::label", count);
  EXPECT_EQ(token.use_count(), 3);
  // Drops the last reference to the label. The handler's copy of the lambda goes with it, taking
  // the count from 3 to 2 although `lasting` still exists.
  label.reset();
  EXPECT_EQ(token.use_count(), 2);
  EXPECT_FALSE(lasting.connected());
}

// The panics that reach the process's diagnostics sink, as their texts.
struct Panics final : diagnostics::DiagnosticsSink {
  // Guards the list because events may come from other threads.
  std::mutex mutex;
  std::vector<std::string> texts;
  void on_event(const diagnostics::DiagnosticEvent& event) override {
    std::lock_guard hold(mutex);
    if (event.kind == diagnostics::DiagnosticEvent::Kind::panic) texts.emplace_back(event.text);
  }
};

TEST(Connections, AnExceptionInAHandlerIsReportedAndStopsThere) {
  ensure_display();
  static const auto panics = std::make_shared<Panics>();
  ASSERT_EQ(diagnostics::set_sink(panics), nullptr);
  auto label = Ref<GtkWidget>::share(gtk_label_new("a"));
  auto connection = Connection::connect(label.get(), "notify::label", [](GtkLabel*, GParamSpec*) {
    throw std::runtime_error("broken handler");
  });
  // The exception is turned into a test failure, which this macro expects and takes in. It doesn't
  // travel on through GTK's C code, and the label still gets its new text.
  EXPECT_NONFATAL_FAILURE(gtk_label_set_label(GTK_LABEL(label.get()), "b"), "broken handler");
  EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(label.get())), "b");
  // It is a panic for the crash reports too, with its text and where it was caught.
  std::lock_guard hold(panics->mutex);
  EXPECT_EQ(panics->texts, std::vector<std::string>{"broken handler at signal handler"});
}

TEST(Sources, RunUntilTheyEndOrTheirHandleGoes) {
  ensure_display();
  int idle_runs = 0, ticks = 0, dropped_runs = 0;
  // A lambda that returns nothing runs once. One that returns bool runs again while it gives true:
  // ticks 1 and 2 go on, tick 3 gives false and ends it.
  auto once = Source::idle(G_PRIORITY_DEFAULT, [&] { ++idle_runs; });
  auto repeating = Source::timeout(1, [&] { return ++ticks < 3; });
  {
    // The handle goes before the loop has turned, which removes the source before its first run.
    auto dropped = Source::idle(G_PRIORITY_DEFAULT, [&] { ++dropped_runs; });
  }
  EXPECT_TRUE(wait_until([&] { return !repeating.active(); }, 2s));
  // Some extra turns, in which a source that had not really ended would run again.
  pump(20ms);
  EXPECT_EQ(idle_runs, 1);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(dropped_runs, 0);
  EXPECT_FALSE(once.active());
}

TEST(Compatibility, AnSvgBecomesATextureOfTheAskedSize) {
  ensure_display();
  // The drawing says 4 by 4 and the caller asks for 8 by 8, so it has to be scaled.
  auto paintable = svg_paintable(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#ff0000"/></svg>)",
      8, 8);
  ASSERT_TRUE(paintable);
  auto* texture = GDK_TEXTURE(paintable.get());
  EXPECT_EQ(gdk_texture_get_width(texture), 8);
  guint32 pixels[64];
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels), 8 * 4);
  // Index 27 is row 3, column 3 (3 * 8 + 3), well inside the square. The value is opaque red, with
  // alpha in the highest byte.
  EXPECT_EQ(pixels[27], 0xffff0000u);
  EXPECT_FALSE(svg_paintable("not svg", 8, 8));
}

TEST(Compatibility, FillsWhatThisGtkLacks) {
  ensure_display();
  auto box = Ref<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  EXPECT_EQ(accessible_id(box.get()), "");
  set_accessible_id(box.get(), "sign-in");
  EXPECT_EQ(accessible_id(box.get()), "sign-in");
  EXPECT_FALSE(reduced_motion());
}

// A screen reader asks where a label's characters lie as it found them a moment before, and its
// question may come at the next turn of the main loop, ahead of anything else waiting at the
// default priority: a label that changes as it is hidden (a banner that is cleared) still answers.
TEST(Compatibility, ALabelChangedAsItIsHiddenSaysWhereItsCharactersLie) {
  ensure_display();
  keep_label_layouts();
  // Each change gets a window and label of its own, so that one can't profit from a layout the
  // other left.
  const std::pair<const char*, void (*)(GtkLabel*)> changes[] = {
      {"new text", [](GtkLabel* label) { gtk_label_set_text(label, "Signing in"); }},
      // A label drops its layout for new attributes only after it has announced them.
      {"new attributes",
       [](GtkLabel* label) {
         auto* attributes = pango_attr_list_new();
         pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
         gtk_label_set_attributes(label, attributes);
         pango_attr_list_unref(attributes);
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    auto* window = GTK_WINDOW(gtk_window_new());
    auto* label = gtk_label_new("Couldn't open your browser to sign in.");
    gtk_window_set_child(window, label);
    gtk_window_present(window);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(label); }, 5s));
    std::optional<graphene_rect_t> extents;
    // Queued before the change, so it comes ahead of anything the change itself queues at this
    // priority.
    auto question = Source::idle(G_PRIORITY_DEFAULT, [&] {
      graphene_rect_t box;
      auto* text = GTK_ACCESSIBLE_TEXT(label);
      // Asks through the accessible text interface for the first character alone. The optional
      // stays empty if the label has no answer, which sets that apart from an empty box.
      if (GTK_ACCESSIBLE_TEXT_GET_IFACE(text)->get_extents(text, 0, 1, &box)) extents = box;
    });
    change(GTK_LABEL(label));
    gtk_widget_set_visible(label, false);
    EXPECT_TRUE(wait_until([&] { return !question.active(); }, 5s));
    ASSERT_TRUE(extents);
    EXPECT_GT(extents->size.width, 0);
    gtk_window_destroy(window);
  }
}

}  // namespace
}  // namespace ravu::gtk
