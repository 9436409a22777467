#pragma once

#include <string>

// What the main window asks the compose window for: a new message, an answer to a message of the
// open thread, or a stored draft again. A plain value, for any thread.
namespace zarno::compose {

struct Start {
  enum class Kind { new_message, reply, reply_all, forward, draft };

  Kind kind = Kind::new_message;
  // The message answered or forwarded, or the draft reopened; empty for a new message.
  std::string id;

  bool operator==(const Start&) const = default;

  // Each also serves as a plain function from an id to its start, which the answer keys hand on.
  static Start New() { return {}; }
  static Start Reply(std::string message) { return {Kind::reply, std::move(message)}; }
  static Start ReplyAll(std::string message) { return {Kind::reply_all, std::move(message)}; }
  static Start Forward(std::string message) { return {Kind::forward, std::move(message)}; }
  static Start Draft(std::string draft) { return {Kind::draft, std::move(draft)}; }
};

}  // namespace zarno::compose
