#include "server/src/api/attachments.hpp"

#include <charconv>
#include <format>
#include <ranges>

#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

// The file name with every character outside printable ASCII, and the quote and backslash, as
// "_": one per character, however many bytes it takes.
std::string ascii_fallback(std::string_view name) {
  std::string fallback;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x80) {
      while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
      fallback += '_';
    } else if (byte < 32 || byte == 127 || byte == '"' || byte == '\\') {
      fallback += '_';
    } else {
      fallback += static_cast<char>(byte);
    }
  }
  return fallback;
}

bool attr_char(unsigned char byte) {
  constexpr std::string_view kMarks = "!#$&+-.^_`|~";
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || kMarks.contains(static_cast<char>(byte));
}

std::string percent_encoded(std::string_view name) {
  std::string encoded;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (attr_char(byte)) {
      encoded += c;
    } else {
      encoded += std::format("%{:02X}", byte);
    }
  }
  return encoded;
}

std::optional<std::uint32_t> part_index(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

ApiError unknown_part(std::string_view part_id) {
  return {404, std::format("unknown part_id {}", quoted(part_id)), {}, {}};
}

}  // namespace

std::string download_disposition(const std::optional<std::string>& filename) {
  if (!filename) return "attachment";
  auto value = std::format("attachment; filename=\"{}\"", ascii_fallback(*filename));
  if (std::ranges::any_of(*filename,
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    value += "; filename*=UTF-8''" + percent_encoded(*filename);
  }
  return value;
}

http::Response attachment_response(std::string body, const Attachment& attachment,
                                   std::string_view content_type) {
  auto response = http::Response::bytes(
      200, http::is_field_value(content_type) ? content_type : "application/octet-stream",
      std::move(body));
  response.headers().set("x-content-type-options", "nosniff");
  response.headers().set("content-disposition", download_disposition(attachment.filename));
  return response;
}

std::optional<Attachment> find_attachment(std::vector<Attachment> attachments,
                                          std::string_view part_id) {
  auto found = std::ranges::find(attachments, part_id, &Attachment::part_id);
  if (found == attachments.end()) return std::nullopt;
  return std::move(*found);
}

namespace {

// The bytes of an attachment that the copy does not hold, fetched once from the hosted service of
// a mirroring copy and kept, so that later reads are served offline.
http::Task<ApiResult<std::string>> hosted_attachment(ApiState state, Workspace workspace,
                                                     std::string message_id, std::string part_id) {
  const auto unavailable =
      ApiError::coded(503, "content_unavailable", "attachment content is unavailable");
  if (!state.remote) co_return std::unexpected(unavailable);
  auto bytes = co_await state.remote->attachment(message_id, part_id);
  if (!bytes) co_return std::unexpected(unavailable);
  auto bucket = workspace.open();
  if (!bucket) co_return std::unexpected(ApiError::internal(bucket.error()));
  if (auto kept = bucket->retain_attachment(message_id, part_id, std::as_bytes(std::span(*bytes)));
      !kept) {
    co_return std::unexpected(ApiError::internal(kept.error()));
  }
  co_return std::move(*bytes);
}

}  // namespace

http::Task<ApiResult<DownloadedAttachment>> fetch_attachment(ApiState state, Workspace workspace,
                                                             std::string message_id,
                                                             std::string part_id) {
  if (!part_index(part_id)) co_return std::unexpected(unknown_part(part_id));
  auto bucket = workspace.open();
  if (!bucket) co_return std::unexpected(ApiError::internal(bucket.error()));
  auto retained = bucket->retained_attachment(message_id, part_id);
  if (!retained) co_return std::unexpected(ApiError::internal(retained.error()));
  if (!*retained) {
    // A mirroring copy first needs its hosted server to answer.
    if (state.remote) {
      if (auto remote = require_remote(state, workspace); !remote) {
        co_return std::unexpected(std::move(remote.error()));
      }
    }
    auto message = bucket->message(message_id);
    if (!message) co_return std::unexpected(ApiError::internal(message.error()));
    if (!*message) {
      co_return std::unexpected(
          ApiError{404, std::format("unknown message_id {}", quoted(message_id)), {}, {}});
    }
  }
  auto rows = bucket->attachments_for(message_id);
  if (!rows) co_return std::unexpected(ApiError::internal(rows.error()));
  auto attachment = find_attachment(std::move(*rows), part_id);
  if (!attachment) co_return std::unexpected(unknown_part(part_id));
  if (!*retained) {
    auto bytes = co_await hosted_attachment(state, workspace, message_id, part_id);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    auto content_type = attachment->content_type;
    co_return DownloadedAttachment{.bytes = std::move(*bytes),
                                   .attachment = std::move(*attachment),
                                   .content_type = std::move(content_type)};
  }
  const auto& bytes = **retained;
  auto content_type = attachment->content_type;
  co_return DownloadedAttachment{
      .bytes = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      .attachment = std::move(*attachment),
      .content_type = std::move(content_type)};
}

http::Task<http::Response> get_attachment(ApiState state, http::Request request) {
  auto input = message_request(request);
  auto part_id = request.required_param("part_id");
  if (!input) co_return http::rejection_response(input.error());
  if (!part_id) co_return http::rejection_response(part_id.error());
  auto download = co_await fetch_attachment(std::move(state), std::move(input->workspace),
                                            std::move(input->message_id), std::move(*part_id));
  if (!download) co_return download.error().into_response();
  co_return attachment_response(std::move(download->bytes), download->attachment,
                                download->content_type);
}

}  // namespace zarno::server::api
