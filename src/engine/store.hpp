#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "src/engine/time_texts.hpp"

namespace zarno::time {

constexpr auto json_enumeration(Clock) {
  return json::enumeration<Clock>({{Clock::h12, "12h"}, {Clock::h24, "24h"}});
}

}  // namespace zarno::time

// The desktop's own small documents, kept outside every workspace in the directory
// "com.bostrel.zarno" under the user's configuration root: the appearance preferences
// ("prefs.json") and the main window's shown marks ("shown-marks.json"). Each is a versioned
// envelope written atomically. Every function may be called from any thread; they touch only
// their file.
namespace zarno::store {

// How the windows are coloured: following the desktop, or always light or dark.
enum class Scheme { system, light, dark };
// Whose design the windows wear: the platform's own look or the application's.
enum class Look { native, zarno };

constexpr auto json_enumeration(Scheme) {
  return json::enumeration<Scheme>(
      {{Scheme::system, "system"}, {Scheme::light, "light"}, {Scheme::dark, "dark"}});
}

constexpr auto json_enumeration(Look) {
  return json::enumeration<Look>({{Look::native, "native"}, {Look::zarno, "zarno"}});
}

// The appearance preferences, held by the application state and saved whole after each change.
struct Prefs {
  Scheme scheme = Scheme::system;
  Look look = Look::zarno;
  time::Clock clock = time::Clock::h24;
  // The share of the main window's width that the list pane takes at the split.
  double split_fraction = 0.3;

  bool operator==(const Prefs&) const = default;

  static constexpr auto fields = json::fields(
      json::field("scheme", &Prefs::scheme), json::field("look", &Prefs::look),
      json::field("clock", &Prefs::clock), json::field("split_fraction", &Prefs::split_fraction));
};

// The newest message date (Unix seconds) that the main window has shown of each view, keyed by
// the workspace's id (or "local") and the view's name: "<workspace>/<view>".
struct Marks {
  std::map<std::string, std::int64_t> views;

  bool operator==(const Marks&) const = default;

  static constexpr auto fields = json::fields(json::field("views", &Marks::views));
};

// The key of a view's mark.
std::string mark_key(std::string_view workspace, std::string_view view);

// The stored preferences. Without a "prefs.json" they are the defaults, whose clock is the one
// given (the desktop's clock format). A file that cannot be read as preferences is an error,
// with the persistence layer's text, and is left as it is.
Result<Prefs> load(time::Clock desktop_clock);

// Saves the preferences as "prefs.json".
Result<void> save(const Prefs& prefs);

// The stored marks; empty marks when the file is absent or cannot be read for any reason.
Marks load_marks();

// Saves the marks as "shown-marks.json".
Result<void> save_marks(const Marks& marks);

}  // namespace zarno::store
