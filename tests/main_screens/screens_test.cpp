/*
 * Draws the main window with GTK from seeded demo mail and checks the rows, the brightness, the
 * selection and the screenshots. The fixture seeds a database, launches the engine on it and gives
 * the app the engine's router, so the mail comes through real requests. The MainView turns it into
 * inputs on the view handle, the UI emits these as text batches, and nothing reaches a widget
 * until a test applies the batches to the driver. Each window therefore goes through the same
 * order: open, create the driver, load, set the frame, render, apply, wait, then close.
 */
#include <format>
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
#include "src/engine/engine.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/view.hpp"
#include "src/theme/theme.hpp"

namespace zarno::main_view {
namespace {

using platform::must;
using ravu::native::testing::Batches;
using ravu::native::testing::pump;
using ravu::native::testing::ScreenshotFolder;
using ravu::native::testing::WindowDriver;

// The window commands the controller sends; none is answered.
class NoCommands final : public client::Invoke {
 public:
  // Returns a JSON null at once, so a controller waiting on a command goes on with no host behind
  // it.
  async::Task<std::expected<json::Value, std::string>> invoke(std::string, json::Value) override {
    co_return json::Value(nullptr);
  }
};

// The frame that the bar draws around the list for a signed-in member: the desk form with the
// list and the reader side by side.
void frame(const ravu::ui::ViewHandle& handle) {
  // These values go straight to the handle, past the controller. They must be written after the
  // controller has drawn its signed-out state and before any step whose own values should win.
  auto text = [&](ravu::ui::InputSlot slot, std::string_view words) {
    handle.set_input(slot.index, json::Value(boost::json::string_view(words)));
  };
  text(input::screen, "app");
  text(input::form, "desk");
  text(input::bar, "view");
  text(input::dock, "none");
  text(input::sort_shape, "choice");
  text(input::reader, "none");
  for (auto slot : {input::app_shown, input::list_shown, input::reader_shown, input::can_write,
                    input::list_header_shown, input::place_title_shown, input::files_header_shown,
                    input::me_shown, input::search_words_shown}) {
    handle.set_input(slot.index, true);
  }
  text(input::search_key, "Ctrl K");
  text(input::me_initials, "AN");
  text(input::me_face, "initials");
  handle.set_input(input::split_fraction.index, 0.42);
}

// The list view at or below `widget` that holds `rows` rows, or null.
GtkListView* list_view_of(GtkWidget* widget, unsigned rows) {
  // Searches depth first and returns the first match. A list view with another number of rows is
  // passed over, and its children are still searched, so the count must be one that singles out
  // the wanted list.
  if (GTK_IS_LIST_VIEW(widget)) {
    auto* model = G_LIST_MODEL(gtk_list_view_get_model(GTK_LIST_VIEW(widget)));
    if (model != nullptr && g_list_model_get_n_items(model) == rows) return GTK_LIST_VIEW(widget);
  }
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = list_view_of(child, rows)) return found;
  }
  return nullptr;
}

class MainWindowScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path());
    {
      // Seeding has a runtime of its own in a block of its own, so it is over and gone before the
      // engine starts on the same directory.
      async::Runtime seeding({.name = "seed", .threads = 1});
      // The engine is later given just the directory, so the file name and the key used here must
      // be the ones it opens.
      must(seeding.block_on(server::demo::seed((dir_ / "zarno.db").string(),
                                               std::string(engine::kBucketKey), std::nullopt)));
    }
    engine_.emplace(must(engine::Engine::launch(dir_.path())));
    // The app gets the engine's own router, so its requests are answered within this process.
    app_ = std::make_shared<app::App>(app::App::Parts{.router = engine_->handle()->router()});
    app_->install_composer(compose_view::composer());
  }

  void TearDown() override {
    // The view goes before the UI it draws into, and the engine stops after both, since the view's
    // requests end there. The engine is tested first because TearDown also runs after a SetUp that
    // failed part way.
    view_.reset();
    ui_.reset();
    if (engine_) engine_->stop();
  }

  // Opens the window on the runtime; its batches are queued for the driver.
  void open(Batches& batches, bool dark) {
    // Every call makes a new UI, so a test that loops over schemes or widths registers its view
    // afresh each time.
    ui_ = std::make_unique<ravu::ui::NativeUi>(ravu::ui::NativeUi::Options{
        &runtime_,
        framework_,
        nullptr,
        {.namespace_path = "zarno-screens", .cache_root_override = dir_ / "cache"}});
    ui_->set_design(theme::design(theme::Look::zarno, dark ? ravu::ui::AppearanceScheme::dark
                                                           : ravu::ui::AppearanceScheme::light));
    auto registered = ui_->register_views(
        [&](ravu::ui::Views& views) {
          return views.add(
              Zarno::descriptor(),
              [this](ravu::ui::ViewHandle handle, std::shared_ptr<ravu::ui::NativeWindow> window) {
                // The factory leaves the controller in view_, which the tests then drive by
                // calling its load and render methods directly.
                view_ = std::make_shared<MainView>(
                    MainView::Parts{.app = app_,
                                    .handle = handle,
                                    .window = std::move(window),
                                    .invoke = std::make_shared<NoCommands>(),
                                    .runtime = engine::RuntimeHandle(runtime_)});
                // Actions from the widgets are accepted and ignored, so only the test's own calls
                // change the state.
                return ravu::ui::Dispatcher([](const ravu::ui::ActionEvent&) {
                  return std::expected<void, ravu::ui::EventError>{};
                });
              });
        },
        std::nullopt);
    ASSERT_TRUE(registered) << registered.error().text();
    const ravu::owner::WindowOwner owner{"main", 1, ravu::owner::OwnerOrigin::window};
    // The framework has to know the window before the UI opens a view in it. Closing names the
    // same owner again: "main", 1 and the window origin.
    framework_->open(owner);
    // The callback keeps a reference to the caller's queue, so that queue must live until the
    // window is closed.
    auto opened =
        ui_->open("zarno", owner, [&](std::string text) { batches.add(std::move(text)); });
    ASSERT_TRUE(opened) << opened.error().text();
    handle_ = *opened;
  }

  // Fetches the workflow from the engine and loads the Inbox into the open window.
  void load_inbox() {
    // Both block_on calls hold the calling thread until the work is done, so the rows are in the
    // state when this returns. The workflow is stored first, so that it is there when the Inbox
    // loads.
    auto workflow = runtime_.block_on(
        view_->client().request<model::WorkflowResponse>("/workflow", client::Method::get));
    ASSERT_TRUE(workflow) << workflow.error().text();
    app_->workflow.set(*workflow);
    runtime_.block_on(view_->load(std::nullopt));
  }

  // Members are destroyed in reverse order, so the directory outlives the engine and the UI, which
  // keep their database and cache in it.
  platform::TempDir dir_;
  std::optional<engine::Engine> engine_;
  std::shared_ptr<app::App> app_;
  // Declared before ui_ and view_, which both use this runtime, so that it outlives them.
  async::Runtime runtime_{{.name = "screens", .threads = 2}};
  std::shared_ptr<ravu::ui::testing::FakeFramework> framework_ =
      std::make_shared<ravu::ui::testing::FakeFramework>();
  std::unique_ptr<ravu::ui::NativeUi> ui_;
  std::shared_ptr<MainView> view_;
  std::optional<ravu::ui::ViewHandle> handle_;
};

TEST_F(MainWindowScreens, TheInboxDrawsAtEveryWidthInLightAndDark) {
  ravu::native::testing::run_application([&] {
    const ScreenshotFolder folder;
    for (bool dark : {false, true}) {
      adw_style_manager_set_color_scheme(
          adw_style_manager_get_default(),
          dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
      for (int width : {640, 1100, 1600}) {
        Batches batches;
        open(batches, dark);
        WindowDriver driver(width, 820);
        // An ASSERT inside a helper only leaves the helper; this wrapper ends the test body as
        // well, before it draws an empty window.
        ASSERT_NO_FATAL_FAILURE(load_inbox());
        // The test's device is signed out, so the bar closes the gate; draw the signed-in frame
        // over it.
        frame(*handle_);
        view_->render_stream();
        // The window cannot appear until the first batch has been applied, so this wait must come
        // before the one for the window.
        ASSERT_TRUE(driver.wait_for([&] { return batches.apply_to(driver) > 0; }));
        ASSERT_TRUE(driver.wait_shown());
        // Batches may still arrive after the first, so the wait goes on applying them while it
        // looks for the list.
        ASSERT_TRUE(driver.wait_for([&] {
          batches.apply_to(driver);
          return driver.find("mail") != nullptr;
        }));
        // Keeps the main loop running for a while, so that layout and drawing settle before the
        // window is measured.
        pump(std::chrono::milliseconds(400));
        EXPECT_GT(handle_->list(input::mail_rows.index).size(), 3u);
        // A coarse check that the forced scheme reached the drawn pixels: the mean must fall on
        // the dark or the light side of one half.
        const auto luminance = ravu::native::testing::mean_luminance(GTK_WIDGET(driver.window()));
        if (dark) {
          EXPECT_LT(luminance, 0.5);
        } else {
          EXPECT_GT(luminance, 0.5);
        }
        batches.apply_to(driver);
        ASSERT_TRUE(driver.screenshot(
            folder / std::format("main-{}-{}.png", width, dark ? "dark" : "light")));
        // Close the window while its queue still exists, because both the queue and the driver go
        // out of scope at the end of this pass.
        ui_->close({"main", 1, ravu::owner::OwnerOrigin::window});
        view_.reset();
      }
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // the tests that follow.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  });
}

TEST_F(MainWindowScreens, TheReaderDrawsAThreadBesideTheListInLightAndDark) {
  ravu::native::testing::run_application([&] {
    const ScreenshotFolder folder;
    for (bool dark : {false, true}) {
      adw_style_manager_set_color_scheme(
          adw_style_manager_get_default(),
          dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
      Batches batches;
      open(batches, dark);
      WindowDriver driver(1600, 900);
      ASSERT_NO_FATAL_FAILURE(load_inbox());
      {
        // The block ends the use of the state before the rendering and reading below.
        auto state = view_->state();
        const auto rows = shown(*state, 0)->targets;
        ASSERT_FALSE(rows.empty());
        state->layout_split = true;
        // The size class is written by hand, to match the width of the driver, as the wide split
        // layout is what puts the reader beside the list.
        state->size_class = "w1600";
        // The cursor, the row being read and the reader's thread all get the same id, so that the
        // list and the reader agree.
        state->aimed = state->reading = state->reader_thread = rows.front().id;
      }
      frame(*handle_);
      view_->render_stream();
      runtime_.block_on(view_->read_thread());
      // The frame set this input to "none", so "thread" proves that read_thread filled the reader.
      // Setting the frame after it would hide the thread again.
      ASSERT_EQ(handle_->input(input::reader.index), json::Value("thread"));
      ASSERT_TRUE(driver.wait_for([&] { return batches.apply_to(driver) > 0; }));
      ASSERT_TRUE(driver.wait_shown());
      pump(std::chrono::milliseconds(600));
      batches.apply_to(driver);
      // A window under load may not have its first frame yet; the shot waits for it.
      const auto reader = folder / std::format("reader-{}.png", dark ? "dark" : "light");
      ASSERT_TRUE(driver.wait_for([&] { return driver.screenshot(reader); }));
      ui_->close({"main", 1, ravu::owner::OwnerOrigin::window});
      view_.reset();
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  });
}

TEST_F(MainWindowScreens, TheKeyHelpDrawsOverTheListInLightAndDark) {
  ravu::native::testing::run_application([&] {
    const ScreenshotFolder folder;
    for (bool dark : {false, true}) {
      adw_style_manager_set_color_scheme(
          adw_style_manager_get_default(),
          dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
      Batches batches;
      open(batches, dark);
      WindowDriver driver(1100, 820);
      ASSERT_NO_FATAL_FAILURE(load_inbox());
      frame(*handle_);
      view_->render_stream();
      // The flag alone draws nothing; render_overlays turns it into inputs, including the list of
      // key bindings checked below.
      view_->state()->help_open = true;
      view_->render_overlays();
      ASSERT_TRUE(driver.wait_for([&] { return batches.apply_to(driver) > 0; }));
      ASSERT_TRUE(driver.wait_shown());
      pump(std::chrono::milliseconds(600));
      batches.apply_to(driver);
      EXPECT_FALSE(handle_->list(input::bindings.index).empty());
      const auto help = folder / std::format("help-{}.png", dark ? "dark" : "light");
      ASSERT_TRUE(driver.wait_for([&] { return driver.screenshot(help); }));
      ui_->close({"main", 1, ravu::owner::OwnerOrigin::window});
      view_.reset();
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  });
}

TEST_F(MainWindowScreens, EveryMarkedRowIsDrawnSelected) {
  ravu::native::testing::run_application([&] {
    Batches batches;
    open(batches, false);
    WindowDriver driver(1100, 820);
    ASSERT_NO_FATAL_FAILURE(load_inbox());
    std::vector<std::string> rows;
    for (const auto& target : shown(*view_->state(), 0)->targets) rows.push_back(target.id);
    ASSERT_GE(rows.size(), 3u);
    // Marks the first and third rows and leaves a gap, so a selection drawn as one range, or only
    // its last row, would fail below.
    view_->select({rows[0], rows[2]});
    // The signed-out device's bar closes the gate; draw the signed-in frame over it.
    frame(*handle_);
    view_->render_stream();
    ASSERT_TRUE(driver.wait_for([&] { return batches.apply_to(driver) > 0; }));
    ASSERT_TRUE(driver.wait_shown());
    GtkListView* list = nullptr;
    ASSERT_TRUE(driver.wait_for([&] {
      batches.apply_to(driver);
      // The number of rows tells the mail list from other list views. It matches only once the
      // batches have filled the model, so the search is repeated after each application.
      list = list_view_of(GTK_WIDGET(driver.window()), rows.size());
      return list != nullptr;
    }));
    pump(std::chrono::milliseconds(200));
    batches.apply_to(driver);
    // Reads the selection from the widget's own model, which shows that the marks got through the
    // batches to GTK and not just into the view's state.
    auto* selection = gtk_list_view_get_model(list);
    EXPECT_TRUE(gtk_selection_model_is_selected(selection, 0));
    EXPECT_FALSE(gtk_selection_model_is_selected(selection, 1));
    EXPECT_TRUE(gtk_selection_model_is_selected(selection, 2));
    ui_->close({"main", 1, ravu::owner::OwnerOrigin::window});
    view_.reset();
  });
}

}  // namespace
}  // namespace zarno::main_view
