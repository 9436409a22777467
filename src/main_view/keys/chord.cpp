/*
 * Decides whether a second key belongs to a pending chord, whether it came in time and which list
 * it opens. answers_chord and chord_list read the same table, so a letter added there both takes
 * the chord and finds its list, while a digit takes it and finds none.
 */
#include "src/main_view/keys/chord.hpp"

#include <algorithm>
#include <utility>

#include "src/main_view/palette/places.hpp"

namespace zarno::main_view::keys {
namespace {

constexpr std::pair<std::string_view, std::string_view> kChords[] = {
    {"s", "Sent"},
    {"d", "Drafts"},
    {"f", "All Files"},
    {"e", "Everything"},
};

}  // namespace

bool answers_chord(std::string_view key) {
  if (key.size() != 1) return false;
  return std::ranges::contains(kChords, key,
                               &std::pair<std::string_view, std::string_view>::first) ||
         (key[0] >= '1' && key[0] <= '9');
}

bool in_time(const Chord& chord, std::optional<std::uint32_t> pressed) {
  // The window system's clock wraps round at 2^32 milliseconds; the difference does too.
  if (chord.pressed && pressed) {
    // A first key at 4294967000 and a second at 200 differ by 496 after the wrap, so the chord
    // holds; a difference of exactly 1000 is too late.
    return static_cast<std::uint32_t>(*pressed - *chord.pressed) <
           static_cast<std::uint32_t>(kChordMilliseconds);
  }
  return !chord.lapsed;
}

const text::Search* chord_list(std::string_view key) {
  const auto found =
      std::ranges::find(kChords, key, &std::pair<std::string_view, std::string_view>::first);
  return found == std::end(kChords) ? nullptr : palette::list_titled(found->second);
}

}  // namespace zarno::main_view::keys
