#include "ravu/core/runtime/services.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/base64.hpp"
#include "platform/src/descriptor.hpp"
#include "platform/src/error.hpp"
#include "platform/src/thread_name.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/runtime/child_process.hpp"

namespace ravu::services {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// One slot of the process-group list that the SIGTERM forwarder reads without a lock: slots are
// only ever appended, and their ids are single lock-free stores.
struct GroupSlot {
  std::atomic<std::int32_t> group{-1};
  GroupSlot* next = nullptr;
};
std::atomic<GroupSlot*> group_slots{nullptr};

GroupSlot* new_group_slot() {
  auto* slot = new GroupSlot();  // lives for the process, read from signal context
  slot->next = group_slots.load();
  while (!group_slots.compare_exchange_weak(slot->next, slot)) {
  }
  return slot;
}

void handle_sigterm(int signal) {
  for (auto* slot = group_slots.load(); slot != nullptr; slot = slot->next) {
    auto group = slot->group.load();
    if (group > 0) ::kill(-group, SIGTERM);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void install_sigterm_forwarder() {
  static std::once_flag installed;
  std::call_once(installed, [] { ::signal(SIGTERM, handle_sigterm); });
}

}  // namespace

// The live state of one service, behind its mutex.
struct Runtime {
  std::optional<std::uint32_t> pid;
  std::optional<Exit> last_exit;
  std::optional<std::thread> worker;
  std::shared_ptr<std::atomic<bool>> worker_finished;
  std::optional<std::thread::id> worker_id;
  std::uint32_t restart_count = 0;
  bool ready = false;
  bool stop_requested = false;
  ServiceState state = ServiceState::stopped;
};

struct Service {
  Definition definition;
  GroupSlot* slot = nullptr;
  std::mutex mutex;
  Runtime runtime;
};

struct Core {
  Sink sink;
  std::mutex registry_mutex;
  std::vector<std::shared_ptr<Service>> services;
  bool frozen = false;
  std::atomic<bool> shutting_down = false;
};

namespace {

std::string_view exit_kind(Exit::Kind kind) {
  switch (kind) {
    case Exit::Kind::exited: return "exited";
    case Exit::Kind::signal: return "signal";
    case Exit::Kind::unknown: return "unknown";
  }
  return "unknown";
}

// Sends the service's state. A `change` is made to it under the same lock first, so that what is
// sent is the state made: a stop asked for in between would mark it "stopping" after the fact.
void emit_state(Core& core, Service& service, std::optional<std::string> error = std::nullopt,
                const std::function<void(Runtime&)>& change = nullptr) {
  json::Object payload;
  {
    std::scoped_lock lock(service.mutex);
    if (change) change(service.runtime);
    const auto& live = service.runtime;
    payload["service"] = service.definition.label;
    payload["state"] = wire_name(live.state);
    payload["ready"] = live.ready;
    payload["restartCount"] = live.restart_count;
    if (live.pid) {
      payload["pid"] = *live.pid;
    } else {
      payload["pid"] = nullptr;
    }
    if (live.last_exit) {
      payload["exit"] =
          json::Object{{"kind", exit_kind(live.last_exit->kind)}, {"code", live.last_exit->code}};
    } else {
      payload["exit"] = nullptr;
    }
    if (error) {
      payload["error"] = *error;
    } else {
      payload["error"] = nullptr;
    }
  }
  core.sink("service:state", payload);
}

void emit_output(Core& core, const Service& service, bool error_stream, std::string_view chunk) {
  json::Object payload;
  payload["service"] = service.definition.label;
  payload["stream"] = error_stream ? "stderr" : "stdout";
  if (utf8::valid(chunk)) {
    payload["encoding"] = "utf8";
    payload["data"] = chunk;
  } else {
    payload["encoding"] = "base64";
    payload["data"] = base64::encode(chunk);
  }
  core.sink(error_stream ? "service:stderr" : "service:stdout", payload);
}

bool stopping(Core& core, Service& service) {
  std::scoped_lock lock(service.mutex);
  return service.runtime.stop_requested || core.shutting_down.load();
}

bool should_restart(Service& service, const std::optional<Exit>& last_exit, bool failed) {
  std::scoped_lock lock(service.mutex);
  if (service.runtime.stop_requested) return false;
  switch (service.definition.restart) {
    case RestartPolicy::never: return false;
    case RestartPolicy::always: return true;
    case RestartPolicy::on_failure:
      return !(last_exit && *last_exit == Exit{Exit::Kind::exited, 0} && !failed);
  }
  return false;
}

// False when a stop was asked for while sleeping.
bool sleep_backoff(Service& service, std::uint32_t ms) {
  auto left = std::chrono::milliseconds(ms);
  while (left > 0ms) {
    auto slice = std::min<std::chrono::milliseconds>(left, 50ms);
    std::this_thread::sleep_for(slice);
    left -= slice;
    std::scoped_lock lock(service.mutex);
    if (service.runtime.stop_requested) return false;
  }
  return true;
}

void kill_process_tree(pid_t child) {
  if (child >= 0) {
    ::kill(-child, SIGTERM);
    std::this_thread::sleep_for(100ms);
    ::kill(-child, SIGKILL);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// The output of the child's two pipes, read by two pump threads.
struct Output {
  struct Chunk {
    bool error_stream = false;
    std::string bytes;
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Chunk> chunks;
  int pumps = 2;
  bool receiver_gone = false;

  // A chunk, or nothing after the wait; `disconnected` once both pumps ended and all is taken.
  std::optional<Chunk> next(std::chrono::milliseconds wait, bool& disconnected) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, wait, [&] { return !chunks.empty() || pumps == 0; });
    disconnected = chunks.empty() && pumps == 0;
    if (chunks.empty()) return std::nullopt;
    auto chunk = std::move(chunks.front());
    chunks.pop_front();
    return chunk;
  }
};

// Reads one pipe until its end. It waits for bytes in slices, so that once the supervisor is done
// with the output it ends also when a process outside the child's group still holds the pipe.
void pump(std::shared_ptr<Output> output, Descriptor pipe, bool error_stream) {
  char buffer[4096];
  for (;;) {
    pollfd readable{.fd = pipe.get(), .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 50) == 0) {
      std::scoped_lock lock(output->mutex);
      if (output->receiver_gone) break;
      continue;
    }
    auto count = ::read(pipe.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::scoped_lock lock(output->mutex);
    if (output->receiver_gone) break;
    output->chunks.push_back({error_stream, std::string(buffer, static_cast<std::size_t>(count))});
    output->arrived.notify_all();
  }
  std::scoped_lock lock(output->mutex);
  --output->pumps;
  output->arrived.notify_all();
}

// A child with its pipes; the caller reads the two outputs.
struct Child {
  pid_t pid = -1;
  Descriptor stdin_pipe, stdout_pipe, stderr_pipe;
};

struct Pipe {
  Descriptor read, write;
};
Result<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error(errno));
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

Result<Child> spawn(const Definition& definition) {
  auto out = TRY(make_pipe());
  auto err = TRY(make_pipe());
  std::optional<Pipe> in;
  if (definition.stdin_data) in = TRY(make_pipe());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in) {
    posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  if (definition.working_directory) {
    posix_spawn_file_actions_addchdir_np(&actions, definition.working_directory->c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  for (const auto& argument : definition.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  auto environment_text =
      process::child_environment(definition.environment, definition.inherit_environment);
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);

  pid_t pid = -1;
  int failed =
      ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return fail(os_error(failed));
  Child child{.pid = pid, .stdout_pipe = std::move(out.read), .stderr_pipe = std::move(err.read)};
  if (in) child.stdin_pipe = std::move(in->write);
  return child;
}

// Writes all the bytes to the child's standard input and closes it. The write end is
// non-blocking, so that a child that never reads cannot hold up a stop, which is looked at
// between waits of the poll interval; false when a stop came first. A child that has gone fails
// the write with "Broken pipe": SIGPIPE is held back on this thread meanwhile, and the one the
// failed write raised is taken before the signal mask is restored, so that it never ends the
// application.
Result<bool> write_stdin(Core& core, Service& service, Descriptor pipe, std::string_view bytes) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  auto restore = [&] {
    const timespec now{};
    while (::sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  };
  auto outcome = [&]() -> Result<bool> {
    int flags = ::fcntl(pipe.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
      return fail(os_error(errno));
    }
    const int poll_ms = static_cast<int>(std::clamp<std::uint32_t>(
        service.definition.poll_interval_ms, 1, std::numeric_limits<int>::max()));
    while (!bytes.empty()) {
      auto written = ::write(pipe.get(), bytes.data(), bytes.size());
      if (written >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(os_error(errno));
      if (stopping(core, service)) return false;
      pollfd room{.fd = pipe.get(), .events = POLLOUT, .revents = 0};
      ::poll(&room, 1, poll_ms);
    }
    return true;
  }();
  restore();
  return outcome;
}

// Marks the service ready once, with its event.
void become_ready(Core& core, Service& service) {
  {
    std::scoped_lock lock(service.mutex);
    if (service.runtime.ready) return;
    service.runtime.ready = true;
    service.runtime.state = ServiceState::running;
  }
  emit_state(core, service);
}

// Watches a spawned child until it ends or a stop comes; its exit, or the wait's failure.
std::expected<Exit, std::string> watch(Core& core, Service& service, Child child) {
  const auto& definition = service.definition;
  auto output = std::make_shared<Output>();
  std::thread out_pump(pump, output, std::move(child.stdout_pipe), false);
  std::thread err_pump(pump, output, std::move(child.stderr_pipe), true);
  auto finish_pumps = [&] {
    {
      std::scoped_lock lock(output->mutex);
      output->receiver_gone = true;
    }
    out_pump.join();
    err_pump.join();
  };
  const std::string* marker = nullptr;
  bool marker_on_stderr = false;
  if (const auto* out = std::get_if<StdoutMarker>(&definition.readiness)) marker = &out->marker;
  if (const auto* err = std::get_if<StderrMarker>(&definition.readiness)) {
    marker = &err->marker;
    marker_on_stderr = true;
  }
  std::string window;
  const auto started = Clock::now();
  const auto poll =
      std::chrono::milliseconds(std::max<std::uint32_t>(1, definition.poll_interval_ms));
  for (;;) {
    bool disconnected = false;
    if (auto chunk = output->next(poll, disconnected)) {
      emit_output(core, service, chunk->error_stream, chunk->bytes);
      if (marker != nullptr && chunk->error_stream == marker_on_stderr) {
        if (marker->empty()) {
          become_ready(core, service);
        } else {
          window += chunk->bytes;
          if (window.find(*marker) != std::string::npos) {
            become_ready(core, service);
            window.clear();
          } else if (window.size() >= marker->size()) {
            window.erase(0, window.size() - (marker->size() - 1));
          }
        }
      }
    }
    if (const auto* delay = std::get_if<AfterDelay>(&definition.readiness);
        delay != nullptr && Clock::now() - started >= std::chrono::milliseconds(delay->ms)) {
      become_ready(core, service);
    }
    if (stopping(core, service)) {
      kill_process_tree(child.pid);
      finish_pumps();
      return Exit{Exit::Kind::unknown, 0};
    }
    if (disconnected) break;
  }
  finish_pumps();
  // The child has closed its output; a stop while it lingers still ends it.
  int status = 0;
  for (;;) {
    auto waited = ::waitpid(child.pid, &status, WNOHANG);
    if (waited == child.pid) break;
    if (waited < 0 && errno != EINTR) return std::unexpected(os_error(errno).text());
    if (stopping(core, service)) {
      kill_process_tree(child.pid);
      return Exit{Exit::Kind::unknown, 0};
    }
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(poll, 50ms));
  }
  if (WIFEXITED(status)) return Exit{Exit::Kind::exited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return Exit{Exit::Kind::signal, WTERMSIG(status)};
  return Exit{Exit::Kind::unknown, 0};
}

void supervise(std::shared_ptr<Core> core, std::shared_ptr<Service> service) {
  {
    std::scoped_lock lock(service->mutex);
    service->runtime.worker_id = std::this_thread::get_id();
  }
  const auto& definition = service->definition;
  auto delay = definition.initial_backoff_ms;
  for (;;) {
    {
      std::scoped_lock lock(service->mutex);
      if (service->runtime.stop_requested || core->shutting_down.load()) break;
      service->runtime.state = ServiceState::starting;
      service->runtime.ready = false;
      service->runtime.pid.reset();
    }
    service->slot->group.store(-1);
    emit_state(*core, *service);

    Result<Child> child = fail("service argv is empty");
    if (!definition.argv.empty()) child = spawn(definition);
    if (child && definition.stdin_data) {
      auto written =
          write_stdin(*core, *service, std::move(child->stdin_pipe), *definition.stdin_data);
      if (!written || !*written) kill_process_tree(child->pid);
      if (written && !*written) break;  // stopped while the child was being fed
      if (!written) child = fail(written.error());
    }
    if (!child) {
      emit_state(*core, *service, child.error().text());
      if (!should_restart(*service, std::nullopt, true) || !sleep_backoff(*service, delay)) break;
      delay = grow_backoff(delay, definition);
      continue;
    }
    bool ready = std::holds_alternative<Immediate>(definition.readiness);
    {
      std::scoped_lock lock(service->mutex);
      service->runtime.pid = static_cast<std::uint32_t>(child->pid);
      service->runtime.ready = ready;
      service->runtime.state = ready ? ServiceState::running : ServiceState::starting;
    }
    service->slot->group.store(child->pid);
    emit_state(*core, *service);

    auto ended = watch(*core, *service, std::move(*child));
    service->slot->group.store(-1);
    if (!ended) {
      emit_state(*core, *service, ended.error(), [](Runtime& live) {
        live.pid.reset();
        live.ready = false;
        live.state = ServiceState::stopped;
        live.last_exit.reset();
      });
      break;
    }
    bool go_on = false;
    {
      std::scoped_lock lock(service->mutex);
      service->runtime.pid.reset();
      service->runtime.ready = false;
      service->runtime.last_exit = *ended;
      service->runtime.state = ServiceState::stopped;
      go_on = !service->runtime.stop_requested && !core->shutting_down.load();
    }
    emit_state(*core, *service);
    if (!go_on || !should_restart(*service, *ended, false)) break;
    {
      std::scoped_lock lock(service->mutex);
      service->runtime.state = ServiceState::backing_off;
      ++service->runtime.restart_count;
    }
    emit_state(*core, *service);
    if (!sleep_backoff(*service, delay)) break;
    delay = grow_backoff(delay, definition);
  }
  service->slot->group.store(-1);
  // The supervisor's last word is "stopped", also when a stop is asked for as it ends.
  emit_state(*core, *service, std::nullopt, [](Runtime& live) {
    live.pid.reset();
    live.worker_id.reset();
    live.ready = false;
    live.stop_requested = false;
    live.state = ServiceState::stopped;
  });
}

std::expected<void, std::string> spawn_worker(const std::shared_ptr<Core>& core,
                                              const std::shared_ptr<Service>& service) {
  std::scoped_lock lock(service->mutex);
  auto& live = service->runtime;
  if (live.worker) {
    if (!live.worker_finished->load()) return {};
    live.worker->join();
    live.worker.reset();
  }
  live.ready = false;
  live.stop_requested = false;
  live.state = ServiceState::starting;
  live.last_exit.reset();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([core, service, finished] {
      try {
        supervise(core, service);
      } catch (...) {
        // A supervisor that fails ends like one that finished; its child has no one to watch.
      }
      finished->store(true);
    });
    platform::name_thread(thread, "ravu-service-" + service->definition.label);
    live.worker = std::move(thread);
    live.worker_finished = std::move(finished);
  } catch (const std::system_error& failure) {
    return std::unexpected(std::string(text(ServiceError::thread_spawn)) + ": " + failure.what());
  }
  return {};
}

void stop_service(Service& service) {
  std::optional<std::thread> worker;
  {
    std::scoped_lock lock(service.mutex);
    auto& live = service.runtime;
    live.stop_requested = true;
    if (!live.worker) {
      live.ready = false;
      live.pid.reset();
      live.state = ServiceState::stopped;
      return;
    }
    live.state = ServiceState::stopping;
    if (live.worker_id == std::this_thread::get_id()) return;
    worker = std::exchange(live.worker, std::nullopt);
  }
  if (worker->joinable()) worker->join();
  // A stop asked for as the supervisor ended marked it "stopping" after its last word; unless it
  // was started again meanwhile, it is stopped.
  std::scoped_lock lock(service.mutex);
  auto& live = service.runtime;
  if (!live.worker && live.state == ServiceState::stopping) {
    live.state = ServiceState::stopped;
    live.stop_requested = false;
  }
}

}  // namespace

std::string_view wire_name(ServiceState state) {
  switch (state) {
    case ServiceState::stopped: return "stopped";
    case ServiceState::starting: return "starting";
    case ServiceState::running: return "running";
    case ServiceState::backing_off: return "backing_off";
    case ServiceState::stopping: return "stopping";
  }
  return "stopped";
}

std::string_view text(ServiceError error) {
  switch (error) {
    case ServiceError::not_found: return "ServiceNotFound";
    case ServiceError::duplicate_label: return "DuplicateServiceLabel";
    case ServiceError::frozen: return "ServicesFrozen";
    case ServiceError::shutting_down: return "ServiceManagerShuttingDown";
    case ServiceError::thread_spawn: return "ServiceThreadSpawnFailed";
  }
  return "";
}

std::uint32_t grow_backoff(std::uint32_t current, const Definition& definition) {
  double product = static_cast<double>(current) * static_cast<double>(definition.backoff_factor);
  double capped = std::isnan(product) ? definition.max_backoff_ms
                                      : std::min(product, double(definition.max_backoff_ms));
  double clamped = std::max(0.0, capped);
  auto whole = clamped >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                       : static_cast<std::uint32_t>(clamped);
  return std::max(definition.initial_backoff_ms, whole);
}

ServiceManager::ServiceManager(Sink sink) : core_(std::make_shared<Core>()) {
  core_->sink = std::move(sink);
}

ServiceManager::~ServiceManager() { stop_all(); }

std::expected<void, ServiceError> ServiceManager::add(Definition definition) {
  std::scoped_lock lock(core_->registry_mutex);
  if (core_->shutting_down.load()) return std::unexpected(ServiceError::shutting_down);
  if (core_->frozen) return std::unexpected(ServiceError::frozen);
  if (std::ranges::any_of(core_->services, [&](const auto& service) {
        return service->definition.label == definition.label;
      })) {
    return std::unexpected(ServiceError::duplicate_label);
  }
  auto service = std::make_shared<Service>();
  service->definition = std::move(definition);
  service->slot = new_group_slot();
  core_->services.push_back(std::move(service));
  return {};
}

std::expected<void, std::string> ServiceManager::start_autostart() {
  std::vector<std::shared_ptr<Service>> autostart;
  {
    std::scoped_lock lock(core_->registry_mutex);
    if (core_->shutting_down.load()) {
      return std::unexpected(std::string(text(ServiceError::shutting_down)));
    }
    core_->frozen = true;
    for (const auto& service : core_->services) {
      if (service->definition.autostart) autostart.push_back(service);
    }
  }
  if (!autostart.empty()) install_sigterm_forwarder();
  for (const auto& service : autostart) TRY(spawn_worker(core_, service));
  return {};
}

void ServiceManager::stop_all() {
  core_->shutting_down.store(true);
  std::vector<std::shared_ptr<Service>> all;
  {
    std::scoped_lock lock(core_->registry_mutex);
    all = core_->services;
  }
  for (const auto& service : all) stop_service(*service);
}

std::expected<void, ServiceError> ServiceManager::stop(std::string_view label) {
  std::shared_ptr<Service> found;
  {
    std::scoped_lock lock(core_->registry_mutex);
    auto at = std::ranges::find_if(
        core_->services, [&](const auto& service) { return service->definition.label == label; });
    if (at == core_->services.end()) return std::unexpected(ServiceError::not_found);
    found = *at;
  }
  stop_service(*found);
  return {};
}

}  // namespace ravu::services
