/*
 * Drives the main window's command palette, hold dialog, key help and keyboard cursor by calling
 * the view's handlers directly. A test opens the window through `opened`, calls handlers as a key
 * press or click would, then reads either the inputs published to the screen or the view's state.
 * Some tests set state fields by hand to reach a situation quickly, and must then render or call a
 * handler before looking at the inputs. The member's role decides which actions take effect.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::WindowTest;

// The main window over the demo workspace, its workflow loaded, and the inputs that the
// command surfaces publish.
class CommandWindowTest : public WindowTest {
 protected:
  // Opens the view first because the workflow is fetched through its client. The role is copied
  // into the selected member here, so a test must set `role_` before calling this.
  MainView& opened() {
    auto& view = open(local_parts());
    app_->workflow.set(testing::got(
        run(view.client().request<model::WorkflowResponse>("/workflow", client::Method::get))));
    app_->selected.set(server::api::MemberOf{.id = "ws-home", .name = "Home", .role = role_});
    return view;
  }

  server::api::Role role_ = server::api::Role::owner;

  // Reads what was last published for a slot, which shows what the screen gets and not merely what
  // the state holds.
  json::Value input(const ravu::ui::InputSlot& slot) const { return handle_->input(slot.index); }

  // Keeps the published order, so a test can ask for the first row.
  std::vector<std::string> keys(const ravu::ui::InputSlot& slot) const {
    std::vector<std::string> out;
    for (const auto& row : handle_->list(slot.index)) {
      out.emplace_back(row.at("key").as_string());
    }
    return out;
  }
};

TEST_F(CommandWindowTest, TypingLightsTheFirstPlaceThatMatches) {
  auto& view = opened();
  view.render_palette();
  const auto tiles = keys(input::palette_tiles);
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.front(), "view:inbox");
  EXPECT_EQ(json::write(input(input::tile)), R"(["view:inbox"])") << "the list shown is lit";
  EXPECT_EQ(input(input::palette_search_shown), json::Value(false));

  view.palette_typed_changed("lat");
  // The key of a place that is a search is `more:` followed by its query, which is what the view
  // shows once the place is chosen.
  const std::string later = "more:state:later -tag:role:trash -tag:role:junk";
  EXPECT_EQ(keys(input::destinations).front(), later);
  EXPECT_EQ(json::write(input(input::destination)), json::write(json::Array{later.c_str()}));
  EXPECT_EQ(input(input::palette_search_label), json::Value("Search all mail for “lat”"));
  const auto at = view.palette_at();
  ASSERT_TRUE(at.lit);
  EXPECT_EQ(at.rows[*at.lit].label, "Later");

  // A row picked with the pointer stays lit until the text changes again.
  view.destination_selected({"more:tag:role:trash"});
  view.palette_typed_changed("");
  EXPECT_EQ(json::write(input(input::tile)), R"(["view:inbox"])");

  // With no match there is no lit index, so `lit` must be checked before it is used to look up a
  // row.
  view.palette_typed_changed("zzzz");
  EXPECT_FALSE(view.palette_at().lit) << "nothing matches, so Enter searches all mail";
  EXPECT_EQ(input(input::palette_go_shown), json::Value(false));
}

TEST_F(CommandWindowTest, TheHoldDialogChecksItsDayAndForgetsItsChoicesOnReopening) {
  auto& view = opened();
  view.open_hold({Target{.id = "m1"}}, false);
  EXPECT_EQ(input(input::hold_open), json::Value(true));
  EXPECT_EQ(input(input::hold_title), json::Value("Move to Later"));
  EXPECT_EQ(keys(input::until_options).size(), 5U);
  // A new dialog can be confirmed straight away. Only the "day" choice needs more input.
  EXPECT_EQ(input(input::hold_can_confirm), json::Value(true));

  view.until_pick("day");
  EXPECT_EQ(input(input::day_shown), json::Value(true));
  EXPECT_EQ(input(input::hold_can_confirm), json::Value(false)) << "no day picked yet";
  // An empty day blocks the confirm but gives no warning, since nothing wrong has been entered
  // yet.
  EXPECT_EQ(input(input::day_warning), json::Value(""));
  // Years as far off as 2001 and 2999 keep the result independent of the day on which the test
  // runs.
  view.day_changed("2001-01-01");
  EXPECT_EQ(input(input::day_warning), json::Value("That date has gone — pick a later one."));
  view.day_changed("2999-01-01");
  EXPECT_EQ(input(input::hold_can_confirm), json::Value(true));
  view.clear_on_reply_toggled(true);
  EXPECT_EQ(input(input::clear_on_reply), json::Value(true));

  // Opening again replaces the whole dialog, so the day choice and the reply toggle from `m1` do
  // not carry over to `m2` and `m3`.
  view.open_hold({Target{.id = "m2"}, Target{.id = "m3"}}, false);
  EXPECT_EQ(input(input::day_shown), json::Value(false));
  EXPECT_EQ(input(input::clear_on_reply), json::Value(false));
  EXPECT_EQ(view.state()->hold->targets.size(), 2U);

  view.until_pick("someday");
  EXPECT_FALSE(view.state()->hold->until) << "only the five options count";
  view.close_hold();
  EXPECT_EQ(input(input::hold_open), json::Value(false));
  // A day change that arrives after closing must not bring the dialog back.
  view.day_changed("2999-01-01");
  EXPECT_FALSE(view.state()->hold);
}

TEST_F(CommandWindowTest, TheKeyHelpListsEveryKeyForAMemberWhoMayWrite) {
  auto& view = opened();
  view.state()->help_open = true;
  // Setting the flag alone publishes nothing; this call sends the overlay's inputs out.
  view.render_overlays();
  EXPECT_EQ(input(input::help_open), json::Value(true));
  const auto rows = handle_->list(input::bindings.index);
  ASSERT_EQ(rows.size(), 24U);
  EXPECT_EQ(rows[0].at("what"), json::Value("search — this list as you type, all mail on ↵"));
  // Rows are published across two columns that read downwards. With 24 rows each column has 12, so
  // the second row drawn is number 12 of the table.
  EXPECT_EQ(rows[1].at("at"), json::Value("12"));
}

TEST_F(CommandWindowTest, AReaderPicksNoHoldOptionAndSeesTheShorterKeyHelp) {
  role_ = server::api::Role::viewer;
  auto& view = opened();
  view.open_hold({Target{.id = "m1"}}, false);
  // A viewer's pick is dropped even though "week" is a valid choice for a writer.
  view.until_pick("week");
  EXPECT_FALSE(view.state()->hold->until);
  EXPECT_EQ(handle_->list(input::bindings.index).size(), 11U);
}

TEST_F(CommandWindowTest, AConfirmTakesItsDialogOutButActsOnlyForItsOwnSelection) {
  role_ = server::api::Role::viewer;
  auto& view = opened();
  view.open_hold({Target{.id = "m1"}}, false);
  view.commit_hold();
  EXPECT_TRUE(view.state()->hold) << "a reader's confirm leaves the dialog open";

  // Changing `role_` now would have no effect, since `opened` has already copied it, so the member
  // is replaced directly.
  app_->selected.set(server::api::MemberOf{.id = "ws-home", .role = server::api::Role::owner});
  // The dialog opened with `true` remembers stamp 7. Once the frozen selection is cleared that
  // stamp matches nothing, so the confirm closes the dialog but hides no row.
  view.state()->frozen = Frozen{.targets = {Target{.id = "m1"}}, .stamp = 7};
  view.open_hold({Target{.id = "m1"}}, true);
  EXPECT_EQ(view.state()->hold->frozen_stamp, 7U);
  view.state()->frozen.reset();
  view.commit_hold();
  EXPECT_FALSE(view.state()->hold);
  EXPECT_EQ(input(input::hold_open), json::Value(false));
  EXPECT_TRUE(view.state()->hidden.empty()) << "the selection it was opened for has gone";

  view.commit_purge();
  view.row_move_pick("move:inbox");
  EXPECT_FALSE(view.state()->row_move) << "picks without their dialog do nothing";
}

TEST_F(CommandWindowTest, StepsHoldAtTheEndsAndWalkThePaletteWhileItIsOpen) {
  auto& view = opened();
  // Stepping needs rows, and these come only with a load. The pointer `rows` is kept to compare
  // the cursor with the ids on show.
  run(view.load(std::nullopt));
  const auto rows = shown(*view.state(), 0);
  ASSERT_GE(rows->targets.size(), 2U);

  view.step(-1);
  EXPECT_EQ(view.state()->aimed, rows->targets[0].id) << "the cursor never wraps";
  view.step(1);
  EXPECT_EQ(view.state()->aimed, rows->targets[1].id);
  EXPECT_FALSE(view.state()->page) << "no page was open to follow the cursor";

  // While the palette is open the same `step` moves its lit row, here from 0 to 1, and leaves
  // `aimed` alone.
  view.state()->palette_open = true;
  view.step(1);
  const auto at = view.palette_at();
  ASSERT_TRUE(at.lit);
  EXPECT_EQ(*at.lit, 1U) << "from the lit Inbox to the next place";
  EXPECT_EQ(view.state()->aimed, rows->targets[1].id) << "the list's cursor stays put";
}

// The arrows go through the palette's rows as drawn, one lit at a time: past the last place to
// each action, and with a name typed up from its first match to the search of all mail, which
// Enter then runs.
TEST_F(CommandWindowTest, ThePalettesArrowsReachEveryRowItDraws) {
  auto& view = opened();
  view.open_palette();
  // Gathers every lit action and not just the first, so two lit at once would fail the comparison.
  const auto lit_action = [&] {
    std::vector<std::string> lit;
    for (const auto& [key, slot] : {std::pair{"search", input::palette_search_lit},
                                    std::pair{"write", input::palette_write_lit},
                                    std::pair{"check", input::palette_check_lit},
                                    std::pair{"settings", input::palette_settings_lit},
                                    std::pair{"layout", input::palette_layout_lit}}) {
      if (input(slot) == json::Value(true)) lit.emplace_back(key);
    }
    return lit;
  };
  std::vector<std::string> stepped;
  // More steps than there are rows. The palette holds at its last row, and `stepped` takes a key
  // only when it changes, so the repeats at the end add nothing.
  for (int i = 0; i < 40; ++i) {
    view.step(1);
    const auto at = view.palette_at();
    ASSERT_TRUE(at.lit);
    const auto& key = at.rows[*at.lit].key;
    if (stepped.empty() || stepped.back() != key) stepped.push_back(key);
    // Keys of places contain a colon, as in `view:inbox`, while action keys such as `write` do
    // not.
    const bool place = key.contains(':');
    EXPECT_EQ(lit_action(), place ? std::vector<std::string>{} : std::vector{key}) << key;
    // A place lights up in the tiles or in the typed matches, depending on where it is drawn. When
    // an action is lit, both must be empty.
    EXPECT_EQ(
        json::write(input(input::tile)) != "[]" || json::write(input(input::destination)) != "[]",
        place)
        << key;
  }
  ASSERT_GE(stepped.size(), 4U);
  EXPECT_EQ(std::vector(stepped.end() - 4, stepped.end()),
            (std::vector<std::string>{"write", "check", "settings", "layout"}));
  EXPECT_EQ(input(input::palette_layout_fill), json::Value("accent.select"));
  EXPECT_EQ(input(input::palette_write_fill), json::Value(""));

  view.palette_typed_changed("re");
  ASSERT_TRUE(view.palette_at().lit);
  EXPECT_EQ(view.palette_at().rows[*view.palette_at().lit].label, "Reading");
  // "Reading" is the first match, so one step up leaves the places and reaches the search row.
  view.step(-1);
  EXPECT_EQ(lit_action(), std::vector<std::string>{"search"});
  EXPECT_EQ(input(input::palette_search_fill), json::Value("accent.select"));
  for (int i = 0; i < 40; ++i) view.step(1);
  EXPECT_EQ(lit_action(), std::vector<std::string>{"layout"}) << "past the places it matched";
  // Going up past the top holds on the search row, so the submit below runs the search and not the
  // matched place.
  for (int i = 0; i < 40; ++i) view.step(-1);
  view.palette_submit();
  EXPECT_FALSE(view.state()->palette_open);
  EXPECT_TRUE(view.state()->filter_open);
  EXPECT_EQ(view.state()->filter_text, "re") << "Enter on the lit search searches all mail";
}

TEST_F(CommandWindowTest, WithAThreadOpenAsAPageTheKeysActOnItNotOnTheCursorRow) {
  auto& view = opened();
  run(view.load(std::nullopt));
  const auto rows = shown(*view.state(), 0);
  ASSERT_FALSE(rows->targets.empty());
  view.state()->aimed = rows->targets.front().id;
  // The page's id is not in the loaded list, so a fallback to the cursor row would show up as a
  // different id.
  view.state()->page = "opened-from-a-notification";
  const auto key = view.keyed();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->target()->id, "opened-from-a-notification");

  view.state()->marked = {rows->targets.front().id};
  EXPECT_TRUE(view.keyed()->marking) << "marked rows still go first";
}

TEST_F(CommandWindowTest, TheGChordOpensABuiltInListAndDigitsOnlyTakeIt) {
  auto& view = opened();
  view.g_key();
  EXPECT_TRUE(view.state()->chord);
  // The same handler does two things: after `g` it opens the sent list, and without it, as at the
  // end of this test, it goes to the `requests` view.
  view.open_screener();
  EXPECT_EQ(view.state()->query, "tag:dir:sent");
  EXPECT_FALSE(view.state()->chord);

  view.escape();
  EXPECT_EQ(view.state()->query, "") << "Escape leaves the list for the view's own";

  view.g_key();
  view.number_key("2");
  EXPECT_EQ(view.state()->view, "inbox") << "after g a digit does nothing";
  // The digit is ignored but still uses up the chord, so the next key acts as usual.
  EXPECT_FALSE(view.state()->chord);
  view.open_screener();
  EXPECT_EQ(view.state()->view, "requests");
}

TEST_F(CommandWindowTest, EnterInThePaletteGoesToTheLitPlaceOrSearchesAllMail) {
  auto& view = opened();
  view.open_palette();
  view.palette_typed_changed("lat");
  view.palette_submit();
  EXPECT_EQ(view.state()->query, "state:later -tag:role:trash -tag:role:junk");
  EXPECT_FALSE(view.state()->palette_open);

  view.open_palette();
  EXPECT_EQ(view.state()->palette_text, "") << "an opening forgets what was typed";
  // The spaces around the text are trimmed before it becomes the query.
  view.palette_typed_changed("  zzzz ");
  view.palette_submit();
  EXPECT_EQ(view.state()->query, "zzzz");
  EXPECT_TRUE(view.state()->filter_open);
  EXPECT_TRUE(view.state()->search_all);
  EXPECT_EQ(view.state()->filter_text, "zzzz");
}

}  // namespace
}  // namespace zarno::main_view
