/*
 * Turns senders and times into the short texts and colours of a list row; a time that cannot be
 * shown is logged and gives empty text, so the row can still be drawn.
 */
#include "src/main_view/list/row_texts.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "platform/src/time.hpp"
#include "platform/src/utf8.hpp"
#include "src/text/labels.hpp"

namespace zarno::main_view::stream {
namespace {

// The order is part of the result: moving, adding or removing a name changes the colours senders
// get.
constexpr std::array<std::string_view, 5> kFaceColors{"coral", "green", "blue", "amber", "sky"};

}  // namespace

std::string_view face_color(std::optional<std::string_view> name) {
  std::uint64_t hash = 0;
  // Lower-casing first makes "A" and "a" agree: byte 97 modulo 5 is 2, so both are "blue".
  // Overflow wraps, as the hash is unsigned.
  for (unsigned char byte : platform::text::to_lower(name.value_or(""))) hash = hash * 31 + byte;
  return kFaceColors[hash % kFaceColors.size()];
}

DateTexts dates(const time::Zone& zone, std::optional<std::int64_t> date, time::Clock clock,
                ShortDate format) {
  if (!date) return {};
  auto short_text = format(zone, *date, clock);
  auto full = time::when_full(zone, *date, clock);
  if (!short_text || !full) {
    const auto& error = short_text ? full.error() : short_text.error();
    log::error("date", error.full(), {{"date", *date}});
    return {};
  }
  return {*std::move(short_text), *std::move(full)};
}

std::string until(const time::Zone& zone, std::optional<std::string_view> rfc3339,
                  time::Clock clock) {
  if (!rfc3339) return {};
  auto shown = platform::time::parse_rfc3339(*rfc3339)
                   .and_then([](const platform::time::CivilTime& time) {
                     return platform::time::unix_ms(time);
                   })
                   .and_then([&](std::int64_t ms) {
                     // Division truncates toward zero, so a negative remainder takes one more
                     // second off: -1500 ms gives -1 - 1 = -2.
                     return time::when_long(zone, ms / 1000 - (ms % 1000 < 0 ? 1 : 0), clock);
                   });
  if (!shown) {
    log::error("until", shown.error().full(), {{"date", *rfc3339}});
    return {};
  }
  return std::format("until {}", *shown);
}

std::vector<Face> screener_faces(const std::vector<model::ViewMessage>& rows) {
  std::vector<Face> faces;
  for (const auto& row : rows) {
    if (faces.size() == 3) break;
    const auto& key = row.from ? row.from : row.from_name;
    // The name stands in only for an absent address; a present but empty one skips the row.
    if (!key || key->empty() || std::ranges::contains(faces, *key, &Face::key)) continue;
    auto initials = text::initials(row.from_name.value_or(*key));
    // Cut by the byte length of the first character, so a multi-byte letter stays whole.
    initials.resize(platform::utf8::decode(initials).length);
    faces.push_back(
        {.key = *key, .initials = std::move(initials), .color = std::string(face_color(*key))});
  }
  return faces;
}

}  // namespace zarno::main_view::stream
