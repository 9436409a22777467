/*
 * Checks the record behind the window's one notice line, which passing flashes, lasting notices
 * and undo offers share. A flash returns a value that clear_if_current later compares, so an old
 * timer cannot wipe a newer notice. An undo is known by its number and goes with release or when a
 * lasting notice replaces it. Words said beside an undo stand ahead of its text and can pass to
 * the next undo.
 */
#include "src/main_view/shell/notice.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

TEST(Notice, BeforeAnyNoticeNothingShowsWithTheErrorGlyph) {
  Notices record;
  EXPECT_EQ(record.get(), Notice{});
  EXPECT_EQ(record.get().glyph, NoticeGlyph::error);
}

TEST(Notice, AFlashClearsOnlyWhileNoLaterNoticeReplacedIt) {
  Notices record;
  auto first = record.flash(NoticeGlyph::error, "Couldn't reach the server");
  auto second = record.flash(NoticeGlyph::save, "Saved");
  // The second flash has taken the place of the first, so the first one's clearing must report
  // false and leave "Saved" alone.
  EXPECT_FALSE(record.clear_if_current(first));
  EXPECT_EQ(record.get().text, "Saved");
  EXPECT_TRUE(record.clear_if_current(second));
  EXPECT_EQ(record.get().text, "");

  auto flashed = record.flash(NoticeGlyph::error, "Offline");
  // A lasting notice outdates an earlier flash in the same way, though show hands back nothing
  // used here.
  record.show(NoticeGlyph::save, "Zarno 1.1.0 is available");
  EXPECT_FALSE(record.clear_if_current(flashed));
  EXPECT_EQ(record.get().text, "Zarno 1.1.0 is available");
}

TEST(Notice, AnUndoStaysThroughAFlashButNotThroughALastingNotice) {
  Notices record;
  record.attach_undo(7, NoticeGlyph::trash, "Moved to Trash");
  auto flashed = record.flash(NoticeGlyph::error, "Couldn't load the thread");
  EXPECT_EQ(record.get().undo, 7u);
  // Clearing the flash takes away its own words but not undo 7, which lasts until it is released.
  EXPECT_TRUE(record.clear_if_current(flashed));
  EXPECT_EQ(record.get().undo, 7u);
  EXPECT_TRUE(record.release(7));
  EXPECT_EQ(record.get().undo, std::nullopt);

  record.attach_undo(8, NoticeGlyph::later, "Snoozed");
  record.show(NoticeGlyph::save, "Saved");
  EXPECT_EQ(record.get().undo, std::nullopt);
  // show already dropped undo 8, so its late release finds nothing and must not touch "Saved".
  EXPECT_FALSE(record.release(8));
  EXPECT_EQ(record.get().text, "Saved");
}

TEST(Notice, WordsSaidBesideAnUndoStandAheadOfItsOwnUntilItIsReleased) {
  Notices record;
  EXPECT_FALSE(record.say_beside_undo("Keys were ignored"));
  EXPECT_EQ(record.get().text, "");

  record.attach_undo(3, NoticeGlyph::send, "Message queued");
  EXPECT_TRUE(record.say_beside_undo("Keys were ignored"));
  // Repeating the same words does not stack them: the text below holds them once.
  EXPECT_TRUE(record.say_beside_undo("Keys were ignored"));
  EXPECT_EQ(record.get().text, "Keys were ignored. Message queued");
  EXPECT_EQ(record.get().glyph, NoticeGlyph::send);
  EXPECT_EQ(record.get().undo, 3u);
  EXPECT_TRUE(record.release(3));
  EXPECT_EQ(record.get().text, "");
  EXPECT_FALSE(record.say_beside_undo("Keys were ignored"));
}

TEST(Notice, WordsSaidBesideAnUndoGoOnAheadOfTheNextOneUntilAnotherNoticeComes) {
  Notices record;
  // No undo is open yet, so the words show as a flash and are also kept for undo 4, whose glyph
  // then replaces the error one.
  record.flash_beside_next_undo(NoticeGlyph::error, "Keys were ignored");
  record.attach_undo(4, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Keys were ignored. Message queued");
  EXPECT_EQ(record.get().glyph, NoticeGlyph::send);
  // Said beside an earlier undo, they go on ahead of the one that replaces it, and of that one
  // only.
  record.attach_undo(5, NoticeGlyph::trash, "Moved to Trash");
  EXPECT_TRUE(record.say_beside_undo("Keys were ignored"));
  record.attach_undo(6, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Keys were ignored. Message queued");
  record.attach_undo(7, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Message queued");
  // The window that showed them may let go first.
  record.say_beside_undo("Keys were ignored");
  EXPECT_TRUE(record.release(7));
  record.attach_undo(8, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Keys were ignored. Message queued");

  // Words forgotten, cleared by their time, or replaced wait for no undo.
  record.attach_undo(9, NoticeGlyph::trash, "Moved to Trash");
  // say_beside_undo gives back a value that names these words to forget_beside. It can be
  // dereferenced because undo 9 is open; without an undo the result is empty.
  record.forget_beside(*record.say_beside_undo("Keys were ignored"));
  record.attach_undo(10, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Message queued");
  const auto cleared = record.flash_beside_next_undo(NoticeGlyph::error, "Keys were ignored");
  EXPECT_TRUE(record.clear_if_current(cleared));
  record.attach_undo(11, NoticeGlyph::send, "Message queued");
  EXPECT_EQ(record.get().text, "Message queued");
  record.flash_beside_next_undo(NoticeGlyph::error, "Keys were ignored");
  record.flash(NoticeGlyph::error, "Offline");
  record.attach_undo(12, NoticeGlyph::trash, "Moved to Trash");
  EXPECT_EQ(record.get().text, "Moved to Trash");
}

TEST(Notice, ReleasingAnotherUndoWindowLeavesTheNoticeAlone) {
  Notices record;
  record.attach_undo(1, NoticeGlyph::trash, "Moved to Trash");
  record.attach_undo(2, NoticeGlyph::trash, "Moved to Trash");
  // Undo 2 replaced undo 1, so the late release of 1 matches nothing, even though both carry the
  // same text.
  EXPECT_FALSE(record.release(1));
  EXPECT_EQ(record.get().text, "Moved to Trash");
  EXPECT_EQ(record.get().undo, 2u);
}

}  // namespace
}  // namespace zarno::main_view
