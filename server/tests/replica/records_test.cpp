/*
 * Pins the JSON form of the replica records by comparing literal text with structs, so a changed
 * member name, member order or omission rule fails a comparison. The first test covers writing and
 * the round trip, the second what readers refuse or tolerate, and the third the step from a stored
 * row to a live change.
 */
#include "server/src/bucket/replica/records.hpp"

#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::replica {
namespace {

TEST(ReplicaRecords, OptionalMembersAreWrittenAsThePeersExpect) {
  ReplicaSnapshot last{"e", {{R"(["m"])", "4", nullptr}}, std::nullopt, std::nullopt};
  EXPECT_EQ(json::write(last), R"({"epoch":"e","rows":[{"key":"[\"m\"]","revision":"4",)"
                               R"("value":null}],"next":null})");
  // An engaged but empty list is written as [], while a disengaged one leaves the member out.
  // `next` follows another rule and is written as null when it is empty.
  last.related.emplace();
  EXPECT_EQ(json::write(last).ends_with(R"("next":null,"related":[]})"), true);
  for (const auto& page : {last, ReplicaSnapshot{"e", {}, "c", std::nullopt}}) {
    EXPECT_EQ(must(json::read<ReplicaSnapshot>(json::write(page))), page);
  }
  EXPECT_EQ(must(json::read<ReplicaSnapshot>(R"({"epoch":"e","rows":[]})")).next, std::nullopt);

  ReplicaChanges changes{"e", "9", "9", false, {{"seen", R"(["m"])", "9", true, {}}}, {}};
  auto text = json::write(changes);
  EXPECT_EQ(text, R"({"epoch":"e","through":"9","next":"9","has_more":false,"changes":)"
                  R"([{"collection":"seen","key":"[\"m\"]","revision":"9","deleted":true}]})");
  EXPECT_EQ(must(json::read<ReplicaChanges>(text)), changes);
  // Swapping the final brace for one more member keeps the text well formed, so the refusal comes
  // from the null alone: `related` may be absent but not null.
  EXPECT_FALSE(json::read<ReplicaChanges>(text.substr(0, text.size() - 1) + R"(,"related":null})"));
  // A null value beside a true `deleted` reads as no value at all, whereas the live change in the
  // last test keeps its null as a JSON value.
  auto deletion = must(json::read<ReplicaChange>(
      R"({"collection":"seen","key":"[\"m\"]","revision":"9","deleted":true,"value":null})"));
  EXPECT_FALSE(deletion.value);
}

TEST(ReplicaRecords, ReadersRefuseWrongTypesAndRepeatsAndSkipUnknownMembers) {
  EXPECT_FALSE(json::read<ReplicaRow>(R"({"key":"[]","revision":4,"value":1})"));
  EXPECT_FALSE(json::read<ReplicaSnapshot>(R"({"epoch":"a","epoch":"b","rows":[]})"));
  EXPECT_TRUE(json::read<ReplicaRow>(R"({"key":"[]","revision":"4","value":1,"x":2})"));
  EXPECT_FALSE(json::read<ReplicaBodyRequest>(R"({"message_id":"m","body_version":"1","x":2})",
                                              {.unknown_keys = json::UnknownKeys::refuse}));
  auto overview = json::read<ReplicaOverview>(
      R"({"bucket_id":"b","epoch":"e","protocol_version":1,"revision":"3","extra":true})");
  EXPECT_NE(must_fail(std::move(overview)).text().find("counts"), std::string::npos);
  // The array form gives the members by position. All three are needed, so the two-element array
  // below is refused and does not pass for a row with a null value.
  auto row = must(json::read<ReplicaRow>(R"(["[\"m\"]","4",null])"));
  EXPECT_TRUE(row.value.is_null());
  EXPECT_NE(must_fail(json::read<ReplicaRow>(R"(["[\"m\"]","4"])"))
                .text()
                .find("struct ReplicaRow with 3 elements"),
            std::string::npos);
}

TEST(ReplicaRecords, RowsBecomeLiveChangesKeepingANullValue) {
  auto change = as_change("tags", ReplicaRow{R"(["m","t"])", "5", nullptr});
  EXPECT_EQ(change, (ReplicaChange{"tags", R"(["m","t"])", "5", false, json::Value(nullptr)}));
  EXPECT_EQ(json::write(change).ends_with(R"("deleted":false,"value":null})"), true);
}

}  // namespace
}  // namespace zarno::server::bucket::replica
