/*
 * Feeds the stored colour scheme, look and clock to the window's inputs and writes back what is
 * picked. A pick first changes app_->prefs; save_appearance then stores them, applies the design
 * and calls render_appearance, so the inputs follow the preferences rather than the click.
 */
#include "src/engine/main_window.hpp"
#include "src/engine/store.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/records.hpp"

namespace zarno::settings_view {

void SettingsView::render_appearance() {
  const auto prefs = app_->prefs.get();
  // The system case leaves the switch by break, so it shares the last return with a value that
  // matches no case.
  const auto scheme = [&] {
    switch (prefs.scheme) {
      case store::Scheme::light: return "light";
      case store::Scheme::dark: return "dark";
      case store::Scheme::system: break;
    }
    return "system";
  }();
  handle_.set_input(input::scheme.index, json::Value(std::string_view(scheme)));
  handle_.set_list(input::looks.index,
                   into_values(std::vector<Pick>{{"native", "Native"}, {"zarno", "Zarno"}}));
  handle_.set_input(input::look.index,
                    json::Value(prefs.look == store::Look::zarno ? "zarno" : "native"));
  handle_.set_input(input::clock.index,
                    json::Value(prefs.clock == time::Clock::h12 ? "h12" : "h24"));
}

void SettingsView::scheme_selected(Scheme scheme) {
  app_->prefs.with([&](store::Prefs& prefs) {
    switch (scheme) {
      case Scheme::light: prefs.scheme = store::Scheme::light; break;
      case Scheme::dark: prefs.scheme = store::Scheme::dark; break;
      case Scheme::system: prefs.scheme = store::Scheme::system; break;
    }
  });
  save_appearance();
}

void SettingsView::look_selected(std::string_view look) {
  app_->prefs.with([&](store::Prefs& prefs) {
    // Any word but "native" selects zarno.
    prefs.look = look == "native" ? store::Look::native : store::Look::zarno;
  });
  save_appearance();
}

void SettingsView::clock_selected(Clock clock) {
  app_->prefs.with([&](store::Prefs& prefs) {
    prefs.clock = clock == Clock::h12 ? time::Clock::h12 : time::Clock::h24;
  });
  save_appearance();
}

// Reads app_->prefs, so the caller changes them first. A failed store shows its error and returns,
// so the design is applied only after a successful store, and the main window is redrawn only
// after both.
void SettingsView::save_appearance() {
  if (auto saved = store::save(app_->prefs.get()); !saved) {
    with_state([&](SettingsState& state) {
      state.error = saved.error().full();
      state.busy = false;
    });
    render();
    return;
  }
  if (auto applied = app_->apply_design(); !applied) {
    fail(std::move(applied).error());
    return;
  }
  render_appearance();
  if (auto main = app_->main_view()) main->render();
}

}  // namespace zarno::settings_view
