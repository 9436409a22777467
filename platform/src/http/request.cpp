/*
 * Splits a request's target into path and query, looks up route parameters, and guards the way to
 * reading the body as JSON. The JSON path first passes on the body's own error, then checks the
 * content type, and only then gives out the text; a failed read is afterwards sorted into a syntax
 * or a shape rejection. The views returned point into the request's own strings.
 */
#include "platform/src/http/request.hpp"

#include <algorithm>

#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"

namespace platform::http {
namespace {

// Whether a content type names JSON: "application/json" or an "application/...+json" type, in
// any case, with or without parameters.
bool is_json(std::string_view content_type) {
  // Without a ";" the whole value is kept. "Application/JSON; charset=utf-8" becomes
  // "application/json".
  std::string media(content_type.substr(0, content_type.find(';')));
  std::erase_if(media, [](char c) { return c == ' ' || c == '\t'; });
  media = text::ascii_lower(media);
  return media == "application/json" ||
         (media.starts_with("application/") && media.ends_with("+json"));
}

}  // namespace

Request::Request(std::string method, std::string target, Headers headers, std::string body)
    : method_(std::move(method)),
      target_(std::move(target)),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

std::string_view Request::path() const {
  return std::string_view(target_).substr(0, target_.find('?'));
}

std::string_view Request::raw_query() const {
  // Only the first "?" splits: "/a?b=1?c" has the path "/a" and the query "b=1?c".
  const auto mark = target_.find('?');
  return mark == target_.npos ? std::string_view() : std::string_view(target_).substr(mark + 1);
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  const auto found = std::ranges::find(params_, name, &decltype(params_)::value_type::first);
  if (found == params_.end()) return std::nullopt;
  return found->second;
}

Result<std::string_view> Request::json_text() const {
  if (!body_) return fail(body_.error());
  // A missing content type counts as empty text and so is refused as not JSON, even when the body
  // would parse.
  if (!is_json(headers_.get("content-type").value_or(""))) {
    return fail(Rejection::not_json,
                "Expected the request body to be JSON, with the content type \"application/json\"");
  }
  return *body_;
}

Error Request::json_rejection(const Error& read) {
  // Any read error other than a syntax fault is reported as a shape mismatch, so it answers 422
  // instead of 400.
  const bool syntax = read.is(json::Fault::syntax);
  return {syntax ? Rejection::bad_json : Rejection::json_shape,
          std::format("Failed to read the request body as JSON: {}", read.text())};
}

Result<std::string> Request::required_param(std::string_view name) const {
  if (auto value = param(name)) return std::string(*value);
  return fail(Rejection::bad_path,
              std::format("the path {} has no parameter {}", quoted(path()), quoted(name)));
}

}  // namespace platform::http
