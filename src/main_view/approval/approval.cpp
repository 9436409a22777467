/*
 * Turns an assistant's pending request into the texts of a consent dialog. The label picks a
 * phrase from a fixed table, the expiry time becomes a sentence in whole minutes, and the summary
 * is searched for " key=" followed by a JSON value. The facts of a message are built from such
 * searches, each of which cuts out one value by its extent before parsing it. Nothing is kept
 * between calls.
 */
#include "src/main_view/approval/approval.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>
#include <utility>
#include <vector>

#include "platform/src/json/value.hpp"
#include "src/text/words.hpp"

namespace zarno::main_view::approval {
namespace {

struct Phrase {
  std::string_view label;
  std::string_view phrase;
};

constexpr Phrase kPhrases[] = {
    {"read", "read your mail"},           {"send", "send mail"},
    {"drafts", "write a draft"},          {"people", "change who is in your workspace"},
    {"senders", "decide about a sender"}, {"organize", "organize your mail"},
    {"destructive", "delete something"},  {"rules_settings", "change your rules or settings"},
};

constexpr std::int64_t kMinuteMs = 60'000;

// The length of the JSON value at the start of the text, found without reading it: a string to
// its closing quote, an array or object to the bracket that closes it, a bare word to the next
// delimiter. The text is then read as JSON, which catches whatever this lets through.
std::size_t value_extent(std::string_view text) {
  if (text.empty()) return 0;
  // Brackets and braces share one counter, so "[1}" is also taken as a whole value; the JSON parse
  // then rejects it.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash covers exactly the next character, so in "a\"b" the middle quote does not end
      // the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': ++depth; break;
      case ']':
      case '}':
        // With nothing open, a closing bracket belongs to whatever surrounds the value and is left
        // out: "12] x" gives 2.
        if (depth == 0) return i;
        if (--depth == 0) return i + 1;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ',':
        if (depth == 0) return i;
        break;
      default: break;
    }
  }
  // A bare word may end with the text. An unclosed string or bracket also gets here, and the parse
  // turns it into no value.
  return text.size();
}

std::string fact_text(const json::Value& value) {
  if (value.is_string()) return std::string(value.get_string());
  return json::write(value);
}

}  // namespace

std::string_view wants(std::string_view label) {
  const auto* found = std::ranges::find(kPhrases, label, &Phrase::label);
  // The phrases are string literals, so the returned view stays valid for the whole run.
  return found == std::end(kPhrases) ? "do something" : found->phrase;
}

std::optional<std::string> summary_fact(std::string_view summary, std::string_view key) {
  // The space and the equals sign keep "to" from matching inside a longer key such as "reply_to=".
  const auto needle = std::format(" {}=", key);
  const auto at = summary.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const auto rest = summary.substr(at + needle.size());
  auto value = json::parse(rest.substr(0, value_extent(rest)));
  if (!value) return std::nullopt;
  if (!value->is_array()) return fact_text(*value);
  std::vector<std::string> texts;
  for (const auto& element : value->get_array()) texts.push_back(fact_text(element));
  return text::joined(texts, ", ");
}

std::vector<Fact> facts(const client::AssistantActivity& request) {
  if (request.label != "send") return {};
  auto to = summary_fact(request.summary, "to");
  // Without recipients a subject alone is not shown either; the empty result makes render_approval
  // show the raw summary.
  if (!to) return {};
  std::vector<Fact> facts{{.name = "To", .value = *std::move(to)}};
  if (auto subject = summary_fact(request.summary, "subject")) {
    facts.push_back({.name = "Subject", .value = *std::move(subject)});
  }
  return facts;
}

std::string waiting_text(const client::AssistantActivity& request, std::int64_t now_ms,
                         std::size_t others) {
  // Part of a minute counts as a whole one: 61,000 ms left gives 2. A request without an expiry,
  // or one already past it, gives 0 or less and is raised to 1 below.
  const double left =
      std::ceil(static_cast<double>(request.expires.value_or(now_ms) - now_ms) / kMinuteMs);
  constexpr auto kMost = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const auto minutes = left >= kMost ? std::numeric_limits<std::int64_t>::max()
                                     : std::max<std::int64_t>(1, static_cast<std::int64_t>(left));
  auto text = std::format("It waits {} more {} for your answer, then it\u2019s denied.", minutes,
                          minutes == 1 ? "minute" : "minutes");
  if (others > 0) text += std::format(" {} more waiting after this one.", others);
  return text;
}

}  // namespace zarno::main_view::approval
