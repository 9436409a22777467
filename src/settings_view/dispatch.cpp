#include <string>
#include <utility>

#include "src/settings_view/actions.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::ViewHandle;

// Each page answers its own actions; an action that no page answers yet does nothing.

bool frame(SettingsView& view, Action action, Payload& payload) {
  switch (action) {
    case Action::section_selected: view.section_selected(payload.keys); return true;
    case Action::open_section:
    case Action::open_section_mail:
    case Action::open_section_workspace:
    case Action::open_section_device: view.open_section(payload.key.value_or("")); return true;
    case Action::back: view.back(); return true;
    case Action::escape: view.escape(); return true;
    case Action::close: view.close(); return true;
    default: return false;
  }
}

bool personal(SettingsView& view, Action action, Payload& payload) {
  switch (action) {
    case Action::offer_sign_out: view.offer_sign_out(); return true;
    case Action::cancel_sign_out: view.cancel_sign_out(); return true;
    case Action::sign_out: view.sign_out(); return true;
    case Action::offer_delete_me: view.offer_delete_me(); return true;
    case Action::cancel_delete_me: view.cancel_delete_me(); return true;
    case Action::personal_email_changed:
      view.personal_email_changed(std::move(payload.text));
      return true;
    case Action::delete_me: view.delete_me(); return true;
    case Action::open_me: view.open_me(); return true;
    default: return false;
  }
}

bool notifications(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::notify_view_toggled: view.notify_view_toggled(key, payload.flag); return true;
    case Action::badge_view_toggled: view.badge_view_toggled(key, payload.flag); return true;
    case Action::notify_view_activated: view.notify_view_activated(key); return true;
    case Action::badge_view_activated: view.badge_view_activated(key); return true;
    default: return false;
  }
}

bool appearance(SettingsView& view, Action action, Payload& payload) {
  switch (action) {
    case Action::scheme_selected: view.scheme_selected(payload.scheme); return true;
    case Action::look_selected: view.look_selected(payload.text); return true;
    case Action::clock_selected: view.clock_selected(payload.clock); return true;
    default: return false;
  }
}

bool workspace_and_people(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

bool accounts_and_identities(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

bool views_and_spaces(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

bool storage(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

bool rules(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

bool assistants(SettingsView& view, Action action, Payload& payload) {
  (void)view, (void)action, (void)payload;
  return false;
}

}  // namespace

std::expected<void, ravu::ui::EventError> Settings::dispatch(SettingsView& view,
                                                             const ViewHandle& handle,
                                                             const ravu::ui::ActionEvent& event) {
  (void)handle;
  auto read = read_action(event);
  if (!read) return std::unexpected(read.error());
  auto& [action, payload] = *read;
  for (auto* page : {frame, personal, notifications, appearance, workspace_and_people,
                     accounts_and_identities, views_and_spaces, storage, rules, assistants}) {
    if (page(view, action, payload)) break;
  }
  return {};
}

}  // namespace zarno::settings_view
