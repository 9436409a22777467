/*
 * Turns the stored account into editable text and the edited text back into a request body. Ports
 * take the longest path: they are kept as typed in the form, checked loosely by `account_problem`,
 * then converted and range-checked by `port_value` when `account_body` or `account_patch` builds
 * the body. A form that `account_problem` accepts can therefore still fail there, as port "70000"
 * does. Blank optional texts become none on the way out, which a patch then turns into either null
 * or no change.
 */
#include "src/text/account_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <format>

#include "platform/src/text.hpp"

namespace zarno::text {
namespace {

using platform::text::is_blank;
using platform::text::trim;

constexpr std::string_view kPortMessage = "Ports must be whole numbers.";

// A port text read as a decimal number, as a person may type it ("993", "+993", "993.0",
// "9.93e2"); none when it does not read or is not whole.
std::optional<double> whole_number(std::string_view text) {
  text = trim(text);
  // `std::from_chars` takes no leading plus, so one is dropped here. A second sign after it keeps
  // the plus in place, so that "+-5" fails to read instead of passing as -5.
  if (text.starts_with('+') && !text.substr(1).starts_with('-') &&
      !text.substr(1).starts_with('+')) {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be used up: "993x" reads as 993 but stops before the x, and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // `from_chars` also reads "inf" and "nan", which the finite check turns away; "993.5" fails the
  // comparison with its truncated value.
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  return value;
}

// Whether a port field keeps the form from being saved.
bool bad_port(std::string_view text) { return !is_blank(text) && !whole_number(text); }

// A port field as it goes into a body: none when blank.
Result<std::optional<std::uint16_t>> port_value(std::string_view text) {
  if (is_blank(text)) return std::nullopt;
  const auto value = whole_number(text);
  // The range is checked before the cast, because converting a double that does not fit into 16
  // bits is undefined behaviour.
  if (!value || *value < 0 || *value > 65535) return fail(std::string(kPortMessage));
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::string> trimmed_text(std::string_view text) {
  const auto trimmed = trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string port_text(const std::optional<std::uint16_t>& port) {
  return port ? std::format("{}", *port) : std::string();
}

std::string_view provider(const AccountFields& form) { return form.jmap ? "jmap" : "imap"; }

template <class T>
json::Patch<T> change(const T& value, const T& stored) {
  if (value == stored) return {};
  return value;
}

// Tells three cases apart: a stored 993 against a blank field gives null, none on both sides gives
// an empty patch, and 993 against 587 gives 993.
template <class T>
json::Patch<T> change(const std::optional<T>& value, const std::optional<T>& stored) {
  if (!value) return stored ? json::Patch<T>::null() : json::Patch<T>();
  if (value == stored) return {};
  return *value;
}

}  // namespace

AccountFields account_fields(const std::optional<AccountResponse>& account) {
  if (!account) return {};
  return {
      .name = account->name,
      .email = account->email,
      .password = "",
      .host = account->host.value_or(""),
      .port = port_text(account->port),
      .smtp_host = account->smtp_host.value_or(""),
      .smtp_port = port_text(account->smtp_port),
      .session_url = account->session_url.value_or(""),
      .display_name = account->display_name.value_or(""),
      .jmap = account->provider == "jmap",
  };
}

std::optional<std::string> account_problem(const AccountFields& form, bool is_new) {
  if (is_blank(form.name)) return "A label is required.";
  if (is_blank(form.email)) return "An email address is required.";
  if (is_new && form.password.empty()) return "A password is required.";
  if (form.jmap) {
    if (is_blank(form.session_url)) return "JMAP needs a session URL.";
  } else if (is_blank(form.host) || is_blank(form.port)) {
    return "IMAP needs a host and a port.";
  }
  // Both ports are checked whichever provider is chosen, so a malformed IMAP port left in the form
  // also stops a JMAP account.
  if (bad_port(form.port) || bad_port(form.smtp_port)) return std::string(kPortMessage);
  return std::nullopt;
}

Result<CreateAccountRequest> account_body(const AccountFields& form) {
  auto port = TRY(port_value(form.port));
  auto smtp_port = TRY(port_value(form.smtp_port));
  return CreateAccountRequest{
      .name = std::string(trim(form.name)),
      .provider = std::string(provider(form)),
      .email = std::string(trim(form.email)),
      .password = form.password,
      .host = trimmed_text(form.host),
      .port = port,
      .smtp_host = trimmed_text(form.smtp_host),
      .smtp_port = smtp_port,
      .session_url = trimmed_text(form.session_url),
      .display_name = trimmed_text(form.display_name),
  };
}

Result<PatchAccountRequest> account_patch(const AccountResponse& stored,
                                          const AccountFields& form) {
  auto port = TRY(port_value(form.port));
  auto smtp_port = TRY(port_value(form.smtp_port));
  return PatchAccountRequest{
      .name = change(std::string(trim(form.name)), stored.name),
      .provider = change(std::string(provider(form)), stored.provider),
      .email = change(std::string(trim(form.email)), stored.email),
      .password = form.password.empty() ? json::Patch<std::string>() : form.password,
      .host = change(trimmed_text(form.host), stored.host),
      .port = change(port, stored.port),
      .smtp_host = change(trimmed_text(form.smtp_host), stored.smtp_host),
      .smtp_port = change(smtp_port, stored.smtp_port),
      .session_url = change(trimmed_text(form.session_url), stored.session_url),
      .display_name = change(trimmed_text(form.display_name), stored.display_name),
  };
}

}  // namespace zarno::text
