#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/async/task.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/core/ui/view.hpp"
#include "src/client/client.hpp"
#include "src/client/invoke.hpp"
#include "src/engine/app.hpp"
#include "src/engine/engine_application.hpp"
#include "src/engine/runtime_handle.hpp"
#include "src/engine/settings_seed.hpp"
#include "src/engine/settings_window.hpp"
#include "src/settings_view/actions.hpp"
#include "src/settings_view/choices.hpp"
#include "src/settings_view/state.hpp"

namespace zarno::settings_view {

// Why a change cannot be made while the server is away, said as the accounts page says it.
inline constexpr std::string_view kServerAway =
    "Zarno's server can't be reached, so this can't be changed until it's back.";

// The controller of the settings window: the window's handles, the application, the window's
// command channel and the window's whole state behind one mutex. One per open settings window,
// always shared; made only by `open`. The application holds it weakly, so closing the window
// drops it. Actions arrive on the UI runtime's event worker; background tasks run on the runtime
// given to `open`, each holding the controller. Lock order: the application's settings-window
// slot, then the render mutex, then the state mutex, then any data lock of the application; none
// but the render mutex is held across a render, and none across a request or a task start.
class SettingsView final : public app::SettingsWindow,
                           public std::enable_shared_from_this<SettingsView> {
 public:
  struct Parts {
    std::shared_ptr<app::App> app;
    ravu::ui::ViewHandle handle;
    std::shared_ptr<ravu::ui::NativeWindow> window;
    std::shared_ptr<client::Invoke> invoke;
    // Where the window's background work runs.
    engine::RuntimeHandle runtime;
  };

  // Opens the controller of a new settings window: a fresh state in the main window's form, the
  // controller stored in the application's settings-window slot, the pending seed taken and
  // applied, then the first render and the first refresh. Called on the thread that opens the
  // window.
  static std::shared_ptr<SettingsView> open(Parts parts);
  explicit SettingsView(Parts parts, SettingsState state);
  SettingsView(const SettingsView&) = delete;
  SettingsView& operator=(const SettingsView&) = delete;

  const std::shared_ptr<app::App>& app() const { return app_; }
  const ravu::ui::ViewHandle& handle() const { return handle_; }
  // A client of the API for this window.
  client::Client client() const { return client::Client(invoke_, application_); }

  // Runs `change` on the state under the state mutex and returns what it returns. `change` must
  // not render, start a task or take the settings-window slot.
  template <class Change>
  decltype(auto) with_state(Change&& change) {
    std::lock_guard hold(state_mutex_);
    return std::forward<Change>(change)(state_);
  }
  // A copy of the whole state.
  SettingsState snapshot() {
    std::lock_guard hold(state_mutex_);
    return state_;
  }

  // Starts a detached task on the window's runtime, unless the controller is going away: `make`
  // receives a strong reference and returns the task, which holds it while it runs. False when
  // nothing started.
  template <class Make>
  bool start(Make make) const {
    auto me = std::const_pointer_cast<SettingsView>(weak_from_this().lock());
    if (!me) return false;
    auto started = runtime_.spawn(make(std::move(me)));
    if (!started) return false;
    started->detach();
    return true;
  }

  // ---- Opening and navigation

  // Applies what another window asked for (see `SettingsSeed`) and renders.
  void apply_seed(const SettingsSeed& seed) override;
  // A sidebar row, a row of one of the phone index's three lists, or the sidebar's selection
  // (its first key): opens the section of that key; an unknown key or an empty list does nothing.
  void open_section(std::string_view key);
  void section_selected(const std::vector<std::string>& keys);
  // Closes the page, shows the section and starts the loads that section needs.
  void open_section_key(SectionId section);
  // "Back": in the phone form from a section page to the index; from the account page, the rule
  // editor or an assistant page to the section page.
  void back();
  // Escape keeps what was typed: in an open dialog it closes the dialog alone, an untouched
  // identity or view name at once, asking whether to discard a changed one; with a new space or
  // view typed and not added, or a space's name changed, it asks whether to discard them, and an
  // untouched space rename it ends alone; a delete question or the bar before a rule is applied
  // to stored mail it answers with Cancel; on an account form or a rule editor with changes it
  // asks whether to discard them, an unchanged one it closes; else the window.
  void escape();
  // The answers to the question that Escape asks on a changed account form, rule editor or
  // identity dialog, over a new space or view typed or over a view's or space's changed name:
  // Discard closes the dialog or puts back the old name and leaves the keyboard in place, closes
  // the form with the keyboard back on what opened it, or, over a new space or view typed with no
  // rename open, drops them and closes the window, as that Escape would have with nothing typed.
  void keep_editing();
  void discard_changes();
  // Before "Back", another section or the window's close: on an account form or a rule editor
  // with changes, and for the window's close also in a changed identity dialog or over a new
  // space or view typed, asks the same question as Escape, to go on to `leaving` on Discard;
  // whether it asked.
  bool ask_before_leaving(Leaving leaving);
  // Escape on the page of spaces and views: asks over a new space or view typed or a space's
  // changed name, or ends an untouched space rename, and is true; false when nothing was typed.
  bool escape_drafts();
  // Escape in the identity, Rename view or invitation dialog: closes an untouched identity or view
  // name, asks over a changed one, and closes the invitation keeping its address; whether one was
  // open.
  bool escape_dialog();
  // Escape on the people page: saves the workspace's name as typed, as its Enter does, and
  // goes on once the service has it; whether there was such a name.
  bool escape_workspace_name();
  // Escape's last step: closes the window; a failure is shown in the window's error line.
  void escape_window();
  // "Done": closes the window; a failure is printed.
  void close();
  // Empties the page sub-state and renders.
  void close_page();

  // ---- Work steps shared by every page

  // A change starts: busy, generation raised, error emptied; renders.
  void mark_busy();
  // A change ended well: idle, generation raised; renders this window and the main window.
  void done();
  // A change failed: idle, the error text shown; renders.
  void fail(std::string text);
  // Shows kServerAway instead while the server is known to be unreachable.
  void fail(const client::ApiError& error);
  // While the server is known to be unreachable, says so through `fail` and gives true: the
  // caller then sends nothing that could only fail.
  bool refused_while_away();
  // Gives the keyboard focus to the named node, in the row of `row` when the node lies in a
  // list's rows, with the next change the window draws: where a user's work went once the
  // control that held the focus is gone.
  void focus_on(std::string_view name, std::optional<std::string_view> row = std::nullopt) const;
  // Gives the keyboard focus to the row of that key in the named list.
  void focus_list_row(std::string_view list, std::string_view key) const;
  // The Save button of the account page and of the rule editor (the account form wins): checks
  // the form and, when it passes, starts the save.
  void save();

  // ---- Data

  // Reloads the people, settings, rules and identities in the background; results of a run that
  // a change overtook are dropped.
  void refresh() override;
  // After the main window switched workspace: a fresh state on the People section, then a
  // reload.
  void workspace_switched() override;
  // After the device signed out elsewhere: closes the window, whose contents were the account's.
  void signed_out() override;
  // The application's approval requests still waiting, all of them or only the assistant's.
  std::size_t waiting(std::optional<std::string_view> client) const;

  // ---- Rendering

  // Draws the whole window from the state and the application's data. Takes the state mutex
  // itself: never call it with the mutex held. One render at a time reads the state and hands
  // what it read to the window, so that a render from a background task that read the state
  // before an action changed it hands it over while that action still runs, and the window
  // keeps what the person did since (a section chosen with the arrows) instead of going back.
  void render() override;
  // Has the desk's copy of the forms with unsaved changes (an account's, an identity's, a view's
  // new name) follow them, `kFormsCopyDelay` from the first change not copied; it goes once
  // they are saved, discarded or back as they opened. A password typed is never copied.
  void copy_forms_soon();
  static constexpr std::chrono::seconds kFormsCopyDelay{1};
  // Puts back the forms a stop left with unsaved changes, on their page, not yet saved, and the
  // page's line says so; forms of an account or a view that is gone are dropped, and the line
  // says that too.
  static async::Task<void> recover_forms(std::shared_ptr<SettingsView> view);

  // ---- Your account: sign-out and account deletion

  void render_personal();
  // Asks whether to sign out, a message being written put away as a draft first; Cancel reopens
  // it.
  void offer_sign_out() override;
  void ask_sign_out();
  void cancel_sign_out();
  void sign_out();
  void offer_delete_me();
  void cancel_delete_me();
  void personal_email_changed(std::string text);
  void delete_me();
  void open_me();

  // ---- Notifications and badge

  // Sets both switch lists from the held settings and the workflow.
  void render_notifications();
  void notify_view_toggled(std::string_view view, bool on);
  void badge_view_toggled(std::string_view view, bool on);
  void notify_view_activated(std::string_view view);
  void badge_view_activated(std::string_view view);
  // Sets the view's switch of the preference key: the prefs change here at once and are saved;
  // a failed save puts the previous prefs back.
  void toggle_view(std::string_view key, std::string_view view, bool on);

  // ---- Appearance

  void render_appearance();
  void scheme_selected(Scheme scheme);
  void look_selected(std::string_view look);
  void clock_selected(Clock clock);
  // Saves the device preferences and applies them to the windows.
  void save_appearance();

  // ---- Workspace and people

  // Writes the member rows and the workspace choices.
  void render_people();
  void workspace_selected(std::string id);
  void workspace_name_changed(std::string text);
  // Sends the typed workspace name as it is; the service refuses an empty one.
  void rename_workspace();
  void open_invite();
  void close_invite();
  void invite_email_changed(std::string text);
  void invite_role_selected(std::string role);
  void invite_person();
  void person_role_selected(std::string person, std::string role);
  void remove_person(std::string person);

  // ---- Mail accounts and sending identities

  // Writes every input of the accounts list and of the account page.
  void render_accounts();
  // Opens the account page on a stored account, or on a blank form for a new one.
  void open_account_now(std::optional<server::AccountResponse> account);
  void open_account(std::string_view name);
  void provider_selected(Provider provider);
  // Replaces one field of the open form with the text as typed.
  void account_field_changed(Action field, std::string text);
  void offer_delete_account();
  void continue_delete_account();
  void cancel_delete_account();
  void delete_name_changed(std::string text);
  // Deletes the edited account once its name was typed exactly.
  void delete_account();
  // Opens the identity dialog on the identity of that id, or blank when no identity has it.
  void edit_identity_now(std::string_view id);
  void identity_field_changed(Action field, std::string text);
  void identity_default_toggled(bool on);
  void cancel_identity();
  void save_identity();
  void ask_remove_identity(std::string id);
  void cancel_remove_identity();
  void remove_identity(std::string id);

  // Saves the checked account form: creates the account, or changes `editing` when set.
  void save_account_now(std::optional<server::AccountResponse> editing, text::AccountFields form);

  // ---- Views and spaces

  // Writes the spaces with their views, the new-space field and the start-space choice.
  void render_views();
  void rename_view(std::string_view name);
  void view_label_changed(std::string text);
  void cancel_rename_view();
  void save_view();
  void remove_view(std::string name);
  void new_view_changed(std::string space, std::string text);
  void add_view(std::string space);
  void new_space_changed(std::string text);
  void add_space();
  void rename_space(std::string_view name);
  void space_label_changed(std::string text);
  void cancel_rename_space();
  void save_space();
  void remove_space(std::string name);
  void start_space_selected(std::string name);

  // ---- Storage

  // Writes the figures, the store rows and the clearing dialog.
  void render_storage();
  // Reads the local copy's figures in the background.
  void load_storage();
  void ask_clear(std::string_view kind);
  void cancel_clear();
  // Clears the store whose dialog is open.
  void clear_store();

  // ---- Rules and the rule editor

  // Writes the rule rows and, with the editor open, the editor's inputs.
  void render_rules();
  // Reads the rules in the background; a list that a change overtook is dropped.
  void load_rules(std::uint64_t start);
  void rule_toggled(std::string id, bool on);
  // Moves the rule one place up (-1) or down (+1).
  void move_rule(std::string id, int step);
  void ask_delete_rule(std::string id);
  void cancel_delete_rule();
  void delete_rule(std::string id);
  // Counts the mail the rule matches and opens the confirmation.
  void apply_rule(std::string id);
  void confirm_plan();
  void cancel_plan();
  // The head button: a new account on the accounts page, a new rule on the rules page.
  void head_action();
  // The editor's inputs; empty condition and action lists while it is closed.
  void render_rule_editor();
  // Opens the editor on the stored rule of that id, or on a new rule.
  void edit_rule_now(std::optional<std::string> id);
  void rule_name_changed(std::string text);
  void rule_enabled_toggled(bool on);
  void add_condition();
  void remove_condition(std::string_view at);
  void condition_kind_selected(std::string_view at, text::ConditionKind kind);
  void condition_value_changed(std::string_view at, std::string text);
  void add_action();
  void remove_action(std::string_view at);
  void action_type_selected(std::string_view at, std::string_view type);
  void set_action_target(std::string_view at, std::string text);

  // Saves the checked rule: creates it, or replaces the stored rule `id` when set.
  void save_rule_now(text::RuleRequest request, std::optional<std::string> id);

  // ---- Assistants

  // Writes the assistants, the open assistant's permissions and the activity.
  void render_assistants();
  // Reads the connected assistants, then the first page of activity.
  void load_assistants();
  // Reads the next page of activity, of the open assistant or of all.
  void more_activity();
  // Forgets the activity held and reads its first page again.
  void reload_activity();
  void open_assistant(std::string_view client);
  // Sets one permission of the open assistant at once and sends the whole map; a refusal puts
  // back the map from before.
  void permission_selected(std::string key, std::string mode);
  void undo_activity(std::string_view id);
  void review_approvals();
  void ask_remove_assistant();
  void cancel_remove_assistant();
  void remove_assistant();

 private:
  // Answers the window's close requests, each with the question when there are changes; holds
  // the controller only while it answers one.
  static async::Task<void> watch_close(std::weak_ptr<SettingsView> held,
                                       std::shared_ptr<ravu::ui::NativeWindow> window);
  static async::Task<void> refresh_task(std::shared_ptr<SettingsView> view, std::uint64_t start);
  static async::Task<void> sign_out_now(std::shared_ptr<SettingsView> view);
  static async::Task<void> delete_me_now(std::shared_ptr<SettingsView> view);
  // Saves the preferences after a switch of the view `name` under the preference `key`.
  static async::Task<void> update_settings(std::shared_ptr<SettingsView> view, json::Value prefs,
                                           json::Value previous, std::string key, std::string name);
  // Flips the view's switch of the preference key as the list `rows` shows it.
  void activate_view(ravu::ui::InputSlot rows, std::string_view key, std::string_view view);
  // Closes the window "settings"; the failure's text when the host refuses.
  std::optional<std::string> close_window() const;

  std::shared_ptr<app::App> app_;
  ravu::ui::ViewHandle handle_;
  std::shared_ptr<ravu::ui::NativeWindow> window_;
  std::shared_ptr<client::Invoke> invoke_;
  mutable app::EngineApplication application_;
  engine::RuntimeHandle runtime_;
  std::mutex render_mutex_;
  std::mutex state_mutex_;
  SettingsState state_;
  std::atomic<bool> forms_copy_due_{false};
};

}  // namespace zarno::settings_view
