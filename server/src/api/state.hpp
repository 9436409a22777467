#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "server/src/api/auth.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/member.hpp"
#include "server/src/workspaces/workspace.hpp"

namespace zarno::server {
// The client of the hosted workspace that a device copy mirrors.
class RemoteContent;
struct AccountRecord;
namespace provider {
class Provider;
}
}  // namespace zarno::server

namespace zarno::server::api {

// The settings of the notice e-mail service: the sender's address, the file that holds the
// service's bearer key, and the service's base address, under which mail is posted to "/emails".
struct EmailConfig {
  std::string sender;
  std::string key_file;
  std::string service;
};

// The provider of a real account, for one operation outside demo mode: a committed send, or the
// raw fetch of a message whose attachment the copy does not hold. Called on the request's task;
// the provider lives as long as the operation holds it.
using MailProviders =
    std::function<Result<std::shared_ptr<provider::Provider>>(const AccountRecord& account)>;

// What a server serves: one device copy, or the hosted directory of many people and workspaces.
using Workspaces = std::variant<Workspace, std::shared_ptr<Hosted>>;

// The router's state: built once with the router and never changed; every layer and handler takes
// a copy. Copies share everything that changes at run time through the handles they hold, so a
// copy may move to any thread.
struct ApiState {
  std::string issuer;
  std::string client_id;
  ActiveAuthenticator authenticator;
  std::optional<std::string> audience;
  Workspaces workspaces;
  std::optional<EmailConfig> email;
  // Present on a device copy that mirrors a hosted workspace.
  std::shared_ptr<RemoteContent> remote;
  bool demo = false;
  // How requests reach real accounts' providers; empty in demo mode unless the configuration
  // named some, and then sends go to the mock.
  MailProviders providers;
  // How long the reading of one search, or of one filtered list, may take. A read past it answers
  // that it was cut, rather than hold a thread and a core for as long as its query asks. It is a
  // backstop, well above what a word found in all of a large mailbox takes on a slow machine: such
  // reads go two at a time per caller, and queries of many starred terms are refused before they
  // run.
  std::chrono::nanoseconds search_budget = std::chrono::seconds(10);

  // The device copy, or null on a hosted server.
  const Workspace* device() const { return std::get_if<Workspace>(&workspaces); }
};

// The state's provider for one operation of the account. Fails with "no mail provider is
// configured for account " and the quoted name on a state without providers, as in demo mode.
Result<std::shared_ptr<provider::Provider>> provider_for(const ApiState& state,
                                                         const AccountRecord& account);

}  // namespace zarno::server::api
