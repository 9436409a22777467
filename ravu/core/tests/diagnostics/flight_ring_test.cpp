/*
 * Exercises the file-backed ring of diagnostic events, both through its decoder and by reading
 * header bytes at fixed offsets. Records are appended behind a header that holds running head and
 * tail counts, at 152 and 160, with record bytes starting at 168. The header also mirrors the
 * active work and the lifecycle state, from which a later run tells whether the previous one ended
 * cleanly. Offsets written as numbers here must move together with the header layout.
 */
#include "ravu/core/diagnostics/flight_ring.hpp"

#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace ravu::diagnostics {
namespace {

// The size of the framed record of ["x",["<payload>"]].
constexpr std::size_t framing = std::string_view("\x1e[\"x\",[\"\"]]\n").size();

// Builds the payload that makes a record named x exactly size bytes long. The framing is 12 bytes,
// so a size of 15 gives "ppp". A size below the framing would wrap round in the unsigned
// subtraction, and a longer event name would throw the count off.
json::Array payload_of_record_size(std::size_t size) {
  return {json::String(std::string(size - framing, 'p'))};
}

std::uint64_t u64_at(std::span<const std::byte> image, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, image.data() + at, sizeof value);
  return value;
}

// Reads a fixed-width name field up to its first zero byte. A name that fills the field has no
// zero inside it, in which case find returns npos and the whole width is kept.
std::string text_at(std::span<const std::byte> image, std::size_t at, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(image.data() + at), width);
  return text.substr(0, text.find('\0'));
}

struct Ring : ::testing::Test {
  TempDir dir;
  FlightRing ring = must(FlightRing::open(dir.path(), 7));
};

TEST_F(Ring, RecordsComeBackOldestFirstAfterWrapping) {
  for (int i = 0; i < 2000; ++i) must(ring.append("n", {i}));
  const auto prior = FlightRing::decode(ring.image());
  ASSERT_TRUE(prior);
  ASSERT_FALSE(prior->events.empty());
  // The oldest surviving record was partly overwritten and is dropped; the rest are complete.
  const auto last = prior->events.back().fields.at(0).to_number<int>();
  EXPECT_EQ(last, 1999);
  // Counting back from the newest record proves that no record is missing in the middle: with n
  // events, event i must hold 1999 - (n - 1 - i).
  for (std::size_t i = 0; i < prior->events.size(); ++i) {
    EXPECT_EQ(prior->events[i].fields.at(0).to_number<int>(),
              last - static_cast<int>(prior->events.size() - 1 - i));
  }
  // Head and tail are running totals and not positions in the ring, so their difference is the
  // number of bytes still held, which may not pass the capacity.
  EXPECT_LE(u64_at(ring.image(), 152) - u64_at(ring.image(), 160), ring_capacity);
}

TEST_F(Ring, ARecordOfTheWholeCapacityFitsAndOneByteMoreIsRefused) {
  EXPECT_EQ(must_fail(ring.append("x", payload_of_record_size(ring_capacity + 1))).text(),
            "flight event exceeds ring capacity");
  // The head has not moved, so a refused record leaves nothing behind, not even a part.
  EXPECT_EQ(u64_at(ring.image(), 152), 0u);

  must(ring.append("x", payload_of_record_size(ring_capacity)));
  EXPECT_EQ(u64_at(ring.image(), 152), ring_capacity);
  EXPECT_EQ(u64_at(ring.image(), 160), 0u);
  EXPECT_EQ(FlightRing::decode(ring.image())->events.size(), 1u);

  must(ring.append("x", payload_of_record_size(framing + 3)));
  // The full ring gives up just the 15 bytes the new record needs, which leaves the tail inside
  // the large record. The decoder skips that remnant, so "ppp" is the one event left.
  EXPECT_EQ(u64_at(ring.image(), 160), framing + 3);
  const auto events = FlightRing::decode(ring.image())->events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fields.at(0).as_string(), "ppp");
}

TEST_F(Ring, DamagedImagesDecodeToNothingAndCutRecordsAreSkipped) {
  must(ring.append("command", {json::String("a"), 1, json::String("ok")}));
  must(ring.append("view", {json::String("main"), true}));
  // A copy is taken so that each case below can damage its own image while the ring stays intact.
  std::vector<std::byte> image(ring.image().begin(), ring.image().end());

  auto longer = image;
  longer.push_back(std::byte{0});
  EXPECT_FALSE(FlightRing::decode(longer));
  EXPECT_FALSE(FlightRing::decode(std::span(image).first(ring_file_size - 1)));
  auto bad_magic = image;
  bad_magic[0] = std::byte{'X'};
  EXPECT_FALSE(FlightRing::decode(bad_magic));
  auto tail_past_head = image;
  // Byte 7 of the tail is its highest in little-endian order, so setting it puts the tail far
  // beyond the head, a state that appending cannot reach.
  tail_past_head[160 + 7] = std::byte{1};
  EXPECT_FALSE(FlightRing::decode(tail_past_head));

  // Drop the first record's line feed: only the second is left.
  auto cut = image;
  // The view starts at the record area, so the offset found is relative to 168 and that has to be
  // added again before writing. The second record is still found by its own leading separator
  // byte.
  const auto first_end =
      std::string_view(reinterpret_cast<const char*>(image.data()) + 168, ring_capacity).find('\n');
  cut[168 + first_end] = std::byte{' '};
  const auto prior = FlightRing::decode(cut);
  ASSERT_TRUE(prior);
  ASSERT_EQ(prior->events.size(), 1u);
  EXPECT_EQ(prior->events[0], (RingEvent{"view", {json::String("main"), true}}));
}

TEST_F(Ring, TheHeaderShowsTheNewestBatchAndCommand) {
  auto& active = ring.active();
  active.push_back({"first", 1, 100, 0, 0, active_command});
  // Sixty bytes do not fit the 48-byte command field, so the name is cut to 48.
  active.push_back({std::string(60, 'c'), 2, 200, 0, 0, active_command});
  // "é" takes bytes 48 and 49, so the name is cut before it.
  active.push_back({std::string(47, 'u') + "é", 3, 300, 5, 6, active_ui_batch});
  ring.update_active();
  // The image is a view of the ring's memory, so the checks after later update_active calls see
  // the new header without fetching it again.
  auto image = ring.image();
  EXPECT_EQ(std::to_integer<int>(image[18]), active_ui_batch);
  EXPECT_EQ(u64_at(image, 24), 300u);
  EXPECT_EQ(text_at(image, 40, 48), std::string(47, 'u'));
  EXPECT_EQ(text_at(image, 88, 48), std::string(48, 'c'));

  // With the batch gone, the kind and start time fall back to the remaining command, and the batch
  // name must be wiped so that no stale name is left.
  active.erase(active.begin() + 1, active.end());
  ring.update_active();
  EXPECT_EQ(std::to_integer<int>(image[18]), active_command);
  EXPECT_EQ(u64_at(image, 24), 100u);
  EXPECT_EQ(text_at(image, 40, 48), "");
  EXPECT_EQ(text_at(image, 88, 48), "first");

  active.clear();
  ring.update_active();
  // Bytes 18 to 135 take in the kind, the start time and both name fields, the second of which
  // ends at 88 + 48 = 136.
  EXPECT_TRUE(std::ranges::all_of(image.subspan(18, 136 - 18),
                                  [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(Ring, OnlyOneOpenerAtATimeAndTheNextRunReadsTheOldRecords) {
  // While the fixture's ring is open, a second opener and a reader are both turned away at once
  // instead of waiting.
  EXPECT_TRUE(must_fail(FlightRing::open(dir.path(), 8)).is(std::errc::operation_would_block));
  EXPECT_TRUE(
      must_fail(FlightRing::read_prior(dir / "flight.ring")).is(std::errc::operation_would_block));

  must(ring.append("x", {1}));
  // Lifecycle 2 is the state that makes this run read back as clean below.
  ring.set_lifecycle(2);
  {
    // Moving the ring into a local closes it at the end of the block and releases the file, which
    // the read below needs. The fixture's ring must not be used after this.
    FlightRing closed = std::move(ring);
  }
  const auto prior = must(FlightRing::read_prior(dir / "flight.ring"));
  ASSERT_TRUE(prior);
  EXPECT_FALSE(prior->unclean);
  EXPECT_EQ(prior->events, (std::vector<RingEvent>{{"x", {1}}}));

  // Opening for a new run resets the header, so a run that ends without a clean exit is unclean.
  must(FlightRing::open(dir.path(), 9));
  const auto next = must(FlightRing::read_prior(dir / "flight.ring"));
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->unclean);
  EXPECT_TRUE(next->events.empty());
  EXPECT_EQ(u64_at(next->header, 8), 9u);
}

TEST(FlightRingPrior, AMissingFileIsNotFound) {
  TempDir dir;
  // A missing file is reported as an error, unlike a damaged image, which decodes to an empty
  // optional.
  EXPECT_TRUE(must_fail(FlightRing::read_prior(dir / "flight.ring"))
                  .is(std::errc::no_such_file_or_directory));
}

}  // namespace
}  // namespace ravu::diagnostics
