/*
 * Checks how server JSON becomes client records and how request paths are put together. The
 * reading tests feed raw text to the readers and tell apart a value taken over, an absent field
 * left as an empty optional, and a text refused as a whole. The path tests compare exact strings,
 * so each escape and separator counts.
 */
#include "src/client/records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "src/client/paths.hpp"

namespace zarno::client {
namespace {

TEST(WorkspacesResponse, ReadsMembershipsAndTheSingleWorkspaceFlag) {
  const auto read = [](std::string_view text) { return json::read<WorkspacesResponse>(text); };
  const auto none = must(read(R"({"workspaces":[]})"));
  EXPECT_TRUE(none.workspaces.empty());
  EXPECT_FALSE(none.single_workspace.value_or(false));
  EXPECT_EQ(must(read(R"({"workspaces":[],"single_workspace":true})")).single_workspace, true);
  // Members the record does not know, "extra" in an item and "more" beside the list, are skipped
  // rather than refused.
  const auto one = must(
      read(R"({"workspaces":[{"id":"w1","name":"Home","role":"admin","extra":1}],"more":true})"));
  EXPECT_EQ(one.workspaces, (std::vector<MemberOf>{{"w1", "Home", Role::admin}}));
  // Refused in turn: a missing list, a flag that is text, a role name the enumeration lacks, a
  // numeric id, and a string where the object belongs.
  for (const std::string_view bad :
       {"{}", R"({"workspaces":[],"single_workspace":"yes"})",
        R"({"workspaces":[{"id":"w1","name":"Home","role":"member"}]})",
        R"({"workspaces":[{"id":7,"name":"Home","role":"user"}]})", R"("w1")"}) {
    EXPECT_FALSE(read(bad)) << bad;
  }
}

TEST(AssistantActivity, ReadsOptionalFieldsAndUnknownOutcomes) {
  const auto held = must(read_activity(
      R"({"id":4,"client":"c","assistant":"Ada","label":"Trash","summary":"2 messages",)"
      R"("created":10,"expires":null,"outcome":"pondering","can_undo":false,"operation":{}})"));
  // A null "expires" and a missing "reason" both read as nullopt, while the outcome stays plain
  // text, so an unfamiliar word passes.
  EXPECT_EQ(held.expires, std::nullopt);
  EXPECT_EQ(held.reason, std::nullopt);
  EXPECT_EQ(held.outcome, "pondering");
  // Three refusals follow: can_undo is required, an id in quotes is not converted to a number, and
  // a repeated key fails instead of the last one winning.
  EXPECT_FALSE(read_activity(R"({"id":4,"client":"c","assistant":"Ada","label":"l","summary":"s",)"
                             R"("created":10,"outcome":"held"})"));
  EXPECT_FALSE(read_activity(R"({"id":"4","client":"c","assistant":"Ada","label":"l",)"
                             R"("summary":"s","created":10,"outcome":"held","can_undo":true})"));
  EXPECT_FALSE(read_activity(R"({"id":4,"id":5,"client":"c","assistant":"Ada","label":"l",)"
                             R"("summary":"s","created":10,"outcome":"held","can_undo":true})"));
}

TEST(Paths, EncodeSegmentsAndNarrowLists) {
  // The u-umlaut is two bytes in UTF-8, C3 BC, and each byte gets its own escape.
  EXPECT_EQ(percent_encode("a b/\u00fc"), "a%20b%2F%C3%BC");
  EXPECT_EQ(percent_encode("A-Z_0.9~!'()*"), "A-Z_0.9~!'()*");
  EXPECT_EQ(percent_encode("?&%+"), "%3F%26%25%2B");
  EXPECT_EQ(filtered("/files", "   "), "/files");
  // Trimming also takes the no-break space, and a filter with nothing left after it adds no
  // parameter.
  EXPECT_EQ(filtered("/files", "  from:ann \u00a0"), "/files?filter=from%3Aann");
  EXPECT_EQ(filtered("/search?q=x", "y"), "/search?q=x&filter=y");
  EXPECT_EQ(joined("https://h.example//", "/me"), "https://h.example/me");
  std::optional<std::vector<int>> rows;
  // No rows are added, yet the optional goes from unset to an empty list, which keeps "read, but
  // empty" apart from "not read".
  EXPECT_EQ(append_rows(rows, {}), 0u);
  EXPECT_EQ(rows, std::vector<int>{});
}

}  // namespace
}  // namespace zarno::client
