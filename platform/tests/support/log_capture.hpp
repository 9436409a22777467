#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/log.hpp"

namespace platform {

// Takes the process's log while it lives and keeps its events; the sink it replaced is put back
// when it goes. Events may come from any thread.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // The events kept so far as lines of "target: message" and " key=value" for each field, each
  // line ending in a line feed; they are forgotten.
  std::string take();
  // The messages of the events kept so far, and how many of them are `message`.
  std::vector<std::string> messages() const;
  int count(std::string_view message) const;
  // How many of the events kept so far are errors.
  int errors() const;
  // Forgets the events kept so far.
  void clear() { take(); }

 private:
  class Events;
  std::shared_ptr<Events> events_;
  std::shared_ptr<log::Sink> previous_;
};

}  // namespace platform
