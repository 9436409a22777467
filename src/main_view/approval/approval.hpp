#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/client/records.hpp"

// How the main window puts an assistant's request for consent in front of the member: the phrase
// of what it wants, the facts of a message it wants to send and how long it still waits. Every
// function is pure and may be called from any thread.
namespace zarno::main_view::approval {

// What an assistant with the permission `label` wants to do: "send mail" for "send", "do
// something" for a label it does not know.
std::string_view wants(std::string_view label);

// The value after " key=" in a summary, read as one JSON value: a text without its quotes, an
// array's elements joined by ", ", anything else in its JSON form. None when the key is missing
// or no JSON value follows it.
std::optional<std::string> summary_fact(std::string_view summary, std::string_view key);

// One line of facts in the dialog.
struct Fact {
  std::string name;
  std::string value;

  bool operator==(const Fact&) const = default;
};

// The facts of a request: To and Subject for a message to send whose summary names recipients,
// none otherwise.
std::vector<Fact> facts(const client::AssistantActivity& request);

// "It waits N more minutes for your answer, then it’s denied.", with N at least 1 and the count
// of the `others` requests waiting behind it when there are some.
std::string waiting_text(const client::AssistantActivity& request, std::int64_t now_ms,
                         std::size_t others);

}  // namespace zarno::main_view::approval
