#include "ravu/native/linux/nodes/batch_text.hpp"

#include <format>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace ravu::native::testing {
namespace {

namespace json = platform::json;
using nodes::insert_row;
using nodes::insert_row_text;
using nodes::member_text;
using nodes::read_batch;

// Rows whose strings hold what a scanner by brackets could stumble on: braces, brackets, commas,
// quotes and backslashes escaped, and a string ending in an escaped backslash.
constexpr std::string_view kRowA = R"({"id":"a","subject":"} ] , {\"x\": [1]}","tail":"c:\\"})";
constexpr std::string_view kRowB = R"({ "id" : "b", "nested" : [ {"key":"k","row":{"n":1.5}} ] })";

std::string batch(std::string_view ops) {
  return std::format(R"({{"window":"main","generation":1,"batch":2,"ops":{}}} )", ops);
}

TEST(BatchText, TheRowsOfInsertsStayAsTheirTextAndEverythingElseReadsAsJson) {
  const auto text = batch(std::format(
      R"([{{"op":"remove","node":3,"key":"z"}},{{"op":"insert","node":3,"index":0,"key":"a","row":{}}},)"
      R"({{"op":"insert","node":3,"index":1,"key":"b","row":{}}},)"
      R"({{"op":"update","node":3,"key":"a","row":{{"subject":"s"}}}},)"
      R"({{"op":"insert","node":3,"index":2,"key":"c","row":"not an object"}}])",
      kRowA, kRowB));
  auto read = read_batch(text);
  ASSERT_TRUE(read && read->is_object());
  EXPECT_EQ(read->at("batch"), json::Value(2));
  const auto& ops = read->at("ops").as_array();
  ASSERT_EQ(ops.size(), 5U);
  EXPECT_EQ(ops[0], *json::parse(R"({"op":"remove","node":3,"key":"z"})"));
  for (auto [at, row] : {std::pair{1, kRowA}, std::pair{2, kRowB}}) {
    const auto& op = ops[at].as_object();
    EXPECT_EQ(insert_row_text(op), row);
    EXPECT_EQ(op.if_contains("row"), nullptr);
    EXPECT_EQ(op.at("key"), json::Value(at == 1 ? "a" : "b"));
    EXPECT_EQ(insert_row(op), *json::parse(row));
  }
  // An update's changes, and an insert whose row is no object, are read as they stand.
  EXPECT_EQ(insert_row_text(ops[3].as_object()), std::nullopt);
  EXPECT_EQ(ops[3].at("row"), *json::parse(R"({"subject":"s"})"));
  EXPECT_EQ(insert_row_text(ops[4].as_object()), std::nullopt);
  EXPECT_EQ(insert_row(ops[4].as_object()), json::Value("not an object"));
}

TEST(BatchText, ATextThatIsNotOneJsonObjectReadsAsNothing) {
  const std::string insert =
      std::format(R"({{"op":"insert","node":3,"index":0,"key":"a","row":{}}})", kRowA);
  for (const auto& text : {
           std::string(),
           std::string("[]"),
           batch("[" + insert + "]") + "x",
           batch("[" + insert + ",]"),
           batch("[" + insert + ",{\"op\":\"set\",\"node\":1,\"props\":{]"),
           batch("[" + insert + ",{\"op\":\"set\",\"node\":1,\"props\":tru}]"),
           std::string(R"({"ops":[)") + insert,
       }) {
    EXPECT_EQ(read_batch(text), std::nullopt) << text;
  }
  // A row kept as its text is still read whole first: one that is not JSON, though its brackets
  // and quotes pair up, refuses the batch as it would if every row were read.
  for (std::string_view row : {
           R"({"id":tru})",
           R"({"id" "a"})",
           R"({"id":"a",})",
           R"({"id":["a" "b"]})",
           R"({"id":"\q"})",
           "{\"id\":\"a\tb\"}",
       }) {
    const auto text =
        batch(std::format(R"([{{"op":"insert","node":3,"index":0,"key":"a","row":{}}},)"
                          R"({{"op":"insert","node":3,"index":1,"key":"b","row":{}}}])",
                          kRowB, row));
    EXPECT_EQ(read_batch(text), std::nullopt) << row;
  }
  // Two "ops" are read as the reader reads any repeated key, the first, rows and all.
  auto twice = read_batch(R"({"ops":[)" + insert + R"(],"ops":[]})");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->at("ops").as_array()[0].at("row"), *json::parse(kRowA));
  // So is an op named twice: the first names what the row is, and only an insert's row is kept.
  for (auto [first, second] : {std::pair{"update", "insert"}, std::pair{"insert", "update"}}) {
    auto read = read_batch(batch(std::format(
        R"([{{"op":"{}","op":"{}","node":3,"key":"a","row":{}}}])", first, second, kRowA)));
    ASSERT_TRUE(read) << first;
    const auto& op = read->at("ops").as_array()[0].as_object();
    EXPECT_EQ(op.at("op"), json::Value(first));
    EXPECT_EQ(insert_row_text(op).has_value(), std::string_view(first) == "insert") << first;
    EXPECT_EQ(insert_row(op), *json::parse(kRowA)) << first;
  }
}

TEST(BatchText, AMemberIsFoundByItsNameWithoutReadingTheRest) {
  EXPECT_EQ(member_text(kRowA, "tail"), R"("c:\\")");
  EXPECT_EQ(member_text(kRowA, "subject"), R"("} ] , {\"x\": [1]}")");
  EXPECT_EQ(member_text(kRowB, "nested"), R"([ {"key":"k","row":{"n":1.5}} ])");
  EXPECT_EQ(member_text(R"({"n":-1e5,"n":2})", "n"), "-1e5");
  EXPECT_EQ(member_text(kRowB, "n"), std::nullopt);
  EXPECT_EQ(member_text(R"(["id","a"])", "id"), std::nullopt);
  EXPECT_EQ(member_text(R"({"x":"} "id":"a"})", "id"), std::nullopt);
}

}  // namespace
}  // namespace ravu::native::testing
