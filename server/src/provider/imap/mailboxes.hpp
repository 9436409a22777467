#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "server/src/provider/imap/client.hpp"
#include "server/src/provider/records.hpp"

// The pure side of IMAP write-back: folder roles, destinations and UID set strings. No input or
// output; any thread may call these.
namespace zarno::server::provider::imap {

// The role of the first LIST attribute that names one ("\Trash" gives "trash", in any letter
// case), or none.
std::optional<std::string> special_use_role(const std::vector<std::string>& attributes);

// The selectable mailboxes of a LIST answer in server order, each with its role.
std::vector<Folder> folder_list(const std::vector<ListEntry>& entries);

// The first folder whose role is `role`; none fails with "IMAP account {} has no {} mailbox
// (\{} special-use)".
Result<Folder> special_mailbox(const std::vector<Folder>& folders, std::string_view account,
                               std::string_view role, std::string_view label);

// Where an Archive, Trash or Move lands: by role for the first two, by exact name for a move.
Result<Folder> move_destination(const std::vector<Folder>& folders, std::string_view account,
                                const WriteAction& action);

// The confirmation of a message moved to `destination` under its new UID.
WriteBackConfirmation placed(const Folder& destination, std::uint32_t uid,
                             std::uint32_t uid_validity, const std::vector<Folder>& folders);

// The UID set strings for `uids`, each short enough that `reserved` bytes of command around it
// stay within 7,992 bytes; runs of consecutive UIDs are written as ranges.
std::vector<std::string> uid_sets(const std::set<std::uint32_t>& uids, std::size_t reserved);

}  // namespace zarno::server::provider::imap
