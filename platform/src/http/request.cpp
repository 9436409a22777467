#include "platform/src/http/request.hpp"

#include <algorithm>

#include "platform/src/http/rejection.hpp"

namespace platform::http {

Request::Request(std::string method, std::string target, Headers headers, std::string body)
    : method_(std::move(method)),
      target_(std::move(target)),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

std::string_view Request::path() const {
  return std::string_view(target_).substr(0, target_.find('?'));
}

std::string_view Request::raw_query() const {
  const auto mark = target_.find('?');
  return mark == target_.npos ? std::string_view() : std::string_view(target_).substr(mark + 1);
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  const auto found = std::ranges::find(params_, name, &decltype(params_)::value_type::first);
  if (found == params_.end()) return std::nullopt;
  return found->second;
}

Result<std::string> Request::required_param(std::string_view name) const {
  if (auto value = param(name)) return std::string(*value);
  return fail(Rejection::bad_path,
              std::format("the path {} has no parameter {}", quoted(path()), quoted(name)));
}

}  // namespace platform::http
