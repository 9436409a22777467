/*
 * Fills a fresh database with a fixed set of messages, tags, attachments and owner state, then
 * builds the membership from it. The constructor installs the triggers, inserts the rows and
 * commits, in that order. A test that changes the data or the workflow afterwards calls commit
 * again.
 */
#include "model/tests/support/mailbox.hpp"

#include "model/src/membership.hpp"
#include "model/tests/support/workflows.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model::testing {

Mailbox::Mailbox() : workflow(focused()) {
  // Triggers fire only for writes made after they exist, so they precede the first insert.
  db.exec(dirty_triggers_sql(""));
  db.add({.id = "a1",
          .from = "ann@x.org",
          .subject = "Hello",
          .date = 100,
          .thread = "t1",
          .body = "lunch plans",
          .from_name = "Ann"});
  db.add({.id = "a2",
          .from = "me@x.org",
          .subject = "Re: Hello",
          .date = 200,
          .thread = "t1",
          .body = "lunch works",
          .to = "ann@x.org\nbob@x.org"});
  db.add({.id = "b1",
          .from = "bob@x.org",
          .subject = "Status",
          .date = 300,
          .thread = "t2",
          .body = "weekly status report",
          .snippet = " weekly\xe2\x80\x8b  status "});
  db.add({.id = "c1", .from = "cat@x.org", .subject = "Lunch?", .body = "lunch lunch lunch"});
  db.add({.id = "d1", .from = "me@x.org", .subject = "Note", .date = 50, .to = "\nx@y.org"});
  for (std::string_view id : {"a1", "b1", "c1"}) db.tag(id, "dir:received");
  for (std::string_view id : {"a2", "d1"}) db.tag(id, "dir:sent");
  for (std::string_view id : {"b1", "c1"}) db.tag(id, "is:pinned");
  db.attach("b1", "2", "report.pdf", "application/pdf");
  // As text "10" sorts before "2", but as a number it comes after "3", so the two orders can be
  // told apart.
  db.attach("b1", "10", "chart.png", "image/png");
  db.attach("b1", "3", "logo.png", "image/png", "inline", "logo");
  db.tag("b1", "has:attachment");
  db.exec(R"(
    INSERT INTO seen VALUES ('a1');
    INSERT INTO screener VALUES ('ann@x.org', 'in'), ('bob@x.org', 'in'), ('cat@x.org', 'in');
    INSERT INTO thread_name VALUES ('t1', 'Named');
    INSERT INTO thread_state (thread, state, until, set_at) VALUES ('t2', 'waiting', '2027-01-01', '');
    INSERT INTO note VALUES ('t1', 'call ann tomorrow');
  )");
  commit();
}

void Mailbox::commit() { db.run(must(membership_recompute(workflow))); }

}  // namespace zarno::model::testing
