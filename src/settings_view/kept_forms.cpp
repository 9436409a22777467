#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/log.hpp"
#include "src/engine/desk.hpp"
#include "src/settings_view/controller.hpp"

namespace zarno::settings_view {
namespace {

namespace desk = engine::desk;

// The settings window is one: its forms have one copy.
constexpr std::string_view kWindow = "settings";

// An account's form as kept on the desk, its password emptied: a password never leaves the
// window. `account` names the stored account whose page it is; none for a new one.
struct KeptAccount {
  std::optional<std::string> account;
  text::AccountFields form;

  static constexpr auto fields = json::fields(json::field("account", &KeptAccount::account),
                                              json::field("form", &KeptAccount::form));
};

// The forms of the window with unsaved changes.
struct KeptForms {
  std::optional<KeptAccount> account;
  std::optional<IdentityForm> identity;
  std::optional<Relabel> view_rename;

  static constexpr auto fields =
      json::fields(json::field("account", &KeptForms::account).omit_empty(),
                   json::field("identity", &KeptForms::identity).omit_empty(),
                   json::field("view_rename", &KeptForms::view_rename).omit_empty());

  bool empty() const { return !account && !identity && !view_rename; }
};

// What of the window's forms differs from what they opened with.
KeptForms changed(const SettingsState& state, const std::optional<model::WorkflowResponse>& flow) {
  KeptForms found;
  if (state.account_form) {
    auto form = *state.account_form;
    form.password.clear();
    if (form != text::account_fields(state.editing_account)) {
      found.account =
          KeptAccount{.account = state.editing_account ? std::optional(state.editing_account->name)
                                                       : std::nullopt,
                      .form = std::move(form)};
    }
  }
  if (state.identity_form && state.identity_form != state.identity_opened) {
    found.identity = state.identity_form;
  }
  if (state.view_rename && flow) {
    const auto& rename = *state.view_rename;
    const auto view =
        std::ranges::find(flow->views, rename.name, &model::WorkflowViewResponse::name);
    if (view != flow->views.end() && view->label != rename.draft) {
      found.view_rename = rename;
    }
  }
  return found;
}

// The identity dialog as it opens for that identity of the account: the stored one, or a blank
// new one when it is not stored (any more).
IdentityForm identity_opening(const app::App& app, const std::string& account,
                              const std::optional<std::string>& id) {
  IdentityForm form{.account = account};
  const auto identities = app.identities.get();
  const auto at = std::ranges::find_if(identities, [&](const auto& i) { return i.id == id; });
  if (!id || at == identities.end()) return form;
  form.name = at->name.value_or("");
  form.email = at->email;
  form.signature = at->signature.value_or("");
  form.id = at->id;
  form.is_default = at->is_default;
  return form;
}

}  // namespace

void SettingsView::copy_forms_soon() {
  if (forms_copy_due_.exchange(true)) return;
  const bool started = start([](std::shared_ptr<SettingsView> me) {
    // The round does not keep the window: one closed meanwhile has no form left to keep.
    return
        [](std::weak_ptr<SettingsView> weak, std::shared_ptr<app::App> app) -> async::Task<void> {
          co_await async::sleep(kFormsCopyDelay);
          auto view = weak.lock();
          // A change from here on is copied by the next round.
          if (view) view->forms_copy_due_.store(false);
          const auto flow = app->workflow.get();
          co_await async::blocking([&] {
            const desk::Hold hold;
            const auto forms =
                view ? view->with_state([&](SettingsState& state) { return changed(state, flow); })
                     : KeptForms{};
            if (forms.empty()) {
              desk::remove(hold, *app, desk::kForms, kWindow);
              return;
            }
            if (auto copied = desk::write(hold, *app, desk::kForms, kWindow, json::write(forms));
                !copied) {
              log::error("unsent", "the forms being changed were not copied",
                         {{"error", copied.error().full()}});
            }
          });
        }(me, me->app_);
  });
  if (!started) forms_copy_due_.store(false);
}

async::Task<void> SettingsView::recover_forms(std::shared_ptr<SettingsView> view) {
  const auto app = view->app_;
  auto found = co_await async::blocking([&] {
    const desk::Hold hold;
    std::optional<KeptForms> forms;
    // The copy is this window's from here: its rounds keep it, or take it away.
    for (auto& copy : desk::take_left<KeptForms>(hold, *app, desk::kForms)) {
      forms = std::move(copy.record);
    }
    return forms;
  });
  if (!found || found->empty()) co_return;
  auto& forms = *found;
  std::optional<server::AccountResponse> account;
  bool gone = false;
  if ((forms.account && forms.account->account) || forms.identity) {
    const auto name =
        forms.account && forms.account->account ? *forms.account->account : forms.identity->account;
    auto accounts = co_await view->client().accounts();
    if (accounts) {
      const auto at = std::ranges::find(accounts->accounts, name, &server::AccountResponse::name);
      if (at != accounts->accounts.end()) account = *at;
    }
    gone = !account;
  }
  const auto flow = app->workflow.get();
  if (forms.view_rename &&
      (!flow || std::ranges::find(flow->views, forms.view_rename->name,
                                  &model::WorkflowViewResponse::name) == flow->views.end())) {
    forms.view_rename.reset();
    gone = true;
  }
  const bool account_page = (forms.account || forms.identity) && !gone;
  std::string said =
      gone ? "What you were changing here when Zarno stopped was for an account or a view that "
             "is gone"
           : "What you were changing here when Zarno stopped is back, not yet saved";
  if (account_page && forms.account && !forms.account->account && !forms.identity) {
    said += ": type the password again";
  }
  log::warn("unsent", said);
  const auto opened =
      forms.identity && account_page
          ? std::optional(identity_opening(*app, forms.identity->account, forms.identity->id))
          : std::nullopt;
  view->with_state([&](SettingsState& state) {
    reset_page(state);
    state.index_shown = false;
    if (account_page) {
      state.section = SectionId::accounts;
      state.editing_account = account;
      state.account_form = forms.account ? forms.account->form : text::account_fields(account);
      if (opened) {
        state.identity_opened = opened;
        state.identity_form = forms.identity;
      }
    } else if (forms.view_rename) {
      state.section = SectionId::views;
      state.view_rename = forms.view_rename;
      state.error_key = forms.view_rename->name;
    }
    state.error = said;
  });
  view->render();
}

}  // namespace zarno::settings_view
