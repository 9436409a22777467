/*
 * Checks how the workflow enums travel as JSON: the names written and read, the errors for other
 * input, and the schemas.
 */
#include <gtest/gtest.h>

#include "model/src/workflow_enums.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

TEST(WorkflowEnums, WireNamesReadAndWriteExactly) {
  EXPECT_EQ(json::write(ViewPalette::hidden), "\"hidden\"");
  // The underscore only avoids the C++ keyword; the wire name is plain "delete".
  EXPECT_EQ(json::write(Operation::delete_), "\"delete\"");
  EXPECT_EQ(json::to_value(Verdict::pending), json::Value("pending"));
  EXPECT_EQ(json::to_value(Verdict::in), json::Value("in"));
  // A variant may also arrive as an object with its name as the key, provided that the value is
  // null; true is refused in the next test.
  EXPECT_EQ(must(json::read<Sort>(R"({"newest":null})")), Sort::newest);
  EXPECT_EQ(must(json::from_value<Verdict>(json::Value("out"))), Verdict::out);
  EXPECT_EQ(must(json::read<Operation>(R"("route")")), Operation::route);
  EXPECT_EQ(display_name(Operation::delete_), "Delete");
}

TEST(WorkflowEnums, RefusalsNameWhatIsAccepted) {
  // Names are case-sensitive. Column 6 is the closing quote of "Tile".
  EXPECT_EQ(must_fail(json::read<ViewPalette>(R"("Tile")")).text(),
            "unknown variant `Tile`, expected one of `tile`, `more`, `hidden` at line 1 column 6");
  // With a single variant the message drops "one of".
  EXPECT_EQ(must_fail(json::read<Backing>(R"("stack")")).text(),
            "unknown variant `stack`, expected `layer` at line 1 column 7");
  EXPECT_EQ(must_fail(json::from_value<Verdict>(json::Value("maybe"))).text(),
            "unknown variant `maybe`, expected one of `in`, `out`, `pending`");
  EXPECT_FALSE(json::read<Sort>(R"({"newest":true})"));
  EXPECT_FALSE(json::read<Sort>("1"));
}

TEST(WorkflowEnums, SchemasListTheWireNamesInOrder) {
  EXPECT_EQ(json::write(json::schema<Sort>()), R"({"type":"string","enum":["newest"]})");
  EXPECT_EQ(json::write(json::schema<Operation>()),
            R"({"type":"string","enum":["screen","route","delete"]})");
  json::Schemas schemas;
  schemas.use<ViewPalette>();
  EXPECT_TRUE(schemas.named().contains("ViewPalette"));
}

}  // namespace
}  // namespace zarno::model
