/*
 * Opens the settings window over a demo database, brings it to one page after another and checks
 * and photographs each, in light and then in dark. The fixture seeds a temporary directory,
 * launches an engine on it and hands the engine's router to the app, while commands of the
 * window's own channel get canned answers. The interface emits its changes as text batches, which
 * the test collects and applies to the GTK driver, so the waits keep applying batches until the
 * wanted state is reached. The helpers then walk the widget tree to judge nesting and width.
 */
#include <format>
#include <functional>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/ui/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/batches.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "server/src/demo/demo.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/engine.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/view.hpp"
#include "src/theme/theme.hpp"

namespace zarno::settings_view {
namespace {

using platform::must;
using ravu::native::testing::Batches;
using ravu::native::testing::pump;
using ravu::native::testing::ScreenshotFolder;
using ravu::native::testing::WindowDriver;

// The window's commands: the hosted service answers with one connected assistant, its
// permissions and one thing it did; every other command is answered with null.
class HostedPages final : public client::Invoke {
 public:
  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override {
    // Only commands that start with "http:" get a reply with a status and a body; the rest succeed
    // with null, so they raise no error on a page.
    if (!command.starts_with("http:")) co_return json::Value(nullptr);
    const std::string url(arguments.get_object().at("url").get_string());
    json::Object reply;
    reply["status"] = 200;
    // The activity path may be followed by more text, so it is searched for anywhere in the URL,
    // while permissions must end it. Any other URL gets the list of assistants. The body is JSON
    // as text, not a nested value.
    if (url.contains("/assistant-activity")) {
      reply["body"] =
          R"([{"id":7,"client":"ada","assistant":"Ada","label":"","summary":"Drafted a reply )"
          R"(to Ann","created":1766000000000,"expires":null,"outcome":"succeeded",)"
          R"("reason":null,"can_undo":true}])";
    } else if (url.ends_with("/permissions")) {
      reply["body"] =
          R"({"read":"allow_always","drafts":"ask_every_time","send":"ask_every_time"})";
    } else {
      // The client "ada" is the id that the last shot opens, so the two must stay the same.
      reply["body"] = R"({"assistants":[{"client":"ada","name":"Ada","accounts":["personal"]}]})";
    }
    co_return json::Value(std::move(reply));
  }
};

// Whether the widget is drawn as a box of its own: a card, or a filled or edged surface.
bool boxed(GtkWidget* widget) {
  return gtk_widget_has_css_class(widget, "ravu-card") ||
         gtk_widget_has_css_class(widget, "ravu-box") ||
         gtk_widget_has_css_class(widget, "ravu-filled");
}

// The shown boxes that lie inside another shown box, by their widget type.
void boxes_in_boxes(GtkWidget* widget, bool inside, std::vector<std::string>& found) {
  // An unmapped widget ends the walk for its whole subtree, so pages that exist but are not on
  // show are not counted.
  if (!gtk_widget_get_mapped(widget)) return;
  const bool box = boxed(widget);
  if (box && inside) found.emplace_back(G_OBJECT_TYPE_NAME(widget));
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // The flag stays set all the way down, so plain containers between two boxes do not hide the
    // nesting. A card holding a filled row that holds another card gives two entries, the row and
    // the inner card; two cards side by side give none.
    boxes_in_boxes(child, inside || box, found);
  }
}

// The least width the widget can be given.
int least_width(GtkWidget* widget) {
  int least = 0;
  // The -1 asks for the minimum at no particular height; the natural width and the baselines are
  // not needed.
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
  return least;
}

// The road from the widget down to what holds it widest: at each step the shown child that
// asks for the most width, named by its type, its classes and its least width.
std::string widest_road(GtkWidget* widget) {
  std::string road;
  // Follows one child per level until a widget has no visible child. A result may read " >
  // GtkBox.vertical (700) > GtkLabel.title 'Mail' (690)", which points at the label as the one to
  // shorten.
  for (auto* at = widget; at != nullptr;) {
    road += std::format(" > {}", G_OBJECT_TYPE_NAME(at));
    char** classes = gtk_widget_get_css_classes(at);
    for (char** name = classes; name != nullptr && *name != nullptr; ++name) {
      road += std::format(".{}", *name);
    }
    // GTK hands over a newly allocated array, which the caller must free along with its strings.
    g_strfreev(classes);
    if (GTK_IS_LABEL(at)) road += std::format(" '{}'", gtk_label_get_text(GTK_LABEL(at)));
    road += std::format(" ({})", least_width(at));
    GtkWidget* widest = nullptr;
    for (auto* child = gtk_widget_get_first_child(at); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (!gtk_widget_get_visible(child)) continue;
      // The comparison is strict, so of equally wide children the first one is followed.
      if (widest == nullptr || least_width(child) > least_width(widest)) widest = child;
    }
    at = widest;
  }
  return road;
}

// What a screenshot shows: the page's name and how the window is brought to it.
struct Shot {
  // Becomes part of the screenshot's file name as well as the failure messages, so it must be
  // unique and fit for a path.
  std::string name;
  std::function<void(SettingsView&)> go;
};

// Holds everything a window needs for one test. SetUp builds the data, the engine and the app
// once; open() may then be called repeatedly, each time putting a new interface over the same app.
class SettingsWindowScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path());
    {
      // The seeding runtime lives only in this block, so it is gone before the engine is launched
      // on the same directory.
      async::Runtime seeding({.name = "seed", .threads = 1});
      must(seeding.block_on(server::demo::seed((dir_ / "zarno.db").string(),
                                               std::string(engine::kBucketKey), std::nullopt)));
    }
    // The engine comes before the app because the app's router is taken from the engine's handle.
    engine_.emplace(must(engine::Engine::launch(dir_.path())));
    app_ = std::make_shared<app::App>(app::App::Parts{.router = engine_->handle()->router()});
    app_->install_composer(compose_view::composer());
    // The owner of the workspace, who is offered every page.
    app_->selected.set(server::MemberOf{.id = "w1", .name = "Home", .role = server::Role::owner});
    app_->sync_status.with([](app::SyncStatus& status) { status.reachable = true; });
  }

  // The interface goes first, while the engine behind its views still runs. GoogleTest calls
  // TearDown even after a failed SetUp, so the engine may never have been launched.
  void TearDown() override {
    ui_.reset();
    if (engine_) engine_->stop();
  }

  // Registers the settings view and opens its window in the given scheme. The callback keeps a
  // reference to the batches, so they must outlive the window.
  void open(Batches& batches, bool dark) {
    ui_ = std::make_unique<ravu::ui::NativeUi>(ravu::ui::NativeUi::Options{
        &runtime_,
        framework_,
        nullptr,
        {.namespace_path = "zarno-screens", .cache_root_override = dir_ / "cache"}});
    // Set before the view is registered and opened, so the first batch already carries the right
    // colours.
    ui_->set_design(theme::design(theme::Look::zarno, dark ? ravu::ui::AppearanceScheme::dark
                                                           : ravu::ui::AppearanceScheme::light));
    auto registered = ui_->register_views(
        [&](ravu::ui::Views& views) {
          return views.add(
              Settings::descriptor(),
              [this](ravu::ui::ViewHandle handle, std::shared_ptr<ravu::ui::NativeWindow> window) {
                auto view = SettingsView::open({.app = app_,
                                                .handle = handle,
                                                .window = std::move(window),
                                                .invoke = std::make_shared<HostedPages>(),
                                                .runtime = engine::RuntimeHandle(runtime_)});
                // The window's dispatcher holds its controller, as the program's registration does.
                return ravu::ui::Dispatcher([view, handle](const ravu::ui::ActionEvent& event) {
                  // Actions from the window reach the controller through this closure, which
                  // captures the view by value and so shares its ownership.
                  return Settings::dispatch(*view, handle, event);
                });
              });
        },
        std::nullopt);
    ASSERT_TRUE(registered) << registered.error().text();
    // The same three values identify the window again when the test closes it.
    const ravu::owner::WindowOwner owner{"settings", 1, ravu::owner::OwnerOrigin::window};
    framework_->open(owner);
    auto opened =
        ui_->open("settings", owner, [&](std::string text) { batches.add(std::move(text)); });
    ASSERT_TRUE(opened) << opened.error().text();
  }

  // Declared first and so destroyed last, after the engine and the interface whose files lie in
  // it.
  platform::TempDir dir_;
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  // Shared by the interface, the view and the test's own requests. It is declared before the
  // interface, which keeps a plain pointer to it.
  async::Runtime runtime_{{.name = "screens", .threads = 2}};
  std::shared_ptr<ravu::ui::testing::FakeFramework> framework_ =
      std::make_shared<ravu::ui::testing::FakeFramework>();
  std::unique_ptr<ravu::ui::NativeUi> ui_;
};

TEST_F(SettingsWindowScreens, EveryPageDrawsInLightAndDark) {
  // The returned closure copies the id, so it stays valid after this helper has returned.
  auto section = [](SectionId id) {
    return [id](SettingsView& view) { view.open_section_key(id); };
  };
  // The shots run in this order on one window, so each starts from the state its predecessor left
  // behind. With 13 shots and two schemes, a full run writes 26 files.
  const std::vector<Shot> shots{
      {"accounts", section(SectionId::accounts)},
      {"account", [](SettingsView& view) { view.apply_seed(seed::NewAccount{}); }},
      {"views", section(SectionId::views)},
      {"rules", section(SectionId::rules)},
      {"rule",
       [](SettingsView& view) {
         view.apply_seed(seed::Rule{{text::ConditionKind::from, "ann@example.com"}});
       }},
      {"notifications", section(SectionId::notifications)},
      {"workspace", section(SectionId::workspace)},
      {"people",
       [](SettingsView& view) {
         // The people are put into the state before the page opens, so both an active owner and an
         // invited viewer can be drawn without a server reply.
         view.with_state([](SettingsState& state) {
           state.people = {{.person = "p1",
                            .email = "sam@example.com",
                            .role = server::Role::owner,
                            .state = "active"},
                           {.person = "p2",
                            .email = "robin@example.com",
                            .role = server::Role::viewer,
                            .state = "invited"}};
           // Matches the id of the first person, so the current user is the owner.
           state.you = "p1";
         });
         view.open_section_key(SectionId::people);
       }},
      {"personal", section(SectionId::personal)},
      {"storage", section(SectionId::storage)},
      {"appearance", section(SectionId::appearance)},
      {"assistants", section(SectionId::assistants)},
      {"assistant", [](SettingsView& view) { view.open_assistant("ada"); }},
  };
  ravu::native::testing::run_application([&] {
    const ScreenshotFolder folder;
    for (bool dark : {false, true}) {
      // The libadwaita scheme and the design set in open() are separate settings and must be
      // switched together, or widgets and theme would disagree.
      adw_style_manager_set_color_scheme(
          adw_style_manager_get_default(),
          dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
      Batches batches;
      open(batches, dark);
      WindowDriver driver(1100, 720);
      auto view = std::static_pointer_cast<settings_view::SettingsView>(app_->settings_view());
      ASSERT_TRUE(view);
      // The test loads the workflow and the accounts itself, through the view's client, and stores
      // them in the app before the first batch is applied.
      auto workflow = runtime_.block_on(
          view->client().request<model::WorkflowResponse>("/workflow", client::Method::get));
      ASSERT_TRUE(workflow) << workflow.error().text();
      app_->workflow.set(*workflow);
      auto accounts = runtime_.block_on(view->client().accounts());
      ASSERT_TRUE(accounts) << accounts.error().text();
      app_->accounts.set(accounts->accounts);
      // The window needs at least one applied batch before it can be waited for as shown.
      ASSERT_TRUE(driver.wait_for([&] { return batches.apply_to(driver) > 0; }));
      ASSERT_TRUE(driver.wait_shown());
      // The first load of the workspace's settings lands.
      ASSERT_TRUE(driver.wait_for([&] {
        batches.apply_to(driver);
        return view->snapshot().settings.has_value();
      }));
      // Starts empty for each scheme, so the light window's height is not held against the dark
      // one's.
      std::optional<int> height;
      for (const auto& shot : shots) {
        shot.go(*view);
        // A page that the window already shows sends nothing new.
        driver.wait_for([&] { return batches.apply_to(driver) > 0; }, std::chrono::seconds(1));
        // The page's own load answers later; draw until the window has stopped changing.
        do {
          // Ends only after a full 300 ms pause that brought no new batch, so a late answer gives
          // the page another round.
          pump(std::chrono::milliseconds(300));
        } while (batches.apply_to(driver) > 0);
        EXPECT_EQ(view->snapshot().error, "") << shot.name;
        // The window is driven at 1100 wide but must still be able to shrink to 640. On failure
        // the message names the chain of widgets that prevents it.
        EXPECT_LE(least_width(GTK_WIDGET(driver.window())), 640)
            << shot.name << widest_road(GTK_WIDGET(driver.window()));
        // The page lies open on the window, so its groups are the only boxes.
        std::vector<std::string> nested;
        boxes_in_boxes(GTK_WIDGET(driver.window()), false, nested);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(nested.empty())
            << shot.name << ": " << nested.size() << " boxes in a box, " << nested.front();
        // A long page scrolls within the page area rather than growing the window.
        const int shown_height = gtk_widget_get_height(GTK_WIDGET(driver.window()));
        // The first shot is compared with itself; after that each is compared with the one before.
        // Heights of 720, 720 and 760 would fail at the third.
        EXPECT_EQ(shown_height, height.value_or(shown_height)) << shot.name;
        height = shown_height;
        // Catches a page drawn in the wrong scheme: the average must fall on the dark or the light
        // side of 0.5, and exactly 0.5 fails both.
        const auto luminance = ravu::native::testing::mean_luminance(GTK_WIDGET(driver.window()));
        if (dark) {
          EXPECT_LT(luminance, 0.5) << shot.name;
        } else {
          EXPECT_GT(luminance, 0.5) << shot.name;
        }
        ASSERT_TRUE(driver.screenshot(
            folder / std::format("settings-{}-{}.png", shot.name, dark ? "dark" : "light")));
      }
      ui_->close({"settings", 1, ravu::owner::OwnerOrigin::window});
      // Drops the test's own share of the view before the next pass opens a new one.
      view.reset();
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  });
}

}  // namespace
}  // namespace zarno::settings_view
