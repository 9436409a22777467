/*
 * Turns a downloaded attachment into a JSON reply an assistant can read. get_attachment_content
 * checks the query, fetches the attachment and hands it to readable_form, which picks a form by
 * media type: a page of decoded text, a Base64 image, or a sentence saying the file cannot be
 * read. Offsets and limits count Unicode scalar values, while the size limits count bytes, so the
 * finished reply is measured once more before it is sent.
 */
#include "server/src/api/attachment_text.hpp"

#include <array>
#include <charconv>
#include <format>
#include <memory>

#include <glib.h>

#include "platform/src/base64.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/attachments.hpp"
#include "server/src/api/pdf_text.hpp"
#include "server/src/api/read_request.hpp"

namespace zarno::server::api {
namespace {

// Counted in scalar values, not bytes; both the default and the largest page.
constexpr std::uint64_t kPageLimit = 131072;
constexpr std::uint64_t kImageLimit = 1048576;
// Applies to the whole written JSON and lies 64 bytes below 1 MiB.
constexpr std::size_t kReplyLimit = 1048512;
constexpr std::string_view kTooLarge = "Attachment content response exceeds 1 MiB";

enum class Reading { text, pdf, image, unsupported };

// The media type without parameters, trimmed and in lower case.
std::string normalised_type(std::string_view stored) {
  // Without a semicolon, find gives npos and substr keeps the whole string. "Text/HTML;
  // charset=utf-8" becomes "text/html"; the charset is dropped, so text is read as UTF-8 whatever
  // it declares.
  return text::ascii_lower(text::trim(stored.substr(0, stored.find(';'))));
}

// Expects a type from normalised_type, since the comparisons are exact. The order matters little
// except for suffixes: "image/svg+xml" is not among the images and so is read as text.
Reading reading_of(std::string_view type) {
  constexpr std::array<std::string_view, 4> kImages{"image/png", "image/gif", "image/jpeg",
                                                    "image/webp"};
  if (type.empty()) return Reading::unsupported;
  if (type == "application/pdf") return Reading::pdf;
  if (std::ranges::contains(kImages, type)) return Reading::image;
  if (type.starts_with("text/") || type == "application/xml" || type == "application/json" ||
      type.ends_with("+json") || type.ends_with("+xml")) {
    return Reading::text;
  }
  return Reading::unsupported;
}

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  // GLib allocates the copy, so g_free must release it. Given a length, it also treats a zero byte
  // as invalid, so the result has no inner zero that would cut the string short.
  std::unique_ptr<char, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), g_free);
  return valid.get();
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte position of scalar `count` of the UTF-8 text from byte `from`, or the end.
std::size_t advance(std::string_view text, std::size_t from, std::uint64_t count) {
  // The start must lie on a scalar's first byte. Each round steps over that byte and its
  // continuation bytes: in "héllo", two scalars from byte 0 lead to byte 3.
  std::size_t at = from;
  for (std::uint64_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && continuation(text[at])) ++at;
  }
  return at;
}

ApiResult<AttachmentContent> readable_form(DownloadedAttachment download, std::uint64_t offset,
                                           std::uint64_t limit) {
  const auto filename = download.attachment.filename.value_or("attachment");
  const auto type = normalised_type(download.attachment.content_type);
  const std::uint64_t size = download.bytes.size();
  switch (reading_of(type)) {
    case Reading::text:
    case Reading::pdf: {
      std::string text;
      if (reading_of(type) == Reading::pdf) {
        auto extracted = pdf_text(download.bytes);
        if (!extracted) {
          return std::unexpected(ApiError::bad_request(std::format(
              "Zarno could not read the text in {}: {}", filename, extracted.error().text())));
        }
        text = lossy_utf8(*extracted);
      } else {
        text = lossy_utf8(download.bytes);
      }
      // Paging works on the decoded text, so offsets count replacement characters too, and size
      // remains the byte count of the download.
      auto [page, next] = text_page(text, offset, limit);
      return AttachmentContent{TextPage{filename, type, size, std::move(page), next}};
    }
    case Reading::image: {
      // The length of padded Base64, worked out before encoding: 4 bytes give 4 * (6 / 3) = 8
      // characters. 786432 bytes reach the limit exactly and pass here, but the reply check still
      // refuses them once the JSON around them is added.
      if (4 * ((size + 2) / 3) > kImageLimit) {
        return std::unexpected(ApiError::bad_request(std::string(kTooLarge)));
      }
      auto data = base64::encode(download.bytes);
      return AttachmentContent{ImagePage{filename, type, size, {{type, std::move(data)}}}};
    }
    case Reading::unsupported: break;
  }
  auto message =
      std::format("Zarno cannot read {} files. The person can open {} in Zarno.", type, filename);
  // An unreadable type is an ordinary answer, not an error.
  return AttachmentContent{UnsupportedPage{filename, type, size, std::move(message)}};
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be compared too. "12a",
  // "+5", "-1", an empty value and a number beyond 64 bits all give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The offset and limit of the query string, each an unsigned decimal when given. A query string
// that does not read so is refused as the framework refuses any unreadable query string.
Result<AttachmentContentQuery> content_query(const http::Request& request) {
  auto query = request.query();
  if (!query) return std::unexpected(unreadable_query(std::move(query.error())));
  AttachmentContentQuery result;
  for (auto [key, target] : {std::pair{"offset", 0}, std::pair{"limit", 1}}) {
    const auto value = query->get(key);
    if (!value) continue;
    const auto number = unsigned_decimal(*value);
    if (!number) {
      return std::unexpected(
          unreadable_query(Error(std::format("{} must be an unsigned integer", key))));
    }
    if (target == 0) {
      result.offset = *number;
    } else {
      // Kept optional so that an absent limit takes the default, while an explicit 0 reaches the
      // range check and is refused.
      result.limit = number;
    }
  }
  return result;
}

}  // namespace

std::pair<std::string, std::optional<std::uint64_t>> text_page(std::string_view text,
                                                               std::uint64_t offset,
                                                               std::uint64_t limit) {
  const auto start = advance(text, 0, offset);
  const auto end = advance(text, start, limit);
  std::optional<std::uint64_t> next;
  // Text is left only if the page took its full limit, so the sum is exact. In "héllo", offset 1
  // and limit 2 give "él" and a next offset of 3. An offset past the end gives an empty page and
  // no next one.
  if (end < text.size()) next = offset + limit;
  return {std::string(text.substr(start, end - start)), next};
}

http::Task<http::Response> get_attachment_content(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(message_request(request));
  auto part_id = CO_TRY_ANSWER(request.required_param("part_id"));
  auto query = CO_TRY_ANSWER(content_query(request));
  const auto limit = query.limit.value_or(kPageLimit);
  // Refused before the attachment is fetched.
  if (limit < 1 || limit > kPageLimit) {
    co_return ApiError::bad_request(std::format("limit must be between 1 and {}", kPageLimit))
        .into_response();
  }
  auto download =
      CO_TRY_ANSWER(co_await fetch_attachment(std::move(state), std::move(input.workspace),
                                              std::move(input.message_id), std::move(part_id)));
  auto content = CO_TRY_ANSWER(readable_form(std::move(download), query.offset, limit));
  auto written = json::write(content);
  // The page limit alone does not bound the reply, because multi-byte characters and JSON escapes
  // take more bytes than scalars.
  if (written.size() > kReplyLimit) {
    co_return ApiError::bad_request(std::string(kTooLarge)).into_response();
  }
  co_return http::Response::bytes(200, "application/json", std::move(written));
}

}  // namespace zarno::server::api
