/*
 * Checks, for a table of client operations, which road each takes while the local copy is ready:
 * the hosted service through a plug-in command, or the embedded server through the router. Each
 * case runs on a desk of its own, and the first thing sent is turned into one line of text and
 * compared with the expected one. The replies are errors, because only the request matters here. A
 * new operation needs a row that states its road, its method and its escaped path.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

// With the local copy ready, every call goes to the embedded server except those forced to the
// hosted service: the configuration that a mirrored copy may not change.
TEST(Operations, ForcedOnesGoHostedEvenWhileTheCopyIsReady) {
  // One operation and the request it must cause. The call takes the client as an argument because
  // each case gets a new one.
  struct Case {
    std::function<async::Task<bool>(const Client&)> call;
    std::string command;  // the plug-in command, or the local request
  };
  // Operations return different types; this waits for one and reduces its result to success or
  // failure, so that all fit the one function type above. The task is taken by value and so lives
  // in the coroutine's own frame until it is awaited.
  const auto sent = [](auto task) -> async::Task<bool> {
    co_return (co_await std::move(task)).has_value();
  };
  const text::RuleRequest rule{.name = "n", .q = "from:a", .actions = {}, .enabled = true};
  const std::vector<Case> cases = {
      {[&](const Client& c) { return sent(c.apply_rule("r/1", {.commit = true})); },
       "http:post https://hosted.example/rules/r%2F1/apply"},
      {[&](const Client& c) { return sent(c.replace_rule("r1", rule)); },
       "http:request PUT https://hosted.example/rules/r1"},
      {[&](const Client& c) { return sent(c.create_rule(rule)); },
       "http:post https://hosted.example/rules"},
      {[&](const Client& c) { return sent(c.delete_rule("r1")); },
       "http:request DELETE https://hosted.example/rules/r1"},
      {[&](const Client& c) { return sent(c.start_space()); },
       "http:get https://hosted.example/settings"},
      {[&](const Client& c) { return sent(c.update_settings(json::Object())); },
       "http:request PUT https://hosted.example/settings"},
      {[&](const Client& c) { return sent(c.assistant_activity(25, 50, "c 1")); },
       "http:get https://hosted.example/assistant-activity?limit=25&offset=50&client=c%201"},
      {[&](const Client& c) { return sent(c.assistant_permissions("c1")); },
       "http:get https://hosted.example/assistants/c1/permissions"},
      {[&](const Client& c) { return sent(c.remove_assistant("c1")); },
       "http:request DELETE https://hosted.example/assistants/c1"},
      {[&](const Client& c) { return sent(c.change_role("p/1", "admin")); },
       "http:request PATCH https://hosted.example/people/p%2F1"},
      {[&](const Client& c) { return sent(c.rename_workspace("Team")); },
       "http:request PATCH https://hosted.example/workspace"},
      {[&](const Client& c) { return sent(c.delete_account("Work mail")); },
       "http:request DELETE https://hosted.example/accounts/Work%20mail"},
      {[&](const Client& c) { return sent(c.delete_identity("i1")); },
       "http:request DELETE https://hosted.example/identities/i1"},
      // The local copy refuses every change of accounts and identities.
      {[&](const Client& c) { return sent(c.create_account({})); },
       "http:post https://hosted.example/accounts"},
      {[&](const Client& c) { return sent(c.patch_account("Work mail", {})); },
       "http:request PATCH https://hosted.example/accounts/Work%20mail"},
      {[&](const Client& c) {
         return sent(c.create_identity(
             "Work", {.name = {}, .email = "a@example.com", .signature = {}, .is_default = true}));
       },
       "http:post https://hosted.example/accounts/Work/identities"},
      {[&](const Client& c) { return sent(c.patch_identity("i1", {})); },
       "http:request PATCH https://hosted.example/identities/i1"},
      {[&](const Client& c) { return sent(c.rename_space("s1", {.label = "Home"})); },
       "http:request PATCH https://hosted.example/spaces/s1"},
      {[&](const Client& c) { return sent(c.add_view({.label = "Bills", .space = {}})); },
       "http:post https://hosted.example/views"},
      {[&](const Client& c) { return sent(c.set_assistant_permissions("c1", {{"read", "off"}})); },
       "http:request PUT https://hosted.example/assistants/c1/permissions"},
      {[&](const Client& c) { return sent(c.undo_activity(7)); },
       "http:post https://hosted.example/assistant-activity/7/undo"},
      {[&](const Client& c) { return sent(c.clear_bodies()); },
       "local POST /storage/bodies/clear {}"},
      {[&](const Client& c) { return sent(c.settings()); }, "local GET /settings "},
      {[&](const Client& c) { return sent(c.rules()); }, "local GET /rules "},
      {[&](const Client& c) {
         // A state with a value and an end are both written out; compare the next case, where the
         // end is not set and its key is left out.
         return sent(c.move_to_state(
             {.message_id = "m1", .state = std::string("later"), .until = "tomorrow"}));
       },
       R"(local POST /state {"message_id":"m1","state":"later","until":"tomorrow"})"},
      {[&](const Client& c) {
         // A patch set to null is written as null, which differs from a patch left unset: the key
         // must reach the server.
         return sent(
             c.move_to_state({.message_id = "m1", .state = json::Patch<std::string>::null()}));
       },
       R"(local POST /state {"message_id":"m1","state":null})"},
      {[&](const Client& c) { return sent(c.write_back("m/1", "trash", {.commit = false})); },
       R"(local POST /messages/m%2F1/trash {"commit":false})"},
  };
  // A new desk for each case keeps the first recorded request that of the case itself.
  for (const auto& c : cases) {
    Desk desk;
    desk.sign_in();
    desk.copies = true;
    desk.ready = true;
    desk.router = true;
    // Each road has a reply waiting, so an operation that takes the wrong one still shows up in
    // the comparison. Status 500 spares the table a valid body for each result type.
    desk.replies = {http(500, "")};
    desk.local_replies = {text_reply(500, "")};
    // The temporary client lives to the end of this statement, and so until the task has run. The
    // result is dropped, as it is a failure on either road.
    desk.run(c.call(desk.client()));
    std::string seen;
    // The hosted list is looked at first, so a forced operation that also called the local server
    // would still show its hosted request. If nothing was sent, the text stays empty and matches
    // no case.
    if (!desk.sent.empty()) {
      const auto& [command, envelope] = desk.sent[0];
      // Only the general request command carries a method. A rule's deletion gives "http:request
      // DELETE" and the address, while a post gives "http:post" and the address with no method
      // between.
      const auto* method = envelope.get_object().if_contains("method");
      seen = std::format("{}{}{} {}", command, method ? " " : "",
                         method ? std::string(method->get_string()) : "",
                         std::string(envelope.at("url").get_string()));
    } else if (!desk.local_sent.empty()) {
      // The local record is method, path and body joined by blanks, so a read without a body ends
      // in a blank, as in "GET /settings ".
      seen = "local " + desk.local_sent[0];
    }
    EXPECT_EQ(seen, c.command);
  }
}

}  // namespace
}  // namespace zarno::client
