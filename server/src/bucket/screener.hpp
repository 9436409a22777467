#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server {

// One sender with mail in Requests, the built-in view of senders awaiting a verdict. Built by
// the server only.
struct RequestSender {
  std::string sender;
  // The newest non-empty display name among its request messages.
  std::optional<std::string> name;
  // Distinct conversations among its request messages.
  std::int64_t conversations = 0;
  // The newest date (Unix seconds) among them.
  std::optional<std::int64_t> last;
  std::vector<std::string> subjects;
  // Sorted, without placement, conversation and pin tags.
  std::vector<std::string> tags;
  // The accounts that received them, sorted.
  std::vector<std::string> accounts;

  bool operator==(const RequestSender&) const = default;

  static constexpr auto fields =
      json::fields(json::field("sender", &RequestSender::sender),
                   json::field("name", &RequestSender::name),
                   json::field("conversations", &RequestSender::conversations),
                   json::field("last", &RequestSender::last),
                   json::field("subjects", &RequestSender::subjects)
                       .described("Their newest subjects, up to three."),
                   json::field("tags", &RequestSender::tags),
                   json::field("accounts", &RequestSender::accounts))
          .described("One sender with mail in Requests.");
};

// One page of request senders with the number of them all.
struct RequestSenderPage {
  std::vector<RequestSender> rows;
  std::int64_t total = 0;

  bool operator==(const RequestSenderPage&) const = default;
};

namespace bucket {

// The condition on `tags` that picks the user's own placements of every conversation the sender
// (bound as ?1) wrote in: what screening a sender out or back to pending takes away.
inline constexpr std::string_view kSenderUserLandings =
    "source = 'user' AND tag GLOB 'landing:user:*' AND message_id IN "
    "(SELECT message_id FROM messages WHERE thread IN "
    "(SELECT thread FROM messages WHERE from_addr = ?1))";

// Removes the sender's verdict row, leaving it pending, and nothing else; inside the caller's
// transaction.
Result<void> forget_verdict(sqlite::Connection& db, std::string_view sender);

// Stores the verdict "in" or "out" as the sender's row and does nothing else; inside the
// caller's transaction.
Result<void> store_verdict(sqlite::Connection& db, std::string_view sender,
                           std::string_view verdict);

// Records the verdict "in", "out" or "pending" (which removes the sender's row) inside the
// caller's transaction. "out" and "pending" also drop the sender's route and the user's own
// placements of every conversation the sender wrote in; "in" changes nothing else. Senders are
// compared exactly, letter case included. Never commits.
Result<void> set_sender_verdict(sqlite::Connection& db, std::string_view sender,
                                std::string_view verdict);

}  // namespace bucket
}  // namespace zarno::server
