#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/list_rows.hpp"
#include "server/src/api/read_records.hpp"

// The conversation open in the main window's reader and what the member chose while reading it.
// Plain values; the window keeps one `Reader` inside its state, under the state's lock.
namespace zarno::main_view {

// A loaded conversation: the id it was opened with (the opened row's message id), the server's
// reply, and each message's HTML with its inline images written in as `data:` addresses.
struct Thread {
  std::string id;
  server::api::ThreadResponse response;
  // Message id to prepared HTML, for every message with a non-empty HTML body.
  std::map<std::string, std::string> html;
};

// The reader of one opened conversation. A new one starts empty whenever the window turns to
// another conversation; reloads of the same one keep the member's choices.
struct Reader {
  std::optional<Thread> thread;
  // The opened message in full; none when its request failed.
  std::optional<server::api::MessageDetailResponse> detail;
  // The text of the last failed load, shown instead of the conversation.
  std::optional<std::string> error;
  // The conversation whose missing bodies were asked for, at most once per opening.
  std::optional<std::string> hydrating;
  // Message ids: expanded cards, shown e-mail headers, shown quotations, remote images loaded
  // once.
  std::set<std::string> expanded;
  std::set<std::string> headers;
  std::set<std::string> quotes;
  std::set<std::string> remote;
  // The note as edited, and the text of the rename field.
  std::string note;
  std::string name;

  // Takes a freshly loaded conversation. A note the member is editing survives a reload of the
  // same conversation; otherwise the note becomes the saved one. Clears the load error.
  void adopt(Thread loaded);
  // The edited note differs from the saved one (an absent note counts as empty).
  bool note_dirty() const;
};

namespace reader {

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

}  // namespace reader
}  // namespace zarno::main_view
