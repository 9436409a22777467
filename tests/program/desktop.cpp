#include "tests/program/desktop.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <format>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ranges>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/child.hpp"
#include "tests/program/sanitizer_reports.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& file) {
  return platform::files::read(file).value_or("");
}

std::string random_token() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[24];
  random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  std::string token;
  for (const auto byte : bytes) token += std::format("{:02x}", byte);
  return token;
}

}  // namespace

// A child process with its output in files: killed with SIGKILL when it goes unless it has been
// waited for. One that cannot start fails the test and counts as ended.
struct Desktop::Process {
  std::optional<platform::Child> child;

  Process(const std::vector<std::string>& command,
          const std::vector<std::pair<std::string, std::string>>& environment,
          const std::filesystem::path& out, const std::filesystem::path& err, int pass_fd = -1) {
    platform::Child::Options options{.environment = environment, .unset = {"WAYLAND_DISPLAY"}};
    // One file for both streams is opened once: opened twice, each stream would write from the
    // file's start over the other's lines, a service's address among them.
    if (!out.empty()) options.streams.push_back({.child = 1, .file = out});
    if (!err.empty()) {
      options.streams.push_back(out == err ? platform::Child::Stream{.child = 2, .ours = 1}
                                           : platform::Child::Stream{.child = 2, .file = err});
    }
    if (pass_fd >= 0) options.streams.push_back({.child = 3, .ours = pass_fd});
    auto started = platform::Child::start(command, options);
    if (started) {
      child = std::move(*started);
    } else {
      ADD_FAILURE() << started.error().full();
    }
  }

  bool running() { return child && child->running(); }
  void signal(int number) {
    if (child) child->signal(number);
  }
  // Waits up to `limit`; the wait status, or -1 when it is still running.
  int wait(std::chrono::milliseconds limit) { return child ? child->wait(limit).value_or(-1) : -1; }
  // The processor time the process and the page processes under it have used so far, in clock
  // ticks; nothing once it has ended. The editor's page draws in processes of its own, two
  // sandboxes down, and a window waiting for them is not done drawing. A program the process
  // starts with a window of its own, a file chooser, counts for itself.
  std::optional<long long> ticks() {
    if (!running()) return std::nullopt;
    const auto processes = all_processes();
    const auto own = processes.find(child->pid());
    if (own == processes.end()) return std::nullopt;
    long long total = own->second.ticks;
    for (const auto pid : pages(processes)) total += processes.at(pid).ticks;
    return total;
  }

  // Sends the signal to the processes the program's pages draw in; how many there are.
  std::size_t signal_pages(int number) {
    if (!running()) return 0;
    const auto found = pages(all_processes());
    for (const auto pid : found) ::kill(pid, number);
    return found.size();
  }

  // What a process's stat file says of it: its command's name, its parent and the processor time
  // it has used (user and system, in clock ticks).
  struct Stat {
    std::string command;
    pid_t parent = 0;
    long long ticks = 0;
  };

  static std::map<pid_t, Stat> all_processes() {
    std::map<pid_t, Stat> processes;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
      pid_t pid = 0;
      const auto name = entry.path().filename().string();
      if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
      if (auto read = stat_of(entry.path() / "stat")) processes[pid] = std::move(*read);
    }
    return processes;
  }

  // The page processes under the program's own.
  std::vector<pid_t> pages(const std::map<pid_t, Stat>& processes) const {
    const auto under = [&](pid_t pid) {
      for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == child->pid()) return true;
        const auto found = processes.find(pid);
        if (found == processes.end()) return false;
        pid = found->second.parent;
      }
      return false;
    };
    std::vector<pid_t> out;
    for (const auto& [pid, read] : processes) {
      if (read.command.starts_with("WebKit") && under(pid)) out.push_back(pid);
    }
    return out;
  }

  static std::optional<Stat> stat_of(const std::filesystem::path& path) {
    // A process may end while it is read.
    const auto stat = read_file(path);
    // The name stands in parentheses; of the fields after them, the parent is the 2nd, utime and
    // stime the 12th and 13th.
    const auto start = stat.find('(');
    const auto end = stat.rfind(')');
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    Stat out{.command = stat.substr(start + 1, end - start - 1)};
    std::istringstream fields(stat.substr(end + 2));
    std::string skipped;
    fields >> skipped >> out.parent;
    for (int i = 0; i < 9; ++i) fields >> skipped;
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    out.ticks = user + system;
    return out;
  }
};

Desktop::Desktop() : Desktop(Options{}) {}

Desktop::Desktop(Options options)
    : options_(std::move(options)), token_(random_token()), access_(token_) {
  std::filesystem::create_directories(home() / "service");
  std::filesystem::create_directories(data());
  std::filesystem::create_directories(config());
  // A steady caret, so that a window with a focused field can be seen to have settled.
  std::filesystem::create_directories(home() / "config" / "gtk-4.0");
  std::ofstream(home() / "config" / "gtk-4.0" / "settings.ini")
      << "[Settings]\ngtk-cursor-blink=false\n";
  std::filesystem::permissions(home(), std::filesystem::perms::owner_all);
  if (options_.display) start_display();
  if (options_.session_bus) start_bus();
  if (!start_service()) ADD_FAILURE() << "the demo service did not start:\n" << service_log();
  if (options_.signed_in) write_session();
}

Desktop::~Desktop() {
  program_.reset();
  // Stopped rather than killed, so that a sanitized service checks for leaks as it leaves.
  stop_service();
  bus_daemon_.reset();
  window_manager_.reset();
  // Stopped, not killed, so that it takes away its socket and lock files.
  if (xvfb_) {
    xvfb_->signal(SIGTERM);
    xvfb_->wait(5s);
    xvfb_.reset();
  }
  for (const auto& report : sanitizer_reports(home() / "sanitizer")) {
    ADD_FAILURE() << "a program of this test reported " << report;
  }
}

std::filesystem::path Desktop::data() const { return home() / "data" / "com.bostrel.zarno"; }
std::filesystem::path Desktop::config() const { return home() / "config" / "com.bostrel.zarno"; }

void Desktop::start_display() {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  xvfb_ = std::make_unique<Process>(
      // -noreset: without it the server starts over each time its last client leaves, as the
      // program does between two launches, while the next launch may be connecting.
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
                               "0", options_.screen + "x24"},
      std::vector<std::pair<std::string, std::string>>{}, std::filesystem::path{},
      home() / "xvfb.log", pipe_ends[1]);
  close(pipe_ends[1]);
  std::string number;
  char c = 0;
  for (;;) {
    const auto got = read(pipe_ends[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\n') break;
    number += c;
  }
  close(pipe_ends[0]);
  ASSERT_FALSE(number.empty()) << "the X server did not start:\n" << read_file(home() / "xvfb.log");
  display_ = ":" + number;
  if (options_.window_manager) {
    window_manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox"}, environment(),
                                                std::filesystem::path{}, home() / "openbox.log");
    // A window manager that takes the screen late takes over the windows already there, and the
    // keyboard that a test gave one of them goes: nothing opens on the display before it is up,
    // which the window it keeps for itself tells.
    const bool up = wait_for(
        [&] {
          return !window_manager_->running() ||
                 run({"xdotool", "search", "--classname", "openbox"}) == 0;
        },
        30s);
    ASSERT_TRUE(up && window_manager_->running()) << "the window manager did not start:\n"
                                                  << read_file(home() / "openbox.log");
  }
}

void Desktop::start_bus() {
  const auto address_file = home() / "bus-address";
  // The services the bus starts (the accessibility bus among them) keep their sockets in this
  // home, so that desktops side by side never meet on one.
  const auto runtime = home() / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  bus_daemon_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
      std::vector<std::pair<std::string, std::string>>{
          {"HOME", home().string()}, {"XDG_RUNTIME_DIR", runtime.string()}, {"DISPLAY", display_}},
      address_file, home() / "bus.log");
  wait_for([&] { return read_file(address_file).contains('\n'); }, 10s);
  bus_ = read_file(address_file);
  while (!bus_.empty() && bus_.back() == '\n') bus_.pop_back();
  ASSERT_FALSE(bus_.empty()) << read_file(home() / "bus.log");
}

bool Desktop::start_service() {
  std::vector<std::string> command{
      ZARNO_DEMO_SERVICE, "--port", std::to_string(port_), "--data", (home() / "service").string(),
      "--token",          token_};
  if (options_.scale) command.insert(command.end(), {"--scale", std::to_string(*options_.scale)});
  if (options_.hosted) command.push_back("--hosted");
  command.insert(command.end(), options_.service_arguments.begin(),
                 options_.service_arguments.end());
  // Each start has a log of its own, so that a restart keeps the earlier one.
  const auto log = home() / std::format("service-{}.log", service_starts_++);
  service_ =
      std::make_unique<Process>(command, sanitizer_environment(home() / "sanitizer"), log, log);
  static const std::regex address(R"(http://127\.0\.0\.1:([0-9]+))");
  std::smatch match;
  std::string text;
  wait_for(
      [&] {
        text = read_file(log);
        return std::regex_search(text, match, address) || !service_->running();
      },
      5min);
  if (!std::regex_search(text, match, address)) return false;
  url_ = match[0];
  port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
  return true;
}

void Desktop::stop_service(int signal) {
  if (!service_) return;
  service_->signal(signal);
  service_->wait(30s);
  service_.reset();
}

void Desktop::signal_service(int signal) const {
  if (service_) service_->signal(signal);
}

void Desktop::route_program(std::string url) {
  program_url_ = std::move(url);
  if (options_.signed_in) write_session();
}

std::string Desktop::service_log() const {
  std::string text;
  for (int start = 0; start < service_starts_; ++start) {
    text += read_file(home() / std::format("service-{}.log", start));
  }
  return text;
}

std::string Desktop::person_token(std::string_view email) const {
  const auto log = service_log();
  const auto start = log.find(std::string(email) + ": ");
  if (start == std::string::npos) return {};
  const auto from = start + email.size() + 2;
  return log.substr(from, log.find('\n', from) - from);
}

void Desktop::sign_in(std::string access) {
  access_ = std::move(access);
  write_session();
}

void Desktop::sign_in_expiring(std::string issuer, std::string refresh, std::chrono::seconds due) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto expires = std::chrono::duration_cast<std::chrono::milliseconds>(now + 1min + due);
  write_session(issuer, refresh, expires.count());
}

void Desktop::write_session(std::string_view issuer, std::string_view refresh,
                            std::int64_t expires) {
  const auto renewal = refresh.empty()
                           ? std::string(R"("refresh":null,"expires":4102444800000)")
                           : std::format(R"("refresh":"{}","expires":{})", refresh, expires);
  std::ofstream(data() / "session.json")
      << std::format(R"({{"url":"{}","issuer":"{}","clientId":"zarno-desktop","access":"{}",{}}})",
                     program_url(), issuer.empty() ? program_url() : issuer, access_, renewal);
  std::filesystem::permissions(data() / "session.json", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
}

std::vector<std::pair<std::string, std::string>> Desktop::environment() const {
  std::vector<std::pair<std::string, std::string>> environment{
      {"DISPLAY", display_},
      {"HOME", home().string()},
      {"XDG_DATA_HOME", (home() / "data").string()},
      {"XDG_CONFIG_HOME", (home() / "config").string()},
      {"XDG_CACHE_HOME", (home() / "cache").string()},
      {"XDG_STATE_HOME", (home() / "state").string()},
      {"TMPDIR", home().string()},
      {"ZARNO_SERVICE_URL", program_url()},
      {"ZARNO_SIGN_IN_URL", program_url()},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
  };
  // Without a bus of its own the program gets none, so that it never reaches the user's session.
  environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_.empty() ? "disabled:" : bus_);
  const auto checkers = sanitizer_environment(home() / "sanitizer");
  environment.insert(environment.end(), checkers.begin(), checkers.end());
  environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
  return environment;
}

bool Desktop::launch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), ZARNO_PROGRAM);
  // Each launch writes its own file; errors() joins them in order.
  int launches = 0;
  while (std::filesystem::exists(home() / std::format("errors-{}", launches))) ++launches;
  program_ = std::make_unique<Process>(arguments, environment(), home() / "program.out",
                                       home() / std::format("errors-{}", launches));
  if (window().empty()) {
    // What the X server said, for a launch that could not open its display.
    std::ofstream(home() / std::format("errors-{}", launches), std::ios::app)
        << "\n[the X server " << (xvfb_ && xvfb_->running() ? "runs" : "has ended") << "]\n"
        << read_file(home() / "xvfb.log");
    return false;
  }
  std::this_thread::sleep_for(1s);
  settle();
  return true;
}

bool Desktop::settle(std::string_view title, std::chrono::milliseconds quiet,
                     std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const long long hertz = sysconf(_SC_CLK_TCK);
  auto picture = pixels(title);
  auto ticks = program_ ? program_->ticks() : std::nullopt;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(250ms);
    auto now_picture = pixels(title);
    const auto now_ticks = program_ ? program_->ticks() : std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    // Busy: more than a tenth of a core since the quiet span began.
    const auto span = std::chrono::duration<double>(now - since).count();
    const bool busy = ticks && now_ticks && (*now_ticks - *ticks) > hertz * span / 10 + 1;
    if (now_picture != picture || busy || now_picture.empty()) {
      picture = std::move(now_picture);
      ticks = now_ticks;
      since = now;
    } else if (now - since >= quiet) {
      return true;
    }
  }
  return false;
}

std::string Desktop::window(std::string_view title, std::chrono::seconds limit) {
  // xdotool matches names without regard to case; the title is matched again here with it.
  const std::regex wanted{std::string(title)};
  std::string id;
  wait_for(
      [&] {
        std::string output;
        if (run({"xdotool", "search", "--onlyvisible", "--name", std::string(title)}, &output) ==
            0) {
          for (auto line : output | std::views::split('\n')) {
            std::string candidate(line.begin(), line.end()), name;
            if (candidate.empty() || run({"xdotool", "getwindowname", candidate}, &name) != 0) {
              continue;
            }
            while (!name.empty() && name.back() == '\n') name.pop_back();
            if (std::regex_search(name, wanted)) {
              id = candidate;
              break;
            }
          }
        }
        return !id.empty() || (program_ && !program_->running());
      },
      limit);
  return id;
}

bool Desktop::running() { return program_ && program_->running(); }

bool Desktop::maps(std::string_view name) {
  return running() && read_file(std::format("/proc/{}/maps", program_->child->pid())).find(name) !=
                          std::string::npos;
}

int Desktop::quit() {
  if (!program_) return -1;
  int launches = 0;
  while (std::filesystem::exists(home() / std::format("errors-{}", launches))) ++launches;
  Process second({ZARNO_PROGRAM, "com.zarno:/quit"}, environment(), home() / "program.out",
                 home() / std::format("errors-{}", launches));
  // The launch that asks hands its address over and leaves by itself, cleanly.
  if (const int handed = second.wait(30s); handed != 0) {
    ADD_FAILURE() << "the launch that asked to quit ended with wait status " << handed;
  }
  const int status = program_->wait(30s);
  if (status == -1) {
    ADD_FAILURE() << "the program did not quit within 30 seconds";
    program_->signal(SIGKILL);
    program_->wait(10s);
  }
  return status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

int Desktop::kill(int signal) {
  if (!program_) return -1;
  program_->signal(signal);
  return program_->wait(30s);
}

void Desktop::signal(int signal) {
  if (program_) program_->signal(signal);
}

void Desktop::signal_window_manager(int signal) {
  if (window_manager_) window_manager_->signal(signal);
}

std::size_t Desktop::signal_pages(int signal) {
  return program_ ? program_->signal_pages(signal) : 0;
}

std::string Desktop::errors() const {
  std::string text;
  for (int launch = 0;; ++launch) {
    const auto file = home() / std::format("errors-{}", launch);
    if (!std::filesystem::exists(file)) break;
    text += read_file(file);
  }
  return text;
}

std::string Desktop::program_report() {
  std::string state = "the program has not been launched";
  if (running()) {
    state = "the program runs";
  } else if (program_) {
    state = std::format("the program has ended with wait status {}", program_->wait(0ms));
  }
  return std::format("[{}; it wrote:]\n{}", state, errors());
}

void Desktop::keys(std::string_view keys, std::chrono::milliseconds delay) {
  std::vector<std::string> command{"xdotool", "key", "--delay", std::to_string(delay.count())};
  std::string word;
  for (const char c : keys) {
    if (c == ' ') {
      if (!word.empty()) command.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) command.push_back(word);
  run(command);
}

void Desktop::click(int x, int y, std::string_view title) {
  const auto id = window(title, 5s);
  if (id.empty()) return;
  run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
}

void Desktop::type(std::string_view text) {
  // The text may start with a dash, which is no option.
  run({"xdotool", "type", "--delay", "40", "--", std::string(text)});
}

bool Desktop::screenshot(const std::filesystem::path& file, std::string_view title) {
  const auto id = window(title, 5s);
  if (id.empty()) return false;
  return run({"import", "-window", id, file.string()}) == 0;
}

bool Desktop::screenshot_screen(const std::filesystem::path& file) {
  return run({"import", "-window", "root", file.string()}) == 0;
}

std::string Desktop::pixels(std::string_view title) {
  const auto id = title.empty() ? std::string("root") : window(title, 5s);
  std::string picture;
  if (id.empty() || run({"import", "-window", id, "-depth", "8", "rgb:-"}, &picture) != 0)
    return {};
  return picture;
}

void Desktop::use_scheme(std::string_view scheme) {
  std::filesystem::create_directories(config());
  std::ofstream(config() / "prefs.json") << std::format(
      R"({{"version":1,"payload":{{"scheme":"{}","look":"zarno","clock":"24h","split_fraction":0.3}}}})",
      scheme);
}

void Desktop::resize(int width, int height, std::string_view title) {
  const auto id = window(title, 5s);
  if (!id.empty())
    run({"xdotool", "windowsize", id, std::to_string(width), std::to_string(height)});
}

namespace {

// The two numbers that follow the label in the window's geometry as xdotool reports it.
std::optional<std::pair<int, int>> geometry(Desktop& desktop, std::string_view title,
                                            const std::regex& pattern) {
  const auto id = desktop.window(title, 5s);
  std::string output;
  if (id.empty() || desktop.run({"xdotool", "getwindowgeometry", id}, &output) != 0) {
    return std::nullopt;
  }
  std::smatch match;
  if (!std::regex_search(output, match, pattern)) return std::nullopt;
  return std::pair(std::stoi(match[1]), std::stoi(match[2]));
}

}  // namespace

std::optional<std::pair<int, int>> Desktop::size(std::string_view title) {
  static const std::regex pattern(R"(Geometry: ([0-9]+)x([0-9]+))");
  return geometry(*this, title, pattern);
}

std::optional<std::pair<int, int>> Desktop::place(std::string_view title) {
  static const std::regex pattern(R"(Position: (-?[0-9]+),(-?[0-9]+))");
  return geometry(*this, title, pattern);
}

bool Desktop::focus(std::string_view title) {
  const auto id = window(title, 5s);
  return !id.empty() && run({"xdotool", "windowfocus", "--sync", id}) == 0;
}

json::Value Desktop::Answer::json() const {
  auto parsed = json::parse(body);
  EXPECT_TRUE(parsed) << status << ": " << body;
  return parsed ? *std::move(parsed) : json::Value(nullptr);
}

Desktop::Answer Desktop::request(std::string_view method, std::string_view path,
                                 std::string_view body, std::string_view token,
                                 const std::vector<std::string>& headers) {
  std::vector<std::string> command{
      "curl", "-s",
      "-o",   (home() / "answer").string(),
      "-w",   "%{http_code}",
      "-X",   std::string(method),
      "-H",   "Authorization: Bearer " + std::string(token.empty() ? access_ : token)};
  if (!workspace_.empty()) command.insert(command.end(), {"-H", "Zarno-Workspace: " + workspace_});
  for (const auto& header : headers) command.insert(command.end(), {"-H", header});
  if (!body.empty()) {
    std::ofstream(home() / "request") << body;
    command.insert(command.end(), {"-H", "Content-Type: application/json", "--data-binary",
                                   "@" + (home() / "request").string()});
  }
  command.push_back(url_ + std::string(path));
  std::string code;
  run(command, &code);
  Answer answer;
  answer.status = code.empty() ? 0 : std::stoi(code);
  answer.body = read_file(home() / "answer");
  return answer;
}

bool Desktop::wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

int Desktop::run(const std::vector<std::string>& command, std::string* output) {
  const auto out = home() / "command.out";
  std::filesystem::remove(out);
  Process process(command, environment(), out, home() / "command.err");
  const int status = process.wait(60s);
  if (output != nullptr) *output = read_file(out);
  return status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

std::optional<Picture> screen_picture(Desktop& desktop) {
  const auto size = desktop.size();
  if (!size) return std::nullopt;
  Picture shown{size->first, size->second, desktop.pixels()};
  if (shown.rgb.size() < static_cast<std::size_t>(shown.width) * shown.height * 3) {
    return std::nullopt;
  }
  return shown;
}

bool Picture::accent(int x, int y) const {
  const auto at = (static_cast<std::size_t>(y) * width + x) * 3;
  return static_cast<unsigned char>(rgb[at]) < 80 && static_cast<unsigned char>(rgb[at + 2]) > 200;
}

bool find_run(int width, int height, const std::function<bool(int, int)>& inside,
              const std::function<bool(int, int, int)>& run) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (!inside(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && inside(x, y)) ++x;
      if (run(start, x, y)) return true;
    }
  }
  return false;
}

}  // namespace zarno
