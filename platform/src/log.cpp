#include "platform/src/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "platform/src/error.hpp"
#include "platform/src/time.hpp"
#include "platform/src/utf8.hpp"

namespace platform::log {
namespace {

// Debug events are written only for whoever asks for them, with ZARNO_LOG=debug.
bool debug_asked() {
  const char* value = std::getenv("ZARNO_LOG");
  return value != nullptr && std::string_view(value) == "debug";
}

// The switch is read once, as the sink is made, so that no event reads the environment while
// another thread may be changing it.
class StandardError final : public Sink {
 public:
  void receive(const Event& event) override {
    if (event.level == Level::debug && !debug_) return;
    // One write call per line keeps lines of several threads from mixing.
    const std::string text = line(event) + '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (written <= 0) {
        if (written < 0 && errno == EINTR) continue;
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  bool debug_ = debug_asked();
};

std::atomic<std::shared_ptr<Sink>>& current_sink() {
  static std::atomic<std::shared_ptr<Sink>> sink{std::make_shared<StandardError>()};
  return sink;
}

bool needs_quotes(std::string_view value) {
  if (value.empty() || !utf8::valid(value)) return true;
  return std::ranges::any_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7F || c == '=' || c == '"' || c == '\\';
  });
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string_view name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
  }
  return "?";
}

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  if (!sink) sink = std::make_shared<StandardError>();
  return current_sink().exchange(std::move(sink));
}

std::string line(const Event& event) {
  auto when = time::civil_time(event.unix_ms);
  std::string out = when ? time::rfc3339(*when) : std::format("@{}ms", event.unix_ms);
  const bool plain = utf8::valid(event.message) && std::ranges::none_of(event.message, [](char c) {
                       return static_cast<unsigned char>(c) < ' ' || c == 0x7F;
                     });
  std::format_to(std::back_inserter(out), " {:5} {}: {}", name(event.level), event.target,
                 plain ? std::string(event.message) : quoted(event.message));
  for (const Field& field : event.fields) {
    out.append(" ").append(field.key).append("=");
    out += needs_quotes(field.value) ? quoted(field.value) : field.value;
  }
  return out;
}

void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  const std::shared_ptr<Sink> sink = current_sink().load();
  const Event event{level, now_ms(), target, message, fields};
  try {
    sink->receive(event);
  } catch (...) {
    // The callers include C callbacks that an exception must not cross. The event still goes
    // out, to standard error, after the reason its sink failed.
    StandardError fallback;
    const Field reason("error", exception_text(std::current_exception()));
    fallback.receive(
        Event{Level::error, event.unix_ms, "log", "the log sink failed", {&reason, 1}});
    fallback.receive(event);
  }
}

}  // namespace platform::log
