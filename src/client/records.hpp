#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/accounts.hpp"
#include "server/src/api/commit_records.hpp"
#include "server/src/api/identities.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/rules.hpp"

// The replies that the desktop reads: the server's own records where it has them, and records of
// its own for assistants and assistant actions. They are plain values, only ever read from JSON
// (the request bodies among them are only written).
namespace zarno::client {

// One workspace of the signed-in person: its id (the "Zarno-Workspace" header of hosted requests
// once selected), its name and the person's role there.
using server::api::MemberOf;
using server::api::Role;

// The reply of "/workspaces": every membership in the server's order, and whether the hosted
// service keeps a single workspace (absent means it does not; the copy then opens without an id).
using server::api::WorkspacesResponse;

// An outside client connected to the workspace as an assistant: its client id, its name and the
// mail accounts its connection covers.
struct Assistant {
  std::string client;
  std::string name;
  std::vector<std::string> accounts;

  bool operator==(const Assistant&) const = default;

  static constexpr auto fields =
      json::fields(json::field("client", &Assistant::client), json::field("name", &Assistant::name),
                   json::field("accounts", &Assistant::accounts));
};

// The reply listing the connected assistants.
struct AssistantsResponse {
  std::vector<Assistant> assistants;

  bool operator==(const AssistantsResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("assistants", &AssistantsResponse::assistants));
};

// One action of an assistant, waiting for approval ("held") or done. Times are milliseconds since
// the Unix epoch; `outcome` is the server's word, carried unchanged also when it is a new one.
struct AssistantActivity {
  std::int64_t id = 0;
  std::string client;
  std::string assistant;
  std::string label;
  std::string summary;
  std::int64_t created = 0;
  std::optional<std::int64_t> expires;
  std::string outcome;
  std::optional<std::string> reason;
  bool can_undo = false;

  bool operator==(const AssistantActivity&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &AssistantActivity::id), json::field("client", &AssistantActivity::client),
      json::field("assistant", &AssistantActivity::assistant),
      json::field("label", &AssistantActivity::label),
      json::field("summary", &AssistantActivity::summary),
      json::field("created", &AssistantActivity::created),
      json::field("expires", &AssistantActivity::expires),
      json::field("outcome", &AssistantActivity::outcome),
      json::field("reason", &AssistantActivity::reason),
      json::field("can_undo", &AssistantActivity::can_undo));
};

// An assistant action from the text of an approval event; a key given twice fails.
Result<AssistantActivity> read_activity(std::string_view text);

// The requests still waiting for an answer at `now_ms` (Unix milliseconds), in their order. Pure.
std::vector<AssistantActivity> pending_requests(const std::vector<AssistantActivity>& all,
                                                std::int64_t now_ms);

// The records of the configuration routes and of the single-message changes, as the server
// writes and reads them.
using server::api::AccountsResponse;
using server::api::ApplyRuleRequest;
using server::api::ApplyRuleResponse;
using server::api::CommitRequest;
using server::api::IdentitiesResponse;
using server::api::WriteBackResponse;

}  // namespace zarno::client
