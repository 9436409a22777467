/*
 * Checks the endpoints that edit conversations and senders: state, notes, names, merges, screening
 * and routing. Each test posts to a served copy and reads the table behind the endpoint, so both
 * the answer and the stored row are covered. Requests name a message, and the edit applies to the
 * conversation that holds it. Several bodies are sent as a JSON array, whose values stand for the
 * fields in order.
 */
#include <format>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::message;
using testing::texts;
using Lines = std::vector<std::string>;

class ConversationEdits : public ::testing::Test {
 protected:
  ConversationEdits() {
    auto bucket = copy_.open();
    auto other = message("b1", "tb", 2);
    // b1 gets a sender of its own, so the screening test can judge bob without touching the sender
    // of the other messages.
    other.from_addr = "bob@example.org";
    testing::store(bucket, {message("a1", "ta", 1), other, message("c1", "tc", 3)});
  }

  Lines query(std::string_view sql) {
    auto bucket = copy_.open();
    return texts(bucket, sql);
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "edits", .threads = 2}};
  testing::ServedCopy copy_{runtime_, testing::bucket_file(dir_, "copy")};
};

TEST_F(ConversationEdits, StateFieldsAreCheckedBeforeTheMessage) {
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  // The second case names an unknown message as well as a bad state, and the state error wins,
  // which proves the order of the checks. The first shows that a missing state is an error, while
  // an explicit null is a valid value that clears it.
  for (const auto& [body, error] : std::vector<Case>{
           {R"({"message_id": "a1"})", "state is required"},
           {R"({"message_id": "nobody", "state": "Later"})",
            R"(unknown state "Later"; valid states: later)"},
           {R"({"message_id": "a1", "state": "later", "until": "tomorrow"})",
            "until must be RFC3339"},
           {R"({"message_id": "a1", "state": null, "cancel": ""})",
            R"(unknown cancel ""; valid cancels: reply)"},
       }) {
    const auto answer = copy_.post("/state", std::string(body));
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.error(), error);
  }
  // None of the refused requests may leave a row behind.
  EXPECT_TRUE(query("SELECT thread FROM thread_state").empty());
}

TEST_F(ConversationEdits, AStateIsSetWholeThenReplacedThenCleared) {
  // The array form gives message, state, until and cancel by position.
  const auto until = R"(["a1", "later", "2030-01-02T03:04:05Z", "reply"])";
  ASSERT_EQ(copy_.post("/state", until).status, 200);
  // In SQL, joining text with NULL gives NULL, so COALESCE puts a dash where until or cancel is
  // unset.
  const auto row =
      "SELECT state || ' ' || COALESCE(until, '-') || ' ' || COALESCE(cancel, '-') "
      "FROM thread_state";
  EXPECT_EQ(query(row), (Lines{"later 2030-01-02T03:04:05Z reply"}));
  ASSERT_EQ(copy_.post("/state", R"({"message_id": "a1", "state": "later"})").status, 200);
  // The second request names only the state, and the earlier until and cancel are gone: a new
  // state replaces the row rather than merging into it.
  EXPECT_EQ(query(row), (Lines{"later - -"}));
  ASSERT_EQ(copy_.post("/state", R"({"message_id": "a1", "state": null})").status, 200);
  EXPECT_TRUE(query(row).empty());
}

TEST_F(ConversationEdits, NotesAndNamesChangeOnlyFromTheirCurrentVersion) {
  // Notes and names follow the same version rules, so one loop checks both; the twin holds what
  // differs.
  struct Twin {
    std::string_view path;
    std::string_view field;
    std::string_view code;
    std::string_view error;
    std::string_view table;
  };
  for (const auto& twin : {
           Twin{"/notes", "text", "note_changed", "note changed since base_version", "note"},
           Twin{"/rename", "name", "rename_changed", "thread name changed since base_version",
                "thread_name"},
       }) {
    // base is a raw piece of JSON with its leading comma, so an empty one leaves base_version out.
    // For /notes the first call sends {"message_id": "a1", "text": "first", "base_version": "0"}.
    auto set = [&](std::string_view value, std::string_view base) {
      return copy_.post(twin.path, std::format(R"({{"message_id": "a1", "{}": "{}"{}}})",
                                               twin.field, value, base));
    };
    // Version "0" stands for nothing written yet. The name starts from "0" too, although the note
    // of the same conversation has changed by then, so each has its own version.
    ASSERT_EQ(set("first", R"(, "base_version": "0")").status, 200) << twin.path;
    // Still claims "0" after the first write moved the version on, so it is a conflict.
    const auto stale = set("second", R"(, "base_version": "0")");
    ASSERT_EQ(stale.status, 409) << twin.path;
    EXPECT_EQ(copy_.validate("post", twin.path, stale), "valid");
    const auto written = stale.json();
    const auto& conflict = written.as_object();
    EXPECT_EQ(conflict.at("code").as_string(), twin.code);
    EXPECT_EQ(conflict.at("error").as_string(), twin.error);
    // The conflict carries the current text and version, so a client can retry from them without
    // another request.
    const auto& current = conflict.at("current").as_object();
    EXPECT_EQ(current.at(twin.field).as_string(), "first");
    const std::string version(current.at("version").as_string());
    EXPECT_NE(version, "0");

    // The version taken from the conflict is accepted, here with an empty value.
    ASSERT_EQ(set("", std::format(R"(, "base_version": "{}")", version)).status, 200);
    // Without base_version there is no check, and the write goes through whatever the current
    // version is.
    ASSERT_EQ(set("last", "").status, 200);
    EXPECT_EQ(query(std::format("SELECT {} FROM {}", twin.field, twin.table)), (Lines{"last"}));
    // The version must be a JSON string; the number 7 is refused as a bad request, not as a
    // conflict.
    EXPECT_EQ(
        copy_
            .post(twin.path, std::format(R"({{"message_id": "a1", "{}": "x", "base_version": 7}})",
                                         twin.field))
            .status,
        400);
  }
}

TEST_F(ConversationEdits, RenamesFromOneVersionAtOnceLetExactlyOneThrough) {
  std::vector<int> statuses(10);
  {
    // The inner scope ends by joining every jthread, so all statuses are written before they are
    // sorted. Each thread writes only its own element, which needs no lock.
    std::vector<std::jthread> renames;
    renames.reserve(statuses.size());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      renames.emplace_back([&, i] {
        statuses[i] = copy_
                          .post("/rename", std::format(R"({{"message_id": "a1", "name": "n{}", )"
                                                       R"("base_version": "0"}})",
                                                       i))
                          .status;
      });
    }
  }
  // Which rename wins is not fixed, so the statuses are sorted: one 200 first, then nine 409.
  std::ranges::sort(statuses);
  std::vector<int> expected(statuses.size(), 409);
  expected.front() = 200;
  EXPECT_EQ(statuses, expected);
}

TEST_F(ConversationEdits, MergesCarryMessagesAndWhatTheTargetLacks) {
  // Conversation ta starts with a note and a name, tc with a note only, and tb with neither.
  ASSERT_EQ(copy_.post("/notes", R"({"message_id": "a1", "text": "from a"})").status, 200);
  ASSERT_EQ(copy_.post("/notes", R"({"message_id": "c1", "text": "from c"})").status, 200);
  ASSERT_EQ(copy_.post("/rename", R"({"message_id": "a1", "name": "A"})").status, 200);
  ASSERT_EQ(
      copy_.post("/merge", R"({"source_message_id": "a1", "target_message_id": "b1"})").status,
      200);
  // Merges tb, which by now holds what came from ta, into tc; the array gives source, then target.
  ASSERT_EQ(copy_.post("/merge", R"(["b1", "c1"])").status, 200);
  EXPECT_EQ(query("SELECT DISTINCT thread FROM messages"), (Lines{"tc"}));
  // tc had a note and keeps it, so the one carried from ta is dropped. It had no name, so A
  // arrives by way of tb.
  EXPECT_EQ(query("SELECT thread || ' ' || text FROM note"), (Lines{"tc from c"}));
  EXPECT_EQ(query("SELECT thread || ' ' || name FROM thread_name"), (Lines{"tc A"}));

  // After the two merges a1 and c1 are in the same conversation, so different message ids still
  // make a merge into itself.
  const auto itself =
      copy_.post("/merge", R"({"source_message_id": "a1", "target_message_id": "c1"})");
  EXPECT_EQ(itself.status, 500);
  EXPECT_EQ(itself.error(), R"(cannot merge a thread into itself (both resolve to "tc"))");
  // Both ids are unknown, and the error names the source.
  EXPECT_EQ(copy_.post("/merge", R"({"source_message_id": "x", "target_message_id": "y"})").error(),
            R"(unknown message_id "x")");
}

TEST_F(ConversationEdits, SendersAreScreenedAndRoutedByTheirVerdict) {
  auto routes = [&] { return query("SELECT sender || ' ' || view FROM route"); };
  auto verdicts = [&] { return query("SELECT sender || ' ' || verdict FROM screener"); };

  const auto wrong = copy_.post("/screen", R"({"sender": "bob@example.org", "verdict": "IN"})");
  EXPECT_EQ(wrong.error(), R"(unknown verdict "IN"; valid verdicts: in, out, pending)");
  EXPECT_EQ(copy_.post("/route", R"({"sender": "bob@example.org", "view": "requests"})").error(),
            "route view must be routable");

  // bob has no verdict yet, and routing him also lets him in, as the next check shows.
  ASSERT_EQ(copy_.post("/route", R"(["bob@example.org", "reading"])").status, 200);
  EXPECT_EQ(verdicts(), (Lines{"bob@example.org in"}));
  EXPECT_EQ(routes(), (Lines{"bob@example.org reading"}));

  ASSERT_EQ(copy_.post("/screen", R"({"sender": "bob@example.org", "verdict": "out"})").status,
            200);
  // Screening a sender out removes the route set before, so no view is left for him.
  EXPECT_TRUE(routes().empty());
  const auto refused = copy_.post("/route", R"({"sender": "bob@example.org", "view": "reading"})");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.error(), "sender is screened out; approve first");
  // The refused route did not turn the verdict back to in, as the first route had done for a
  // sender without one.
  EXPECT_EQ(verdicts(), (Lines{"bob@example.org out"}));

  ASSERT_EQ(copy_.post("/screen", R"({"sender": "bob@example.org", "verdict": "pending"})").status,
            200);
  // Pending is stored as no row at all, so setting it deletes the verdict.
  EXPECT_TRUE(verdicts().empty());
}

}  // namespace
}  // namespace zarno::server::api
