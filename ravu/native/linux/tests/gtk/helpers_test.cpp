/*
 * Tests three helpers against real GTK objects: widget types that carry a C++ state, layout
 * managers made from lambdas, and animations. Each test calls ensure_display first, as widgets
 * need a display. What is checked is mostly lifetime: when a state is destroyed, who owns a layout
 * and what an animation does when it is dropped.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::gtk {
namespace {

using namespace std::chrono_literals;
using native::testing::ensure_display;
using native::testing::wait_until;

// The state of the test's widget type: it counts how many states live.
struct Counted {
  // Shared by all instances, so it has to be back at 0 when a test ends.
  static inline int alive = 0;
  std::string text = "fresh";
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST(WidgetTypes, EachInstanceOwnsItsStateUntilDisposed) {
  ensure_display();
  auto type = widget_type<Counted>("RavuTestCounted", GTK_TYPE_WIDGET);
  // Asking again under the same name gives the type already registered, since GObject type names
  // are unique in a process.
  EXPECT_EQ(widget_type<Counted>("RavuTestCounted", GTK_TYPE_WIDGET), type);
  {
    auto first = Ref<GtkWidget>::share(GTK_WIDGET(g_object_new(type, nullptr)));
    auto second = Ref<GtkWidget>::share(GTK_WIDGET(g_object_new(type, nullptr)));
    EXPECT_EQ(Counted::alive, 2);
    state_of<Counted>(first.get()).text = "changed";
    EXPECT_EQ(state_of<Counted>(second.get()).text, "fresh");
    // Disposing destroys the state though a reference is still held. Leaving the scope must not
    // destroy it again, or the count would end at -1.
    g_object_run_dispose(G_OBJECT(first.get()));
    EXPECT_EQ(Counted::alive, 1);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Layouts, AskTheirLambdasForSizeAndPlacement) {
  ensure_display();
  auto box = Ref<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  int placed_width = 0;
  auto layout = lambda_layout(
      [](GtkWidget*, GtkOrientation orientation, int, int* minimum, int* natural) {
        *minimum = orientation == GTK_ORIENTATION_HORIZONTAL ? 40 : 10;
        *natural = *minimum * 2;
      },
      [&](GtkWidget*, int width, int, int) { placed_width = width; });
  // The widget takes over the reference to its layout manager, so release() gives it up here.
  gtk_widget_set_layout_manager(box.get(), layout.release());
  int minimum = 0, natural = 0;
  gtk_widget_measure(box.get(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                     nullptr);
  // The horizontal minimum is 40, and the lambda doubles it for the natural size.
  EXPECT_EQ(std::pair(minimum, natural), std::pair(40, 80));
  GtkAllocation allocation{0, 0, 120, 20};
  gtk_widget_size_allocate(box.get(), &allocation, -1);
  EXPECT_EQ(placed_width, 120);
}

TEST(Animations, StepToTheirEndAndEndWhenDropped) {
  ensure_display();
  auto window = GTK_WINDOW(gtk_window_new());
  // The window is presented so that its frame clock can drive the animation.
  gtk_window_present(window);
  double last = 0;
  {
    Animation animation(GTK_WIDGET(window), 0, 1, 50, [&](double value) { last = value; });
    EXPECT_TRUE(wait_until([&] { return !animation.running(); }, 3s));
  }
  EXPECT_EQ(last, 1);
  {
    // Dropped at once, long before its 10 seconds are over. The destructor delivers the end value,
    // so the target isn't left halfway.
    Animation dropped(GTK_WIDGET(window), 0, 5, 10000, [&](double value) { last = value; });
  }
  EXPECT_EQ(last, 5);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace ravu::gtk
