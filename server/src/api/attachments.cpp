/*
 * Answers a request for one attachment of a stored message, and fetches its bytes when the store
 * does not hold them. A request passes through get_attachment to fetch_attachment, where source_of
 * reads the workspace's bucket and settles on one of three sources as a variant. Retained bytes
 * are returned at once, while the other two sources go through provider_part or hosted_part, which
 * do the slow remote calls. The result ends in attachment_response, which builds the headers. The
 * bucket is the shared state: what hosted_part keeps there, source_of finds at the next download.
 */
#include "server/src/api/attachments.hpp"

#include <charconv>
#include <format>
#include <ranges>
#include <variant>

#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/normalize/normalize.hpp"
#include "server/src/provider/provider.hpp"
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
      // A quote or backslash would end or escape the quoted string this text is put in, and a
      // control character such as a line break cannot stand in a header value.
      fallback += '_';
    } else {
      fallback += static_cast<char>(byte);
    }
  }
  return fallback;
}

// The characters that may stand unescaped in an extended header parameter. "%", "'" and "*" are
// left out because they have a meaning of their own in that syntax.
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

// Reads the whole text as a decimal number, after at most one "+". "+3" gives 3, while "", "-1",
// "3a" and "4294967296" (one past the range) give nothing. Only provider_part uses the number; the
// store is searched with the text as it was sent.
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
    // Only a byte beyond ASCII adds this second form. "é.txt" gives filename="_.txt" and then
    // filename*=UTF-8''%C3%A9.txt, whereas a name whose only odd character is a quote gets the
    // fallback alone.
    value += "; filename*=UTF-8''" + percent_encoded(*filename);
  }
  return value;
}

http::Response attachment_response(std::string body, const Attachment& attachment,
                                   std::string_view content_type) {
  auto response = http::Response::bytes(
      200, http::is_field_value(content_type) ? content_type : "application/octet-stream",
      std::move(body));
  // Keeps a browser to the announced type instead of guessing one from the bytes, which come from
  // somebody's mail.
  response.headers().set("x-content-type-options", "nosniff");
  response.headers().set("content-disposition", download_disposition(attachment.filename));
  return response;
}

std::optional<Attachment> find_attachment(std::vector<Attachment> attachments,
                                          std::string_view part_id) {
  // The first row wins if two share a part id. The vector is taken by value so that the row can be
  // moved out of it.
  auto found = std::ranges::find(attachments, part_id, &Attachment::part_id);
  if (found == attachments.end()) return std::nullopt;
  return std::move(*found);
}

namespace {

ApiError unknown_message(std::string_view message_id) {
  return {404, std::format("unknown message_id {}", quoted(message_id)), {}, {}};
}

// Where the bytes of a requested attachment come from, as the store tells it: its retained
// bytes; the raw message at the account's provider; or the hosted service that a mirroring copy
// follows.
struct FromProvider {
  AccountRecord account;
  provider::ProviderRef handle;
  // The stored row still supplies the file name; provider_part replaces only the media type it is
  // announced with.
  Attachment attachment;
};
struct FromHosted {
  Attachment attachment;
};
using Source = std::variant<DownloadedAttachment, FromProvider, FromHosted>;

// A message without rows also ends as an unknown part, so source_of looks up the message first on
// the paths that have no retained bytes.
ApiResult<Attachment> stored_row(Bucket& bucket, std::string_view message_id,
                                 std::string_view part_id) {
  auto rows = TRY(store_result(bucket.attachments_for(message_id)));
  auto attachment = find_attachment(std::move(rows), part_id);
  if (!attachment) return std::unexpected(unknown_part(part_id));
  return std::move(*attachment);
}

// Reads everything the download needs from the store in one go, so that no connection is held
// while a mail server or the hosted service is slow.
ApiResult<Source> source_of(const ApiState& state, const Workspace& workspace,
                            std::string_view message_id, std::string_view part_id) {
  auto bucket = TRY(open_bucket(workspace));
  auto retained = TRY(store_result(bucket.retained_attachment(message_id, part_id)));
  // Retained bytes come before any question of provider or hosted service, so a mirroring copy can
  // serve them without passing require_remote.
  if (retained) {
    auto attachment = TRY(stored_row(bucket, message_id, part_id));
    const auto& bytes = *retained;
    // Copied before the row is moved: the initializers below run in order, so reading the type
    // from the row there would find it already moved from.
    auto content_type = attachment.content_type;
    return DownloadedAttachment{
        .bytes = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        .attachment = std::move(attachment),
        .content_type = std::move(content_type)};
  }
  if (!state.remote) {
    auto target = TRY(store_result(bucket.writeback_target(message_id)));
    if (!target) return std::unexpected(unknown_message(message_id));
    auto attachment = TRY(stored_row(bucket, message_id, part_id));
    auto account = TRY(store_result(bucket.get_account(target->account)));
    if (!account) {
      // A message whose account is gone is a contradiction within the store and not a wrong id
      // from the caller, hence an internal error and not a 404.
      return std::unexpected(ApiError::internal(
          std::format("stored provider handle has no account {}", quoted(target->account))));
    }
    return FromProvider{std::move(*account), std::move(target->handle), std::move(attachment)};
  }
  // A mirroring copy first needs its hosted server to answer.
  TRY(require_remote(state, workspace));
  // Looked up only to tell an unknown message from an unknown part; nothing else of it is used.
  auto message = TRY(store_result(bucket.message(message_id)));
  if (!message) return std::unexpected(unknown_message(message_id));
  return FromHosted{TRY(stored_row(bucket, message_id, part_id))};
}

// The part cut out of the raw message that the account's provider holds, announced with the
// part's own media type. Nothing is kept: the provider is asked again at every download.
http::Task<ApiResult<DownloadedAttachment>> provider_part(ApiState state, FromProvider source,
                                                          std::uint32_t index) {
  auto provider = CO_TRY(store_result(provider_for(state, source.account)));
  auto raw = CO_TRY(store_result(co_await provider->fetch_raw(std::move(source.handle))));
  // The result has two levels: an empty outer value means the raw message could not be parsed
  // (400), an empty inner one that it was parsed but has no such part (404).
  auto part = find_message_part(raw, index);
  if (!part) co_return std::unexpected(ApiError::bad_request("could not parse fetched message"));
  if (!*part) {
    co_return std::unexpected(ApiError{404, std::format("unknown part_id {}", index), {}, {}});
  }
  co_return DownloadedAttachment{.bytes = std::move((*part)->content),
                                 .attachment = std::move(source.attachment),
                                 .content_type = std::move((*part)->content_type)};
}

// The bytes of an attachment that the copy does not hold, fetched once from the hosted service of
// a mirroring copy and kept, so that later reads are served offline.
http::Task<ApiResult<DownloadedAttachment>> hosted_part(ApiState state, Workspace workspace,
                                                        std::string message_id, std::string part_id,
                                                        FromHosted source) {
  const auto unavailable =
      ApiError::coded(503, "content_unavailable", "attachment content is unavailable");
  // The bucket is opened only after this wait, so no store connection is held during the transfer.
  // Whatever the cause of a failure, the caller sees the same 503.
  auto bytes = co_await state.remote->attachment(message_id, part_id);
  if (!bytes) co_return std::unexpected(unavailable);
  auto bucket = CO_TRY(open_bucket(workspace));
  // Must come before the bytes are moved into the answer, since it reads them through a span. If
  // keeping them fails, the download fails too, although the bytes have arrived.
  CO_TRY(store_result(
      bucket.retain_attachment(message_id, part_id, std::as_bytes(std::span(*bytes)))));
  auto content_type = source.attachment.content_type;
  co_return DownloadedAttachment{.bytes = std::move(*bytes),
                                 .attachment = std::move(source.attachment),
                                 .content_type = std::move(content_type)};
}

}  // namespace

http::Task<ApiResult<DownloadedAttachment>> fetch_attachment(ApiState state, Workspace workspace,
                                                             std::string message_id,
                                                             std::string part_id) {
  // Checked before the store is opened, and for all three sources, so a part id that is not a
  // number is a 404 even where the number itself is not needed.
  const auto index = part_index(part_id);
  if (!index) co_return std::unexpected(unknown_part(part_id));
  auto source = CO_TRY(source_of(state, workspace, message_id, part_id));
  if (auto* retained = std::get_if<DownloadedAttachment>(&source)) co_return std::move(*retained);
  if (auto* provider = std::get_if<FromProvider>(&source)) {
    co_return co_await provider_part(std::move(state), std::move(*provider), *index);
  }
  co_return co_await hosted_part(std::move(state), std::move(workspace), std::move(message_id),
                                 std::move(part_id), std::get<FromHosted>(std::move(source)));
}

http::Task<http::Response> get_attachment(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(message_request(request));
  auto part_id = CO_TRY_ANSWER(request.required_param("part_id"));
  auto download =
      CO_TRY_ANSWER(co_await fetch_attachment(std::move(state), std::move(input.workspace),
                                              std::move(input.message_id), std::move(part_id)));
  co_return attachment_response(std::move(download.bytes), download.attachment,
                                download.content_type);
}

}  // namespace zarno::server::api
