#include "ravu/native/linux/tests/support/display.hpp"

#include <array>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <adwaita.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ravu/native/linux/gtk/object.hpp"

extern char** environ;

namespace ravu::native::testing {
namespace {

// One child process, ended with the process that started it.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  // Starts the program with the arguments; `write_fd` is left open in the child as descriptor
  // `child_fd`.
  void start(std::vector<std::string> arguments, int write_fd, int child_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_fd, child_fd);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, null, STDERR_FILENO);
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(null);
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // A display server that is slow to leave under load must not hold the test's exit for ever:
    // it gets two seconds, then is killed.
    for (int waited = 0; waited < 200; ++waited) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      ::usleep(10'000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// Reads what the child writes to the pipe up to the first line feed.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string start_reporting(Child& child, std::vector<std::string> arguments, int child_fd) {
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  child.start(std::move(arguments), pipe[1], child_fd);
  ::close(pipe[1]);
  auto line = read_line(pipe[0]);
  ::close(pipe[0]);
  return line;
}

struct Desktop {
  Child x_server, bus;
  std::string bus_address;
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
        d.x_server, {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"},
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

double mean_luminance(GtkWidget* widget) {
  auto paintable = gtk::Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  auto* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
  std::unique_ptr<GskRenderNode, UnrefNode> node(gtk_snapshot_free_to_node(snapshot));
  if (!node) return -1;
  auto* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
  auto texture =
      gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), nullptr));
  int w = gdk_texture_get_width(texture.get()), h = gdk_texture_get_height(texture.get());
  std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
  gdk_texture_download(texture.get(), pixels.data(), static_cast<gsize>(w) * 4);
  double sum = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // Cairo's ARGB32 in memory order on little-endian machines: blue, green, red, alpha.
    sum += 0.0722 * pixels[i] + 0.7152 * pixels[i + 1] + 0.2126 * pixels[i + 2];
  }
  return sum / (255.0 * (static_cast<double>(pixels.size()) / 4));
}

bool save_screenshot(const std::string& path) {
  std::string command = "import -window root " + path + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace ravu::native::testing
