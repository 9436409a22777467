/*
 * Carries the stored look and colour scheme to the open windows. App::apply_design sets the native
 * design at the host, sends the main window a theme word in a background task and has the compose
 * window follow the scheme. It returns without waiting for the main window's answer, whose failure
 * is only logged.
 */
#include "src/engine/design.hpp"

#include "platform/src/async/runtime.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/host/host.hpp"
#include "src/engine/app.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/main_window.hpp"
#include "src/theme/theme.hpp"

namespace zarno::app {

namespace {

theme::Look look_of(store::Look look) {
  return look == store::Look::native ? theme::Look::native : theme::Look::zarno;
}

ravu::ui::AppearanceScheme scheme_of(store::Scheme scheme) {
  // With no default label, a compiler can warn when the store gains a scheme that is not handled
  // here.
  switch (scheme) {
    case store::Scheme::light: return ravu::ui::AppearanceScheme::light;
    case store::Scheme::dark: return ravu::ui::AppearanceScheme::dark;
    case store::Scheme::system: break;
  }
  return ravu::ui::AppearanceScheme::system;
}

// Both parameters are taken by value, so the window and the word outlive the caller while the
// answer is awaited.
async::Task<void> tell_window(std::shared_ptr<ravu::ui::NativeWindow> window, std::string word) {
  json::Object arguments;
  arguments["theme"] = word;
  auto told = co_await window->invoke("__window:set_theme", json::Value(std::move(arguments)));
  if (!told) log::error("window theme", told.error().full());
}

// Prefers the runtime of the calling thread and falls back to the engine's; with neither, nothing
// is scheduled.
void start_on_callers_runtime(async::Task<void> task) {
  if (auto* runtime = async::Runtime::current()) {
    runtime->spawn(std::move(task)).detach();
  } else if (auto local = engine::local()) {
    if (auto started = local->runtime.spawn(std::move(task))) started->detach();
  }
}

}  // namespace

std::string_view scheme_word(store::Scheme scheme) {
  switch (scheme) {
    case store::Scheme::light: return "light";
    case store::Scheme::dark: return "dark";
    case store::Scheme::system: break;
  }
  return "system";
}

std::string_view theme_word(store::Look look, store::Scheme scheme) {
  // Native with dark gives "system", Zarno's look with dark gives "dark". The native design itself
  // still receives the chosen scheme.
  return look == store::Look::native ? "system" : scheme_word(scheme);
}

std::expected<void, std::string> App::apply_design() {
  // Read once, so the design and the theme word come from the same choice.
  const auto chosen = prefs.get();
  auto native = ravu::host::native_ui();
  if (!native) return std::unexpected(native.error().full());
  (*native)->set_design(theme::design(look_of(chosen.look), scheme_of(chosen.scheme)));

  std::vector<std::shared_ptr<ravu::ui::NativeWindow>> windows;
  if (auto view = main_view()) windows.push_back(view->window());
  const std::string word(theme_word(chosen.look, chosen.scheme));
  for (auto& window : windows) start_on_callers_runtime(tell_window(std::move(window), word));
  // The compose window's body is a page, which draws in the scheme it was last given.
  if (auto compose = compose_window.get().lock()) compose->follow_scheme();
  return {};
}

}  // namespace zarno::app
