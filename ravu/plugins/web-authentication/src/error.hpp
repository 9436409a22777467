#pragma once

#include <string>
#include <variant>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

namespace ravu::plugins::web_authentication {

// Why a sign-in gave no callback URL. A plain value.
struct Error {
  enum class Kind { cancelled, in_progress, unsupported, failed };
  Kind kind = Kind::failed;
  std::string reason;  // for `failed` only

  static Error failed(std::string reason) { return {Kind::failed, std::move(reason)}; }

  // "web authentication cancelled", "web authentication is already in progress", "web
  // authentication is unsupported on this platform", or "web authentication failed: " and the
  // reason.
  std::string to_string() const;

  // {"kind":"Cancelled"}, ... or {"kind":"Failed","reason":...}.
  json::Value to_json() const;

  // The record read back: an object with an exact "kind" (and a string "reason" for "Failed"),
  // members in any order and others ignored, or the array [kind, reason]. An unknown kind or a
  // missing member fails with the reader's message.
  static Result<Error> from_json(const json::Value& value);

  bool operator==(const Error&) const = default;
};

}  // namespace ravu::plugins::web_authentication
