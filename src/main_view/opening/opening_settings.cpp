#include <optional>
#include <string>
#include <utility>

#include "src/engine/settings_window.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/key_target.hpp"
#include "src/main_view/opening/rule_seed.hpp"

namespace zarno::main_view {

void MainView::open_settings(settings_view::SettingsSeed seed) {
  // Signed out there is no account whose settings could be shown, and every page would fail.
  if (signed_out_here()) return;
  if (state()->palette_open) close_palette();
  // What is typed after the key that asks for the window belongs to it: in the list the letters
  // would run mail shortcuts.
  if (window_) window_->pass_held_keys("settings");
  if (auto shown = app::show_settings(*app_, std::move(seed)); !shown) {
    flash(NoticeGlyph::error, std::move(shown).error());
  }
}

void MainView::open_rule(std::string address, std::string_view kind) {
  if (!app_->workspace_admin()) return;
  open_settings(settings_view::seed::Rule{rule_seed(std::move(address), kind)});
}

void MainView::mail_rule(std::string_view row, std::string_view kind) {
  if (!app_->workspace_admin()) return;
  auto sender = row_sender(row);
  if (!sender) {
    flash(NoticeGlyph::error, "That sender has no address for a rule.");
    return;
  }
  open_rule(std::move(*sender), kind);
}

void MainView::thread_rule(std::string_view kind) {
  if (!app_->workspace_admin()) return;
  auto reading = keys::reading_target(*state());
  if (!reading || !reading->sender) {
    flash(NoticeGlyph::error, "That message has no sender to make a rule from.");
    return;
  }
  open_rule(std::move(*reading->sender), kind);
}

}  // namespace zarno::main_view
