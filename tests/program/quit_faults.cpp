#include "tests/program/quit_faults.hpp"

#include <array>
#include <ranges>

namespace zarno {

std::vector<std::string> quit_faults(std::string_view errors) {
  // The host's failures are its warnings and errors; its "clean shutdown" is information.
  constexpr std::array<std::string_view, 6> kMarks{
      "WARN  ravu: ",    "ERROR ravu: ", "ravu.window-state: ",
      "minimize main: ", "-CRITICAL **", "native_crash"};
  // An answer that comes back after its window has closed has nobody to reach and is dropped by
  // design; a launch that hands over to the running instance and leaves does that routinely.
  constexpr std::string_view kDropped = "without a live window target";
  std::vector<std::string> faults;
  for (auto range : errors | std::views::split('\n')) {
    std::string_view line(range.begin(), range.end());
    if (line.contains(kDropped)) continue;
    if (std::ranges::any_of(kMarks, [&](auto mark) { return line.contains(mark); })) {
      faults.emplace_back(line);
    }
  }
  return faults;
}

}  // namespace zarno
