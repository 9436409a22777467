/*
 * Turns an HTTP reply into a JSON value or a typed error. accept first holds the status against
 * the path and method; a reply that fails this goes to refusal, which words the error, and one
 * that passes goes to reply_value unless it is a 204.
 */
#include "src/client/reply.hpp"

#include <format>

namespace zarno::client {
namespace {

// Success depends on the request as well: a DELETE of "/rules/r1" answered with 204 is refused,
// and reads "/rules/r1: HTTP 204" when the body holds no error text.
bool accepted(std::string_view path, Method method, std::uint16_t status) {
  switch (status) {
    case 200: return true;
    case 202: return method == Method::post && path == "/sync";
    case 204: return method == Method::del && (path == "/me" || path.starts_with("/assistants/"));
    default: return false;
  }
}

// The body's text parsed as JSON; none when the body is no text or the text no JSON.
std::optional<json::Value> parsed_text(const json::Value& body) {
  if (!body.is_string()) return std::nullopt;
  auto value = json::parse(body.get_string());
  if (!value) return std::nullopt;
  return *std::move(value);
}

// The pointer leads into `value`, so it can be used only while that value lives unchanged.
const json::String* string_member(const json::Value& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto* member = value.get_object().if_contains(key);
  return member && member->is_string() ? &member->get_string() : nullptr;
}

ApiError refusal(std::string_view path, std::uint16_t status, const json::Value& body) {
  std::string text;
  const auto error_body = parsed_text(body);
  // A 401 gets this wording even when the body has an error text of its own.
  if (status == 401) {
    text = std::format("{}: 401 \u2014 the server rejected the token", path);
  } else if (const auto* error = error_body ? string_member(*error_body, "error") : nullptr) {
    text = std::string(*error);
  } else {
    text = std::format("{}: HTTP {}", path, status);
  }
  // On other paths a 401 or 403 stays a plain message.
  if (path == "/workspaces" && (status == 401 || status == 403)) {
    return ApiError::Refused{std::move(text)};
  }
  if (status == 404) return ApiError::Absent{std::move(text)};
  return ApiError::message(std::move(text));
}

ApiResult<json::Value> reply_value(std::string_view path, bool binary, HttpResponse reply) {
  if (reply.binary) {
    // These keys must match the field names of the Binary record.
    json::Object object;
    object["base64"] = std::move(reply.body);
    object["mimeType"] = reply.binary->content_type;
    object["size"] = reply.binary->size;
    return json::Value(std::move(object));
  }
  // A binary reply without content type and size passes its body on unparsed.
  if (binary) return std::move(reply.body);
  if (!reply.body.is_string()) {
    return std::unexpected(
        ApiError::message(std::format("{}: the HTTP response body was not text", path)));
  }
  auto value = json::parse(reply.body.get_string());
  if (!value) {
    return std::unexpected(ApiError::message(
        std::format("{}: invalid JSON response: {}", path, value.error().full())));
  }
  return *std::move(value);
}

}  // namespace

ApiResult<Reply> accept(std::string path, Method method, bool binary, HttpResponse reply) {
  if (!accepted(path, method, reply.status)) {
    return std::unexpected(refusal(path, reply.status, reply.body));
  }
  // Returns before the body is looked at, since an empty one would fail to parse as JSON.
  if (reply.status == 204) return Reply{.path = std::move(path), .value = nullptr, .empty = true};
  auto value = TRY(reply_value(path, binary, std::move(reply)));
  return Reply{.path = std::move(path), .value = std::move(value)};
}

bool says_account_deleted(const json::Value& body) {
  // Kept in a local because `code` points into it.
  const auto value = parsed_text(body);
  const auto* code = value ? string_member(*value, "code") : nullptr;
  return code && *code == "account_deleted";
}

}  // namespace zarno::client
