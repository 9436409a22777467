/*
 * Runs an Xvfb server and acts as a client of it: keys go in through XTest, and drawing comes back
 * as damage reports on the root window. The timed methods share one queue of reports, so each
 * first takes what is waiting there, lest older drawing pass for an answer. Every taken report
 * must also be subtracted on the server before another can come, which `drained` does for all of
 * them.
 */
#include "tools/bench/src/screen.hpp"

#include <format>
#include <ranges>
#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zarno::bench {

namespace {

using std::chrono::steady_clock;

// The key codes of a key's name, the modifiers held first: "Control_L+a" is two.
std::vector<unsigned> key_codes(::Display* display, std::string_view key) {
  std::vector<unsigned> codes;
  // A name gives the key but not the Shift it may need, so a capital is written "Shift_L+a".
  for (const auto name : std::views::split(key, '+')) {
    const std::string text(name.begin(), name.end());
    codes.push_back(XKeysymToKeycode(display, XStringToKeysym(text.c_str())));
  }
  return codes;
}

// Releases go in reverse, so that a modifier is held for as long as the key it modifies: Control
// down, a down, a up, Control up.
void send_keys(::Display* display, const std::vector<unsigned>& codes, bool down) {
  if (down) {
    for (const auto code : codes) XTestFakeKeyEvent(display, code, True, 0);
  } else {
    for (const auto code : std::views::reverse(codes)) XTestFakeKeyEvent(display, code, False, 0);
  }
}

}  // namespace

struct Screen::Connection {
  ::Display* display = nullptr;
  int width = 0;
  int height = 0;
  // The damage of the root window, which counts what is drawn into every window on it.
  int damage_event = 0;
  Damage damage = 0;

  // The display is still null when `start` fails to open it.
  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }

  // Takes every damage report that has come, and gives whether there was one.
  bool drained() {
    bool drawn = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) drawn = true;
    }
    // The damage is reported when it goes from empty to non-empty, so without emptying it here no
    // later drawing would be reported.
    if (drawn) XDamageSubtract(display, damage, None, None);
    return drawn;
  }

  // Waits until a damage report comes or `until` has passed; gives whether one came.
  bool drawn_by(steady_clock::time_point until) {
    while (true) {
      // Looked at before each wait, because Xlib may already have read a report into its own
      // queue, where poll on the socket would not see it.
      if (drained()) return true;
      // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would be 0 and end the wait
      // before `until`.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd descriptor{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      poll(&descriptor, 1, static_cast<int>(left.count()));
    }
  }
};

Result<Screen> Screen::start(int width, int height, const std::filesystem::path& log) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail("could not make a pipe for the X server");
  // The server writes its display number to the pipe's end, which it holds as 3.
  auto server = start_child({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                             std::format("{}x{}x24", width, height)},
                            {}, log, ends[1]);
  // With our copy of the writing end open, the read below would wait forever on a server that quit
  // without giving a number.
  close(ends[1]);
  if (!server) {
    close(ends[0]);
    return fail(server.error());
  }
  std::string number;
  for (char c = 0; read(ends[0], &c, 1) == 1 && c != '\n';) number += c;
  close(ends[0]);
  if (number.empty()) return fail("the X server gave no display");
  const auto display = ":" + number;
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display.c_str());
  if (connection->display == nullptr) return fail("could not open the X server's display");
  connection->width = width;
  connection->height = height;
  int damage_error = 0;
  if (!XDamageQueryExtension(connection->display, &connection->damage_event, &damage_error)) {
    return fail("the X server has no damage extension");
  }
  connection->damage = XDamageCreate(connection->display, DefaultRootWindow(connection->display),
                                     XDamageReportNonEmpty);
  // Once this returns the server watches for damage, so drawing from here on is reported.
  XSync(connection->display, False);
  return Screen(std::move(*server), display, std::move(connection));
}

Screen::Screen(Child server, std::string display, std::unique_ptr<Connection> connection)
    : server_(std::move(server)),
      display_(std::move(display)),
      connection_(std::move(connection)) {}
Screen::Screen(Screen&&) noexcept = default;
// Members go in reverse order, so the connection closes while the server still runs; Xlib ends the
// whole process when it finds its server gone.
Screen::~Screen() = default;

// Gives 0 when the image could not be had. The digest is a std::hash, so compare it within one run
// and do not store it.
std::uint64_t Screen::picture() {
  auto* display = connection_->display;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0,
                            static_cast<unsigned>(connection_->width),
                            static_cast<unsigned>(connection_->height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const std::string_view pixels(image->data,
                                static_cast<std::size_t>(image->bytes_per_line) * image->height);
  const auto digest = std::hash<std::string_view>{}(pixels);
  XDestroyImage(image);
  return digest;
}

void Screen::press(const std::string& key) {
  auto* display = connection_->display;
  const auto codes = key_codes(display, key);
  send_keys(display, codes, true);
  // False keeps the queued events: True would throw away damage reports that a later wait needs.
  XSync(display, False);
  send_keys(display, codes, false);
  XSync(display, False);
}

std::optional<double> Screen::press_until_drawn(const std::string& key,
                                                std::chrono::milliseconds limit) {
  auto& connection = *connection_;
  // Brings in the reports of earlier drawing, which the next line takes, so that the damage is
  // empty before the press.
  XSync(connection.display, False);
  connection.drained();
  const auto codes = key_codes(connection.display, key);
  send_keys(connection.display, codes, true);
  XSync(connection.display, False);
  // The server has taken the press: what it reports from here on was drawn after it.
  const auto start = steady_clock::now();
  // Drops what was drawn between the first drain and the server's taking the press.
  connection.drained();
  send_keys(connection.display, codes, false);
  // Sends the release without waiting for an answer, as the clock is already running.
  XFlush(connection.display);
  if (!connection.drawn_by(start + limit)) return std::nullopt;
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

std::optional<steady_clock::time_point> Screen::quiet(std::chrono::milliseconds span,
                                                      std::chrono::milliseconds limit) {
  auto& connection = *connection_;
  auto last = steady_clock::now();
  const auto until = last + limit;
  if (connection.drained()) last = steady_clock::now();
  while (true) {
    const auto end = steady_clock::now() + span;
    // Gives up as soon as a whole `span` no longer fits: with a span of 1 s and a limit of 10 s, a
    // drawing at 9.2 s ends the wait at once.
    if (end > until) return std::nullopt;
    if (!connection.drawn_by(end)) return last;
    last = steady_clock::now();
  }
}

}  // namespace zarno::bench
