/*
 * Checks what a single verb on a row turns into, both as its own request and as an action inside a
 * batch. The request tests drive `run` on a signed-in `Desk` with canned replies queued
 * beforehand, then compare the text gathered in `local_sent`. The other tests cover refusals made
 * before sending, a server error passed through as text, and the JSON that `batch_action` gives
 * for a verb.
 */
#include "src/main_view/batch/run.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view {
namespace {

using client::Desk;

// A desk whose in-process server accepts every request.
void serve_locally(Desk& desk, std::size_t replies = 1) {
  // Replies have to be queued before the run that uses them. The error test asks for 0 here so
  // that its own 404 is the first reply in line.
  desk.sign_in();
  desk.copies = desk.ready = desk.router = true;
  for (std::size_t i = 0; i < replies; ++i) {
    desk.local_replies.push_back(
        client::text_reply(200, R"({"ok":true,"committed":true,"plan":""})"));
  }
}

TEST(Run, SendsEachVerbAsItsOwnRequest) {
  const Target row{.id = "m/1", .sender = "ann@x.org"};
  // The id holds a slash to show both spellings: `m/1` becomes `m%2F1` inside a path but stays
  // `m/1` in a JSON body.
  const std::pair<Verb, std::string> cases[] = {
      {{verbs::Screen{"out"}}, R"(POST /screen {"sender":"ann@x.org","verdict":"out"})"},
      {{verbs::Route{"feed"}}, R"(POST /route {"sender":"ann@x.org","view":"feed"})"},
      {{verbs::Move{"feed"}}, R"(POST /threads/m%2F1/move {"view":"feed"})"},
      {{verbs::Unlater{}}, R"(POST /state {"message_id":"m/1","state":null})"},
      {{verbs::Later{}}, R"(POST /state {"message_id":"m/1","state":"later"})"},
      {{verbs::Later{"2030-01-01T09:00:00.000Z", "reply"}},
       R"(POST /state {"message_id":"m/1","state":"later","until":"2030-01-01T09:00:00.000Z","cancel":"reply"})"},
      {{verbs::Read{true}}, "POST /threads/m%2F1/seen {}"},
      {{verbs::Read{false}}, "POST /threads/m%2F1/unseen {}"},
      {{verbs::Pin{true}}, "POST /threads/m%2F1/pin "},
      {{verbs::Pin{false}}, "POST /threads/m%2F1/unpin "},
      {{verbs::Trash{}}, R"(POST /messages/m%2F1/trash {"commit":true})"},
      {{verbs::Delete{}}, R"(POST /messages/m%2F1/delete {"commit":true})"},
      {{verbs::DropDraft{true}}, "DELETE /drafts/m%2F1 "},
  };
  for (const auto& [verb, request] : cases) {
    // A fresh desk for each verb keeps `local_sent` to that verb's traffic, so comparing the whole
    // vector also proves that no second request went out.
    Desk desk;
    serve_locally(desk);
    must(desk.run(run(verb, row, desk.client())));
    EXPECT_EQ(desk.local_sent, std::vector<std::string>{request});
  }
}

TEST(Run, RefusesWhatTheRowCannotTakeBeforeSendingAnything) {
  struct Case {
    Verb verb;
    Target target;
    std::string error;
  };
  // Screen and Route act on the sender, so an id alone is not enough. Open is refused even with a
  // sender, because `m1` does not name an attachment.
  const Case cases[] = {
      {{verbs::Screen{"in"}}, {.id = "m1"}, "That row has no sender address."},
      {{verbs::Route{"feed"}}, {.id = "m1"}, "That row has no sender address."},
      {{verbs::Open{}}, {.id = "m1", .sender = "a@x.org"}, "m1: not an attachment"},
      {{verbs::Save{}}, {.id = "m1"}, "m1: not an attachment"},
  };
  for (const auto& c : cases) {
    Desk desk;
    serve_locally(desk);
    EXPECT_EQ(must_fail(desk.run(run(c.verb, c.target, desk.client()))).text(), c.error);
    // A good reply was waiting, so the empty log shows that the refusal came from the check and
    // not from the server.
    EXPECT_TRUE(desk.local_sent.empty());
  }
  // A draft that was never kept needs no request at all.
  Desk desk;
  serve_locally(desk);
  must(desk.run(run({verbs::DropDraft{false}}, {.id = "d1"}, desk.client())));
  EXPECT_TRUE(desk.local_sent.empty());
}

TEST(Run, PassesOnTheServersError) {
  Desk desk;
  serve_locally(desk, 0);
  desk.local_replies.push_back(client::text_reply(404, R"({"error":"no such message"})"));
  EXPECT_EQ(must_fail(desk.run(run({verbs::Trash{}}, {.id = "m1"}, desk.client()))).text(),
            "no such message");
}

TEST(BatchAction, NamesTheVerbAsTheBatchRequestDoes) {
  // Batch names differ from the single requests: Move becomes `put_in_view`, and Unlater leaves
  // `state` out where its own request sends null.
  const std::pair<Verb, std::string> cases[] = {
      {{verbs::Screen{"pending"}}, R"({"kind":"screen","verdict":"pending"})"},
      {{verbs::Route{"feed"}}, R"({"kind":"route","view":"feed"})"},
      {{verbs::Move{"feed"}}, R"({"kind":"put_in_view","view":"feed"})"},
      {{verbs::Unlater{}}, R"({"kind":"state"})"},
      {{verbs::Later{}}, R"({"kind":"state","state":"later"})"},
      {{verbs::Later{"t", "reply"}},
       R"({"kind":"state","state":"later","until":"t","cancel":"reply"})"},
      {{verbs::Read{false}}, R"({"kind":"read","seen":false})"},
      {{verbs::Pin{true}}, R"({"kind":"pin","pinned":true})"},
      {{verbs::Trash{}}, R"({"kind":"trash"})"},
      {{verbs::Delete{}}, R"({"kind":"delete"})"},
      {{verbs::DropDraft{false}}, R"({"kind":"delete_draft"})"},
  };
  for (const auto& [verb, text] : cases) {
    EXPECT_EQ(json::write(json::to_value(*verb.batch_action())), text);
  }
  // Opening and saving have no batch form, so callers must test the optional before they
  // dereference it as the loop above does.
  EXPECT_FALSE(Verb{verbs::Open{}}.batch_action());
  EXPECT_FALSE(Verb{verbs::Save{}}.batch_action());
}

}  // namespace
}  // namespace zarno::main_view
