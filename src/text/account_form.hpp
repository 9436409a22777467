#pragma once

#include <optional>
#include <string>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "src/text/account_records.hpp"

// The mail account form of the settings window: filling it, checking it, and the bodies that
// create or change an account. Every function is pure and may be called from any thread.
namespace zarno::text {

// The form's fields as typed, untrimmed.
struct AccountFields {
  // The account's label.
  std::string name;
  std::string email;
  // A new password; empty keeps the stored one.
  std::string password;
  std::string host;
  std::string port;
  std::string smtp_host;
  std::string smtp_port;
  std::string session_url;
  std::string display_name;
  // Whether the account uses JMAP rather than IMAP.
  bool jmap = false;

  bool operator==(const AccountFields&) const = default;

  // The form as the desk keeps it while it is changed and not saved; the caller empties the
  // password first.
  static constexpr auto fields = platform::json::fields(
      platform::json::field("name", &AccountFields::name),
      platform::json::field("email", &AccountFields::email),
      platform::json::field("password", &AccountFields::password).defaulted(),
      platform::json::field("host", &AccountFields::host),
      platform::json::field("port", &AccountFields::port),
      platform::json::field("smtp_host", &AccountFields::smtp_host),
      platform::json::field("smtp_port", &AccountFields::smtp_port),
      platform::json::field("session_url", &AccountFields::session_url),
      platform::json::field("display_name", &AccountFields::display_name),
      platform::json::field("jmap", &AccountFields::jmap));
};

// The form of a stored account (its password empty), or an empty IMAP form for a new one.
AccountFields account_fields(const std::optional<AccountResponse>& account);

// The first problem that keeps the form from being saved, as the message the window shows: a
// missing label, address or (for a new account) password, a missing host and port or session
// address, or a port that is not a whole number. Ports are not range-checked here.
std::optional<std::string> account_problem(const AccountFields& form, bool is_new);

// The body that creates the account from the form, its texts trimmed (but the password as typed)
// and blank ones left out. A port that is not a whole number from 0 to 65535 fails with
// "Ports must be whole numbers.".
Result<CreateAccountRequest> account_body(const AccountFields& form);

// The body that changes the stored account to the form: only the members that differ, a blank
// field that had a stored value as null, and a typed password always. Fails as `account_body`
// does.
Result<PatchAccountRequest> account_patch(const AccountResponse& stored, const AccountFields& form);

}  // namespace zarno::text
