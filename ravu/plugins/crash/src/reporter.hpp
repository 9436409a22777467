#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/plugins/crash/src/envelope.hpp"

// Pending reports, one file per envelope in the crash directory's "pending", and the process-wide
// reporter through which live reports are filed. Every function may be called from any thread.
namespace ravu::plugins::crash {

// The uploader's wake-ups: each asks for one more pass; those that pile up during a pass make one.
// The channel closes when the sender goes.
class WakeChannel {
 public:
  void wake();
  void close();
  // Blocks until a wake-up (true, taking every queued one) or the close (false).
  bool wait();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  bool closed_ = false;
};

// The sending end; closes the channel when dropped.
class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<WakeChannel> channel) : channel_(std::move(channel)) {}
  WakeSender(const WakeSender&) = delete;
  ~WakeSender() { channel_->close(); }
  void wake() const { channel_->wake(); }

 private:
  std::shared_ptr<WakeChannel> channel_;
};

struct CriticalEntry {
  std::uint32_t count = 0;
  std::optional<std::filesystem::path> path;
};

// One per process once crash reporting has started; never replaced.
class Reporter {
 public:
  Reporter(std::filesystem::path crash_dir, Identity identity, std::unique_ptr<WakeSender> wake);

  // A live report: the current flight ring, the time since start, this thread's stack and the
  // loaded modules.
  Envelope envelope(std::string_view kind, std::string_view signal_or_code,
                    std::string_view message) const;
  // Asks the uploader for a pass; nothing once the sender is gone. Never blocks.
  void wake();
  // Drops the wake sender, so that the uploader ends after its pass.
  void close_uploads();

  const std::filesystem::path& crash_dir() const { return crash_dir_; }

  // The de-duplication of toolkit criticals, by domain and scrubbed message.
  std::mutex criticals_mutex;
  std::map<std::pair<std::string, std::string>, CriticalEntry> criticals;

 private:
  std::filesystem::path crash_dir_;
  Identity identity_;
  std::chrono::steady_clock::time_point started_;
  std::mutex wake_mutex_;
  std::unique_ptr<WakeSender> wake_;
};

// Publishes the reporter for the rest of the process; false when one was there already.
bool set_reporter(std::unique_ptr<Reporter> reporter);
// The reporter, or null before start-up made one.
Reporter* reporter();

// Files one live report and wakes the uploader; nothing without a reporter. Write failures are
// logged as "writing crash report".
void capture(std::string_view kind, std::string_view signal_or_code, std::string_view message,
             std::map<std::string, TagValue> tags = {});

// Writes a new pending file ("<13-digit ms>-<sequence>-<kind>.json") and gives its path.
Result<std::filesystem::path> write_pending_envelope(const std::filesystem::path& crash_dir,
                                                     const Envelope& envelope);
// Writes or replaces one report file through a ".tmp" sibling and a rename.
Result<void> write_atomic(const std::filesystem::path& path, const Envelope& envelope);
// Deletes a pending file; a failure is logged as "removing crash report".
void remove_report(const std::filesystem::path& path);

// The kinds of the pending reports whose "boot_id" is `boot_id`, in directory order.
std::vector<std::string> pending_kinds(const std::filesystem::path& pending_dir,
                                       std::string_view boot_id);

}  // namespace ravu::plugins::crash
