#include "platform/src/json/record.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace platform::json {
namespace {

enum class Palette { tile, more, hidden };
constexpr auto json_enumeration(Palette) {
  return enumeration<Palette>(
      {{Palette::tile, "tile"}, {Palette::more, "more"}, {Palette::hidden, "hidden"}});
}

struct View {
  std::string name;
  bool routable = false;
  std::string q;
  Palette palette = Palette::tile;
  std::optional<std::string> space;
  static constexpr auto fields =
      json::fields(field("name", &View::name).described("The view's identifier."),
                   field("routable", &View::routable), field("q", &View::q).defaulted(),
                   field("palette", &View::palette).defaulted(), field("space", &View::space));
};

TEST(JsonRecord, RoundTrip) {
  View view = must(read<View>(R"({"routable":true,"name":"inbox","x":[1]})"));
  EXPECT_EQ(view.name, "inbox");
  EXPECT_EQ(write(view),
            R"({"name":"inbox","routable":true,"q":"","palette":"tile","space":null})");
  EXPECT_EQ(must_fail(read<View>(R"({"name":"a"})")).text(),
            "missing field `routable` at line 1 column 12");
}

}  // namespace
}  // namespace platform::json
