#pragma once

#include "model/src/workflow.hpp"
#include "model/tests/support/database.hpp"

namespace zarno::model::testing {

// A small mailbox whose membership is built: two conversations and two single messages that
// between them meet every list column.
//
//   t1 "Named": a1 from ann@x.org (Ann), date 100, seen; a2 the owner's reply to ann, date 200
//   t2: b1 from bob@x.org, date 300, pinned, with a PDF and an inline image, state "waiting"
//   c1 from cat@x.org, undated, no conversation, pinned
//   d1 the owner's message to an empty first recipient, date 50, no conversation
//
// Senders ann, bob and cat are screened in; the note of t1 reads "call ann tomorrow".
class Mailbox {
 public:
  Mailbox();

  // Brings the membership up to date, as a commit does.
  void commit();

  Workflow workflow;
  Database db;
};

}  // namespace zarno::model::testing
