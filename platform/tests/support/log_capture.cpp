/*
 * Puts a sink of its own in the log's place and keeps each event as a bare message, a formatted
 * line and a level. LogCapture's methods pass through to that sink, whose mutex guards the kept
 * events because they may arrive while a test reads them.
 */
#include "platform/tests/support/log_capture.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {

class LogCapture::Events final : public log::Sink {
 public:
  void receive(const log::Event& event) override {
    // Formatted before the lock is taken, so that threads logging at once hold each other up only
    // for the append.
    std::string line = std::format("{}: {}", event.target, event.message);
    for (const auto& field : event.fields) line += std::format(" {}={}", field.key, field.value);
    std::lock_guard lock(mutex_);
    kept_.push_back({std::string(event.message), std::move(line), event.level});
  }

  std::string take() {
    // Reading and clearing share one lock, so an event arriving meanwhile is kept for the next
    // call and not lost.
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& event : kept_) text += event.line + '\n';
    kept_.clear();
    return text;
  }

  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(kept_.size());
    for (const auto& event : kept_) out.push_back(event.message);
    return out;
  }

  int errors() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::ranges::count(kept_, log::Level::error, &Kept::level));
  }

 private:
  struct Kept {
    std::string message;
    std::string line;
    log::Level level;
  };
  mutable std::mutex mutex_;
  std::vector<Kept> kept_;
};

// `events_` is declared before `previous_`, so the sink exists by the time it is installed.
LogCapture::LogCapture() : events_(std::make_shared<Events>()), previous_(log::set_sink(events_)) {}

LogCapture::~LogCapture() { log::set_sink(std::move(previous_)); }

std::string LogCapture::take() { return events_->take(); }

std::vector<std::string> LogCapture::messages() const { return events_->messages(); }

int LogCapture::errors() const { return events_->errors(); }

int LogCapture::count(std::string_view message) const {
  return static_cast<int>(std::ranges::count(messages(), message));
}

}  // namespace platform
