#include "ravu/plugins/single-instance/src/single_instance_plugin.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/src/descriptor.hpp"
#include "platform/src/environment.hpp"
#include "platform/src/log.hpp"
#include "platform/src/thread_name.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/security/matching.hpp"
#include "ravu/plugins/single-instance/src/permissions.hpp"

namespace ravu::plugins::single_instance {
namespace {

using runtime::refuse;

constexpr std::string_view kTarget = "ravu.single-instance";

constexpr std::string_view bad_metadata =
    "invalid single-instance lock metadata: expected PID and activation port";

std::string error_text(int number) { return platform::os_error(number).full(); }

bool safe_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && !id.contains('/') && !id.contains('\\') &&
         !id.contains('\0');
}

template <class T>
std::optional<T> decimal(std::string_view token) {
  if (token.starts_with('+')) token.remove_prefix(1);
  T value{};
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size() || token.empty()) {
    return std::nullopt;
  }
  return value;
}

struct LockRecord {
  pid_t pid;
  std::uint16_t port;
};

std::optional<LockRecord> parse_lock(std::string_view text) {
  if (!platform::utf8::valid(text)) return std::nullopt;
  std::vector<std::string_view> tokens;
  constexpr std::string_view space = " \t\n\f\r";
  for (std::size_t at = text.find_first_not_of(space); at != std::string_view::npos;) {
    const auto end = std::min(text.find_first_of(space, at), text.size());
    tokens.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(space, end);
  }
  if (tokens.size() != 2) return std::nullopt;
  auto pid = decimal<std::int32_t>(tokens[0]);
  auto port = decimal<std::uint16_t>(tokens[1]);
  if (!pid || *pid <= 0 || !port) return std::nullopt;
  return LockRecord{*pid, *port};
}

// The user that owns the loopback socket at `peer` whose other end is `local`, from the kernel's
// socket table.
std::optional<uid_t> peer_user(const sockaddr_in& peer, const sockaddr_in& local) {
  auto address = [](const sockaddr_in& a) {
    return std::format("{:08X}:{:04X}", a.sin_addr.s_addr, ntohs(a.sin_port));
  };
  const auto want_local = address(peer), want_remote = address(local);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues, timer, retransmits, uid;
    fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >>
        uid;
    if (local_address == want_local && remote_address == want_remote) {
      if (auto value = decimal<uid_t>(uid)) return value;
    }
  }
  return std::nullopt;
}

enum class Wait { readable, timed_out, failed };

// Waits until `socket` has something to read, at most until `deadline`; a failure leaves errno.
Wait wait_readable(int socket, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Wait::timed_out;
    pollfd waiting{socket, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::failed;
    if (ready > 0) return Wait::readable;
  }
}

// Reads one activation: at most `activation_limit` bytes, for at most the activation time-out.
std::optional<std::string> read_activation(int socket) {
  std::string bytes;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(activation_timeout_ms);
  char buffer[4096];
  for (;;) {
    const auto waited = wait_readable(socket, deadline);
    if (waited == Wait::timed_out) {
      log::error(kTarget, "failed to read an activation", {{"error", "timed out"}});
      return std::nullopt;
    }
    if (waited == Wait::failed) {
      log::error(kTarget, "failed to read an activation", {{"error", error_text(errno)}});
      return std::nullopt;
    }
    const auto got = ::read(socket, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      log::error(kTarget, "failed to read an activation", {{"error", error_text(errno)}});
      return std::nullopt;
    }
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > activation_limit) {
      log::error(kTarget, "failed to read an activation",
                 {{"error", "too long"}, {"limit", activation_limit}});
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

void emit_activation(runtime::EventEmitter& emitter, const Activation& activation) {
  emitter.emit_all("lifecycle:reopen", json::Object{});
  for (const auto& url : activation.urls) {
    emitter.emit_all("lifecycle:open-url", json::Object{{"url", url}});
  }
  for (const auto& file : activation.files) {
    emitter.emit_all("lifecycle:open-file", json::Object{{"path", file}});
  }
}

void listener_main(platform::Descriptor listener, std::shared_ptr<std::atomic<bool>> stop,
                   runtime::EventEmitter emitter) {
  while (!stop->load()) {
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    platform::Descriptor connection(
        ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (!stop->load() && errno != EINTR) {
        log::error(kTarget, "failed to accept an activation", {{"error", error_text(errno)}});
      }
      continue;
    }
    if (stop->load()) break;
    sockaddr_in local{};
    socklen_t local_size = sizeof local;
    ::getsockname(connection.get(), reinterpret_cast<sockaddr*>(&local), &local_size);
    if (peer_user(peer, local) != ::geteuid()) continue;
    auto bytes = read_activation(connection.get());
    if (!bytes) continue;
    auto activation = parse_activation(*bytes);
    if (!activation) {
      log::error(kTarget, "failed to parse an activation");
      continue;
    }
    emit_activation(emitter, *activation);
  }
}

Result<platform::Descriptor> connect_loopback(std::uint16_t port) {
  platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return fail(platform::os_error(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail(platform::os_error(errno));
  }
  return socket;
}

Result<void> write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto wrote = ::write(descriptor, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(platform::os_error(errno));
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

// Keeps the connection open, with its sending half shut, until the holder closes it or the wait
// is over. Nothing is read back: whatever comes is dropped.
void await_close(int socket) {
  ::shutdown(socket, SHUT_WR);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(handover_wait_ms);
  char buffer[256];
  while (wait_readable(socket, deadline) == Wait::readable) {
    const auto got = ::read(socket, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
  }
}

// The loopback listener of the held lock and its thread.
class ActivationListener {
 public:
  ActivationListener() = default;
  ActivationListener(ActivationListener&&) = default;
  ActivationListener& operator=(ActivationListener&&) = default;
  ~ActivationListener() { stop(); }

  static Result<ActivationListener> start(runtime::EventEmitter emitter) {
    platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return fail(platform::os_error(errno));
    const int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
      return fail(platform::os_error(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 2) != 0) {
      return fail(platform::os_error(errno));
    }
    socklen_t size = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return fail(platform::os_error(errno));
    }
    ActivationListener listener;
    listener.port_ = ntohs(address.sin_port);
    listener.stop_ = std::make_shared<std::atomic<bool>>(false);
    try {
      listener.thread_ =
          std::thread(listener_main, std::move(socket), listener.stop_, std::move(emitter));
    } catch (const std::system_error& error) {
      return fail(platform::os_error(error.code().value()));
    }
    platform::name_thread(listener.thread_, "ravu-single-instance");
    return listener;
  }

  std::uint16_t port() const { return port_; }

  // Ends the thread: a connection of its own wakes a waiting accept.
  void stop() {
    if (!thread_.joinable()) return;
    stop_->store(true);
    (void)connect_loopback(port_);
    thread_.join();
  }

 private:
  std::uint16_t port_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace

std::string lock_directory() {
  for (const char* name : {"TMPDIR", "TMP"}) {
    if (const char* value = platform::nonempty_variable(name)) return value;
  }
  return "/tmp";
}

std::string write_activation(const Activation& activation) {
  json::Array urls(activation.urls.begin(), activation.urls.end());
  json::Array files(activation.files.begin(), activation.files.end());
  return json::write(json::Object{{"urls", std::move(urls)}, {"files", std::move(files)}});
}

std::optional<Activation> parse_activation(std::string_view payload) {
  auto value = json::parse(payload);
  if (!value || !value->is_object()) return std::nullopt;
  Activation activation;
  auto list = [&](std::string_view key, std::vector<std::string>& into) {
    const auto* member = value->as_object().if_contains(key);
    if (!member) return true;
    if (!member->is_array()) return false;
    for (const auto& element : member->as_array()) {
      if (!element.is_string()) return false;
      into.emplace_back(element.as_string());
    }
    return true;
  };
  if (!list("urls", activation.urls) || !list("files", activation.files)) return std::nullopt;
  return activation;
}

Activation classify_arguments(const std::vector<std::string>& arguments) {
  Activation activation;
  for (const auto& argument : arguments) {
    if (!platform::utf8::valid(argument)) continue;
    if (security::is_url_argument(argument)) {
      activation.urls.push_back(argument);
    } else if (std::ifstream(argument).is_open()) {
      activation.files.push_back(argument);
    }
  }
  return activation;
}

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

class State {
 public:
  explicit State(std::function<std::vector<std::string>()> arguments)
      : arguments_(std::move(arguments)) {}

  std::mutex mutex;
  std::optional<std::string> lock_path;
  platform::Descriptor lock_file;
  std::optional<ActivationListener> listener;
  std::optional<runtime::EventEmitter> emitter;
  std::function<std::vector<std::string>()> arguments_;

  runtime::CommandResult acquire(std::string_view id);
  std::expected<bool, std::string> hand_over(std::string_view id);
  void release();

 private:
  enum class Existing { stale, held };
  std::expected<Existing, std::string> check_existing(const std::string& path);
  // The recovery gate of `id`, locked: one process at a time reads or writes the lock file.
  std::expected<platform::Descriptor, std::string> lock_gate(std::string_view id);
};

std::expected<State::Existing, std::string> State::check_existing(const std::string& path) {
  platform::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return Existing::stale;
    return refuse("Failed to read single-instance lock: " + error_text(errno));
  }
  struct stat status{};
  if (::fstat(file.get(), &status) != 0) {
    return refuse("Failed to read single-instance lock: " + error_text(errno));
  }
  if (status.st_uid != ::geteuid()) {
    return refuse(std::format(
        "Failed to read single-instance lock: the lock file belongs to another user (uid {})",
        status.st_uid));
  }
  char buffer[65];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const auto got = ::read(file.get(), buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refuse("Failed to read single-instance lock: " + error_text(errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  auto record = size > 64 ? std::nullopt : parse_lock(std::string_view(buffer, size));
  if (!record) return refuse(std::format("Failed to read single-instance lock: {}", bad_metadata));
  if (::kill(record->pid, 0) != 0 && errno != EPERM) return Existing::stale;
  if (record->port != 0) {
    auto sent = [&]() -> Result<void> {
      auto socket = TRY(connect_loopback(record->port));
      TRY(write_all(socket.get(), write_activation(classify_arguments(arguments_()))));
      await_close(socket.get());
      return {};
    }();
    if (!sent) {
      return refuse("Failed to forward single-instance activation: " + sent.error().full());
    }
  }
  return Existing::held;
}

runtime::CommandResult State::acquire(std::string_view id) {
  const auto path = std::format("{}/ravu-{}.lock", lock_directory(), id);
  std::lock_guard hold(mutex);
  if (lock_path) {
    if (std::filesystem::path(*lock_path) == std::filesystem::path(path)) {
      return json::Object{{"acquired", true}};
    }
    return refuse("A different single-instance lock is already held by this process");
  }
  auto gate = lock_gate(id);
  if (!gate) return std::unexpected(gate.error());
  for (int pass = 0; pass < 2; ++pass) {
    platform::Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.valid()) {
      std::optional<ActivationListener> started;
      if (emitter) {
        auto made = ActivationListener::start(*emitter);
        if (!made) {
          ::unlink(path.c_str());
          return refuse("Failed to start single-instance activation listener");
        }
        started = std::move(*made);
      }
      const auto text = std::format("{}\n{}\n", ::getpid(), started ? started->port() : 0);
      if (!write_all(file.get(), text)) {
        if (started) started->stop();
        ::unlink(path.c_str());
        return refuse("Failed to write lock file");
      }
      lock_path = path;
      lock_file = std::move(file);
      listener = std::move(started);
      return json::Object{{"acquired", true}};
    }
    if (errno != EEXIST) return refuse("Failed to create lock file");
    auto existing = check_existing(path);
    if (!existing) return std::unexpected(existing.error());
    if (*existing == Existing::held) return json::Object{{"acquired", false}};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return refuse("Failed to clear stale lock file");
    }
  }
  return refuse("Failed to acquire lock file");
}

std::expected<platform::Descriptor, std::string> State::lock_gate(std::string_view id) {
  const auto gate_path = std::format("{}/ravu-{}.recovery", lock_directory(), id);
  platform::Descriptor gate(::open(gate_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!gate.valid())
    return refuse("Failed to lock single-instance recovery gate: " + error_text(errno));
  while (::flock(gate.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return refuse("Failed to lock single-instance recovery gate: " + error_text(errno));
    }
  }
  return gate;
}

std::expected<bool, std::string> State::hand_over(std::string_view id) {
  if (!safe_id(id)) return refuse("Invalid lock ID: must be a single safe path component");
  const auto path = std::format("{}/ravu-{}.lock", lock_directory(), id);
  std::lock_guard hold(mutex);
  if (lock_path) return false;
  auto gate = lock_gate(id);
  if (!gate) return std::unexpected(gate.error());
  auto existing = check_existing(path);
  if (!existing) return std::unexpected(existing.error());
  return *existing == Existing::held;
}

void State::release() {
  std::optional<std::string> path;
  std::optional<ActivationListener> stopping;
  {
    std::lock_guard hold(mutex);
    path = std::exchange(lock_path, std::nullopt);
    lock_file = platform::Descriptor();
    stopping = std::exchange(listener, std::nullopt);
  }
  if (path) ::unlink(path->c_str());
  if (stopping) stopping->stop();
}

runtime::CommandResult acquire_command(State& state, const json::Value& arguments) {
  const auto* id = arguments.is_object() ? arguments.as_object().if_contains("id") : nullptr;
  if (!id || !id->is_string()) return refuse("Invalid arguments");
  if (!safe_id(id->as_string())) {
    return refuse("Invalid lock ID: must be a single safe path component");
  }
  return state.acquire(std::string_view(id->as_string()));
}

SingleInstancePlugin::SingleInstancePlugin(std::function<std::vector<std::string>()> arguments)
    : state_(std::make_shared<State>(std::move(arguments))) {}

SingleInstancePlugin::~SingleInstancePlugin() { state_->release(); }

std::vector<plugin::AsyncCommandDescriptor> SingleInstancePlugin::async_commands() const {
  return {
      plugin::state_command("single-instance:acquire", "single-instance:allow-acquire", state_,
                            [](State& state, const json::Value& arguments) {
                              return acquire_command(state, arguments);
                            }),
      plugin::state_command("single-instance:release", "single-instance:allow-release", state_,
                            [](State& state, const json::Value&) -> runtime::CommandResult {
                              state.release();
                              return json::Value("ok");
                            }),
      plugin::state_command("single-instance:is-locked", std::nullopt, state_,
                            [](State& state, const json::Value&) -> runtime::CommandResult {
                              std::lock_guard hold(state.mutex);
                              return json::Value(state.lock_path.has_value());
                            }),
  };
}

std::vector<capability::PermissionDescriptor> SingleInstancePlugin::permissions() const {
  return permission_descriptors();
}

std::expected<void, std::string> SingleInstancePlugin::initialize(plugin::InitContext& context) {
  std::lock_guard hold(state_->mutex);
  state_->emitter = context.event_emitter();
  return {};
}

void SingleInstancePlugin::teardown() {
  state_->release();
  std::lock_guard hold(state_->mutex);
  state_->emitter.reset();
}

runtime::CommandResult SingleInstancePlugin::acquire(const json::Value& arguments) {
  return acquire_command(*state_, arguments);
}

runtime::CommandResult SingleInstancePlugin::release() {
  state_->release();
  return json::Value("ok");
}

std::expected<bool, std::string> SingleInstancePlugin::hand_over(std::string_view id) {
  return state_->hand_over(id);
}

bool SingleInstancePlugin::is_locked() const {
  std::lock_guard hold(state_->mutex);
  return state_->lock_path.has_value();
}

std::uint16_t SingleInstancePlugin::port() const {
  std::lock_guard hold(state_->mutex);
  return state_->listener ? state_->listener->port() : 0;
}

}  // namespace ravu::plugins::single_instance
