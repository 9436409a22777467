#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno {

// The real program on an X server of its own, signed in to a demo service of its own, with a
// home folder (data, configuration, cache and TMPDIR) that goes with this value. Tests drive it
// with real keys through xdotool and read what the keys did back from the service. Everything
// started here is killed when the value goes (the service is stopped first), and what a sanitized
// program among them reported fails the test then. Not for use from more than one thread.
class Desktop {
 public:
  struct Options {
    std::string screen = "1600x1000";
    std::optional<unsigned> scale;  // seeds the service with this many generated messages
    bool hosted = false;            // the service's hosted mode; see person_token()
    bool signed_in = true;          // writes the device's sign-in before the first launch
    bool display = true;            // runs an X server; without one, only programs without windows
    bool window_manager = false;    // runs openbox on the display, up before any window opens
    bool session_bus = false;       // runs a private D-Bus session bus for the program
    std::vector<std::pair<std::string, std::string>> environment;  // more for the program
    std::vector<std::string> service_arguments;  // more for the service's command line
  };

  Desktop();
  explicit Desktop(Options options);
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop();

  const std::filesystem::path& home() const { return home_.path(); }
  // The program's own data folder (XDG_DATA_HOME/com.bostrel.zarno) and configuration folder.
  std::filesystem::path data() const;
  std::filesystem::path config() const;
  const std::string& service_url() const { return url_; }
  std::uint16_t service_port() const { return port_; }
  // The access token the program and request() go with: the service's own unless sign_in() gave
  // another.
  const std::string& token() const { return access_; }
  // The display, as DISPLAY takes it, and the session bus address when there is one.
  const std::string& display() const { return display_; }
  const std::string& bus() const { return bus_; }

  // Starts the service (again on the same port after a stop); false when it gave no address.
  bool start_service();
  // Stops the service with the signal and waits for it.
  void stop_service(int signal = SIGTERM);
  // Sends the signal to the service without waiting: safe from any thread while it runs.
  void signal_service(int signal) const;
  // What the service wrote to its log.
  std::string service_log() const;
  // From now on the program reaches the service at `url` (a proxy's, say): its sign-in and its
  // environment name it. The test's own requests still go straight to the service.
  void route_program(std::string url);
  // In hosted mode, the access token that the service printed for the person; empty if none.
  std::string person_token(std::string_view email) const;
  // Signs the device in with the access token instead (a person's, in hosted mode, where the
  // service's own is refused): the next launch and the requests here go with it.
  void sign_in(std::string access);
  // Stores the device's sign-in as one with the refresh token, from the sign-in provider `issuer`
  // (a proxy's, say), whose access token expires a minute and `due` from now: the program asks
  // the provider to renew it `due` from now.
  void sign_in_expiring(std::string issuer, std::string refresh, std::chrono::seconds due);
  // Keeps the colour scheme ("light", "dark" or "system") for the program's next launch.
  void use_scheme(std::string_view scheme);
  // Names the workspace that the requests here go to, as a hosted service asks.
  void use_workspace(std::string id) { workspace_ = std::move(id); }

  // Starts the program with the arguments and waits up to a minute for its window, then for it
  // to settle; false when no window titled "Zarno" appeared.
  bool launch(std::vector<std::string> arguments = {});
  // Waits until the window's picture has stayed the same, and the program with the processes that
  // draw its pages has used under a tenth of a core, for `quiet`: what it was busy drawing is on
  // screen. False when `limit` passed
  // first (a window that keeps moving, or none). An empty title watches the whole screen.
  bool settle(std::string_view title = "^Zarno$",
              std::chrono::milliseconds quiet = std::chrono::milliseconds(1500),
              std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits for a window whose title matches the regular expression `title` (letter case counts);
  // its X id, or empty.
  std::string window(std::string_view title = "^Zarno$",
                     std::chrono::seconds limit = std::chrono::seconds(30));
  bool running();
  // Whether the program's own process has a file mapped whose path holds `name`.
  bool maps(std::string_view name);
  // Ends the program: a second launch hands it com.zarno:/quit and must leave with status 0; the
  // program's exit status, or -1 when it did not end within 30 seconds (it is then killed).
  int quit();
  // Sends the signal and waits for the program; its wait status.
  int kill(int signal);
  // Sends the signal to the program and goes on (SIGSTOP and SIGCONT hold it still and let it go).
  void signal(int signal);
  // Sends the signal to the window manager and goes on: SIGSTOP keeps it from mapping a window or
  // giving one the keyboard, as a loaded desktop may for a while, until SIGCONT.
  void signal_window_manager(int signal);
  // Sends the signal to the processes the program's web pages draw in, and goes on; how many
  // there are (0 sends nothing, and counts them).
  std::size_t signal_pages(int signal);
  // What the program has written to standard error, over all its launches.
  std::string errors() const;
  // For a failure message: whether the program still runs or how it ended (its wait status),
  // then errors().
  std::string program_report();

  // Presses the keys, as xdotool names them ("j", "ctrl+k", "Return"), one after another, `delay`
  // apart.
  void keys(std::string_view keys, std::chrono::milliseconds delay = std::chrono::milliseconds(60));
  // Clicks the first mouse button at a point of the window, in its own pixels.
  void click(int x, int y, std::string_view title = "^Zarno$");
  // Types the text into the focused window.
  void type(std::string_view text);
  // Saves the window's picture as a PNG file; false when it could not.
  bool screenshot(const std::filesystem::path& file, std::string_view title = "^Zarno$");
  // Saves the whole screen's picture, with the menus and popovers that float over the windows.
  bool screenshot_screen(const std::filesystem::path& file);
  // The window's picture as raw RGB bytes, for telling whether what it draws has changed; empty
  // when there is no such window.
  std::string pixels(std::string_view title = "^Zarno$");
  // Gives the window the keyboard focus; false when there is no such window.
  bool focus(std::string_view title = "^Zarno$");
  // Resizes the window.
  void resize(int width, int height, std::string_view title = "^Zarno$");
  // The window's width and height as the X server has them; nothing when there is no window.
  std::optional<std::pair<int, int>> size(std::string_view title = "^Zarno$");
  // Where the window stands on the screen as the X server has it; nothing when there is none.
  std::optional<std::pair<int, int>> place(std::string_view title = "^Zarno$");

  // A request to the service with the device's token and the header lines ("Name: value"); the
  // answer's status and body, status 0 when none came.
  struct Answer {
    int status = 0;
    std::string body;
    json::Value json() const;
  };
  Answer request(std::string_view method, std::string_view path, std::string_view body = {},
                 std::string_view token = {}, const std::vector<std::string>& headers = {});
  json::Value get(std::string_view path) { return request("GET", path).json(); }

  // Polls `done` every 100 ms until it holds; false when `limit` passed first.
  static bool wait_for(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));

  // The program's environment: its display, home folder, service and session bus.
  std::vector<std::pair<std::string, std::string>> environment() const;

  // Runs a command on the display with the program's environment; its exit status, and what it
  // printed in `output` when asked.
  int run(const std::vector<std::string>& command, std::string* output = nullptr);

 private:
  struct Process;
  void start_display();
  void start_bus();
  // Writes the sign-in of the device; without a refresh token it never expires.
  void write_session(std::string_view issuer = {}, std::string_view refresh = {},
                     std::int64_t expires = 0);
  const std::string& program_url() const { return program_url_.empty() ? url_ : program_url_; }

  Options options_;
  platform::TempDir home_;
  std::string token_;
  std::string access_;
  std::string workspace_;
  std::string url_;
  std::string program_url_;
  std::uint16_t port_ = 0;
  int service_starts_ = 0;
  std::string display_;
  std::string bus_;
  std::unique_ptr<Process> xvfb_;
  std::unique_ptr<Process> window_manager_;
  std::unique_ptr<Process> bus_daemon_;
  std::unique_ptr<Process> service_;
  std::unique_ptr<Process> program_;
};

// The main window's picture as the screen shows it now, three bytes a pixel; none while its size
// or its pixels cannot be read.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;

  // Whether the pixel at (x, y) is of the accent's blue.
  bool accent(int x, int y) const;
};
std::optional<Picture> screen_picture(Desktop& desktop);

// Walks the rows of a picture `width` by `height`, top first, for the runs of neighbouring pixels
// that `inside` holds for (x, y), left to right; hands each to `run` (its first x, the x past its
// last, its y) until `run` says it was the one looked for. Whether one was.
bool find_run(int width, int height, const std::function<bool(int, int)>& inside,
              const std::function<bool(int, int, int)>& run);

}  // namespace zarno
