#include "src/main_view/actions.hpp"

#include <utility>

namespace zarno::main_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

template <class E>
std::expected<E, EventError> read_case(const ActionEvent& event) {
  auto text = event.string();
  if (!text) return std::unexpected(text.error());
  auto found = from_wire<E>(*text);
  if (!found) return std::unexpected(EventError::invalid_value);
  return *found;
}

// Reads the payload of kind `carries` into `out`. The value comes before the row key, so an
// event lacking both fails for its value.
std::expected<void, EventError> read_payload(Carries carries, const ActionEvent& event,
                                             Payload& out) {
  auto keyed = [&]() -> std::expected<void, EventError> {
    auto key = event.row_key();
    if (!key) return std::unexpected(key.error());
    out.key = *key;
    return {};
  };
  switch (carries) {
    case Carries::nothing: return {};
    case Carries::text:
    case Carries::key_text: {
      auto text = event.string();
      if (!text) return std::unexpected(text.error());
      out.text = std::string(*text);
      return carries == Carries::key_text ? keyed() : std::expected<void, EventError>{};
    }
    case Carries::texts: {
      auto texts = event.keys();
      if (!texts) return std::unexpected(texts.error());
      out.texts = std::move(*texts);
      return {};
    }
    case Carries::key: return keyed();
    case Carries::key_flag: {
      auto flag = event.flag();
      if (!flag) return std::unexpected(flag.error());
      out.flag = *flag;
      return keyed();
    }
    case Carries::key_mail_command: {
      auto command = read_case<MailCommand>(event);
      if (!command) return std::unexpected(command.error());
      out.mail_command = *command;
      return keyed();
    }
    case Carries::key_file_command: {
      auto command = read_case<FileCommand>(event);
      if (!command) return std::unexpected(command.error());
      out.file_command = *command;
      return keyed();
    }
    case Carries::layout: {
      auto layout = read_case<Layout>(event);
      if (!layout) return std::unexpected(layout.error());
      out.layout = *layout;
      return {};
    }
    case Carries::thread_command: {
      auto command = read_case<ThreadCommand>(event);
      if (!command) return std::unexpected(command.error());
      out.thread_command = *command;
      return {};
    }
    case Carries::until: {
      auto until = read_case<Until>(event);
      if (!until) return std::unexpected(until.error());
      out.until = *until;
      return {};
    }
    case Carries::number: {
      auto number = event.number();
      if (!number) return std::unexpected(number.error());
      out.number = *number;
      return {};
    }
    case Carries::flag: {
      auto flag = event.flag();
      if (!flag) return std::unexpected(flag.error());
      out.flag = *flag;
      return {};
    }
  }
  return std::unexpected(EventError::invalid_value);
}

}  // namespace

std::expected<std::pair<Action, Payload>, EventError> read_action(const ActionEvent& event) {
  if (event.index >= action_count) return std::unexpected(EventError::invalid_value);
  Payload payload;
  if (auto read = read_payload(carried_by[event.index], event, payload); !read) {
    return std::unexpected(read.error());
  }
  return std::pair{static_cast<Action>(event.index), std::move(payload)};
}

}  // namespace zarno::main_view
