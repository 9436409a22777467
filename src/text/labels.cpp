/*
 * Makes two short labels, the initials of a name and a grouped count of requests, each from its
 * argument alone.
 */
#include "src/text/labels.hpp"

#include <format>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "src/text/words.hpp"

namespace zarno::text {

std::string initials(std::string_view name) {
  std::string letters;
  const auto all = words(name, "@._-");
  for (std::size_t i = 0; i < std::min<std::size_t>(all.size(), 2); ++i) {
    // The first character may take several bytes, so its decoded length decides the cut.
    const auto first = platform::utf8::decode(all[i]);
    letters += platform::text::to_upper(all[i].substr(0, first.length));
  }
  return letters.empty() ? "?" : letters;
}

std::string requests_words(std::uint64_t count) {
  const auto digits = std::format("{}", count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234 has three left at index 1.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return std::format("{} {}", grouped, count == 1 ? "request" : "requests");
}

}  // namespace zarno::text
