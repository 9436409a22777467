#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/main_window.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::compose_view {
namespace {

// The main window's controller as the compose window uses it.
class MainViewWindow final : public MainWindow {
 public:
  explicit MainViewWindow(std::shared_ptr<main_view::MainView> view) : view_(std::move(view)) {}

  bool phone() const override { return view_->state()->phone; }
  void flash(std::string_view glyph, std::string text) override {
    view_->flash(glyph_of(glyph), std::move(text));
  }
  void refresh() override { view_->refresh(); }
  void render_bar() override { view_->render_bar(); }
  void undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                   std::function<async::Task<void>(bool run)> then) override {
    view_->undo_window(id, std::move(text), glyph_of(glyph), std::move(then));
  }
  void delete_draft(std::string id, bool stored) override {
    view_->delete_draft(std::move(id), stored);
  }
  client::Client client() const override { return view_->client(); }
  void run_apart(async::Task<void> task) override {
    // The task is captured by reference and moved out, so the callback has to run before this call
    // returns, and only once.
    view_->start([&task](const std::shared_ptr<main_view::MainView>&) { return std::move(task); });
  }

 private:
  // A glyph name that can't be read becomes the error glyph, so the notice still appears.
  static main_view::NoticeGlyph glyph_of(std::string_view glyph) {
    auto read = json::from_value<main_view::NoticeGlyph>(json::Value(glyph));
    return read ? *read : main_view::NoticeGlyph::error;
  }

  std::shared_ptr<main_view::MainView> view_;
};

}  // namespace

std::shared_ptr<MainWindow> main_window(const app::App& app) {
  if (auto stand_in = app.main_window.get().lock()) return stand_in;
  // Each call makes a new wrapper that shares ownership of the view, so two results for one view
  // are different pointers.
  if (auto view = app.main_view()) return std::make_shared<MainViewWindow>(std::move(view));
  return nullptr;
}

}  // namespace zarno::compose_view
