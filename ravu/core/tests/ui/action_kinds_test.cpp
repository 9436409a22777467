#include <stdexcept>

#include <gtest/gtest.h>

#include "ravu/core/ui/action.hpp"

namespace ravu::ui {
namespace {

enum class Act : std::uint32_t { open, rename, close, forgotten };
enum class Kind : std::uint8_t { nothing, text, key };

constexpr auto kinds = action_kinds<Act, Kind>({
    {Act::open, Kind::key},
    {Act::rename, Kind::text},
    {Act::close, Kind::nothing},
});

TEST(ActionKinds, HoldsItsRowsInActionOrderOnly) {
  static_assert(kinds.in_action_order());
  // An action declared between two others without its row moves every row after it.
  static_assert(!action_kinds<Act, Kind>({{Act::open, Kind::key}, {Act::close, Kind::nothing}})
                     .in_action_order());
  static_assert(!action_kinds<Act, Kind>({{Act::rename, Kind::text}, {Act::open, Kind::key}})
                     .in_action_order());
}

TEST(ActionKinds, ReadsAnEventsIndexAndRefusesOneBeyondTheLastAction) {
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds.at(1), (std::pair{Act::rename, Kind::text}));
  EXPECT_EQ(kinds.at(3), std::nullopt);
  EXPECT_EQ(kinds.of(Act::open), Kind::key);
  EXPECT_EQ(kinds.of(Act::close), Kind::nothing);
  // An action declared after the last row has no kind to give its node.
  EXPECT_THROW((void)kinds.of(Act::forgotten), std::logic_error);
}

}  // namespace
}  // namespace ravu::ui
