/*
 * Draws the account pages of the settings window and carries out the editing, saving and deleting
 * of accounts. Handlers change SettingsState inside with_state and then redraw, with
 * render_accounts for these pages alone or with render for the whole view. Saving and deleting run
 * as coroutines that ask the service first, change the shared account and identity lists only on
 * success, and then close the page and move the keyboard. render_accounts copies the shared lists
 * and the sync status before it enters the state, and turns all of them into the view's inputs.
 */
#include <algorithm>
#include <format>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/text.hpp"
#include "src/settings_view/account_lists.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/neighbour.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"
#include "src/text/account_form.hpp"
#include "src/text/labels.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::InputSlot;

// The form field that an account text action replaces.
std::string* account_field(text::AccountFields& form, Action field) {
  switch (field) {
    case Action::account_label_changed: return &form.name;
    case Action::account_email_changed: return &form.email;
    case Action::account_display_changed: return &form.display_name;
    case Action::imap_host_changed: return &form.host;
    case Action::imap_port_changed: return &form.port;
    case Action::smtp_host_changed: return &form.smtp_host;
    case Action::smtp_port_changed: return &form.smtp_port;
    case Action::session_url_changed: return &form.session_url;
    case Action::password_changed: return &form.password;
    // With null, account_field_changed leaves the form as it was, so a new text field needs its
    // case here to have any effect.
    default: return nullptr;
  }
}

// Whether saving the form would change anything: a new account always; a stored one when its
// patch has a member, or cannot be built (the save then says why).
bool worth_saving(const text::AccountFields& form,
                  const std::optional<server::AccountResponse>& editing) {
  if (!editing) return true;
  auto patch = text::account_patch(*editing, form);
  if (!patch) return true;
  // The patch is judged by the JSON it is written as: an object without members means that no
  // field differs from the stored account.
  const auto written = json::to_value(*patch);
  return written.is_object() && !written.get_object().empty();
}

// The account's page closed after a save or a deletion: the keyboard goes back to the list of
// accounts, on the row of `account`, or to the page's Add account in its head when no account is
// left. The page for no accounts is drawn in the same change and cannot take the focus yet.
void follow_accounts(SettingsView& view, std::optional<std::string> account) {
  if (account) {
    view.focus_list_row("accounts-phone", *account);
  } else {
    const bool phone = view.with_state([](SettingsState& state) { return state.phone_form; });
    view.focus_on(phone ? "head-action-phone" : "head-action");
  }
}

// Takes its arguments by value because it goes on after the caller has returned: the shared
// pointer keeps the view alive across the request, and the form is the one from the moment of
// saving. Each failure returns before the page is closed, so the form stays open with what was
// typed.
async::Task<void> save_account_task(std::shared_ptr<SettingsView> view,
                                    std::optional<server::AccountResponse> editing,
                                    text::AccountFields form) {
  const auto client = view->client();
  client::ApiResult<server::AccountResponse> saved;
  if (editing) {
    auto patch = text::account_patch(*editing, form);
    if (!patch) {
      view->fail(patch.error().full());
      co_return;
    }
    // Addressed by the name the service still knows: a rename from "Work" to "Office" is sent to
    // "Work", with the new name inside the patch.
    saved = co_await client.patch_account(editing->name, *std::move(patch));
  } else {
    auto body = text::account_body(form);
    if (!body) {
      view->fail(body.error().full());
      co_return;
    }
    saved = co_await client.create_account(*std::move(body));
  }
  if (!saved) {
    view->fail(saved.error());
    co_return;
  }
  // A view into `editing`, which the coroutine keeps until its end, so it stays valid while the
  // list's row is overwritten.
  const auto previous = editing ? std::optional<std::string_view>(editing->name) : std::nullopt;
  // The list takes the record that the service returned, not the form.
  view->app()->accounts.with([&](auto& accounts) { adopt_account(accounts, previous, *saved); });
  // A renamed account keeps its sending identities.
  if (editing) {
    view->app()->identities.with(
        [&](auto& identities) { rename_identities(identities, editing->name, saved->name); });
  }
  view->close_page();
  view->done();
  follow_accounts(*view, saved->name);
}

// Nothing local changes until the service has confirmed the deletion; on a failure both lists and
// the page stay as they are.
async::Task<void> delete_account_task(std::shared_ptr<SettingsView> view, std::string name) {
  auto deleted = co_await view->client().delete_account(name);
  if (!deleted) {
    view->fail(deleted.error());
    co_return;
  }
  // The two lists sit behind separate locks, so drop_account runs once for each, with an empty
  // list passed for the other. Neither lock is then held while the other is taken.
  std::vector<server::IdentityRecord> untouched;
  // The row that takes the deleted one's place, or the one before it when it was the last.
  const auto next = view->app()->accounts.with([&](auto& accounts) {
    // Looked up before drop_account, because the deleted name must still be in the list for its
    // neighbour to be found. With accounts A, B and C, deleting B gives C, and deleting C gives B.
    auto next =
        accounts
            ? neighbour(*accounts | std::views::transform(&server::AccountResponse::name), name)
            : std::nullopt;
    drop_account(accounts, untouched, name);
    return next;
  });
  // The second half of the deletion: the identities go by the account's name, and the absent
  // account list is left absent.
  view->app()->identities.with([&](auto& identities) {
    std::optional<std::vector<server::AccountResponse>> absent;
    drop_account(absent, identities, name);
  });
  view->close_page();
  view->done();
  follow_accounts(*view, next);
}

}  // namespace

// Writes the inputs of the list, the identity dialog, the deletion dialogs and, when a form is
// open, the account form. It does not write the error line, so a handler that changes `error` has
// to call render instead.
void SettingsView::render_accounts() {
  copy_forms_soon();
  const auto accounts = app_->accounts.get().value_or(std::vector<server::AccountResponse>{});
  const auto identities = app_->identities.get();
  const auto status = app_->sync_status.get();
  // Stays empty unless the event link is open and the snapshot is available, so the rows never
  // show sync entries of a broken link as current.
  std::optional<std::vector<server::SyncAccount>> entries;
  if (status.snapshot && status.link == events::Link::open && status.snapshot->available) {
    entries = status.snapshot->accounts;
  }
  // Two tests instead of one and its negation: a state that is neither true nor false, such as an
  // empty optional, shows no offline notice but still keeps saving and deleting disabled.
  const bool reachable = status.reachable == true;
  const bool unreachable = status.reachable == false;
  const bool admin = app_->workspace_admin();

  const auto& h = handle_;
  const auto set = [&](InputSlot slot, json::Value value) {
    h.set_input(slot.index, std::move(value));
  };
  const auto text = [&](InputSlot slot, std::string_view value) { set(slot, json::Value(value)); };
  with_state([&](SettingsState& state) {
    set(input::accounts_offline, json::Value(unreachable));
    // An account list that is absent counts as empty here, because of the value_or above.
    text(input::accounts_shape, accounts.empty() ? "empty" : "list");
    std::vector<Account> rows;
    for (std::size_t at = 0; at < accounts.size(); ++at) {
      const auto& account = accounts[at];
      const std::string title = account.display_name.value_or(account.name);
      // Left empty while the service is unreachable, so that the row's line gets no identity count
      // instead of a count of zero.
      std::optional<std::size_t> count;
      if (!unreachable) {
        count = static_cast<std::size_t>(std::ranges::count_if(
            identities, [&](const auto& identity) { return identity.account == account.name; }));
      }
      const auto status_words = accounts::status_words(
          account.name, entries ? std::optional(std::span(*entries)) : std::nullopt);
      rows.push_back({.name = account.name,
                      .initials = text::initials(title),
                      .title = title,
                      .email = account.email,
                      .warn = accounts::needs_smtp(account),
                      .line = accounts::line(account, status_words, count),
                      .color = std::string(accounts::color(at)),
                      .edge = at == 0 ? "" : "top"});
    }
    h.set_list(input::accounts.index, into_values(rows));

    // Points into the state, so it is valid only inside this with_state call.
    const auto* identity = state.identity_form ? &*state.identity_form : nullptr;
    // An identity form without an id has not been stored yet, which makes the dialog one for
    // adding.
    const bool adding = identity && !identity->id;
    // The dialog steps aside while the question whether to discard its changes is open, and comes
    // back with them on "Keep editing".
    set(input::identity_open, json::Value(identity != nullptr && !state.discard_open));
    text(input::identity_title, adding ? "Add identity" : "Edit identity");
    text(input::identity_save_label, adding ? "Add" : "Save");
    text(input::identity_name, identity ? std::string_view(identity->name) : "");
    text(input::identity_email, identity ? std::string_view(identity->email) : "");
    text(input::identity_signature, identity ? std::string_view(identity->signature) : "");
    set(input::identity_default, json::Value(identity && identity->is_default));
    // Exactly one of the three first-field flags below is true. A kept id that starts with
    // "identity-form-email" picks the email field, "identity-form-signature" picks the signature,
    // and anything else, an empty id included, picks the name.
    const std::string_view kept = state.identity_keyboard;
    const bool in_email = kept.starts_with("identity-form-email");
    const bool in_signature = kept == "identity-form-signature";
    set(input::identity_name_first, json::Value(!in_email && !in_signature));
    set(input::identity_email_first, json::Value(in_email));
    set(input::identity_signature_first, json::Value(in_signature));
    set(input::delete_explain_open, json::Value(state.delete_step == DeleteStep::explain));
    set(input::delete_confirm_open, json::Value(state.delete_step == DeleteStep::confirm));

    // Without an open form only the save flag and the identity rows are reset; the remaining
    // inputs of the form are not written.
    if (!state.account_form) {
      set(input::can_save, json::Value(false));
      h.set_list(input::identities.index, {});
      return;
    }
    const auto& form = *state.account_form;
    text(input::account_help, state.account_help);
    set(input::account_help_shown, json::Value(false));
    text(input::provider, form.jmap ? "jmap" : "imap");
    text(input::account_label, form.name);
    text(input::account_email, form.email);
    text(input::account_display, form.display_name);
    // Falls back in the order display name, account name, email address: with no display name and
    // the name "Work", the initials come from "Work".
    text(input::account_initials, text::initials(!form.display_name.empty() ? form.display_name
                                                 : !form.name.empty()       ? form.name
                                                                            : form.email));
    text(input::imap_host, form.host);
    text(input::imap_port, form.port);
    text(input::smtp_host, form.smtp_host);
    text(input::smtp_port, form.smtp_port);
    text(input::session_url, form.session_url);
    text(input::password, form.password);
    text(input::password_placeholder,
         state.editing_account ? "Leave blank to keep the stored one" : "");
    // Only a warning: a blank SMTP host does not enter into can_save here. A JMAP account has no
    // use for the host, so it gets no warning.
    text(input::smtp_warning,
         !form.jmap && platform::text::is_blank(form.smtp_host)
             ? "Without an SMTP host this account can receive mail but not send it."
             : "");
    set(input::editing_account, json::Value(state.editing_account.has_value()));
    set(input::can_save, json::Value(worth_saving(form, state.editing_account) && !state.busy &&
                                     admin && reachable));

    std::vector<Identity> identity_rows;
    // The stored name, not the one in the form. With "Work" stored and "Office" typed but not
    // saved, the identities are still matched by "Work" and the deletion still asks for "Work".
    const std::string name = state.editing_account ? state.editing_account->name : "";
    if (state.editing_account) {
      for (const auto& record : identities) {
        if (record.account != name) continue;
        identity_rows.push_back(
            {.id = record.id,
             .name = record.name.value_or("\u2014"),
             .email = record.email,
             .is_default = record.is_default,
             .state = state.delete_asked == record.id ? RowState::confirm : RowState::shown,
             .ask = "Remove " + record.email + "?"});
      }
    }
    h.set_list(input::identities.index, into_values(identity_rows));
    // The explanation shows the display name when there is one, while the confirmation below asks
    // for the account name. An account "home" shown as "Home mail" is confirmed by typing "home".
    const std::string shown =
        state.editing_account ? state.editing_account->display_name.value_or(name) : "";
    text(input::account_delete_explain,
         std::format("This permanently deletes {}, its mail, bodies, attachments, drafts, and "
                     "queued work from the Zarno server. Zarno devices remove their copies when "
                     "they next connect. Mail in provider remains there and is not changed.",
                     shown));
    text(input::account_delete_ask,
         std::format("Type {} to confirm. This cannot be undone in Zarno. Your mail provider is "
                     "not changed.",
                     name));
    // For a new account `name` is empty and would equal an untouched delete_name, which is why the
    // confirm flag also requires editing_account.
    text(input::delete_name, state.delete_name);
    text(input::delete_name_label, std::format("Type {} to confirm", name));
    // The deletion takes a while on a big account: its button says that it is under way.
    text(input::delete_confirm_label,
         state.busy ? "Deleting account…" : "Delete account and Zarno data");
    set(input::delete_can_confirm, json::Value(!state.busy && admin && reachable &&
                                               state.editing_account && state.delete_name == name));
  });
}

// Opens the form on a stored account, or on a new one when given none. Whatever the previous page
// left behind is dropped: the identity dialog, a pending removal question, the deletion step with
// its typed name, and the error.
void SettingsView::open_account_now(std::optional<server::AccountResponse> account) {
  with_state([&](SettingsState& state) {
    // Has to read `account` before the next line moves it away.
    state.account_form = text::account_fields(account);
    state.editing_account = std::move(account);
    state.identity_form.reset();
    state.delete_asked.reset();
    state.delete_step.reset();
    state.delete_name.clear();
    state.error.clear();
  });
  render();
  // The keyboard goes into the form, to its first field, however it was opened: what is typed
  // right after + lands there, and Enter on an account's row goes into its page as a click does.
  focus_on("account-label-phone");
}

// Does nothing when the list is absent or no longer holds the name, for instance when the account
// was removed after its row was drawn.
void SettingsView::open_account(std::string_view name) {
  const auto accounts = app_->accounts.get();
  if (!accounts) return;
  const auto found =
      std::ranges::find_if(*accounts, [&](const auto& account) { return account.name == name; });
  if (found != accounts->end()) open_account_now(*found);
}

namespace {

// Changes the open account form; a problem of the form shown in the error line goes with the
// change that mends it, instead of staying until the next Save. True when the line went.
bool change_form(SettingsState& state, const auto& change) {
  if (!state.account_form) return false;
  const bool is_new = !state.editing_account;
  // The problem is computed before and after the change with the same is_new, so a difference can
  // come only from the form.
  const auto before = text::account_problem(*state.account_form, is_new);
  change(*state.account_form);
  // The line is cleared only when it shows the form's own former problem; an error from the
  // service stays. If the edit replaces one problem by another, the line goes too, and the new
  // problem is not put in its place.
  if (before && state.error == *before &&
      text::account_problem(*state.account_form, is_new) != before) {
    state.error.clear();
    return true;
  }
  return false;
}

}  // namespace

void SettingsView::provider_selected(Provider provider) {
  const bool mended = with_state([&](SettingsState& state) {
    return change_form(state,
                       [&](text::AccountFields& form) { form.jmap = provider == Provider::jmap; });
  });
  // A cleared error line needs the full render; otherwise redrawing the account pages is enough
  // for a keystroke.
  mended ? render() : render_accounts();
}

void SettingsView::account_field_changed(Action field, std::string text) {
  const bool mended = with_state([&](SettingsState& state) {
    return change_form(state, [&](text::AccountFields& form) {
      if (auto* target = account_field(form, field)) *target = std::move(text);
    });
  });
  mended ? render() : render_accounts();
}

// First of two steps: the explanation comes up here, and continue_delete_account replaces it with
// the question that asks for the name.
void SettingsView::offer_delete_account() {
  with_state([](SettingsState& state) { state.delete_step = DeleteStep::explain; });
  render();
}

void SettingsView::continue_delete_account() {
  with_state([](SettingsState& state) { state.delete_step = DeleteStep::confirm; });
  render();
}

// The typed name is cleared as well, so a later attempt has to type it again.
void SettingsView::cancel_delete_account() {
  with_state([](SettingsState& state) {
    state.delete_step.reset();
    state.delete_name.clear();
  });
  render();
}

void SettingsView::delete_name_changed(std::string text) {
  with_state([&](SettingsState& state) { state.delete_name = std::move(text); });
  render_accounts();
}

// The lambda moves the arguments into the coroutine's own parameters, which hold them for the
// length of the request.
void SettingsView::save_account_now(std::optional<server::AccountResponse> editing,
                                    text::AccountFields form) {
  start([&](std::shared_ptr<SettingsView> view) {
    return save_account_task(std::move(view), std::move(editing), std::move(form));
  });
}

void SettingsView::delete_account() {
  // The name is copied out of the state, because it is used after with_state has returned.
  const auto name = with_state([](SettingsState& state) -> std::optional<std::string> {
    if (!state.editing_account) return std::nullopt;
    return state.editing_account->name;
  });
  if (!name) return;
  // Enter in the name field asks as the button does, so it deletes only when the button could.
  const bool reachable = app_->sync_status.get().reachable == true;
  // The comparison is exact: "work" does not confirm the deletion of "Work". The step is checked
  // too, so a matching name counts only while the confirming question is open.
  const bool allowed = with_state([&](SettingsState& state) {
    return !state.busy && state.delete_name == *name && state.delete_step == DeleteStep::confirm;
  });
  if (!allowed || !reachable || !app_->workspace_admin()) return;
  // Set before the task starts, so that a second Enter during the request fails the busy test
  // above.
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return delete_account_task(std::move(view), *name);
  });
}

}  // namespace zarno::settings_view
