#include "platform/tests/support/log_capture.hpp"

#include <mutex>
#include <utility>

namespace platform {

class LogCapture::Lines final : public log::Sink {
 public:
  void receive(const log::Event& event) override {
    std::string line = std::format("{}: {}", event.target, event.message);
    for (const auto& field : event.fields) line += std::format(" {}={}", field.key, field.value);
    std::lock_guard lock(mutex_);
    text_ += line + '\n';
  }

  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(text_, {});
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()), previous_(log::set_sink(lines_)) {}

LogCapture::~LogCapture() { log::set_sink(std::move(previous_)); }

std::string LogCapture::take() { return lines_->take(); }

}  // namespace platform
