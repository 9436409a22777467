#include "src/main_view/batch/told.hpp"

#include <format>
#include <vector>

#include "src/text/words.hpp"

namespace zarno::main_view {
namespace {

std::vector<std::string> problems(const Outcome& outcome) {
  std::vector<std::string> found;
  if (outcome.failures.size() == 1) found.push_back(outcome.failures.front());
  if (outcome.failures.size() > 1) {
    found.push_back(
        std::format("{} (+{} more)", outcome.failures.front(), outcome.failures.size() - 1));
  }
  if (outcome.cancelled) {
    found.emplace_back("cancelled");
    if (outcome.not_attempted > 0) {
      found.push_back(std::format("{} not attempted", outcome.not_attempted));
    }
  }
  return found;
}

}  // namespace

NoticeGlyph verb_glyph(const Verb& verb) {
  if (const auto* screen = verb.as<verbs::Screen>()) {
    if (screen->verdict == "in") return NoticeGlyph::approve;
    if (screen->verdict == "out") return NoticeGlyph::decline;
    return NoticeGlyph::requests;
  }
  if (verb.is<verbs::Route>() || verb.is<verbs::Move>()) return NoticeGlyph::move;
  if (verb.is<verbs::Unlater>()) return NoticeGlyph::unlater;
  if (verb.is<verbs::Later>()) return NoticeGlyph::later;
  if (const auto* read = verb.as<verbs::Read>()) {
    return read->seen ? NoticeGlyph::read : NoticeGlyph::unread;
  }
  if (const auto* pin = verb.as<verbs::Pin>()) {
    return pin->pinned ? NoticeGlyph::pin : NoticeGlyph::unpin;
  }
  if (verb.is<verbs::Open>()) return NoticeGlyph::open;
  if (verb.is<verbs::Save>()) return NoticeGlyph::save;
  return NoticeGlyph::trash;
}

Told told(const Verb& verb, std::string_view notice, const Outcome& outcome) {
  const auto* read = verb.as<verbs::Read>();
  const auto conversations = outcome.total == 1 ? "conversation" : "conversations";
  const auto read_word = read && read->seen ? "read" : "unread";
  if (const auto found = problems(outcome); !found.empty()) {
    if (read) {
      return {NoticeGlyph::error,
              std::format("Marked {} of {} {} {} \u2014 {}", outcome.done, outcome.total,
                          conversations, read_word, text::joined(found, "; "))};
    }
    return {NoticeGlyph::error, std::format("{} {} of {} \u2014 {}", notice, outcome.done,
                                            outcome.total, text::joined(found, "; "))};
  }
  if (read) {
    return {verb_glyph(verb),
            std::format("Marked {} {} {}", outcome.total, conversations, read_word)};
  }
  if (verb.is<verbs::DropDraft>()) {
    return {NoticeGlyph::trash, std::format("Deleted {} drafts", outcome.total)};
  }
  return {verb_glyph(verb), std::format("{} {}", notice, outcome.total)};
}

}  // namespace zarno::main_view
