#include "server/src/bucket/action/accepted.hpp"

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {

Result<void> Bucket::accept_action(std::string_view key, std::string_view request,
                                   std::uint16_t status,
                                   std::optional<std::string_view> content_type,
                                   std::span<const std::byte> body) {
  TRY(
      db_.run("INSERT OR IGNORE INTO accepted_actions(id, request, status, content_type, body) "
              "VALUES (?1, ?2, ?3, ?4, ?5)",
              key, request, status, content_type, body));
  return {};
}

Result<std::optional<bucket::AcceptedResponse>> Bucket::accepted_action(std::string_view key,
                                                                        std::string_view request) {
  auto row = TRY((db_.optional<std::uint16_t, std::optional<std::string>, sqlite::Blob>(
      "SELECT status, content_type, body FROM accepted_actions WHERE id = ?1 AND request = ?2", key,
      request)));
  if (!row) return std::optional<bucket::AcceptedResponse>();
  auto& [status, content_type, body] = *row;
  return bucket::AcceptedResponse{status, std::move(content_type), std::move(body)};
}

}  // namespace zarno::server
