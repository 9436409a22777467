#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"
#include "server/src/api/read_records.hpp"
#include "src/main_view/state.hpp"

// The conversation open in the main window's reader: how a load is taken in, its title, its files
// and the sender it speaks of. Pure functions of the window's `Reader` and the loaded records;
// callers hold the state lock while they pass its parts.
namespace zarno::main_view::reader {

// Makes a freshly loaded conversation the reader's. A note the member is editing survives a
// reload of the same conversation; otherwise the note becomes the saved one. Clears the load
// error; the member's choices, the detail and the rename text stay.
void adopt(Reader& reader, Thread loaded);

// The edited note differs from the saved one (an absent note counts as empty).
bool note_dirty(const Reader& reader);

// The title of a conversation: its saved name (even an empty one), else its first message's
// subject, else "(no subject)".
std::string title(const server::api::ThreadResponse& thread);

// The key of a file row: the message id, "#" and the part id.
std::string file_key(std::string_view message_id, std::string_view part_id);

// Every attachment of the conversation as a file row, message by message in order; the account is
// that of the opened message's detail, empty without one.
std::vector<model::FileRow> files(const Thread& thread,
                                  const std::optional<server::api::MessageDetailResponse>& detail);

// The sender a screening or routing of the opened conversation speaks of: for a message the
// workspace sent, the sender of its row in the list (`row_sender`, none when it is not shown);
// else the opened message's sender when it has one. None without a detail.
std::optional<std::string> sender(const std::optional<server::api::MessageDetailResponse>& detail,
                                  const std::optional<std::string>& row_sender);

}  // namespace zarno::main_view::reader
