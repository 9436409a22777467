/*
 * Checks which scheme word the windows get for a chosen look, and that applying the design fails
 * with a reason when no native host runs.
 */
#include "src/engine/design.hpp"

#include <gtest/gtest.h>

#include "src/engine/app.hpp"

namespace zarno::app {
namespace {

using store::Look;
using store::Scheme;

TEST(Design, WindowsFollowTheChosenSchemeOnlyUnderZarnosTheme) {
  const struct {
    Look look;
    Scheme scheme;
    std::string_view word;
  } cases[] = {
      {Look::zarno, Scheme::system, "system"}, {Look::zarno, Scheme::light, "light"},
      {Look::zarno, Scheme::dark, "dark"},     {Look::native, Scheme::dark, "system"},
      {Look::native, Scheme::light, "system"},
  };
  for (const auto& [look, scheme, word] : cases) EXPECT_EQ(theme_word(look, scheme), word);
}

TEST(Design, WithoutTheNativeHostNothingIsAppliedAndTheHostSaysWhy) {
  App app(App::Parts{});
  auto applied = app.apply_design();
  // ASSERT ends the test here on an unexpected success, so error() is read only from a failed
  // result.
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "the native host is not running");
}

}  // namespace
}  // namespace zarno::app
