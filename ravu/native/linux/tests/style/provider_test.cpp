#include <cstdlib>
#include <format>
#include <string>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/style/queries.hpp"
#include "ravu/native/linux/style/rules.hpp"
#include "ravu/native/linux/style/sheet.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/animations.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::style {
namespace {

using namespace std::chrono_literals;
namespace json = platform::json;

// Saves the screen under the name when RAVU_TEST_SCREENSHOTS names a folder, for a person to
// look at.
void keep_screenshot(const char* name) {
  if (const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS"))
    EXPECT_TRUE(testing::save_screenshot(std::string(folder) + "/" + name + ".png"));
}

// A window painted only through the sheet's classes: an application-coloured ground with a card.
struct StyledWindow {
  StyledWindow() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 360, 240);
    gtk_widget_add_css_class(GTK_WIDGET(window), "ravu-native-root");
    auto* ground = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (auto* name : {"ravu-filled", "ravu-fill-bg-app", "ravu-padded", "ravu-pad-top-section",
                       "ravu-pad-start-window", "ravu-pad-end-window"})
      gtk_widget_add_css_class(ground, name);
    auto* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(card, "ravu-card");
    gtk_widget_add_css_class(card, "ravu-surface-card");
    auto* label = gtk_label_new("Inbox");
    gtk_widget_add_css_class(label, "ravu-type-heading");
    gtk_box_append(GTK_BOX(card), label);
    gtk_box_append(GTK_BOX(ground), card);
    gtk_window_set_child(window, ground);
    gtk_window_present(window);
  }
  ~StyledWindow() { gtk_window_destroy(window); }

  double luminance() {
    testing::pump(100ms);
    return testing::mean_luminance(GTK_WIDGET(window));
  }

  GtkWindow* window;
};

class LiveStyle : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_display();
    adw_style_manager_set_color_scheme(manager(), ADW_COLOR_SCHEME_FORCE_LIGHT);
  }
  void TearDown() override {
    release_css();
    adw_style_manager_set_color_scheme(manager(), ADW_COLOR_SCHEME_DEFAULT);
  }
  static AdwStyleManager* manager() { return adw_style_manager_get_default(); }

  // Sets up the provider for the window; each restyle puts the design classes on it again.
  void follow(StyledWindow& styled) {
    ensure_css(GTK_WIDGET(styled.window), {.restyle =
                                               [this, &styled] {
                                                 ++restyles;
                                                 apply_design_classes(GTK_WIDGET(styled.window));
                                               },
                                           .sync_bars = [] {}});
  }
  // What the host does for a design operation: rebuild, then restyle.
  void apply(const json::Value& design) {
    testing::use_custom_design(design);
    rebuild_css();
    ++restyles;
    apply_design_classes(GTK_WIDGET(window_->window));
  }

  StyledWindow* window_ = nullptr;
  int restyles = 0;
};

TEST_F(LiveStyle, AWindowRestylesWhenTheDesignOrTheSchemeChanges) {
  StyledWindow styled;
  window_ = &styled;
  follow(styled);
  EXPECT_TRUE(css_ready());
  EXPECT_FALSE(ui::effective_scheme_dark());

  auto design = testing::custom_design_fixture();
  apply(design);
  double light = styled.luminance();
  keep_screenshot("custom-light");
  design.at("appearance").as_object()["scheme"] = "dark";
  apply(design);
  double dark = styled.luminance();
  keep_screenshot("custom-dark");
  EXPECT_GT(light, 0.85);
  EXPECT_LT(dark, 0.2);

  // A native design follows the desktop: its dark setting rebuilds and restyles on its own.
  testing::use_native_design(platform::must(json::parse(R"({"values":{"window.inset-x":12}})")));
  rebuild_css();
  apply_design_classes(GTK_WIDGET(styled.window));
  double native_light = styled.luminance();
  int before = restyles;
  adw_style_manager_set_color_scheme(manager(), ADW_COLOR_SCHEME_FORCE_DARK);
  ASSERT_TRUE(testing::wait_until([&] { return restyles > before; }));
  EXPECT_TRUE(ui::effective_scheme_dark());
  double native_dark = styled.luminance();
  keep_screenshot("native-dark");
  EXPECT_GT(native_light, 0.7);
  EXPECT_LT(native_dark, 0.3);
}

TEST_F(LiveStyle, ReleasingTheProviderForgetsTheDesign) {
  StyledWindow styled;
  window_ = &styled;
  follow(styled);
  apply(testing::custom_design_fixture());
  EXPECT_TRUE(custom_design());
  release_css();
  EXPECT_FALSE(css_ready());
  EXPECT_FALSE(custom_design());
  EXPECT_EQ(metric("control.height", -1), -1);
  // The desktop no longer reaches a released sheet.
  int before = restyles;
  adw_style_manager_set_color_scheme(manager(), ADW_COLOR_SCHEME_FORCE_DARK);
  testing::pump(50ms);
  EXPECT_EQ(restyles, before);
}

// The theme fades a ring in and out through an outline transition. A ring that the sheet takes
// away while that transition runs, again and again, is gone once it ends; and as the width stays a
// length throughout, the address checker finds nothing of the transition's frames left at exit.
TEST(RingTakenAway, WhileItsTransitionRunsIsGoneAtItsEnd) {
  testing::ensure_display();
  testing::Animations animations(true);
  auto css = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  const auto text = std::format(
      ".ravu-test-ground{{background:white;}}"
      ".ravu-test-ring{{margin:20px;min-width:40px;min-height:40px;outline:4px solid black;"
      "outline-offset:4px;transition:outline-width 200ms,outline-color 200ms;}}"
      ".ravu-test-ring.ravu-test-gone{{{}}}",
      kNoRing);
  gtk_css_provider_load_from_string(css.get(), text.c_str());
  auto* display = gdk_display_get_default();
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
  auto* window = GTK_WINDOW(gtk_window_new());
  auto* ground = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(ground, "ravu-test-ground");
  auto* ring = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(ring, "ravu-test-ring");
  gtk_widget_set_halign(ring, GTK_ALIGN_START);
  gtk_widget_set_valign(ring, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(ground), ring);
  gtk_window_set_child(window, ground);
  gtk_window_present(window);
  testing::pump(300ms);
  // The ring's left side: 4 to 8 pixels left of the box at (20, 20).
  const auto ring_side = [&] { return testing::drawn_pixels(ground).at(14, 40); };
  EXPECT_LT(ring_side(), 0.2);
  for (int turn = 0; turn < 6; ++turn) {
    gtk_widget_add_css_class(ring, "ravu-test-gone");
    testing::pump(80ms);
    gtk_widget_remove_css_class(ring, "ravu-test-gone");
    testing::pump(80ms);
  }
  gtk_widget_add_css_class(ring, "ravu-test-gone");
  testing::pump(500ms);
  EXPECT_GT(ring_side(), 0.9);
  gtk_window_destroy(window);
  gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(css.get()));
}

}  // namespace
}  // namespace ravu::native::style
