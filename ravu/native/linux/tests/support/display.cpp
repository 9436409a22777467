#include "ravu/native/linux/tests/support/display.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <adwaita.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/tests/support/child.hpp"
#include "ravu/native/linux/gtk/object.hpp"

namespace ravu::native::testing {
namespace {

// Reads what the child writes to the pipe up to the first line feed.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Starts the server, which reports on its descriptor `child_fd`, and gives its first line.
std::string start_reporting(std::optional<platform::Child>& child,
                            const std::vector<std::string>& arguments, int child_fd) {
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  auto started = platform::Child::start(
      arguments,
      {.streams = {{.child = child_fd, .ours = pipe[1]}, {.child = 2, .file = "/dev/null"}}});
  ::close(pipe[1]);
  if (!started) {
    ::close(pipe[0]);
    throw std::runtime_error(started.error().full());
  }
  child = std::move(*started);
  auto line = read_line(pipe[0]);
  ::close(pipe[0]);
  return line;
}

// The servers, which end with the process.
struct Desktop {
  std::optional<platform::Child> x_server, bus;
  std::string bus_address;

  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  // A server that is slow to leave under load must not hold the test's exit for ever: it gets two
  // seconds, then is killed.
  ~Desktop() {
    for (auto* child : {&bus, &x_server}) {
      if (!*child) continue;
      (*child)->signal(SIGTERM);
      (*child)->wait(std::chrono::seconds(2));
    }
  }
};

Desktop& desktop() {
  static Desktop desktop;
  return desktop;
}

struct UnrefNode {
  void operator()(GskRenderNode* node) const noexcept { gsk_render_node_unref(node); }
};

std::mutex& log_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].value != nullptr) {
      message = fields[i].length < 0 ? static_cast<const char*>(fields[i].value)
                                     : std::string(static_cast<const char*>(fields[i].value),
                                                   static_cast<std::size_t>(fields[i].length));
    }
  }
  // Also on standard error, which the test's report shows when it fails: the toolkit says so
  // there when it cannot open the display or loses it, and then ends the process.
  if ((level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) == 0)
    std::fprintf(stderr, "%s\n", message.c_str());
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0) {
    ADD_FAILURE() << "GLib critical: " << message;
  } else if (message.contains("Theme parser error")) {
    ADD_FAILURE() << "style sheet parse error: " << message;
  }
  std::lock_guard lock(log_mutex());
  log_lines().push_back(message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void ensure_display() {
  static std::once_flag started;
  std::call_once(started, [] {
    auto& d = desktop();
    // As wide as the widest window the looks are drawn in.
    auto display = start_reporting(
        d.x_server,
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"},
        3);
    if (display.empty()) throw std::runtime_error("the X server did not start");
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    d.bus_address = start_reporting(
        d.bus, {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, 3);
    if (d.bus_address.empty()) throw std::runtime_error("the session bus did not start");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", d.bus_address.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // A virtual screen has no graphics hardware: GTK draws with the CPU.
    ::setenv("GDK_DISABLE", "gl,vulkan", 1);
    ::setenv("GSK_RENDERER", "cairo", 1);
    ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    g_log_set_writer_func(write_log, nullptr, nullptr);
    adw_init();
  });
}

const std::string& session_bus_address() { return desktop().bus_address; }

void clear_log() {
  std::lock_guard lock(log_mutex());
  log_lines().clear();
}

bool logged_contains(const std::string& text) {
  std::lock_guard lock(log_mutex());
  for (const auto& line : log_lines()) {
    if (line.contains(text)) return true;
  }
  return false;
}

namespace {

// The widget as GTK draws it now, as bytes in memory order blue, green, red, alpha (Cairo's
// ARGB32 on little-endian machines), with the picture's width; within `bounds`, or the whole
// drawing when there are none. Empty when nothing is drawn.
std::vector<guchar> drawn_bytes(GtkWidget* widget, const graphene_rect_t* bounds, int& width) {
  auto paintable = gtk::Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  auto* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, gtk_widget_get_width(widget),
                         gtk_widget_get_height(widget));
  std::unique_ptr<GskRenderNode, UnrefNode> node(gtk_snapshot_free_to_node(snapshot));
  width = 0;
  if (!node) return {};
  auto* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), bounds));
  width = gdk_texture_get_width(texture.get());
  std::vector<guchar> pixels(static_cast<std::size_t>(width) *
                             gdk_texture_get_height(texture.get()) * 4);
  gdk_texture_download(texture.get(), pixels.data(), static_cast<gsize>(width) * 4);
  return pixels;
}

}  // namespace

double mean_luminance(GtkWidget* widget) {
  int width = 0;
  auto pixels = drawn_bytes(widget, nullptr, width);
  if (pixels.empty()) return -1;
  double sum = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    sum += 0.0722 * pixels[i] + 0.7152 * pixels[i + 1] + 0.2126 * pixels[i + 2];
  }
  return sum / (255.0 * (static_cast<double>(pixels.size()) / 4));
}

Pixels drawn_pixels(GtkWidget* widget) {
  auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                                   static_cast<float>(gtk_widget_get_height(widget)));
  Pixels out;
  auto bytes = drawn_bytes(widget, &bounds, out.width);
  out.luminance.reserve(bytes.size() / 4);
  // Memory order blue, green, red, alpha.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    out.luminance.push_back(relative_luminance(
        GdkRGBA{bytes[i + 2] / 255.0f, bytes[i + 1] / 255.0f, bytes[i] / 255.0f, 1}));
  }
  return out;
}

double Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width) return -1;
  auto index = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
  return index < luminance.size() ? luminance[index] : -1;
}

double Pixels::fill(const graphene_rect_t& area) const {
  std::map<int, int> counts;
  for (int y = static_cast<int>(area.origin.y); y < area.origin.y + area.size.height; ++y) {
    for (int x = static_cast<int>(area.origin.x); x < area.origin.x + area.size.width; ++x) {
      if (double value = at(x, y); value >= 0) ++counts[static_cast<int>(value * 1000)];
    }
  }
  auto most = std::ranges::max_element(counts, {}, [](const auto& row) { return row.second; });
  return most == counts.end() ? -1 : most->first / 1000.0;
}

double relative_luminance(const GdkRGBA& color) {
  auto linear = [](double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrast_ratio(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool save_screenshot(const std::string& path) {
  auto ran = platform::run_collecting({"import", "-window", "root", path}, {}, {2});
  return ran && ran->status == 0;
}

}  // namespace ravu::native::testing
