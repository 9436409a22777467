#include <cstdlib>
#include <format>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/nodes/apply.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native {
namespace {

using namespace std::chrono_literals;
namespace json = platform::json;
using testing::framework;
using testing::pump;
using testing::run_application;

json::Value parse(std::string_view text) { return platform::must(json::parse(text)); }

// A native window fed with batches as the runtime feeds it, and the events it reports back.
class Window {
 public:
  Window() {
    id_ = GtkCreateNativeWindow(0, 0, 520, 380, "Kinds", true, true, false, nullptr, "host", 1);
    GtkShowWindow(id_);
  }

  // Applies the operations as the next batch; the host's answer for it.
  std::string apply(json::Array ops) {
    json::Object batch;
    batch["window"] = "main";
    batch["generation"] = 1;
    batch["batch"] = ++batches_;
    batch["ops"] = std::move(ops);
    GtkNativeUIApply(id_, json::write(batch).c_str());
    pump(30ms);
    for (const auto& event : events() | std::views::reverse) {
      auto name = event.at("event").as_string();
      if (name == "applied" || name == "error") return std::string(name);
    }
    return "no answer";
  }

  // The events reported so far, other than batch answers.
  std::vector<json::Value> events(std::string_view name = {}) const {
    std::vector<json::Value> out;
    for (const auto& call : framework().of("native-ui")) {
      auto event = parse(call.payload);
      if (name.empty() || event.at("event").as_string() == name) out.push_back(std::move(event));
    }
    return out;
  }

  nodes::UiState& state() {
    return *static_cast<nodes::UiState*>(ravu_linux_native_ui_state(id_, 1));
  }
  nodes::Node& node(std::uint32_t id) { return *nodes::find_node(state(), id); }
  GtkWidget* widget() { return GTK_WIDGET(state().window); }

 private:
  int id_ = 0;
  std::uint64_t batches_ = 0;
};

json::Value native_design() {
  auto op = ui::design_op(ui::DesignState::make(ui::NativeDesign{ui::NativeDesign::Native{}}, {}));
  return op;
}

json::Value custom_design(std::string_view scheme = "light") {
  auto fixture = testing::custom_design_fixture();
  fixture.at("appearance").as_object()["scheme"] = scheme;
  json::Object op;
  op["op"] = "design";
  op["mode"] = "custom";
  op["appearance"] = fixture.at("appearance");
  op["metrics"] = fixture.at("metrics");
  return op;
}

json::Value create(std::uint32_t node, std::optional<std::uint32_t> parent, std::string_view kind,
                   std::string_view props, std::string_view events = "[]") {
  json::Object op;
  op["op"] = "create";
  op["node"] = node;
  if (parent) op["parent"] = *parent;
  op["index"] = node;
  op["kind"] = kind;
  op["props"] = parse(props);
  op["events"] = parse(events);
  return op;
}

json::Value set(std::uint32_t node, std::string_view props) {
  json::Object op;
  op["op"] = "set";
  op["node"] = node;
  op["props"] = parse(props);
  return op;
}

void keep_screenshot(const std::string& name) {
  if (const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS"))
    EXPECT_TRUE(testing::save_screenshot(std::format("{}/{}.png", folder, name)));
}

GtkWidget* dialog_button(nodes::Node& dialog, const char* label) {
  // The actions box is the main box's last child; cancel comes first, then confirm.
  auto* main = adw_dialog_get_child(ADW_DIALOG(dialog.inner.get()));
  auto* actions = gtk_widget_get_last_child(main);
  auto* cancel = gtk_widget_get_first_child(actions);
  return std::string_view(label) == "cancel" ? cancel : gtk_widget_get_next_sibling(cancel);
}

class HostKinds : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_display(); }
  void TearDown() override {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  }
};

TEST_F(HostKinds, OpenDialogsShowOneAtATimeInTheOrderTheyOpened) {
  run_application([] {
    Window window;
    EXPECT_EQ(window.apply(
                  {native_design(), create(0, {}, "window", "{}"),
                   create(1, 0, "dialog", R"({"title":"First","open":true})", R"(["confirm"])"),
                   create(2, 0, "dialog", R"({"title":"Second","open":true})", R"(["confirm"])")}),
              "applied");
    ASSERT_NE(window.state().presented_dialog, nullptr);
    EXPECT_EQ(window.state().presented_dialog->id, 1u);
    EXPECT_EQ(window.apply({set(1, R"({"open":false})")}), "applied");
    ASSERT_NE(window.state().presented_dialog, nullptr);
    EXPECT_EQ(window.state().presented_dialog->id, 2u);
    EXPECT_EQ(window.state().dialog_queue.size(), 1u);
    EXPECT_EQ(window.apply({set(2, R"({"open":false})")}), "applied");
    EXPECT_EQ(window.state().presented_dialog, nullptr);
  });
}

TEST_F(HostKinds, DialogButtonsAndEnterFollowTheEventsAndTheTone) {
  run_application([] {
    Window window;
    EXPECT_EQ(
        window.apply({native_design(), create(0, {}, "window", "{}"),
                      create(1, 0, "dialog", R"({"title":"Notice","open":true})", R"(["cancel"])"),
                      create(2, 0, "dialog", R"({"title":"Purge","confirm-tone":"danger"})",
                             R"(["confirm","cancel"])"),
                      create(3, 0, "dialog", R"({"title":"Send"})", R"(["confirm","cancel"])")}),
        "applied");
    auto& notice = window.node(1);
    auto& purge = window.node(2);
    auto& send = window.node(3);
    EXPECT_FALSE(gtk_widget_get_visible(dialog_button(notice, "confirm")));
    EXPECT_EQ(adw_dialog_get_default_widget(ADW_DIALOG(notice.inner.get())), nullptr);
    // Enter must not run a destructive action.
    EXPECT_EQ(adw_dialog_get_default_widget(ADW_DIALOG(purge.inner.get())),
              dialog_button(purge, "cancel"));
    EXPECT_TRUE(gtk_widget_has_css_class(dialog_button(purge, "confirm"), "destructive-action"));
    EXPECT_EQ(adw_dialog_get_default_widget(ADW_DIALOG(send.inner.get())),
              dialog_button(send, "confirm"));
    EXPECT_TRUE(gtk_widget_has_css_class(dialog_button(send, "confirm"), "suggested-action"));
    // A tone taken back is undone.
    EXPECT_EQ(window.apply({set(2, R"({"confirm-tone":"neutral"})")}), "applied");
    EXPECT_FALSE(gtk_widget_has_css_class(dialog_button(purge, "confirm"), "destructive-action"));
    EXPECT_EQ(adw_dialog_get_default_widget(ADW_DIALOG(purge.inner.get())),
              dialog_button(purge, "confirm"));
  });
}

TEST_F(HostKinds, AnAgentsEnterGoesToTheDefaultButtonAndNeverToADisabledOne) {
  run_application([] {
    Window window;
    EXPECT_EQ(window.apply({native_design(), create(0, {}, "window", "{}"),
                            create(1, 0, "dialog",
                                   R"({"title":"Purge","confirm-tone":"danger","open":true})",
                                   R"(["confirm","cancel"])")}),
              "applied");
    auto& dialog = window.node(1);
    auto press = [&](std::string_view key) {
      std::optional<std::string> answer;
      nodes::Act act{.ref = "purge",
                     .node = &dialog,
                     .target = dialog.inner,
                     .reply = [&](bool, std::string text) { answer = std::move(text); }};
      bool handled = false;
      json::Object args;
      args["key"] = key;
      auto error = dialog.kind->act(act, "key", args, handled);
      EXPECT_TRUE(handled) << key;
      // An activated button shows itself pressed for a moment before it is clicked.
      pump(400ms);
      return error;
    };
    EXPECT_EQ(press("Enter"), std::nullopt);
    EXPECT_EQ(window.events("cancel").size(), 1u);
    EXPECT_TRUE(window.events("confirm").empty());
    EXPECT_EQ(press("Escape"), std::nullopt);
    EXPECT_EQ(window.events("cancel").size(), 2u);
    EXPECT_EQ(window.apply({set(1, R"({"interactive":false})")}), "applied");
    EXPECT_EQ(press("Enter"), "ref 'purge' has its cancel disabled");
    EXPECT_EQ(window.events("cancel").size(), 2u);
  });
}

TEST_F(HostKinds, ANonInteractiveDialogReportsNothingAndStaysOpen) {
  run_application([] {
    Window window;
    EXPECT_EQ(
        window.apply({native_design(), create(0, {}, "window", "{}"),
                      create(1, 0, "dialog", R"({"title":"Wait","open":true,"interactive":false})",
                             R"(["confirm","cancel"])")}),
        "applied");
    auto& dialog = window.node(1);
    g_signal_emit_by_name(dialog_button(dialog, "cancel"), "clicked");
    adw_dialog_close(ADW_DIALOG(dialog.inner.get()));
    pump(30ms);
    EXPECT_TRUE(window.events("cancel").empty());
    EXPECT_EQ(window.state().presented_dialog, &dialog);
    EXPECT_FALSE(gtk_widget_get_sensitive(dialog_button(dialog, "confirm")));

    EXPECT_EQ(window.apply({set(1, R"({"interactive":true,"confirm-enabled":false})")}), "applied");
    g_signal_emit_by_name(dialog_button(dialog, "confirm"), "clicked");
    adw_dialog_close(ADW_DIALOG(dialog.inner.get()));
    pump(30ms);
    EXPECT_TRUE(window.events("confirm").empty());
    auto cancels = window.events("cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].at("node").to_number<int>(), 1);
    EXPECT_EQ(window.state().presented_dialog, &dialog);
  });
}

TEST_F(HostKinds, ABannerShowsOnlyWithAMessage) {
  run_application([] {
    Window window;
    EXPECT_EQ(window.apply({native_design(), create(0, {}, "window", "{}"),
                            create(1, 0, "banner", R"({"text":"Could not send"})")}),
              "applied");
    auto& banner = window.node(1);
    EXPECT_TRUE(gtk_widget_get_visible(banner.outer.get()));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(banner.inner.get())), "Could not send");
    EXPECT_TRUE(gtk_widget_has_css_class(banner.inner.get(), "ravu-type-caption"));
    EXPECT_EQ(window.apply({set(1, R"({"text":""})")}), "applied");
    EXPECT_FALSE(gtk_widget_get_visible(banner.outer.get()));
    // The emptied banner forgot its message, so the message is new again when it comes back.
    EXPECT_EQ(banner.kind_text, "");
    EXPECT_EQ(window.apply({set(1, R"({"text":"Could not send"})")}), "applied");
    EXPECT_EQ(banner.kind_text, "Could not send");
    EXPECT_TRUE(gtk_widget_get_visible(banner.outer.get()));
  });
}

TEST_F(HostKinds, ASpinnerIsInlineInALayoutAndBlocksTheContentOverTheWindow) {
  run_application([] {
    Window window;
    EXPECT_EQ(
        window.apply({custom_design(), create(0, {}, "window", "{}"), create(1, 0, "column", "{}"),
                      create(2, 1, "spinner", R"({"active":true,"size":"large"})"),
                      create(3, 1, "spinner", R"({"active":true,"size":"huge","label":"Syncing"})"),
                      create(4, 0, "spinner", R"({"active":true,"label":"Loading"})")}),
        "applied");
    auto& plain = window.node(2);
    auto& labelled = window.node(3);
    auto& overlay = window.node(4);
    auto label_of = [](nodes::Node& node) { return gtk_widget_get_last_child(node.outer.get()); };
    EXPECT_FALSE(gtk_widget_get_visible(label_of(plain)));
    EXPECT_TRUE(gtk_widget_get_visible(label_of(labelled)));
    int width = 0, height = 0;
    gtk_widget_get_size_request(plain.inner.get(), &width, &height);
    EXPECT_EQ(width, 40);
    // A size the design does not define takes the spinner's own size.
    gtk_widget_get_size_request(labelled.inner.get(), &width, &height);
    EXPECT_EQ(height, 20);
    EXPECT_TRUE(gtk_widget_has_css_class(overlay.outer.get(), "ravu-spinner-overlay"));
    auto* content = gtk_overlay_get_child(GTK_OVERLAY(window.state().overlay));
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(content));
    EXPECT_EQ(window.apply({set(4, R"({"active":false})")}), "applied");
    EXPECT_TRUE(gtk_widget_get_sensitive(content));
    EXPECT_FALSE(gtk_widget_get_visible(overlay.outer.get()));
  });
}

TEST_F(HostKinds, AWindowRestylesLiveWhenTheDesignOrTheDesktopSchemeChanges) {
  run_application([] {
    auto* manager = adw_style_manager_get_default();
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_LIGHT);
    Window window;
    EXPECT_EQ(window.apply({custom_design("light"), create(0, {}, "window", "{}"),
                            create(1, 0, "banner", R"({"text":"Offline"})")}),
              "applied");
    pump(100ms);
    double light = testing::mean_luminance(window.widget());
    EXPECT_EQ(window.apply({custom_design("dark")}), "applied");
    pump(100ms);
    double dark = testing::mean_luminance(window.widget());
    EXPECT_GT(light, 0.8);
    EXPECT_LT(dark, 0.25);
    EXPECT_TRUE(gtk_widget_has_css_class(window.node(1).inner.get(), "ravu-type-caption"));

    // In the native look the desktop's own dark setting restyles the window.
    EXPECT_EQ(window.apply({native_design()}), "applied");
    pump(100ms);
    double native_light = testing::mean_luminance(window.widget());
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_FORCE_DARK);
    pump(200ms);
    EXPECT_TRUE(ui::effective_scheme_dark());
    double native_dark = testing::mean_luminance(window.widget());
    EXPECT_GT(native_light, 0.7);
    EXPECT_LT(native_dark, 0.3);
  });
}

// Each kind in both looks and both schemes, for a person to look at.
TEST_F(HostKinds, LookInLightAndDark) {
  if (std::getenv("RAVU_TEST_SCREENSHOTS") == nullptr) GTEST_SKIP() << "no screenshot folder";
  for (std::string_view look : {"native", "custom"}) {
    for (std::string_view scheme : {"light", "dark"}) {
      run_application([&] {
        adw_style_manager_set_color_scheme(
            adw_style_manager_get_default(),
            scheme == "dark" ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        Window window;
        auto design = look == "native" ? native_design() : custom_design(scheme);
        EXPECT_EQ(
            window.apply(
                {design, create(0, {}, "window", "{}"), create(1, 0, "column", R"({"gap":"row"})"),
                 create(
                     2, 1, "banner",
                     R"({"text":"The server did not answer. Mail will be sent when it is back."})"),
                 create(3, 1, "spinner", R"({"active":true,"label":"Checking mail"})"),
                 create(
                     5, 0, "dialog",
                     R"({"title":"Delete 3 conversations?","message":"They move to the bin for 30 days.","confirm-label":"Delete","confirm-tone":"danger","open":true,"icon":{"platform":"user-trash-symbolic","codepoint":59000}})",
                     R"(["confirm","cancel"])")}),
            "applied");
        pump(400ms);
        keep_screenshot(std::format("kinds-{}-{}", look, scheme));
        EXPECT_EQ(window.apply({set(5, R"({"open":false})"),
                                create(6, 0, "spinner", R"({"active":true,"label":"Loading"})")}),
                  "applied");
        pump(400ms);
        keep_screenshot(std::format("overlay-{}-{}", look, scheme));
      });
    }
  }
}

}  // namespace
}  // namespace ravu::native
