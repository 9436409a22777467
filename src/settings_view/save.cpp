#include "platform/src/text.hpp"
#include "src/settings_view/controller.hpp"

namespace zarno::settings_view {

void SettingsView::save() {
  auto [account, editing, rule] = with_state([](SettingsState& state) {
    return std::tuple(state.account_form, state.editing_account, state.rule_editor);
  });
  if (account) {
    if (auto problem = text::account_problem(*account, !editing)) {
      fail(*std::move(problem));
      return;
    }
    mark_busy();
    save_account_now(std::move(editing), *std::move(account));
    return;
  }
  if (rule) {
    if (auto problem = text::rule_problem(*rule)) {
      fail(*std::move(problem));
      // The name is the first thing checked: a rule refused for it takes the typing back there.
      if (platform::text::is_blank(rule->name)) focus_on("rule-name-phone");
      return;
    }
    auto request = text::rule_input(*rule);
    mark_busy();
    save_rule_now(std::move(request), rule->id);
  }
}

}  // namespace zarno::settings_view
