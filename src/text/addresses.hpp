#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's one reading and writing of address fields, "Ana Müller <ana@example.org>, bo@x".
// Pure functions, callable from any thread.
namespace zarno::text {

// One mailbox of an address field: its display name (empty when it has none) and its address.
struct Mailbox {
  std::string name;
  std::string address;

  bool operator==(const Mailbox&) const = default;
};

// The entries of an address field: the pieces between commas, trimmed, empty ones left out. A
// comma inside double quotes (a quoted name) separates nothing.
std::vector<std::string> address_entries(std::string_view field);

// An entry that is a name followed by an address in angle brackets, the name quoted or not: its
// name, unquoted, and its address. None for an entry of another shape, a bare address among them.
std::optional<Mailbox> named_mailbox(std::string_view entry);

// The mailboxes of an address field: each entry read by `named_mailbox`, else taken whole as an
// address without a name.
std::vector<Mailbox> mailboxes(std::string_view field);

// The entry that `named_mailbox` reads back as the mailbox: the name before the address in angle
// brackets, quoted when it holds a character that would split or end it; the address alone when
// there is no name.
std::string mailbox_entry(const Mailbox& mailbox);

}  // namespace zarno::text
