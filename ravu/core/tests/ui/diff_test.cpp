/*
 * Compares two versions of a list's rows by key and checks the remove, move, insert and update
 * operations that keyed_diff derives from them. HostList plays the receiving side: it applies the
 * operations in order, and the random test compares its rows with a list built afresh. The tests
 * that pass entries in the echo table cover edits made by the user, whose sequence numbers must go
 * out with an updated field and be forgotten with a removed row. Most tests use the one static
 * view and its binding, so node numbers 1 to 4 mean the same in them.
 */
#include "ravu/core/ui/diff.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/core/ui/rows.hpp"

namespace ravu::ui {
namespace {

using namespace nodes;
namespace json = platform::json;
using testing::json_of;

// A list (node 1) whose row (node 2) shows a label (node 3) and an editable draft (node 4).
const ViewDescriptor& view() {
  static const ViewDescriptor built =
      *build_view("v",
                  window(list(item(text(field("label")), text_field(field("draft"))))
                             .rows(InputSlot{0}, "id", {"label", "draft"})),
                  {{"rows", json::Array()}});
  return built;
}

// Refers into the static view, so the reference stays valid for the whole run.
const ListBinding& binding() { return view().inputs[0].lists[0]; }

// An empty label stands for the key, so rows made from keys alone differ in their label too.
json::Value row(std::string_view key, std::string_view label = "", std::string_view draft = "") {
  json::Object out;
  out["id"] = key;
  out["label"] = label.empty() ? key : label;
  out["draft"] = draft;
  return out;
}

// Makes one row per character, so the letters of a text must differ for the keys to be unique.
json::Array rows_of(std::string_view keys) {
  json::Array out;
  for (char key : keys) out.push_back(row(std::string(1, key)));
  return out;
}

// The host's side of a keyed list: rows by key, changed only by row operations.
struct HostList {
  std::vector<std::pair<std::string, json::Object>> rows;

  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].first == key) return i;
    }
    // A function that returns a value cannot use the ASSERT macros, so a missing key is recorded
    // as a failure and the search goes on with 0.
    ADD_FAILURE() << "no row " << key;
    return 0;
  }

  // Each index refers to the list as the operations before it have left it, so they must be
  // applied in the order given.
  void apply(const json::Array& ops) {
    for (const auto& value : ops) {
      const auto& op = value.as_object();
      std::string name(op.at("op").as_string());
      std::string key(op.at("key").as_string());
      if (name == "remove") {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(find(key)));
      } else if (name == "move") {
        auto at = find(key);
        auto moved = rows[at];
        // The row is taken out before its new index is used, so the index counts the list without
        // it. For "move A 3" on ABCD, BCD remains and A goes in at 3, the end.
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
        auto index = op.at("index").as_uint64();
        // An index equal to the size is allowed and appends.
        ASSERT_LE(index, rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), moved);
      } else if (name == "insert") {
        auto index = op.at("index").as_uint64();
        ASSERT_LE(index, rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index),
                    {key, op.at("row").as_object()});
      } else if (name == "update") {
        // An update names just the changed members; the others of the row must keep their values.
        for (const auto& member : op.at("row").as_object()) {
          rows[find(key)].second[member.key()] = member.value();
        }
      }
    }
  }
};

// With no rows before, the diff consists of inserts, so this is the list a host gets from scratch.
// It serves as the start and as the expected result of the random test.
HostList shown(const json::Array& rows) {
  HostList host;
  EchoTable echoes;
  host.apply(keyed_diff(view().nodes, binding(), echoes, nullptr, &rows));
  return host;
}

std::vector<std::string> summary(const json::Array& ops) {
  std::vector<std::string> out;
  for (const auto& value : ops) {
    const auto& op = value.as_object();
    std::string line(op.at("op").as_string());
    line += " " + std::string(op.at("key").as_string());
    // A removal has no index, so its line ends after the key.
    if (auto* index = op.if_contains("index")) line += " " + std::to_string(index->as_uint64());
    out.push_back(line);
  }
  return out;
}

TEST(KeyedDiff, MovesOnlyRowsOutsideOneLongestIncreasingRun) {
  struct Case {
    std::string_view before, after;
    std::vector<std::string> ops;
  };
  // For ABCD to BDCA, B and C stay. Moving D to 2 gives ABDC, since A is still in front, and
  // moving A to 3 gives BDCA. In a full reversal the longest run is one row, so A stays and four
  // rows move. Removals come first, which is why C can move to 0 in a list of two before X is
  // inserted.
  const Case cases[] = {
      {"ABCD", "DABC", {"move D 0"}},
      {"ABCD", "BCDA", {"move A 3"}},
      {"ABC", "CXA", {"remove B", "move C 0", "insert X 1"}},
      {"ABCDE", "EDCBA", {"move E 0", "move D 1", "move C 2", "move B 3"}},
      {"ABCD", "BDCA", {"move D 2", "move A 3"}},
      {"", "AB", {"insert A 0", "insert B 1"}},
      {"AB", "", {"remove A", "remove B"}},
      {"ABC", "ABC", {}},
  };
  for (const auto& each : cases) {
    auto before = rows_of(each.before);
    auto after = rows_of(each.after);
    EchoTable echoes;
    EXPECT_EQ(summary(keyed_diff(view().nodes, binding(), echoes, &before, &after)), each.ops)
        << each.before << " -> " << each.after;
  }
}

TEST(KeyedDiff, SendsOneUpdateWithOnlyTheChangedField) {
  auto before = rows_of("ABC");
  auto after = before;
  after[1].as_object()["label"] = "renamed";
  after[2].as_object()["unsent"] = 1;  // a member that no field names
  EchoTable echoes;
  auto ops = keyed_diff(view().nodes, binding(), echoes, &before, &after);
  // Row C did change, but in a member the binding does not list, so it causes no operation.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(json::write(ops[0]), R"({"op":"update","node":1,"key":"B","row":{"label":"renamed"}})");
}

TEST(KeyedDiff, InsertsCarryTheWireRowInFieldOrder) {
  // The row lacks "draft" and has an "extra" member. The wire row follows the binding's fields:
  // the missing one goes out as null, the extra one is dropped, and the id appears just as the
  // operation's key.
  json::Array after{json::Value(json::Object{{"extra", 1}, {"id", "k"}, {"label", "L"}})};
  EchoTable echoes;
  auto ops = keyed_diff(view().nodes, binding(), echoes, nullptr, &after);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(json::write(ops[0]),
            R"({"op":"insert","node":1,"index":0,"key":"k","row":{"label":"L","draft":null}})");
}

TEST(KeyedDiff, UpdatesOfEditedFieldsCarryTheirSequenceAndRemovalsForgetIt) {
  // An entry is found by the field's node, the row's key and the key of a nested row, which is
  // empty here. This one says that the draft of row B was edited, up to sequence 7.
  EchoTable echoes{{{4, "B", std::nullopt}, {.reported = 7, .taken = 7}}};
  auto before = rows_of("AB");
  auto after = before;
  after[1].as_object()["draft"] = "typed";
  auto ops = keyed_diff(view().nodes, binding(), echoes, &before, &after);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(json::write(ops[0].at("seq")), R"({"4":7})");

  after[1].as_object()["label"] = "only the label";
  auto label_only = after;
  label_only[1].as_object()["label"] = "again";
  ops = keyed_diff(view().nodes, binding(), echoes, &after, &label_only);
  ASSERT_EQ(ops.size(), 1u);
  // The draft was edited but is not part of this update, so no sequence goes with it.
  EXPECT_FALSE(ops[0].as_object().contains("seq"));

  auto without_b = rows_of("A");
  // The operations are of no interest here, just that removing row B also erases its entry from
  // the table.
  keyed_diff(view().nodes, binding(), echoes, &label_only, &without_b);
  EXPECT_TRUE(echoes.empty());
}

TEST(KeyedDiff, NestedRowsCarryTheSequencesOfTheirOwnEditedFields) {
  // list 1, row 2, repeat 3 of people with an editable name 4.
  auto nested = *build_view(
      "v",
      window(list(item(repeat(text_field(field("name"))).rows(field("people"), "who", {"name"})))
                 .rows(InputSlot{0}, "id", {"people"})),
      {{"rows", json::Array()}});
  const auto& outer = nested.inputs[0].lists[0];
  // Both entries belong to node 4 in the outer row "t"; the third part of the key tells the nested
  // rows "ann" and "bob" apart.
  EchoTable echoes{{{4, "t", "ann"}, {.reported = 3, .taken = 3}},
                   {{4, "t", "bob"}, {.reported = 5, .taken = 5}}};
  auto before =
      json_of(R"({"id":"t","people":[{"who":"ann","name":"A"},{"who":"bob","name":"B"}]})");
  auto after = json_of(R"({"id":"t","people":[{"who":"ann","name":"Ann"}]})");
  auto update = row_update(nested.nodes[1].templates, outer, echoes, "t", before, after);
  ASSERT_TRUE(update);
  // A changed nested list is sent whole, as entries with their own key and row, and the sequence
  // sits in the entry of the row that was edited, not in the outer update.
  EXPECT_EQ(json::write(update->at("row")),
            R"({"people":[{"key":"ann","row":{"name":"Ann"},"seq":{"4":3}}]})");
  EXPECT_FALSE(update->contains("seq"));
  EXPECT_EQ(echoes.size(), 1u);  // bob's row is gone, and so is its sequence
}

TEST(KeyedDiff, SeededRandomEditsLeaveTheHostListInTheWantedOrder) {
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 random(20261228);
  int next_key = 0;
  // The counter never goes back, so a new row cannot take the key of a removed one.
  auto fresh = [&] { return row("r" + std::to_string(next_key++)); };
  json::Array current;
  for (int i = 0; i < 12; ++i) current.push_back(fresh());
  auto host = shown(current);

  for (int round = 0; round < 300; ++round) {
    auto wanted = current;
    auto edits = std::uniform_int_distribution(1, 6)(random);
    for (int e = 0; e < edits; ++e) {
      auto size = wanted.size();
      // The bound is included: an insertion may pick the size itself and append, while erasing has
      // to stop at size - 1.
      auto pick = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound)(random);
      };
      switch (std::uniform_int_distribution(0, 3)(random)) {
        case 0:
          wanted.insert(wanted.begin() + static_cast<std::ptrdiff_t>(pick(size)), fresh());
          break;
        case 1:
          if (size > 0) wanted.erase(wanted.begin() + static_cast<std::ptrdiff_t>(pick(size - 1)));
          break;
        case 2:
          if (size > 1) {
            auto moved = wanted[pick(size - 1)];
            wanted.erase(std::ranges::find(wanted, moved));
            // One row has been erased, so size - 1 is now the length of the list, and the row may
            // land at its end.
            wanted.insert(wanted.begin() + static_cast<std::ptrdiff_t>(pick(size - 1)), moved);
          }
          break;
        default:
          if (size > 0) wanted[pick(size - 1)].as_object()["label"] = std::to_string(round);
      }
    }
    EchoTable echoes;
    host.apply(keyed_diff(view().nodes, binding(), echoes, &current, &wanted));
    auto expected = shown(wanted);
    // The contents are compared as well as the order. It stops at the first difference, since
    // later rounds would start from a wrong host list.
    ASSERT_EQ(host.rows, expected.rows) << "round " << round;
    current = std::move(wanted);
  }
}

}  // namespace
}  // namespace ravu::ui
