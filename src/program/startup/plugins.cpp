#include "src/program/startup/plugins.hpp"

#include "ravu/plugins/crash/src/crash_plugin.hpp"
#include "ravu/plugins/dialog/src/dialog_plugin.hpp"
#include "ravu/plugins/http/src/http_plugin.hpp"
#include "ravu/plugins/notification/src/notification_plugin.hpp"
#include "ravu/plugins/opener/src/opener_plugin.hpp"
#include "ravu/plugins/os/src/os_plugin.hpp"
#include "ravu/plugins/push/src/push_plugin.hpp"
#include "ravu/plugins/single-instance/src/single_instance_plugin.hpp"
#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"
#include "ravu/plugins/window-state/src/window_state_plugin.hpp"

namespace zarno::generated {

std::vector<std::unique_ptr<ravu::plugin::Plugin>> plugins() {
  namespace plugins = ravu::plugins;
  std::vector<std::unique_ptr<ravu::plugin::Plugin>> list;
  list.push_back(
      std::make_unique<plugins::crash::CrashPlugin>("", "", ravu::config::CrashConfig{}));
  list.push_back(std::make_unique<plugins::dialog::DialogPlugin>());
  list.push_back(std::make_unique<plugins::http::HttpPlugin>());
  list.push_back(std::make_unique<plugins::notification::NotificationPlugin>());
  list.push_back(std::make_unique<plugins::opener::OpenerPlugin>());
  list.push_back(std::make_unique<plugins::os::OsPlugin>());
  list.push_back(std::make_unique<plugins::push::PushPlugin>());
  list.push_back(std::make_unique<plugins::single_instance::SingleInstancePlugin>());
  list.push_back(std::make_unique<plugins::web_authentication::WebAuthenticationPlugin>());
  // The compose window is created hidden and shown once its fields and editor hold the message;
  // a remembered "visible" would show it empty at creation, open to keys meant for the message.
  // It comes back at the size and place it had.
  list.push_back(std::make_unique<plugins::window_state::WindowStatePlugin>(
      plugins::window_state::Options{.shown_by_application = {"compose"}}));
  return list;
}

}  // namespace zarno::generated
