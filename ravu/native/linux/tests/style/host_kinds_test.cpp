/*
 * Drives dialogs, banners and spinners in a real window and checks the widgets and events that
 * result. Each test body runs inside run_application, makes a WindowDriver and applies a batch of
 * JSON ops that starts with a design and the root; later batches change properties of nodes by id.
 * Expectations then read the GTK widgets, the window's state or the events that the driver
 * recorded. The desktop colour scheme belongs to the whole process, so it is put back after each
 * test.
 */
#include <cstdlib>
#include <format>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

std::string native_design() {
  return json::write(
      ui::design_op(ui::DesignState::make(ui::NativeDesign{ui::NativeDesign::Native{}}, {})));
}

std::string custom_design(std::string_view scheme = "light") {
  auto fixture = custom_design_fixture();
  // Set before the appearance is copied into the op, so the light and dark ops differ in this one
  // field.
  fixture.at("appearance").as_object()["scheme"] = scheme;
  json::Object op;
  op["op"] = "design";
  op["mode"] = "custom";
  op["appearance"] = fixture.at("appearance");
  op["metrics"] = fixture.at("metrics");
  return json::write(op);
}

// The props are pasted in as raw JSON, so they must be a complete object: node 1 with
// {"open":false} gives {"op":"set","node":1,"props":{"open":false}}.
std::string set_op(int node, std::string_view props) {
  return std::format(R"({{"op":"set","node":{},"props":{}}})", node, props);
}

// The id must belong to a node that an applied batch has created, since the result is dereferenced
// at once.
nodes::Node& node(WindowDriver& driver, std::uint32_t id) {
  return *nodes::find_node(*driver.state(), id);
}

// The dialog's buttons: the last row of its main box holds cancel, then confirm.
GtkWidget* dialog_button(nodes::Node& dialog, std::string_view which) {
  auto* actions = gtk_widget_get_last_child(adw_dialog_get_child(ADW_DIALOG(dialog.inner.get())));
  auto* cancel = gtk_widget_get_first_child(actions);
  return which == "cancel" ? cancel : gtk_widget_get_next_sibling(cancel);
}

GtkWidget* default_widget(nodes::Node& dialog) {
  return adw_dialog_get_default_widget(ADW_DIALOG(dialog.inner.get()));
}

class HostKinds : public ::testing::Test {
 protected:
  void SetUp() override { ensure_display(); }
  // Some tests force a light or dark scheme on the shared style manager, which would otherwise
  // change the look in the tests after them.
  void TearDown() override {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  }
};

TEST_F(HostKinds, OpenDialogsShowOneAtATimeInTheOrderTheyOpened) {
  run_application([] {
    WindowDriver driver;
    // Both dialogs ask to be open in the same batch, so the order of the ops decides which is
    // shown first.
    driver.apply(ops_of({native_design(), kRootOp,
                         create_op(1, 0, "dialog", R"({"title":"First","open":true})",
                                   R"("events":["confirm"])", 1),
                         create_op(2, 0, "dialog", R"({"title":"Second","open":true})",
                                   R"("events":["confirm"])", 2)}));
    auto& ui = *driver.state();
    // A failed ASSERT returns from the lambda only, which is enough to keep the next line from
    // dereferencing null.
    ASSERT_NE(ui.presented_dialog, nullptr);
    EXPECT_EQ(ui.presented_dialog->id, 1u);
    driver.apply(ops_of({set_op(1, R"({"open":false})")}));
    ASSERT_NE(ui.presented_dialog, nullptr);
    EXPECT_EQ(ui.presented_dialog->id, 2u);
    // The dialog on show stays in the queue until it closes, so one entry is left here and not
    // zero.
    EXPECT_EQ(ui.dialog_queue.size(), 1u);
    driver.apply(ops_of({set_op(2, R"({"open":false})")}));
    EXPECT_EQ(ui.presented_dialog, nullptr);
  });
}

TEST_F(HostKinds, DialogButtonsAndEnterFollowTheEventsAndTheTone) {
  run_application([] {
    WindowDriver driver;
    // The three dialogs cover the cases: no confirm event, a dangerous confirm, and a plain one.
    driver.apply(ops_of(
        {native_design(), kRootOp,
         create_op(1, 0, "dialog", R"({"title":"Notice","open":true})", R"("events":["cancel"])",
                   1),
         create_op(2, 0, "dialog", R"({"title":"Purge","confirm-tone":"danger"})",
                   R"("events":["confirm","cancel"])", 2),
         create_op(3, 0, "dialog", R"({"title":"Send"})", R"("events":["confirm","cancel"])", 3)}));
    auto& notice = node(driver, 1);
    auto& purge = node(driver, 2);
    auto& send = node(driver, 3);
    // The confirm button exists but is hidden when the page does not listen for confirm, and Enter
    // then has no default button.
    EXPECT_FALSE(gtk_widget_get_visible(dialog_button(notice, "confirm")));
    EXPECT_EQ(default_widget(notice), nullptr);
    // Enter must not run a destructive action.
    EXPECT_EQ(default_widget(purge), dialog_button(purge, "cancel"));
    EXPECT_TRUE(gtk_widget_has_css_class(dialog_button(purge, "confirm"), "destructive-action"));
    EXPECT_EQ(default_widget(send), dialog_button(send, "confirm"));
    EXPECT_TRUE(gtk_widget_has_css_class(dialog_button(send, "confirm"), "suggested-action"));
    // A tone taken back is undone.
    driver.apply(ops_of({set_op(2, R"({"confirm-tone":"neutral"})")}));
    // The same node is updated in place, so the reference taken before the batch still holds. Both
    // the style class and the default button must follow the new tone.
    EXPECT_FALSE(gtk_widget_has_css_class(dialog_button(purge, "confirm"), "destructive-action"));
    EXPECT_EQ(default_widget(purge), dialog_button(purge, "confirm"));
  });
}

TEST_F(HostKinds, AnAgentsEnterGoesToTheDefaultButtonAndNeverToADisabledOne) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {native_design(), kRootOp,
         create_op(1, 0, "dialog", R"({"title":"Purge","confirm-tone":"danger","open":true})",
                   R"("events":["confirm","cancel"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto& dialog = node(driver, 1);
    // Calls the dialog kind's act handler directly with a key and returns its error text, or
    // nothing on success. The reply callback is left empty because the outcome is read from the
    // return value and the recorded events.
    auto press = [&](std::string_view key) {
      nodes::Act act{
          .ref = "purge", .node = &dialog, .target = dialog.inner, .reply = [](bool, std::string) {
          }};
      bool handled = false;
      json::Object args;
      args["key"] = key;
      auto error = dialog.kind->act(act, "key", args, handled);
      EXPECT_TRUE(handled) << key;
      // An activated button shows itself pressed for a moment before it is clicked.
      pump(400ms);
      return error;
    };
    // The danger tone makes cancel the default, so Enter reports cancel and never confirm.
    EXPECT_EQ(press("Enter"), std::nullopt);
    EXPECT_EQ(driver.events("cancel").size(), 1u);
    EXPECT_TRUE(driver.events("confirm").empty());
    // Reporting cancel does not close the dialog, so Escape still finds it open and brings the
    // count to 2.
    EXPECT_EQ(press("Escape"), std::nullopt);
    EXPECT_EQ(driver.events("cancel").size(), 2u);
    driver.apply(ops_of({set_op(1, R"({"interactive":false})")}));
    // The refusal names the default button, and the count stays at 2 because nothing was clicked.
    EXPECT_EQ(press("Enter"), "ref 'purge' has its cancel disabled");
    EXPECT_EQ(driver.events("cancel").size(), 2u);
  });
}

TEST_F(HostKinds, ANonInteractiveDialogReportsNothingAndStaysOpen) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({native_design(), kRootOp,
                create_op(1, 0, "dialog", R"({"title":"Wait","open":true,"interactive":false})",
                          R"("events":["confirm","cancel"])", 1)}));
    auto& dialog = node(driver, 1);
    // Emitting the signal by hand runs the handlers even on an insensitive button, so this tests
    // the handler's own check and not just the greyed-out state.
    g_signal_emit_by_name(dialog_button(dialog, "cancel"), "clicked");
    adw_dialog_close(ADW_DIALOG(dialog.inner.get()));
    // Gives a wrongly sent event time to arrive before the test claims that there is none.
    pump(30ms);
    EXPECT_TRUE(driver.events("cancel").empty());
    EXPECT_EQ(driver.state()->presented_dialog, &dialog);
    EXPECT_FALSE(gtk_widget_get_sensitive(dialog_button(dialog, "confirm")));

    // Interactive again but with confirm disabled: the confirm click must still report nothing,
    // while the attempt to close now reports a cancel.
    driver.apply(ops_of({set_op(1, R"({"interactive":true,"confirm-enabled":false})")}));
    g_signal_emit_by_name(dialog_button(dialog, "confirm"), "clicked");
    adw_dialog_close(ADW_DIALOG(dialog.inner.get()));
    pump(30ms);
    EXPECT_TRUE(driver.events("confirm").empty());
    auto cancels = driver.events("cancel");
    // Exactly one cancel, from the close attempt. The dialog is still presented afterwards, since
    // a cancel is only a report and an op with open set to false is what closes it.
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].at("node").to_number<int>(), 1);
    EXPECT_EQ(driver.state()->presented_dialog, &dialog);
  });
}

TEST_F(HostKinds, ABannerShowsOnlyWithAMessage) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {native_design(), kRootOp, create_op(1, 0, "banner", R"({"text":"Could not send"})")}));
    auto& banner = node(driver, 1);
    EXPECT_TRUE(gtk_widget_get_visible(banner.outer.get()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(banner.inner.get())), "Could not send");
    EXPECT_TRUE(gtk_widget_has_css_class(banner.inner.get(), "ravu-type-caption"));
    // An empty text hides the banner; the node itself stays and can be shown again.
    driver.apply(ops_of({set_op(1, R"({"text":""})")}));
    EXPECT_FALSE(gtk_widget_get_visible(banner.outer.get()));
    // The emptied banner forgot its message, so the message is new again when it comes back.
    EXPECT_EQ(banner.kind_text, "");
    driver.apply(ops_of({set_op(1, R"({"text":"Could not send"})")}));
    EXPECT_EQ(banner.kind_text, "Could not send");
    EXPECT_TRUE(gtk_widget_get_visible(banner.outer.get()));
    // The op asks for no tone, so the error class is what a banner has by default.
    EXPECT_TRUE(gtk_widget_has_css_class(banner.inner.get(), "error"));
  });
}

TEST_F(HostKinds, ASpinnerIsInlineInALayoutAndBlocksTheContentOverTheWindow) {
  run_application([] {
    WindowDriver driver;
    // The parent decides the form: spinners 2 and 3 sit in the column and are inline, while 4 sits
    // in the root and covers the window. The custom design is used because it defines the size
    // that spinner 2 asks for.
    driver.apply(ops_of(
        {custom_design(), kRootOp, create_op(1, 0, "column", "{}", "", 1),
         create_op(2, 1, "spinner", R"({"active":true,"size":"large"})", "", 2),
         create_op(3, 1, "spinner", R"({"active":true,"size":"huge","label":"Syncing"})", "", 3),
         create_op(4, 0, "spinner", R"({"active":true,"label":"Loading"})", "", 4)}));
    auto& plain = node(driver, 2);
    auto& labelled = node(driver, 3);
    auto& overlay = node(driver, 4);
    auto label_of = [](nodes::Node& node) { return gtk_widget_get_last_child(node.outer.get()); };
    EXPECT_FALSE(gtk_widget_get_visible(label_of(plain)));
    EXPECT_TRUE(gtk_widget_get_visible(label_of(labelled)));
    int width = 0, height = 0;
    gtk_widget_get_size_request(plain.inner.get(), &width, &height);
    // The size request shows that "large" was looked up in the design.
    EXPECT_EQ(width, 40);
    // A size the design does not define takes the spinner's own size.
    gtk_widget_get_size_request(labelled.inner.get(), &width, &height);
    EXPECT_EQ(height, 20);
    EXPECT_TRUE(gtk_widget_has_css_class(overlay.outer.get(), "ravu-spinner-overlay"));
    // The overlay's main child is the window's content, apart from the spinner laid over it, so it
    // can be made insensitive on its own.
    auto* content = gtk_overlay_get_child(GTK_OVERLAY(driver.state()->overlay));
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(content));
    driver.apply(ops_of({set_op(4, R"({"active":false})")}));
    // Stopping the spinner must give the content back as well as hide the overlay, or the window
    // would stay blocked.
    EXPECT_TRUE(gtk_widget_get_sensitive(content));
    EXPECT_FALSE(gtk_widget_get_visible(overlay.outer.get()));
  });
}

TEST_F(HostKinds, AWindowRestylesLiveWhenTheDesignOrTheDesktopSchemeChanges) {
  run_application([] {
    auto* manager = adw_style_manager_get_default();
    // Forced so that the native measurement further down starts from light, whatever the desktop
    // is set to.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
    WindowDriver driver;
    auto* window = GTK_WIDGET(driver.window());
    driver.apply(ops_of(
        {custom_design("light"), kRootOp, create_op(1, 0, "banner", R"({"text":"Offline"})")}));
    // The new style must be drawn before the window's brightness is measured.
    pump(100ms);
    double light = mean_luminance(window);
    driver.apply(ops_of({custom_design("dark")}));
    pump(100ms);
    double dark = mean_luminance(window);
    EXPECT_GT(light, 0.8);
    EXPECT_LT(dark, 0.25);

    // In the native look the desktop's own dark setting restyles the window.
    driver.apply(ops_of({native_design()}));
    pump(100ms);
    double native_light = mean_luminance(window);
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_DARK);
    pump(200ms);
    // The core's own answer must follow the desktop setting too, not only the widgets.
    EXPECT_TRUE(ui::effective_scheme_dark());
    double native_dark = mean_luminance(window);
    EXPECT_GT(native_light, 0.7);
    EXPECT_LT(native_dark, 0.3);
  });
}

// Each kind in both looks and both schemes; kept for a person to look at when
// RAVU_TEST_SCREENSHOTS names a folder.
TEST_F(HostKinds, LookInLightAndDark) {
  const ScreenshotFolder folder;
  for (std::string_view look : {"native", "custom"}) {
    for (std::string_view scheme : {"light", "dark"}) {
      // Each of the four combinations gets its own application run and window, and saves two
      // pictures, such as kinds-native-light.png and overlay-native-light.png.
      run_application([&] {
        // The native look takes its scheme from here, while the custom look also carries it in its
        // design op.
        adw_style_manager_set_color_scheme(
            adw_style_manager_get_default(),
            scheme == "dark" ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        WindowDriver driver(520, 380);
        driver.apply(ops_of(
            {look == "native" ? native_design() : custom_design(scheme), kRootOp,
             create_op(1, 0, "column", R"({"gap":"row"})", "", 1),
             create_op(
                 2, 1, "banner",
                 R"({"text":"The server did not answer. Mail will be sent when it is back."})", "",
                 2),
             create_op(3, 1, "spinner", R"({"active":true,"label":"Checking mail"})", "", 3),
             create_op(
                 4, 0, "dialog",
                 R"({"title":"Delete 3 conversations?","message":"They move to the bin for 30 days.","confirm-label":"Delete","confirm-tone":"danger","open":true,"icon":{"platform":"user-trash-symbolic","codepoint":59000}})",
                 R"("events":["confirm","cancel"])", 4)}));
        ASSERT_TRUE(driver.wait_shown());
        pump(300ms);
        EXPECT_TRUE(driver.screenshot(folder / std::format("kinds-{}-{}.png", look, scheme)));
        // The dialog is closed in the same batch that adds the root spinner, so the second picture
        // shows the overlay without the dialog on top.
        driver.apply(
            ops_of({set_op(4, R"({"open":false})"),
                    create_op(5, 0, "spinner", R"({"active":true,"label":"Loading"})", "", 5)}));
        pump(300ms);
        EXPECT_TRUE(driver.screenshot(folder / std::format("overlay-{}-{}.png", look, scheme)));
      });
    }
  }
}

}  // namespace
}  // namespace ravu::native::testing
