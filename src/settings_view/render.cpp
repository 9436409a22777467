/*
 * Turns the settings state and the app's shared data into the inputs of the window. render first
 * corrects the state where it no longer fits, then gathers values into Inputs under the state
 * lock, sends them once the lock is released, and last runs the narrower render methods. The whole
 * pass holds render_mutex_, so two renders cannot mix their values in the window.
 */
#include <format>
#include <utility>
#include <vector>

#include "src/engine/update.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/frame.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/notifications.hpp"
#include "src/settings_view/records.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::InputSlot;

// Input values gathered under the state lock and handed to the window after it.
class Inputs {
 public:
  void set(InputSlot slot, json::Value value) { values_.emplace_back(slot, std::move(value)); }
  void set(InputSlot slot, std::string_view text) { set(slot, json::Value(text)); }
  void set(InputSlot slot, const std::string& text) { set(slot, std::string_view(text)); }
  // Without this overload a string literal would turn into a bool, since the built-in pointer
  // conversion beats the one to std::string_view, and the window would get true in place of the
  // text.
  void set(InputSlot slot, const char* text) { set(slot, json::Value(std::string_view(text))); }
  void set(InputSlot slot, bool flag) { set(slot, json::Value(flag)); }
  template <class Row>
  void rows(InputSlot slot, const std::vector<Row>& rows) {
    lists_.emplace_back(slot, into_values(rows));
  }

  // Callable only on an rvalue because it moves the values out, which leaves nothing to send a
  // second time. Single values go out before lists.
  void send(const ravu::ui::ViewHandle& handle) && {
    for (auto& [slot, value] : values_) handle.set_input(slot.index, std::move(value));
    for (auto& [slot, rows] : lists_) handle.set_list(slot.index, std::move(rows));
  }

 private:
  std::vector<std::pair<InputSlot, json::Value>> values_;
  std::vector<std::pair<InputSlot, std::vector<json::Value>>> lists_;
};

// The sections that only a workspace admin sees.
bool admin_only(SectionId section) {
  return section == SectionId::accounts || section == SectionId::rules ||
         section == SectionId::notifications;
}

// The account form is asked before the rule editor, so it names the button if both are open.
// Editing something stored gives Save; a new entry gives Add account or Add rule.
std::string_view save_label(const SettingsState& state) {
  if (state.account_form) return state.editing_account ? "Save" : "Add account";
  if (state.rule_editor) return state.rule_editor->id ? "Save" : "Add rule";
  return "Save";
}

}  // namespace

void SettingsView::render() {
  copy_forms_soon();
  // The render lock comes first and the state lock inside it. A call to render from within
  // with_state would take them the other way round.
  std::lock_guard rendering(render_mutex_);
  // A missing account list counts as an empty one, so the rows and the card below need no case for
  // it.
  const auto accounts = app_->accounts.get().value_or(std::vector<server::AccountResponse>{});
  const bool admin = app_->workspace_admin();
  const auto workflow = app_->workflow.get();
  const bool multi_space = workflow && workflow->spaces.size() >= 2;

  Inputs out;
  with_state([&](SettingsState& state) {
    // Someone who is not an admin, perhaps after losing the role, cannot stay on an admin page.
    // This runs before the rows and the frame are built, so that they already describe the people
    // page.
    if (!admin && admin_only(state.section)) {
      reset_page(state);
      state.section = SectionId::people;
    }
    // A change refused because the server was away is no longer refused once it is back: its
    // reason goes with the warning above it.
    if (state.error == kServerAway && app_->sync_status.get().reachable == true) {
      state.error.clear();
    }
    const bool busy = state.busy;
    // Managing needs reachable to be true, while online_idle below only needs it not to be false.
    // The two tests differ just when reachable is neither.
    const bool can_manage = admin && app_->sync_status.get().reachable == true;
    const bool phone = state.phone_form;

    const auto rows = section_rows({.admin = admin,
                                    .multi_space = multi_space,
                                    .phone = phone,
                                    .memberships = app_->memberships.get().size(),
                                    .accounts = accounts.size(),
                                    .waiting = waiting(std::nullopt)});
    const auto card = profile_card(accounts);
    const auto frame = page_frame(state, can_manage);

    out.set(input::form, phone ? "phone" : "desk");
    out.set(input::section, json::Value(json::Array{json::Value(key(state.section))}));
    out.rows(input::sections, rows);
    // Matched by index with group_names, so both arrays must keep the same order. Each pair holds
    // a group's list and the flag that is false when no row falls in the group.
    const std::pair<InputSlot, InputSlot> groups[] = {
        {input::sections_mail, input::sections_mail_shown},
        {input::sections_workspace, input::sections_workspace_shown},
        {input::sections_device, input::sections_device_shown}};
    const std::string_view group_names[] = {"Mail", "Workspace", "This device"};
    for (std::size_t at = 0; at < 3; ++at) {
      const auto grouped = group_rows(rows, group_names[at]);
      out.set(groups[at].second, !grouped.empty());
      out.rows(groups[at].first, grouped);
    }
    out.set(input::me_empty, card.empty);
    out.set(input::me_name, card.name);
    out.set(input::me_initials, card.initials);
    out.set(input::me_line, card.line);
    out.set(input::me_description, std::format("{}, {}", card.name, card.line));
    out.set(input::page_padding, phone ? "none" : "content");
    out.set(input::page_fill, phone ? "" : "bg.panel");
    out.set(input::page_edge, phone ? "" : "all");
    out.set(input::page_radius, phone ? "" : "panel");
    out.set(input::group_surface, phone ? "" : "group");
    out.set(input::look_about,
            "Native follows your desktop's own style; Zarno keeps its own colours and sizes.");
    out.set(input::clock_about,
            phone ? "How times read in the list and on messages."
                  : "How times read in the list and on messages. Hover any date for the whole of "
                    "it.");
    out.set(input::idle, !busy);
    out.set(input::busy, busy);
    out.set(input::can_manage, can_manage);
    out.set(input::manage_idle, can_manage && !busy);
    out.set(input::server_away, app_->sync_status.get().reachable == false);
    out.set(input::online_idle, !busy && app_->sync_status.get().reachable != false);
    out.set(input::error, state.error);
    out.set(input::plan_shown, state.plan.has_value());
    out.set(input::plan, state.plan ? std::string_view(state.plan->text) : "");
    out.set(input::page, frame.page);
    out.set(input::page_title, frame.title);
    out.set(input::page_about, frame.about);
    out.set(input::window_title, !phone
                                     ? std::string_view("Settings")
                                     : (frame.page == "index" ? std::string_view() : frame.title));
    out.set(input::back_shown, frame.back_shown);
    out.set(input::back_label, frame.back_label);
    out.set(input::head_action_shown, frame.head_action_shown);
    out.set(input::head_action_label, frame.head_action_label);
    out.set(input::head_action_enabled, frame.head_action_enabled);
    const bool editor = frame.page == "rule";
    out.set(input::foot_shown, frame.page == "account" || editor);
    out.set(input::save_label, save_label(state));
    out.set(input::done_shown, frame.page == "index");
    out.set(input::rule_error_shown, editor && !state.error.empty());
    out.set(input::discard_open, state.discard_open);
    // The first case that holds names the loss, and the last text is for when no other does. With
    // an identity form that has no id, for instance, the message is that the address is not added,
    // whatever else is open.
    out.set(input::discard_message,
            state.identity_form
                ? (state.identity_form->id ? "The changes to this address are not saved."
                                           : "This address is not added.")
            : state.account_form      ? "The changes to this account are not saved."
            : state.rule_editor       ? "The changes to this rule are not saved."
            : state.view_rename       ? "The view's new name is not saved."
            : new_drafts_typed(state) ? "The space or view typed is not added."
                                      : "The space's new name is not saved.");
    // A dialog with an error line of its own says what it was refused; the page behind it stays
    // quiet, so the reason shows once, where it was asked for.
    const bool dialog_says = state.identity_form || state.delete_me_open || state.invite_open ||
                             state.delete_step == DeleteStep::confirm;
    // The rule editor shows the same error through rule_error_shown, so the page's line is off
    // there, as it is in the views section while views_target is set.
    out.set(input::page_error_shown,
            !editor && !dialog_says &&
                !(state.section == SectionId::views && !state.views_target.empty()));
    out.set(input::people_save_shown, frame.page == "people" && phone && admin);
    out.set(input::about_line, std::format("Zarno, version {}", update::kInstalledVersion));

    // The workspace and people page.
    const auto selected = app_->selected.get();
    out.set(input::workspace_admin, admin);
    // A typed name wins over the stored one, so a render in the middle of typing does not undo it.
    // The test is for presence, not content: a field emptied by hand stays empty.
    out.set(input::workspace_name, state.typed_workspace_name
                                       ? *state.typed_workspace_name
                                       : (selected ? selected->name : std::string()));
    out.set(input::workspace_rename_error, state.rename_error);
    out.set(input::workspace_id, selected ? std::string_view(selected->id) : "");
    out.rows(input::roles,
             std::vector<Pick>{{"admin", "Admin"}, {"user", "User"}, {"viewer", "Viewer"}});
    out.set(input::person_commands, json::Value(json::Array{json::Value("remove")}));
    out.set(input::invite_open, state.invite_open);
    out.set(input::invite_email, state.invite_email);
    out.set(input::invite_role, state.invite_role);
  });
  std::move(out).send(handle_);

  // render_rules takes the state lock itself, so these calls stay outside the block above.
  render_notifications();
  render_appearance();
  render_personal();
  render_people();
  render_accounts();
  render_views();
  render_storage();
  render_rules();
  render_assistants();
}

}  // namespace zarno::settings_view
