#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"

// The request bodies of the mail-action endpoints. Plain values; the readers ignore keys they do
// not name and also take the array form of each record.
namespace zarno::server::api {

// The optional body of POST /threads/{message_id}/seen and /unseen: no list means the whole
// conversation.
struct ThreadSeenRequest {
  std::optional<std::vector<std::string>> message_ids;

  static constexpr auto fields =
      json::fields(json::field("message_ids", &ThreadSeenRequest::message_ids).omit_empty());
};

// The body of POST /threads/{message_id}/move: the exact name of a view of the active workflow.
struct ThreadMoveRequest {
  std::string view;

  static constexpr auto fields = json::fields(json::field("view", &ThreadMoveRequest::view));
};

// The body of POST /screen; the handler decides which verdicts it accepts.
struct ScreenRequest {
  std::string sender;
  std::string verdict;

  static constexpr auto fields = json::fields(json::field("sender", &ScreenRequest::sender),
                                              json::field("verdict", &ScreenRequest::verdict));
};

// The body of POST /route.
struct RouteRequest {
  std::string sender;
  std::string view;

  static constexpr auto fields = json::fields(json::field("sender", &RouteRequest::sender),
                                              json::field("view", &RouteRequest::view));
};

// The body of POST /state: `state` absent is refused, null clears, a text sets.
struct StateRequest {
  std::string message_id;
  json::Patch<std::string> state;
  std::optional<std::string> until;
  std::optional<std::string> cancel;

  static constexpr auto fields =
      json::fields(json::field("message_id", &StateRequest::message_id),
                   json::field("state", &StateRequest::state),
                   json::field("until", &StateRequest::until).omit_empty(),
                   json::field("cancel", &StateRequest::cancel).omit_empty());
};

// The body of POST /notes: without `base_version` the note is written whatever its version.
struct ThreadTextRequest {
  std::string message_id;
  std::string text;
  std::optional<std::string> base_version;

  static constexpr auto fields =
      json::fields(json::field("message_id", &ThreadTextRequest::message_id),
                   json::field("text", &ThreadTextRequest::text),
                   json::field("base_version", &ThreadTextRequest::base_version).omit_empty());
};

// The body of POST /rename, the twin of ThreadTextRequest for the conversation's name.
struct RenameRequest {
  std::string message_id;
  std::string name;
  std::optional<std::string> base_version;

  static constexpr auto fields =
      json::fields(json::field("message_id", &RenameRequest::message_id),
                   json::field("name", &RenameRequest::name),
                   json::field("base_version", &RenameRequest::base_version).omit_empty());
};

// The body of POST /merge: the conversation of the source joins that of the target.
struct MergeRequest {
  std::string source_message_id;
  std::string target_message_id;

  static constexpr auto fields =
      json::fields(json::field("source_message_id", &MergeRequest::source_message_id),
                   json::field("target_message_id", &MergeRequest::target_message_id));
};

// The body of POST /actions/{id}/resolve: "local" or "provider", checked by the handler.
struct ResolveActionRequest {
  std::string choice;

  static constexpr auto fields = json::fields(json::field("choice", &ResolveActionRequest::choice));
};

}  // namespace zarno::server::api
