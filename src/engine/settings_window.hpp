#pragma once

#include <expected>
#include <string>

#include "src/engine/settings_seed.hpp"

// The settings window as the engine and the main window reach it, which know it only through
// this interface: its controller implements it and the application state holds it.
namespace zarno::app {

class App;

// The open settings window: what the main window tells it and asks of it. Held by the
// application state's `settings_window`; any thread may call it.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;

  // Applies what another window asked for (see `SettingsSeed`) and renders.
  virtual void apply_seed(const settings_view::SettingsSeed& seed) = 0;
  // Draws the whole window from its state and the application's data.
  virtual void render() = 0;
  // Reloads what the window shows in the background.
  virtual void refresh() = 0;
  // After the main window switched workspace: a fresh state, then a reload.
  virtual void workspace_switched() = 0;
  // After the device signed out elsewhere: closes the window, whose contents were the account's.
  virtual void signed_out() = 0;
  // Asks whether to sign out, in this window.
  virtual void offer_sign_out() = 0;
};

// Opens the settings window on `seed`: an open window applies it and comes to the front; else
// the seed waits in the application and the window is created, whose opening applies it. The
// error is a text for the caller to show (the window could not be focused or created). Any
// thread.
std::expected<void, std::string> show_settings(App& app, settings_view::SettingsSeed seed);

}  // namespace zarno::app
