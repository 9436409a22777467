/*
 * Runs the compose window for real on a test display and checks it through pictures, keyboard
 * focus and pasted images. Message fixtures go into an App, a NativeUi turns that state into a
 * first batch of drawing operations, and a WindowDriver applies the batch to a GTK window and then
 * plays the user. The App must hold its message before the view is opened, because only the first
 * batch is ever applied. Web assets must be served before that batch too, since the editor inside
 * the window is a web page.
 */
#include <chrono>
#include <format>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/base64.hpp"
#include "ravu/core/ui/native_ui.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/theme/theme.hpp"
#include "web/asset_table.hpp"

namespace zarno::compose_view {
namespace {

using namespace std::chrono_literals;
using ravu::native::testing::framework;
using ravu::native::testing::pump;
using ravu::native::testing::ScreenshotFolder;
using ravu::native::testing::WindowDriver;

// The window table of one open compose window; commands answer nothing.
class OneWindow final : public ravu::ui::WindowRuntime {
 public:
  bool is_window_live(const ravu::owner::WindowOwner& owner) const override {
    // Only the label is compared, so the number in an owner such as {"compose", 1} plays no part
    // here.
    return owner.label == "compose";
  }
  void hold_close(const ravu::owner::WindowOwner&, bool) override {}
  async::Task<Result<json::Value>> invoke(ravu::owner::WindowOwner, std::string, json::Value,
                                          async::CancelToken) override {
    co_return json::Value(nullptr);
  }
  Result<ravu::runtime::NativeChannel> open_native_channel(
      const ravu::owner::WindowOwner&) override {
    return fail("no channels here");
  }
  void close_native_channels(const ravu::owner::WindowOwner&) override {}
};

// The two records cover both cases of the optional signature, and only the first is the default.
std::vector<server::IdentityRecord> identities() {
  return {{.id = "1",
           .account = "a",
           .name = "Ada Lovelace",
           .email = "ada@example.com",
           .is_default = true,
           .signature = std::string("Ada")},
          {.id = "2",
           .account = "a",
           .name = "Ada at work",
           .email = "ada@engine.example",
           .is_default = false,
           .signature = std::nullopt}};
}

compose::Message new_message() {
  return compose::Message::blank(identities(), std::chrono::system_clock::now());
}

// The answered message carries no cc and no attachments, so both are set on the finished reply.
// The attachments have a name, type and size but no bytes; 1572864 is exactly 1.5 MiB.
compose::Message reply_with_attachments() {
  server::api::ThreadMessageResponse answered;
  answered.message_id = "m1";
  answered.subject = "Notes on the analytical engine";
  answered.from = "charles@example.com";
  answered.from_name = "Charles Babbage";
  answered.to = {"ada@example.com"};
  answered.body_text = "Could you look over the table of Bernoulli numbers before Thursday?";
  auto reply = compose::Message::reply(identities(), answered, std::chrono::system_clock::now());
  reply.cc = "mary@example.com";
  reply.attachments = {
      {.id = "a1",
       .filename = "bernoulli-table.pdf",
       .content_type = "application/pdf",
       .size = 1572864},
      {.id = "a2", .filename = "sketch.png", .content_type = "image/png", .size = 48213},
  };
  return reply;
}

// The first batch of the compose view for the message: the design, the tree and its inputs.
std::string first_batch(async::Runtime& runtime, const std::shared_ptr<app::App>& app,
                        ravu::ui::NativeUi& ui) {
  std::mutex mutex;
  std::vector<std::string> batches;
  // EXPECT is used in this function because ASSERT returns without a value, which a function
  // returning a string cannot do.
  auto registered = ui.register_views(
      [&](ravu::ui::Views& views) {
        return register_view(views, app, engine::RuntimeHandle(runtime));
      },
      std::nullopt);
  EXPECT_TRUE(registered);
  auto opened = ui.open("compose", {"compose", 1}, [&](std::string text) {
    // The lock lets a batch arrive on another thread while the loop below looks at the list.
    std::lock_guard hold(mutex);
    batches.push_back(std::move(text));
  });
  EXPECT_TRUE(opened);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    {
      std::lock_guard hold(mutex);
      // Only the "ops" member is passed on, written back to JSON text, which is the form the
      // driver's apply takes.
      if (!batches.empty()) return json::write(json::parse(batches.front())->at("ops"));
    }
    // After five seconds without a batch the result is an empty list of operations, so the caller
    // gets valid JSON rather than a hang.
    if (std::chrono::steady_clock::now() > deadline) return "[]";
    // The lock's scope has ended by now; holding it while pumping would block a callback that
    // wants to add a batch.
    pump(10ms);
  }
}

void serve_web_assets() {
  for (const auto& asset : web::asset_table()) {
    framework().assets[std::format("ravu://app{}", asset.path)] = {std::string(asset.bytes),
                                                                   std::string(asset.mime_type)};
  }
}

TEST(ComposeScreenshot, ANewMessageAndAReplyWithAttachmentsInLightAndDark) {
  ravu::native::testing::run_application([] {
    serve_web_assets();
    ScreenshotFolder folder;
    auto* manager = adw_style_manager_get_default();
    // One row holds the same choice in three forms: for libadwaita, for the app's preferences and
    // for the file name.
    struct Scheme {
      AdwColorScheme adw;
      store::Scheme prefs;
      const char* name;
    };
    for (const auto& scheme : {Scheme{ADW_COLOR_SCHEME_FORCE_LIGHT, store::Scheme::light, "light"},
                               Scheme{ADW_COLOR_SCHEME_FORCE_DARK, store::Scheme::dark, "dark"}}) {
      adw_style_manager_set_color_scheme(manager, scheme.adw);
      for (const auto& [message, name] :
           {std::pair{new_message(), "new"}, std::pair{reply_with_attachments(), "reply"}}) {
        // Each picture gets its own runtime, app and ui, so nothing carries over from the one
        // before. The runtime is declared first because the ui keeps a pointer to it and must be
        // destroyed earlier.
        async::Runtime runtime({.name = "compose-screenshot", .threads = 1});
        auto app = std::make_shared<app::App>(app::App::Parts{});
        app->prefs.with([&](store::Prefs& prefs) { prefs.scheme = scheme.prefs; });
        app->identities.set(identities());
        app->compose_message.set(message);
        ravu::ui::NativeUi ui({.runtime = &runtime, .framework = std::make_shared<OneWindow>()});
        // The scheme is set in three places, the style manager, the preferences and this design,
        // and they have to agree or the picture would mix light and dark parts.
        ui.set_design(theme::design(theme::Look::zarno, scheme.prefs == store::Scheme::dark
                                                            ? ravu::ui::AppearanceScheme::dark
                                                            : ravu::ui::AppearanceScheme::light));
        const auto ops = first_batch(runtime, app, ui);

        WindowDriver driver(720, 640);
        driver.apply(ops);
        ASSERT_TRUE(driver.wait_shown());
        ASSERT_NE(driver.find("body"), nullptr);
        // The page loads, takes its seed and lays the editor out.
        pump(2000ms);
        // The two schemes and two messages give four files, for example compose-reply-dark.png.
        const auto path = folder / std::format("compose-{}-{}.png", name, scheme.name);
        ASSERT_TRUE(driver.screenshot(path)) << path;
        const auto luminance = ravu::native::testing::mean_luminance(GTK_WIDGET(driver.window()));
        // A coarse check that the scheme really reached the pixels: a light window must average
        // above half brightness and a dark one below it.
        if (scheme.adw == ADW_COLOR_SCHEME_FORCE_LIGHT) {
          EXPECT_GT(luminance, 0.5) << name;
        } else {
          EXPECT_LT(luminance, 0.5) << name;
        }
        ui.close({"compose", 1});
      }
    }
    // The style manager is shared by the whole process, so the forced scheme is undone for
    // whatever runs next.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
  });
}

// Whether the keyboard focus is in the widget or below it.
bool focus_within(GtkWindow* window, GtkWidget* widget) {
  auto* focus = gtk_window_get_focus(window);
  // GTK does not count a widget as its own ancestor, hence the separate equality test. No focus at
  // all counts as outside.
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// The compose window for a new message on the desktop, with the web assets of its editor served.
struct NewMessage {
  explicit NewMessage(std::string_view name) : runtime({.name = std::string(name), .threads = 1}) {
    serve_web_assets();
    app->compose_message.set(new_message());
  }
  // Shows the window and waits until its editor lives: the page posts its seed back then.
  void show() {
    // A failed ASSERT only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    driver.apply(first_batch(runtime, app, ui));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("change").empty(); }, 20s));
  }

  // Members are built in this order and destroyed in reverse. The ui takes the runtime's address,
  // so the runtime must stay above it.
  async::Runtime runtime;
  std::shared_ptr<app::App> app = std::make_shared<app::App>(app::App::Parts{});
  ravu::ui::NativeUi ui{{.runtime = &runtime, .framework = std::make_shared<OneWindow>()}};
  WindowDriver driver{720, 640};
};

TEST(ComposeBody, TabLeavesTheEditorForTheNextControlAndShiftTabComesBack) {
  ravu::native::testing::run_application([] {
    NewMessage window("compose-tab");
    ASSERT_NO_FATAL_FAILURE(window.show());
    auto& driver = window.driver;
    auto* body = driver.find("body")->outer.get();
    gtk_widget_grab_focus(driver.find("body")->inner.get());
    ASSERT_TRUE(driver.press_keys("x"));  // The page puts a printable key into the editor.
    // The first change is the seed that show() waited for, the second comes from the typed x.
    // Waiting for it proves the editor handles keys before Tab is sent.
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() >= 2; }));

    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for([&] { return !focus_within(driver.window(), body); }));
    EXPECT_TRUE(focus_within(driver.window(), driver.find("attach-desk")->outer.get()));
    ASSERT_TRUE(driver.press_keys("shift+Tab"));
    EXPECT_TRUE(driver.wait_for([&] { return focus_within(driver.window(), body); }));
    window.ui.close({"compose", 1});
  });
}

// Copies the bytes to the desktop's clipboard as a PNG image and pastes them into the editor; the
// editor's change message that carries a file.
std::optional<compose::Posted> paste_image(WindowDriver& driver, const std::string& image) {
  // Old changes are dropped so that a file from an earlier paste cannot be taken for this one.
  driver.clear_events();
  auto* bytes = g_bytes_new(image.data(), image.size());
  auto* provider = gdk_content_provider_new_for_bytes("image/png", bytes);
  // The provider holds its own reference to the bytes, and the clipboard its own to the provider,
  // so both local references can go.
  g_bytes_unref(bytes);
  gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), provider);
  g_object_unref(provider);
  gtk_widget_grab_focus(driver.find("body")->inner.get());
  EXPECT_TRUE(driver.press_keys("ctrl+v"));
  std::optional<compose::Posted> posted;
  EXPECT_TRUE(driver.wait_for(
      [&] {
        // Every poll rereads all changes, skipping those that do not parse or carry no file; if
        // several carry files, the last wins. On timeout the result stays empty.
        for (const auto& change : driver.events("change")) {
          auto read = json::read<compose::Posted>(std::string(change.at("value").as_string()));
          if (read && !read->files.empty()) posted = *std::move(read);
        }
        return posted.has_value();
      },
      20s));
  return posted;
}

TEST(ComposeBody, AnImageCopiedInAnotherProgramIsAttachedByteForByteUpToTheBound) {
  ravu::native::testing::run_application([] {
    NewMessage window("compose-paste");
    ASSERT_NO_FATAL_FAILURE(window.show());
    auto& driver = window.driver;

    // Several reads long, with every byte value and a NUL early on.
    std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The length 16 is given above because the literal holds NULs that would otherwise end it
    // early. As 7 is odd, i * 7 runs through all 256 byte values in every 256 steps; the image
    // ends at exactly 200,000 bytes.
    for (std::size_t i = 0; image.size() < 200'000; ++i) image.push_back(static_cast<char>(i * 7));
    const auto pasted = paste_image(driver, image);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->files.size(), 1u);
    const auto& file = pasted->files[0];
    EXPECT_EQ(file.filename, "Pasted image.png");
    EXPECT_EQ(file.content_type, "image/png");
    // The size counts raw bytes, not the longer base64 text in content, which takes 266,668
    // characters here.
    EXPECT_EQ(file.size, image.size());
    EXPECT_EQ(file.id.size(), 22u);
    ASSERT_TRUE(file.content);
    EXPECT_EQ(platform::base64::decode(*file.content), image);

    // An image over the bound is read no further than that, and reaches the window as a size.
    const auto huge = paste_image(driver, std::string(kAttachmentLimit + 8 * 1024 * 1024, 'x'));
    ASSERT_TRUE(huge);
    ASSERT_EQ(huge->files.size(), 1u);
    EXPECT_GT(huge->files[0].size, kAttachmentLimit);
    // The clipboard held 8 MiB more than the limit, so a size less than 1 MiB over it shows that
    // reading stopped early. It must still exceed the limit, or the image would look acceptable.
    EXPECT_LT(huge->files[0].size, kAttachmentLimit + 1024 * 1024);
    EXPECT_FALSE(huge->files[0].content);
    window.ui.close({"compose", 1});
  });
}

}  // namespace
}  // namespace zarno::compose_view
