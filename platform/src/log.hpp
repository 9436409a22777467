#pragma once

#include <concepts>
#include <cstdint>
#include <format>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::log {

// How much an event matters, from the most to the least.
enum class Level { error, warn, info, debug };

// The word a level is written as: "ERROR", "WARN", "INFO", "DEBUG".
std::string_view name(Level level);

// One named value of an event. Numbers are written as decimal text.
struct Field {
  Field(std::string_view key, std::string_view value) : key(key), value(value) {}
  Field(std::string_view key, const char* value) : key(key), value(value) {}
  template <class Number>
    requires std::integral<Number> && (!std::same_as<Number, bool>)
  Field(std::string_view key, Number value) : key(key), value(std::format("{}", value)) {}
  Field(std::string_view key, bool value) : key(key), value(value ? "true" : "false") {}

  std::string key;
  std::string value;
};

// What a sink receives: valid for the length of the call only.
struct Event {
  Level level;
  std::int64_t unix_ms;     // when it was written
  std::string_view target;  // the component that speaks, such as "replica" or "http.client"
  std::string_view message;
  std::span<const Field> fields;
};

// A receiver of every event of the process. It is called on the thread that writes the event,
// possibly on several threads at once, and must not write events itself. It should not throw:
// an event whose sink throws is written to standard error instead.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void receive(const Event& event) = 0;
};

// Makes `sink` the process's receiver and returns the one it replaces; an empty pointer restores
// the default, which writes each event as one `line` to standard error, leaving out the debug
// events unless the environment had ZARNO_LOG=debug when it was made. A sink that is set
// receives every event. A replaced sink is kept alive until the events that other threads were
// handing it at that moment are received.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);

// The event as one line of text without its line end: the UTC time, the level, the target, the
// message (quoted when it holds a line end or another control character) and each field as
// key=value, with the value quoted when it holds blanks, "=", quotes or unprintable characters.
std::string line(const Event& event);

// Hands an event to the sink. Any thread may call it; it does not throw what the sink throws.
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  write(Level::error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  write(Level::warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  write(Level::info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  write(Level::debug, target, message, fields);
}

}  // namespace platform::log
