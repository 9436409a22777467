#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/src/async/runtime.hpp"
#include "platform/src/error.hpp"

// The mail that the benchmark runs on: the scale seed of the demo service, and what the seed lacks
// but a real mailbox has, which exposes the query plans that only such rows make slow.
namespace zarno::bench {

// The word that one message in twenty holds in its body, and the one that every other message
// holds.
inline constexpr std::string_view kCommonWord = "marigold";
inline constexpr std::string_view kHalfWord = "juniper";
// kHalfWord as the full-text index stores it, stemmed.
inline constexpr std::string_view kHalfWordIndexed = "junip";

// The conversation that the preparation makes of ten messages, the newest of the Inbox, and the
// messages merged into it.
inline constexpr std::string_view kLongThread = "scale-000002";
inline constexpr std::array<std::uint64_t, 8> kMergedIntoLongThread = {6,  10, 11, 14,
                                                                       15, 18, 19, 26};

// What is added to the seed of `size` messages: one conversation in a hundred pinned and three in
// a hundred moved to another view (1,000 and 3,000 at 100,000 messages), kCommonWord in one
// message of twenty and kHalfWord in one of two, kLongThread of ten messages, and the sync cursor
// of the personal account, without which nothing arrives.
struct Extras {
  std::uint64_t pins = 0;
  std::uint64_t moves = 0;

  static Extras for_size(std::uint64_t size) {
    return {.pins = size / 100, .moves = size / 100 * 3};
  }
};

// Hears how far the preparation has come, in a line of text; called from any thread.
using Progress = std::function<void(std::string_view)>;

// Gives the data directory of a demo service over fresh mail of `size` messages: the seeded data
// is made once under `cache`/<size>/seeded (and made again when an earlier preparation did not
// finish), then copied to `cache`/<size>/run, so that what one run changes never reaches the next.
// Blocks the calling thread, which must not be one of the runtime's.
Result<std::filesystem::path> prepare_mail(async::Runtime& runtime,
                                           const std::filesystem::path& cache, std::uint64_t size,
                                           const Progress& progress);

}  // namespace zarno::bench
