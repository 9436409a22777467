/*
 * Splits an address field into entries, reads each as a name and an address, and writes a mailbox
 * back as an entry. A field goes through `address_entries` and then `named_mailbox` for each
 * piece; a piece that reads as no named mailbox becomes an address without a name. `mailbox_entry`
 * goes the other way, with the quotes and backslashes that `separating_comma` honours, so the two
 * have to change together.
 */
#include "src/text/addresses.hpp"

#include <format>

#include "platform/src/text.hpp"
#include "server/src/email/outgoing.hpp"

namespace zarno::text {
namespace {

// The first comma outside double quotes, a backslash escaping the character after it there.
std::size_t separating_comma(std::string_view field) {
  bool quoted = false;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (quoted && field[at] == '\\') {
      ++at;
    } else if (field[at] == '"') {
      quoted = !quoted;
    } else if (field[at] == ',' && !quoted) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> address_entries(std::string_view field) {
  std::vector<std::string> out;
  while (true) {
    const auto comma = separating_comma(field);
    const auto piece = platform::text::trim(field.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    // The return has to come before the cut: `npos + 1` wraps to 0, so the last piece would be
    // read again without end.
    if (comma == std::string_view::npos) return out;
    field.remove_prefix(comma + 1);
  }
}

std::optional<Mailbox> named_mailbox(std::string_view entry) {
  const auto trimmed = platform::text::trim(entry);
  if (!trimmed.ends_with('>') || trimmed.find('<') == std::string_view::npos) return std::nullopt;
  // Read as the service reads a recipient it sends to; an entry it cannot read comes back whole.
  auto [name, address] = server::recipient(trimmed);
  if (address.empty() || address == trimmed) return std::nullopt;
  return Mailbox{.name = std::string(platform::text::trim(name.value_or(""))),
                 .address = std::move(address)};
}

std::vector<Mailbox> mailboxes(std::string_view field) {
  std::vector<Mailbox> out;
  for (auto& entry : address_entries(field)) {
    if (auto named = named_mailbox(entry)) {
      out.push_back(*std::move(named));
    } else {
      out.push_back({.name = "", .address = std::move(entry)});
    }
  }
  return out;
}

std::string mailbox_entry(const Mailbox& mailbox) {
  if (mailbox.name.empty()) return mailbox.address;
  if (mailbox.name.find_first_of("\",;<>@()[]:\\.") == std::string::npos) {
    return std::format("{} <{}>", mailbox.name, mailbox.address);
  }
  std::string quoted = "\"";
  for (const char c : mailbox.name) {
    // The name `A "B"` is written as `"A \"B\""`; without the backslashes the inner quote would
    // end the quoted name early.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return std::format("{}\" <{}>", quoted, mailbox.address);
}

}  // namespace zarno::text
