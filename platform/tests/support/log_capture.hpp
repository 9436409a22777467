#pragma once

#include <memory>
#include <string>

#include "platform/src/log.hpp"

namespace platform {

// Takes the process's log while it lives and keeps each event as "target: message" followed by
// " key=value" for each field; the sink it replaced is put back when it goes. Events may come
// from any thread.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // The events kept so far, one line each, each ending in a line feed; they are forgotten.
  std::string take();

 private:
  class Lines;
  std::shared_ptr<Lines> lines_;
  std::shared_ptr<log::Sink> previous_;
};

}  // namespace platform
