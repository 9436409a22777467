#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "server/src/workspaces/sync_control.hpp"
#include "src/main_view/batch/verb.hpp"
#include "src/main_view/choices.hpp"

// The notices of the verbs: the glyph each shows, and the outcome of a run over many targets.
// Pure; any thread.
namespace zarno::main_view {

// The glyph of a verb's notice: approve, decline or requests for a verdict, move, later, read,
// pin and their opposites, open, save, and trash for every way of throwing away.
NoticeGlyph verb_glyph(const Verb& verb);

// How a run over many targets ended: how many it had and carried out, the failure lines in
// target order, whether the member cancelled it, and how many it never tried.
struct Outcome {
  std::size_t total = 0;
  std::size_t done = 0;
  std::span<const std::string> failures;
  bool cancelled = false;
  std::size_t not_attempted = 0;
};

struct Told {
  NoticeGlyph glyph;
  std::string text;

  bool operator==(const Told&) const = default;
};

// The outcome notice: the run's notice and its count ("Trashed 3"), or what was done of the
// total with the first problem ("Trashed 2 of 3 — m2: gone") and the error glyph. Marking read
// and deleting drafts word their own texts.
Told told(const Verb& verb, std::string_view notice, const Outcome& outcome);

// The notice of changes the service refused for good, which the list then shows undone: what
// could not be done and to how many ("Couldn't move 2 conversations to Trash: the server
// refused."), with the error glyph.
Told refused(const server::Refusal& refusal);

}  // namespace zarno::main_view
