#include "tools/bench/src/screen.hpp"

#include <format>
#include <string_view>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <unistd.h>

namespace zarno::bench {

struct Screen::Connection {
  ::Display* display = nullptr;
  int width = 0;
  int height = 0;

  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

Result<Screen> Screen::start(int width, int height, const std::filesystem::path& log) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail("could not make a pipe for the X server");
  // The server writes its display number to the pipe's end, which it holds as 3.
  auto server = start_child({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                             std::format("{}x{}x24", width, height)},
                            {}, log, ends[1]);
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
  return Screen(std::move(*server), display, std::move(connection));
}

Screen::Screen(Child server, std::string display, std::unique_ptr<Connection> connection)
    : server_(std::move(server)),
      display_(std::move(display)),
      connection_(std::move(connection)) {}
Screen::Screen(Screen&&) noexcept = default;
Screen::~Screen() = default;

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
  const auto code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  XTestFakeKeyEvent(display, code, True, 0);
  XSync(display, False);
  XTestFakeKeyEvent(display, code, False, 0);
  XSync(display, False);
}

}  // namespace zarno::bench
