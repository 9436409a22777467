/*
 * Words the notices for finished and refused changes and picks their glyphs. A run's outcome is
 * first turned into a list of problems; if there are any, the text says how many of the total were
 * done and shows the error glyph, otherwise it gives the plain total with the verb's own glyph.
 * Refusals take a separate path that builds the sentence from the kind of change and its count.
 */
#include "src/main_view/batch/told.hpp"

#include <format>
#include <vector>

#include "src/text/words.hpp"

namespace zarno::main_view {
namespace {

// Only the first failure is quoted: three failures starting with "m2: gone" give "m2: gone (+2
// more)". A cancel is a problem by itself, even with no failure lines, and an empty result means
// full success.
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

// "2 conversations", "1 sender".
std::string counted(std::size_t count, std::string_view one) {
  // Plurals only add an s, so the word passed in must form its plural that way; 0 also takes the
  // plural.
  return std::format("{} {}{}", count, one, count == 1 ? "" : "s");
}

// What could not be done, as the member would say it, for each kind of queued change.
std::string refused_change(std::string_view kind, std::size_t count) {
  // Each result must read on after "Couldn't", so it starts with a bare verb. Some kinds double as
  // the word shown: "unread" with 2 gives "mark 2 conversations unread".
  const auto conversations = counted(count, "conversation");
  if (kind == "trash") return std::format("move {} to Trash", conversations);
  if (kind == "archive") return std::format("archive {}", conversations);
  if (kind == "read" || kind == "unread") return std::format("mark {} {}", conversations, kind);
  if (kind == "pin" || kind == "unpin") return std::format("{} {}", kind, conversations);
  if (kind == "move" || kind == "put_in_view" || kind == "route" || kind == "state") {
    return std::format("move {}", conversations);
  }
  if (kind == "note") return std::format("save the note on {}", conversations);
  if (kind == "rename") return std::format("rename {}", conversations);
  if (kind == "screen") return std::format("screen {}", counted(count, "sender"));
  if (kind == "draft_delete") return std::format("delete {}", counted(count, "draft"));
  // A kind not listed above still gets a readable text, such as "make 1 change".
  return std::format("make {}", counted(count, "change"));
}

}  // namespace

Told refused(const server::Refusal& refusal) {
  // A send the server refused is a draft again, which is where the person finds it.
  if (refusal.kind == "send") {
    return {NoticeGlyph::error,
            refusal.count == 1 ? std::string("The message was not sent: it is back in Drafts.")
                               : std::format("{} messages were not sent: they are back in Drafts.",
                                             refusal.count)};
  }
  return {NoticeGlyph::error, std::format("Couldn't {}: the server refused.",
                                          refused_change(refusal.kind, refusal.count))};
}

NoticeGlyph verb_glyph(const Verb& verb) {
  if (const auto* screen = verb.as<verbs::Screen>()) {
    if (screen->verdict == "in") return NoticeGlyph::approve;
    if (screen->verdict == "out") return NoticeGlyph::decline;
    // Any verdict other than in or out, such as pending, shows the requests glyph.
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
  // What is left over, including Trash, Delete and DropDraft, shares this glyph, and so would a
  // verb not tested above.
  return NoticeGlyph::trash;
}

// The Read verb ignores the notice passed in and builds its text from its seen flag and the total,
// for success and failure alike.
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
    // A run with the notice "Saved", 2 of 5 done, then cancelled with 2 untried, reads "Saved 2 of
    // 5", a dash, and "cancelled; 2 not attempted".
    return {NoticeGlyph::error, std::format("{} {} of {} \u2014 {}", notice, outcome.done,
                                            outcome.total, text::joined(found, "; "))};
  }
  if (read) {
    return {verb_glyph(verb),
            std::format("Marked {} {} {}", outcome.total, conversations, read_word)};
  }
  // Reached only without problems; a draft deletion that partly failed uses the notice passed in,
  // in the branch above.
  if (verb.is<verbs::DropDraft>()) {
    return {NoticeGlyph::trash, std::format("Deleted {} drafts", outcome.total)};
  }
  return {verb_glyph(verb), std::format("{} {}", notice, outcome.total)};
}

}  // namespace zarno::main_view
