/*
 * Turns the mailbox list of an IMAP account into folders with roles, chooses the folder a message
 * is to be moved to, and writes UID sets as command text. The LIST entries pass through
 * folder_list, whose result the destination lookups search and the confirmation carries along. No
 * state is kept between calls.
 */
#include "server/src/provider/imap/mailboxes.hpp"

#include <format>
#include <utility>

#include "platform/src/text.hpp"

namespace zarno::server::provider::imap {
namespace {

struct RoleAttribute {
  std::string_view attribute;  // Lower case.
  std::string_view role;
};

// Looked up with a lowered attribute, so an entry with a capital letter here would never match.
constexpr RoleAttribute kRoles[] = {
    {"\\all", "all"},   {"\\archive", "archive"}, {"\\drafts", "drafts"},
    {"\\junk", "junk"}, {"\\sent", "sent"},       {"\\trash", "trash"},
};

constexpr std::size_t kLineBudget = 8000;
// Taken off the budget together with the caller's reserve: 100 reserved bytes leave 8000 - 8 - 100
// = 7892 for one set.
constexpr std::size_t kTagRoom = 8;

}  // namespace

// The order of the attributes decides, not that of the table; unknown ones such as
// "\HasNoChildren" are passed over.
std::optional<std::string> special_use_role(const std::vector<std::string>& attributes) {
  for (const auto& attribute : attributes) {
    const std::string lower = platform::text::ascii_lower(attribute);
    for (const auto& known : kRoles) {
      if (lower == known.attribute) return std::string(known.role);
    }
  }
  return std::nullopt;
}

std::vector<Folder> folder_list(const std::vector<ListEntry>& entries) {
  std::vector<Folder> folders;
  for (const auto& entry : entries) {
    // A \Noselect name is only a level in the hierarchy and can't be opened, so it must not be
    // offered as a destination.
    bool selectable = true;
    for (const auto& attribute : entry.attributes) {
      if (platform::text::ascii_lower(attribute) == "\\noselect") selectable = false;
    }
    if (selectable) folders.push_back({entry.name, special_use_role(entry.attributes)});
  }
  return folders;
}

Result<Folder> special_mailbox(const std::vector<Folder>& folders, std::string_view account,
                               std::string_view role, std::string_view label) {
  for (const auto& folder : folders) {
    if (folder.role == role) return folder;
  }
  return fail(
      std::format("IMAP account {} has no {} mailbox (\\{} special-use)", account, label, label));
}

Result<Folder> move_destination(const std::vector<Folder>& folders, std::string_view account,
                                const WriteAction& action) {
  if (std::holds_alternative<Archive>(action)) {
    return special_mailbox(folders, account, "archive", "Archive");
  }
  if (std::holds_alternative<Trash>(action)) {
    return special_mailbox(folders, account, "trash", "Trash");
  }
  // The action must be an Archive, a Trash or a Move: std::get throws for any other alternative.
  // The name comparison is exact, letter case included.
  const auto& wanted = std::get<Move>(action).folder;
  for (const auto& folder : folders) {
    if (folder.name == wanted) return folder;
  }
  return fail(std::format("IMAP account {} has no mailbox {}", account, quoted(wanted)));
}

// The UID is stored with its mailbox name and UIDVALIDITY, since a UID identifies a message only
// within those two.
WriteBackConfirmation placed(const Folder& destination, std::uint32_t uid,
                             std::uint32_t uid_validity, const std::vector<Folder>& folders) {
  return Moved{.folders = {destination},
               .account_folders = folders,
               .provider_ref = Imap{destination.name, uid, uid_validity}};
}

std::vector<std::string> uid_sets(const std::set<std::uint32_t>& uids, std::size_t reserved) {
  // The test comes before the subtraction because an unsigned result below zero would wrap to a
  // huge budget. With a budget of 0, each run gets a string of its own.
  const std::size_t budget =
      reserved + kTagRoom > kLineBudget ? 0 : kLineBudget - kTagRoom - reserved;
  std::vector<std::string> sets;
  std::string current;
  // Runs are never split: {1, 2, 3, 7} gives "1:3" and "7", joined as "1:3,7". The first run of a
  // string is taken without a length check; for later ones the 1 in the sum is the comma.
  const auto append = [&](std::uint32_t first, std::uint32_t last) {
    const std::string piece =
        first == last ? std::to_string(first) : std::format("{}:{}", first, last);
    if (current.empty()) {
      current = piece;
    } else if (current.size() + 1 + piece.size() > budget) {
      sets.push_back(std::exchange(current, piece));
    } else {
      current += ',';
      current += piece;
    }
  };
  auto it = uids.begin();
  while (it != uids.end()) {
    const std::uint32_t first = *it;
    std::uint32_t last = first;
    // Relies on the set being sorted and free of duplicates. The UINT32_MAX test keeps last + 1
    // from wrapping to 0.
    for (++it; it != uids.end() && last != UINT32_MAX && *it == last + 1; ++it) last = *it;
    append(first, last);
  }
  if (!current.empty()) sets.push_back(std::move(current));
  return sets;
}

}  // namespace zarno::server::provider::imap
