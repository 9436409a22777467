/*
 * Holds the rules for the reader's open conversation: when a reload may replace the note, which
 * title stands, how attachments become file rows and whose sender counts. adopt is the one
 * function here that changes the `Reader`; the others only compute from what they are given.
 */
#include "src/main_view/reader/thread.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "src/text/files.hpp"

namespace zarno::main_view::reader {

void adopt(Reader& reader, Thread loaded) {
  // The dirty test must come before the thread is replaced, since it compares with the old saved
  // note. It is also true only when a thread is held, which makes the access to its id on the
  // right valid.
  if (!note_dirty(reader) || reader.thread->id != loaded.id) {
    reader.note = loaded.response.note.value_or("");
  }
  reader.thread = std::move(loaded);
  reader.error.reset();
}

bool note_dirty(const Reader& reader) {
  return reader.thread && reader.note != reader.thread->response.note.value_or("");
}

std::string title(const server::api::ThreadResponse& thread) {
  if (thread.name) return *thread.name;
  if (!thread.messages.empty() && thread.messages.front().subject) {
    return *thread.messages.front().subject;
  }
  return "(no subject)";
}

std::string file_key(std::string_view message_id, std::string_view part_id) {
  std::string key(message_id);
  key += '#';
  key += part_id;
  return key;
}

std::vector<model::FileRow> files(const Thread& thread,
                                  const std::optional<server::api::MessageDetailResponse>& detail) {
  // Part sizes are unsigned and row sizes signed, so a size above the signed maximum is capped
  // there instead of turning negative in the cast.
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::vector<model::FileRow> rows;
  for (const auto& message : thread.response.messages) {
    for (const auto& part : message.attachments) {
      const auto name = part.filename ? std::optional<std::string_view>(*part.filename)
                                      : std::optional<std::string_view>();
      rows.push_back({
          .message_id = message.message_id,
          .part_id = part.part_id,
          .filename = part.filename,
          .content_type = part.content_type,
          .size = static_cast<std::int64_t>(std::min(part.size, kLargest)),
          .from = message.from,
          .from_name = message.from_name,
          .subject = message.subject,
          .date = message.date,
          .account = detail ? detail->account : std::string(),
          .kind = std::string(text::file_kind_word(text::file_kind(part.content_type, name))),
      });
    }
  }
  return rows;
}

std::optional<std::string> sender(const std::optional<server::api::MessageDetailResponse>& detail,
                                  const std::optional<std::string>& row_sender) {
  if (!detail) return std::nullopt;
  // For a sent message `from` would be the workspace's own address, so only the list row can name
  // the other side.
  if (std::ranges::contains(detail->tags, "dir:sent")) return row_sender;
  if (detail->from && !detail->from->empty()) return detail->from;
  return std::nullopt;
}

}  // namespace zarno::main_view::reader
