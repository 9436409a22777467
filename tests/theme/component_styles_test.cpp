/*
 * Runs small JSON documents through component_styles with one light and one dark palette of two
 * roles, and looks into the JSON that comes back. resolve() parses the source, hands it over with
 * both palettes and parses the resulting text again. An error of component_styles leaves resolve()
 * through TRY, so the refusal cases can match its text.
 */
#include "src/theme/component_styles.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::theme {
namespace {

json::Object palette(std::string_view ink, std::string_view paper) {
  json::Object colours;
  colours["ink"] = ink;
  colours["paper"] = paper;
  return colours;
}

// Both roles differ between the schemes, so an answer with its sides swapped cannot pass.
const json::Object kLight = palette("#000000ff", "#ffffffff");
const json::Object kDark = palette("#eeeeeeff", "#111111ff");

// Only component_styles and the second parse report through the Result; the source goes through
// must, so each refusal case has to be well-formed JSON.
Result<json::Value> resolve(std::string_view source) {
  auto text = TRY(component_styles(must(json::parse(source)), Palettes{kLight, kDark}));
  return json::parse(text);
}

TEST(ComponentStyles, VariantsTakeWhatTheyAreLikeAndStatesTakeTheirRest) {
  auto document = must(resolve(R"({"components":{"button":{
      "default":{"height":32,"small":{"height":24,"radius":4},
                 "rest":{"fill":"paper","edge":"ink","text":"ink"},"hover":{"fill":"ink"}},
      "quiet":{"like":"default","small":{"height":20},
               "rest":{"edge":null,"text":{"light":"paper","dark":"#12345678"}}}}}})"));
  const auto& quiet = document.at("components").at("button").at("quiet");
  // "like" is an instruction to the resolver and does not reach the output.
  EXPECT_FALSE(quiet.as_object().contains("like"));
  EXPECT_EQ(quiet.at("height"), 32);
  // A size object is merged: its own height, the radius of the variant it is like.
  EXPECT_EQ(quiet.at("small").at("height"), 20);
  EXPECT_EQ(quiet.at("small").at("radius"), 4);
  // The hover state is the variant's own rest with the fill it names.
  const auto& hover = quiet.at("hover");
  // quiet names no hover, so "ink" comes from the hover of default, as a pair with one colour for
  // each scheme.
  EXPECT_EQ(hover.at("fill").at("light"), "#000000ff");
  EXPECT_EQ(hover.at("fill").at("dark"), "#eeeeeeff");
  // The null in quiet's rest replaces the inherited "ink" and stays null in hover.
  EXPECT_TRUE(hover.at("edge").is_null());
  EXPECT_EQ(hover.at("text").at("light"), "#ffffffff");
  EXPECT_EQ(hover.at("text").at("dark"), "#12345678");
  // The variant it is like keeps its own edge.
  EXPECT_EQ(document.at("components").at("button").at("default").at("hover").at("edge").at("dark"),
            "#eeeeeeff");
}

TEST(ComponentStyles, ColoursOutsideVariantsAreResolvedToo) {
  auto document = must(resolve(
      R"({"elevations":{"lifted":[{"color":"ink","offsetY":2}]},
          "components":{"focus":{"ring-color":"ink","ring-width":2}}})"));
  EXPECT_EQ(document.at("elevations").at("lifted").at(0).at("color").at("light"), "#000000ff");
  EXPECT_EQ(document.at("components").at("focus").at("ring-color").at("dark"), "#eeeeeeff");
  // A number beside a colour passes through unchanged.
  EXPECT_EQ(document.at("components").at("focus").at("ring-width"), 2);
}

TEST(ComponentStyles, RefusesWhatItCannotMake) {
  struct Case {
    std::string_view source, error;
  };
  // The order of keys matters in the third case: "b" exists, but only after the "a" that wants to
  // be like it.
  const Case cases[] = {
      {R"({"components":{"button":{"a":{"rest":{"fill":"chalk"}}}}})",
       "the light palette has no role \"chalk\""},
      {R"({"components":{"button":{"a":{"rest":{"fill":"#fff"}}}}})", "\"#fff\" is not #rrggbbaa"},
      {R"({"components":{"button":{"a":{"like":"b"},"b":{}}}})", "is like no earlier variant"},
      {R"({"components":{"button":{"a":{"rest":{"text":{"light":"ink"}}}}}})",
       "needs a \"light\" and a \"dark\" side"},
      {R"([])", "not an object"},
  };
  for (const auto& c : cases) {
    auto error = must_fail(resolve(c.source));
    EXPECT_TRUE(error.full().contains(c.error)) << error.full();
  }
}

}  // namespace
}  // namespace zarno::theme
