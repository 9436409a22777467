#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/error.hpp"
#include "tools/bench/src/processes.hpp"

// A private X server for the window rows, and what it shows.
namespace zarno::bench {

// An X server of its own (Xvfb), with no window manager, killed when this goes. For one thread.
class Screen {
 public:
  // Starts it at `width` by `height`, its log in `log`.
  static Result<Screen> start(int width, int height, const std::filesystem::path& log);
  Screen(Screen&&) noexcept;
  Screen& operator=(Screen&&) = delete;
  ~Screen();

  // The display, as DISPLAY takes it.
  const std::string& display() const { return display_; }
  // A digest of every pixel that the screen shows now: equal digests are equal pictures.
  std::uint64_t picture();
  // Presses and releases the key of that name (an X key name, as "j", or names joined by "+"
  // with the modifiers first, as "Control_L+a") on the server's keyboard, which types into the
  // window under the pointer, and returns once the server has taken the press.
  void press(const std::string& key);
  // Presses that key as `press` does and gives the milliseconds from the moment the server took
  // the press to the first drawing that reached the screen after it (as the server's damage
  // reports it), or none when nothing was drawn within `limit`. Drawing that came before the
  // press is not counted.
  std::optional<double> press_until_drawn(const std::string& key, std::chrono::milliseconds limit);
  // Waits until nothing has been drawn for `span`; gives when the last drawing it saw came (its
  // own start when there was none), or none when `limit` passed first.
  std::optional<std::chrono::steady_clock::time_point> quiet(std::chrono::milliseconds span,
                                                             std::chrono::milliseconds limit);

 private:
  struct Connection;
  Screen(Child server, std::string display, std::unique_ptr<Connection> connection);
  Child server_;
  std::string display_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace zarno::bench
