/*
 * Gathers what the window knows at the moment of asking (list state, the member's rights, the
 * workflow) into one MenuList and hands it to the pure functions of menus, which decide what a
 * row's menu holds. For the two command menus the targets come from menu_aim; for the move submenu
 * the caller brings the target.
 */
#include <optional>
#include <string_view>
#include <vector>

#include "src/main_view/controller.hpp"
#include "src/main_view/menus/menus.hpp"

namespace zarno::main_view {
namespace {

// The result owns little: its unread callback refers to `shown`, and the workflow is a bare
// pointer, so both must outlive every use of the list.
menus::MenuList menu_list(const MainState& state, const Shown& shown, const app::App& app,
                          const model::WorkflowResponse* workflow, bool deletable) {
  return {.view = state.view,
          .query = state.query,
          .phone = state.phone,
          .can_write = app.can_write(),
          .admin = app.workspace_admin(),
          .deletable = deletable,
          .workflow = workflow,
          .unread = [&shown](std::string_view id) { return shown.unread(id); }};
}

}  // namespace

std::vector<MailCommand> MainView::mail_commands(const MainState& state, const Shown& shown,
                                                 std::string_view row, bool deletable) const {
  // Kept in a local until the call returns, since the list carries only a pointer to what it
  // holds.
  const auto workflow = app_->workflow.get();
  const auto targets = menus::menu_aim(state, shown, row);
  return menus::mail_commands(
      menu_list(state, shown, *app_, workflow ? &*workflow : nullptr, deletable), targets);
}

std::vector<FileCommand> MainView::file_commands(const MainState& state, const Shown& shown,
                                                 std::string_view row) const {
  const auto targets = menus::menu_aim(state, shown, row);
  return menus::file_commands(menu_list(state, shown, *app_, nullptr, false), targets.size());
}

std::vector<MenuEntry> MainView::row_moves(const MainState& state, const Target& target) const {
  const auto workflow = app_->workflow.get();
  // The unread callback refers to this empty Shown, so it is a named local that lives through the
  // call.
  const Shown none;
  return menus::row_moves(menu_list(state, none, *app_, workflow ? &*workflow : nullptr, false),
                          target);
}

}  // namespace zarno::main_view
