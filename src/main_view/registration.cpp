/*
 * Registers a factory that opens a MainView for a window, and gives that view a command channel
 * running over the same window. add_view itself opens nothing: the factory runs when the registry
 * hands it a handle and a window.
 */
#include "src/client/invoke.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

// The window's command channel as the API client uses it: the window's own command runner.
class WindowInvoke final : public client::Invoke {
 public:
  explicit WindowInvoke(std::shared_ptr<ravu::ui::NativeWindow> window)
      : window_(std::move(window)) {}

  async::Task<std::expected<json::Value, std::string>> invoke(std::string command,
                                                              json::Value arguments) override {
    // Command and arguments are taken by value, so they live in the coroutine frame until moved on
    // here.
    auto answer = co_await window_->invoke(std::move(command), std::move(arguments));
    // Callers get plain text, so the window's own error type stays behind this class.
    if (!answer) co_return std::unexpected(answer.error().full());
    co_return std::move(*answer);
  }

 private:
  std::shared_ptr<ravu::ui::NativeWindow> window_;
};

}  // namespace

std::expected<void, ravu::ui::ViewError> add_view(ravu::ui::Views& views,
                                                  std::shared_ptr<app::App> app,
                                                  engine::RuntimeHandle runtime) {
  return views.add<Zarno>(
      [app = std::move(app), runtime = std::move(runtime)](
          ravu::ui::ViewHandle handle, std::shared_ptr<ravu::ui::NativeWindow> window) {
        // The channel must copy the window pointer before the initializer below moves it away.
        auto invoke = std::make_shared<WindowInvoke>(window);
        return MainView::open({.app = app,
                               .handle = std::move(handle),
                               .window = std::move(window),
                               .invoke = std::move(invoke),
                               .runtime = runtime});
      });
}

}  // namespace zarno::main_view
