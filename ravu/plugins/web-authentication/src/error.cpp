#include "ravu/plugins/web-authentication/src/error.hpp"

#include <array>
#include <format>
#include <optional>

namespace ravu::plugins::web_authentication {
namespace {

constexpr std::array<std::string_view, 4> kind_names = {"Cancelled", "InProgress", "Unsupported",
                                                        "Failed"};

std::unexpected<platform::Error> shape(std::string text) {
  return fail(json::Fault::shape, std::move(text));
}

Result<Error::Kind> kind_named(const json::Value& value) {
  if (!value.is_string()) {
    return shape(
        std::format("invalid type: {}, expected variant identifier", json::describe(value)));
  }
  for (std::size_t i = 0; i < kind_names.size(); ++i) {
    if (value.get_string() == kind_names[i]) return static_cast<Error::Kind>(i);
  }
  return shape(
      std::format("unknown variant `{}`, expected one of `Cancelled`, `InProgress`, "
                  "`Unsupported`, `Failed`",
                  std::string_view(value.get_string())));
}

Result<Error> with_reason(Error::Kind kind, const json::Value* reason) {
  if (kind != Error::Kind::failed) {
    if (reason != nullptr && !reason->is_null()) {
      return shape(std::format("invalid type: {}, expected unit variant", json::describe(*reason)));
    }
    return Error{kind, {}};
  }
  if (reason == nullptr) return shape("missing field `reason`");
  if (!reason->is_string()) {
    return shape(std::format("invalid type: {}, expected a string", json::describe(*reason)));
  }
  return Error::failed(std::string(reason->get_string()));
}

}  // namespace

std::string Error::to_string() const {
  switch (kind) {
    case Kind::cancelled: return "web authentication cancelled";
    case Kind::in_progress: return "web authentication is already in progress";
    case Kind::unsupported: return "web authentication is unsupported on this platform";
    case Kind::failed: return "web authentication failed: " + reason;
  }
  return {};
}

json::Value Error::to_json() const {
  json::Object record;
  record["kind"] = kind_names[static_cast<std::size_t>(kind)];
  if (kind == Kind::failed) record["reason"] = reason;
  return record;
}

Result<Error> Error::from_json(const json::Value& value) {
  if (const auto* array = value.if_array()) {
    if (array->empty() || array->size() > 2) {
      return shape(
          std::format("invalid length {}, expected adjacently tagged enum Error", array->size()));
    }
    return with_reason(TRY(kind_named(array->at(0))), array->size() == 2 ? &array->at(1) : nullptr);
  }
  const auto* object = value.if_object();
  if (object == nullptr) {
    return shape(std::format("invalid type: {}, expected adjacently tagged enum Error",
                             json::describe(value)));
  }
  const auto* kind = object->if_contains("kind");
  if (kind == nullptr) return shape("missing field `kind`");
  return with_reason(TRY(kind_named(*kind)), object->if_contains("reason"));
}

}  // namespace ravu::plugins::web_authentication
