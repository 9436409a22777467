#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/accounts.hpp"

// The mail account records of the API as the settings window reads and sends them.
namespace zarno::text {

// A stored mail account as the API gives it; the stored password is never part of it.
using server::AccountResponse;

// The body that creates an account.
struct CreateAccountRequest {
  std::string name;
  std::string provider;
  std::string email;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> smtp_host;
  std::optional<std::uint16_t> smtp_port;
  std::optional<std::string> session_url;
  std::optional<std::string> display_name;

  bool operator==(const CreateAccountRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &CreateAccountRequest::name),
                   json::field("provider", &CreateAccountRequest::provider),
                   json::field("email", &CreateAccountRequest::email),
                   json::field("password", &CreateAccountRequest::password),
                   json::field("host", &CreateAccountRequest::host),
                   json::field("port", &CreateAccountRequest::port),
                   json::field("smtp_host", &CreateAccountRequest::smtp_host),
                   json::field("smtp_port", &CreateAccountRequest::smtp_port),
                   json::field("session_url", &CreateAccountRequest::session_url),
                   json::field("display_name", &CreateAccountRequest::display_name));
};

// The body that changes an account: a member left out keeps the stored value, a null clears it.
struct PatchAccountRequest {
  json::Patch<std::string> name;
  json::Patch<std::string> provider;
  json::Patch<std::string> email;
  json::Patch<std::string> password;
  json::Patch<std::string> host;
  json::Patch<std::uint16_t> port;
  json::Patch<std::string> smtp_host;
  json::Patch<std::uint16_t> smtp_port;
  json::Patch<std::string> session_url;
  json::Patch<std::string> display_name;

  bool operator==(const PatchAccountRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &PatchAccountRequest::name),
                   json::field("provider", &PatchAccountRequest::provider),
                   json::field("email", &PatchAccountRequest::email),
                   json::field("password", &PatchAccountRequest::password),
                   json::field("host", &PatchAccountRequest::host),
                   json::field("port", &PatchAccountRequest::port),
                   json::field("smtp_host", &PatchAccountRequest::smtp_host),
                   json::field("smtp_port", &PatchAccountRequest::smtp_port),
                   json::field("session_url", &PatchAccountRequest::session_url),
                   json::field("display_name", &PatchAccountRequest::display_name));
};

}  // namespace zarno::text
